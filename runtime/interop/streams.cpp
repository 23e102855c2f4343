// _StreamWrapper: a .NET stream as a Python binary file object; every
// operation is one or more calls of the SiApiStream members. The data is
// never copied on this side: .NET reads from and writes into the caller's
// buffer or the bytes object under construction.
//
// _ShlBufferView: memory this module owns, lent to Python file objects
// through memoryviews. .NET's bytes are copied in and out of it, so a view
// that a file object keeps holds Python-owned memory for as long as it
// lives, never .NET's.
#include "runtime/interop/streams.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "inkmere/contract/exchange.h"
#include "inkmere/contract/interop_classes.h"
#include "inkmere/host/host_api.h"
#include "runtime/convert/scalars.h"
#include "runtime/errors/errors.h"
#include "runtime/imports/imports.h"
#include "runtime/interop/common.h"
#include "runtime/names/interned_names.h"
#include "runtime/state/type_state.h"
#include "runtime/wrappers/wrapper.h"

namespace inkmere::runtime {
namespace {

namespace c = contract;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
// The count parameter of Read and Write is an int32_t, so larger transfers are split. 5 GiB goes
// out as two writes of 2147483647 bytes and one of 1073741826.
constexpr Py_ssize_t kChunk = std::numeric_limits<int32_t>::max();  // one Read or Write at most

// Slots of the SiApiStream table, in bind order.
enum StreamSlot : std::size_t {
    // The values are positions in the bound table. Inserting or reordering a name shifts the ones
    // after it, and their calls would then reach other members.
    kCanRead, kCanSeek, kCanWrite, kLength, kPosition, kClose, kFlush, kRead, kSeek, kSetLength,
    kWrite, kIsAssignable, kTypeOf, kCastTo, kReInterpretObj, kCastAs,
};

template <typename Fn>
Fn member(StreamSlot slot) noexcept {
    // The function type is chosen at the call, so it has to match the signature of the slot named
    // next to it.
    return host::bindings_SiApiStream().slot<Fn>(slot);
}

StreamWrapperObject* as_stream(PyObject* self) noexcept { return reinterpret_cast<StreamWrapperObject*>(self); }
NetHandle handle(PyObject* self) noexcept { return as_stream(self)->handle; }

// True (TypeError set) when the type cannot be used.
bool state_failed() noexcept {
    // The callers are noexcept, so an exception that got out of here would end the process. Each
    // one becomes a Python error instead, and the type then counts as unusable.
    try {
        return check_type_state(host::type_state_StreamWrapper());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "the stream bindings could not be checked");
    }
    return true;
}

bool closed_error(PyObject* self) noexcept {
    if (as_stream(self)->closed == 0) return false;
    PyErr_SetString(PyExc_ValueError, "I/O operation on closed stream");
    return true;
}

// The members report a .NET exception as a pending Python error, not through their return value.
// Each result is therefore used only after this test.
bool failed() noexcept { return PyErr_Occurred() != nullptr; }

const char* type_name_or_none(PyObject* object) noexcept {
    return object == Py_None ? "None" : Py_TYPE(object)->tp_name;
}

// One Read of at most one chunk; -1 with an error set. A count outside what
// was asked for is refused rather than trusted.
Py_ssize_t read_chunk(PyObject* self, uint8_t* at, Py_ssize_t wanted) noexcept {
    const auto count = static_cast<int32_t>(wanted < kChunk ? wanted : kChunk);
    const int32_t got = member<c::StreamReadFn>(kRead)(handle(self), at, count);
    if (failed()) return -1;
    // The callers add the count to their fill position, so a count above the request would move it
    // past the end of the buffer, and a negative one would look like an error with no exception
    // set.
    if (got < 0 || got > count) {
        PyErr_Format(PyExc_RuntimeError, "Stream.Read returned %d for a count of %d", got, count);
        return -1;
    }
    return got;
}

// The next buffer size of the growing readers, at most `cap`.
int64_t grown(int64_t size, int64_t cap) noexcept {
    // A reader that starts at 1024 goes to 5120, 9216, 27648, 82944 and 148480. From 512 KiB on,
    // the step is an eighth of the size. The sum is unsigned because a size near the int64_t
    // maximum plus an eighth would overflow a signed one.
    uint64_t addend;
    if (size <= 8192) addend = 4096;
    else if (size <= 65536) addend = 2 * static_cast<uint64_t>(size);
    else addend = (static_cast<uint64_t>(size) >> 3) < 65536 ? 65536 : (static_cast<uint64_t>(size) >> 3);
    const uint64_t next = static_cast<uint64_t>(size) + addend;
    return next > static_cast<uint64_t>(cap) ? cap : static_cast<int64_t>(next);
}

void raise_unbounded() noexcept {
    PyErr_SetString(PyExc_OverflowError, "unbounded read returned more bytes than a Python bytes buffer can hold");
}

// Bytes objects are sized by Py_ssize_t; a size beyond it is out of memory.
PyObject* new_bytes(int64_t size) noexcept {
    // Matters where Py_ssize_t is narrower than int64_t: the cast below would otherwise cut the
    // size short.
    if (size > PY_SSIZE_T_MAX) return PyErr_NoMemory();
    return PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
}
bool resize_bytes(Ref& bytes, int64_t size) noexcept {
    if (size > PY_SSIZE_T_MAX) {
        PyErr_NoMemory();
        return false;
    }
    // _PyBytes_Resize may move the object and frees it on failure, so the Ref has to give up
    // ownership first. It also requires that nobody else holds a reference.
    PyObject* object = bytes.release();
    if (_PyBytes_Resize(&object, static_cast<Py_ssize_t>(size)) != 0) return false;  // object freed
    bytes = Ref(object);
    return true;
}
// Takes the bytes by value: a failed resize leaves nothing to free, and a completely filled object
// goes out without a resize.
PyObject* shrunk(Ref bytes, int64_t filled) noexcept {
    if (filled < PyBytes_GET_SIZE(bytes.get()) && !resize_bytes(bytes, filled)) return nullptr;
    return bytes.release();
}
// Bytes may be written only while they are new and unshared. The pointer is fetched again for each
// use because a resize can move the object.
uint8_t* bytes_data(const Ref& bytes) noexcept { return reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(bytes.get())); }

