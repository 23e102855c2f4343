// The stand-in collection model and the interop classes that need nothing but
// it: SiApiCntCollection, SiApiReadOnlyCollectionBase, SiApiCollectionBase,
// SiApiEnumerable, SiApiEnumerator and SiApiDisposable, with the control
// functions listed in collections.h.

#include "collections.h"

#include <map>
#include <mutex>
#include <string_view>

#include "inkmere/contract/interop_classes.h"
#include "inkmere/contract/sibling_callbacks.h"
#include "inkmere/contract/static_callbacks.h"
#include "lent_access.h"

// Moves values between Python and native collections and lets callers enumerate, search and cast
// them. A Python iterable goes through collection_of_items, where Element::from_ref turns each
// item into an Element; Element::to_python makes the way back for enumerators and the item
// control. Handles refer to shared objects, and an Enumerator holds its Collection alive and
// compares version numbers to notice changes. Faults stored on a collection bend what the members
// answer, and a locked table counts member calls. Python references held here are taken with keep
// and given back with release.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop {

namespace {

namespace c = inkmere::contract;

// Takes one reference, the counterpart of release. Without a registered incref it does nothing, so
// both quietly skip their work when the object callbacks are absent.
void keep(PyObject* object) noexcept {
    const auto* api = callbacks().obj_api;
    if (object != nullptr && api != nullptr && api->incref != nullptr) api->incref(object);
}

// Returns false so that a bool function can raise and fail in one return statement.
bool raise_disposed() noexcept {
    raise_exception("System.ObjectDisposedException", "Cannot access a disposed object.");
    return false;
}

// Returns false for the same use as raise_disposed.
bool raise_unregistered() noexcept {
    raise_exception("System.InvalidOperationException", "the callback table is not registered");
    return false;
}

// The lock guards counts. The transparent comparator std::less<> lets a lookup use a string_view
// without building a std::string.
struct CallCounts {
    std::mutex lock;
    std::map<std::string, int64_t, std::less<>> counts;
};
// Allocated once and not destroyed, so calls counted during static destruction still find it.
CallCounts& call_counts() {
    static CallCounts* counts = new CallCounts();
    return *counts;
}

}  // namespace

// ---- elements ---------------------------------------------------------------------

Element::Element(const Element& other) noexcept { *this = other; }

// Copies share the object behind object_ and take a reference of their own to python_, so each
// Element can release what it holds.
Element& Element::operator=(const Element& other) noexcept {
    if (this == &other) return *this;
    // Taken before the old reference is released: if both elements hold the same Python object,
    // releasing first could drop its last reference.
    keep(other.python_);
    release(python_);
    kind_ = other.kind_;
    integer_ = other.integer_;
    real_ = other.real_;
    try {
        text_ = other.text_;
        bytes_ = other.bytes_;
    } catch (...) {
        // Out of memory: the copy is left empty rather than failing half-way.
        text_.clear();
        bytes_.clear();
    }
    object_ = other.object_;
    python_ = other.python_;
    return *this;
}

Element::Element(Element&& other) noexcept { *this = std::move(other); }

// Takes over the source's Python reference without touching its count.
Element& Element::operator=(Element&& other) noexcept {
    if (this == &other) return *this;
    release(python_);
    kind_ = other.kind_;
    integer_ = other.integer_;
    real_ = other.real_;
    text_ = std::move(other.text_);
    bytes_ = std::move(other.bytes_);
    object_ = std::move(other.object_);
    python_ = other.python_;
    // Without this the source's destructor would release a reference that now belongs to this
    // element. The kind is reset as well, so the source reads as none.
    other.python_ = nullptr;
    other.kind_ = Kind::kNone;
    return *this;
}

// Gives back the reference held by a kPython element; for the other kinds python_ is null and
// release ignores it.
Element::~Element() { release(python_); }

// A null object becomes kNone, so a kObject element made here has an object behind it.
Element Element::of_object(ObjectPtr object) noexcept {
    Element element;
    element.kind_ = object ? Kind::kObject : Kind::kNone;
    element.object_ = std::move(object);
    return element;
}

Element Element::of_int(int64_t value) noexcept {
    Element element;
    element.kind_ = Kind::kInt;
    element.integer_ = value;
    return element;
}

Element Element::of_text(std::u16string text) noexcept {
    Element element;
    element.kind_ = Kind::kStr;
    element.text_ = std::move(text);
    return element;
}

