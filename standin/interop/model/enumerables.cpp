// The model's item lists (model/items.h): item access, names, arrays, and
// the enumeration that the generic enumerables of their suffixes hand out.

#include <cstddef>
#include <string>

#include "collections.h"
#include "model/items.h"
#include "model/nodes.h"

namespace standin::interop::model {

// A negative index becomes a null item before the cast, since -1 as a size_t would be a huge
// position; the null then ends in the out-of-range status.
Result item_result(const std::vector<ObjectPtr>& items, int32_t index) {
    return item_result(index >= 0 ? item_in(items, static_cast<std::size_t>(index)) : nullptr);
}

Result item_result(const ItemList& list, int32_t index) {
    return item_result(index >= 0 ? list.item(static_cast<std::size_t>(index)) : nullptr);
}

ObjectPtr ItemList::item(std::size_t index) const { return item_in(items(), index); }

// A null item gives the out-of-range status with no exception raised here, while a handle that
// can't be made raises out of memory and gives -1.
Result item_result(const ObjectPtr& item) {
    Result r;
    r.kind = ResultKind::kI32;
    if (!item) {
        r.i32 = c::kStatusIndexOutOfRange;
        return r;
    }
    r.out_handle = new_handle(item);
    if (r.out_handle == nullptr) {
        raise_out_of_memory();
        r.i32 = -1;
    }
    return r;
}

// Folds only A to Z, exactly as same_name does: names that compare equal must hash equal, or a
// hashed lookup would miss them.
std::size_t FoldedHash::operator()(std::u16string_view name) const noexcept {
    std::size_t hash = 14695981039346656037ull;  // FNV-1a
    for (char16_t ch : name) {
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
        hash = (hash ^ ch) * 1099511628211ull;
    }
    return hash;
}

// "Ab" matches "aB", but letters outside ASCII must be identical. The size check also keeps b[i]
// in range.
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

int32_t items_get_enumerator(NetHandle self, ObjectRef* out) noexcept {
    if (out == nullptr) return -1;
    *out = ObjectRef{c::kRefHandle, nullptr};
    ObjectPtr object = self_object(self);
    if (!object) return -1;
    try {
        // The enumerator owns this copy, so entries added to or removed from the list later don't
        // change a running enumeration. An object that is no ItemList enumerates as empty.
        std::vector<ObjectPtr> items;
        if (auto list = std::dynamic_pointer_cast<ItemList>(object)) items = list->items();
        out->value = new_handle(std::make_shared<EnumeratorObject>("System.Collections.IEnumerator", std::move(items)));
    } catch (...) {
    }
    // The value was nulled at the start, so a throw swallowed above and a failed handle both end
    // here.
    if (out->value == nullptr) {
        raise_out_of_memory();
        return -1;
    }
    return 0;
}

}  // namespace standin::interop::model
