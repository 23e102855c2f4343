/*
 * Functions that .NET calls to unwrap, build and inspect Python objects, with results passed as
 * plain integers, object pointers and out parameters. A failure leaves a Python exception pending,
 * usually beside a status code or a null result, and the meaning of a code differs from one
 * function to the next. Items fetched from an iterator, list or sequence go through
 * convert_variant into an ObjectRef, and the three fetchers differ in who keeps the item alive
 * afterwards. List and sequence functions that take a value own that reference from entry, on
 * success and failure alike. Lengths and positions are Py_ssize_t inside and are range-checked
 * before they leave as int32.
 */
#include "runtime/callbacks/value_callbacks.h"

#include <cstring>

#include "runtime/convert/scalars.h"
#include "runtime/convert/str_view.h"
#include "runtime/convert/variant.h"
#include "runtime/names/interned_names.h"
#include "runtime/wrappers/call_keep.h"

namespace inkmere::runtime {
namespace {

using namespace contract;

static_assert(sizeof(Py_buffer) <= static_cast<size_t>(kPyBufferSize), ".NET reserves enough for a Py_buffer");

// A size as int32, or -1 with the error set.
int32_t int32_size(Py_ssize_t size) noexcept {
    // A negative size comes from a size call that failed with its error already pending, so it
    // passes through and callers can wrap the call directly.
    if (size < 0) return -1;
    if (size > INT32_MAX) {
        PyErr_Format(PyExc_OverflowError, "the value of 'length' (%zi) is out of the INT32 range", size);
        return -1;
    }
    return static_cast<int32_t>(size);
}

// -2 when the pending error is an IndexError, else -1.
int32_t index_error_or_other() noexcept { return PyErr_ExceptionMatches(PyExc_IndexError) ? -2 : -1; }

// The argument list ends at the first null, so a null argument makes a call without arguments;
// list_clear relies on this.
Ref call_method(PyObject* object, PyObject* name, PyObject* argument) noexcept {
    return Ref(PyObject_CallMethodObjArgs(object, name, argument, nullptr));
}

}  // namespace

// ---- [0] unboxing -----------------------------------------------------------------

int32_t unbox_str(PyObject* str, PyStrView* out) noexcept { return make_str_view(str, out); }

// Python truth testing, so objects other than bool are accepted: 1 or 0, or -1 with the error set
// when the test itself raises.
int32_t unbox_bool(PyObject* object) noexcept { return PyObject_IsTrue(object); }

// The result tells .NET how to read *out: 1 fits int32, 2 needs int64, 3 is a uint64 kept as raw
// bits, 0 is a TypeError. For example 5 gives 1, 2**40 gives 2, and 2**63 gives 3 with *out
// holding INT64_MIN.
int32_t unbox_int(PyObject* object, int64_t* out) noexcept {
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(object, &overflow);
    // -1 is also a legal value, so only a pending error marks it as a failure. An integer too
    // large for long long sets overflow instead and raises nothing, which is why that case passes
    // this test too.
    if (!(value == -1 && PyErr_Occurred())) {
        if (overflow == 0) {
            *out = value;
            return value >= INT32_MIN && value <= INT32_MAX ? 1 : 2;
        }
        // Only a positive overflow can still fit uint64. A value below INT64_MIN, or one of 2**64
        // and above, falls through to the TypeError.
        if (overflow > 0) {
            unsigned long long bits = PyLong_AsUnsignedLongLong(object);
            if (!(bits == static_cast<unsigned long long>(-1) && PyErr_Occurred())) {
                *out = static_cast<int64_t>(bits);
                return 3;
            }
        }
    }
    // The unsigned conversion may have left an OverflowError; every failure is reported as the
    // same TypeError instead.
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "can't build integer value from '%s'", Py_TYPE(object)->tp_name);
    return 0;
}

int32_t unbox_double(PyObject* object, double* out) noexcept {
    double value = PyFloat_AsDouble(object);
    // -1.0 is a valid result as well as the error mark, so the pending error decides.
    if (value == -1.0 && PyErr_Occurred()) return 0;
    *out = value;
    return 1;
}

void unbox_uuid(PyObject* uuid, NetGuid* out) noexcept {
    if (!read_guid(uuid, out)) *out = NetGuid{};  // the error stays set for .NET to collect
}