// Stored in integer_ as 0 or 1 under a kind of its own, so equals keeps True apart from the
// integer 1.
Element Element::of_bool(bool value) noexcept {
    Element element;
    element.kind_ = Kind::kBool;
    element.integer_ = value ? 1 : 0;
    return element;
}

Element Element::of_real(double value) noexcept {
    Element element;
    element.kind_ = Kind::kFloat;
    element.real_ = value;
    return element;
}

// Copies the bytes, so the caller's buffer may go away afterwards. Unlike the other factories it
// is not noexcept, because the copy may throw.
Element Element::of_bytes(const uint8_t* data, std::size_t length) {
    Element element;
    element.kind_ = Kind::kBytes;
    element.bytes_.assign(data, data + length);
    return element;
}

// The element takes its own reference and the caller keeps the one it had. Null gives a kNone
// element.
Element Element::of_python(PyObject* object) noexcept {
    Element element;
    if (object == nullptr) return element;
    keep(object);
    element.kind_ = Kind::kPython;
    element.python_ = object;
    return element;
}

// Turns a reference lent by the caller into an owned value: text, bytes and numbers are copied,
// handles become shared objects, and the remaining Python objects are kept by reference. Returns
// false on failure; out is meaningful only after true.
bool Element::from_ref(const ObjectRef& ref, Element& out) noexcept {
    out = Element();
    auto* object = static_cast<PyObject*>(ref.value);
    // A none tag with a value is treated as a handle, like an inline sibling; a none tag without
    // one is plain None. Both cases are settled before the callback table is needed.
    if (ref.kind == c::kRefInlineSibling || (ref.kind == c::kVariantNone && object != nullptr)) {
        auto target = object_of(ref.value);
        // A handle with no object behind it is reported as disposed, not taken for None.
        if (!target) return raise_disposed();
        out = of_object(std::move(target));
        return true;
    }
    if (ref.kind == c::kVariantNone) return true;
    if (callbacks().static_callbacks == nullptr) return raise_unregistered();
    try {
        switch (ref.kind) {
            case c::kVariantStr: {
                c::PyStrView view{-1, 1, nullptr};
                if (static_callback<c::UnboxStrFn>(c::kUnboxing, c::kUnboxStr)(object, &view) != 1) return false;
                out.text_ = utf16_of(view);
                out.kind_ = Kind::kStr;
                return true;
            }
            case c::kVariantBytes: {
                // The buffer record's size is asked at run time and the record is zeroed before
                // use, so its layout need not be known here.
                std::vector<uint8_t> record(static_cast<size_t>(static_callback<c::BufferSizeFn>(c::kBuffers, c::kBufferSize)()));
                static_callback<c::BufferZeroFn>(c::kBuffers, c::kBufferZero)(record.data());
                c::BytesView view{0, record.data(), nullptr, 0};
                const bool ok = static_callback<c::BufferAcquireFn>(c::kBuffers, c::kBufferAcquire)(object, &view) == 1;
                bool no_memory = false;
                if (ok) {
                    try {
                        out.bytes_.assign(view.data, view.data + view.length);  // the view is only lent
                    } catch (...) {
                        // The exception is held back until the buffer has been released; thrown
                        // straight away, it would skip the release below.
                        no_memory = true;
                    }
                }
                // Depends on the view's own flag, not on ok, so a buffer marked as acquired is
                // released even when the call reported failure.
                if (view.acquired == 1) static_callback<c::BufferReleaseFn>(c::kBuffers, c::kBufferRelease)(view.buffer);
                if (no_memory) throw std::bad_alloc();
                out.kind_ = Kind::kBytes;
                return ok;
            }
            case c::kVariantBool: {
                const int32_t value = static_callback<c::UnboxBoolFn>(c::kUnboxing, c::kUnboxBool)(object);
                if (value < 0) return false;
                out.kind_ = Kind::kBool;
                out.integer_ = value;
                return true;
            }
            case c::kVariantInt: {
                int64_t value = 0;
                // Width 0 is a failure and 3 a number too large for int64. Any other width means
                // that value holds the number.
                const int32_t width = static_callback<c::UnboxIntFn>(c::kUnboxing, c::kUnboxInt)(object, &value);
                if (width == 0) return false;
                if (width == 3) break;  // beyond int64: kept as the Python object
                out.kind_ = Kind::kInt;
                out.integer_ = value;
                return true;
            }
            case c::kVariantFloat: {
                double value = 0;
                if (static_callback<c::UnboxDoubleFn>(c::kUnboxing, c::kUnboxDouble)(object, &value) != 1) return false;
                out.kind_ = Kind::kFloat;
                out.real_ = value;
                return true;
            }
            default:
                break;
        }
    } catch (...) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return false;
    }
    // Decimals, dates, UUIDs, lists, tuples: the Python object, kept.
    if (object == nullptr) return true;
    // The reference was only lent, so the element needs one of its own; its destructor releases
    // it.
    keep(object);
    out.kind_ = Kind::kPython;
    out.python_ = object;
    return true;
}