// Writes the whole of one bytes-like object.
PyObject* write_buffer(PyObject* self, PyObject* data) noexcept {
    Py_buffer view;
    // Whatever the exporter raised is replaced by one TypeError that names the type of the
    // argument.
    if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) != 0) {
        PyErr_Clear();
        return PyErr_Format(PyExc_TypeError, "write argument must be bytes-like object, not '%s'",
                            type_name_or_none(data));
    }
    if (!PyBuffer_IsContiguous(&view, 'C')) {
        PyBuffer_Release(&view);
        return PyErr_Format(PyExc_TypeError, "write argument must be contiguous buffer, not '%s'",
                            type_name_or_none(data));
    }
    const auto* source = static_cast<const uint8_t*>(view.buf);
    Py_ssize_t total = 0;
    // The loop body runs at least once, so an empty buffer still makes one Write with a count of
    // 0, and a stream that cannot be written reports its error for empty data too.
    do {
        const Py_ssize_t left = view.len - total;
        const auto count = static_cast<int32_t>(left < kChunk ? left : kChunk);
        member<c::StreamWriteFn>(kWrite)(handle(self), source + total, count);
        if (failed()) {
            // The view is held over all chunks, which keeps the exporter from moving its memory.
            // It has to be released on every way out. Chunks written before the error stay
            // written.
            PyBuffer_Release(&view);
            return nullptr;
        }
        total += count;
    } while (total < view.len);
    PyBuffer_Release(&view);
    return PyLong_FromSsize_t(total);
}

// Parses the optional size argument of read and readline: -1 by default.
bool parse_size(PyObject* args, const char* name, Py_ssize_t* size) noexcept {
    *size = -1;
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (check_arg_count(given, name, 0, 1)) return false;
    return given == 0 || parse_optional_index(args, size);
}

// ---- creation and the cast helpers ------------------------------------------------

PyObject* stream_new(PyTypeObject* type, PyObject*, PyObject*) noexcept {
    // Checked before the allocation, so no wrapper is made through the constructor while the
    // bindings are unusable.
    if (state_failed()) return nullptr;
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    as_stream(self)->handle = nullptr;
    as_stream(self)->kind = 0;
    as_stream(self)->closed = 0;
    return self;
}

// A new wrapper holding `h`, or null with an error set; `h` is freed when
// the wrapper cannot be made.
PyObject* wrap_stream_handle(NetHandle h) noexcept { return interop::wrap_new_instance(h, &StreamWrapperType); }

