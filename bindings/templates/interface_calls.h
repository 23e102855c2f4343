// Interface methods called on an interface object: forwarded to the .NET
// implementation it is bound to, or refused with NotImplementedError.
#pragma once

#include "bindings/interfaces/interface_type.h"
#include "bindings/templates/calls.h"

namespace inkmere::bindings {

// With several overloads, tried in order as a class method's are.
template <class I, const char* PythonName, class... O>
PyObject* call_interface(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    NetHandle handle = nullptr;
    if (!interface_method_handle<I>(self, PythonName, &handle)) return nullptr;  // arguments not parsed
    if constexpr (sizeof...(O) == 1) {
        Attempt<O...> attempt;
        if (!attempt.parse(args, kwargs)) return nullptr;
        return attempt.template call<true, I>(bindings<I>(), handle);
    } else {
        FailedAttempts<sizeof...(O)> failed;
        PyObject* result = nullptr;
        const bool called = (try_overload<O, true, I>(bindings<I>(), handle, args, kwargs, failed, result) || ...);
        if (!called) {
            if (failed.deferred) keep_all_deferred<O...>(args, kwargs, failed, std::index_sequence_for<O...>{});
            failed.raise();
        }
        return result;
    }
}

// A method without parameters: the interpreter refuses any argument.
template <class I, const char* PythonName, class O>
PyObject* call_interface_noargs(PyObject* self, PyObject*) noexcept {
    NetHandle handle = nullptr;
    if (!interface_method_handle<I>(self, PythonName, &handle)) return nullptr;
    Attempt<O> attempt;
    return attempt.template call<true, I>(bindings<I>(), handle);
}

template <class I>
int convert_interface_arg(PyObject* object, void* out) noexcept {
    return convert_interface<I>(object, static_cast<ObjectRef*>(out));
}

}  // namespace inkmere::bindings
