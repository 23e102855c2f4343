#include "runtime/callbacks/builders.h"

#include <string>

#include "runtime/names/interned_names.h"

namespace inkmere::runtime {

PyObject* new_u16_string(const char16_t* units, int32_t count) noexcept {
    if (units == nullptr && count > 0) {
        PyErr_SetString(PyExc_ValueError, "no code units for a UTF-16 text");
        return nullptr;
    }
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
    int byte_order = -1;  // little-endian, a byte-order mark is kept as a character
    // The empty error-handler name makes undecodable input a LookupError.
    return PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(units), static_cast<Py_ssize_t>(count) * 2, "",
                                 &byte_order);
}

PyObject* new_str_from_utf16_unraisable(const char16_t* units, int32_t count) noexcept {
    PyObject* text = new_str_from_utf16(units, count);
    if (text == nullptr && PyErr_Occurred()) PyErr_WriteUnraisable(interned.FormatCallbackException);
    return text;
}

PyObject* new_bytearray(const uint8_t* bytes, int32_t count) noexcept {
    return PyByteArray_FromStringAndSize(reinterpret_cast<const char*>(bytes), count);
}

PyObject* obj_api_none() noexcept { return new_ref(Py_None); }

void obj_api_incref(PyObject* object) noexcept { Py_XINCREF(object); }

void release_object(PyObject* object) noexcept { Py_XDECREF(object); }

PyObject* obj_api_intern(const char* utf8) noexcept { return PyUnicode_InternFromString(utf8); }

}  // namespace inkmere::runtime
