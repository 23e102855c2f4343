// SiApiCntList (IList), SiApiArrayList and SiApiArray over the collection
// model: indexed reads and writes, bulk slice writes and removals, the list
// methods, and the casts to these classes. An array never changes its
// length. Indices are taken as given: a negative one is out of range.
//
// Control surface (tests, through ctypes.PyDLL):
//   const char* standin_last_list_call()
//          the last bulk or argument-carrying member called, with its
//          arguments: "MpRemoveItems(start,count,step)", "MpSetItems(...)",
//          "IndexBy(start_given,start,stop_given,stop)", "Pop(arg_count,index)",
//          "Sort(reverse)", "EnsureCapacity(count)", "SqInplaceConcat",
//          "SqInplaceRepeat(count)", "Insert(index)"
//   PyObject* standin_box_handle(void* handle)
//          the handle (handed over) boxed through [1][0] as a tolvane Object

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <variant>
#include <vector>

#include "inkmere/contract/interop_classes.h"
#include "inkmere/contract/sibling_callbacks.h"
#include "inkmere/contract/static_callbacks.h"

#include "collections.h"
#include "generic_containers.h"
#include "interop.h"

// C linkage keeps the plain function name, which ctypes needs to find it, and default visibility
// exports it even when the library is built with hidden symbols.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop {

