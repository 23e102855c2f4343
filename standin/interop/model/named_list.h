// Entries kept by name, in the order they were added: the document's
// variables and its property collections.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/items.h"

namespace standin::interop::model {

// Names compare as same_name compares them and are unique in a list; NameOf
// gives an entry's name. A removal leaves a hole in the slots instead of
// shifting the later entries. While there are holes a Fenwick tree over the
// live slots turns a position into a slot and back in O(log n); without
// them a slot is its position. Once the holes pass half the slots they are
// closed, so that every operation is O(log n) or O(1) amortized.
//
// The names are found through a table of cells (a part of the name's hash
// and its slot), probed in order from the hash: one cache miss a look-up
// where a node map takes two, which made a look-up among 10^5 names cost
// twice one among 10^4. A removed name's cell stays, marked, until the holes
// are closed: the cells in use are as many as the slots, at most half of them.
template <class Entry, class NameOf>
class NamedList {
public:
    std::size_t size() const noexcept { return slots_.size() - holes_; }

    const Entry* find(std::u16string_view name) const {
        const Cell* cell = cell_of(name);
        return cell != nullptr ? &*slots_[cell->slot] : nullptr;
    }
    Entry* find(std::u16string_view name) { return const_cast<Entry*>(std::as_const(*this).find(name)); }

    // The position of the entry of that name (a .NET index); -1 when there is none.
    int32_t index_of(std::u16string_view name) const {
        const Cell* cell = cell_of(name);
        return cell != nullptr ? static_cast<int32_t>(position_of(cell->slot)) : -1;
    }

    // The entry at a position below size().
    Entry& operator[](std::size_t position) { return *slots_[slot_at(position)]; }
    const Entry& operator[](std::size_t position) const { return *slots_[slot_at(position)]; }

    // Adds at the end an entry whose name is not in the list.
    Entry& push_back(Entry entry) {
        // What may fail comes first, so that a failure leaves the list as it was.
        std::vector<Cell> cells;
        if (cells_.size() < 2 * (slots_.size() + 1)) cells = free_cells(slots_.size() + 1);
        if (!tree_.empty()) grow_tree();
        try {
            slots_.push_back(std::move(entry));
        } catch (...) {
            if (!tree_.empty()) tree_.pop_back();
            throw;
        }
        if (cells.empty()) {
            place(slots_.size() - 1);
        } else {
            index_names(std::move(cells));
        }
        return *slots_.back();
    }

    // Whether an entry of that name was there (and is gone).
    bool remove(std::u16string_view name) {
        Cell* cell = cell_of(name);
        if (cell == nullptr) return false;
        free_slot(*cell);
        return true;
    }
    void remove_at(std::size_t position) {
        free_slot(*cell_of(NameOf{}(*slots_[slot_at(position)])));
    }
    void clear() {
        slots_.clear();
        holes_ = 0;
        cells_.clear();
        tree_.clear();
    }

    // f(entry) for every entry, in order.
    template <class F>
    void for_each(F&& f) const {
        for (const auto& slot : slots_) {
            if (slot) f(*slot);
        }
    }

private:
    struct Cell {
        uint32_t tag;   // the hash's upper half
        uint32_t slot;  // or kFree, kRemoved
    };
    static constexpr uint32_t kFree = UINT32_MAX;
    static constexpr uint32_t kRemoved = UINT32_MAX - 1;
    static uint32_t tag_of(std::size_t hash) noexcept { return static_cast<uint32_t>(uint64_t{hash} >> 32); }

