/*
 * Converts single Python objects to the fixed-size values .NET reads, and builds a uuid.UUID from
 * a Guid. The converters test the type, then the range, write through the untyped out pointer, and
 * return 1, or 0 with a Python error set. Integer conversions refuse bool first, then try an
 * in-place read of small ints before calling the CPython API. Byte views differ from the rest: on
 * success they hold a Py_buffer that keeps the data valid, and the view records whether one was
 * acquired.
 */
#include "runtime/convert/scalars.h"

#include <climits>
#include <cstring>
#include <limits>

#include "runtime/imports/imports.h"
#include "runtime/names/interned_names.h"

namespace inkmere::runtime {
namespace {

static_assert(sizeof(Py_buffer) <= contract::kPyBufferSize, "a Py_buffer fits what .NET reserves for it");
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "narrowing rounds to nearest and overflows to infinity");

// The texts PyLong_AsLong and PyLong_AsUnsignedLong raise where `long` is
// 32 bits wide. Here `long` is 64 bits, so the 32-bit range is checked
// explicitly and refused the same way on every platform.
constexpr const char kLongOverflow[] = "Python int too large to convert to C long";
constexpr const char kULongOverflow[] = "Python int too large to convert to C unsigned long";

const char* type_name(PyObject* object) noexcept { return Py_TYPE(object)->tp_name; }

// is_int_like with the converter's refusal: 1 go on, otherwise an error is set.
inline int integer_or_refuse(PyObject* object, const char* refusal) noexcept {
    // The exact type test settles plain ints without a call; bool is a subclass of int, so it
    // fails here and is refused below.
    if (PyLong_CheckExact(object)) return 1;
    int like = is_int_like(object);
    if (like == 0) PyErr_Format(PyExc_TypeError, refusal, type_name(object));
    return like;
}

// These texts are used as PyErr_Format formats, so each needs exactly one %s, for the type name.
constexpr const char kIntegerExpected[] = "integer argument expected, got '%s'";
constexpr const char kNumericExpected[] = "numeric argument expected, got '%s'";

// The value of an int (already tested) that fits one digit, read in place:
// the common case, without a call. False for every other int.
inline bool compact_value(PyObject* integer, long* value) noexcept {
#if PY_VERSION_HEX >= 0x030C0000
    auto* number = reinterpret_cast<PyLongObject*>(integer);
    if (!PyUnstable_Long_IsCompact(number)) return false;
    *value = static_cast<long>(PyUnstable_Long_CompactValue(number));
    return true;
#else
    // Before 3.12 the size field counts digits and carries the sign: -7 has size -1 and digit 7.
    // Zero has size 0, which makes the product 0 whatever the digit slot holds.
    Py_ssize_t size = Py_SIZE(integer);
    if (size < -1 || size > 1) return false;
    *value = static_cast<long>(size) * static_cast<long>(reinterpret_cast<PyLongObject*>(integer)->ob_digit[0]);
    return true;
#endif
}
// The callers skip their 32-bit range check after a compact read, which holds only while one digit
// stays within 30 bits.
static_assert(PyLong_SHIFT <= 30, "a compact int fits 32 bits");

// An int (already tested) as a signed 32-bit value.
bool as_int32(PyObject* integer, long* value) noexcept {
    if (compact_value(integer, value)) return true;
    int overflow = 0;
    long v = PyLong_AsLongAndOverflow(integer, &overflow);
    if (overflow == 0 && v == -1 && PyErr_Occurred()) return false;
    // Two cases, one error: overflow marks an int beyond 64 bits, while 2147483648 fits a 64-bit
    // long and is caught by the comparison.
    if (overflow != 0 || v < INT32_MIN || v > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, kLongOverflow);
        return false;
    }
    *value = v;
    return true;
}

// An int (already tested) as an unsigned 32-bit value.
bool as_uint32(PyObject* integer, unsigned long* value) noexcept {
    // A negative compact int falls through on purpose, so that the API call below raises the error
    // for it.
    if (long small = 0; compact_value(integer, &small) && small >= 0) {
        *value = static_cast<unsigned long>(small);
        return true;
    }
    unsigned long v = PyLong_AsUnsignedLong(integer);  // negative: its own OverflowError
    if (v == static_cast<unsigned long>(-1) && PyErr_Occurred()) return false;
    // Catches values such as 4294967296, which a 64-bit unsigned long accepts.
    if (v > UINT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, kULongOverflow);
        return false;
    }
    *value = v;
    return true;
}

