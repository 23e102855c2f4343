/*
 * Builds the values .NET asks for from raw buffers (a heap std::u16string, a str or a bytearray)
 * and passes reference counting and interning through to Python. Text for a str is decoded in two
 * passes, one to measure and one to write. A null buffer with a positive count is refused.
 * Failures come back as null with a Python error set, except from the unraisable variant, which
 * reports the error instead.
 */
#include "runtime/callbacks/builders.h"

#include <string>

#include "runtime/names/interned_names.h"

namespace inkmere::runtime {

PyObject* new_u16_string(const char16_t* units, int32_t count) noexcept {
    if (units == nullptr && count > 0) {
        PyErr_SetString(PyExc_ValueError, "no code units for a UTF-16 text");
        return nullptr;
    }
    // The allocation and the copy can both throw, which must not leave a noexcept function, so
    // they run inside guarded with null as the fallback.
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        // A negative count is the string's own length error (as a huge size).
        auto* text = count == 0 ? new std::u16string() : new std::u16string(units, static_cast<size_t>(count));
        return reinterpret_cast<PyObject*>(text);
    });
}

PyObject* new_str_from_utf16(const char16_t* units, int32_t count) noexcept {
    if (count < 0) {
        PyErr_Format(PyExc_ValueError, "negative length (%d) of a UTF-16 text", static_cast<int>(count));
        return nullptr;
    }
    if (units == nullptr && count > 0) {
        PyErr_SetString(PyExc_ValueError, "no code units for a UTF-16 text");
        return nullptr;
    }
    // Decoded here rather than by the codec: a surrogate pair is one code
    // point, and a lone surrogate stays the code point it is, so every .NET
    // string arrives intact. The byte order is fixed, a leading U+FEFF is kept.
    auto is_high = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    auto is_low = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    Py_ssize_t length = 0;
    // PyUnicode_New picks the storage width from the largest code point, so the first pass has to
    // find it along with the length.
    Py_UCS4 widest = 0;
    for (int32_t i = 0; i < count; ++i, ++length) {
        if (is_high(units[i]) && i + 1 < count && is_low(units[i + 1])) {
            widest = 0x10FFFF;
            ++i;
        } else if (units[i] > widest) {
            widest = units[i];
        }
    }
    PyObject* text = PyUnicode_New(length, widest);
    if (text == nullptr) return nullptr;
    const int kind = PyUnicode_KIND(text);
    void* data = PyUnicode_DATA(text);
    Py_ssize_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        Py_UCS4 c = units[i];
        if (is_high(units[i]) && i + 1 < count && is_low(units[i + 1])) {
            // For D83D DE00: 0x3D << 10 is 0xF400, and with 0x200 and 0x10000 added the result is
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        PyUnicode_WRITE(kind, data, at++, c);
    }
    return text;
}

PyObject* new_str_from_utf16_unraisable(const char16_t* units, int32_t count) noexcept {
    PyObject* text = new_str_from_utf16(units, count);
    // PyErr_WriteUnraisable also clears the error, so the caller gets null with nothing pending.
    if (text == nullptr && PyErr_Occurred()) PyErr_WriteUnraisable(interned.FormatCallbackException);
    return text;
}

PyObject* new_bytearray(const uint8_t* bytes, int32_t count) noexcept {
    if (bytes == nullptr && count > 0) {
        PyErr_SetString(PyExc_ValueError, "no bytes for a byte array");
        return nullptr;
    }
    // A negative count passes the check above and is refused here by Python itself.
    return PyByteArray_FromStringAndSize(reinterpret_cast<const char*>(bytes), count);
}

PyObject* obj_api_none() noexcept { return new_ref(Py_None); }

void obj_api_incref(PyObject* object) noexcept { Py_XINCREF(object); }

void release_object(PyObject* object) noexcept { Py_XDECREF(object); }

PyObject* obj_api_intern(const char* utf8) noexcept { return PyUnicode_InternFromString(utf8); }

}  // namespace inkmere::runtime
