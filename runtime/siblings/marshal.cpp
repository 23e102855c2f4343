// Values of the pravik drawing types and the tolvane reflection types.
#include "runtime/siblings/marshal.h"

#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

#include "inkmere/contract/interop_classes.h"
#include "inkmere/contract/python_layouts.h"
#include "module/names/generated_names.h"
#include "runtime/imports/imports.h"
#include "runtime/names/interned_names.h"
#include "runtime/siblings/sindle_api.h"
#include "runtime/wrappers/wrapper.h"

namespace inkmere::runtime {

// Convertibility, not sameness, is tested: a noexcept function pointer converts to a plain one. A
// parameter or return type that drifts from the contract stops the build instead of breaking calls
// from .NET.
static_assert(std::is_convertible_v<decltype(&box_Object), contract::BoxObjectFn>);
static_assert(std::is_convertible_v<decltype(&extra_bind_handle), contract::ExtraBindHandleFn>);
static_assert(std::is_convertible_v<decltype(&extra_tie_handle), contract::ExtraTieHandleFn>);
static_assert(std::is_convertible_v<decltype(&ref_to_imported_type), contract::RefToImportedTypeFn>);
static_assert(std::is_convertible_v<decltype(&call_imported_type), contract::CallImportedTypeFn>);

namespace {

using module::GeneratedName;
using module::generated_names;

// An unchecked cast: the caller must already know that the object is a type.
PyTypeObject* as_type(PyObject* type) noexcept { return reinterpret_cast<PyTypeObject*>(type); }

// ---- the WrpQr classes ----------------------------------------------------------

enum WrpQr : std::size_t { kQrColor, kQrSize, kQrPointF, kQrPoint, kQrRectangleF, kQrType, kQrCount };

// The order must follow the enumerators of WrpQr, because one index picks both the name here and
// the slot in assignability. A swapped pair would have objects judged by the wrong class.
constexpr const char* kWrpQrClasses[kQrCount] = {
    contract::kWrpQrColorClass, contract::kWrpQrSizeClass,       contract::kWrpQrPointFClass,
    contract::kWrpQrPointClass, contract::kWrpQrRectangleFClass, contract::kWrpQrTypeClass,
};

// Each class's btp_IsAssignable, from its one binding table (the bindings
// build it and keep its readiness state); installed at start-up.
AssignabilityMember assignability[kQrCount] = {};

// The class's bound btp_IsAssignable; null with the class's TypeError (or a
// SystemError when start-up gave none) set when it cannot be had.
template <WrpQr Which, typename Fn>
Fn is_assignable_member() noexcept {
    // A slot stays null until install_value_classes matches a row to it, so it is tested before it
    // is called.
    AssignabilityMember member = assignability[Which];
    if (member == nullptr) {
        PyErr_Format(PyExc_SystemError, "the .NET class '%s' has no binding table", kWrpQrClasses[Which]);
        return nullptr;
    }
    // The cast is unchecked, so Fn must fit the class: the drawing classes take an ObjectRef
    // pointer, kQrType takes the bare handle. A null from member() passes through for the caller
    // to test.
    return reinterpret_cast<Fn>(member());
}

// ---- builders -----------------------------------------------------------------

// The handle in a new instance of a type whose instances have the wrapper
// layout; any other type cannot hold it, and the handle is freed.
PyObject* wrap_in_layout_type(NetHandle handle, PyTypeObject* type) noexcept {
    // Tested before the layout, so a null handle gives None even for a type that could not hold
    // one.
    if (handle == nullptr) return new_ref(Py_None);
    if (!has_wrapper_layout(type)) {
        release_handle(handle);
        PyErr_Format(PyExc_TypeError, "%.200s objects cannot hold a .NET handle", type->tp_name);
        return nullptr;
    }
    return wrap_handle(handle, type);
}

// Both names are indices into generated_names fixed at compile time, while the type itself is
// looked up at run time. The Ref keeps it alive until the wrapper is built.
template <GeneratedName Package, GeneratedName Name>
PyObject* wrap_sibling(NetHandle handle) noexcept {
    Ref type(import_attr(generated_names[Package], generated_names[Name]));
    if (!type) {
        // The handle belongs to the builder from entry, so a failed import has to free it here.
        // Callers must not free it again.
        release_handle(handle);
        return nullptr;
    }
    return wrap_in_layout_type(handle, as_type(type.get()));
}

// ---- drawing converters -------------------------------------------------------------

template <WrpQr Which>
int convert_drawing(PyObject* type, PyObject* object, ObjectRef* ref, const char* refusal) noexcept {
    // The fast path asks .NET nothing. It needs the exact type, so a subclass instance takes the
    // longer way below, and the layout test must come before the handle is read out of the object.
    // The handle is only borrowed: the object has to outlive the use of ref.
    if (Py_TYPE(object) == as_type(type) && has_wrapper_layout(as_type(type))) {
        *ref = ObjectRef{contract::kRefInlineSibling, as_wrapper(object)->handle};
        return 1;
    }
    if (!convert_ref(object, ref)) {
        // Replaces whatever error convert_ref left with the refusal for this class; a refused int,
        // for example, reads "can't build Color value from 'int'".
        PyErr_Format(PyExc_TypeError, refusal, Py_TYPE(object)->tp_name);
        return 0;
    }
    auto is_assignable = is_assignable_member<Which, contract::BtpIsAssignableFn>();
    if (is_assignable == nullptr) return 0;
    // By now ref has been filled in, even if .NET refuses the object, so a caller may use it as an
    // argument only after a return of 1.
    if (is_assignable(ref) != 0) return 1;
    PyErr_Format(PyExc_TypeError, refusal, Py_TYPE(object)->tp_name);
    return 0;
}

// Adapts a body that wants the type to the two-argument "O&" shape. The Ref holds the type while
// Body runs, and a failed import returns 0 with its error left set.
template <GeneratedName Name, int (*Body)(PyObject*, PyObject*, ObjectRef*) noexcept>
int convert_pravik(PyObject* object, void* out) noexcept {
    Ref type(import_attr(generated_names[module::kName_ardvel_pravik], generated_names[Name]));
    if (!type) return 0;
    return Body(type.get(), object, static_cast<ObjectRef*>(out));
}

// ---- callbacks ------------------------------------------------------------------

bool valid_path(contract::TypePath path) noexcept {
    // The tests run left to right, so path[1] is read only when path[0] is not null. A path of one
    // name followed by null is refused.
    if (path != nullptr && path[0] != nullptr && path[1] != nullptr) return true;
    PyErr_SetString(PyExc_TypeError, "a type path names at least a package and a type");
    return false;
}

// Imports the type, calls the named method on it without arguments and reads the handle out of the
// safe-handle object it returns. The handle is borrowed from that object, which goes to the caller
// through holder, so the caller must keep *holder until it has finished with the handle.
NetHandle extra_handle(contract::TypePath path, PyObject* method, int32_t quiet, PyObject** holder) noexcept {
    Ref result;
    if (holder == nullptr) {
        PyErr_SetString(PyExc_TypeError, "no holder for the safe handle");
    } else {
        *holder = nullptr;
        // A refused path gives an empty Ref with the error of valid_path set, and so ends in the
        // same branch as a failed import or a method that raised.
        Ref type(valid_path(path) ? import_nested_type(path) : nullptr);
        if (type) result.reset(PyObject_CallMethodObjArgs(type.get(), method, nullptr));
    }
    // A missing holder, a bad path, a failed import and a raising method all meet here. With quiet
    // nonzero the pending error is dropped and the null result alone reports the failure.
    if (!result) {
        if (quiet != 0) PyErr_Clear();
        return nullptr;
    }
    PyObject* held = result.release();
    *holder = held;  // the caller's, also when it is refused below
    // With no is_safe_handle entry installed nothing can be verified, so the result is refused
    // rather than cast.
    if (sindle_api.is_safe_handle == nullptr || sindle_api.is_safe_handle(held) == 0) {
        if (quiet == 0) {
            PyErr_Format(PyExc_TypeError,
                         "The %U method is expected to return a target object safe handle, not '%.200s'", method,
                         Py_TYPE(held)->tp_name);
        }
        return nullptr;
    }
    // This cast relies on the check above: only a safe-handle object has the handle field at this
    // place.
    NetHandle handle = reinterpret_cast<contract::SafeHandleObject*>(held)->handle;
    if (handle == nullptr && quiet != 0) {
        PyErr_Format(PyExc_ValueError,
                     "The method '%U' returned a handle that is not set to an object instance (NULL)", method);
    }
    return handle;
}

}  // namespace

// ---- builders -----------------------------------------------------------------

PyObject* wrap_Color(NetHandle handle) noexcept {
    return wrap_sibling<module::kName_ardvel_pravik, module::kName_Color>(handle);
}
PyObject* wrap_Size(NetHandle handle) noexcept {
    return wrap_sibling<module::kName_ardvel_pravik, module::kName_Size>(handle);
}
PyObject* wrap_PointF(NetHandle handle) noexcept {
    return wrap_sibling<module::kName_ardvel_pravik, module::kName_PointF>(handle);
}
PyObject* wrap_Rectangle(NetHandle handle) noexcept {
    return wrap_sibling<module::kName_ardvel_pravik, module::kName_Rectangle>(handle);
}
PyObject* wrap_Point(NetHandle handle) noexcept {
    return wrap_sibling<module::kName_ardvel_pravik, module::kName_Point>(handle);
}
PyObject* wrap_RectangleF(NetHandle handle) noexcept {
    return wrap_sibling<module::kName_ardvel_pravik, module::kName_RectangleF>(handle);
}
PyObject* wrap_SizeF(NetHandle handle) noexcept {
    return wrap_sibling<module::kName_ardvel_pravik, module::kName_SizeF>(handle);
}
// Type, Enum and Object live in the tolvane package, while the builders above look in pravik.
PyObject* wrap_Type(NetHandle handle) noexcept {
    return wrap_sibling<module::kName_ardvel_tolvane, module::kName_Type>(handle);
}
PyObject* wrap_Enum(NetHandle handle) noexcept {
    return wrap_sibling<module::kName_ardvel_tolvane, module::kName_Enum>(handle);
}
PyObject* wrap_Object(NetHandle handle) noexcept {
    return wrap_sibling<module::kName_ardvel_tolvane, module::kName_Object>(handle);
}

// ---- drawing converters ---------------------------------------------------------

int convert_drawing_Color(PyObject* type, PyObject* object, ObjectRef* ref) noexcept {
    // The refusal text is used as a format with one argument, the type name, so it must contain
    // exactly one %s.
    return convert_drawing<kQrColor>(type, object, ref, "can't build Color value from '%s'");
}
int convert_drawing_Size(PyObject* type, PyObject* object, ObjectRef* ref) noexcept {
    return convert_drawing<kQrSize>(type, object, ref, "can't build Size value from '%s'");
}
int convert_drawing_PointF(PyObject* type, PyObject* object, ObjectRef* ref) noexcept {
    return convert_drawing<kQrPointF>(type, object, ref, "can't build PointF value from '%s'");
}
int convert_drawing_Point(PyObject* type, PyObject* object, ObjectRef* ref) noexcept {
    return convert_drawing<kQrPoint>(type, object, ref, "can't build Point value from '%s'");
}
int convert_drawing_RectangleF(PyObject* type, PyObject* object, ObjectRef* ref) noexcept {
    return convert_drawing<kQrRectangleF>(type, object, ref, "can't build RectangleF value from '%s'");
}

// The type name and the body are separate template arguments and nothing checks that they belong
// together; they must be changed as a pair.
int convert_Color(PyObject* object, void* out) noexcept {
    return convert_pravik<module::kName_Color, convert_drawing_Color>(object, out);
}
int convert_Size(PyObject* object, void* out) noexcept {
    return convert_pravik<module::kName_Size, convert_drawing_Size>(object, out);
}
int convert_PointF(PyObject* object, void* out) noexcept {
    return convert_pravik<module::kName_PointF, convert_drawing_PointF>(object, out);
}
int convert_Point(PyObject* object, void* out) noexcept {
    return convert_pravik<module::kName_Point, convert_drawing_Point>(object, out);
}
int convert_RectangleF(PyObject* object, void* out) noexcept {
    return convert_pravik<module::kName_RectangleF, convert_drawing_RectangleF>(object, out);
}

// ---- reflection converters ------------------------------------------------------

int convert_Type(PyObject* object, void* out) noexcept {
    // Imported before the argument is looked at, so even None fails when the Type class cannot be
    // had.
    Ref type(import_attr(generated_names[module::kName_ardvel_tolvane], generated_names[module::kName_Type]));
    if (!type) return 0;
    return convert_type_castable(type.get(), object, static_cast<TypeArg*>(out));
}

int convert_type_castable(PyObject* type_class, PyObject* object, TypeArg* record) noexcept {
    // Only the handle is written here; replacement keeps the null the caller put there.
    if (object == Py_None) {
        record->handle = nullptr;
        return 1;
    }
    PyTypeObject* type = as_type(type_class);
    PyObject* examined = object;
    // An instance of Type is used as it is. Only a class that is not one can be replaced; other
    // objects go straight to the checks below.
    if (!PyObject_TypeCheck(object, type) && PyType_Check(object)) {
        // A bound class stands for its .NET Type: it says so through
        // _mirvex_asserttp, or carries _ardvel_clr_castable_obj.
        bool replace = false;
        if (Ref assert_tp{PyObject_GetAttr(object, interned.mirvex_asserttp)}) {
            Ref answer(PyObject_CallObject(assert_tp.get(), nullptr));
            // Only the False object itself declines: an answer of None or 0 still counts as yes. A
            // call that raised gives no answer and counts as no.
            replace = answer && answer.get() != Py_False;
        } else {
            // The failed lookup left an error set, which must be gone before the next attribute is
            // probed.
            PyErr_Clear();
            replace = PyObject_HasAttr(object, interned.ardvel_clr_castable_obj) != 0;
        }
        // Drops the error of an _mirvex_asserttp that raised, so that the call below starts with
        // none pending.
        PyErr_Clear();
        if (replace) {
            if (PyObject* replacement = PyObject_CallMethodObjArgs(object, interned.type_of, nullptr)) {
                // The record takes the new reference and drops the one it held, which is why the
                // field must start as null. examined only borrows it, so a handle read from it
                // lasts until the caller releases replacement.
                Py_XSETREF(record->replacement, replacement);
                examined = replacement;
            } else {
                // Not fatal: the class itself is then examined, and is accepted or refused like
                // any other object.
                PyErr_Clear();
            }
        }
    }
    // Unlike the drawing converters this accepts subclasses of the class too. The handle is
    // borrowed from the argument or from its replacement.
    if (PyObject_TypeCheck(examined, type) && has_wrapper_layout(type)) {
        record->handle = as_wrapper(examined)->handle;
        return 1;
    }
    NetHandle handle = nullptr;
    if (!handle_of(examined, &handle)) {
        // Names the type of what was examined: for a plain class such as int that is 'type', not
        // 'int'.
        PyErr_Format(PyExc_TypeError, "can't build Type value from '%s'", Py_TYPE(examined)->tp_name);
        return 0;
    }
    auto is_assignable = is_assignable_member<kQrType, contract::BtpIsAssignableHandleFn>();
    if (is_assignable == nullptr) return 0;
    if (is_assignable(handle) == 0) {
        PyErr_Format(PyExc_TypeError, "can't build Type value from '%s'", Py_TYPE(examined)->tp_name);
        return 0;
    }
    // Written only once .NET has accepted it, so a refused argument leaves the field as the caller
    // set it.
    record->handle = handle;
    return 1;
}

// Has no fallback to .NET: a subclass instance or another bound object is refused, even if it
// carries a handle.
int convert_Object(PyObject* object, void* out) noexcept {
    Ref type(import_attr(generated_names[module::kName_ardvel_tolvane], generated_names[module::kName_Object]));
    if (!type) return 0;
    auto* handle = static_cast<NetHandle*>(out);
    if (object == Py_None) {
        *handle = nullptr;
        return 1;
    }
    if (Py_TYPE(object) == as_type(type.get()) && has_wrapper_layout(as_type(type.get()))) {
        *handle = as_wrapper(object)->handle;
        return 1;
    }
    PyErr_Format(PyExc_TypeError, "can't build Object value from '%s'", Py_TYPE(object)->tp_name);
    return 0;
}

// ---- the classes that judge bound objects --------------------------------------

std::size_t install_value_classes(const ParameterClassRow* rows, std::size_t count) noexcept {
    // The length without the terminating null: 23 characters of array less 1 is 22. Each name in
    // kWrpQrClasses must start with this namespace, since its first 22 characters are skipped
    // without being compared.
    constexpr std::size_t prefix = std::size("Ardvel.WrpGen.Generic.") - 1;
    std::size_t found = 0;
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t i = 0; i < kQrCount; ++i) {
            if (std::strcmp(kWrpQrClasses[i] + prefix, rows[r].class_name) != 0) continue;
            // A second row for the same class overwrites the first and is counted again, so the
            // result counts matching rows, not filled slots. Rows for other classes are passed
            // over.
            assignability[i] = rows[r].member;
            ++found;
            break;
        }
    }
    return found;
}