    const Cell* cell_of(std::u16string_view name) const {
        if (cells_.empty()) return nullptr;
        const std::size_t hash = FoldedHash{}(name);
        const std::size_t mask = cells_.size() - 1;
        for (std::size_t c = hash & mask;; c = (c + 1) & mask) {  // a free cell ends every probe
            const Cell& cell = cells_[c];
            if (cell.slot == kFree) return nullptr;
            if (cell.slot != kRemoved && cell.tag == tag_of(hash) && same_name(NameOf{}(*slots_[cell.slot]), name)) {
                return &cell;
            }
        }
    }
    Cell* cell_of(std::u16string_view name) { return const_cast<Cell*>(std::as_const(*this).cell_of(name)); }
    void place(std::size_t slot) noexcept {
        const std::size_t hash = FoldedHash{}(NameOf{}(*slots_[slot]));
        const std::size_t mask = cells_.size() - 1;
        std::size_t c = hash & mask;
        while (cells_[c].slot != kFree) c = (c + 1) & mask;
        cells_[c] = Cell{tag_of(hash), static_cast<uint32_t>(slot)};
    }
    // A table for n slots: twice to four times as many cells, all free.
    static std::vector<Cell> free_cells(std::size_t n) {
        return std::vector<Cell>(std::bit_ceil(std::max<std::size_t>(2 * n, 8)), Cell{0, kFree});
    }
    void index_names(std::vector<Cell> cells) noexcept {
        cells_ = std::move(cells);
        for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
            if (slots_[slot]) place(slot);
        }
    }

    // Takes out the entry of a cell; the holes are closed once they pass half the slots.
    void free_slot(Cell& cell) {
        const std::size_t slot = cell.slot;
        const bool closing = holes_ + 1 > slots_.size() / 2;
        std::vector<Cell> cells;  // what may fail first, as in push_back
        if (closing) {
            cells = free_cells(size() - 1);
        } else if (tree_.empty()) {
            build_tree();  // for the first hole, which is taken off the counts below
        }
        cell.slot = kRemoved;
        slots_[slot].reset();
        ++holes_;
        if (closing) {
            std::erase(slots_, std::nullopt);
            holes_ = 0;
            tree_.clear();
            index_names(std::move(cells));
        } else {
            for (std::size_t k = slot + 1; k < tree_.size(); k += lowest_bit(k)) --tree_[k];
        }
    }

    // The tree is 1-based: tree_[k] counts the live slots of (k - lowest_bit(k), k], slot s being s + 1.
    static std::size_t lowest_bit(std::size_t k) noexcept { return k & (~k + 1); }
    void build_tree() {
        tree_.assign(slots_.size() + 1, 0);
        for (std::size_t k = 1; k < tree_.size(); ++k) {
            if (slots_[k - 1]) ++tree_[k];
            if (const std::size_t up = k + lowest_bit(k); up < tree_.size()) tree_[up] += tree_[k];
        }
    }
    // The count of the slot about to be added (live): itself and the ranges below it that its range covers.
    void grow_tree() {
        const std::size_t k = slots_.size() + 1;
        std::size_t count = 1;
        for (std::size_t j = k - 1; j > k - lowest_bit(k); j -= lowest_bit(j)) count += tree_[j];
        tree_.push_back(count);
    }
    // The live slots before a slot.
    std::size_t position_of(std::size_t slot) const {
        if (tree_.empty()) return slot;
        std::size_t before = 0;
        for (std::size_t k = slot; k > 0; k -= lowest_bit(k)) before += tree_[k];
        return before;
    }
    // The live slot with `position` live slots before it.
    std::size_t slot_at(std::size_t position) const {
        if (tree_.empty()) return position;
        std::size_t k = 0;  // the last slot (1-based) with at most `position` live slots up to it
        for (std::size_t step = std::bit_floor(tree_.size() - 1); step > 0; step >>= 1) {
            if (k + step < tree_.size() && tree_[k + step] <= position) {
                k += step;
                position -= tree_[k];
            }
        }
        return k;
    }

    std::vector<std::optional<Entry>> slots_;  // empty where an entry was removed
    std::size_t holes_ = 0;
    std::vector<Cell> cells_;        // a power of two in size; empty until the first entry
    std::vector<std::size_t> tree_;  // empty while there are no holes
};

}  // namespace standin::interop::model
