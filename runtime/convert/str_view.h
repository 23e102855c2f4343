// A Python string lent to .NET without copying.
#pragma once

#include "runtime/core/python.h"

#include "inkmere/contract/values.h"

namespace inkmere::runtime {

// Fills `view` from the string's own storage: 1, or 0 with an error set
// (a string longer than 2147483647 code points is refused with OverflowError).
// Copies nothing and takes no reference.
int make_str_view(PyObject* str, contract::PyStrView* view) noexcept;

}  // namespace inkmere::runtime
