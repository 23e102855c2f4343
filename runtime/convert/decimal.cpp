/*
 * Converts both ways between Python's decimal objects and the 96-bit .NET decimal, held as three
 * 32-bit magnitude parts and a flags word. Incoming values are reduced to sign, digits and
 * exponent, and net_decimal_from_tuple does the arithmetic for both unbox entry points, in 128
 * bits so that a 29-digit candidate above the limit can be built and then rejected. Outgoing
 * values are split into digits by repeated division and handed to the Decimal class. Conversions
 * into .NET return 1, or 0 with a Python error set.
 */
#include "runtime/convert/decimal.h"

#include <climits>

#include "runtime/imports/imports.h"
#include "runtime/names/interned_names.h"

namespace inkmere::runtime {
namespace {

using contract::NetDecimal;
using u128 = unsigned __int128;

constexpr u128 kMaxMagnitude = (u128{1} << 96) - 1;
constexpr int64_t kMaxDigits = 29;  // 2^96 - 1 has 29 digits

int too_large() noexcept {
    PyErr_SetString(PyExc_OverflowError, "value too large for .Net decimal");
    return 0;
}

int malformed_digits() noexcept {
    PyErr_SetString(PyExc_ValueError, "coefficient must be a tuple of digits");
    return 0;
}

// The exponent as a 64-bit value, or 0 with the error for the special values
// and for anything that is not an int. Exponents beyond 64 bits are clamped:
// they round to zero or overflow all the same.
int read_exponent(PyObject* tuple, int64_t* exponent) noexcept {
    Ref value(PyObject_GetAttr(tuple, interned.exponent));
    if (!value) return 0;
    if (PyUnicode_Check(value.get())) {
        if (PyUnicode_CompareWithASCIIString(value.get(), "F") == 0) {
            PyErr_Format(PyExc_OverflowError, "value too large for .Net '%s'", "Decimal");
        } else if (PyUnicode_CompareWithASCIIString(value.get(), "n") == 0 ||
                   PyUnicode_CompareWithASCIIString(value.get(), "N") == 0) {
            PyErr_SetString(PyExc_OverflowError, "value is not a number");
        } else {
            PyErr_Format(PyExc_TypeError, "can't build '%s' from exponent value '%U'", "Decimal", value.get());
        }
        return 0;
    }
    if (!PyLong_Check(value.get())) {
        PyErr_Format(PyExc_TypeError, "unknown exponent type '%s'", Py_TYPE(value.get())->tp_name);
        return 0;
    }
    int sign = 0;
    // A value beyond 64 bits is reported through sign without an error, and -1 is also a
    // legitimate exponent, so only PyErr_Occurred tells a failure apart.
    long long e = PyLong_AsLongLongAndOverflow(value.get(), &sign);
    if (e == -1 && PyErr_Occurred()) return 0;
    // Within 2^62 either way, the later -e and n + e cannot overflow int64_t.
    constexpr int64_t kClamp = int64_t{1} << 62;
    if (sign != 0) e = sign > 0 ? kClamp : -kClamp;
    *exponent = e < -kClamp ? -kClamp : (e > kClamp ? kClamp : e);
    return 1;
}

int read_sign(PyObject* tuple, int32_t* sign) noexcept {
    Ref value(PyObject_GetAttr(tuple, interned.sign));
    if (!value) return 0;
    // A non-int becomes -1, the same result as an int too big for long, so one test refuses both;
    // PyErr_Clear drops the overflow error first.
    long s = PyLong_Check(value.get()) ? PyLong_AsLong(value.get()) : -1;
    if (s != 0 && s != 1) {
        PyErr_Clear();
        PyErr_SetString(PyExc_ValueError, "sign must be an integer with the value 0 or 1");
        return 0;
    }
    *sign = static_cast<int32_t>(s);
    return 1;
}

int digit_at(PyObject* const* items, Py_ssize_t i) noexcept { return static_cast<int>(PyLong_AsLong(items[i])); }

}  // namespace

int net_decimal_from_tuple(PyObject* tuple, NetDecimal* out) noexcept {
    int64_t e = 0;
    int32_t sign = 0;
    if (!read_exponent(tuple, &e) || !read_sign(tuple, &sign)) return 0;
    Ref digits(PyObject_GetAttr(tuple, interned.digits));
    if (!digits) return 0;
    // A list passes as well as a tuple: PySequence_Fast_ITEMS reads the storage of these two types
    // directly and would misread another object.
    if (!PyTuple_Check(digits.get()) && !PyList_Check(digits.get())) return malformed_digits();

    // Every digit is checked; leading zeros do not count, and the last
    // non-zero digit tells whether anything beyond a rounding 5 is dropped.
    PyObject* const* items = PySequence_Fast_ITEMS(digits.get());
    Py_ssize_t count = PySequence_Fast_GET_SIZE(digits.get());
    Py_ssize_t lead = -1, last_nonzero = -1;
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (!PyLong_Check(items[i])) return malformed_digits();
        long d = PyLong_AsLong(items[i]);
        if (d < 0 || d > 9) {
            PyErr_Clear();
            return malformed_digits();
        }
        if (d != 0) {
            if (lead < 0) lead = i;
            last_nonzero = i;
        }
    }
    *out = NetDecimal{0, 0, 0, 0};
    if (lead < 0) return 1;  // a zero keeps neither sign nor scale

