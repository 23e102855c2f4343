// The file-object callbacks. Data never crosses as bytes objects: write and
// readinto get a memoryview of module-owned memory into which .NET's bytes
// are copied (and out of which they are read back), so whatever the file
// object keeps stays valid Python memory. The counts it answers are checked:
// .NET never skips or reads past a byte on a file object's word.
#include "runtime/callbacks/file_objects.h"

#include <cstring>

#include "runtime/convert/scalars.h"
#include "runtime/errors/errors.h"
#include "runtime/interop/streams.h"
#include "runtime/names/interned_names.h"

namespace inkmere::runtime {
namespace {

// The count answered by `method` for a loan of `lent` bytes: None 0, else an
// int through convert_int32 within 0..lent; -1 with an error set otherwise.
int32_t checked_count(PyObject* answer, int32_t lent, const char* method) noexcept {
    if (answer == nullptr) return -1;
    if (answer == Py_None) return 0;
    int32_t count = 0;
    if (convert_int32(answer, &count) == 0) return -1;
    if (count < 0 || count > lent) {
        PyErr_Format(PyExc_ValueError, "%s() returned invalid length %d (should have been between 0 and %d)",
                     method, static_cast<int>(count), static_cast<int>(lent));
        return -1;
    }
    return count;
}

// write() with a copy of (data, count).
int32_t write_copy(PyObject* file, const uint8_t* data, int32_t count) noexcept {
    LentBuffer lent;
    if (!lend_buffer(data, count, true, lent)) return -1;
    Ref answer(PyObject_CallMethodObjArgs(file, interned.write, lent.view.get(), nullptr));
    return checked_count(answer.get(), count, "write");
}

PyObject* call0(PyObject* file, PyObject* name) noexcept { return PyObject_CallMethodObjArgs(file, name, nullptr); }

// A position answered by seek or tell; -1 on error.
int64_t position_of(PyObject* answer) noexcept {
    if (answer == nullptr) return -1;
    Ref owned(answer);
    int64_t position = 0;
    return convert_int64(answer, &position) != 0 ? position : -1;
}

// 1, 0, or -1 for an answer that must be exactly a bool.
int32_t bool_of(PyObject* answer) noexcept {
    if (answer == nullptr) return -1;
    Ref owned(answer);
    int32_t value = 0;
    return convert_bool(answer, &value) != 0 ? value : -1;
}

PyObject* seek_to(PyObject* file, int64_t offset, int32_t origin) noexcept {
    Ref at(PyLong_FromLongLong(offset));
    if (!at) return nullptr;
    Ref whence(PyLong_FromLong(origin));
    if (!whence) return nullptr;
    return PyObject_CallMethodObjArgs(file, interned.seek, at.get(), whence.get(), nullptr);
}

int32_t can(PyObject* file, PyObject* name) noexcept {
    const int closed = file_is_closed(file);
    if (closed != 0) return closed == 1 ? 0 : -1;
    return bool_of(call0(file, name));
}

void raise_length_error() noexcept {
    raise_chained(PyExc_TypeError, "While calculating the length of the stream, an error occurred.");
}

}  // namespace

int file_is_closed(PyObject* file) noexcept {
    Ref closed(PyObject_GetAttr(file, interned.closed));
    int32_t value = 0;
    if (!closed || convert_bool(closed.get(), &value) == 0) {
        raise_chained(PyExc_TypeError, "An error occurred while checking if the stream is closed");
        return -1;
    }
    return value;
}

int32_t file_stream_write(PyObject* file, const uint8_t* data, int32_t count) noexcept {
    return write_copy(file, data, count);
}

int32_t file_stream_write_byte(PyObject* file, uint8_t value) noexcept { return write_copy(file, &value, 1); }

int32_t file_stream_read(PyObject* file, uint8_t* data, int32_t count) noexcept {
    LentBuffer lent;
    if (!lend_buffer(nullptr, count, false, lent)) return -1;
    Ref answer(PyObject_CallMethodObjArgs(file, interned.readinto, lent.view.get(), nullptr));
    const int32_t read = checked_count(answer.get(), count, "readinto");
    if (read > 0) std::memcpy(data, lent.memory, static_cast<size_t>(read));
    return read;
}

int32_t file_stream_read_byte(PyObject* file) noexcept {
    LentBuffer lent;
    if (!lend_buffer(nullptr, 1, false, lent)) return -2;
    Ref answer(PyObject_CallMethodObjArgs(file, interned.readinto, lent.view.get(), nullptr));
    if (!answer) return -2;
    if (answer.get() == Py_None) {
        PyErr_SetString(PyExc_OSError, "no bytes are available for reading");
        return -2;
    }
    const int32_t read = checked_count(answer.get(), 1, "readinto");
    if (read < 0) return -2;
    return read == 0 ? -1 : lent.memory[0];
}

int64_t file_stream_seek(PyObject* file, int64_t offset, int32_t origin) noexcept {
    return position_of(seek_to(file, offset, origin));
}

int32_t file_stream_set_length(PyObject* file, int64_t length) noexcept {
    Ref size(PyLong_FromLongLong(length));
    if (!size) return -1;
    Ref truncated(PyObject_CallMethodObjArgs(file, interned.truncate, size.get(), nullptr));
    if (!truncated) return -1;
    truncated = Ref();
    // truncate leaves the position alone; .NET expects it inside the new length.
    Ref told(call0(file, interned.tell));
    int64_t position = -1;
    if (told && convert_int64(told.get(), &position) != 0) {
        if (position != -1 && position >= 0 && length >= 0 && position > length) {
            Ref moved(seek_to(file, length, 0));
            if (!moved) PyErr_Clear();
        }
    } else {
        PyErr_Clear();
    }
    return 0;
}

int32_t file_stream_flush(PyObject* file) noexcept {
    Ref done(call0(file, interned.flush));
    return done ? 0 : -1;
}

void file_stream_close(PyObject* file) noexcept {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    Ref done(call0(file, interned.close));
    if (!done) PyErr_WriteUnraisable(file);
    PyErr_Restore(type, value, traceback);
}

int32_t file_stream_can_read(PyObject* file) noexcept { return can(file, interned.readable); }
int32_t file_stream_can_write(PyObject* file) noexcept { return can(file, interned.writable); }
int32_t file_stream_can_seek(PyObject* file) noexcept { return can(file, interned.seekable); }

int64_t file_stream_position(PyObject* file) noexcept { return position_of(call0(file, interned.tell)); }

int64_t file_stream_length(PyObject* file) noexcept {
    const int closed = file_is_closed(file);
    if (closed != 0) return closed == 1 ? -3 : -1;
    const int32_t seekable = bool_of(call0(file, interned.seekable));
    if (seekable == 0) return -2;
    if (seekable < 0) {
        raise_length_error();
        return -1;
    }
    Ref current(seek_to(file, 0, 1));
    if (!current) {
        raise_length_error();
        return -1;
    }
    Ref end(seek_to(file, 0, 2));
    if (!end) {
        raise_length_error();
        return -1;
    }
    Ref back(PyObject_CallMethodObjArgs(file, interned.seek, current.get(), nullptr));
    current = Ref();
    if (!back) {
        raise_length_error();
        return -1;
    }
    int64_t length = 0;
    if (convert_int64(end.get(), &length) == 0) {
        raise_length_error();
        return -1;
    }
    return length;
}

}  // namespace inkmere::runtime