namespace {

namespace c = inkmere::contract;

constexpr const char* kOutOfRange = "System.ArgumentOutOfRangeException";
constexpr const char* kOutOfRangeText =
    "Index was out of range. Must be non-negative and less than the size of the collection.";

// A single buffer shared by all the classes in these tables. Each noted call overwrites it, and
// standin_last_list_call hands out its address, so a caller that wants to keep the text must copy
// it before the next call.
char last_call[128] = "";

template <typename... Args>
void note(const char* format, Args... args) noexcept {
    // snprintf cuts the text at the buffer's size and ends it with a zero, so a long call is
    // shortened and never overruns. The arguments must match the format, because nothing here
    // checks them.
    std::snprintf(last_call, sizeof last_call, format, args...);
}

// Selects the rules that differ by class: which objects a cast accepts, and how a bulk removal
// reads its start. The other members are shared by the three classes unchanged.
enum class Cls { kList, kArrayList, kArray };

// The .NET types each class accepts in a cast: an IList is any of the
// indexed collections.
bool fits(Cls cls, const Collection& collection) noexcept {
    // The match is by exact type name, with no walk up a hierarchy. A CollectionBase collection
    // therefore fits kList but neither of the other two.
    const std::string& t = collection.type_name();
    const bool array_list = t == "System.Collections.ArrayList";
    const bool array = t == "System.Array";
    switch (cls) {
        case Cls::kArrayList: return array_list;
        case Cls::kArray: return array;
        case Cls::kList:
            return array_list || array || t == "System.Collections.IList" ||
                   t == "System.Collections.CollectionBase";
    }
    return false;
}

// A collection behind a reference, without raising: the source of a bulk
// member or the object of a cast.
CollectionPtr collection_of(const ObjectRef* ref) noexcept {
    // Only a plain handle reference counts as a source. The casts also take the inline sibling
    // kind, and so do their own test in btp_cast_ref.
    if (ref == nullptr || ref->kind != c::kRefHandle) return nullptr;
    // The dynamic cast yields null for an object of another kind as well as for no object, so
    // callers need one test. The shared pointer keeps the collection alive while they use it.
    return std::dynamic_pointer_cast<Collection>(object_of(static_cast<NetHandle>(ref->value)));
}

// With three items 0 to 2 pass, while 3 and -1 fail. Members that index or erase rely on this
// test, since the vector access after it checks nothing.
bool in_range(const Collection& self, int32_t index) noexcept {
    return index >= 0 && static_cast<std::size_t>(index) < self.items.size();
}

// A version noted earlier and compared later shows whether the collection was altered in between.
// Code that changes the items must call this afterwards; ensure_capacity does not, because
// reserving room leaves the elements as they were.
void changed(Collection& self) noexcept { ++self.version; }

// ---- btp_ members ---------------------------------------------------------------

template <Cls K>
int32_t btp_is_assignable(const ObjectRef* obj) noexcept {
    // A null reference or an object that is no collection simply answers 0; being unsuitable is a
    // result here, not an error.
    CollectionPtr collection = collection_of(obj);
    return collection && fits(K, *collection) ? 1 : 0;
}

template <const char* TypeName>
int32_t btp_type_of(NetHandle* type) noexcept {
    if (type == nullptr) return 0;
    *type = nullptr;
    // A throw must not leave a noexcept function. It is swallowed here, and the handle that stayed
    // null becomes status 0.
    try {
        *type = new_handle(type_object(TypeName));
    } catch (...) {
    }
    return *type != nullptr ? 1 : 0;
}

// A new handle to the same object when it fits; status 0 (failed cast) else.
template <Cls K>
int32_t cast_collection(const ObjectPtr& object, NetHandle* out) noexcept {
    if (out == nullptr) return 0;
    *out = nullptr;
    auto collection = std::dynamic_pointer_cast<Collection>(object);
    // Covers a null object too, since casting a null pointer gives null. Nothing is raised, so
    // each caller decides whether a misfit is an error.
    if (!collection || !fits(K, *collection)) return 0;
    *out = new_handle(collection);
    return *out != nullptr ? 1 : 0;
}

// A null reference casts to null (status 1).
template <Cls K>
int32_t btp_cast_ref(const ObjectRef* obj, NetHandle* out) noexcept {
    if (out != nullptr) *out = nullptr;
    if (obj == nullptr || out == nullptr) return 0;
    // Only these two kinds are read as holding a handle. The value of any other kind must not
    // reach the conversion below.
    if (obj->kind != c::kRefHandle && obj->kind != c::kRefInlineSibling) return 0;
    if (obj->value == nullptr) return 1;
    return cast_collection<K>(object_of(static_cast<NetHandle>(obj->value)), out);
}

template <Cls K>
int32_t btp_cast_handle(const NetHandle* obj, NetHandle* out) noexcept {
    // No pointer at all fails with 0, whereas a pointer to a null handle goes on and, given a
    // place for the result, casts to null with status 1.
    if (obj == nullptr) return 0;
    const ObjectRef ref{c::kRefHandle, *obj};
    return btp_cast_ref<K>(&ref, out);
}

// The same object under this class; another kind of object is an invalid cast.
template <Cls K>
int32_t btp_reinterpret_obj(NetHandle obj, NetHandle* out) noexcept {
    if (out == nullptr) return 0;
    *out = nullptr;
    if (obj == nullptr) return 1;
    // Uses the same rule as the casts but turns their silent 0 into an exception, so a failure
    // here always comes with an error that this function raised.
    if (cast_collection<K>(object_of(obj), out) == 1) return 1;
    raise_exception("System.InvalidCastException", "Specified cast is not valid.");
    return 0;
}

constexpr char kArrayListType[] = "System.Collections.ArrayList";
constexpr char kArrayType[] = "System.Array";
constexpr char kListType[] = "System.Collections.IList";

// ---- reads and writes --------------------------------------------------------------

int32_t sq_length(NetHandle self) noexcept {
    CollectionPtr s = self_collection(self);
    if (!s) return -1;
    // The delta falsifies only the reported count. With three items and a delta of 1 the answer is
    // 4, yet index 3 is still out of range, because in_range looks at the real size.
    return static_cast<int32_t>(s->items.size()) + s->faults.count_delta;
}

int32_t sq_get_item(NetHandle self, int32_t index, PyObject** item) noexcept {
    if (item != nullptr) *item = nullptr;
    CollectionPtr s = self_collection(self);
    if (!s || item == nullptr) return -1;
    count_call("SqGetItem");
    // A bad index is a status without an exception here, kept apart from the -1 of a refused
    // instance or a failed conversion.
    if (!in_range(*s, index)) return c::kStatusIndexOutOfRange;
    *item = s->items[static_cast<std::size_t>(index)].to_python();
    return *item != nullptr ? c::kStatusOk : -1;
}

PyObject* sq_get_item_no_check(NetHandle self, int32_t index) noexcept {
    CollectionPtr s = self_collection(self);
    if (!s) return nullptr;
    count_call("SqGetItemNoCheck");
    // Null is the only failure this return type can express, so the index error is raised here
    // where sq_get_item would return a status.
    if (!in_range(*s, index)) {
        raise_exception(kOutOfRange, kOutOfRangeText);
        return nullptr;
    }
    return s->items[static_cast<std::size_t>(index)].to_python();
}

int32_t sq_set_item(NetHandle self, int32_t index, const ObjectRef* value) noexcept {
    CollectionPtr s = self_collection(self);
    if (!s || value == nullptr) return -1;
    // The index is settled before the value is converted, so a bad index is what gets reported
    // even when the value is unusable too.
    if (!in_range(*s, index)) return c::kStatusIndexOutOfRange;
    Element e;
    // The new element is built apart and moved in only once it is complete; a value that cannot be
    // converted leaves the old item in place.
    if (!Element::from_ref(*value, e)) return -1;
    s->items[static_cast<std::size_t>(index)] = std::move(e);
    changed(*s);
    return c::kStatusOk;
}

int32_t sq_set_item_no_check(NetHandle self, int32_t index, const ObjectRef* value) noexcept {
    CollectionPtr s = self_collection(self);
    if (!s || value == nullptr) return -1;
    // The one difference from sq_set_item: a bad index raises and returns -1 instead of giving the
    // out-of-range status.
    if (!in_range(*s, index)) {
        raise_exception(kOutOfRange, kOutOfRangeText);
        return -1;
    }
    Element e;
    if (!Element::from_ref(*value, e)) return -1;
    s->items[static_cast<std::size_t>(index)] = std::move(e);
    changed(*s);
    return 0;
}

// The source's elements, copied first so that a collection can be its own source.
int32_t mp_set_items(NetHandle self, const ObjectRef* source, int32_t start, int32_t count, int32_t step) noexcept {
    // Noted before any check, so a call that is refused or left to Python is recorded as well.
    note("MpSetItems(%d,%d,%d)", start, count, step);
    count_call("MpSetItems");
    CollectionPtr s = self_collection(self);
    if (!s) return -1;
    CollectionPtr from = collection_of(source);
    // Anything but a collection of exactly count elements is declined before a single write. A
    // negative count becomes a huge unsigned number here and so matches no size.
    if (!from || from->items.size() != static_cast<std::size_t>(count)) return 0;  // left to Python
    try {
        // Take the items a, b, c as their own source with start 2 and step -1. The copy gives c,
        // b, a. Reading from the live items, the last write would pick up the a already stored at
        // index 2 and give a, b, a.
        std::vector<Element> copy = from->items;
        for (int64_t k = 0; k < count; ++k) {
            // The 64-bit counter widens the whole product, so a large step cannot overflow. Start
            // 1 with step 2 and count 3 addresses 1, 3 and 5.
            const int64_t i = start + k * step;
            if (i < 0 || static_cast<std::size_t>(i) >= s->items.size()) {
                raise_exception(kOutOfRange, kOutOfRangeText);
                return -1;
            }
            s->items[static_cast<std::size_t>(i)] = std::move(copy[static_cast<std::size_t>(k)]);
        }
    } catch (...) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return -1;
    }
    changed(*s);
    return 1;
}

