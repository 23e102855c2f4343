// Interface methods called on an interface object: forwarded to the .NET
// implementation it is bound to, or refused with NotImplementedError.
#pragma once

#include "bindings/interfaces/interface_type.h"
#include "bindings/templates/calls.h"

namespace inkmere::bindings {

template <class I, const char* PythonName, class... O>
PyObject* call_interface(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    runtime::CallKeep keep;
    NetHandle handle = nullptr;
    if (!interface_method_handle<I>(self, PythonName, &handle)) return nullptr;  // arguments not parsed
    if constexpr (sizeof...(O) == 1) {
        Attempt<O...> attempt;
        if (!attempt.parse(args, kwargs)) return nullptr;
        return attempt.template call<true, I>(bindings<I>(), handle);
    } else {
        // Overloads as a class method's: the first that parses is called,
        // else TypeError with every attempt's message.
        FailedAttempts<sizeof...(O)> failed;
        PyObject* result = nullptr;
        const auto& table = bindings<I>();
        const bool called = (try_overload<O, true, I>(table, handle, args, kwargs, failed, result) || ...);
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
    runtime::CallKeep keep;
    NetHandle handle = nullptr;
    if (!interface_method_handle<I>(self, PythonName, &handle)) return nullptr;
    Attempt<O> attempt;
    return attempt.template call<true, I>(bindings<I>(), handle);
}

// An abstract property's getter: the bound .NET getter on a bound object,
// NotImplementedError otherwise.
template <class I, std::size_t Slot, class R, const char* PythonName>
PyObject* abstract_get(PyObject* self, void*) noexcept {
    runtime::CallKeep keep;
    NetHandle handle = nullptr;
    if (!interface_property_handle<I>(self, PythonName, &handle)) return nullptr;
    return get_on_handle<I, Slot, R>(handle);
}

// Its setter: deletion refused first, then the handle test, then the value.
template <class I, std::size_t Slot, class P, const char* PythonName>
int abstract_set(PyObject* self, PyObject* value, void*) noexcept {
    runtime::CallKeep keep;
    if (value == nullptr) return refuse_deletion(self, PythonName);
    NetHandle handle = nullptr;
    if (!interface_property_handle<I>(self, PythonName, &handle)) return -1;
    return set_on_handle<I, Slot, P>(handle, value);
}

template <class I>
int convert_interface_arg(PyObject* object, void* out) noexcept {
    return convert_interface<I>(object, static_cast<ObjectRef*>(out));
}

}  // namespace inkmere::bindings
