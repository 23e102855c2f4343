/*
 * Helpers that turn status codes, .NET handles and Python arguments into a result or a pending
 * error. Cast outcomes go through sindle_cast_result, which needs a function pointer that the
 * sibling module supplies. Where a handle comes in with a status, it is either released or handed
 * on, so the caller gives it up in every case.
 */
#include "runtime/interop/common.h"

#include "runtime/errors/errors.h"
#include "runtime/siblings/marshal.h"
#include "runtime/siblings/sindle_api.h"
#include "runtime/state/type_state.h"

namespace inkmere::runtime::interop {

namespace {

PyObject* sindle_cast_result(int32_t status, PyObject* object) noexcept {
    if (sindle_api.cast_result == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "no cast results: ardvel.sindle is not imported");
        return nullptr;
    }
    return sindle_api.cast_result(status, object);
}

}  // namespace

bool state_failed(const host::TypeState& state) noexcept { return check_type_state(state); }

PyObject* alloc_unbound(PyTypeObject* type) noexcept {
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    as_wrapper(self)->handle = nullptr;
    as_wrapper(self)->kind = 0;
    return self;
}

PyObject* failed_cast() noexcept { return sindle_cast_result(0, nullptr); }

PyObject* cast_result(int32_t status, NetHandle out, PyTypeObject* type) noexcept {
    // Status -1 is a failure only while an exception is pending; without one it is treated like
    // any other non-zero status. Zero reports a failed cast, and a non-zero status with a null
    // handle gives None as the object.
    if (status == -1 && PyErr_Occurred() != nullptr) {
        release_handle(out);
        return nullptr;
    }
    if (status == 0) {
        release_handle(out);
        return failed_cast();
    }
    if (out == nullptr) return sindle_cast_result(status, Py_None);
    Ref instance(type->tp_new(type, nullptr, nullptr));
    if (!instance) {
        // The handle was not attached to a wrapper yet, so it has to be released by hand.
        release_handle(out);
        if (PyErr_Occurred() != nullptr) return nullptr;
        return sindle_cast_result(status, nullptr);
    }
    as_wrapper(instance.get())->handle = out;
    return sindle_cast_result(status, instance.get());
}

PyObject* wrap_new_instance(NetHandle handle, PyTypeObject* type) noexcept { return wrap_handle(handle, type); }

PyObject* refuse_reinterpret(PyTypeObject* type, PyObject* obj) noexcept {
    PyErr_Format(PyExc_TypeError, "cannot convert from  '%.100s' to '%.100s'", Py_TYPE(obj)->tp_name, type->tp_name);
    return nullptr;
}

bool reinterpret_argument(PyObject* obj, NetHandle* handle) noexcept {
    *handle = nullptr;
    if (convert_Object(obj, handle)) return true;
    PyErr_Format(PyExc_TypeError, "_reinterpret_obj() expects a .Net Object argument, got a %.100s object",
                 Py_TYPE(obj)->tp_name);
    return false;
}

PyObject* type_of_result(int32_t status, NetHandle out) noexcept {
    // Here 0 is the ambiguous status, unlike -1 in cast_result: it means failure only if an
    // exception is pending.
    if (status == 0 && PyErr_Occurred() != nullptr) {
        release_handle(out);
        return nullptr;
    }
    return wrap_Type(out);
}

bool table_failed(bool failed, const std::string& text) noexcept {
    if (!failed) return false;
    PyErr_SetString(PyExc_TypeError, text.c_str());
    return true;
}

PyObject* fail_without_error(const char* operation) noexcept {
    // A pending error is more specific and is kept; the generic text covers a call that failed
    // silently.
    if (PyErr_Occurred() == nullptr) PyErr_Format(PyExc_RuntimeError, "%s failed without an error", operation);
    return nullptr;
}

PyObject* cast_from(PyObject*, PyObject*) noexcept { return failed_cast(); }

bool index_to_int32(Py_ssize_t index, int32_t* out) noexcept {
    // Checked before narrowing: 2147483647 passes, while 2147483648 raises OverflowError instead
    // of turning into a different index. On failure *out is left untouched.
    if (index < INT32_MIN || index > INT32_MAX) {
        PyErr_Format(PyExc_OverflowError, "the index (%zi) is out of the INT32 range", index);
        return false;
    }
    *out = static_cast<int32_t>(index);
    return true;
}

bool check_status(int32_t status, const char* operation) noexcept {
    if (status == contract::kStatusOk) return true;
    if (status == contract::kStatusIndexOutOfRange) {
        PyErr_SetString(PyExc_IndexError, "list index out of range");
        return false;
    }
    fail_without_error(operation);
    return false;
}

}  // namespace inkmere::runtime::interop