// Makes a new Python reference that the caller must release, or returns null on failure. The
// element is unchanged, so the same item can be converted again for each enumeration.
PyObject* Element::to_python() const noexcept {
    const auto& cb = callbacks();
    if (cb.static_callbacks == nullptr || cb.obj_api == nullptr) {
        raise_unregistered();
        return nullptr;
    }
    switch (kind_) {
        case Kind::kNone: return cb.obj_api->new_none();
        case Kind::kBool: return static_callback<c::BoxBoolFn>(c::kBoxing, c::kBoxBool)(static_cast<int32_t>(integer_));
        case Kind::kInt: return static_callback<c::BoxInt64Fn>(c::kBoxing, c::kBoxInt64)(integer_);
        case Kind::kFloat: return static_callback<c::BoxDoubleFn>(c::kBoxing, c::kBoxDouble)(real_);
        case Kind::kStr: return cb.new_str_from_utf16(text_.data(), static_cast<int32_t>(text_.size()));
        case Kind::kBytes: return cb.new_bytearray(bytes_.data(), static_cast<int32_t>(bytes_.size()));
        case Kind::kObject: {
            // Each conversion makes a fresh handle to the shared object, so Python sees the same
            // native object and not a copy.
            NetHandle handle = new_handle(object_);
            if (handle == nullptr) {
                raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
                return nullptr;
            }
            return static_callback<c::BoxObjectFn>(c::kBoxSubTable, c::kBoxObjectEntry)(handle);  // hands the handle over
        }
        // The extra reference goes to the caller; without it the caller's release would use up the
        // one this element holds.
        case Kind::kPython: keep(python_); return python_;
    }
    return nullptr;
}

// Int and float compare across kinds, so 1 equals 1.0. For the rest the kinds must agree: True
// does not equal 1. Native objects are equal when they are the same object, even through different
// handles. Python objects compare by identity, so two separate but equal decimals differ.
bool Element::equals(const Element& other) const noexcept {
    auto numeric = [](Kind k) { return k == Kind::kInt || k == Kind::kFloat; };
    if (numeric(kind_) && numeric(other.kind_)) {
        const double a = kind_ == Kind::kInt ? static_cast<double>(integer_) : real_;
        const double b = other.kind_ == Kind::kInt ? static_cast<double>(other.integer_) : other.real_;
        // Two ints are compared as ints, since doubles cannot tell 9007199254740992 from
        // 9007199254740993.
        if (kind_ == Kind::kInt && other.kind_ == Kind::kInt) return integer_ == other.integer_;
        return a == b;
    }
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::kNone: return true;
        case Kind::kBool: return integer_ == other.integer_;
        case Kind::kStr: return text_ == other.text_;
        case Kind::kBytes: return bytes_ == other.bytes_;
        case Kind::kObject: return object_ == other.object_;
        case Kind::kPython: return python_ == other.python_;
        default: return false;
    }
}

// ---- collections and enumerators --------------------------------------------------

Collection::~Collection() { release(lent_iterator); }

// Returns null when there is no usable collection behind self. A live object of another class
// raises InvalidCastException; callers only need to return their failure value.
CollectionPtr self_collection(NetHandle self) noexcept {
    auto object = self_object(self);
    if (!object) return nullptr;
    auto collection = std::dynamic_pointer_cast<Collection>(object);
    if (!collection) raise_exception("System.InvalidCastException", "Specified cast is not valid.");
    return collection;
}

// The version is read through source, because from has already been moved from. It is the snapshot
// that enumerator_move_next compares.
Enumerator::Enumerator(CollectionPtr from)
    : NetObject("System.Collections.IEnumerator"), source(std::move(from)), version(source->version) {}

