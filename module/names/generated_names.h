// The bindings' part of the interned names: the sibling packages' module and
// type names and the callback interfaces' method names, and the paths of the
// pravik drawing types. The method names of the catalogue's interfaces come
// from the generator (bindgen/names.h), namespace by namespace; the names of
// interfaces not in the catalogue yet follow their namespace's list here.
#pragma once

#include "runtime/core/python.h"

#include <cstddef>

#include "bindgen/names.h"

#define INKMERE_GENERATED_NAME_ENUM(name) kName_##name,

namespace inkmere::module {

enum GeneratedName : std::size_t {
    // Sibling packages.
    kName_ardvel_tolvane, kName_ardvel_pravik, kName_ardvel_sindle,
    // Sibling types.
    kName_Type, kName_Color, kName_Object, kName_Enum, kName_RectangleF, kName_Size, kName_Rectangle,
    kName_SizeF, kName_PointF, kName_Point,
    // Root callback interfaces.
    INKMERE_INTERFACE_NAMES_root(INKMERE_GENERATED_NAME_ENUM)
    // drawing.charts
    INKMERE_INTERFACE_NAMES_drawing_charts(INKMERE_GENERATED_NAME_ENUM)
    // fields
    INKMERE_INTERFACE_NAMES_fields(INKMERE_GENERATED_NAME_ENUM)
    // layout
    INKMERE_INTERFACE_NAMES_layout(INKMERE_GENERATED_NAME_ENUM)
    // loading
    INKMERE_INTERFACE_NAMES_loading(INKMERE_GENERATED_NAME_ENUM)
    // mailmerging
    INKMERE_INTERFACE_NAMES_mailmerging(INKMERE_GENERATED_NAME_ENUM)
    // markup
    INKMERE_INTERFACE_NAMES_markup(INKMERE_GENERATED_NAME_ENUM)
    // replacing
    INKMERE_INTERFACE_NAMES_replacing(INKMERE_GENERATED_NAME_ENUM)
    // saving
    INKMERE_INTERFACE_NAMES_saving(INKMERE_GENERATED_NAME_ENUM)
    // shaping
    INKMERE_INTERFACE_NAMES_shaping(INKMERE_GENERATED_NAME_ENUM)
    kGeneratedNameCount
};

// Borrowed references, filled once by intern_generated_names.
inline PyObject* generated_names[kGeneratedNameCount] = {};

// Indexes into sibling_type_refs.
enum SiblingTypeRef : std::size_t {
    kRef_Color, kRef_RectangleF, kRef_Size, kRef_Rectangle, kRef_SizeF, kRef_PointF, kRef_Point,
    kSiblingTypeRefCount
};

// One type path (package, type, end marker) per pravik drawing type; null
// until intern_generated_names has filled them.
using TypePath = PyObject* const*;
TypePath sibling_type_ref(std::size_t index) noexcept;

// Fills every empty name slot, then the type paths. False with the error set
// when a name cannot be created.
bool intern_generated_names() noexcept;

}  // namespace inkmere::module