int32_t remove_at(NetHandle self, int32_t index) noexcept {
    CollectionPtr s = self_collection(self);
    if (!s) return -1;
    // The check must come before the erase, whose iterator is formed from the index without any
    // test of its own.
    if (!in_range(*s, index)) return c::kStatusIndexOutOfRange;
    s->items.erase(s->items.begin() + index);
    changed(*s);
    return c::kStatusOk;
}

// From `start` downwards by `step` (negative); an array list takes a run of
// step -1 by its lowest index.
template <Cls K>
int32_t mp_remove_items(NetHandle self, int32_t start, int32_t count, int32_t step) noexcept {
    note("MpRemoveItems(%d,%d,%d)", start, count, step);
    CollectionPtr s = self_collection(self);
    if (!s) return -1;
    if (count <= 0) return 0;
    auto& items = s->items;
    // Here start is the lowest index of the run, so start 2 and count 3 remove 2, 3 and 4. The
    // other classes name the same run by start 4 and go down from there.
    if (K == Cls::kArrayList && step == -1) {
        // The sign is tested before start is converted, and the sum is formed in size_t, so
        // neither a negative start nor two large values can slip past the bound.
        if (start < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(count) > items.size()) {
            raise_exception("System.ArgumentException",
                            "Offset and length were out of bounds for the array or count is greater than the number of elements from index to the end of the source collection.");
            return 0;
        }
        items.erase(items.begin() + start, items.begin() + start + count);
    } else {
        // Going downwards keeps the remaining indices valid, because an erase only shifts what
        // lies above it. Start 4, step -2 and count 3 erase 4, 2 and 0, each still at its original
        // place when its turn comes.
        for (int64_t k = 0; k < count; ++k) {
            const int64_t i = start + k * static_cast<int64_t>(step);
            if (i < 0 || static_cast<std::size_t>(i) >= items.size()) {
                raise_exception(kOutOfRange, kOutOfRangeText);
                break;
            }
            items.erase(items.begin() + i);
        }
    }
    // Also reached after the break above, since elements may already be gone by then.
    changed(*s);
    return 0;
}

