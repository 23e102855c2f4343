// Ardvel.WrpGen.Interop.SiApiStream over two kinds of stream object: a
// memory stream (with non-seekable, short-read, read-only and failing
// variants) and a stream over a Python file object that Python lent, which
// serves every member through the file-object callbacks (StaticCallbacks[7]).
//
// Control surface (tests, through ctypes.PyDLL):
//   PyObject* standin_new_memory_stream(const char* bytes, int32_t len, int32_t flags)
//                          a memory stream holding the bytes, boxed through [1][0]
//                          (an ardvel.tolvane Object); flags: 1 not seekable, 2 short
//                          reads (at most 3 bytes a Read), 4 read-only, 8 every member
//                          raises System.IO.IOException
//   PyObject* standin_new_file_stream(PyObject* file)
//                          a stream over the file object (a reference is kept while the
//                          .NET object lives), boxed through [1][0]
//   const char* standin_stream_log()    the members called since the last clear, as
//                          "Read 1024,Seek -2 1,...", each with its arguments
//   void standin_stream_log_clear()
//   int64_t standin_file_call(PyObject* file, int32_t entry, int64_t a, int64_t b, uint8_t* data)
//                          calls StaticCallbacks[7][entry] on the file: (data, a) for 0 and
//                          2, (a) for 1, (a, b) for 4, (a) for 5, nothing for the rest
//                          (entry 7 answers 0); -100 for an unknown entry or when no
//                          table is registered

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "inkmere/contract/interop_classes.h"
#include "inkmere/contract/sibling_callbacks.h"
#include "inkmere/contract/static_callbacks.h"
#include "model/sources.h"

#include "interop.h"

// Serves stream calls that arrive as handles: a stream member logs its name, turns the handle into
// a StreamObject and forwards to a virtual method, answered from a byte vector or through the
// Python file callbacks. Failures travel as a raised exception beside a neutral return value, so
// the value alone does not tell a caller that a call failed. The exported creators put a new
// stream behind a handle and box it, which needs the callback table registered first. One log
// string is shared by all streams, while standin_file_call bypasses both the streams and the log.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop {

namespace {

namespace c = inkmere::contract;

constexpr const char* kIOException = "System.IO.IOException";
constexpr const char* kNotSupported = "System.NotSupportedException";
constexpr const char* kDisposed = "System.ObjectDisposedException";

// ---- the call log --------------------------------------------------------------------

std::string& log_text() {
    // Built on first use, so it does not depend on static initialisation order. No lock guards it,
    // so calls must not overlap; ctypes.PyDLL keeps the GIL held during a call.
    static std::string text;
    return text;
}
void log_call(const std::string& entry) noexcept {
    // Logging runs inside noexcept members, so a failed allocation loses the entry instead of
    // ending the process.
    try {
        std::string& text = log_text();
        // The test comes before the append, so the text may pass 1,048,576 bytes by one entry;
        // later entries are dropped until the log is cleared.
        if (text.size() > (1 << 20)) return;  // enough for any test
        if (!text.empty()) text += ',';
        text += entry;
    } catch (...) {
    }
}
// A string literal picks this template even with no arguments, while a finished std::string picks
// the overload above, so the inner call does not recurse.
template <typename... Args>
void log_call(const char* name, Args... args) noexcept {
    try {
        // The fold below appends a space and the decimal value of each argument in order: "Seek"
        // with -2 and 1 becomes "Seek -2 1".
        std::string entry = name;
        ((entry += ' ', entry += std::to_string(args)), ...);
        log_call(entry);
    } catch (...) {
    }
}

// ---- stream objects -----------------------------------------------------------------------

// A System.IO.Stream. Members report failure by throwing into Python
// (raise_exception) and returning a neutral value.
class StreamObject : public NetObject {
public:
    using NetObject::NetObject;
    virtual bool can_read() = 0;
    virtual bool can_seek() = 0;
    virtual bool can_write() = 0;
    virtual int64_t length() = 0;
    virtual int64_t position() = 0;
    virtual void close() = 0;
    virtual void flush() = 0;
    // Returns the number of bytes placed in destination; 0 means either the end of the data or a
    // failure with an exception raised.
    virtual int32_t read(uint8_t* destination, int32_t count) = 0;
    virtual int64_t seek(int64_t offset, int32_t origin) = 0;
    // A nonzero no_size means that size is ignored and the current position is used in its place.
    virtual int64_t set_length(int32_t no_size, int64_t size) = 0;
    // There is no result, so a failed or partial write shows only as an exception.
    virtual void write(const uint8_t* source, int32_t count) = 0;
};

// The values are separate bits and may be combined: 5 is a stream that is neither seekable nor
// writable.
enum MemoryFlags : int32_t { kNotSeekable = 1, kShortReads = 2, kReadOnly = 4, kFailing = 8 };

// Keeps its bytes in a vector and a position beside it, which may lie beyond the end. The private
// checks raise the exception themselves, so a method that gets false from one just returns its
// neutral value.
class MemoryStream : public StreamObject {
public:
    MemoryStream(std::vector<uint8_t> data, int32_t flags)
        : StreamObject("System.IO.MemoryStream"), data_(std::move(data)), flags_(flags) {}

