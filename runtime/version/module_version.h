// _ModuleVersionType: four 32-bit numbers and the version text.
#pragma once

#include "runtime/core/python.h"

#include <array>
#include <cstdint>

#include "inkmere/contract/python_layouts.h"

namespace inkmere::runtime {

using contract::VersionRecord;
using RequiredVersion = std::array<int32_t, 4>;  // major, minor, patch, sub

extern PyTypeObject ModuleVersionType;

// A new _ModuleVersionType instance, or null with an error set.
PyObject* new_module_version(int32_t major, int32_t minor, int32_t patch, int32_t sub, const char* text) noexcept;

// -1 when `required` is lower than the record, 0 when equal, 1 when higher.
int compare_version(const RequiredVersion& required, const VersionRecord& found) noexcept;

// The object as a version record when it has that layout: the module's own
// type, or a static (non-heap) type named "..._ModuleVersionType" at least as
// large as the record, not variable-sized, whose text is a str. Null otherwise.
const VersionRecord* as_version_record(PyObject* object) noexcept;

}  // namespace inkmere::runtime
