// A collection of model objects that iterates through the generic
// enumerables (ItemList): digital signatures, persons, VBA modules and
// references, task panes and the web-extension collections; and the list
// members they share.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "model/entries.h"
#include "model/items.h"

namespace standin::interop::model {

class ObjectList : public StoredItemList<ObjectList> {
public:
    using StoredItemList::StoredItemList;
    const auto& stored() const { return objects; }
    std::vector<ObjectPtr> objects;
};
using ObjectListPtr = std::shared_ptr<ObjectList>;

inline std::shared_ptr<ObjectList> new_object_list(const char* type_name) {
    return std::make_shared<ObjectList>(type_name);
}

// The members, over the list behind `self`; a call on another object answers neutrally.
inline Result object_list_count(const Call& call) {
    auto list = self_model<ObjectList>(call);
    return int_result(list ? static_cast<int32_t>(list->objects.size()) : 0);
}

inline Result object_list_item(const Call& call) {
    auto list = self_model<ObjectList>(call);
    return item_result(list ? list->objects : std::vector<ObjectPtr>{}, call[0].i32);
}

// btp_SqSetItem: 0 done, 2 for an index outside the list.
inline Result object_list_set_item(const Call& call) {
    Result r;
    r.kind = ResultKind::kI32;
    auto list = self_model<ObjectList>(call);
    ObjectPtr value;
    if (!list || !arg_object(call[1], value)) {
        r.i32 = -1;
        return r;
    }
    const int32_t index = call[0].i32;
    if (index < 0 || static_cast<std::size_t>(index) >= list->objects.size()) {
        r.i32 = c::kStatusIndexOutOfRange;
        return r;
    }
    list->objects[static_cast<std::size_t>(index)] = std::move(value);
    r.i32 = 0;
    return r;
}

inline Result object_list_add(const Call& call) {
    auto list = self_model<ObjectList>(call);
    ObjectPtr value;
    if (list && arg_object(call[0], value)) list->objects.push_back(std::move(value));
    return void_result();
}

inline Result object_list_clear(const Call& call) {
    if (auto list = self_model<ObjectList>(call)) list->objects.clear();
    return void_result();
}

inline Result object_list_remove_at(const Call& call) {
    if (auto list = self_model<ObjectList>(call)) erase_entry(list->objects, call[0].i32, kIndexOutOfRangeText);
    return void_result();
}

// Remove(item): whether it was there (the first occurrence goes).
inline bool object_list_remove_object(const Call& call) {
    auto list = self_model<ObjectList>(call);
    ObjectPtr value;
    if (!list || !arg_object(call[0], value)) return false;
    auto at = std::find(list->objects.begin(), list->objects.end(), value);
    if (at == list->objects.end()) return false;
    list->objects.erase(at);
    return true;
}

inline Result object_list_contains(const Call& call) {
    auto list = self_model<ObjectList>(call);
    ObjectPtr value;
    if (!list || !arg_object(call[0], value)) return int_result(0);
    return int_result(std::find(list->objects.begin(), list->objects.end(), value) != list->objects.end() ? 1 : 0);
}

}  // namespace standin::interop::model