    const std::vector<uint8_t>& data() const { return data_; }

    // A closed stream answers false here without an exception, as in the two queries below; a
    // failing stream raises first and then answers false.
    bool can_read() override { return !failed() && !closed_; }
    bool can_seek() override { return !failed() && !closed_ && (flags_ & kNotSeekable) == 0; }
    bool can_write() override { return !failed() && !closed_ && (flags_ & kReadOnly) == 0; }
    // A non-seekable or closed stream raises in seekable() and gives 0, the same value as an empty
    // stream.
    int64_t length() override { return seekable() ? static_cast<int64_t>(data_.size()) : 0; }
    int64_t position() override { return seekable() ? position_ : 0; }
    void close() override {
        // Closing again changes nothing. The bytes are kept, but open() refuses further use; a
        // failing stream raises and is not marked closed.
        if (!failed()) closed_ = true;
    }
    // Nothing is buffered, so only the state is checked; the result can be dropped because open()
    // has already raised.
    void flush() override { open(); }
    int32_t read(uint8_t* destination, int32_t count) override {
        if (!open()) return 0;
        // The comma expression raises first and then supplies 0 as the return value.
        if (count < 0) return argument("Non-negative number required."), 0;
        const int64_t size = static_cast<int64_t>(data_.size());
        // A position past the end counts as end of data: with 10 bytes and position 12 this is 0,
        // not -2.
        int64_t available = position_ < size ? size - position_ : 0;
        int64_t n = std::min<int64_t>(available, count);
        // With 10 bytes, position 4 and count 5, n is 5 and is cut to 3, so the next read starts
        // at 7.
        if ((flags_ & kShortReads) != 0) n = std::min<int64_t>(n, 3);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n > 0) std::memcpy(destination, data_.data() + position_, static_cast<size_t>(n));
        position_ += n;
        return static_cast<int32_t>(n);
    }
    int64_t seek(int64_t offset, int32_t origin) override {
        if (!seekable()) return 0;
        // Any origin other than 0 and 1 takes the size as its base here; the next line rejects
        // those that are not 2 before the base is used.
        int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : static_cast<int64_t>(data_.size());
        if (origin < 0 || origin > 2) return argument("Invalid seek origin."), 0;
        // With 10 bytes, offset -4 from origin 2 gives 6, while -11 gives -1 and raises, leaving
        // the position as it was.
        if (base + offset < 0) {
            raise_exception(kIOException, "An attempt was made to move the position before the beginning of the stream.");
            return 0;
        }
        // There is no upper limit: a position past the end is kept, and a later write fills the
        // gap.
        position_ = base + offset;
        return position_;
    }
    // As Python's truncate: no size means the current position, the
    // position stays, and the stream never grows.
    int64_t set_length(int32_t no_size, int64_t size) override {
        // The short circuit keeps writable() from raising a second exception after seekable() has
        // failed.
        if (!seekable() || !writable()) return 0;
        if (no_size != 0) size = position_;
        if (size < 0) return argument("Non-negative number required."), 0;
        // With 10 bytes, size 4 drops the last 6, while size 20 leaves all 10 and still returns
        // 20.
        if (static_cast<size_t>(size) < data_.size()) data_.resize(static_cast<size_t>(size));
        return size;
    }
    void write(const uint8_t* source, int32_t count) override {
        if (!writable()) return;
        // With 4 bytes, position 6 and count 2, end is 8: the resize sets bytes 4 and 5 to zero
        // and the copy fills 6 and 7.
        const auto end = static_cast<size_t>(position_) + static_cast<size_t>(count);
        // This may throw when memory runs out. It comes before the copy and the move of the
        // position, so the stream is then unchanged.
        if (data_.size() < end) data_.resize(end);
        if (count > 0) std::memcpy(data_.data() + position_, source, static_cast<size_t>(count));
        position_ += count;
    }

private:
    bool fails() const { return (flags_ & kFailing) != 0; }
    // Raises as a side effect, so a true result means the exception is already set. It does not
    // look at closed_, which lets the can_ queries stay quiet on a closed stream.
    bool failed() {
        if (fails()) raise_exception(kIOException, "The stand-in stream failed.");
        return fails();
    }
    static void argument(const char* text) { raise_exception("System.ArgumentException", text); }
    // The failing flag is tested before the closed state, so a failing stream reports an
    // IOException in either case.
    bool open() {
        if (fails()) {
            raise_exception(kIOException, "The stand-in stream failed.");
            return false;
        }
        if (closed_) {
            raise_exception(kDisposed, "Cannot access a closed Stream.");
            return false;
        }
        return true;
    }
    // Builds on open(), so at most one exception is raised and the state of the stream is reported
    // before its abilities.
    bool seekable() {
        if (!open()) return false;
        if ((flags_ & kNotSeekable) != 0) {
            raise_exception(kNotSupported, "Stream does not support seeking.");
            return false;
        }
        return true;
    }
    bool writable() {
        if (!open()) return false;
        if ((flags_ & kReadOnly) != 0) {
            raise_exception(kNotSupported, "Stream does not support writing.");
            return false;
        }
        return true;
    }

