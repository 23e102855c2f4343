// SiApiCntCollection_<S>, SiApiCntList_<S> and SiApiList_<S> over the
// stand-in collections: the members that change a list's length, in the
// value forms of their suffix (generic_containers.h). The members shared
// with the arrays are generic_arrays.cpp's.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "generic_containers.h"

// C linkage keeps the symbol name unmangled, and default visibility exports it even when the build
// hides symbols.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop {

namespace {

namespace c = inkmere::contract;

// One buffer serves note and note_index_by, and standin_last_generic_call hands out its address,
// so a caller must copy the text before the next recorded call replaces it. Add, Remove, Clear and
// SqInplaceConcat leave it unchanged.
char last_call[96] = "";

// Values beyond arity are dropped: Pop passes 1, -1, 0 with arity 2 and records "Pop(1,-1)".
void note(const char* member, int32_t a, int32_t b = 0, int32_t d = 0, int arity = 1) noexcept {
    if (arity == 1) std::snprintf(last_call, sizeof last_call, "%s(%d)", member, a);
    else if (arity == 2) std::snprintf(last_call, sizeof last_call, "%s(%d,%d)", member, a, b);
    else std::snprintf(last_call, sizeof last_call, "%s(%d,%d,%d)", member, a, b, d);
}

bool raise_no_memory() noexcept {
    raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
    return false;
}

void changed(Collection& s) noexcept { ++s.version; }

}  // namespace

int32_t list_add(const GenericSuffix& of, NetHandle self, const void* value) noexcept {
    count_call("Add");
    CollectionPtr s = self_collection(self);
    Element e;
    if (!s || !element_from_value(of.value_form, value, e)) return -1;
    try {
        // The function is noexcept, so a failed allocation that escaped here would end the
        // process; the catch turns it into a .NET exception and -1.
        s->items.push_back(std::move(e));
    } catch (...) {
        return raise_no_memory() ? 0 : -1;
    }
    changed(*s);
    return 0;
}

int32_t list_remove(const GenericSuffix& of, NetHandle self, const void* value) noexcept {
    count_call("Remove");
    CollectionPtr s = self_collection(self);
    Element e;
    // A value that can't be converted gives the same 0 as one that isn't found.
    if (!s || !element_from_value(of.value_form, value, e)) return 0;
    // Takes only the first match: removing a from [a, b, a] leaves [b, a].
    auto at = std::find_if(s->items.begin(), s->items.end(), [&](const Element& x) { return x.equals(e); });
    if (at == s->items.end()) return 0;
    s->items.erase(at);
    changed(*s);
    return 1;
}

void list_clear(NetHandle self) noexcept {
    count_call("Clear");
    if (CollectionPtr s = self_collection(self)) {
        s->items.clear();
        changed(*s);
    }
}

void list_insert(const GenericSuffix& of, NetHandle self, int32_t index, const void* value) noexcept {
    note("Insert", index);
    CollectionPtr s = self_collection(self);
    Element e;
    if (!s || !element_from_value(of.value_form, value, e)) return;
    // An index equal to the size is accepted and appends, so a list of 3 takes 0 to 3.
    if (index < 0 || static_cast<std::size_t>(index) > s->items.size()) {
        raise_exception("System.ArgumentOutOfRangeException",
                        "Index must be within the bounds of the List. (Parameter 'index')");
        return;
    }
    try {
        s->items.insert(s->items.begin() + index, std::move(e));
    } catch (...) {
        raise_no_memory();
        return;
    }
    changed(*s);
}

int32_t list_remove_at(NetHandle self, int32_t index) noexcept {
    note("RemoveAt", index);
    CollectionPtr s = self_collection(self);
    if (!s) return -1;
    // Unlike Pop, a negative index isn't counted from the end; it gives 2, as does an index equal
    // to the size.
    if (index < 0 || static_cast<std::size_t>(index) >= s->items.size()) return 2;
    s->items.erase(s->items.begin() + index);
    changed(*s);
    return 0;
}