// Returns true when a fault has settled the answer, with status to be passed on, and false when
// normal enumeration should go ahead. For null_enumerator, out keeps the null handle the caller
// put there and status is 0. That fault is tested first, so it wins over a lent iterator.
bool enumerator_fault(const Collection& collection, ObjectRef* out, int32_t* status) noexcept {
    *status = 0;
    if (collection.faults.null_enumerator) return true;
    if (!collection.faults.lend_python_iterator) return false;
    if (collection.lent_iterator == nullptr) {
        raise_exception("System.InvalidOperationException", "no Python iterator to lend");
        *status = -1;
        return true;
    }
    *out = ObjectRef{c::kRefLentObject, collection.lent_iterator};
    return true;
}

// Answers 0 with a new reference in item, 1 at the end, or -1 on failure. Item is cleared first,
// so the end and the failures leave no stale pointer in it.
int32_t enumerator_move_next(Enumerator& e, PyObject** item) noexcept {
    if (item != nullptr) *item = nullptr;
    const auto& faults = e.source->faults;
    // Tested before the position, so a changed collection fails even for an enumerator that has
    // already reached its end.
    if (e.version != e.source->version) {
        raise_exception("System.InvalidOperationException",
                        "Collection was modified; enumeration operation may not execute.");
        return -1;
    }
    // A negative setting turns the fault off. With 2, items 0 and 1 come out and the third call
    // fails; the position stays at 2, so further calls fail too. A setting equal to the item count
    // replaces the normal end with a failure.
    if (faults.fail_move_next_at >= 0 && e.position == static_cast<std::size_t>(faults.fail_move_next_at)) {
        // The silent variant returns -1 without raising, which lets a caller meet a failure status
        // that has no error to go with it.
        if (!faults.fail_silently) raise_exception("System.InvalidOperationException", "MoveNext failed.");
        return -1;
    }
    if (e.position >= e.source->items.size()) return 1;
    PyObject* value = e.source->items[e.position].to_python();
    if (value == nullptr) return -1;
    // Advances only after the conversion succeeded, so a failed item is tried again by the next
    // call instead of being skipped.
    ++e.position;
    *item = value;
    return 0;
}

// The first call for a name inserts it with 0 before the increment. If that finds no memory the
// call goes uncounted, and the member being counted carries on.
void count_call(const char* member) noexcept {
    auto& counts = call_counts();
    std::lock_guard guard(counts.lock);
    try {
        ++counts.counts[member];
    } catch (...) {
    }
}

// A name not yet counted gives 0 and is not inserted.
int64_t call_count(const char* member) noexcept {
    auto& counts = call_counts();
    std::lock_guard guard(counts.lock);
    auto it = counts.counts.find(std::string_view(member));
    return it == counts.counts.end() ? 0 : it->second;
}