    std::vector<uint8_t> data_;
    int64_t position_ = 0;
    int32_t flags_;
    bool closed_ = false;
};

// Reads the table anew on each call, so a stream can be created before the callbacks are
// registered. Gives null for a missing table or entry. The cast is unchecked and entry is not
// range-tested: Fn must fit the entry, and the caller must keep the index valid.
template <typename Fn>
Fn file_entry(int entry) noexcept {
    const auto* table = callbacks().static_callbacks;
    if (table == nullptr || table->sub_tables[c::kFileObjects] == nullptr) return nullptr;
    return reinterpret_cast<Fn>(table->sub_tables[c::kFileObjects][entry]);
}

// A stream over a Python file object: every member is one or more calls of
// sub-table [7]. A failing entry leaves its Python error pending, which is
// what the member reports.
class FileStream : public StreamObject {
public:
    // The reference taken here keeps the lent file alive until the destructor gives it up.
    explicit FileStream(PyObject* file) : StreamObject("System.IO.Stream"), file_(file) {
        if (callbacks().obj_api != nullptr) callbacks().obj_api->incref(file_);
    }
    ~FileStream() override { release(file_); }

private:
    template <typename Fn, typename... Args>
    auto call(int entry, Args... args) {
        Fn fn = file_entry<Fn>(entry);
        using Result = decltype(fn(file_, args...));
        // Result comes from the signature of Fn. A missing entry raises and yields -1, which the
        // length, read, write and set_length members take as a failure; void entries simply
        // return.
        if (fn == nullptr) {
            raise_exception("System.InvalidOperationException", "the callback table is not registered");
            if constexpr (std::is_void_v<Result>) return;
            else return Result(-1);
        }
        return fn(file_, args...);
    }
    // Comparing with 1 makes a failure value such as -1 count as false, where a plain conversion
    // to bool would make it true.
    bool flag(int entry) { return call<c::FileStreamCanFn>(entry) == 1; }


public:

    bool can_read() override { return flag(c::kFileCanRead); }
    bool can_seek() override { return flag(c::kFileCanSeek); }
    bool can_write() override { return flag(c::kFileCanWrite); }
    int64_t length() override {
        const int64_t length = call<c::FileStreamLengthFn>(c::kFileLength);
        // The entry reports these two cases by number only, so the exception is raised here. Any
        // negative value becomes 0 for the caller.
        if (length == -2) raise_exception(kNotSupported, "Stream does not support seeking.");
        if (length == -3) raise_exception(kDisposed, "Cannot access a closed file.");
        return length < 0 ? 0 : length;
    }
    // A negative result is passed on unchanged; set_length relies on that to notice a failed
    // query.
    int64_t position() override { return call<c::FileStreamPositionFn>(c::kFilePosition); }
    void close() override { call<c::FileStreamCloseFn>(c::kFileClose); }
    void flush() override { call<c::FileStreamFlushFn>(c::kFileFlush); }
    int32_t read(uint8_t* destination, int32_t count) override {
        const int32_t n = call<c::FileStreamReadFn>(c::kFileRead, destination, count);
        // A count above the request cannot describe the bytes in destination, so it becomes an
        // exception and 0.
        if (n > count) {
            raise_exception("System.IO.IOException", "The stream read more bytes than it was given.");
            return 0;
        }
        return n < 0 ? 0 : n;
    }
    int64_t seek(int64_t offset, int32_t origin) override {
        // Offset and origin go to the callback unchecked, and its result comes back as it is.
        return call<c::FileStreamSeekFn>(c::kFileSeek, offset, origin);
    }
    int64_t set_length(int32_t no_size, int64_t size) override {
        // The callback takes only a size, so the current position is fetched first. If that fails,
        // the file is not resized and the first error stays the one reported.
        if (no_size != 0) {
            size = position();
            if (size < 0) return 0;
        }
        // The callback result is used only to tell success from failure; on success the requested
        // size is returned.
        return call<c::FileStreamSetLengthFn>(c::kFileSetLength, size) < 0 ? 0 : size;
    }
    // Stream.Write writes everything: a short write goes on with the rest;
    // a file that writes nothing (or answers None) fails it.
    void write(const uint8_t* source, int32_t count) override {
        int32_t done = 0;
        // The test stands at the end so that a write of zero bytes still reaches the file once and
        // can report an error.
        do {
            // With count 10 and a first call that takes 4, the second call gets source + 4 and 6
            // bytes.
            const int32_t n = call<c::FileStreamWriteFn>(c::kFileWrite, source + done, count - done);
            if (n < 0) return;  // the Python error stays pending
            // Without this exit, a file that makes no progress would keep the loop running
            // forever. Zero is a normal answer when count is 0.
            if (n == 0 && count > 0) {
                raise_exception("System.IO.IOException", "The stream accepted no more bytes.");
                return;
            }
            // Compared with what remains, not with count: after 4 of 10 bytes, an answer of 7 is
            // refused.
            if (n > count - done) {
                raise_exception("System.IO.IOException", "The stream wrote more bytes than it was given.");
                return;
            }
            done += n;
        } while (done < count);
    }

private:
    PyObject* file_;
};

// Null comes with one exception already raised: self_object reports a null or dead handle, and the
// cast error is added only when the handle leads to a live object of another type. The shared
// pointer keeps the stream alive for the whole call, even if its handle is freed meanwhile.
std::shared_ptr<StreamObject> stream_of(NetHandle self) noexcept {
    auto stream = std::dynamic_pointer_cast<StreamObject>(self_object(self));
    if (!stream && object_of(self)) raise_exception("System.InvalidCastException", "The object is not a Stream.");
    return stream;
}

// ---- members ----------------------------------------------------------------------------------

template <bool (StreamObject::*Flag)()>
bool stream_flag(NetHandle self) noexcept {
    auto stream = stream_of(self);
    // A call through a pointer to a virtual member still dispatches, so the override of the actual
    // stream runs.
    return stream && ((*stream).*Flag)();
}
bool can_read(NetHandle self) noexcept {
    // Logging comes before the handle is resolved, here and in the other stream members, so calls
    // on a bad handle are in the log too.
    log_call("CanRead");
    return stream_flag<&StreamObject::can_read>(self);
}
bool can_seek(NetHandle self) noexcept {
    log_call("CanSeek");
    return stream_flag<&StreamObject::can_seek>(self);
}
bool can_write(NetHandle self) noexcept {
    log_call("CanWrite");
    return stream_flag<&StreamObject::can_write>(self);
}
int64_t length(NetHandle self) noexcept {
    log_call("Length");
    auto stream = stream_of(self);
    return stream ? stream->length() : 0;
}
int64_t position(NetHandle self) noexcept {
    log_call("Position");
    auto stream = stream_of(self);
    return stream ? stream->position() : 0;
}
void close(NetHandle self) noexcept {
    log_call("Close");
    if (auto stream = stream_of(self)) stream->close();
}
void flush(NetHandle self) noexcept {
    log_call("Flush");
    if (auto stream = stream_of(self)) stream->flush();
}
int32_t read(NetHandle self, uint8_t* destination, int32_t count) noexcept {
    log_call("Read", count);
    auto stream = stream_of(self);
    return stream ? stream->read(destination, count) : 0;
}
int64_t seek(NetHandle self, int64_t offset, int32_t origin) noexcept {
    log_call("Seek", offset, origin);
    auto stream = stream_of(self);
    return stream ? stream->seek(offset, origin) : 0;
}
int64_t set_length(NetHandle self, int32_t no_size, int64_t size) noexcept {
    log_call("SetLength", no_size, size);
    auto stream = stream_of(self);
    return stream ? stream->set_length(no_size, size) : 0;
}
void write(NetHandle self, const uint8_t* source, int32_t count) noexcept {
    log_call("Write", count);
    if (auto stream = stream_of(self)) {
        // Growing a memory stream can throw, and an exception leaving this noexcept function would
        // end the process.
        try {
            stream->write(source, count);
        } catch (...) {
            raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        }
    }
}

