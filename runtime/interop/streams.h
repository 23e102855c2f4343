// The stream wrapper (a .NET stream seen as a Python binary file object),
// the buffer view through which .NET memory is lent to Python file objects,
// and the converters between stream arguments and results.
#pragma once

#include "runtime/core/python.h"

#include <cstdint>

#include "inkmere/contract/values.h"

namespace inkmere::runtime {

// _StreamWrapper: the WrapperObject record plus the `closed` flag.
struct StreamWrapperObject {
    PyObject_HEAD
    void* handle;
    int32_t kind;
    int32_t closed;
};

// _ShlBufferView: memory that .NET owns, lent for one call. Once the
// lending call has returned, `lent` is 0 and the view is empty and refuses
// new buffers; `exports` counts the buffers taken from it and not released.
struct ShlBufferView {
    PyObject_HEAD
    void* buf;
    Py_ssize_t len;
    int32_t readonly;
    int32_t lent;
    Py_ssize_t exports;
};

extern PyTypeObject StreamWrapperType;  // _StreamWrapper
extern PyTypeObject ShlBufferViewType;  // _ShlBufferView

// "O&" converter of stream parameters; `out` is an ObjectRef*.
int convert_stream(PyObject* object, void* out) noexcept;
// A stream ObjectRef from .NET as a new reference (kind 6 taken over,
// kind 2 the lent object, a handle wrapped); null with an error set.
PyObject* stream_ref_to_object(const contract::ObjectRef& ref) noexcept;

bool require_seekable(PyObject* wrapper) noexcept;
PyObject* stream_read_all(PyObject* wrapper, int64_t limit) noexcept;
PyObject* stream_read_line(PyObject* wrapper, int64_t limit) noexcept;

// A new view over (buf, len), or null with an error set. revoke_view ends
// the loan; false when a buffer taken from the view is still held.
PyObject* new_buffer_view(void* buf, Py_ssize_t len, bool readonly) noexcept;
bool revoke_view(PyObject* view) noexcept;

}  // namespace inkmere::runtime
