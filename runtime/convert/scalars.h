// Converters of the scalar .NET types, String, Byte[], Guid and list
// out-parameters, in the argument parser's "O&" form: (object, slot) -> 1
// when the slot was written, 0 with a Python error set. The argument is
// borrowed; views point into it and live as long as the caller keeps it.
#pragma once

#include "runtime/core/python.h"

#include <cstdint>

#include "inkmere/contract/buffers.h"
#include "inkmere/contract/values.h"
#include "runtime/convert/str_view.h"

namespace inkmere::runtime {

// 1 for an int or an int subclass other than bool (IntEnum members count),
// 0 otherwise. Never fails; callers also handle a negative result.
int is_int_like(PyObject* object) noexcept;

// Slot types: int32_t holding 0 or 1, int16_t, int32_t, int64_t, uint8_t,
// double, float, uint16_t (one UTF-16 code unit).
int convert_bool(PyObject* object, void* out) noexcept;
int convert_int16(PyObject* object, void* out) noexcept;
int convert_int32(PyObject* object, void* out) noexcept;
int convert_int64(PyObject* object, void* out) noexcept;
int convert_uint8(PyObject* object, void* out) noexcept;
int convert_double(PyObject* object, void* out) noexcept;
int convert_float(PyObject* object, void* out) noexcept;
int convert_char(PyObject* object, void* out) noexcept;

// contract::PyStrView; None gives length -1. Copies nothing.
int convert_string(PyObject* object, void* out) noexcept;

// contract::BytesView with `buffer` set by the caller; None leaves it
// unacquired. Release with release_bytes_view whatever the result.
int convert_bytes(PyObject* object, void* out) noexcept;

// Acquires a simple buffer of `object` into view->buffer (no None case, no
// protocol pre-test): 1, or 0 with BufferError "can't get internal buffer",
// "buffer is not contiguous" or "buffer is too long". `acquired` tells
// whether the buffer must be released, also after a failure.
int acquire_bytes_view(PyObject* object, contract::BytesView* view) noexcept;
// Releases an acquired buffer and clears `acquired`; nothing otherwise.
inline void release_bytes_view(contract::BytesView* view) noexcept {
    if (view->acquired == 0) return;
    PyBuffer_Release(static_cast<Py_buffer*>(view->buffer));
    view->acquired = 0;
}

// One Byte[] argument: the buffer record, its view, and the release.
class BytesArgument {
public:
    BytesArgument() noexcept = default;
    BytesArgument(const BytesArgument&) = delete;
    BytesArgument& operator=(const BytesArgument&) = delete;
    ~BytesArgument() { release_bytes_view(&view_); }

    contract::BytesView* view() noexcept { return &view_; }  // the "O&" slot of convert_bytes
    const uint8_t* data() const noexcept { return view_.data; }
    int32_t length() const noexcept { return view_.length; }
    bool acquired() const noexcept { return view_.acquired != 0; }

private:
    Py_buffer buffer_;  // filled by the acquisition, read only once acquired
    contract::BytesView view_{0, &buffer_, nullptr, 0};
};

// contract::NetGuid from a uuid.UUID (or subclass) instance.
int convert_guid(PyObject* object, void* out) noexcept;
// The 16 bytes of `uuid`'s bytes_le attribute, with no type test: 1, or 0
// with an error set (also when bytes_le is not a bytes object of 16 bytes).
int read_guid(PyObject* uuid, contract::NetGuid* out) noexcept;
// A new uuid.UUID with these bytes_le, or null with an error set.
PyObject* new_uuid(const contract::NetGuid& guid) noexcept;

// PyObject*: the list itself (borrowed); exactly `list`, not a subclass.
int convert_out_list(PyObject* object, void* out) noexcept;

// Item 0 of `args` (which has one) as an optional index: None keeps *out,
// an index object is converted (OverflowError beyond Py_ssize_t), anything
// else is TypeError "argument should be integer or None, not '%.200s'".
bool parse_optional_index(PyObject* args, Py_ssize_t* out) noexcept;
// The same for the object itself, None included in the TypeError; slot
// Py_ssize_t.
int convert_index(PyObject* object, void* out) noexcept;

// True when the type has an iteration slot or the object passes the
// sequence test.
bool is_iterable_or_sequence(PyObject* object) noexcept;

}  // namespace inkmere::runtime
