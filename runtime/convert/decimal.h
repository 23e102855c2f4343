// Decimal values: the 96-bit .NET decimal from a decimal.Decimal or its
// DecimalTuple (rounded half to even over every dropped digit), and a
// Decimal from a .NET decimal with its scale kept.
#pragma once

#include "runtime/core/python.h"

#include <cstdint>

#include "inkmere/contract/dates.h"

namespace inkmere::runtime {

// A DecimalTuple instance is used as it is, a Decimal through its as_tuple();
// anything else is TypeError "can't build Decimal from '%s'". 1, or 0.
int32_t unbox_decimal(PyObject* object, contract::NetDecimal* out) noexcept;
// No type test: any object with the DecimalTuple's fields. 1, or 0.
int32_t unbox_decimal_tuple(PyObject* tuple, contract::NetDecimal* out) noexcept;
// A new Decimal, or null with an error set. The record is scratch space: its
// magnitude fields are zero on return.
PyObject* box_decimal(contract::NetDecimal* value) noexcept;

// The decimal of (sign, digits, exponent): 1, or 0 with an error set. A
// malformed tuple (sign other than 0 or 1, a digit outside 0-9 or not an int,
// digits that are not a tuple) is refused with TypeError or ValueError.
int net_decimal_from_tuple(PyObject* tuple, contract::NetDecimal* out) noexcept;

}  // namespace inkmere::runtime