// ---- searching ------------------------------------------------------------------

bool element_of(const ObjectRef* value, Element& e) noexcept { return value != nullptr && Element::from_ref(*value, e); }

int32_t sq_contains(NetHandle self, const ObjectRef* value) noexcept {
    CollectionPtr s = self_collection(self);
    Element e;
    // A value that cannot become an element cannot equal one, so the answer is 0, the same as for
    // a refused instance.
    if (!s || !element_of(value, e)) return 0;
    return std::any_of(s->items.begin(), s->items.end(), [&](const Element& x) { return x.equals(e); }) ? 1 : 0;
}

int32_t count_of(NetHandle self, const ObjectRef* value) noexcept {
    CollectionPtr s = self_collection(self);
    Element e;
    if (!s || !element_of(value, e)) return 0;
    return static_cast<int32_t>(
        std::count_if(s->items.begin(), s->items.end(), [&](const Element& x) { return x.equals(e); }));
}

// Bounds are clamped to the collection, never counted from its end.
int32_t index_by(NetHandle self, int32_t start_given, int32_t start, int32_t stop_given, int32_t stop,
                 const ObjectRef* value) noexcept {
    note("IndexBy(%d,%d,%d,%d)", start_given, start, stop_given, stop);
    CollectionPtr s = self_collection(self);
    Element e;
    if (!s || !element_of(value, e)) return -1;
    const int64_t n = static_cast<int64_t>(s->items.size());
    // The given flags separate an omitted bound from a bound of 0. With five items, start -2
    // becomes 0 and stop 9 becomes 5; start 4 with stop 2 leaves the loop empty and the answer is
    // -1.
    int64_t first = start_given != 0 ? std::clamp<int64_t>(start, 0, n) : 0;
    int64_t last = stop_given != 0 ? std::clamp<int64_t>(stop, 0, n) : n;
    for (int64_t i = first; i < last; ++i)
        if (s->items[static_cast<std::size_t>(i)].equals(e)) return static_cast<int32_t>(i);
    return -1;
}

// ---- changing the length -------------------------------------------------------------

int32_t add(NetHandle self, const ObjectRef* value) noexcept {
    CollectionPtr s = self_collection(self);
    Element e;
    if (!s || !element_of(value, e)) return -1;
    try {
        s->items.push_back(std::move(e));
    } catch (...) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return -1;
    }
    changed(*s);
    // The index of the new element: adding to three items returns 3. It is never negative, so -1
    // remains free for failure.
    return static_cast<int32_t>(s->items.size()) - 1;
}

int32_t insert(NetHandle self, int32_t index, const ObjectRef* value) noexcept {
    note("Insert(%d)", index);
    CollectionPtr s = self_collection(self);
    Element e;
    if (!s || !element_of(value, e)) return -1;
    // The size itself is allowed, unlike in in_range, because inserting there appends. With three
    // items 3 is accepted and 4 raises.
    if (index < 0 || static_cast<std::size_t>(index) > s->items.size()) {
        raise_exception(kOutOfRange, "Insertion index was out of range. Must be non-negative and less than or equal to size.");
        return -1;
    }
    try {
        s->items.insert(s->items.begin() + index, std::move(e));
    } catch (...) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return -1;
    }
    changed(*s);
    return 0;
}

