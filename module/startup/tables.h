// The row types of the tables that tools/bindgen writes from the API
// catalogue (bindgen/catalogue.h in the build tree). Start-up walks them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/convert/sequences.h"
#include "runtime/core/python.h"
#include "module/startup/registrars.h"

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
    bool byte_width = false;    // its helpers pass unsigned bytes, not 32-bit values
};

// A bound class: its static type (readied, marked and added at start-up) and
// the static properties its registrar puts into the type's dictionary.
struct ClassRow {
    PyTypeObject* type;
    const char* name;             // the attribute name in its module
    std::size_t module;
    const PyGetSetDef* static_properties;
    std::size_t static_property_count;
    // A generic sequence type's readiness check, with which the collection
    // parameter converters learn the type once it is added (null otherwise).
    runtime::WrapperStateCheck sequence_check = nullptr;
    // The methods with a class form and an instance form, installed as
    // descriptors after the static properties.
    const MixedMethod* mixed_methods = nullptr;
    std::size_t mixed_method_count = 0;
    // An interface's class form or a generic wrapper: its instances may be
    // objects of any class that implements it. Every other class's
    // instances are objects of that class or of a class derived from it.
    bool interface_form = false;
};

// A callback interface: its heap type is made at start-up and kept in `slot`.
struct InterfaceRow {
    PyObject* (*make)(PyObject* module);  // new reference, or null with the error set
    PyTypeObject** slot;
    const char* name;
    const char* full_name;
    std::size_t module;
};

// One step of the registration order.
enum class TypeRowKind : uint8_t { kEnum, kClass, kInterface };
struct TypeRow {
    TypeRowKind kind;
    std::size_t index;  // into kEnumRows, kClassRows or kInterfaceRows
};

}  // namespace inkmere::module