namespace {

// ---- the members ----------------------------------------------------------------------

void clear_out(NetHandle* out) noexcept {
    if (out != nullptr) *out = nullptr;
}

// A cast succeeds (status 1, a new handle to the same object) when the object
// is a collection whose type name is one of `accepted`; a null reference
// gives status 1 with a null handle; anything else fails with status 0.
template <const char* const* Accepted>
int32_t cast_ref(const ObjectRef* ref, NetHandle* out) noexcept {
    // The cast and type helpers share the name "btp", so their count is a joint one and not one
    // per member.
    count_call("btp");
    // Cleared before the checks, so a refused cast does not leave an old handle in the caller's
    // variable.
    clear_out(out);
    if (ref == nullptr || out == nullptr) return 0;
    // Only handle kinds can refer to a native object, so Python objects and variants are refused
    // without an exception.
    if (ref->kind != c::kRefHandle && ref->kind != c::kRefInlineSibling) return 0;
    if (ref->value == nullptr) return 1;
    auto object = object_of(ref->value);
    if (!object) return 0;
    // The list ends with a null pointer, which stops the loop. Names must match exactly: there is
    // no walk up a class hierarchy, so a list has to spell out each type name it accepts.
    for (const char* const* name = Accepted; *name != nullptr; ++name) {
        if (object->type_name() == *name) {
            *out = new_handle(object);
            return 1;
        }
    }
    return 0;
}

// Wraps a handle passed by pointer as a kRefHandle reference, so both argument forms follow the
// rules of cast_ref.
template <const char* const* Accepted>
int32_t cast_handle(const NetHandle* handle, NetHandle* out) noexcept {
    if (handle == nullptr) return 0;
    const ObjectRef ref{c::kRefHandle, *handle};
    return cast_ref<Accepted>(&ref, out);
}

// Runs the real cast and frees the handle it made, so the test agrees with btp_CastTo and leaves
// nothing behind.
template <const char* const* Accepted>
int32_t is_assignable(const ObjectRef* ref) noexcept {
    NetHandle out = nullptr;
    const int32_t status = cast_ref<Accepted>(ref, &out);
    if (out != nullptr) free_handle(out);
    // A null reference casts with status 1 but counts as not assignable, hence the second
    // condition. A null ref gives status 0, so ref is not dereferenced then.
    return status == 1 && ref->value != nullptr ? 1 : 0;
}

// Differs from the casts in raising InvalidCastException on a mismatch. A null handle is accepted
// and gives status 1 with a null result.
template <const char* const* Accepted>
int32_t reinterpret(NetHandle handle, NetHandle* out) noexcept {
    clear_out(out);
    if (handle == nullptr) return 1;
    const ObjectRef ref{c::kRefHandle, handle};
    cast_ref<Accepted>(&ref, out);
    // The status of cast_ref is not needed: the handle is non-null here, so a null result means
    // that the cast was refused or no handle could be made.
    if (*out == nullptr) {
        raise_exception("System.InvalidCastException", "Specified cast is not valid.");
        return 0;
    }
    return 1;
}

// Success is read from the handle itself, so an exception inside and a null from new_handle both
// end as 0.
template <const char* TypeName>
int32_t type_of(NetHandle* type) noexcept {
    count_call("btp");
    clear_out(type);
    if (type == nullptr) return 0;
    try {
        *type = new_handle(type_object(TypeName));
    } catch (...) {
    }
    return *type != nullptr ? 1 : 0;
}

// Named arrays, because a string literal cannot be a template argument and type_of takes its name
// as one. The same strings are the type names given to collections, so casts and creation agree.
constexpr char kICollection[] = "System.Collections.ICollection";
constexpr char kIList[] = "System.Collections.IList";
constexpr char kArrayList[] = "System.Collections.ArrayList";
constexpr char kArray[] = "System.Array";
constexpr char kCollectionBase[] = "System.Collections.CollectionBase";
constexpr char kReadOnlyCollectionBase[] = "System.Collections.ReadOnlyCollectionBase";
constexpr char kIEnumerable[] = "System.Collections.IEnumerable";
constexpr char kIEnumerator[] = "System.Collections.IEnumerator";
constexpr char kIDisposable[] = "System.IDisposable";

// Which collections each class accepts in a cast.
constexpr const char* kAsCollection[] = {kICollection, kIList, kArrayList, kArray, kCollectionBase,
                                         kReadOnlyCollectionBase, nullptr};
// Adds plain IEnumerable to the list above: a collection of kind "enumerable" casts to this class
// but not to the collection class.
constexpr const char* kAsEnumerable[] = {kICollection, kIList, kArrayList, kArray, kCollectionBase,
                                         kReadOnlyCollectionBase, kIEnumerable, nullptr};
constexpr const char* kAsEnumerator[] = {kIEnumerator, nullptr};
// Enumerators are accepted as disposable too; of the collections, only one created with the
// IDisposable type name is.
constexpr const char* kAsDisposable[] = {kIDisposable, kIEnumerator, nullptr};
constexpr const char* kAsCollectionBase[] = {kCollectionBase, nullptr};
constexpr const char* kAsReadOnlyCollectionBase[] = {kReadOnlyCollectionBase, nullptr};

int32_t sq_length(NetHandle self) noexcept {
    count_call("SqLength");
    auto collection = self_collection(self);
    if (!collection || !collection->refresh_items()) return -1;
    // The fault shifts only the reported length: 3 items with a delta of -1 report 2, while
    // enumeration still yields 3.
    return static_cast<int32_t>(collection->items.size()) + collection->faults.count_delta;
}

// Index of the first equal element, -1 when none, -2 with an error set.
int32_t find(Collection& collection, const ObjectRef* value, int32_t* count) noexcept {
    Element probe;
    if (value == nullptr || !Element::from_ref(*value, probe) || !collection.refresh_items()) return -2;
    int32_t first = -1;
    *count = 0;
    for (std::size_t i = 0; i < collection.items.size(); ++i) {
        if (!collection.items[i].equals(probe)) continue;
        if (first < 0) first = static_cast<int32_t>(i);
        ++*count;
    }
    return first;
}

int32_t sq_contains(NetHandle self, const ObjectRef* value) noexcept {
    count_call("SqContains");
    auto collection = self_collection(self);
    if (!collection) return 0;
    int32_t count = 0;
    // Folds "no match" (-1) and failure (-2) into 0; a caller tells them apart by the pending
    // error.
    return find(*collection, value, &count) >= 0 ? 1 : 0;
}

int32_t count_of(NetHandle self, const ObjectRef* value) noexcept {
    count_call("CountOf");
    auto collection = self_collection(self);
    if (!collection) return 0;
    int32_t count = 0;
    find(*collection, value, &count);
    return count;
}

// Status 0 with a null handle is a possible answer, produced by the null_enumerator fault. Faults
// are looked at before the items are refreshed, so a lent iterator is handed out without touching
// them.
int32_t get_enumerator(NetHandle self, ObjectRef* enumerator) noexcept {
    count_call("GetEnumerator");
    if (enumerator == nullptr) return -1;
    *enumerator = ObjectRef{c::kRefHandle, nullptr};
    auto object = self_object(self);
    if (!object) return -1;
    // Any other object enumerates as an empty collection.
    auto collection = std::dynamic_pointer_cast<Collection>(object);
    try {
        if (!collection) collection = std::make_shared<Collection>(kIEnumerable);
    } catch (...) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return -1;
    }
    int32_t status = 0;
    if (enumerator_fault(*collection, enumerator, &status)) return status;
    if (!collection->refresh_items()) return -1;
    try {
        enumerator->value = new_handle(std::make_shared<Enumerator>(collection));
    } catch (...) {
    }
    // Joins two failures, an exception from building the enumerator and a null from new_handle,
    // into one error.
    if (enumerator->value == nullptr) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return -1;
    }
    return 0;
}

