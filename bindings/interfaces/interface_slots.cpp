/*
 * Implements the slot functions that callback-interface types share. For Python implementations,
 * the super_ functions get a super object from interface_super and call the matching special
 * method on it, so lookup continues past the interface. For objects that hold a .NET handle, the
 * bound_ functions read it with handle_attr and raise NotImplementedError when there is none. The
 * type helpers near the end turn .NET results into Python objects and own the handles passed to
 * them. Errors follow the slot convention: null or -1 with a Python exception set.
 */
#include "bindings/interfaces/interface_slots.h"

#include "inkmere/contract/exchange.h"
#include "inkmere/host/host_api.h"
#include "runtime/imports/imports.h"
#include "runtime/names/interned_names.h"
#include "runtime/siblings/sindle_api.h"

namespace inkmere::bindings {
namespace {

using runtime::interned;
using runtime::Ref;

#if !INKMERE_MANAGED_INTERFACE_DICT
InterfaceObject* as_interface(PyObject* self) noexcept { return reinterpret_cast<InterfaceObject*>(self); }
#endif

// The builder is reached through a pointer in sindle_api, so a null pointer has to become a
// RuntimeError here instead of a call through null.
PyObject* cast_result_of(int32_t status, PyObject* object) noexcept {
    if (runtime::sindle_api.cast_result == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "no cast results: ardvel.sindle is not imported");
        return nullptr;
    }
    return runtime::sindle_api.cast_result(status, object);
}

#if PY_VERSION_HEX >= 0x030D0000
void clear_managed_dict(PyObject* self) noexcept { PyObject_ClearManagedDict(self); }
int visit_managed_dict(PyObject* self, visitproc visit, void* arg) noexcept {
    return PyObject_VisitManagedDict(self, visit, arg);
}
#elif INKMERE_MANAGED_INTERFACE_DICT
// 3.12 has these calls under their provisional names.
void clear_managed_dict(PyObject* self) noexcept { _PyObject_ClearManagedDict(self); }
int visit_managed_dict(PyObject* self, visitproc visit, void* arg) noexcept {
    return _PyObject_VisitManagedDict(self, visit, arg);
}
#endif

}  // namespace

// ---- garbage collection ------------------------------------------------------

// Before 3.8 a Python subclass's subtype_dealloc drops the type reference
// itself, so only an object of exactly an interface type (whose tp_dealloc is
// this function) drops it here; from 3.8 the first heap type's dealloc does.
void interface_dealloc(PyObject* self) noexcept {
    // Read before anything is freed: tp_free releases self's memory, yet the type is still needed
    // afterwards to drop the reference the instance holds on it.
    PyTypeObject* type = Py_TYPE(self);
    // Untracking comes first because dropping the dictionary can run Python code and start a
    // collection, which must not traverse a half-dismantled object.
    PyObject_GC_UnTrack(self);
#if INKMERE_MANAGED_INTERFACE_DICT
    clear_managed_dict(self);
    PyObject_ClearWeakRefs(self);
#else
    InterfaceObject* object = as_interface(self);
    Py_CLEAR(object->dict);
    if (object->weaklist != nullptr) PyObject_ClearWeakRefs(self);
#endif
    type->tp_free(self);
#if PY_VERSION_HEX < 0x03080000
    if (type->tp_dealloc == &interface_dealloc) Py_DECREF(type);
#else
    Py_DECREF(type);
#endif
}

// Before 3.9 a heap type's traversal does not visit its type (subtype_traverse
// does, for Python subclasses).
int interface_traverse(PyObject* self, visitproc visit, void* arg) noexcept {
#if PY_VERSION_HEX >= 0x03090000
    // The instance owns a reference to its heap type; unless it is visited, the collector cannot
    // account for cycles that run through the type.
    Py_VISIT(Py_TYPE(self));
#endif
#if INKMERE_MANAGED_INTERFACE_DICT
    return visit_managed_dict(self, visit, arg);
#else
    PyObject* dict = as_interface(self)->dict;
    return dict != nullptr ? visit(dict, arg) : 0;
#endif
}

int interface_clear(PyObject* self) noexcept {
#if INKMERE_MANAGED_INTERFACE_DICT
    clear_managed_dict(self);
#else
    // Py_CLEAR nulls the field before dropping the reference, so code run by the dictionary's
    // destruction sees no dictionary, and the later dealloc does not drop it twice.
    Py_CLEAR(as_interface(self)->dict);
#endif
    return 0;
}

// ---- forwarding ---------------------------------------------------------------

