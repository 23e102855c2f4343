// What the stand-in's .NET side uses to read what Python lends it: the
// element accessors of the registered GenericCallbacks table, and the
// clearing of the IndexError that ends a lent list or sequence (.NET
// catches and handles that one itself).
#pragma once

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

}  // namespace standin::interop
