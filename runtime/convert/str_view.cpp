/*
 * Readies a string, or reports an overlong one, for the inline make_str_view, which returns these
 * results as its own.
 */
#include "runtime/convert/str_view.h"

namespace inkmere::runtime {

int ready_then_view_str(PyObject* str, contract::PyStrView* view) noexcept {
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(str) < 0) {
        // Replaces the error that PyUnicode_READY set.
        PyErr_SetString(PyExc_TypeError, "unicode object is not ready");
        return 0;
    }
#endif
    // The string is ready now, so this cannot loop back here.
    return make_str_view(str, view);
}

int refuse_str_length(Py_ssize_t length) noexcept {
    PyErr_Format(PyExc_OverflowError, "the value of 'length' (%zi) is out of the INT32 range", length);
    return 0;
}

}  // namespace inkmere::runtime