PyObject* interface_super(PyTypeObject* interface, PyObject* self) noexcept {
    Ref super(runtime::import_callable(interned.builtins_module, interned.super_name));
    if (!super) return nullptr;
    PyObject* mro = Py_TYPE(self)->tp_mro;
    PyObject* own = interface->tp_mro;
    if (mro == nullptr || own == nullptr || !PyTuple_Check(mro) || !PyTuple_Check(own)) {
        PyErr_Format(PyExc_TypeError, "'%.100s' has no method resolution order", Py_TYPE(self)->tp_name);
        return nullptr;
    }
    const Py_ssize_t n = PyTuple_GET_SIZE(mro);
    const Py_ssize_t m = PyTuple_GET_SIZE(own);
    // Index 0 is self's own class, so the search for the interface starts at 1. It stops at n - 1
    // at the latest, the place of object.
    Py_ssize_t i = 1;
    while (i < n - 1 && PyTuple_GET_ITEM(mro, i) != reinterpret_cast<PyObject*>(interface)) ++i;
    // Skip the part of the interface's own chain that the resolution order
    // repeats right after it: the forwarding slots of those classes would
    // call back into this one.
    Py_ssize_t j = i + 1;
    Py_ssize_t k = 1;
    while (j < n - 1 && k < m - 1 && PyTuple_GET_ITEM(mro, j) == PyTuple_GET_ITEM(own, k)) {
        ++j;
        ++k;
    }
    return PyObject_CallFunctionObjArgs(super.get(), PyTuple_GET_ITEM(own, k - 1), self, nullptr);
}

Py_hash_t super_hash(PyTypeObject* interface, PyObject* self) noexcept {
    Ref super(interface_super(interface, self));
    if (!super) return -1;
    Ref method(PyObject_GetAttr(super.get(), interned.hash));
    if (!method) return -1;
    // A class marks itself unhashable by setting __hash__ to None; calling that None would report
    // the wrong error, so the interpreter's usual unhashable-type error is raised.
    if (method.get() == Py_None) return PyObject_HashNotImplemented(self);
    Ref result(PyObject_CallObject(method.get(), nullptr));
    if (!result) return -1;
    // An integer too large for Py_ssize_t raises OverflowError here and gives -1, which the last
    // return passes on as the error.
    const Py_ssize_t hash = PyLong_AsSsize_t(result.get());
    if (hash == -1 && PyErr_Occurred() == nullptr) return -2;  // -1 is the error return; the interpreter's own rule
    return hash;
}

int super_init(PyTypeObject* interface, PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    Ref super(interface_super(interface, self));
    if (!super) return -1;
    Ref method(PyObject_GetAttr(super.get(), interned.init));
    if (!method) return -1;
    Ref result(PyObject_Call(method.get(), args, kwargs));
    return result ? 0 : -1;
}

PyObject* super_repr(PyTypeObject* interface, PyObject* self) noexcept {
    Ref super(interface_super(interface, self));
    if (!super) return nullptr;
    return PyObject_CallMethodObjArgs(super.get(), interned.repr, nullptr);
}

PyObject* super_richcompare(PyTypeObject* interface, PyObject* self, PyObject* other, int op) noexcept {
    Ref super(interface_super(interface, self));
    if (!super) return nullptr;
    PyObject* name = nullptr;
    // The default case returns before the call, so name is never null there. A NotImplemented from
    // the next class is passed back as it is, leaving the interpreter free to try the reflected
    // comparison.
    switch (op) {
        case Py_LT: name = interned.lt; break;
        case Py_LE: name = interned.le; break;
        case Py_EQ: name = interned.eq; break;
        case Py_NE: name = interned.ne; break;
        case Py_GT: name = interned.gt; break;
        case Py_GE: name = interned.ge; break;
        default: Py_RETURN_NOTIMPLEMENTED;
    }
    return PyObject_CallMethodObjArgs(super.get(), name, other, nullptr);
}

// ---- bound objects ----------------------------------------------------------------

Py_hash_t bound_hash(PyObject* self) noexcept {
    runtime::CallKeep keep;
    NetHandle handle = nullptr;
    if (!runtime::handle_attr(self, &handle)) {
        not_implemented(kNotBoundSlot);
        return -1;
    }
    contract::GetHashOfObjFn get_hash = nullptr;
    // The slot lookup may throw, and an exception leaving this noexcept function would end the
    // process, so it becomes a Python error.
    try {
        get_hash = host::object_host().slot<contract::GetHashOfObjFn>(host::kGetHashOfObj);
    } catch (...) {
        runtime::set_error_from_current_exception();
        return -1;
    }
    if (get_hash == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "the ObjectHost is not bound");
        return -1;
    }
    const int32_t hash = get_hash(handle);
    // Any int32_t is a possible hash, so failure shows only as a pending Python error. A real hash
    // of -1 becomes -2, while -5 stays -5.
    if (PyErr_Occurred() != nullptr) return -1;
    return hash == -1 ? -2 : static_cast<Py_hash_t>(hash);
}

