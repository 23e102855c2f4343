// What .NET calls to build values: the four single builders and the
// object-reference functions of ObjApiCallbacks.
#pragma once

#include "runtime/core/python.h"

#include <cstdint>

namespace inkmere::runtime {

// A heap std::u16string holding the units and a terminating zero, returned
// as the opaque pointer the contract declares; .NET owns and frees it.
PyObject* new_u16_string(const char16_t* units, int32_t count) noexcept;
// A str from UTF-16LE (a leading U+FEFF stays a character); surrogate pairs
// become one code point and lone surrogates stay as they are, so it fails only
// for a negative count or when out of memory.
PyObject* new_str_from_utf16(const char16_t* units, int32_t count) noexcept;
// The same; a failure goes to the unraisable hook and null is returned.
PyObject* new_str_from_utf16_unraisable(const char16_t* units, int32_t count) noexcept;
PyObject* new_bytearray(const uint8_t* bytes, int32_t count) noexcept;

PyObject* obj_api_none() noexcept;
void obj_api_incref(PyObject* object) noexcept;
void release_object(PyObject* object) noexcept;
PyObject* obj_api_intern(const char* utf8) noexcept;

}  // namespace inkmere::runtime