    const int64_t n = count - lead;
    // Past this test the scale below cannot go negative. 1E+28 gives 1 + 28 = 29 and goes on;
    // 1E+29 is refused before any multiplication.
    if (n + e > kMaxDigits) return too_large();  // more integer digits than 2^96 has
    // The finest scale that the exponent asks for, within 28 places and 29 digits.
    int64_t scale = e >= 0 ? 0 : (-e < contract::kDecimalMaxScale ? -e : contract::kDecimalMaxScale);
    if (scale > kMaxDigits - n - e) scale = kMaxDigits - n - e;

    // A magnitude above 96 bits is rebuilt from the digits with one place fewer, so nothing is
    // rounded twice. 8.0000000000000000000000000001 exceeds the limit at scale 28 and becomes 8 *
    // 10^27 at scale 27; 28 digits fit.
    for (;; --scale) {
        const int64_t shift = e + scale;  // > 0 only when scale is 0
        // Leading digits that survive. 6E-29 at scale 28 has shift -1 and kept 0, so the 6 itself
        // is the rounding digit and the magnitude becomes 1; 5E-29 ties to even and stays 0. A
        // negative count leaves 0 without rounding.
        const int64_t kept = shift >= 0 ? n : n - (-shift);
        u128 magnitude = 0;
        for (int64_t i = 0; i < kept && i < n; ++i) magnitude = magnitude * 10 + digit_at(items, lead + i);
        for (int64_t i = 0; i < shift; ++i) magnitude *= 10;
        if (kept >= 0 && kept < n) {
            // Half to even over every dropped digit.
            int rounding = digit_at(items, lead + kept);
            bool beyond = last_nonzero > lead + kept;
            if (rounding > 5 || (rounding == 5 && (beyond || (magnitude & 1) != 0))) ++magnitude;
        }
        if (magnitude <= kMaxMagnitude) {
            // The record is still all zero here, so -1E-40 gives plain zero without sign or scale.
            if (magnitude == 0) return 1;
            out->lo = static_cast<uint32_t>(magnitude);
            out->mid = static_cast<uint32_t>(magnitude >> 32);
            out->hi = static_cast<uint32_t>(magnitude >> 64);
            out->flags = (sign != 0 ? contract::kDecimalSignBit : 0u) |
                         (static_cast<uint32_t>(scale) << contract::kDecimalScaleShift);
            return 1;
        }
        if (scale == 0) return too_large();
    }
}

int32_t unbox_decimal_tuple(PyObject* tuple, NetDecimal* out) noexcept { return net_decimal_from_tuple(tuple, out); }

int32_t unbox_decimal(PyObject* object, NetDecimal* out) noexcept {
    Ref tuple_type(import_attr(interned.decimal_module, interned.DecimalTuple));
    if (!tuple_type) return 0;
    int is_tuple = PyObject_IsInstance(object, tuple_type.get());
    if (is_tuple < 0) return 0;
    if (is_tuple) return net_decimal_from_tuple(object, out);
    Ref decimal_type(import_attr(interned.decimal_module, interned.Decimal));
    if (!decimal_type) return 0;
    int is_decimal = PyObject_IsInstance(object, decimal_type.get());
    if (is_decimal < 0) return 0;
    if (!is_decimal) {
        PyErr_Format(PyExc_TypeError, "can't build Decimal from '%s'", Py_TYPE(object)->tp_name);
        return 0;
    }
    Ref tuple(PyObject_CallMethodObjArgs(object, interned.as_tuple, nullptr));
    if (!tuple) return 0;
    return net_decimal_from_tuple(tuple.get(), out);
}

PyObject* box_decimal(NetDecimal* value) noexcept {
    // Least significant digit first; the magnitude is divided in place.
    char digits[kMaxDigits];
    int count = 0;
    // Runs at least once, so zero yields the digit 0 rather than an empty tuple.
    do {
        uint64_t rest = 0;
        for (uint32_t* part : {&value->hi, &value->mid, &value->lo}) {
            // Long division from the high part down: rest is at most 9, so current stays below 10
            // * 2^32 and the quotient fits 32 bits.
            uint64_t current = (rest << 32) | *part;
            *part = static_cast<uint32_t>(current / 10);
            rest = current % 10;
        }
        digits[count++] = static_cast<char>(rest);
    } while ((value->lo | value->mid | value->hi) != 0);

    Ref tuple(PyTuple_New(count));
    if (!tuple) return nullptr;
    for (int i = 0; i < count; ++i) {
        PyObject* digit = PyLong_FromLong(digits[count - 1 - i]);
        if (digit == nullptr) return nullptr;
        PyTuple_SET_ITEM(tuple.get(), i, digit);
    }
    Ref type(import_attr(interned.decimal_module, interned.Decimal));
    if (!type) return nullptr;
    int sign = (value->flags & contract::kDecimalSignBit) != 0 ? 1 : 0;
    int exponent = -static_cast<int>((value->flags >> contract::kDecimalScaleShift) & 0xFF);
    // The doubled parentheses pass one tuple argument instead of three: lo 120 with scale 2
    // becomes Decimal((0, (1, 2, 0), -2)), that is 1.20.
    return PyObject_CallFunction(type.get(), "((iOi))", sign, tuple.get(), exponent);
}

}  // namespace inkmere::runtime
