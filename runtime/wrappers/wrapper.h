// Wrapper objects: the instance record that owns one .NET handle, the
// object references in which objects cross to .NET, the type markers, and
// the slots and methods that every static wrapper type shares.
#pragma once

#include "runtime/core/python.h"

#include "inkmere/contract/python_layouts.h"
#include "inkmere/contract/values.h"
#include "runtime/wrappers/call_keep.h"

namespace inkmere::runtime {

using contract::NetHandle;
using contract::ObjectRef;
using contract::WrapperObject;

inline WrapperObject* as_wrapper(PyObject* object) noexcept { return reinterpret_cast<WrapperObject*>(object); }

// ---- known layout ---------------------------------------------------------
//
// An inline handle is read from (or written into) an object only when its
// type, or a type along its tp_base chain, is known to have the
// WrapperObject layout: the types given to mark_clr_host_type or
// note_wrapper_layout_type, and the types Type, Object, Enum of
// ardvel.tolvane and Color, Size, SizeF, Point, PointF, Rectangle,
// RectangleF of ardvel.pravik, taken from the imported packages the first
// time a type is not found (static types of exactly the WrapperObject size
// that carry _ardvel_clr_host = Ellipsis). Any other object that carries
// the markers counts as an object without a handle.

// True when instances of `type` start with the WrapperObject record.
bool has_wrapper_layout(PyTypeObject* type) noexcept;
// Records a type (kept for the life of the process) whose instances have
// the WrapperObject layout; false with an error set when out of memory.
bool note_wrapper_layout_type(PyTypeObject* type) noexcept;

// ---- handles to objects -----------------------------------------------------

// New instance of exactly `type` (through its own tp_new, null arguments)
// holding the handle with kind 0; None for a null handle. On failure null
// with the error pending, the handle freed. `type` is a static wrapper type
// of this module or a sibling type.
PyObject* wrap_handle(NetHandle handle, PyTypeObject* type) noexcept;
// New instance of the heap type with the handle in a sindle safe handle
// stored as its `_mirvex_handle` attribute; None for a null handle. The safe
// handle owns the handle: when a later step fails, dropping it frees the
// handle; only a failure to make it frees the handle through FreeInstance.
PyObject* wrap_handle_heap(NetHandle handle, PyTypeObject* type) noexcept;
// Kind 2 gives the lent object itself (new reference); any other kind is a
// handle, wrapped as above.
PyObject* ref_to_object(const ObjectRef& ref, PyTypeObject* type) noexcept;
PyObject* ref_to_object_heap(const ObjectRef& ref, PyTypeObject* type) noexcept;

// ---- objects to handles ----------------------------------------------------
// None of these raise: 0 means "no handle" with no error set; the caller
// raises its own TypeError. An inline handle is borrowed from the object,
// which the caller keeps alive for the call; a handle out of a safe handle
// is kept with that safe handle until this thread's innermost CallKeep (or
// EntryKeep) ends, so call these inside the scope of the call that uses the
// handle.

// None gives kind 0 with a null value. Otherwise `_mirvex_handle` Ellipsis
// gives the inline handle and kind, a safe handle its handle with kind 0,
// and the _ardvel_clr_host marker (None: kind 0, Ellipsis: kind 1) the
// inline handle (null for an unbound instance).
int convert_ref_or_none(PyObject* object, ObjectRef* ref) noexcept;
// The same without the None case.
int convert_ref(PyObject* object, ObjectRef* ref) noexcept;
// A kind-0 handle only: inline with kind 0, from a safe handle, or the
// inline handle of an instance whose type carries the marker None.
int handle_of(PyObject* object, NetHandle* handle) noexcept;
// 1 when `_mirvex_handle` is a safe handle holding a non-null handle.
int handle_attr(PyObject* object, NetHandle* handle) noexcept;

// ---- markers ------------------------------------------------------------------

// True with ref->kind 0 (marker None) or 1 (marker Ellipsis) when the
// object's own type dictionary carries _ardvel_clr_host and the type has the
// wrapper layout; false otherwise, ref->kind untouched.
bool clr_host_marker_kind(PyObject* object, ObjectRef* ref) noexcept;
// True when the type carries the marker None (and has the wrapper layout).
bool is_clr_host_instance(PyObject* object) noexcept;
// Stores _ardvel_clr_host = None in the ready static type's dictionary and
// records the type's layout; false with an error set on failure.
bool mark_clr_host_type(PyTypeObject* type) noexcept;
// Sets the type attribute _mirvex_handle = Ellipsis (written into the
// type's dictionary); false with an error set on failure.
bool mark_inline_handle_type(PyTypeObject* type) noexcept;

// ---- release ------------------------------------------------------------------

// Frees a non-null handle through ExchangeHost.FreeInstance.
void release_handle(NetHandle handle) noexcept;
// Kind 0: frees the handle; kind 6: drops the owned reference; else nothing.
void release_object_ref(const ObjectRef& ref) noexcept;

// ---- shared slots -------------------------------------------------------------

// tp_dealloc: frees the handle (a pending exception is kept across it).
void wrapper_dealloc(PyObject* self) noexcept;
// tp_richcompare: equality by .NET's Equals; ordering is NotImplemented.
PyObject* wrapper_richcompare(PyObject* self, PyObject* other, int op) noexcept;
// The comparison behind wrapper_richcompare, also for objects whose handle
// lives elsewhere (callback-interface instances).
PyObject* compare_handle(PyObject* self, NetHandle handle, PyObject* other, int op) noexcept;
// tp_hash: .NET's GetHashCode, -1 given as -2.
Py_hash_t wrapper_hash(PyObject* self) noexcept;
// tp_init of types without a public constructor: TypeError, -1.
int wrapper_init(PyObject* self, PyObject* args, PyObject* kwargs) noexcept;
// tp_repr: .NET's ToString, else "<type object at address>".
PyObject* wrapper_repr(PyObject* self) noexcept;
PyObject* repr_of_handle(PyObject* self, NetHandle handle) noexcept;

// ---- shared methods -----------------------------------------------------------

// get_type() (METH_NOARGS): the instance's .NET type as an ardvel.tolvane Type.
PyObject* get_type(PyObject* self, PyObject* unused) noexcept;
// _mirvex_asserttp() (METH_CLASS | METH_NOARGS): True.
PyObject* mirvex_asserttp(PyObject* cls, PyObject* unused) noexcept;

inline constexpr PyMethodDef kGetTypeMethod = {"get_type", get_type, METH_NOARGS, nullptr};
inline constexpr PyMethodDef kMirvexAssertTpMethod = {"_mirvex_asserttp", mirvex_asserttp, METH_CLASS | METH_NOARGS,
                                                      nullptr};

}  // namespace inkmere::runtime