// convert_double and convert_float: a float as double, an integer in
// [-2^63, 2^64) rounded straight to the target type.
template <class T>
int convert_number(PyObject* object, void* out) noexcept {
    // Narrowing to float never fails: a double beyond its range, such as 1e300, becomes infinity.
    if (PyFloat_CheckExact(object)) {
        *static_cast<T*>(out) = static_cast<T>(PyFloat_AS_DOUBLE(object));
        return 1;
    }
    if (PyFloat_Check(object)) {
        double d = PyFloat_AsDouble(object);
        // -1.0 is also an ordinary value, so the error indicator has to confirm a failure.
        if (d == -1.0 && PyErr_Occurred()) return 0;
        *static_cast<T*>(out) = static_cast<T>(d);
        return 1;
    }
    if (integer_or_refuse(object, kNumericExpected) <= 0) return 0;
    if (long small = 0; compact_value(object, &small)) {
        *static_cast<T*>(out) = static_cast<T>(small);
        return 1;
    }
    int overflow = 0;
    // Values from 2^63 up to 2^64 - 1 overflow here and are read again as unsigned. Ints below
    // -2^63 take the same way and get their OverflowError from that second call. Casting from the
    // integer avoids the double rounding that a float reached through double could suffer.
    long long s = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (overflow == 0) {
        if (s == -1 && PyErr_Occurred()) return 0;
        *static_cast<T*>(out) = static_cast<T>(s);
        return 1;
    }
    unsigned long long u = PyLong_AsUnsignedLongLong(object);
    if (u == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return 0;
    *static_cast<T*>(out) = static_cast<T>(u);
    return 1;
}

// uuid.UUID: from the interpreter's module cache when uuid is loaded,
// otherwise through the import. New reference, or null with an error set.
PyObject* uuid_type() noexcept {
    // Held: the attribute read can run Python code that replaces the entry.
    Ref module = Ref::borrow(PyDict_GetItemWithError(PyImport_GetModuleDict(), interned.uuid_module));
    if (module) {
        PyObject* type = PyObject_GetAttr(module.get(), interned.UUID);
        // Only a real type is returned from the cache, since convert_guid passes the result to
        // PyObject_IsInstance; anything else is released and the import path tried.
        if (type != nullptr && PyType_Check(type)) return type;
        Py_XDECREF(type);
        PyErr_Clear();  // the import below reports what is wrong
    } else if (PyErr_Occurred()) {
        return nullptr;
    }
    return import_attr(interned.uuid_module, interned.UUID);
}

// Steps of the acquisition shared by convert_bytes and acquire_bytes_view.
inline int acquire(PyObject* object, contract::BytesView* view) noexcept {
    // The caller must point view->buffer at storage large enough for a Py_buffer before the call.
    auto* buffer = static_cast<Py_buffer*>(view->buffer);
    if (PyObject_GetBuffer(object, buffer, PyBUF_SIMPLE) < 0) {
        // Replaces whatever error the exporter raised, so callers see one BufferError text.
        PyErr_SetString(PyExc_BufferError, "can't get internal buffer");
        return 0;
    }
    // Set before the checks below, because the buffer is held from here on. Those refusals do not
    // release it, so a caller that gets 0 must still look at acquired to know whether a release is
    // due.
    view->acquired = 1;
    // A simple request gives no strides from a well-behaved exporter.
    if ((buffer->strides != nullptr || buffer->suboffsets != nullptr) && !PyBuffer_IsContiguous(buffer, 'C')) {
        PyErr_SetString(PyExc_BufferError, "buffer is not contiguous");
        return 0;
    }
    // The view's length is 32 bits wide; without this test the cast below would cut a longer
    // buffer's length.
    if (buffer->len > INT32_MAX) {
        PyErr_SetString(PyExc_BufferError, "buffer is too long");
        return 0;
    }
    // The pointer belongs to the exporter and is valid only while the Py_buffer is held.
    view->data = static_cast<const uint8_t*>(buffer->buf);
    view->length = static_cast<int32_t>(buffer->len);
    return 1;
}

}  // namespace

int is_int_like(PyObject* object) noexcept {
    // bool cannot be subclassed: every other int subclass, IntEnum and
    // IntFlag members included, is an integer.
    return PyLong_Check(object) && !PyBool_Check(object) ? 1 : 0;
}

