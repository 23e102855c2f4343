// The two functions through which exceptions cross the boundary. .NET calls
// them through the pointers registered with ExchangeHost.
#include "runtime/convert/str_view.h"
#include "runtime/errors/errors.h"
#include "runtime/names/interned_names.h"

namespace inkmere::runtime {
namespace {

// A part of the proxy error as a str: the interned "<unknown>" for null, the
// object itself for a str, its string form for anything else.
Ref proxy_part(PyObject* part) noexcept {
    if (part == nullptr) return Ref::borrow(interned.unknown);
    if (PyUnicode_Check(part)) return Ref::borrow(part);
    Ref text(PyObject_Str(part));
    if (!text) {
        PyErr_Clear();
        return Ref::borrow(interned.unknown);
    }
    return text;
}

// traceback.format_exception(...) or format_exception_only(...), joined.
// Null on failure, with or without an error set.
Ref format_with_traceback(PyObject* type, PyObject* value, PyObject* traceback) noexcept {
    Ref module(PyImport_ImportModule("traceback"));
    if (!module) return Ref();
    Ref format(PyObject_GetAttr(module.get(),
                                traceback != nullptr ? interned.format_exception : interned.format_exception_only));
    if (!format) return Ref();
    if (!PyCallable_Check(format.get())) return Ref();  // nothing raised: the fallback says enough
    Ref lines(traceback != nullptr
                  ? PyObject_CallFunctionObjArgs(format.get(), type, value, traceback, nullptr)
                  : PyObject_CallFunctionObjArgs(format.get(), type, value, nullptr));
    if (!lines) return Ref();
    return Ref(PyUnicode_Join(interned.empty, lines.get()));
}

// "<name>: <message>\n<traceback>", "<name>: <message>" or "<name>:".
// Null with an error set when a part cannot be made.
Ref fallback_text(PyObject* type, PyObject* value, PyObject* traceback) noexcept {
    Ref name(PyObject_GetAttr(type, interned.qualname));
    if (!name || !PyUnicode_Check(name.get())) {
        PyErr_Clear();
        name.reset(PyObject_Str(type));
        if (!name) return Ref();
    }
    if (value == nullptr) return Ref(PyUnicode_FromFormat("%U:", name.get()));
    Ref message(PyObject_Str(value));
    if (!message) return Ref();
    Ref trace;
    if (traceback != nullptr) {
        trace.reset(PyObject_Str(traceback));
        if (!trace) PyErr_Clear();
    }
    if (trace && PyUnicode_GET_LENGTH(trace.get()) > 0) {
        return Ref(PyUnicode_FromFormat("%U: %U\n%U", name.get(), message.get(), trace.get()));
    }
    return Ref(PyUnicode_FromFormat("%U: %U", name.get(), message.get()));
}

}  // namespace

void raise_proxy_error(PyObject* type_name, PyObject* message) noexcept {
    Ref owned_type(type_name);
    Ref owned_message(message);
    Ref type_text = proxy_part(type_name);
    Ref message_text = proxy_part(message);
    PyErr_Format(PyExc_RuntimeError, "Proxy error(%U): %U", type_text.get(), message_text.get());
}

int32_t format_pending_error(PyObject** owner, contract::PyStrView* view) noexcept {
    if (!PyErr_Occurred()) return -1;
    PendingError error;
    error.fetch();
    error.normalize();

    PendingError kept;
    Ref text;
    if (error.value != nullptr) {
        text = format_with_traceback(error.type, error.value, error.traceback);
        if (!text) {
            kept.fetch();  // nothing when the failure raised nothing
            text = fallback_text(error.type, error.value, error.traceback);
        }
    } else {
        text = fallback_text(error.type, error.value, error.traceback);
    }
    error.clear();

    bool delivered = false;
    if (text && make_str_view(text.get(), view)) {
        *owner = text.release();
        delivered = true;
    }
    if (!kept.empty()) {
        // A later failure is the one worth reporting.
        if (PyErr_Occurred()) {
            kept.clear();
        } else {
            kept.restore();
        }
    }
    if (PyErr_Occurred()) PyErr_WriteUnraisable(interned.FormatCallbackException);
    return delivered ? 0 : -1;
}

}  // namespace inkmere::runtime
