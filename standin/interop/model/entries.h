// Taking an entry out of a collection by position, which the model's
// collections share: an index outside the entries raises .NET's
// ArgumentOutOfRangeException with the collection's own message and leaves
// the entries as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"

namespace standin::interop::model {

// The message of List<T> for an index outside it.
constexpr const char* kIndexOutOfRangeText =
    "Index was out of range. Must be non-negative and less than the size of the collection. (Parameter 'index')";

inline void raise_index_out_of_range() {
    raise("System.ArgumentOutOfRangeException", std::string(kIndexOutOfRangeText));
}

// True when `index` is that of an entry; otherwise raises with `message`.
inline bool entry_index(std::size_t size, int32_t index, const char* message) {
    if (index >= 0 && static_cast<std::size_t>(index) < size) return true;
    raise("System.ArgumentOutOfRangeException", std::string(message));
    return false;
}
template <typename T>
bool entry_index(const std::vector<T>& entries, int32_t index, const char* message) {
    return entry_index(entries.size(), index, message);
}

// RemoveAt: true when the entry was there and is gone.
template <typename T>
bool erase_entry(std::vector<T>& entries, int32_t index, const char* message) {
    if (!entry_index(entries, index, message)) return false;
    entries.erase(entries.begin() + index);
    return true;
}

}  // namespace standin::interop::model
