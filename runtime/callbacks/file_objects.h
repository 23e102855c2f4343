// StaticCallbacks sub-table [7]: a Python binary file object that was lent to
// .NET, served to .NET's stream through the object's own methods. Every
// entry takes the file object borrowed and runs with the interpreter lock
// held; failure results come with a Python error set (shapes in
// contract/static_callbacks.h).
#pragma once

#include "runtime/core/python.h"

#include <cstdint>

namespace inkmere::runtime {

int32_t file_stream_write(PyObject* file, const uint8_t* data, int32_t count) noexcept;
int32_t file_stream_write_byte(PyObject* file, uint8_t value) noexcept;
int32_t file_stream_read(PyObject* file, uint8_t* data, int32_t count) noexcept;
int32_t file_stream_read_byte(PyObject* file) noexcept;
int64_t file_stream_seek(PyObject* file, int64_t offset, int32_t origin) noexcept;
int32_t file_stream_set_length(PyObject* file, int64_t length) noexcept;
int32_t file_stream_flush(PyObject* file) noexcept;
void file_stream_close(PyObject* file) noexcept;
int32_t file_stream_can_read(PyObject* file) noexcept;
int32_t file_stream_can_write(PyObject* file) noexcept;
int32_t file_stream_can_seek(PyObject* file) noexcept;
int64_t file_stream_position(PyObject* file) noexcept;
int64_t file_stream_length(PyObject* file) noexcept;

// 1 when the file's `closed` is True, 0 when False, -1 with a chained
// TypeError otherwise.
int file_is_closed(PyObject* file) noexcept;

}  // namespace inkmere::runtime