// ---- btp_ members: a stream casts to a stream ------------------------------------------------

bool is_stream(NetHandle handle) noexcept { return std::dynamic_pointer_cast<StreamObject>(object_of(handle)) != nullptr; }

// The value of a reference is used as a handle only for these two kinds; a null reference counts
// as holding none.
bool holds_handle(const ObjectRef* ref) noexcept {
    return ref != nullptr && (ref->kind == c::kRefHandle || ref->kind == c::kRefInlineSibling);
}
// The conditional applies to both tests together. A dead handle or another type gives 0 without an
// exception.
int32_t btp_is_assignable(const ObjectRef* ref) noexcept { return holds_handle(ref) && is_stream(ref->value) ? 1 : 0; }
int32_t btp_type_of(NetHandle* type) noexcept {
    if (type == nullptr) return 0;
    *type = nullptr;
    // type_object may throw on allocation, whereas new_handle returns null. Both end with a null
    // *type and the answer 0.
    try {
        *type = new_handle(type_object("System.IO.Stream"));
    } catch (...) {
    }
    return *type != nullptr ? 1 : 0;
}
// On success out receives a further handle to the same stream. The source handle stays valid, and
// each of the two must be freed separately.
int32_t cast_handle(NetHandle from, NetHandle* out) noexcept {
    if (out == nullptr) return 0;
    *out = nullptr;
    // Null, dead and non-stream handles all give 0 and a null out, with no exception.
    if (!is_stream(from)) return 0;
    *out = new_handle(object_of(from));
    return 1;
}
int32_t btp_cast_to(const ObjectRef* ref, NetHandle* out) noexcept {
    // A reference without a handle is passed on as null, which cast_handle answers with 0.
    return cast_handle(holds_handle(ref) ? ref->value : nullptr, out);
}
int32_t btp_cast_as(const NetHandle* from, NetHandle* out) noexcept {
    return cast_handle(from != nullptr ? *from : nullptr, out);
}
int32_t btp_reinterpret_obj(NetHandle from, NetHandle* out) noexcept {
    if (out == nullptr) return 0;
    *out = nullptr;
    // Null is accepted and gives 1 with a null out. A dead handle fails is_stream just as another
    // type does, so both raise the cast exception.
    if (from != nullptr && !is_stream(from)) {
        raise_exception("System.InvalidCastException", "Unable to cast object to type 'System.IO.Stream'.");
        return 0;
    }
    if (from != nullptr) *out = new_handle(object_of(from));
    return 1;
}

// Constructed while the library loads, which enters these functions in the class table. Lookup
// compares the member names exactly, so a changed string makes that member unresolvable.
const ClassRegistration stream_class{
    c::kSiApiStreamClass,
    {
        member<c::StreamFlagFn>("CanRead", can_read),
        member<c::StreamFlagFn>("CanSeek", can_seek),
        member<c::StreamFlagFn>("CanWrite", can_write),
        member<c::StreamSizeFn>("Length", length),
        member<c::StreamSizeFn>("Position", position),
        member<c::StreamActionFn>("Close", close),
        member<c::StreamActionFn>("Flush", flush),
        member<c::StreamReadFn>("Read", read),
        member<c::StreamSeekFn>("Seek", seek),
        member<c::StreamSetLengthFn>("SetLength", set_length),
        member<c::StreamWriteFn>("Write", write),
        member<c::BtpIsAssignableFn>("btp_IsAssignable", btp_is_assignable),
        member<c::BtpTypeOfFn>("btp_TypeOf", btp_type_of),
        member<c::BtpCastRefFn>("btp_CastTo", btp_cast_to),
        member<c::BtpReInterpretObjFn>("btp_ReInterpretObj", btp_reinterpret_obj),
        member<c::BtpCastHandleFn>("btp_CastAs", btp_cast_as),
    }};

