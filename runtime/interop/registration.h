// Readying and registration of the eleven runtime types of _wrpgen._interop.
#pragma once

#include "runtime/core/python.h"

namespace inkmere::runtime::interop {

// Readies, marks and adds the types to `module` (the _wrpgen._interop
// submodule) in their fixed order. 0, or -1 with an ImportError set; the
// types added before a failure stay.
int register_interop_types(PyObject* module) noexcept;

}  // namespace inkmere::runtime::interop
