// Imports by name: sibling packages with their version check, types,
// callables and nested types; readying and adding static types.
#pragma once

#include "runtime/core/python.h"

#include <cstddef>

#include "runtime/version/module_version.h"

namespace inkmere::runtime {

// The module, or null with ImportError set when it cannot be imported, is
// older than `required`, or declares itself incompatible with it.
PyObject* import_checked(PyObject* name, const RequiredVersion& required) noexcept;

// The attribute, which must be a type (import_attr) or callable
// (import_callable); null with an error set.
PyObject* import_attr(PyObject* module_name, PyObject* type_name) noexcept;
PyObject* import_callable(PyObject* module_name, PyObject* function_name) noexcept;

// path: module name, type name, nested type names..., null. The innermost
// type, or null with an error set.
PyObject* import_nested_type(PyObject* const* path) noexcept;

// Readies `type` and adds it to `module` under `name`: 0, or -1 with
// ImportError set (-1015 readying, -1014 adding).
int ready_and_add_type(PyObject* module, PyTypeObject* type, const char* name) noexcept;

// [dir/sub, dir/names[0]/sub, ...] where dir is the directory of the module
// created from `definition`. Null with an error set.
PyObject* build_hook_dirs(PyModuleDef* definition, const char* const* names, size_t count,
                          const char* sub_directory) noexcept;

// Adds `value` (consumed on every path) to `module`: 0, or -1 with an error.
int add_owned(PyObject* module, const char* name, PyObject* value) noexcept;

}  // namespace inkmere::runtime
