#include "runtime/convert/str_view.h"

#include <cstdint>

namespace inkmere::runtime {

int make_str_view(PyObject* str, contract::PyStrView* view) noexcept {
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(str) < 0) {
        PyErr_SetString(PyExc_TypeError, "unicode object is not ready");
        return 0;
    }
#endif
    Py_ssize_t length = PyUnicode_GET_LENGTH(str);
    if (length > INT32_MAX) {
        PyErr_Format(PyExc_OverflowError, "the value of 'length' (%zi) is out of the INT32 range", length);
        return 0;
    }
    view->length = static_cast<int32_t>(length);
    view->width = static_cast<int32_t>(PyUnicode_KIND(str));
    view->data = PyUnicode_DATA(str);
    return 1;
}

}  // namespace inkmere::runtime