// Only True and False pass; the ints 0 and 1 are refused. The result takes four bytes, not one.
int convert_bool(PyObject* object, void* out) noexcept {
    if (!PyBool_Check(object)) {
        PyErr_Format(PyExc_TypeError, "can't build bool from '%s'", type_name(object));
        return 0;
    }
    *static_cast<int32_t*>(out) = object == Py_True ? 1 : 0;
    return 1;
}

// Refusal has two stages: 40000 passes as_int32 and gets the INT16 message, while 2^40 already
// fails there with the C long message.
int convert_int16(PyObject* object, void* out) noexcept {
    long v = 0;
    if (integer_or_refuse(object, kIntegerExpected) <= 0 || !as_int32(object, &v)) return 0;
    if (v < INT16_MIN || v > INT16_MAX) {
        PyErr_Format(PyExc_OverflowError, "value '%ld' is out of the INT16 range", v);
        return 0;
    }
    *static_cast<int16_t*>(out) = static_cast<int16_t>(v);
    return 1;
}

int convert_int32(PyObject* object, void* out) noexcept {
    long v = 0;
    if (integer_or_refuse(object, kIntegerExpected) <= 0 || !as_int32(object, &v)) return 0;
    *static_cast<int32_t*>(out) = static_cast<int32_t>(v);
    return 1;
}

int convert_int64(PyObject* object, void* out) noexcept {
    if (integer_or_refuse(object, kIntegerExpected) <= 0) return 0;
    if (long small = 0; compact_value(object, &small)) {
        *static_cast<int64_t*>(out) = small;
        return 1;
    }
    long long v = PyLong_AsLongLong(object);
    if (v == -1 && PyErr_Occurred()) return 0;
    *static_cast<int64_t*>(out) = static_cast<int64_t>(v);
    return 1;
}

// 300 gets the UINT8 message; -1 is refused earlier, inside as_uint32, with the error of the API
// call.
int convert_uint8(PyObject* object, void* out) noexcept {
    unsigned long v = 0;
    if (integer_or_refuse(object, kIntegerExpected) <= 0 || !as_uint32(object, &v)) return 0;
    if (v > UINT8_MAX) {
        PyErr_Format(PyExc_OverflowError, "value '%lu' is out of the UINT8 range", v);
        return 0;
    }
    *static_cast<uint8_t*>(out) = static_cast<uint8_t>(v);
    return 1;
}

int convert_double(PyObject* object, void* out) noexcept { return convert_number<double>(object, out); }

int convert_float(PyObject* object, void* out) noexcept { return convert_number<float>(object, out); }

int convert_char(PyObject* object, void* out) noexcept {
    if (!PyUnicode_Check(object)) {
        PyErr_Format(PyExc_TypeError, "can't build Char from '%s'", type_name(object));
        return 0;
    }
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(object) < 0) {
        PyErr_SetString(PyExc_TypeError, "unicode object is not ready");
        return 0;
    }
#endif
    // What the UTF-16 encoder would give, read from the string's storage: one
    // code unit for one BMP character; a lone surrogate is the encoder's error.
    if (PyUnicode_GET_LENGTH(object) == 1) {
        Py_UCS4 c = PyUnicode_READ_CHAR(object, 0);
        if (c < 0xD800 || (c > 0xDFFF && c <= 0xFFFF)) {
            *static_cast<uint16_t*>(out) = static_cast<uint16_t>(c);
            return 1;
        }
        // Only surrogates reach this branch, since lower characters returned above. A character
        // past 0xFFFF, such as U+1F600, needs two code units and falls through to the TypeError.
        if (c <= 0xDFFF) {  // cold: the encoder decides
            Ref encoded(PyUnicode_AsUTF16String(object));
            if (!encoded) return 0;
            // Four bytes are a byte order mark and one code unit; the copy skips the mark.
            if (PyBytes_GET_SIZE(encoded.get()) == 4) {
                std::memcpy(out, PyBytes_AS_STRING(encoded.get()) + 2, 2);
                return 1;
            }
        }
    }
    PyErr_SetString(PyExc_TypeError, "string must contain one UTF-16 code unit");
    return 0;
}

int convert_string(PyObject* object, void* out) noexcept {
    auto* view = static_cast<contract::PyStrView*>(out);
    // None becomes a null string, told by length -1; the other fields of the view are not written.
    if (object == Py_None) {
        view->length = -1;
        return 1;
    }
    if (!PyUnicode_Check(object)) {
        PyErr_Format(PyExc_TypeError, "can't build String from '%s'", type_name(object));
        return 0;
    }
    return make_str_view(object, view);
}