int32_t remove(NetHandle self, const ObjectRef* value) noexcept {
    CollectionPtr s = self_collection(self);
    Element e;
    if (!s || !element_of(value, e)) return 0;
    // Only the first equal element goes; later duplicates stay. Finding none is answered by 0
    // without an exception, so the caller decides whether that is an error.
    auto it = std::find_if(s->items.begin(), s->items.end(), [&](const Element& x) { return x.equals(e); });
    if (it == s->items.end()) return 0;
    s->items.erase(it);
    changed(*s);
    return 1;
}

// Without an index the last element goes.
int32_t pop(NetHandle self, int32_t arg_count, int32_t index, PyObject** item) noexcept {
    note("Pop(%d,%d)", arg_count, index);
    if (item != nullptr) *item = nullptr;
    CollectionPtr s = self_collection(self);
    if (!s || item == nullptr) return -1;
    // Tested before the index, so an empty collection answers 1 whatever index was asked for. It
    // also keeps the size minus one below from becoming -1.
    if (s->items.empty()) return 1;
    // Whatever index was passed is ignored when none was given; with four items it becomes 3.
    if (arg_count == 0) index = static_cast<int32_t>(s->items.size()) - 1;
    if (!in_range(*s, index)) return c::kStatusIndexOutOfRange;
    *item = s->items[static_cast<std::size_t>(index)].to_python();
    // The element is erased only after its Python object exists, so a failed conversion loses
    // nothing.
    if (*item == nullptr) return -1;
    s->items.erase(s->items.begin() + index);
    changed(*s);
    return 0;
}

int32_t clear(NetHandle self) noexcept {
    CollectionPtr s = self_collection(self);
    if (!s) return -1;
    s->items.clear();
    changed(*s);
    return 0;
}

// Appends a collection's elements itself; anything else is left to Python.
int32_t sq_inplace_concat(NetHandle self, const ObjectRef* source) noexcept {
    note("SqInplaceConcat");
    count_call("SqInplaceConcat");
    CollectionPtr s = self_collection(self);
    if (!s) return -1;
    CollectionPtr from = collection_of(source);
    if (!from) return 0;
    try {
        // Needed when a collection is appended to itself: pushing into the vector being walked
        // would invalidate the walk. The items a, b then end as a, b, a, b.
        std::vector<Element> copy = from->items;
        for (auto& e : copy) s->items.push_back(std::move(e));
    } catch (...) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return -1;
    }
    changed(*s);
    return 1;
}

int32_t sq_inplace_repeat(NetHandle self, int32_t count) noexcept {
    note("SqInplaceRepeat(%d)", count);
    CollectionPtr s = self_collection(self);
    if (!s) return -1;
    try {
        // Zero and negative counts both empty the collection, as repeating a Python list does.
        if (count <= 0) {
            s->items.clear();
        } else if (!s->items.empty()) {
            // A vector must not be given a range of itself to insert, so the original run is held
            // apart.
            const std::vector<Element> once = s->items;
            // A size that cannot be allocated fails here, before the first element is added.
            s->items.reserve(once.size() * static_cast<std::size_t>(count));
            // Counting starts at 1 because the first run is already in place. Two items with count
            // 3 go through the loop twice and end as six.
            for (int32_t r = 1; r < count; ++r) s->items.insert(s->items.end(), once.begin(), once.end());
        }
    } catch (...) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return -1;
    }
    changed(*s);
    return 0;
}

int32_t ensure_capacity(NetHandle self, int32_t count) noexcept {
    note("EnsureCapacity(%d)", count);
    count_call("EnsureCapacity");
    CollectionPtr s = self_collection(self);
    if (!s) return -1;
    if (count < 0) {
        raise_exception(kOutOfRange, "Non-negative number required.");
        return -1;
    }
    try {
        // The count is extra room on top of the present items, not a total: three items and a
        // count of 5 reserve space for eight. The returned capacity may be larger than that.
        s->items.reserve(s->items.size() + static_cast<std::size_t>(count));
    } catch (...) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return -1;
    }
    return static_cast<int32_t>(s->items.capacity());
}

