/*
 * Interns a fixed list of names as Python strings and builds from them the null-terminated paths
 * of the sibling types. intern_generated_names must succeed before sibling_type_ref gives anything
 * but null. The paths share the string pointers held in generated_names.
 */
#include "module/names/generated_names.h"

#include <atomic>
#include <iterator>

namespace inkmere::module {
namespace {

#define INKMERE_GENERATED_NAME_TEXT(name) #name,

// In interning order; the enumeration of the header follows it.
constexpr const char* kGeneratedNameTexts[] = {
    "ardvel.tolvane", "ardvel.pravik", "ardvel.sindle",
    "Type", "Color", "Object", "Enum", "RectangleF", "Size", "Rectangle", "SizeF", "PointF", "Point",
    INKMERE_INTERFACE_NAMES_root(INKMERE_GENERATED_NAME_TEXT)
    INKMERE_INTERFACE_NAMES_drawing_charts(INKMERE_GENERATED_NAME_TEXT)
    INKMERE_INTERFACE_NAMES_fields(INKMERE_GENERATED_NAME_TEXT)
    INKMERE_INTERFACE_NAMES_layout(INKMERE_GENERATED_NAME_TEXT)
    INKMERE_INTERFACE_NAMES_loading(INKMERE_GENERATED_NAME_TEXT)
    INKMERE_INTERFACE_NAMES_mailmerging(INKMERE_GENERATED_NAME_TEXT)
    INKMERE_INTERFACE_NAMES_markup(INKMERE_GENERATED_NAME_TEXT)
    INKMERE_INTERFACE_NAMES_replacing(INKMERE_GENERATED_NAME_TEXT)
    INKMERE_INTERFACE_NAMES_saving(INKMERE_GENERATED_NAME_TEXT)
    INKMERE_INTERFACE_NAMES_shaping(INKMERE_GENERATED_NAME_TEXT)
};
// Catches a differing count only; a swapped pair would still compile and give wrong names.
static_assert(std::size(kGeneratedNameTexts) == kGeneratedNameCount);

// The position here is the index that sibling_type_ref takes: 0 leads to "ardvel.pravik", "Color",
// null.
constexpr GeneratedName kSiblingTypeNames[kSiblingTypeRefCount] = {
    kName_Color, kName_RectangleF, kName_Size, kName_Rectangle, kName_SizeF, kName_PointF, kName_Point,
};

// These pointers add no references of their own, so the entries of generated_names must stay
// alive.
PyObject* sibling_type_paths[kSiblingTypeRefCount][3] = {};
std::atomic<bool> sibling_type_paths_published{false};

}  // namespace

TypePath sibling_type_ref(std::size_t index) noexcept {
    // The acquire load pairs with the release store in intern_generated_names, so a reader that
    // sees true also sees complete paths.
    if (index >= kSiblingTypeRefCount || !sibling_type_paths_published.load(std::memory_order_acquire)) {
        return nullptr;
    }
    return sibling_type_paths[index];
}

bool intern_generated_names() noexcept {
    for (std::size_t i = 0; i < kGeneratedNameCount; ++i) {
        // Names already interned are skipped, so a call after a failure resumes where the last one
        // stopped.
        if (generated_names[i] != nullptr) continue;
        generated_names[i] = PyUnicode_InternFromString(kGeneratedNameTexts[i]);
        // The Python error set by the failed call is left pending for the caller.
        if (generated_names[i] == nullptr) return false;
    }
    if (!sibling_type_paths_published.load(std::memory_order_acquire)) {
        for (std::size_t i = 0; i < kSiblingTypeRefCount; ++i) {
            sibling_type_paths[i][0] = generated_names[kName_ardvel_pravik];
            sibling_type_paths[i][1] = generated_names[kSiblingTypeNames[i]];
            sibling_type_paths[i][2] = nullptr;
        }
        sibling_type_paths_published.store(true, std::memory_order_release);
    }
    return true;
}

}  // namespace inkmere::module