// Has no type test: an object without buffer support gets the BufferError from acquire, where
// convert_bytes raises TypeError.
int acquire_bytes_view(PyObject* object, contract::BytesView* view) noexcept { return acquire(object, view); }

int convert_bytes(PyObject* object, void* out) noexcept {
    // None succeeds without touching the view, so the caller must have set it to its null state
    // beforehand, acquired included.
    if (object == Py_None) return 1;
    PyBufferProcs* procs = Py_TYPE(object)->tp_as_buffer;
    if (procs == nullptr || procs->bf_getbuffer == nullptr) {  // PyObject_CheckBuffer
        PyErr_Format(PyExc_TypeError, "can't build byte[] from '%s'", type_name(object));
        return 0;
    }
    return acquire(object, static_cast<contract::BytesView*>(out));
}

int read_guid(PyObject* uuid, contract::NetGuid* out) noexcept {
    // bytes_le stores the first three fields little-endian, as a Guid has them in memory, so the
    // bytes can be copied unchanged.
    Ref bytes(PyObject_GetAttr(uuid, interned.bytes_le));
    if (!bytes) return 0;
    // The type test must come first, because PyBytes_GET_SIZE does not check its argument; the
    // size test keeps the copy below inside the object.
    if (!PyBytes_Check(bytes.get()) || PyBytes_GET_SIZE(bytes.get()) < 16) {
        PyErr_Format(PyExc_TypeError, "bytes_le of a Guid must be 16 bytes, not '%.200s'", type_name(bytes.get()));
        return 0;
    }
    std::memcpy(out->bytes, PyBytes_AS_STRING(bytes.get()), sizeof out->bytes);
    return 1;
}

int convert_guid(PyObject* object, void* out) noexcept {
    Ref type(uuid_type());
    if (!type) return 0;
    int is_uuid = PyObject_IsInstance(object, type.get());
    if (is_uuid < 0) return 0;
    if (is_uuid == 0) {
        PyErr_Format(PyExc_TypeError, "can't build Guid from '%s'", type_name(object));
        return 0;
    }
    return read_guid(object, static_cast<contract::NetGuid*>(out));
}

// bytes_le has to go by keyword, since the first positional parameter of UUID is the hex string.
// That is why an empty argument tuple and a dictionary are built.
PyObject* new_uuid(const contract::NetGuid& guid) noexcept {
    Ref type(uuid_type());
    if (!type) return nullptr;
    Ref bytes(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(guid.bytes), sizeof guid.bytes));
    if (!bytes) return nullptr;
    Ref args(PyTuple_New(0));
    Ref keywords(PyDict_New());
    if (!args || !keywords || PyDict_SetItem(keywords.get(), interned.bytes_le, bytes.get()) < 0) return nullptr;
    return PyObject_Call(type.get(), args.get(), keywords.get());
}

// Stores the list itself without taking a reference, so out is valid only as long as the caller
// keeps the argument alive.
int convert_out_list(PyObject* object, void* out) noexcept {
    if (!PyList_CheckExact(object)) {
        PyErr_Format(PyExc_TypeError, "argument should be empty list, not '%.200s'", type_name(object));
        return 0;
    }
    *static_cast<PyObject**>(out) = object;
    return 1;
}

int convert_index(PyObject* object, void* out) noexcept {
    if (!PyIndex_Check(object)) {
        PyErr_Format(PyExc_TypeError, "argument should be integer or None, not '%.200s'", type_name(object));
        return 0;
    }
    // Naming an exception makes a value beyond Py_ssize_t an error; with null in its place the
    // call would clamp silently.
    Py_ssize_t value = PyNumber_AsSsize_t(object, PyExc_OverflowError);
    if (value == -1 && PyErr_Occurred()) return 0;
    *static_cast<Py_ssize_t*>(out) = value;
    return 1;
}

// With None, out keeps the default the caller put there. The tuple must hold at least one item,
// since PyTuple_GET_ITEM checks no bounds.
bool parse_optional_index(PyObject* args, Py_ssize_t* out) noexcept {
    PyObject* item = PyTuple_GET_ITEM(args, 0);
    if (item == Py_None) return true;
    return convert_index(item, out) == 1;
}

// Looks only at type slots and creates no iterator. The second test admits classes that define
// __getitem__ but not __iter__.
bool is_iterable_or_sequence(PyObject* object) noexcept {
    return Py_TYPE(object)->tp_iter != nullptr || PySequence_Check(object);
}

}  // namespace inkmere::runtime