// ---- order -------------------------------------------------------------------------

int32_t reverse(NetHandle self) noexcept {
    CollectionPtr s = self_collection(self);
    if (!s) return -1;
    std::reverse(s->items.begin(), s->items.end());
    changed(*s);
    return 0;
}

// What Comparer.Default orders: numbers with numbers, texts with texts
// (by code point). Values are read back through the unboxing callbacks.
using SortKey = std::variant<long double, std::u32string>;

// Fills key and returns true only for the four kinds below. On false the key may hold a leftover
// value and must not be used. The variant's alternative doubles as the kind of comparison: ints,
// floats and bools share the number, texts have their own.
bool sort_key(const Element& e, SortKey& key) noexcept {
    const auto* table = callbacks().static_callbacks;
    const auto kind = e.kind();
    if (kind != Element::Kind::kInt && kind != Element::Kind::kFloat && kind != Element::Kind::kBool &&
        kind != Element::Kind::kStr)
        return false;
    // This reference is owned here and given back by the single release at the end, so no branch
    // in between may return early.
    PyObject* value = e.to_python();
    if (value == nullptr) return false;
    bool ok = false;
    if (kind == Element::Kind::kInt) {
        auto unbox = c::static_entry<c::UnboxIntFn>(table, c::kUnboxing, c::kUnboxInt);
        int64_t v = 0;
        const int32_t width = unbox != nullptr ? unbox(value, &v) : 0;
        ok = width != 0;
        // Width 3 marks a value whose 64 bits are to be read as unsigned. Bits that read as -1
        // when signed then become 18446744073709551615, which sorts above the signed values
        // instead of below them.
        key = width == 3 ? static_cast<long double>(static_cast<uint64_t>(v)) : static_cast<long double>(v);
    } else if (kind == Element::Kind::kFloat) {
        auto unbox = c::static_entry<c::UnboxDoubleFn>(table, c::kUnboxing, c::kUnboxDouble);
        double v = 0;
        ok = unbox != nullptr && unbox(value, &v) == 1;
        key = static_cast<long double>(v);
    } else if (kind == Element::Kind::kBool) {
        auto unbox = c::static_entry<c::UnboxBoolFn>(table, c::kUnboxing, c::kUnboxBool);
        // The callback answers with the value itself, so a missing callback is mapped to -1, which
        // the test below treats as failure.
        const int32_t v = unbox != nullptr ? unbox(value) : -1;
        ok = v >= 0;
        key = static_cast<long double>(v);
    } else {
        auto unbox = c::static_entry<c::UnboxStrFn>(table, c::kUnboxing, c::kUnboxStr);
        c::PyStrView view{};
        ok = unbox != nullptr && unbox(value, &view) == 1;
        if (ok) {
            // Building the text can run out of memory. Catching that here lets control reach the
            // release below, so the object is not leaked.
            try {
                std::u32string text(static_cast<std::size_t>(view.length), U'\0');
                for (int32_t i = 0; i < view.length; ++i) {
                    // Each unit is widened to one 32-bit code point according to the stored width,
                    // so texts of different widths compare by code point.
                    if (view.width == 1) text[i] = static_cast<const uint8_t*>(view.data)[i];
                    else if (view.width == 2) text[i] = static_cast<const uint16_t*>(view.data)[i];
                    else text[i] = static_cast<const uint32_t*>(view.data)[i];
                }
                key = std::move(text);
            } catch (...) {
                ok = false;
            }
        }
    }
    release(value);
    return ok;
}

}  // namespace

