// The enumeration types: real enum.IntEnum / enum.IntFlag classes made from
// the generated member tables, with their helper descriptors.
#pragma once

#include "module/startup/tables.h"
#include "runtime/core/python.h"

namespace inkmere::module {

// A new class for `row`, created in the module named `module_name`; null with
// an error set (ImportError -1020 when a helper cannot be stored).
PyObject* make_enum_type(const EnumRow& row, const char* module_name) noexcept;

}  // namespace inkmere::module
