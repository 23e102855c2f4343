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

// _ShlBufferView: memory this module owns, lent to Python file objects
// through memoryviews of it. `len` and `readonly` describe the current loan;
// `exports` counts the buffers taken from it and not released.
struct ShlBufferView {
    PyObject_HEAD
    uint8_t* buf;
    Py_ssize_t len;
    Py_ssize_t capacity;
    int32_t readonly;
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

// A loan of module-owned memory to a file object: the memoryview to lend,
// the buffer object under it (held here too, since the file object may
// release the view) and its memory.
struct LentBuffer {
    Ref buffer;
    Ref view;
    uint8_t* memory = nullptr;
};

// Lends `len` bytes, holding a copy of `source` when it is not null; false
// with an error set. One buffer serves every loan while nothing else holds
// it, so a chunk costs a copy and no allocation; a file object that keeps a
// view keeps that buffer to itself.
bool lend_buffer(const uint8_t* source, Py_ssize_t len, bool readonly, LentBuffer& out) noexcept;

}  // namespace inkmere::runtime
