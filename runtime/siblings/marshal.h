// Values of the sibling packages' types: the drawing types of ardvel.pravik
// and the reflection types of ardvel.tolvane, built from .NET handles and
// converted back, and the callbacks through which .NET reaches those types.
// The types are imported by name on every call.
#pragma once

#include "runtime/core/python.h"

#include <cstddef>
#include <cstdint>

#include "inkmere/contract/sibling_callbacks.h"
#include "inkmere/contract/values.h"
#include "runtime/convert/sequences.h"

namespace inkmere::runtime {

using contract::NetHandle;
using contract::ObjectRef;

// ---- result builders --------------------------------------------------------
// The handle (owned, may be null) in a new instance of the sibling type,
// which then owns it; None for a null handle; null with an error set on
// failure, the handle freed.
PyObject* wrap_Color(NetHandle handle) noexcept;
PyObject* wrap_Size(NetHandle handle) noexcept;
PyObject* wrap_PointF(NetHandle handle) noexcept;
PyObject* wrap_Rectangle(NetHandle handle) noexcept;
PyObject* wrap_Point(NetHandle handle) noexcept;
PyObject* wrap_RectangleF(NetHandle handle) noexcept;
PyObject* wrap_SizeF(NetHandle handle) noexcept;
PyObject* wrap_Type(NetHandle handle) noexcept;
PyObject* wrap_Enum(NetHandle handle) noexcept;
PyObject* wrap_Object(NetHandle handle) noexcept;

// ---- argument converters ("O&": 1, or 0 with an error set) -----------------
// `out` is an ObjectRef*: kind 1 with the inline handle for an object of
// exactly the pravik type, otherwise what convert_ref finds when .NET says
// the object is assignable. None is refused.
int convert_Color(PyObject* object, void* out) noexcept;
int convert_Size(PyObject* object, void* out) noexcept;
int convert_PointF(PyObject* object, void* out) noexcept;
int convert_Point(PyObject* object, void* out) noexcept;
int convert_RectangleF(PyObject* object, void* out) noexcept;

// The bodies, given the pravik type fetched by the caller.
int convert_drawing_Color(PyObject* type, PyObject* object, ObjectRef* ref) noexcept;
int convert_drawing_Size(PyObject* type, PyObject* object, ObjectRef* ref) noexcept;
int convert_drawing_PointF(PyObject* type, PyObject* object, ObjectRef* ref) noexcept;
int convert_drawing_Point(PyObject* type, PyObject* object, ObjectRef* ref) noexcept;
int convert_drawing_RectangleF(PyObject* type, PyObject* object, ObjectRef* ref) noexcept;

// The output of convert_Type. The caller sets both fields to null and
// releases `replacement` after the .NET call, and also after a failed parse.
struct TypeArg {
    NetHandle handle;        // the Type's handle (borrowed), null for None
    PyObject* replacement;   // owned: what _type_of gave for a class argument, or null
};

// `out` is a TypeArg*. None, a tolvane Type (or subclass), a class that
// answers _mirvex_asserttp (or has _ardvel_clr_castable_obj) replaced by its
// _type_of, or an object with a handle that .NET finds assignable to Type.
int convert_Type(PyObject* object, void* out) noexcept;
// The body of convert_Type with the Type class given.
int convert_type_castable(PyObject* type_class, PyObject* object, TypeArg* record) noexcept;
// `out` is a NetHandle*: None (null) or an object of exactly tolvane Object.
int convert_Object(PyObject* object, void* out) noexcept;

// ---- the classes that judge bound objects ------------------------------------
// Start-up hands the drawing converters and convert_Type the btp_IsAssignable
// of their WrpQr class (matched by the class name without its namespace,
// "WrpQr_Color_18668428") before any call; a converter without one refuses
// bound objects with a SystemError. Returns how many rows matched.
std::size_t install_value_classes(const ParameterClassRow* rows, std::size_t count) noexcept;

// ---- callbacks that .NET calls (shapes in contract/sibling_callbacks.h) ------
// StaticCallbacks[8][0..3] and StaticCallbacks[1][0].
NetHandle extra_bind_handle(int32_t index, int32_t quiet, PyObject** holder) noexcept;
NetHandle extra_tie_handle(contract::TypePath path, int32_t quiet, PyObject** holder) noexcept;
PyObject* ref_to_imported_type(contract::TypePath path, const ObjectRef* ref) noexcept;
PyObject* call_imported_type(contract::TypePath path, PyObject* object) noexcept;
PyObject* box_Object(NetHandle handle) noexcept;

}  // namespace inkmere::runtime