// ---- [1] boxing -------------------------------------------------------------------

PyObject* box_bool(int32_t value) noexcept { return PyBool_FromLong(value != 0); }
PyObject* box_int32(int32_t value) noexcept { return PyLong_FromLong(value); }
PyObject* box_uint32(uint32_t value) noexcept { return PyLong_FromUnsignedLong(value); }
PyObject* box_int64(int64_t value) noexcept { return PyLong_FromLongLong(value); }
// Needs the unsigned constructor: the bits of 18446744073709551615 would box as -1 through the
// signed one.
PyObject* box_uint64(uint64_t value) noexcept { return PyLong_FromUnsignedLongLong(value); }
PyObject* box_double(double value) noexcept { return PyFloat_FromDouble(value); }

// The bytes are copied in the order .NET passes them; any reordering for Python is left to
// new_uuid.
PyObject* box_guid(const uint8_t* bytes_le) noexcept {
    NetGuid guid;
    std::memcpy(guid.bytes, bytes_le, sizeof guid.bytes);
    return new_uuid(guid);
}

// Any code unit, a lone surrogate included, is one code point of the str.
PyObject* box_char(uint16_t code_unit) noexcept { return PyUnicode_FromOrdinal(code_unit); }

// The first element is the count and the values follow it. A count of -1 stands for a null array
// and gives None, while 0 gives an empty tuple.
PyObject* box_int32_array(const int32_t* count_then_values) noexcept {
    int32_t count = count_then_values[0];
    if (count == -1) return new_ref(Py_None);
    if (count < 0) {
        PyErr_Format(PyExc_ValueError, "negative count (%d) of an Int32 array", static_cast<int>(count));
        return nullptr;
    }
    Ref tuple(PyTuple_New(count));
    if (!tuple) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        PyObject* item = PyLong_FromLong(count_then_values[1 + i]);
        // The tuple may be dropped half filled: its remaining slots are still null, and
        // deallocation skips those.
        if (item == nullptr) return nullptr;
        // Takes over the reference to item, so there is no decrement here.
        PyTuple_SET_ITEM(tuple.get(), i, item);
    }
    return tuple.release();
}

// ---- [2] byte buffers ---------------------------------------------------------------

int32_t buffer_size() noexcept { return kPyBufferSize; }

// PyBuffer_Release does nothing with a record whose obj is null, so a zeroed record that was never
// acquired can still go through buffer_release.
void buffer_zero(void* record) noexcept { std::memset(record, 0, kPyBufferSize); }

int32_t buffer_acquire(PyObject* object, BytesView* view) noexcept { return acquire_bytes_view(object, view); }

void buffer_release(void* record) noexcept { PyBuffer_Release(static_cast<Py_buffer*>(record)); }

// ---- [3] iteration --------------------------------------------------------------------

int32_t iterator_next(PyObject* iterator, PyObject** item, ObjectRef* out) noexcept {
    Ref next(PyIter_Next(iterator));
    // PyIter_Next returns null both at the end and on failure, and only the pending error tells
    // them apart: 1 is the end, 2 an error.
    if (!next) return PyErr_Occurred() ? 2 : 1;
    // *item is written only after the conversion succeeds. Until then the local Ref owns the item
    // and drops it on failure, so .NET has a reference to release only when the result is 0.
    if (!convert_variant(next.get(), out)) return 2;
    *item = next.release();
    return 0;
}

// ---- [4] sizes and whole-list operations ----------------------------------------------

int32_t list_size(PyObject* list) noexcept { return int32_size(PyList_Size(list)); }

int32_t list_pop(PyObject* object, int32_t index) noexcept {
    Ref position(PyLong_FromLong(index));
    if (!position) return -1;
    // The popped item comes back as a temporary Ref and is released at once; only success or
    // failure reaches .NET.
    if (!call_method(object, interned.pop, position.get())) return index_error_or_other();
    return 0;
}

int32_t list_clear(PyObject* object) noexcept { return call_method(object, interned.clear, nullptr) ? 0 : -1; }

int32_t sequence_size(PyObject* object) noexcept { return int32_size(PySequence_Size(object)); }

