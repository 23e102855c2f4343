// The model's reading of the container parameters .NET receives lent from
// Python (a list as kind 2, another sized sequence as kind 3) or bound (a
// handle to an array): element by element through the element accessors of
// GenericCallbacks, honouring their codes and releasing each object slot.
//
// Control surface (tests, through ctypes.PyDLL):
//   const char* standin_last_lent_items()
//          the items DocumentBuilder.InsertComboBox last read, joined by '|',
//          after "list:", "sequence:" or "array:" (how they came), or
//          "failed:" with the items read before the failure

#include <string>
#include <vector>

#include "../collections.h"
#include "model.h"
#include "fields.h"
#include "../lent_access.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop::model {
namespace {

std::string last_items;

std::string utf8_of(const c::PyStrView& view) {
    std::string out;
    for (int32_t i = 0; i < view.length; ++i) append_utf8(out, code_point_at(view, i));
    return out;
}

// The strings of a lent list or sequence until the accessor answers -2;
// false when it answered another failure (its error stays pending).
bool read_strings(const ObjectRef& ref, std::vector<std::string>& out, std::vector<std::u16string>& texts) {
    return for_each_lent_string(ref, [&](const c::PyStrView& view) {
        out.push_back(view.length < 0 ? "None" : utf8_of(view));
        texts.push_back(text_of(&view));
    });
}

// The items read are noted for tests, then the form field is made of them.
const Impls insert_combo_box_items{{"DocumentBuilder::call_000_InsertComboBox"}, [](const Call& call) {
    std::vector<std::string> items;
    std::vector<std::u16string> texts;
    std::string how;
    bool ok = true;
    const ObjectRef* ref = call.count > 1 ? call[1].ref : nullptr;
    try {
        if (ref != nullptr && (ref->kind == c::kRefLentObject || ref->kind == 3)) {
            how = ref->kind == c::kRefLentObject ? "list:" : "sequence:";
            ok = read_strings(*ref, items, texts);
        } else if (ref != nullptr && ref->value != nullptr) {
            how = "array:";
            if (auto array = std::dynamic_pointer_cast<Collection>(object_of(ref->value))) {
                for (const Element& e : array->items) {
                    const bool text = e.kind() == Element::Kind::kStr;
                    items.push_back(text ? "str" : "None");
                    texts.push_back(text ? e.text() : std::u16string());
                }
            }
        }
        std::string joined = ok ? how : "failed:";
        for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? "|" : "") + items[i];
        last_items = std::move(joined);
    } catch (...) {
        raise_out_of_memory();
        return neutral(call);
    }
    if (!ok) return neutral(call);
    return insert_combo_box(call, std::move(texts));
}};

}  // namespace
}  // namespace standin::interop::model

STANDIN_EXPORT const char* standin_last_lent_items() { return standin::interop::model::last_items.c_str(); }