PyObject* bound_richcompare(PyObject* self, PyObject* other, int op) noexcept {
    runtime::CallKeep keep;
    NetHandle handle = nullptr;
    if (!runtime::handle_attr(self, &handle)) return not_implemented(kNotBoundSlot);
    return runtime::compare_handle(self, handle, other, op);
}

// A repr asked for while an exception propagates must leave it as it was;
// an error of its own then goes to the unraisable hook.
PyObject* bound_repr(PyObject* self) noexcept {
    runtime::PendingError held;
    held.fetch();
    PyObject* text = nullptr;
    {
        runtime::CallKeep keep;  // released before the held exception is back
        NetHandle handle = nullptr;
        text = runtime::handle_attr(self, &handle) ? runtime::repr_of_handle(self, handle)
                                                   : not_implemented(kNotBoundSlot);
    }
    // Reporting the repr's own error also clears it, so restore brings back the held exception
    // alone. If the repr failed, the caller gets null with that earlier exception set.
    if (!held.empty()) {
        if (PyErr_Occurred() != nullptr) PyErr_WriteUnraisable(interned.FormatCallbackException);
        held.restore();
    }
    return text;
}

// ---- type helpers ------------------------------------------------------------------

PyObject* interface_cast_result(int32_t status, NetHandle out, PyTypeObject* type) noexcept {
    // A status of -1 counts as failure only with a Python error pending; otherwise it goes on to
    // be wrapped like any other nonzero status. Both paths that return before wrap_handle_heap
    // release out themselves.
    if (status == -1 && PyErr_Occurred() != nullptr) {
        runtime::release_handle(out);
        return nullptr;
    }
    if (status == 0) {
        runtime::release_handle(out);
        return cast_result_of(0, nullptr);
    }
    Ref object(runtime::wrap_handle_heap(out, type));  // None for a null handle
    if (!object) return nullptr;
    // The builder gets a borrowed pointer, as the Ref drops its own reference on return.
    return cast_result_of(status, object.get());
}

PyObject* new_safe_handle(NetHandle handle) noexcept {
    if (runtime::sindle_api.new_safe_handle == nullptr) {
        runtime::release_handle(handle);
        PyErr_SetString(PyExc_RuntimeError, "no safe handles: ardvel.sindle is not imported");
        return nullptr;
    }
    PyObject* safe_handle = runtime::sindle_api.new_safe_handle(handle);
    if (safe_handle == nullptr) runtime::release_handle(handle);
    return safe_handle;
}

int set_generic_dict(PyObject* self, PyObject* value, void* closure) noexcept {
#if PY_VERSION_HEX >= 0x030D0000
    (void)closure;
    if ((Py_TYPE(self)->tp_flags & Py_TPFLAGS_MANAGED_DICT) != 0) {
        // Deletion arrives as a null value, so it must be refused before PyDict_Check reads the
        // value's type.
        if (value == nullptr) {
            PyErr_SetString(PyExc_TypeError, "cannot delete __dict__");
            return -1;
        }
        if (!PyDict_Check(value)) {
            PyErr_Format(PyExc_TypeError, "__dict__ must be set to a dictionary, not a '%.200s'",
                         Py_TYPE(value)->tp_name);
            return -1;
        }
        return _PyObject_SetManagedDict(self, value);
    }
#endif
    return PyObject_GenericSetDict(self, value, closure);
}

int refuse_instantiation(PyTypeObject* type) noexcept {
    PyErr_Format(PyExc_TypeError,
                 "Can't directly instantiate the '%.100s' abstract class. '%.100s' must be subclassed.",
                 type->tp_name, type->tp_name);
    return -1;
}

// The null return lets pointer-returning callers return this call directly; bound_hash ignores it
// and returns -1.
PyObject* not_implemented(const char* text) noexcept {
    PyErr_SetString(PyExc_NotImplementedError, text);
    return nullptr;
}

PyObject* not_implemented_abstract(const char* name, const char* what) noexcept {
    PyErr_Format(PyExc_NotImplementedError, "'%s' abstract %s should be implemented in subclasses", name, what);
    return nullptr;
}

}  // namespace inkmere::bindings