PyObject* get_iterator(PyObject* object) noexcept {
    Ref iterator(PyObject_GetIter(object));
    if (!iterator) return nullptr;
    if (!PyIter_Check(iterator.get())) {
        PyErr_Format(PyExc_TypeError, "No iterator in '%s'", Py_TYPE(object)->tp_name);
        return nullptr;
    }
    return iterator.release();
}

int32_t object_size(PyObject* object) noexcept { return int32_size(PyObject_Size(object)); }

int32_t utf16_of_str(PyObject* str, PyObject** owner, int32_t* count, const char16_t** units) noexcept {
    if (!PyUnicode_Check(str)) {
        PyErr_Format(PyExc_TypeError, "can't build Char from '%s'", Py_TYPE(str)->tp_name);
        return 0;
    }
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(str) < 0) {
        PyErr_SetString(PyExc_TypeError, "unicode object is not ready");
        return 0;
    }
#endif
    // Encoded here rather than by the codec, so that lone surrogates cross as
    // the code units they are instead of failing.
    const int kind = PyUnicode_KIND(str);
    const void* data = PyUnicode_DATA(str);
    const Py_ssize_t length = PyUnicode_GET_LENGTH(str);
    // Counts code units before allocating: one for each code point, plus one more for each above
    // U+FFFF. Only the 4-byte representation can hold such code points, so the narrower kinds skip
    // the scan.
    Py_ssize_t needed = length;
    if (kind == PyUnicode_4BYTE_KIND) {
        for (Py_ssize_t i = 0; i < length; ++i) needed += PyUnicode_READ(kind, data, i) > 0xFFFF ? 1 : 0;
    }
    if (int32_size(needed) < 0) return 0;
    // One extra unit makes room for the byte order mark in front. Neither *count nor *units
    // includes it.
    Ref bytes(PyBytes_FromStringAndSize(nullptr, (needed + 1) * 2));
    if (!bytes) return 0;
    auto* out = reinterpret_cast<char16_t*>(PyBytes_AS_STRING(bytes.get()));
    *out++ = u'\uFEFF';
    // Points into the bytes object, so the units are valid only as long as the reference handed
    // out in *owner is held.
    const char16_t* first = out;
    for (Py_ssize_t i = 0; i < length; ++i) {
        Py_UCS4 c = PyUnicode_READ(kind, data, i);
        // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose top bits 0x3D give 0xD83D and
        // whose low ten bits 0x200 give 0xDE00.
        if (c > 0xFFFF) {
            c -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(c);
        }
    }
    *owner = bytes.release();
    *count = static_cast<int32_t>(needed);
    *units = first;
    return 1;
}

// ---- [5] list items ------------------------------------------------------------------------

int32_t list_get_item(PyObject* list, int32_t index, ObjectRef* out) noexcept {
    // Held across the conversion, whose type tests can run Python code that
    // drops the item from the list.
    Ref item = Ref::borrow(PyList_GetItem(list, index));
    if (!item) return index_error_or_other();
    if (!convert_variant(item.get(), out)) return -1;
    // No reference passes to .NET: the list must still hold what it reads.
    return list_still_holds(list, index, item.get()) ? 0 : -1;
}

bool list_still_holds(PyObject* list, Py_ssize_t index, PyObject* item) noexcept {
    // Compares identity, not equality: an equal object in the same slot would not keep this one
    // alive. The bounds come first because PyList_GET_ITEM does not check them, and the list may
    // have shrunk.
    if (index >= 0 && index < PyList_GET_SIZE(list) && PyList_GET_ITEM(list, index) == item) return true;
    PyErr_SetString(PyExc_RuntimeError, "list changed while its item was read");
    return false;
}

int32_t list_set_item(PyObject* list, int32_t index, PyObject* value) noexcept {
    // The list takes the reference, and drops it on failure.
    return PyList_SetItem(list, index, value) == 0 ? 0 : index_error_or_other();
}

// Returns the new length rather than 0. PyList_Append takes its own reference, so the one passed
// in is released here.
int32_t list_append(PyObject* list, PyObject* value) noexcept {
    Ref owned(value);
    if (PyList_Append(list, value) < 0) return -1;
    return int32_size(PyList_GET_SIZE(list));
}

int32_t list_insert(PyObject* list, int32_t index, PyObject* value) noexcept {
    Ref owned(value);
    // PyList_Insert clamps the index: one past the end appends, and a negative one counts from the
    // end, stopping at the front.
    return PyList_Insert(list, index, value) == 0 ? 0 : index_error_or_other();
}

