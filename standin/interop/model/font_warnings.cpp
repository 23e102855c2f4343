// The fonts a save looks for: a run whose font the machine lacks is written
// in the default font, and the warning callback hears of each such font
// once per save as a FontSubstitutionWarningInfo (dispatch entry 18).

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "inkmere/contract/dispatch.h"
#include "model/callbacks.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

constexpr const char* kFontSubstitutionWarningName = "Ardvel.Inkmere.FontSubstitutionWarningInfo";
constexpr const char* kPhysicalFontInfoName = "Ardvel.Inkmere.Fonts.PhysicalFontInfo";
constexpr int32_t kWarningFontSubstitution = 131072;  // WarningType.FONT_SUBSTITUTION
constexpr int32_t kWarningSourceLayout = 1;           // WarningSource.LAYOUT
constexpr int32_t kDefaultFontRule = 5;               // FontSubstitutionReason.DEFAULT_FONT_SUBSTITUTION_RULE
constexpr std::u16string_view kDefaultFont = u"Times New Roman";

// The fonts of the machine the stand-in pretends to run on.
constexpr std::array<std::u16string_view, 6> kInstalledFonts = {u"Times New Roman", u"Arial", u"Courier New",
                                                                 u"Calibri", u"Cambria", u"Symbol"};

bool installed(std::u16string_view name) {
    for (std::u16string_view font : kInstalledFonts) {
        if (font == name) return true;
    }
    return false;
}

ObjectPtr new_substitution_warning(const std::u16string& requested, const PropertyBag& formatting) {
    auto info = std::make_shared<ModelObject>(kFontSubstitutionWarningName);
    auto resolved = std::make_shared<ModelObject>(kPhysicalFontInfoName);
    resolved->bag().set("FontFamilyName", Value::of_text(std::u16string(kDefaultFont)));
    info->bag().set("WarningType", Value::of_int(kWarningFontSubstitution));
    info->bag().set("Source", Value::of_int(kWarningSourceLayout));
    info->bag().set("Description", Value::of_text(u"Font '" + requested + u"' has not been found. Using '" +
                                                  std::u16string(kDefaultFont) + u"' font instead."));
    info->bag().set("Reason", Value::of_int(kDefaultFontRule));
    info->bag().set("RequestedFamilyName", Value::of_text(requested));
    info->bag().set("RequestedBold", Value::of_int(formatting.get("Bold").as_int() != 0 ? 1 : 0));
    info->bag().set("RequestedItalic", Value::of_int(formatting.get("Italic").as_int() != 0 ? 1 : 0));
    info->bag().set("ResolvedFont", Value::of_object(std::move(resolved)));
    return info;
}

}  // namespace

bool warn_of_missing_fonts(const DocumentPtr& doc) {
    const Value* set = doc->bag().find("WarningCallback");
    if (set == nullptr) return true;
    const Value callback = *set;  // a copy: the Python callback may replace it (and free the bag's)
    std::vector<std::u16string> missing;
    for (const NodePtr& n : doc->nodes(kNodeRun, true)) {
        const PropertyBag& formatting = *static_cast<const Run&>(*n).formatting();
        const std::u16string name = formatting.get("Name").text;
        if (name.empty() || installed(name) || std::find(missing.begin(), missing.end(), name) != missing.end()) {
            continue;
        }
        missing.push_back(name);
        ObjectPtr info = new_substitution_warning(name, formatting);
        if (callback.kind == Value::Kind::kPython) {
            if (!dispatch(c::kDispatchWarning, callback.python.get(), info)) return false;
        } else if (auto list = std::dynamic_pointer_cast<WarningList>(callback.object)) {
            list->items.push_back(std::move(info));
        }
    }
    return true;
}

}  // namespace standin::interop::model
