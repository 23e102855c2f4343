// Byte buffers and Guids as they cross the bridge. Plain layouts, no Python
// headers: the interpreter's Py_buffer record is opaque on this side (from
// CPython 3.11 on it has no tag to declare it by), so it is a void pointer.
#pragma once

#include <cstdint>

namespace inkmere::contract {

// A byte buffer lent for the duration of one call. The caller provides the
// Py_buffer and sets `buffer` before the conversion; when `acquired` is 1
// afterwards it releases the buffer (PyBuffer_Release) after the call, or at
// once when the conversion failed. None leaves data null and length 0.
struct BytesView {
    int32_t acquired;
    void* buffer;  // the caller's Py_buffer
    const uint8_t* data;
    int32_t length;  // at most 2147483647
};

// The `bytes_le` form of a uuid.UUID: the first three fields little-endian,
// the last eight bytes as they stand.
struct NetGuid {
    uint8_t bytes[16];
};
static_assert(sizeof(NetGuid) == 16);

// What .NET reserves for one Py_buffer (StaticCallbacks[2][0]).
inline constexpr int32_t kPyBufferSize = 80;

}  // namespace inkmere::contract