// The cast helpers of the class variant, over the SiApiStream table.
struct StreamCasts {
    static PyTypeObject* type() noexcept { return &StreamWrapperType; }
    static const host::TypeState& state() noexcept { return host::type_state_StreamWrapper(); }
    static const auto& table() noexcept { return host::bindings_SiApiStream(); }
    static constexpr const auto& members = contract::kSiApiStreamMembers;
    static constexpr interop::CastVariant variant = interop::CastVariant::kClass;
};

// ---- methods -------------------------------------------------------------------------

PyObject* stream_close(PyObject* self, PyObject*) noexcept {
    // A second close does nothing and returns None. The flag is set even when Close raised, so a
    // failed close is not tried again.
    if (as_stream(self)->closed == 0) {
        member<c::StreamActionFn>(kClose)(handle(self));
        as_stream(self)->closed = 1;
        if (failed()) return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* stream_flush(PyObject* self, PyObject*) noexcept {
    if (closed_error(self)) return nullptr;
    member<c::StreamActionFn>(kFlush)(handle(self));
    if (failed()) return nullptr;
    Py_RETURN_NONE;
}

// A PyCFunction has no room for an extra argument, so the slot is a template parameter and each of
// readable, seekable and writable gets its own function.
template <StreamSlot Slot>
PyObject* stream_flag(PyObject* self, PyObject*) noexcept {
    if (closed_error(self)) return nullptr;
    const bool answer = member<c::StreamFlagFn>(Slot)(handle(self));
    if (failed()) return nullptr;
    return PyBool_FromLong(answer ? 1 : 0);
}

PyObject* stream_tell(PyObject* self, PyObject*) noexcept {
    if (closed_error(self)) return nullptr;
    const int64_t position = member<c::StreamSizeFn>(kPosition)(handle(self));
    if (failed()) return nullptr;
    return PyLong_FromLongLong(position);
}

PyObject* stream_seek(PyObject* self, PyObject* args) noexcept {
    int64_t offset = 0;
    int whence = 0;
    // The arguments are checked before the closed flag, so a bad offset on a closed stream gives
    // the argument's error.
    if (!PyArg_ParseTuple(args, "O&|i:seek", convert_int64, &offset, &whence)) return nullptr;
    if (whence < 0 || whence > 2) {
        return PyErr_Format(PyExc_ValueError, "invalid whence (%i, should be 0, 1 or 2)", whence);
    }
    // A negative offset is wrong only from the start; from the current position (1) or the end (2)
    // it moves backwards. whence is passed on unchanged because 0, 1 and 2 are also the values of
    // .NET's SeekOrigin.
    if (offset < 0 && whence == 0) {
        return PyErr_Format(PyExc_ValueError, "negative seek value %zd", static_cast<Py_ssize_t>(offset));
    }
    if (closed_error(self)) return nullptr;
    const int64_t position = member<c::StreamSeekFn>(kSeek)(handle(self), offset, whence);
    if (failed()) return nullptr;
    return PyLong_FromLongLong(position);
}

PyObject* stream_truncate(PyObject* self, PyObject* args) noexcept {
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (check_arg_count(given, "truncate", 0, 1)) return nullptr;
    // No argument and None both leave no_size at 1, and the member then has to pick the length
    // itself. truncate(10) sends no_size = 0 and size = 10.
    int32_t no_size = 1;
    int64_t size = 0;
    if (given == 1 && PyTuple_GET_ITEM(args, 0) != Py_None) {
        if (convert_int64(PyTuple_GET_ITEM(args, 0), &size) == 0) return nullptr;
        no_size = 0;
    }
    if (closed_error(self)) return nullptr;
    const int64_t result = member<c::StreamSetLengthFn>(kSetLength)(handle(self), no_size, size);
    if (failed()) return nullptr;
    return PyLong_FromLongLong(result);
}

PyObject* stream_write(PyObject* self, PyObject* data) noexcept {
    if (closed_error(self)) return nullptr;
    return write_buffer(self, data);
}

PyObject* stream_writelines(PyObject* self, PyObject* lines) noexcept {
    if (closed_error(self)) return nullptr;
    Ref iterator(PyObject_GetIter(lines));
    if (!iterator) return nullptr;
    // The loop ends on a null item, which means either the end or an error; the test after the
    // loop tells them apart.
    while (Ref item{PyIter_Next(iterator.get())}) {
        // Fetching the next item can run Python code that closes this stream, so the flag is
        // checked again before each write.
        if (closed_error(self)) return nullptr;
        Ref written(write_buffer(self, item.get()));
        if (!written) return nullptr;
    }
    if (failed()) return nullptr;
    Py_RETURN_NONE;
}

PyObject* stream_readline(PyObject* self, PyObject* args) noexcept {
    Py_ssize_t size;
    if (!parse_size(args, "readline", &size)) return nullptr;
    if (closed_error(self)) return nullptr;
    // The line reader reads past the newline and seeks back, so a stream that cannot seek is
    // refused before any byte is taken from it.
    if (!require_seekable(self)) return nullptr;
    return stream_read_line(self, size);
}

PyObject* stream_readlines(PyObject* self, PyObject* args) noexcept {
    Py_ssize_t hint;
    if (!parse_size(args, "readlines", &hint)) return nullptr;
    if (closed_error(self)) return nullptr;
    if (!require_seekable(self)) return nullptr;
    Ref list(PyList_New(0));
    if (!list) return nullptr;
    // Without a positive hint, list.extend iterates the stream to its end through stream_iter and
    // stream_iternext.
    if (hint <= 0) {
        Ref done(PyObject_CallMethodObjArgs(list.get(), interned.extend, self, nullptr));
        if (!done) return nullptr;
        return list.release();
    }
    Ref iterator(PyObject_GetIter(self));
    if (!iterator) return nullptr;
    Py_ssize_t total = 0;
    while (Ref line{PyIter_Next(iterator.get())}) {
        if (PyList_Append(list.get(), line.get()) != 0) return nullptr;
        const Py_ssize_t length = PyObject_Size(line.get());
        if (length < 0) return nullptr;
        // The line that reaches the hint is kept. With hint 10 and lines of 4, 5 and 6 bytes, the
        // tests are 4 >= 10, 5 >= 6 and 6 >= 1, so all three lines are returned. Subtracting from
        // the hint avoids an overflow of total + length.
        if (length >= hint - total) return list.release();
        total += length;
    }
    if (failed()) return nullptr;
    return list.release();
}

PyObject* stream_readinto(PyObject* self, PyObject* target) noexcept {
    if (closed_error(self)) return nullptr;
    Py_buffer view;
    // PyBUF_WRITABLE makes read-only exporters such as bytes fail here, before .NET is given their
    // memory.
    if (PyObject_GetBuffer(target, &view, PyBUF_WRITABLE) != 0) {
        PyErr_Clear();
        return PyErr_Format(PyExc_TypeError, "readinto argument must be read-write bytes-like object, not '%s'",
                            type_name_or_none(target));
    }
    if (!PyBuffer_IsContiguous(&view, 'C')) {
        PyBuffer_Release(&view);
        return PyErr_Format(PyExc_TypeError, "readinto argument must be read-write contiguous buffer, not '%s'",
                            type_name_or_none(target));
    }
    auto* destination = static_cast<uint8_t*>(view.buf);
    Py_ssize_t total = 0;
    do {
        const Py_ssize_t left = view.len - total;
        const Py_ssize_t asked = left < kChunk ? left : kChunk;
        const Py_ssize_t got = read_chunk(self, destination + total, asked);
        if (got < 0) {
            PyBuffer_Release(&view);
            return nullptr;
        }
        total += got;
        // A short read ends the loop rather than starting another Read, so the result may be less
        // than the buffer's length. Another round follows only after a full chunk of 2147483647
        // bytes.
        if (got < asked) break;
    } while (total < view.len);
    PyBuffer_Release(&view);
    return PyLong_FromSsize_t(total);
}

PyObject* stream_read(PyObject* self, PyObject* args) noexcept {
    Py_ssize_t size;
    if (!parse_size(args, "read", &size)) return nullptr;
    if (closed_error(self)) return nullptr;
    // A negative size reads to the end of the stream. A size above one chunk goes through the
    // looping reader, which goes on until the size or the end is reached.
    if (size < 0) return stream_read_all(self, -1);
    if (size > kChunk) return stream_read_all(self, size);
    Ref bytes(PyBytes_FromStringAndSize(nullptr, size));
    if (!bytes) return nullptr;
    // Up to one chunk is a single Read, so fewer bytes than asked for may come back before the end
    // of the stream; shrunk cuts the object to what arrived.
    const Py_ssize_t got = read_chunk(self, bytes_data(bytes), size);
    if (got < 0) return nullptr;
    return shrunk(std::move(bytes), got);
}

PyObject* stream_readall(PyObject* self, PyObject*) noexcept {
    if (closed_error(self)) return nullptr;
    return stream_read_all(self, -1);
}

PyObject* stream_fileno(PyObject*, PyObject*) noexcept {
    PyErr_SetString(PyExc_ValueError, "fileno method is not supported");
    return nullptr;
}

PyObject* stream_isatty(PyObject* self, PyObject*) noexcept {
    if (closed_error(self)) return nullptr;
    Py_RETURN_FALSE;
}

PyObject* stream_enter(PyObject* self, PyObject*) noexcept {
    // The with statement binds the same object, so its reference count goes up and no second
    // wrapper is made.
    Py_INCREF(self);
    return self;
}

PyObject* stream_exit(PyObject* self, PyObject*) noexcept {
    const host::ObjectHostRecord& host = host::object_host();
    // Disposal goes through the object host, not through the stream table. When that host is
    // unavailable, the wrapper is still marked closed and its failure text is raised.
    if (host.failed || host.slots[host::kDispose] == nullptr) {
        as_stream(self)->closed = 1;
        set_error_from_text(PyExc_TypeError, host.failure_text.data(), host.failure_text.size());
        return nullptr;
    }
    host.slot<c::DisposeFn>(host::kDispose)(handle(self));
    // Set before the error check, so the wrapper refuses further I/O even if Dispose raised.
    // Returning None lets an exception from the with block go on.
    as_stream(self)->closed = 1;
    if (failed()) return nullptr;
    Py_RETURN_NONE;
}

PyObject* stream_get_closed(PyObject* self, void*) noexcept { return PyBool_FromLong(as_stream(self)->closed != 0); }

PyObject* stream_iter(PyObject* self) noexcept {
    if (closed_error(self)) return nullptr;
    if (!require_seekable(self)) return nullptr;
    // The stream is its own iterator, so two loops over it share one position.
    Py_INCREF(self);
    return self;
}

PyObject* stream_iternext(PyObject* self) noexcept {
    PyObject* line = stream_read_line(self, -1);
    // A blank line still holds its newline and has size 1, so size 0 can only mean the end. Null
    // without an exception is how tp_iternext reports that.
    if (line == nullptr || PyBytes_GET_SIZE(line) != 0) return line;
    Py_DECREF(line);
    return nullptr;
}

// The METH_STATIC entries are called without an instance; they learn which type they serve from
// the StreamCasts template argument.
PyMethodDef stream_methods[] = {
    {"close", stream_close, METH_NOARGS, nullptr},
    {"flush", stream_flush, METH_NOARGS, nullptr},
    {"readable", stream_flag<kCanRead>, METH_NOARGS, nullptr},
    {"seekable", stream_flag<kCanSeek>, METH_NOARGS, nullptr},
    {"writable", stream_flag<kCanWrite>, METH_NOARGS, nullptr},
    {"tell", stream_tell, METH_NOARGS, nullptr},
    {"seek", stream_seek, METH_VARARGS, nullptr},
    {"truncate", stream_truncate, METH_VARARGS, nullptr},
    {"write", stream_write, METH_O, nullptr},
    {"writelines", stream_writelines, METH_O, nullptr},
    {"readline", stream_readline, METH_VARARGS, nullptr},
    {"readlines", stream_readlines, METH_VARARGS, nullptr},
    {"readinto", stream_readinto, METH_O, nullptr},
    {"read", stream_read, METH_VARARGS, nullptr},
    {"readall", stream_readall, METH_NOARGS, nullptr},
    {"fileno", stream_fileno, METH_NOARGS, nullptr},
    {"isatty", stream_isatty, METH_NOARGS, nullptr},
    kGetTypeMethod,
    {"__enter__", stream_enter, METH_NOARGS, nullptr},
    {"__exit__", stream_exit, METH_VARARGS, nullptr},
    {"_type_of", interop::type_of<StreamCasts>, METH_NOARGS | METH_STATIC, nullptr},
    {"_cast_to", interop::cast_to<StreamCasts>, METH_O | METH_STATIC, nullptr},
    interop::kCastFromMethod,
    {"_is_assignable", interop::is_assignable<StreamCasts>, METH_O | METH_STATIC, nullptr},
    {"_reinterpret_obj", interop::reinterpret_obj<StreamCasts>, METH_O | METH_STATIC, nullptr},
    {"_cast_as", interop::cast_as<StreamCasts>, METH_O | METH_STATIC, nullptr},
    kMirvexAssertTpMethod,
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef stream_getset[] = {
    {"closed", stream_get_closed, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- _ShlBufferView ------------------------------------------------------------------

ShlBufferView* as_view(PyObject* self) noexcept { return reinterpret_cast<ShlBufferView*>(self); }

// Gives an exported buffer a non-null address when the object has no memory of its own.
uint8_t empty_memory[1];

int view_getbuffer(PyObject* self, Py_buffer* buffer, int flags) noexcept {
    ShlBufferView* view = as_view(self);
    void* memory = view->buf != nullptr ? view->buf : empty_memory;
    // PyBuffer_FillInfo refuses a writable request on a read-only view and takes a reference to
    // self. The export is counted only after it succeeds, because a failed request gets no
    // matching release.
    if (PyBuffer_FillInfo(buffer, self, memory, view->len, view->readonly, flags) != 0) return -1;
    ++view->exports;
    return 0;
}

void view_releasebuffer(PyObject* self, Py_buffer*) noexcept { --as_view(self)->exports; }

PyBufferProcs view_buffer = {view_getbuffer, view_releasebuffer};

void view_dealloc(PyObject* self) noexcept {
    // Also reached from new_buffer when its allocation failed; buf is then null, which
    // PyMem_RawFree accepts.
    PyMem_RawFree(as_view(self)->buf);
    Py_TYPE(self)->tp_free(self);
}

// Buffers up to this size are kept for the next loan; larger ones live for
// their call only.
constexpr Py_ssize_t kKeptCapacity = Py_ssize_t{1} << 20;

// The buffer that the next loan reuses when nothing but this reference
// holds it. Never released: it lives as long as the interpreter.
PyObject* spare_buffer = nullptr;

// One reference is spare_buffer's own. A loan or a memoryview that someone kept adds another, and
// the memory must then be neither reused nor moved.
bool is_free(PyObject* buffer) noexcept { return Py_REFCNT(buffer) == 1 && as_view(buffer)->exports == 0; }

// A new buffer object with room for `len` bytes, zero-filled.
PyObject* new_buffer(Py_ssize_t len) noexcept {
    PyObject* self = PyType_GenericAlloc(&ShlBufferViewType, 0);
    if (self == nullptr) return nullptr;
    ShlBufferView* view = as_view(self);
    // At least one byte is requested, so a buffer of length 0 has a real address too. The other
    // fields start at zero from PyType_GenericAlloc.
    view->buf = static_cast<uint8_t*>(PyMem_RawCalloc(len > 0 ? static_cast<size_t>(len) : 1, 1));
    if (view->buf == nullptr) {
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    view->capacity = len;
    return self;
}

// A buffer object (new reference) with room for `len` bytes: the spare one
// while it is free, else a new one.
PyObject* buffer_for(Py_ssize_t len) noexcept {
    if (len <= kKeptCapacity && spare_buffer != nullptr && is_free(spare_buffer)) {
        ShlBufferView* view = as_view(spare_buffer);
        if (view->capacity < len) {
            // The block may move, which is possible only because is_free found no one else holding
            // its address. If it fails, the old block and capacity stay valid.
            void* grown_memory = PyMem_RawRealloc(view->buf, static_cast<size_t>(len));
            if (grown_memory == nullptr) return PyErr_NoMemory();
            view->buf = static_cast<uint8_t*>(grown_memory);
            view->capacity = len;
        }
        // The extra reference marks the spare as on loan. A nested loan made meanwhile sees a
        // count of 2 and gets a buffer of its own.
        return new_ref(spare_buffer);
    }
    PyObject* buffer = new_buffer(len);
    if (buffer != nullptr && len <= kKeptCapacity) {
        // The newest small buffer becomes the spare. The replaced one lives on with its holders
        // and is freed with their last reference.
        Py_XDECREF(spare_buffer);  // a kept view holds the old one
        spare_buffer = new_ref(buffer);
    }
    return buffer;
}

PyTypeObject make_stream_type() noexcept {
    PyTypeObject type = {PyVarObject_HEAD_INIT(nullptr, 0)};
    type.tp_name = "ardvel.inkmere._wrpgen._interop._StreamWrapper";
    type.tp_basicsize = sizeof(StreamWrapperObject);
    type.tp_dealloc = wrapper_dealloc;
    type.tp_hash = wrapper_hash;
    // Without Py_TPFLAGS_BASETYPE the type cannot be subclassed from Python, so a type check on it
    // accepts no other layout.
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_richcompare = wrapper_richcompare;
    type.tp_iter = stream_iter;
    type.tp_iternext = stream_iternext;
    type.tp_methods = stream_methods;
    type.tp_getset = stream_getset;
    type.tp_init = wrapper_init;
    type.tp_new = stream_new;
    return type;
}

PyTypeObject make_view_type() noexcept {
    PyTypeObject type = {PyVarObject_HEAD_INIT(nullptr, 0)};
    type.tp_name = "ardvel.inkmere._wrpgen._interop._ShlBufferView";
    type.tp_basicsize = sizeof(ShlBufferView);
    type.tp_dealloc = view_dealloc;
    type.tp_as_buffer = &view_buffer;
    // No tp_new is set, so Python code cannot create one; instances come from new_buffer.
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    return type;
}

}  // namespace

PyTypeObject StreamWrapperType = make_stream_type();
PyTypeObject ShlBufferViewType = make_view_type();

// ---- the readers ---------------------------------------------------------------------

bool require_seekable(PyObject* wrapper) noexcept {
    // Calls the slot directly instead of the seekable method, so that an exception from CanSeek is
    // reported as a TypeError for the operation the caller asked for.
    const bool answer = member<c::StreamFlagFn>(kCanSeek)(handle(wrapper));
    if (failed()) {
        raise_chained(PyExc_TypeError,
                      "the operation supported only for seekable inner streams. an exception was thrown during "
                      "'CanSeek' check");
        return false;
    }
    if (!answer) {
        PyErr_SetString(PyExc_TypeError,
                        "the operation supported only for seekable inner streams. the inner stream is not seekable");
        return false;
    }
    return true;
}

PyObject* stream_read_all(PyObject* wrapper, int64_t limit) noexcept {
    // With a limit the buffer has its final size from the start and is never grown. Without one it
    // starts at 1024 bytes.
    Ref bytes(new_bytes(limit < 0 ? 1024 : limit));
    if (!bytes) return nullptr;
    int64_t filled = 0;
    for (;;) {
        const int64_t size = PyBytes_GET_SIZE(bytes.get());
        const Py_ssize_t got = read_chunk(wrapper, bytes_data(bytes) + filled, static_cast<Py_ssize_t>(size - filled));
        if (got < 0) return nullptr;
        // There is always free room at this point, so the request was above zero and a count of 0
        // means the end of the stream.
        if (got == 0) break;
        filled += got;
        // Never true for a limit of -1, because filled is at least 1 here. With a limit, this
        // stops the loop before the buffer could grow beyond it.
        if (filled == limit) break;
        if (filled < size) continue;
        if (size == kInt64Max) {
            raise_unbounded();
            return nullptr;
        }
        if (!resize_bytes(bytes, grown(size, kInt64Max))) return nullptr;
    }
    return shrunk(std::move(bytes), filled);
}

PyObject* stream_read_line(PyObject* wrapper, int64_t limit) noexcept {
    // A negative limit means no limit. Otherwise neither the first buffer nor a grown one exceeds
    // it: limit 3000 starts at 1024, and the next size of 5120 is cut to 3000.
    const int64_t cap = (limit >= 0 && limit < kInt64Max) ? limit : kInt64Max;
    Ref bytes(new_bytes(cap < 1024 ? cap : 1024));
    if (!bytes) return nullptr;
    int64_t filled = 0;
    int64_t end = 0;
    for (;;) {
        const int64_t size = PyBytes_GET_SIZE(bytes.get());
        const Py_ssize_t got = read_chunk(wrapper, bytes_data(bytes) + filled, static_cast<Py_ssize_t>(size - filled));
        if (got < 0) return nullptr;
        if (got == 0) {
            end = filled;
            break;
        }
        const uint8_t* data = bytes_data(bytes);
        bool found = false;
        // Only the bytes that just arrived are scanned; earlier rounds found no newline in the
        // rest.
        for (int64_t i = filled; i < filled + got; ++i) {
            if (data[i] == '\n') {
                end = i + 1;
                found = true;
                break;
            }
        }
        filled += got;
        if (found) {
            if (end < filled) {
                // Gives back what was read beyond the line. If "ab\ncdef" arrives in one read, end
                // is 3 and filled is 7, so the stream moves by -4 from its current position and
                // the next read starts at "c".
                member<c::StreamSeekFn>(kSeek)(handle(wrapper), end - filled, 1);
                if (failed()) return nullptr;
            }
            break;
        }
        // No newline so far: if the limit stops the loop now, the result is everything read,
        // without a newline at its end.
        end = filled;
        if (filled == limit) break;
        if (filled < size) continue;
        if (size == kInt64Max) {
            raise_unbounded();
            return nullptr;
        }
        if (!resize_bytes(bytes, grown(size, cap))) return nullptr;
    }
    return shrunk(std::move(bytes), end);
}

// ---- converters ------------------------------------------------------------------------

int convert_stream(PyObject* object, void* out) noexcept {
    // Follows the "O&" converter rule: 1 on success, 0 with an error set. The handle or object put
    // into out is borrowed, so the argument has to outlive its use.
    auto* ref = static_cast<ObjectRef*>(out);
    if (object == Py_None) {
        *ref = ObjectRef{0, nullptr};
        return 1;
    }
    if (PyObject_TypeCheck(object, &StreamWrapperType)) {
        *ref = ObjectRef{0, as_stream(object)->handle};
        return 1;
    }
    NetHandle h = nullptr;
    if (handle_of(object, &h) != 0) {
        // The object has a handle but is of another wrapper type, so the stream bindings are
        // checked before .NET is asked whether it is a stream.
        if (state_failed()) return 0;
        const ObjectRef candidate{0, h};
        const int32_t answer = member<c::BtpIsAssignableFn>(kIsAssignable)(&candidate);
        if (failed()) return 0;
        if (answer != 0) {
            *ref = candidate;
            return 1;
        }
    } else {
        PyObject* const classes[][2] = {
            {interned.io_module, interned.RawIOBase},
            {interned.io_module, interned.BufferedIOBase},
            {interned.velmor_module, interned.BytesAsStream},
        };
        for (auto& [module_name, class_name] : classes) {
            // The classes are tried in order, and a failed import ends the conversion instead of
            // moving on to the next one.
            Ref file_class(import_attr(module_name, class_name));
            if (!file_class) return 0;
            const int is_file = PyObject_IsInstance(object, file_class.get());
            if (is_file < 0) return 0;
            if (is_file != 0) {
                *ref = ObjectRef{2, object};  // lent: the caller's argument keeps it alive
                return 1;
            }
        }
    }
    PyErr_Format(PyExc_TypeError, "can't build Stream from '%s'", Py_TYPE(object)->tp_name);
    return 0;
}

PyObject* stream_ref_to_object(const ObjectRef& ref) noexcept {
    // The reference in a kind 6 value passes to the caller as it is. Kind 2, which convert_stream
    // uses for a borrowed Python object, needs a new reference.
    if (ref.kind == 6 && ref.value != nullptr) return static_cast<PyObject*>(ref.value);
    if (ref.kind == 2 && ref.value != nullptr) {
        auto* object = static_cast<PyObject*>(ref.value);
        Py_INCREF(object);
        return object;
    }
    if (ref.value == nullptr) Py_RETURN_NONE;
    // What remains is a .NET handle. wrap_stream_handle takes it over and frees it on failure, so
    // the caller must not free it again.
    return wrap_stream_handle(ref.value);
}

bool lend_buffer(const uint8_t* source, Py_ssize_t len, bool readonly, LentBuffer& out) noexcept {
    if (len < 0) {
        PyErr_Format(PyExc_ValueError, "a lent buffer cannot have the length %zd", len);
        return false;
    }
    out.buffer = Ref(buffer_for(len));
    if (!out.buffer) return false;
    ShlBufferView* view = as_view(out.buffer.get());
    // Both fields are set before the memoryview is made, because view_getbuffer reads them at that
    // moment. A reused buffer of capacity 4096 lent for 100 bytes shows 100.
    view->len = len;
    view->readonly = readonly ? 1 : 0;
    if (source != nullptr && len > 0) std::memcpy(view->buf, source, static_cast<size_t>(len));
    // The address holds as long as out.buffer or the view keeps its reference, since both stop
    // buffer_for from reusing or moving the memory.
    out.memory = view->buf;
    // The memoryview holds its own reference to the buffer, so a file object that keeps the view
    // after the call keeps the memory as well.
    out.view = Ref(PyMemoryView_FromObject(out.buffer.get()));
    return static_cast<bool>(out.view);
}

}  // namespace inkmere::runtime
