// The slots and methods that every static wrapper type shares. They ask the
// interop assembly's ObjectHost for the .NET object's services.
#include "runtime/wrappers/wrapper.h"

#include "inkmere/host/host_api.h"
#include "runtime/names/interned_names.h"
#include "runtime/siblings/marshal.h"

namespace inkmere::runtime {
namespace {

// An ObjectHost member, or null with RuntimeError set when the host was
// never bound (start-up binds it before any instance can exist).
template <typename Fn>
Fn object_host_member(host::ObjectHostSlot slot) noexcept {
    Fn fn = nullptr;
    try {
        fn = host::object_host().slot<Fn>(slot);
    } catch (...) {
        set_error_from_current_exception();
        return nullptr;
    }
    if (fn == nullptr) PyErr_SetString(PyExc_RuntimeError, "the ObjectHost is not bound");
    return fn;
}

}  // namespace

void wrapper_dealloc(PyObject* self) noexcept {
    PyTypeObject* type = Py_TYPE(self);
    WrapperObject* wrapper = as_wrapper(self);
    if (wrapper->handle != nullptr) {
        // Deallocation may run while an exception propagates; freeing the
        // handle must neither lose nor disturb it (set aside only when one
        // is pending).
        PendingError saved;
        if (PyErr_Occurred() != nullptr) saved.fetch();
        release_handle(wrapper->handle);
        wrapper->handle = nullptr;
        if (PyErr_Occurred()) PyErr_WriteUnraisable(nullptr);
        if (!saved.empty()) saved.restore();
    }
    // Static types only: a Python subclass's subtype_dealloc drops its own
    // type reference after this returns.
    type->tp_free(self);
}

PyObject* compare_handle(PyObject* self, NetHandle handle, PyObject* other, int op) noexcept {
    if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
    if (other == self) return new_ref(op == Py_EQ ? Py_True : Py_False);
    CallKeep keep;
    ObjectRef ref{contract::kRefHandle, nullptr};
    if (!convert_ref_or_none(other, &ref)) Py_RETURN_NOTIMPLEMENTED;
    auto is_equals = object_host_member<contract::IsEqualsOfObjFn>(host::kIsEqualsOfObj);
    if (is_equals == nullptr) return nullptr;
    const bool equal = is_equals(handle, &ref);
    if (PyErr_Occurred()) return nullptr;
    return new_ref(equal == (op == Py_EQ) ? Py_True : Py_False);
}

PyObject* wrapper_richcompare(PyObject* self, PyObject* other, int op) noexcept {
    return compare_handle(self, as_wrapper(self)->handle, other, op);
}

Py_hash_t wrapper_hash(PyObject* self) noexcept {
    auto get_hash = object_host_member<contract::GetHashOfObjFn>(host::kGetHashOfObj);
    if (get_hash == nullptr) return -1;
    const int32_t hash = get_hash(as_wrapper(self)->handle);
    if (PyErr_Occurred()) return -1;
    return hash == -1 ? -2 : static_cast<Py_hash_t>(hash);
}

int wrapper_init(PyObject*, PyObject*, PyObject*) noexcept {
    PyErr_SetString(PyExc_TypeError, "type has no available constructor");
    return -1;
}

PyObject* repr_of_handle(PyObject* self, NetHandle handle) noexcept {
    auto to_string = object_host_member<contract::ToStringOfObjFn>(host::kToStringOfObj);
    if (to_string == nullptr) return nullptr;
    PyObject* text = nullptr;
    if (to_string(handle, &text) == 1 && text != nullptr) return text;
    Py_XDECREF(text);
    if (PyErr_Occurred()) return nullptr;
    return PyUnicode_FromFormat("<%s object at %p>", Py_TYPE(self)->tp_name, static_cast<void*>(self));
}

PyObject* wrapper_repr(PyObject* self) noexcept {
    if (!PyErr_Occurred()) return repr_of_handle(self, as_wrapper(self)->handle);
    PendingError first;
    first.fetch();
    PyObject* text = repr_of_handle(self, as_wrapper(self)->handle);
    if (PyErr_Occurred()) PyErr_WriteUnraisable(interned.FormatCallbackException);
    first.restore();
    return text;
}

PyObject* get_type(PyObject* self, PyObject*) noexcept {
    auto get_obj_type = object_host_member<contract::GetObjTypeFn>(host::kGetObjType);
    if (get_obj_type == nullptr) return nullptr;
    NetHandle type = nullptr;
    if (get_obj_type(as_wrapper(self)->handle, &type) == 0 && PyErr_Occurred()) {
        release_handle(type);
        return nullptr;
    }
    return wrap_Type(type);
}

PyObject* mirvex_asserttp(PyObject*, PyObject*) noexcept { return new_ref(Py_True); }

}  // namespace inkmere::runtime
