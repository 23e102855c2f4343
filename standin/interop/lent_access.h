// What the stand-in's .NET side uses to read what Python lends it: the
// element accessors of the registered GenericCallbacks table, and the
// clearing of the IndexError that ends a lent list or sequence (.NET
// catches and handles that one itself).
#pragma once

#include "inkmere/contract/static_callbacks.h"
#include "interop.h"

namespace standin::interop {

// Accessor `entry` of GenericCallbacks as its function type; null when the
// tables are not registered or there is no such entry.
template <typename Fn = const void*>
Fn element_accessor(int entry) noexcept {
    const auto* table = callbacks().generic_callbacks;
    if (table == nullptr || entry < 0 || entry >= inkmere::contract::kGenericCallbackCount) return nullptr;
    return *static_cast<const Fn*>(table->element_records[entry]);
}

// Entry `index` of StaticCallbacks sub-table `sub_table` as its function
// type; null when the tables are not registered.
template <typename Fn>
Fn static_callback(int sub_table, int index) noexcept {
    const auto* table = callbacks().static_callbacks;
    if (table == nullptr || table->sub_tables[sub_table] == nullptr) return nullptr;
    return inkmere::contract::static_entry<Fn>(table, sub_table, index);
}

// Takes the pending Python error; true when there was one to take.
inline bool clear_pending_error() noexcept {
    auto format = callbacks().format_pending_error;
    if (format == nullptr) return false;
    PyObject* owner = nullptr;
    inkmere::contract::PyStrView text{-1, 1, nullptr};
    if (format(&owner, &text) != 0) return false;
    if (owner != nullptr) release(owner);
    return true;
}

// GenericCallbacks entries that read the strings of a lent list and of a
// lent sequence.
inline constexpr int kLentStringListItem = 19, kLentStringSequenceItem = 40;

// Hands each string of a lent list (kind 2) or other sequence (kind 3) to
// `each` (None as a view of length -1; the view lives during that call only)
// until the accessor answers -2, the end; false when the accessors are not
// registered or one answered another failure (its error stays pending).
template <typename Each>
bool for_each_lent_string(const ObjectRef& ref, Each&& each) {
    using ListItemFn = int32_t (*)(PyObject*, int32_t, void*);
    using SequenceItemFn = int32_t (*)(PyObject*, int32_t, PyObject**, void*);
    auto* object = static_cast<PyObject*>(ref.value);
    const bool list = ref.kind == inkmere::contract::kRefLentObject;
    const void* entry = element_accessor(list ? kLentStringListItem : kLentStringSequenceItem);
    if (entry == nullptr) return false;
    for (int32_t i = 0;; ++i) {
        inkmere::contract::PyStrView view{-1, 0, nullptr};
        PyObject* slot = nullptr;
        const int32_t code =
            list ? reinterpret_cast<ListItemFn>(const_cast<void*>(entry))(object, i, &view)
                 : reinterpret_cast<SequenceItemFn>(const_cast<void*>(entry))(object, i, &slot, &view);
        if (code == -2) return clear_pending_error();  // the end: the IndexError is .NET's to clear
        if (code != 0) return false;
        each(view);
        if (slot != nullptr) release(slot);  // the view pointed into it until now
    }
}

}  // namespace standin::interop
