// The steps of the module's start-up that other sources name.
#pragma once

#include "runtime/core/python.h"

namespace inkmere::module {

extern PyModuleDef package_definition;

// import_checked on tolvane, then pravik: 0, or -1 with the error set.
int import_sibling_modules() noexcept;
// import_checked on sindle and the copy of its capsule entries 0, 2 and 3.
int import_sindle() noexcept;
// The 34 submodules and the registration of every bound type.
int register_submodules_and_types(PyObject* package) noexcept;

void incref_object(PyObject* object) noexcept;
void decref_object(PyObject* object) noexcept;

}  // namespace inkmere::module
