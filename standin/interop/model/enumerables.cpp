// The generic enumerable and enumerator classes of the element suffixes
// whose collections are the model's item lists (model/items.h).

#include <cstddef>
#include <string>

#include "collections.h"
#include "model/items.h"
#include "model/nodes.h"

namespace standin::interop::model {

Result item_result(const std::vector<ObjectPtr>& items, int32_t index) {
    Result r;
    r.kind = ResultKind::kI32;
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        r.i32 = c::kStatusIndexOutOfRange;
        return r;
    }
    r.out_handle = new_handle(items[static_cast<std::size_t>(index)]);
    if (r.out_handle == nullptr) {
        raise_out_of_memory();
        r.i32 = -1;
    }
    return r;
}

bool same_name(std::u16string_view a, std::u16string_view b) noexcept {
    auto lower = [](char16_t ch) { return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch - u'A' + u'a') : ch; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

Result array_result(const std::vector<ObjectPtr>& items) {
    auto array = std::make_shared<Collection>("System.Array");
    array->items.reserve(items.size());
    for (const ObjectPtr& item : items) array->items.push_back(Element::of_object(item));
    return handle_result(std::move(array));
}

namespace {

int32_t get_enumerator(NetHandle self, ObjectRef* out) noexcept {
    if (out == nullptr) return -1;
    *out = ObjectRef{c::kRefHandle, nullptr};
    ObjectPtr object = self_object(self);
    if (!object) return -1;
    try {
        std::vector<ObjectPtr> items;
        if (auto list = std::dynamic_pointer_cast<ItemList>(object)) items = list->items();
        out->value = new_handle(std::make_shared<EnumeratorObject>("System.Collections.IEnumerator", std::move(items)));
    } catch (...) {
    }
    if (out->value == nullptr) {
        raise_out_of_memory();
        return -1;
    }
    return 0;
}

using GetEnumeratorShape = int32_t (*)(NetHandle self, ObjectRef* out);
using MoveNextShape = int32_t (*)(NetHandle enumerator, NetHandle* out);

// Borders, revisions, styles, bookmarks, revision groups, conditional styles.
constexpr const char* kSuffixes[] = {"5BBED5DC", "249BB844", "E82AFBB9", "C38E70EB", "BBF62DE8", "6628DEBE"};

ClassRegistration enumerable(const char* suffix) {
    const std::string name = std::string("SiApiEnumerable_") + suffix;
    const std::string full = "Ardvel.WrpGen.Generic." + name;
    if (left_unbound(name)) return ClassRegistration(full.c_str(), {});
    return ClassRegistration(full.c_str(), {member<GetEnumeratorShape>("GetEnumerator", get_enumerator)});
}

ClassRegistration enumerator(const char* suffix) {
    const std::string name = std::string("SiApiEnumerator_") + suffix;
    const std::string full = "Ardvel.WrpGen.Generic." + name;
    if (left_unbound(name)) return ClassRegistration(full.c_str(), {});
    return ClassRegistration(full.c_str(), {member<MoveNextShape>("MoveNext", enumerator_move_next_handle)});
}

const ClassRegistration registrations[] = {
    enumerable(kSuffixes[0]), enumerator(kSuffixes[0]), enumerable(kSuffixes[1]), enumerator(kSuffixes[1]),
    enumerable(kSuffixes[2]), enumerator(kSuffixes[2]), enumerable(kSuffixes[3]), enumerator(kSuffixes[3]),
    enumerable(kSuffixes[4]), enumerator(kSuffixes[4]), enumerable(kSuffixes[5]), enumerator(kSuffixes[5]),
};

}  // namespace

}  // namespace standin::interop::model
