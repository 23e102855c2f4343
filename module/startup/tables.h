// The row types of the tables that tools/bindgen writes from the API
// catalogue (bindgen/catalogue.h in the build tree). Start-up walks them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/python.h"

namespace inkmere::module {

struct SubmoduleRow {
    PyModuleDef* definition;  // m_name is the full dotted name
    std::size_t parent;       // the parent's row, or generated::kPackageModule
    const char* short_name;   // the attribute name in the parent
    const char* package;      // __package__
    bool has_path;            // gets __path__ = []
};

struct EnumMember {
    const char* name;
    int64_t value;  // a signed 32-bit value, or an unsigned one for the unsigned enumerations
};

enum class EnumBase : uint8_t { kIntEnum, kIntFlag };

struct EnumRow {
    const char* name;       // the .NET name: class name and attribute name
    const char* full_name;  // the module's full name and the class name
    std::size_t module;     // the module's row, or generated::kPackageModule
    EnumBase base;
    const EnumMember* members;  // in .NET order
    std::size_t count;
    const char* wrapper_class;  // the .NET wrapper class that binds its helpers
};

}  // namespace inkmere::module
