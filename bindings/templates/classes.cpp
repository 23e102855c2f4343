#include "bindings/templates/classes.h"

#include <cstdint>
#include <limits>

namespace inkmere::bindings {

bool refuse_index(Py_ssize_t index) noexcept {
    if (index >= std::numeric_limits<int32_t>::min() && index <= std::numeric_limits<int32_t>::max()) return false;
    PyErr_Format(PyExc_OverflowError, "the index (%zi) is out of the INT32 range", index);
    return true;
}

PyObject* index_error() noexcept {
    PyErr_SetString(PyExc_IndexError, "list index out of range");
    return nullptr;
}

PyObject* static_failed_cast(PyObject*, PyObject*) noexcept { return runtime::interop::failed_cast(); }

PyObject* static_is_assignable(PyObject*, PyObject*) noexcept { Py_RETURN_FALSE; }

}  // namespace inkmere::bindings
