// Collections of the model's own objects (bookmarks, revisions, styles,
// borders, tab stops, text columns): the items they show now, item access
// by position, and the generic enumerables that iterate them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace standin::interop::model {

// A collection whose items the generic enumerables hand out; a snapshot is
// taken when an enumerator is made.
class ItemList : public ModelObject {
public:
    using ModelObject::ModelObject;
    virtual std::vector<ObjectPtr> items() const = 0;
    // Count and [i] ask these once a call: a list that keeps its items
    // answers in place (item_in), since a snapshot per call makes reading
    // every item quadratic. The defaults take one, for lists that make their
    // items when asked.
    virtual std::size_t size() const { return items().size(); }
    virtual ObjectPtr item(std::size_t index) const;  // null outside the list
};

// The item at `index` of a list's own container, null outside it.
template <typename Items>
ObjectPtr item_in(const Items& items, std::size_t index) {
    return index < items.size() ? ObjectPtr(items[index]) : nullptr;
}

// A list whose items are a container it keeps, which Self gives by a
// `stored()` of its own: items, count and [i] read that container in place.
template <class Self>
class StoredItemList : public ItemList {
public:
    using ItemList::ItemList;
    std::vector<ObjectPtr> items() const override {
        const auto& stored = self().stored();
        return {stored.begin(), stored.end()};
    }
    std::size_t size() const override { return self().stored().size(); }
    ObjectPtr item(std::size_t index) const override { return item_in(self().stored(), index); }

private:
    const Self& self() const { return static_cast<const Self&>(*this); }
};

// btp_SqGetItem over a list of objects: status 0 with a new handle, 2 for
// an index outside the list (a negative one included), -1 out of memory.
Result item_result(const std::vector<ObjectPtr>& items, int32_t index);
Result item_result(const ItemList& list, int32_t index);
// The same for the item a list found at the index: null outside the list.
Result item_result(const ObjectPtr& item);

// Names (of bookmarks, of styles) compare without regard to the case of
// ASCII letters.
bool same_name(std::u16string_view a, std::u16string_view b) noexcept;

// Hash and equality of names as same_name compares them, for maps looked
// up by a view of the name.
struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view name) const noexcept;
};
struct SameName {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept { return same_name(a, b); }
};

// The items as a .NET array (ToArray).
Result array_result(const std::vector<ObjectPtr>& items);

}  // namespace standin::interop::model