// Checks the handle and its class, then leaves the stepping and the status codes to
// enumerator_move_next.
int32_t move_next(NetHandle self, PyObject** item) noexcept {
    count_call("MoveNext");
    if (item != nullptr) *item = nullptr;
    auto object = self_object(self);
    if (!object) return -1;
    auto enumerator = std::dynamic_pointer_cast<Enumerator>(object);
    if (!enumerator) {
        raise_exception("System.InvalidCastException", "Specified cast is not valid.");
        return -1;
    }
    return enumerator_move_next(*enumerator, item);
}

// Both casts use the same function here, so btp_CastTo reports a mismatch by status 0, just as
// btp_CastAs does, and raises nothing.
const ClassRegistration cnt_collection{
    c::kSiApiCntCollectionClass,
    {
        member<c::SelfFn>("SqLength", sq_length),
        member<c::SelfRefFn>("SqContains", sq_contains),
        member<c::SelfRefFn>("CountOf", count_of),
        member<c::BtpIsAssignableFn>("btp_IsAssignable", is_assignable<kAsCollection>),
        member<c::BtpTypeOfFn>("btp_TypeOf", type_of<kICollection>),
        member<c::BtpCastRefFn>("btp_CastTo", cast_ref<kAsCollection>),
        member<c::BtpCastRefFn>("btp_CastAs", cast_ref<kAsCollection>),
    }};

// btp_CastAs has a different argument shape from btp_CastTo in this class: a pointer to a handle,
// not a reference, hence cast_handle.
const ClassRegistration read_only_collection_base{
    c::kSiApiReadOnlyCollectionBaseClass,
    {
        member<c::BtpIsAssignableFn>("btp_IsAssignable", is_assignable<kAsReadOnlyCollectionBase>),
        member<c::BtpTypeOfFn>("btp_TypeOf", type_of<kReadOnlyCollectionBase>),
        member<c::BtpCastRefFn>("btp_CastTo", cast_ref<kAsReadOnlyCollectionBase>),
        member<c::BtpReInterpretObjFn>("btp_ReInterpretObj", reinterpret<kAsReadOnlyCollectionBase>),
        member<c::BtpCastHandleFn>("btp_CastAs", cast_handle<kAsReadOnlyCollectionBase>),
    }};

// Same member shapes as the read-only base above; only the accepted type name differs, so neither
// class accepts the other's collections.
const ClassRegistration collection_base{
    c::kSiApiCollectionBaseClass,
    {
        member<c::BtpIsAssignableFn>("btp_IsAssignable", is_assignable<kAsCollectionBase>),
        member<c::BtpTypeOfFn>("btp_TypeOf", type_of<kCollectionBase>),
        member<c::BtpCastRefFn>("btp_CastTo", cast_ref<kAsCollectionBase>),
        member<c::BtpReInterpretObjFn>("btp_ReInterpretObj", reinterpret<kAsCollectionBase>),
        member<c::BtpCastHandleFn>("btp_CastAs", cast_handle<kAsCollectionBase>),
    }};