// ---- callbacks ------------------------------------------------------------------

NetHandle extra_bind_handle(int32_t index, int32_t quiet, PyObject** holder) noexcept {
    // The sign is tested before the cast, because -1 as a size_t would become a huge index.
    module::TypePath path = index >= 0 ? module::sibling_type_ref(static_cast<std::size_t>(index)) : nullptr;
    if (path == nullptr) {
        // extra_handle is not reached on this path, so the holder is cleared here for the caller
        // that will look at it.
        if (holder != nullptr) *holder = nullptr;
        if (quiet == 0) {
            PyErr_Format(PyExc_IndexError, "sibling type index (%d) is out of range", static_cast<int>(index));
        }
        return nullptr;
    }
    return extra_handle(path, interned.mirvex_gettpextrabind, quiet, holder);
}

NetHandle extra_tie_handle(contract::TypePath path, int32_t quiet, PyObject** holder) noexcept {
    return extra_handle(path, interned.mirvex_gettpextratie, quiet, holder);
}

PyObject* ref_to_imported_type(contract::TypePath path, const ObjectRef* ref) noexcept {
    if (ref == nullptr) {
        PyErr_SetString(PyExc_TypeError, "no object reference to build from");
        return nullptr;
    }
    // The type is imported for every kind, so a bad path fails the call even where an existing
    // object would be returned as it is.
    Ref type(valid_path(path) ? import_nested_type(path) : nullptr);
    if (!type) {
        // Nothing will be built to take the reference over, so what it owns is let go here.
        release_object_ref(*ref);
        return nullptr;
    }
    switch (ref->kind) {
        case contract::kRefLentObject:
        case contract::kRefLentSequence:
        case contract::kRefOwnedObject: {
            auto* object = static_cast<PyObject*>(ref->value);
            if (object == nullptr) {
                PyErr_SetString(PyExc_TypeError, "a null object reference");
                return nullptr;
            }
            // The caller gets a reference of its own either way: an owned object passes on the one
            // it came with, a lent one gets a new one and stays with its lender.
            return ref->kind == contract::kRefOwnedObject ? object : new_ref(object);
        }
        case contract::kRefHandle:
            // Types created at run time, as by a class statement, are heap types and have their
            // own builder. A static type must have the wrapper layout, or the handle is freed with
            // a TypeError.
            if (PyType_HasFeature(as_type(type.get()), Py_TPFLAGS_HEAPTYPE)) {
                return wrap_handle_heap(ref->value, as_type(type.get()));
            }
            return wrap_in_layout_type(ref->value, as_type(type.get()));
        default:
            // An inline handle stays with the object that lent it; wrapping
            // it would give the handle a second owner.
            PyErr_Format(PyExc_TypeError, "can't build a %.200s object from a reference of kind %d",
                         as_type(type.get())->tp_name, static_cast<int>(ref->kind));
            return nullptr;
    }
}

PyObject* call_imported_type(contract::TypePath path, PyObject* object) noexcept {
    if (object == nullptr) {
        // A null object may be the result of an earlier step that failed; its error is kept, and a
        // new one is set only when none is pending.
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "no object to call the imported type with");
        return nullptr;
    }
    Ref type(valid_path(path) ? import_nested_type(path) : nullptr);
    if (!type) return nullptr;
    // The object is only borrowed for the call, so its reference stays with the caller.
    return PyObject_CallFunctionObjArgs(type.get(), object, nullptr);
}

PyObject* box_Object(NetHandle handle) noexcept { return wrap_Object(handle); }

}  // namespace inkmere::runtime
