/*
 * Raises Python exceptions that keep an earlier pending one as their cause. raise_chained_v does
 * the work; raise_chained wraps it for variadic calls, and the start-up helpers only choose an
 * ImportError text and pass it on. The last two functions stand apart: the errors they set replace
 * whatever was pending.
 */
#include "runtime/errors/errors.h"

namespace inkmere::runtime {

void raise_chained_v(PyObject* type, const char* format, va_list args) noexcept {
    if (!PyErr_Occurred()) {
        PyErr_FormatV(type, format, args);
        return;
    }
    PendingError old;
    // The fetch has to come before PyErr_FormatV, which would overwrite the pending exception.
    // Normalizing turns the value into an exception instance, the form that can carry a traceback
    // and serve as a cause.
    old.fetch();
    old.normalize();
    if (old.traceback != nullptr && old.value != nullptr && PyExceptionInstance_Check(old.value)) {
        PyException_SetTraceback(old.value, old.traceback);
    }
    Py_CLEAR(old.traceback);

    PyErr_FormatV(type, format, args);
    PendingError raised;
    // The new exception is taken out of the indicator because the cause has to be set on an
    // instance; restore() below puts it back.
    raised.fetch();
    raised.normalize();
    if (raised.value != nullptr && PyExceptionInstance_Check(raised.value) && old.value != nullptr &&
        PyExceptionInstance_Check(old.value)) {
        // Both setters steal a reference; setting the cause also sets
        // __suppress_context__, as "raise ... from ..." does.
        PyException_SetCause(raised.value, new_ref(old.value));
        PyException_SetContext(raised.value, new_ref(old.value));
    }
    raised.restore();
}

void raise_chained(PyObject* type, const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    raise_chained_v(type, format, args);
    va_end(args);
}

void raise_module_init_error(int32_t code, const char* name) noexcept {
    raise_chained(PyExc_ImportError, "Module initialization internal error (%i) <%s>", static_cast<int>(code), name);
}

void raise_module_init_error_at(int32_t code, const char* name1, const char* name2) noexcept {
    raise_chained(PyExc_ImportError, "Module initialization internal error (%i) <%s,%s>", static_cast<int>(code),
                  name1, name2);
}

void raise_module_load_error(const char* module_name, int32_t code) noexcept {
    raise_chained(PyExc_ImportError, "One or more errors occurred while loading the module '%s' (%i)", module_name,
                  static_cast<int>(code));
}

void raise_type_init_error(int32_t code, const char* type_name) noexcept {
    raise_chained(PyExc_ImportError, "Type initialization internal error (%i) <%s>", static_cast<int>(code),
                  type_name);
}

void raise_type_init_error_at(int32_t code, const char* name1, const char* name2) noexcept {
    raise_chained(PyExc_ImportError, "Type initialization internal error (%i) <%s,%s>", static_cast<int>(code),
                  name1, name2);
}

void raise_capsule_import_error(const char* capsule_name) noexcept {
    raise_chained(PyExc_ImportError, "can't import capsule '%s'", capsule_name);
}

bool check_arg_count(Py_ssize_t given, const char* name, Py_ssize_t minimum, Py_ssize_t maximum) noexcept {
    if (given >= minimum && given <= maximum) return false;
    // Equal bounds win over the direction of the miss. With bounds 1 and 2, three arguments give
    // "takes at most 2 arguments (3 given)" and none gives "takes at least 1 argument (0 given)";
    // with both bounds 1 the word is "exactly".
    const char* word = minimum == maximum ? "exactly" : given < minimum ? "at least" : "at most";
    Py_ssize_t shown = given < minimum ? minimum : maximum;
    PyErr_Format(PyExc_TypeError, "%.150s%s takes %s %d argument%s (%zd given)", name == nullptr ? "function" : name,
                 name == nullptr ? "" : "()", word, static_cast<int>(shown), shown == 1 ? "" : "s", given);
    return true;
}

void set_error_from_text(PyObject* type, const char* text, size_t length) noexcept {
    Ref message(PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(length), "replace"));
    // If the decoding fails, the decoder's own error stays set in place of `type`.
    if (message) PyErr_SetObject(type, message.get());
}

}  // namespace inkmere::runtime