// All keys are made and checked before any element moves, so items that cannot be compared leave
// the collection in its old order.
int32_t sort_elements(Collection& collection, int32_t descending) noexcept {
    auto& items = collection.items;
    // With fewer than two items nothing is compared, so a lone element of an unsortable kind is
    // accepted and the version stays as it was.
    if (items.size() < 2) return 0;
    try {
        std::vector<SortKey> keys(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Each key must hold the same alternative as the first. The items 1, 2.5 and True sort
            // together, while 1 and a text raise.
            if (!sort_key(items[i], keys[i]) || keys[i].index() != keys[0].index()) {
                raise_exception("System.InvalidOperationException", "Failed to compare two elements in the array.");
                return -1;
            }
        }
        // Positions are sorted instead of elements, which keeps each key matched to its item
        // without moving either during the sort.
        std::vector<std::size_t> order(items.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            // Descending swaps the operands rather than reversing the result, so equal elements
            // keep their order both ways. The items 1, True, 0 stay as they are; reversing the
            // ascending 0, 1, True would put True before 1.
            return descending != 0 ? keys[b] < keys[a] : keys[a] < keys[b];
        });
        std::vector<Element> sorted;
        // Space is obtained before the first element is moved out, so an allocation failure here
        // leaves the items whole.
        sorted.reserve(items.size());
        for (std::size_t i : order) sorted.push_back(std::move(items[i]));
        items = std::move(sorted);
    } catch (...) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return -1;
    }
    changed(collection);
    return 0;
}

