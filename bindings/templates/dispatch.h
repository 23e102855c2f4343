// The dispatchers through which .NET calls a Python implementation of a
// callback interface: each builds the Python arguments from the .NET ones,
// calls the method by its interned name with them by position, and leaves
// every reference it made (arguments, then the return value) in the
// caller's DispatchOut for .NET to release.
#pragma once

#include <cstdint>

#include "bindings/templates/kinds.h"
#include "inkmere/contract/dispatch.h"
#include "module/startup/enum_bindings.h"
#include "module/names/generated_names.h"

namespace inkmere::bindings {

// The method of `impl` named `name`, called with one argument.
inline PyObject* call_by_name(PyObject* impl, PyObject* name, PyObject* arg) noexcept {
    return PyObject_CallMethodObjArgs(impl, name, arg, nullptr);
}

// One object argument, no result.
template <module::GeneratedName Name, PyObject* (*Build)(NetHandle) noexcept>
int32_t dispatch_object(PyObject* impl, NetHandle arg, contract::DispatchOut<2>* out) noexcept {
    PyObject* argument = Build(arg);  // takes the handle over, also when it fails
    if (argument == nullptr) return 0;
    out->slots[0] = argument;
    PyObject* result = call_by_name(impl, module::generated_names[Name], argument);
    if (result == nullptr) return 0;
    out->slots[1] = result;
    return 1;
}

// One object argument, a bool result that must be exactly True or False.
template <module::GeneratedName Name, PyObject* (*Build)(NetHandle) noexcept>
int32_t dispatch_object_to_bool(PyObject* impl, NetHandle arg, int32_t* value, contract::DispatchOut<2>* out) noexcept {
    PyObject* argument = Build(arg);
    if (argument == nullptr) return 0;
    out->slots[0] = argument;
    PyObject* result = call_by_name(impl, module::generated_names[Name], argument);
    if (result == nullptr) return 0;
    out->slots[1] = result;  // kept before it is converted
    return runtime::convert_bool(result, value) != 0 ? 1 : 0;
}

// One object argument, a result that must be a member of enumeration E (or
// of a subclass); its integer is written to `value`. The result is kept in
// the record before it is judged, so .NET releases it either way.
template <module::GeneratedName Name, PyObject* (*Build)(NetHandle) noexcept, module::EnumIndex E>
int32_t dispatch_object_to_enum(PyObject* impl, NetHandle arg, int32_t* value, contract::DispatchOut<2>* out) noexcept {
    PyObject* argument = Build(arg);
    if (argument == nullptr) return 0;
    out->slots[0] = argument;
    PyObject* result = call_by_name(impl, module::generated_names[Name], argument);
    if (result == nullptr) return 0;
    out->slots[1] = result;
    return module::convert_enum_arg<E>(result, value) != 0 ? 1 : 0;
}

}  // namespace inkmere::bindings