// Without a position the last element; a negative position counts from the end.
int32_t list_pop(const GenericSuffix& of, NetHandle self, int32_t given, int32_t index, void* out) noexcept {
    note("Pop", given, index, 0, 2);
    // Runs before the first return, so the early exits can't leave the caller's previous content
    // in place unnoticed.
    clear_element_out(of.form, out);
    CollectionPtr s = self_collection(self);
    if (!s) return -1;
    const int64_t n = static_cast<int64_t>(s->items.size());
    if (n == 0) return 1;
    // With 4 elements, no position gives 3, -1 gives 3, and -5 becomes -1 and is refused with 2.
    int64_t i = given != 0 ? index : n - 1;
    if (i < 0) i += n;
    if (i < 0 || i >= n) return 2;
    // The element is written out before it is erased, so a failed write leaves the list as it was.
    if (!write_element_out(s->items[static_cast<std::size_t>(i)], of.form, out)) return -1;
    s->items.erase(s->items.begin() + i);
    changed(*s);
    return 0;
}

// The elements of a bound collection, appended by .NET itself (1); 0 leaves
// any other object to Python.
int32_t list_inplace_concat(NetHandle self, const ObjectRef* other) noexcept {
    count_call("SqInplaceConcat");
    CollectionPtr s = self_collection(self);
    if (!s) return -1;
    if (other == nullptr || other->kind != c::kRefHandle) return 0;
    auto from = std::dynamic_pointer_cast<Collection>(object_of(other->value));
    if (!from) return 0;
    try {
        // The other collection may be this one; appending while iterating over its own items would
        // invalidate the iterators.
        std::vector<Element> copy = from->items;
        for (auto& e : copy) s->items.push_back(std::move(e));
    } catch (...) {
        raise_no_memory();
        return -1;
    }
    changed(*s);
    return 1;
}

void list_inplace_repeat(NetHandle self, int32_t count) noexcept {
    note("SqInplaceRepeat", count);
    CollectionPtr s = self_collection(self);
    if (!s) return;
    try {
        if (count <= 0) {
            s->items.clear();
        } else {
            // insert must not be given iterators into its own vector, hence the copy. One run is
            // already present, so k starts at 1: 2 elements with count 3 get two more runs, making
            // 6.
            std::vector<Element> once = s->items;
            for (int32_t k = 1; k < count; ++k) s->items.insert(s->items.end(), once.begin(), once.end());
        }
    } catch (...) {
        raise_no_memory();
        return;
    }
    changed(*s);
}

// The list interfaces send the highest position with a negative step; the
// concrete list sends a contiguous run (step -1) by its lowest position.
void list_remove_items(NetHandle self, int32_t start, int32_t count, int32_t step, bool concrete) noexcept {
    note("MpRemoveItems", start, count, step, 3);
    CollectionPtr s = self_collection(self);
    if (!s) return;
    std::vector<int64_t> positions;
    try {
        // Start 2, count 3, step -1 on the concrete list gives 4, 3, 2; an interface sends start 4
        // for the same run.
        for (int64_t k = 0; k < count; ++k)
            positions.push_back(concrete && step == -1 ? start + count - 1 - k : start + k * step);
    } catch (...) {
        raise_no_memory();
        return;
    }
    // Each erase shifts the later elements down, so positions have to descend. Taken as 2, 3, 4
    // they would remove the original elements 2, 4 and 6.
    for (int64_t i : positions) {
        if (i < 0 || static_cast<std::size_t>(i) >= s->items.size()) {
            raise_exception("System.ArgumentOutOfRangeException", "Index was out of range.");
            return;
        }
        s->items.erase(s->items.begin() + i);
    }
    changed(*s);
}

void list_ensure_capacity(NetHandle self, int32_t count) noexcept {
    note("EnsureCapacity", count);
    if (CollectionPtr s = self_collection(self)) {
        try {
            // The count is room on top of the current size: 10 elements and count 5 reserve 15. A
            // negative count adds nothing. The elements stay the same, so the version does too.
            s->items.reserve(s->items.size() + static_cast<std::size_t>(std::max(count, 0)));
        } catch (...) {
            raise_no_memory();
        }
    }
}

// Formats directly because note takes at most three numbers.
void note_index_by(int32_t start_given, int32_t start, int32_t stop_given, int32_t stop) noexcept {
    std::snprintf(last_call, sizeof last_call, "IndexBy(%d,%d,%d,%d)", start_given, start, stop_given, stop);
}

}  // namespace standin::interop

// The last Insert, RemoveAt, Pop, SqInplaceRepeat, MpRemoveItems, EnsureCapacity
// or IndexBy of the generic classes, with its arguments after the handle.
STANDIN_EXPORT const char* standin_last_generic_call() { return standin::interop::last_call; }