PyObject* box(std::shared_ptr<StreamObject> stream) noexcept {
    const auto* table = callbacks().static_callbacks;
    // Checked before new_handle is called, so a missing table leaves no handle without an owner;
    // the stream then goes with its shared pointer.
    if (table == nullptr || table->sub_tables[c::kBoxing] == nullptr) {
        raise_exception("System.InvalidOperationException", "the callback table is not registered");
        return nullptr;
    }
    auto box_object = reinterpret_cast<c::BoxObjectFn>(table->sub_tables[c::kBoxing][0]);
    return box_object(new_handle(std::move(stream)));  // hands the handle over
}

}  // namespace

namespace model {

// The bytes are copied, so the view need not outlive the call. Flags 0 give a seekable, writable
// stream with full reads; an allocation failure is thrown to the caller.
ObjectPtr memory_stream_of(std::string_view bytes) {
    return std::make_shared<MemoryStream>(std::vector<uint8_t>(bytes.begin(), bytes.end()), 0);
}

}  // namespace model

}  // namespace standin::interop

using namespace standin::interop;

STANDIN_EXPORT PyObject* standin_new_memory_stream(const char* bytes, int32_t len, int32_t flags) {
    // An exception must not cross the C boundary, so a failed allocation becomes a .NET one and a
    // null result.
    try {
        std::vector<uint8_t> data;
        // Null bytes or a length of 0 or less give an empty stream. The length decides where the
        // data ends, so zero bytes inside it are kept.
        if (bytes != nullptr && len > 0) data.assign(bytes, bytes + len);
        return box(std::make_shared<MemoryStream>(std::move(data), flags));
    } catch (...) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return nullptr;
    }
}

STANDIN_EXPORT PyObject* standin_new_file_stream(PyObject* file) {
    try {
        // If boxing fails for want of a table, the last shared pointer goes here and the
        // destructor releases the file.
        return box(std::make_shared<FileStream>(file));
    } catch (...) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return nullptr;
    }
}

// The pointer leads into the shared string: a later logged call or a clear may change or move it,
// so copy the text first.
STANDIN_EXPORT const char* standin_stream_log() { return log_text().c_str(); }
STANDIN_EXPORT void standin_stream_log_clear() { log_text().clear(); }

STANDIN_EXPORT int64_t standin_file_call(PyObject* file, int32_t entry, int64_t a, int64_t b, uint8_t* data) {
    namespace c = inkmere::contract;
    // The range is tested first because file_entry indexes the table without a check of its own;
    // kFileLength is the highest entry accepted.
    if (entry < 0 || entry > c::kFileLength || file_entry<void*>(entry) == nullptr) return -100;
    switch (entry) {
        case c::kFileWrite: return file_entry<c::FileStreamWriteFn>(entry)(file, data, static_cast<int32_t>(a));
        // The value is reduced to its low eight bits: 300 is passed as 44.
        case c::kFileWriteByte: return file_entry<c::FileStreamWriteByteFn>(entry)(file, static_cast<uint8_t>(a));
        case c::kFileRead: return file_entry<c::FileStreamReadFn>(entry)(file, data, static_cast<int32_t>(a));
        case c::kFileReadByte: return file_entry<c::FileStreamReadByteFn>(entry)(file);
        case c::kFileSeek: return file_entry<c::FileStreamSeekFn>(entry)(file, a, static_cast<int32_t>(b));
        case c::kFileSetLength: return file_entry<c::FileStreamSetLengthFn>(entry)(file, a);
        case c::kFileFlush: return file_entry<c::FileStreamFlushFn>(entry)(file);
        // The entry returns nothing, so 0 stands for a call that was made.
        case c::kFileClose: file_entry<c::FileStreamCloseFn>(entry)(file); return 0;
        case c::kFileCanRead:
        case c::kFileCanWrite:
        case c::kFileCanSeek: return file_entry<c::FileStreamCanFn>(entry)(file);
        case c::kFilePosition: return file_entry<c::FileStreamPositionFn>(entry)(file);
        // Negative codes such as -2 and -3 come back raw here, whereas FileStream::length turns
        // them into exceptions.
        case c::kFileLength: return file_entry<c::FileStreamLengthFn>(entry)(file);
        default: return -100;
    }
}
