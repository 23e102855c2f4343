// Handles to objects and back, the type markers and the release of handles.
#include "runtime/wrappers/wrapper.h"

#include "inkmere/host/host_api.h"
#include "runtime/names/interned_names.h"
#include "runtime/wrappers/call_keep.h"
#include "runtime/siblings/sindle_api.h"

namespace inkmere::runtime {
namespace {

// The attribute, or null when it is missing or its lookup raised (the
// error cleared). A missing attribute makes no exception object.
PyObject* lookup_attr(PyObject* object, PyObject* name) noexcept {
    PyObject* found = nullptr;
#if PY_VERSION_HEX >= 0x030D0000
    int rc = PyObject_GetOptionalAttr(object, name, &found);
#else
    int rc = _PyObject_LookupAttr(object, name, &found);
#endif
    if (rc < 0) PyErr_Clear();
    return found;
}

bool is_safe_handle(PyObject* object) noexcept {
    return sindle_api.is_safe_handle != nullptr && sindle_api.is_safe_handle(object) != 0;
}

NetHandle safe_handle_value(PyObject* safe_handle) noexcept {
    return reinterpret_cast<contract::SafeHandleObject*>(safe_handle)->handle;
}

// The handle of a safe handle found as an attribute, which is kept for the
// call: the attribute read may have made it just now, and nothing else need
// hold it while .NET uses its handle. Null when it holds none, or when there
// is no memory to keep it.
NetHandle kept_safe_handle(Ref& attribute) noexcept {
    NetHandle handle = safe_handle_value(attribute.get());
    if (handle == nullptr || !keep_for_call(attribute.get())) return nullptr;
    attribute.release();
    return handle;
}

// The own-dictionary marker of the object's type: None, Ellipsis or null.
PyObject* marker_of(PyTypeObject* type) noexcept {
    if (type->tp_dict == nullptr) return nullptr;
    PyObject* marker = PyDict_GetItem(type->tp_dict, interned.ardvel_clr_host);  // borrowed; str keys never raise
    return marker == Py_None || marker == Py_Ellipsis ? marker : nullptr;
}

// The type's own tp_new with the given arguments; a type that cannot be
// instantiated fails instead of being called.
PyObject* new_instance(PyTypeObject* type, PyObject* args) noexcept {
    if (type->tp_new == nullptr) {
        PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
        return nullptr;
    }
    return type->tp_new(type, args, nullptr);
}

// Steps shared by convert_ref_or_none and convert_ref after the None case.
int convert_handle_carrier(PyObject* object, ObjectRef* ref) noexcept {
    ref->value = nullptr;
    if (Ref attribute{lookup_attr(object, interned.mirvex_handle)}) {
        if (attribute.get() == Py_Ellipsis) {
            if (has_wrapper_layout(Py_TYPE(object))) {
                ref->value = as_wrapper(object)->handle;
                ref->kind = as_wrapper(object)->kind;
            }
        } else if (is_safe_handle(attribute.get())) {
            ref->value = kept_safe_handle(attribute);
            ref->kind = contract::kRefHandle;
        }
        if (ref->value != nullptr) return 1;
    }
    if (!clr_host_marker_kind(object, ref)) return 0;
    ref->value = as_wrapper(object)->handle;
    return 1;
}

}  // namespace

// ---- handles to objects -------------------------------------------------------

PyObject* wrap_handle(NetHandle handle, PyTypeObject* type) noexcept {
    if (handle == nullptr) return new_ref(Py_None);
    PyObject* instance = new_instance(type, nullptr);
    if (instance == nullptr) {
        release_handle(handle);
        return nullptr;
    }
    as_wrapper(instance)->handle = handle;
    return instance;
}

PyObject* wrap_handle_heap(NetHandle handle, PyTypeObject* type) noexcept {
    if (handle == nullptr) return new_ref(Py_None);
    if (sindle_api.new_safe_handle == nullptr) {
        release_handle(handle);
        PyErr_SetString(PyExc_RuntimeError, "no safe handles: ardvel.sindle is not imported");
        return nullptr;
    }
    Ref safe_handle(sindle_api.new_safe_handle(handle));
    if (!safe_handle) {
        release_handle(handle);
        return nullptr;
    }
    // From here on the safe handle owns the handle: dropping it on failure
    // releases the handle, so nothing here frees it a second time. The type
    // may be any heap type, so its tp_new gets an empty tuple, never null.
    Ref no_args(PyTuple_New(0));
    if (!no_args) return nullptr;
    Ref instance(new_instance(type, no_args.get()));
    if (!instance || PyObject_SetAttr(instance.get(), interned.mirvex_handle, safe_handle.get()) < 0) {
        return nullptr;
    }
    return instance.release();
}

PyObject* ref_to_object(const ObjectRef& ref, PyTypeObject* type) noexcept {
    if (ref.kind == contract::kRefLentObject) return new_ref(static_cast<PyObject*>(ref.value));
    return wrap_handle(ref.value, type);
}

PyObject* ref_to_object_heap(const ObjectRef& ref, PyTypeObject* type) noexcept {
    if (ref.kind == contract::kRefLentObject) return new_ref(static_cast<PyObject*>(ref.value));
    return wrap_handle_heap(ref.value, type);
}

// ---- objects to handles -------------------------------------------------------

int convert_ref_or_none(PyObject* object, ObjectRef* ref) noexcept {
    if (object == Py_None) {
        *ref = ObjectRef{contract::kRefHandle, nullptr};
        return 1;
    }
    return convert_handle_carrier(object, ref);
}

int convert_ref(PyObject* object, ObjectRef* ref) noexcept { return convert_handle_carrier(object, ref); }

int handle_of(PyObject* object, NetHandle* handle) noexcept {
    if (Ref attribute{lookup_attr(object, interned.mirvex_handle)}) {
        *handle = nullptr;
        if (attribute.get() == Py_Ellipsis) {
            if (has_wrapper_layout(Py_TYPE(object)) && as_wrapper(object)->kind == contract::kRefHandle) {
                *handle = as_wrapper(object)->handle;
            }
        } else if (is_safe_handle(attribute.get())) {
            *handle = kept_safe_handle(attribute);
        }
        if (*handle != nullptr) return 1;
    }
    if (!is_clr_host_instance(object)) return 0;
    *handle = as_wrapper(object)->handle;
    return 1;
}

int handle_attr(PyObject* object, NetHandle* handle) noexcept {
    Ref attribute(lookup_attr(object, interned.mirvex_handle));
    if (!attribute) return 0;
    *handle = is_safe_handle(attribute.get()) ? kept_safe_handle(attribute) : nullptr;
    return *handle != nullptr ? 1 : 0;
}

// ---- markers ------------------------------------------------------------------

bool clr_host_marker_kind(PyObject* object, ObjectRef* ref) noexcept {
    PyTypeObject* type = Py_TYPE(object);
    PyObject* marker = marker_of(type);
    if (marker == nullptr || !has_wrapper_layout(type)) return false;
    ref->kind = marker == Py_None ? contract::kRefHandle : contract::kRefInlineSibling;
    return true;
}

bool is_clr_host_instance(PyObject* object) noexcept {
    PyTypeObject* type = Py_TYPE(object);
    return marker_of(type) == Py_None && has_wrapper_layout(type);
}

bool mark_clr_host_type(PyTypeObject* type) noexcept {
    if (type->tp_dict == nullptr || PyDict_SetItem(type->tp_dict, interned.ardvel_clr_host, Py_None) < 0) {
        if (!PyErr_Occurred()) PyErr_Format(PyExc_SystemError, "the type %s is not ready", type->tp_name);
        return false;
    }
    PyType_Modified(type);
    return note_wrapper_layout_type(type);
}

bool mark_inline_handle_type(PyTypeObject* type) noexcept {
    // Ordinary attribute setting is refused on static types; the generic
    // setter writes the type's dictionary directly.
    if (PyObject_GenericSetAttr(reinterpret_cast<PyObject*>(type), interned.mirvex_handle, Py_Ellipsis) < 0) {
        return false;
    }
    PyType_Modified(type);
    return true;
}

// ---- release ------------------------------------------------------------------

void release_handle(NetHandle handle) noexcept {
    if (handle == nullptr) return;
    try {
        host::free_instance(handle);
    } catch (...) {
        // The host does not throw here; nothing to hand on if it did.
    }
}

void release_object_ref(const ObjectRef& ref) noexcept {
    if (ref.kind == contract::kRefHandle) {
        release_handle(ref.value);
    } else if (ref.kind == contract::kRefOwnedObject) {
        Py_XDECREF(static_cast<PyObject*>(ref.value));
    }
}

}  // namespace inkmere::runtime
