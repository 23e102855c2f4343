// A Python string lent to .NET without copying.
#pragma once

#include "runtime/core/python.h"

#include <cstdint>

#include "inkmere/contract/values.h"

namespace inkmere::runtime {

// The cold paths of make_str_view: each returns 0 with its error set.
int ready_then_view_str(PyObject* str, contract::PyStrView* view) noexcept;
int refuse_str_length(Py_ssize_t length) noexcept;

// Fills `view` from the string's own storage: 1, or 0 with an error set
// (a string longer than 2147483647 code points is refused with OverflowError).
// Copies nothing and takes no reference.
inline int make_str_view(PyObject* str, contract::PyStrView* view) noexcept {
#if PY_VERSION_HEX < 0x030C0000
    if (!PyUnicode_IS_READY(str)) return ready_then_view_str(str, view);
#endif
    Py_ssize_t length = PyUnicode_GET_LENGTH(str);
    if (length > INT32_MAX) return refuse_str_length(length);
    view->length = static_cast<int32_t>(length);
    view->width = static_cast<int32_t>(PyUnicode_KIND(str));
    view->data = PyUnicode_DATA(str);
    return 1;
}

}  // namespace inkmere::runtime