// GetEnumerator is wider than the casts of this class: it accepts any live object and treats one
// that is no collection as empty.
const ClassRegistration enumerable{
    c::kSiApiEnumerableClass,
    {
        member<c::GetEnumeratorFn>("GetEnumerator", get_enumerator),
        member<c::BtpIsAssignableFn>("btp_IsAssignable", is_assignable<kAsEnumerable>),
        member<c::BtpTypeOfFn>("btp_TypeOf", type_of<kIEnumerable>),
        member<c::BtpCastRefFn>("btp_CastTo", cast_ref<kAsEnumerable>),
        member<c::BtpCastRefFn>("btp_CastAs", cast_ref<kAsEnumerable>),
    }};

// Casts look at the type name, which the Enumerator constructor sets to kIEnumerator; MoveNext
// looks at the C++ class instead.
const ClassRegistration enumerator{
    c::kSiApiEnumeratorClass,
    {
        member<c::MoveNextFn>("MoveNext", move_next),
        member<c::BtpIsAssignableFn>("btp_IsAssignable", is_assignable<kAsEnumerator>),
        member<c::BtpTypeOfFn>("btp_TypeOf", type_of<kIEnumerator>),
        member<c::BtpCastRefFn>("btp_CastTo", cast_ref<kAsEnumerator>),
        member<c::BtpCastRefFn>("btp_CastAs", cast_ref<kAsEnumerator>),
    }};

const ClassRegistration disposable{
    c::kSiApiDisposableClass,
    {
        member<c::BtpIsAssignableFn>("btp_IsAssignable", is_assignable<kAsDisposable>),
        member<c::BtpTypeOfFn>("btp_TypeOf", type_of<kIDisposable>),
        member<c::BtpCastRefFn>("btp_CastTo", cast_ref<kAsDisposable>),
        member<c::BtpCastRefFn>("btp_CastAs", cast_ref<kAsDisposable>),
    }};

struct KindName {
    const char* kind;
    const char* type_name;
};
// "enumerator" has no row because it names no collection type; standin_new_collection handles it
// apart.
constexpr KindName kKinds[] = {
    {"collection", kICollection}, {"list", kIList},
    {"arraylist", kArrayList},    {"array", kArray},
    {"collectionbase", kCollectionBase}, {"readonlycollectionbase", kReadOnlyCollectionBase},
    {"enumerable", kIEnumerable}, {"disposable", kIDisposable},
};

}  // namespace


// Drains a Python iterable into a new collection; a null iterable gives an empty one. Any failure
// along the way returns null and drops what was gathered, so no half-filled collection gets out.
// Once obtained, the iterator is released on every path.
CollectionPtr collection_of_items(PyObject* iterable, const std::string& type_name) noexcept {
    namespace c = inkmere::contract;
    auto get_iterator = static_callback<c::GetIteratorFn>(c::kSizes, c::kGetIterator);
    auto next = static_callback<c::IteratorNextFn>(c::kIteration, c::kIteratorNext);
    if (get_iterator == nullptr || next == nullptr) {
        raise_unregistered();
        return nullptr;
    }
    CollectionPtr collection;
    try {
        collection = std::make_shared<Collection>(type_name);
    } catch (...) {
        return nullptr;
    }
    if (iterable != nullptr) {
        PyObject* iterator = get_iterator(iterable);
        if (iterator == nullptr) return nullptr;
        for (;;) {
            PyObject* item = nullptr;
            ObjectRef ref{0, nullptr};
            // Status 0 delivers an item, 1 is the end, and anything else is a failure.
            const int32_t status = next(iterator, &item, &ref);
            if (status == 1) break;
            if (status != 0) {
                release(iterator);
                return nullptr;
            }
            Element element;
            const bool ok = Element::from_ref(ref, element);
            // Comes after from_ref, which reads through ref and has by now copied the value or
            // taken its own reference. It runs whether or not the conversion worked.
            release(item);
            if (!ok) {
                release(iterator);
                return nullptr;
            }
            try {
                collection->items.push_back(std::move(element));
            } catch (...) {
                release(iterator);
                return nullptr;
            }
        }
        release(iterator);
    }
    return collection;
}

}  // namespace standin::interop

using namespace standin::interop;