namespace {

int32_t sort(NetHandle self, int32_t descending) noexcept {
    note("Sort(%d)", descending);
    CollectionPtr s = self_collection(self);
    return s ? sort_elements(*s, descending) : -1;
}

// ---- the classes, members in slot order ------------------------------------------------

const ClassRegistration cnt_list{
    c::kSiApiCntListClass,
    {
        member<c::SqGetItemFn>("SqGetItem", sq_get_item),
        member<c::SqGetItemNoCheckFn>("SqGetItemNoCheck", sq_get_item_no_check),
        member<c::SelfIndexRefFn>("SqSetItem", sq_set_item),
        member<c::SelfIndexRefFn>("SqSetItemNoCheck", sq_set_item_no_check),
        member<c::SelfRefFn>("Add", add),
        member<c::SelfIndexRefFn>("Insert", insert),
        member<c::SelfRefFn>("Remove", remove),
        member<c::SelfIntFn>("RemoveAt", remove_at),
        member<c::PopFn>("Pop", pop),
        member<c::SelfFn>("Clear", clear),
        member<c::SelfRefFn>("SqInplaceConcat", sq_inplace_concat),
        member<c::SelfIntFn>("SqInplaceRepeat", sq_inplace_repeat),
        member<c::MpSetItemsFn>("MpSetItems", mp_set_items),
        member<c::MpRemoveItemsFn>("MpRemoveItems", mp_remove_items<Cls::kList>),
        member<c::SelfFn>("Reverse", reverse),
        member<c::SelfIntFn>("Sort", sort),
        member<c::IndexByFn>("IndexBy", index_by),
        member<c::SelfRefFn>("SqContains", sq_contains),
        member<c::SelfRefFn>("CountOf", count_of),
        member<c::BtpIsAssignableFn>("btp_IsAssignable", btp_is_assignable<Cls::kList>),
        member<c::BtpTypeOfFn>("btp_TypeOf", btp_type_of<kListType>),
        member<c::BtpCastRefFn>("btp_CastTo", btp_cast_ref<Cls::kList>),
        member<c::BtpCastRefFn>("btp_CastAs", btp_cast_ref<Cls::kList>),
    }};

// Bulk removal uses the kArrayList form, which reads start as the lowest index of a run of step
// -1; the list class above counts down from it. Of the three classes only this one registers
// EnsureCapacity.
const ClassRegistration array_list{
    c::kSiApiArrayListClass,
    {
        member<c::SelfFn>("SqLength", sq_length),
        member<c::SelfRefFn>("Add", add),
        member<c::SelfRefFn>("Remove", remove),
        member<c::SelfFn>("Clear", clear),
        member<c::SelfRefFn>("SqContains", sq_contains),
        member<c::SqGetItemFn>("SqGetItem", sq_get_item),
        member<c::SqGetItemNoCheckFn>("SqGetItemNoCheck", sq_get_item_no_check),
        member<c::SelfIndexRefFn>("SqSetItem", sq_set_item),
        member<c::SelfIndexRefFn>("SqSetItemNoChek", sq_set_item_no_check),
        member<c::SelfIndexRefFn>("Insert", insert),
        member<c::SelfIntFn>("RemoveAt", remove_at),
        member<c::PopFn>("Pop", pop),
        member<c::SelfRefFn>("SqInplaceConcat", sq_inplace_concat),
        member<c::SelfIntFn>("SqInplaceRepeat", sq_inplace_repeat),
        member<c::MpSetItemsFn>("MpSetItems", mp_set_items),
        member<c::MpRemoveItemsFn>("MpRemoveItems", mp_remove_items<Cls::kArrayList>),
        member<c::SelfFn>("Reverse", reverse),
        member<c::SelfIntFn>("Sort", sort),
        member<c::IndexByFn>("IndexBy", index_by),
        member<c::SelfRefFn>("CountOf", count_of),
        member<c::SelfIntFn>("EnsureCapacity", ensure_capacity),
        member<c::BtpIsAssignableFn>("btp_IsAssignable", btp_is_assignable<Cls::kArrayList>),
        member<c::BtpTypeOfFn>("btp_TypeOf", btp_type_of<kArrayListType>),
        member<c::BtpCastRefFn>("btp_CastTo", btp_cast_ref<Cls::kArrayList>),
        member<c::BtpReInterpretObjFn>("btp_ReInterpretObj", btp_reinterpret_obj<Cls::kArrayList>),
        member<c::BtpCastHandleFn>("btp_CastAs", btp_cast_handle<Cls::kArrayList>),
    }};

// The fixed length of an array rests on this table alone. The shared functions do not ask which
// class they serve, so registering add, pop or clear here would let an array change its size.
const ClassRegistration array{
    c::kSiApiArrayClass,
    {
        member<c::SelfFn>("SqLength", sq_length),
        member<c::SelfRefFn>("SqContains", sq_contains),
        member<c::SqGetItemFn>("SqGetItem", sq_get_item),
        member<c::SqGetItemNoCheckFn>("SqGetItemNoCheck", sq_get_item_no_check),
        member<c::SelfIndexRefFn>("SqSetItem", sq_set_item),
        member<c::SelfIndexRefFn>("SqSetItemNoChek", sq_set_item_no_check),
        member<c::MpSetItemsFn>("MpSetItems", mp_set_items),
        member<c::SelfFn>("Reverse", reverse),
        member<c::SelfIntFn>("Sort", sort),
        member<c::IndexByFn>("IndexBy", index_by),
        member<c::SelfRefFn>("CountOf", count_of),
        member<c::BtpIsAssignableFn>("btp_IsAssignable", btp_is_assignable<Cls::kArray>),
        member<c::BtpTypeOfFn>("btp_TypeOf", btp_type_of<kArrayType>),
        member<c::BtpCastRefFn>("btp_CastTo", btp_cast_ref<Cls::kArray>),
        member<c::BtpReInterpretObjFn>("btp_ReInterpretObj", btp_reinterpret_obj<Cls::kArray>),
        member<c::BtpCastHandleFn>("btp_CastAs", btp_cast_handle<Cls::kArray>),
    }};

}  // namespace

// Makes the bulk write callable from outside the unnamed namespace. The call is noted and counted
// as MpSetItems like one that comes through the tables.
int32_t list_set_items(NetHandle self, const ObjectRef* source, int32_t start, int32_t count, int32_t step) noexcept {
    return mp_set_items(self, source, start, count, step);
}

}  // namespace standin::interop

STANDIN_EXPORT const char* standin_last_list_call() { return standin::interop::last_call; }

STANDIN_EXPORT PyObject* standin_box_handle(void* handle) {
    namespace c = inkmere::contract;
    auto box = c::static_entry<c::BoxObjectFn>(standin::interop::callbacks().static_callbacks, c::kBoxSubTable,
                                               c::kBoxObjectEntry);
    if (box == nullptr) {
        // The handle was handed over with the call, so it is freed here when no callback can take
        // it. On the normal path it goes to the callback and is not freed in this function.
        standin::interop::free_handle(handle);
        standin::interop::raise_exception("System.InvalidOperationException", "the callback table is not registered");
        return nullptr;
    }
    return box(handle);
}