int32_t list_remove(PyObject* object, PyObject* value) noexcept {
    Ref owned(value);
    return call_method(object, interned.remove, value) ? 0 : -1;
}

// Asks the object's own index method, whose ValueError means absent and becomes 0; other errors
// stay pending and give -1.
int32_t list_contains(PyObject* object, PyObject* value) noexcept {
    Ref owned(value);
    if (call_method(object, interned.index, value)) return 1;
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) return -1;
    PyErr_Clear();
    return 0;
}

// -1 means absent with no error pending, -2 means failed with one, so the two must not be swapped.
int32_t list_index(PyObject* object, PyObject* value) noexcept {
    Ref owned(value);
    Ref found = call_method(object, interned.index, value);
    if (!found) {
        if (!PyErr_ExceptionMatches(PyExc_ValueError)) return -2;
        PyErr_Clear();
        return -1;
    }
    Py_ssize_t position = 0;
    if (!convert_index(found.get(), &position)) return -2;
    if (position < INT32_MIN || position > INT32_MAX) {
        PyErr_Format(PyExc_OverflowError, "the index (%zi) is out of the INT32 range", position);
        return -2;
    }
    return static_cast<int32_t>(position);
}

// ---- [6] sequence items ----------------------------------------------------------------------

int32_t sequence_get_item(PyObject* sequence, int32_t index, ObjectRef* out) noexcept {
    Ref item(PySequence_GetItem(sequence, index));
    if (!item) return index_error_or_other();
    if (!convert_variant(item.get(), out)) return -1;
    // A value-tagged item goes to .NET with its reference, which .NET
    // releases. An item that passes as its handle keeps its reference for
    // the call: .NET holds only the handle, which the item owns, and the
    // sequence may have made the item just now.
    if (out->value == nullptr) return 0;  // None: nothing passes on
    if (out->value != item.get() && !keep_for_call(item.get())) {
        PyErr_NoMemory();
        return -1;
    }
    // By now the reference belongs to .NET or to the call, so the local Ref gives it up without a
    // decrement. The failure paths above return earlier and let the Ref drop it.
    item.release();
    return 0;
}

namespace {

constexpr Py_ssize_t kNotFound = -1;
constexpr Py_ssize_t kSearchFailed = -2;

// The position of the first item equal to the value, kNotFound, or
// kSearchFailed with an error set. sequence_contains reads the length before
// every step, sequence_index once. The value is released.
Py_ssize_t search(PyObject* sequence, PyObject* value, bool reread_length) noexcept {
    // Holds the value for the whole search, since comparisons can run Python code, and releases it
    // on each way out.
    Ref owned(value);
    Py_ssize_t length = PySequence_Size(sequence);
    for (Py_ssize_t i = 0;; ++i) {
        // The first length was read just before the loop, so step 0 does not read it again.
        // Rereading lets the search follow a sequence that grows or shrinks while it is compared.
        if (reread_length && i > 0) length = PySequence_Size(sequence);
        if (length < 0) return kSearchFailed;
        if (i >= length) return kNotFound;
        Ref item(PySequence_GetItem(sequence, i));
        if (!item) {
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_IndexError, "item is null");
            return kSearchFailed;
        }
        // An item that is the very same object counts as equal without calling __eq__, so a NaN
        // object is found by itself.
        int equal = PyObject_RichCompareBool(item.get(), value, Py_EQ);
        if (equal < 0) return kSearchFailed;
        if (equal > 0) return i;
    }
}

}  // namespace

int32_t sequence_contains(PyObject* sequence, PyObject* value) noexcept {
    Py_ssize_t found = search(sequence, value, true);
    if (found == kSearchFailed) return -1;
    return found == kNotFound ? 0 : 1;
}

int32_t sequence_index(PyObject* sequence, PyObject* value) noexcept {
    Py_ssize_t found = search(sequence, value, false);
    if (found == kSearchFailed) return -2;
    if (found > INT32_MAX) {
        PyErr_Format(PyExc_OverflowError, "the index (%zi) is out of the INT32 range", found);
        return -2;
    }
    // kNotFound is -1 and passes through the cast as this function's own code for absent.
    return static_cast<int32_t>(found);
}

}  // namespace inkmere::runtime