// Returns a handle of the requested kind, null on failure. A null kind means "collection", and an
// unknown one raises ArgumentException before the iterable is touched.
STANDIN_EXPORT void* standin_new_collection(PyObject* iterable, const char* kind) {
    if (kind == nullptr) kind = "collection";
    const std::string_view wanted(kind);
    const char* type_name = nullptr;
    for (const auto& row : kKinds)
        if (wanted == row.kind) type_name = row.type_name;
    const bool enumerator_wanted = wanted == "enumerator";
    if (type_name == nullptr && !enumerator_wanted) {
        raise_exception("System.ArgumentException", "unknown collection kind");
        return nullptr;
    }
    // For "enumerator" type_name is still null, so the source collection is given the IEnumerable
    // name.
    CollectionPtr collection = collection_of_items(iterable, type_name != nullptr ? type_name : kIEnumerable);
    if (!collection) return nullptr;
    if (enumerator_wanted) {
        try {
            // The local pointer goes away on return, so from then on the enumerator's source is
            // what keeps the collection alive.
            return new_handle(std::make_shared<Enumerator>(collection));
        } catch (...) {
            return nullptr;
        }
    }
    return new_handle(collection);
}

// The collection behind a handle, or behind the enumerator a handle refers to.
static CollectionPtr collection_behind(void* handle) {
    auto object = object_of(handle);
    if (auto enumerator = std::dynamic_pointer_cast<Enumerator>(object)) return enumerator->source;
    return std::dynamic_pointer_cast<Collection>(object);
}

// Overwrites all five settings at once, so pass the ones to be kept again. Flags are bits: 1
// silent failure, 2 null enumerator, 4 lent iterator; 5 means silent failure plus lending. Without
// bit 4, lending switched on by standin_lend_iterator is turned off. Returns -1 when no collection
// is behind the handle.
STANDIN_EXPORT int standin_collection_faults(void* handle, int count_delta, int fail_move_next_at, int flags) {
    auto collection = collection_behind(handle);
    if (!collection) return -1;
    collection->faults.count_delta = count_delta;
    collection->faults.fail_move_next_at = fail_move_next_at;
    collection->faults.fail_silently = (flags & 1) != 0;
    collection->faults.null_enumerator = (flags & 2) != 0;
    collection->faults.lend_python_iterator = (flags & 4) != 0;
    return 0;
}

STANDIN_EXPORT int standin_lend_iterator(void* handle, PyObject* iterable) {
    namespace c = inkmere::contract;
    auto collection = collection_behind(handle);
    if (!collection) return -1;
    auto get_iterator = static_callback<c::GetIteratorFn>(c::kSizes, c::kGetIterator);
    if (get_iterator == nullptr) return -1;
    PyObject* iterator = get_iterator(iterable);
    if (iterator == nullptr) return -1;
    // The old iterator is released only once the new one exists, so a failed call leaves the
    // earlier setting intact.
    release(collection->lent_iterator);
    collection->lent_iterator = iterator;
    // Switches lending on by itself; no call to standin_collection_faults is needed.
    collection->faults.lend_python_iterator = true;
    return 0;
}

// The new handle shares the object, so changes made through one handle show through the other.
STANDIN_EXPORT void* standin_new_handle_to(void* handle) { return new_handle(object_of(handle)); }

// Gives the true item count without the count_delta fault: 3 items with a delta of 2 give 3 here
// and 5 from SqLength.
STANDIN_EXPORT int standin_collection_size(void* handle) {
    auto collection = collection_behind(handle);
    return collection && collection->refresh_items() ? static_cast<int>(collection->items.size()) : -1;
}

STANDIN_EXPORT PyObject* standin_collection_item(void* handle, int index) {
    auto collection = collection_behind(handle);
    // Refreshed before the range test, so the index is checked against the current items.
    if (collection && !collection->refresh_items()) return nullptr;
    // A negative index is out of range and does not count from the end. A handle without a
    // collection raises the same error.
    if (!collection || index < 0 || static_cast<std::size_t>(index) >= collection->items.size()) {
        raise_exception("System.ArgumentOutOfRangeException", "Index was out of range.");
        return nullptr;
    }
    return collection->items[static_cast<std::size_t>(index)].to_python();
}

STANDIN_EXPORT int standin_collection_disposed(void* handle) {
    auto collection = collection_behind(handle);
    // Here -1 stands for no collection behind the handle.
    return collection ? collection->disposed : -1;
}

// Use the names the members pass to count_call, such as "SqLength" or "btp"; a null name gives 0.
STANDIN_EXPORT long long standin_call_count(const char* member) { return member != nullptr ? call_count(member) : 0; }
