// The ten classes of Ardvel.WrpGen.Interop behind the runtime's _interop
// wrapper types. Every member exists with its calling shape; for now each
// collection answers as an empty one, an enumerator is at its end, and a
// stream is empty, readable and seekable but not writable.

#include "inkmere/contract/interop_classes.h"

#include "interop.h"

namespace standin::interop {

namespace {

namespace c = inkmere::contract;

// Only the two no-check item members raise this. The checked members report a bad index as a
// status and leave the exception to their caller.
constexpr const char* kOutOfRange = "System.ArgumentOutOfRangeException";
constexpr const char* kOutOfRangeText =
    "Index was out of range. Must be non-negative and less than the size of the collection.";

// Out parameters are nulled before anything can fail, so a caller that reads one after a failure
// finds null and not an old pointer. The two overloads cover an object slot and a handle slot, and
// both accept a null address.
void clear_out(PyObject** out) noexcept {
    if (out != nullptr) *out = nullptr;
}
void clear_out(NetHandle* out) noexcept {
    if (out != nullptr) *out = nullptr;
}

// ---- btp_ members -----------------------------------------------------------

int32_t btp_is_assignable(const ObjectRef*) noexcept { return 0; }

// The type name is a template argument because the registered function shape has no room for a
// name; each class gets its own instance. Such an argument must be an object with static storage,
// so the names below are constexpr arrays and not string literals.
template <const char* TypeName>
int32_t btp_type_of(NetHandle* type) noexcept {
    clear_out(type);
    if (type == nullptr) return 0;
    // An exception leaving a noexcept function ends the process, so it stops here. The handle then
    // keeps the null from clear_out, and the return line turns that null into status 0.
    try {
        *type = new_handle(type_object(TypeName));
    } catch (...) {
    }
    return *type != nullptr ? 1 : 0;
}

// Nothing casts yet: status 0 is the failed cast.
int32_t btp_cast_ref(const ObjectRef*, NetHandle* out) noexcept {
    clear_out(out);
    return 0;
}
int32_t btp_cast_handle(const NetHandle*, NetHandle* out) noexcept {
    clear_out(out);
    return 0;
}
// Unlike the two casts, this answers status 1 together with a null handle, and it raises nothing
// whatever the input was.
int32_t btp_reinterpret_obj(NetHandle, NetHandle* out) noexcept {
    clear_out(out);
    return 1;
}

// The .NET types behind the classes, as btp_TypeOf reports them.
constexpr char kArrayListType[] = "System.Collections.ArrayList";
constexpr char kArrayType[] = "System.Array";
constexpr char kCollectionBaseType[] = "System.Collections.CollectionBase";
constexpr char kDisposableType[] = "System.IDisposable";
constexpr char kCntCollectionType[] = "System.Collections.ICollection";
constexpr char kCntListType[] = "System.Collections.IList";
constexpr char kEnumeratorType[] = "System.Collections.IEnumerator";
constexpr char kEnumerableType[] = "System.Collections.IEnumerable";
constexpr char kReadOnlyCollectionBaseType[] = "System.Collections.ReadOnlyCollectionBase";
constexpr char kStreamType[] = "System.IO.Stream";

// ---- collections: every one is empty --------------------------------------------

int32_t status_of(NetHandle self, int32_t ok) noexcept { return self_object(self) ? ok : -1; }

// The length 0 and the error -1 stay distinct, so an empty collection cannot be mistaken for a
// refused instance.
int32_t sq_length(NetHandle self) noexcept { return status_of(self, 0); }
// The answer is 0 also when the instance is refused: the error is pending.
int32_t neutral_self(NetHandle self) noexcept {  // Clear, Reverse
    // The call is made for its check alone: a refused instance leaves its error pending, and the 0
    // below cannot tell the caller about it. Without this line a bad instance would pass
    // unnoticed.
    self_object(self);
    return 0;
}
// One body serves several members because they share a calling shape and the answer 0. A member
// that needs a different answer needs a function of its own, since a change here reaches each name
// it is registered under.
int32_t neutral_ref(NetHandle self, const ObjectRef*) noexcept {  // SqContains, CountOf, Add, Remove, SqInplaceConcat
    self_object(self);
    return 0;
}
int32_t neutral_int(NetHandle self, int32_t) noexcept {  // Sort, EnsureCapacity, SqInplaceRepeat
    self_object(self);
    return 0;
}
// No index is valid in an empty collection, so the index is not looked at. A refused instance
// still comes first, with -1.
int32_t remove_at(NetHandle self, int32_t) noexcept { return status_of(self, c::kStatusIndexOutOfRange); }

int32_t sq_get_item(NetHandle self, int32_t, PyObject** item) noexcept {
    clear_out(item);
    return status_of(self, c::kStatusIndexOutOfRange);
}

// The return value is the item itself, which leaves no room for a status, so a bad index has to be
// raised. It is raised only for an accepted instance; otherwise it would replace the error that
// self_object left pending.
PyObject* sq_get_item_no_check(NetHandle self, int32_t) noexcept {
    if (self_object(self)) raise_exception(kOutOfRange, kOutOfRangeText);
    return nullptr;
}

int32_t sq_set_item(NetHandle self, int32_t, const ObjectRef*) noexcept {
    return status_of(self, c::kStatusIndexOutOfRange);
}

int32_t sq_set_item_no_check(NetHandle self, int32_t, const ObjectRef*) noexcept {
    // Both paths return -1 and differ only in the pending error: the one for the refused instance
    // here, the out-of-range one below.
    if (!self_object(self)) return -1;
    raise_exception(kOutOfRange, kOutOfRangeText);
    return -1;
}

// Neither index nor value is examined, so inserting at 5 answers the same 0 as inserting at 0, and
// nothing is stored.
int32_t insert(NetHandle self, int32_t, const ObjectRef*) noexcept {
    self_object(self);
    return 0;
}

int32_t mp_set_items(NetHandle self, const ObjectRef*, int32_t, int32_t, int32_t) noexcept {
    self_object(self);
    return 0;  // left to Python
}

int32_t mp_remove_items(NetHandle self, int32_t, int32_t, int32_t) noexcept {
    self_object(self);
    return 0;
}

// The -1 means both not found and refused instance; only a pending error tells the two apart.
int32_t index_by(NetHandle self, int32_t, int32_t, int32_t, int32_t, const ObjectRef*) noexcept {
    self_object(self);
    return -1;
}

int32_t pop(NetHandle self, int32_t, int32_t, PyObject** item) noexcept {
    clear_out(item);
    // Emptiness is answered before any index is considered, so a pop without an index and a pop of
    // index 3 both give 1. A refused instance gives -1.
    return status_of(self, 1);  // empty
}

// Carries a type name and no position. None is needed, because move_next reports the end for any
// accepted instance without looking at what it enumerates.
class EmptyEnumerator : public NetObject {
public:
    EmptyEnumerator() : NetObject("Ardvel.WrpGen.Interop.EmptyEnumerator") {}
};

int32_t get_enumerator(NetHandle self, ObjectRef* enumerator) noexcept {
    // The result becomes a well-formed null handle reference before the instance is checked, so
    // each failure below leaves the caller a reference it can read.
    if (enumerator != nullptr) *enumerator = ObjectRef{c::kRefHandle, nullptr};
    // The null test stands first, so without a place for the result the instance is not checked at
    // all and self_object sets no error.
    if (enumerator == nullptr || !self_object(self)) return -1;
    // A throw and a null from new_handle end the same way: value stays null, and the single test
    // below raises the memory error for both.
    try {
        enumerator->value = new_handle(std::make_shared<EmptyEnumerator>());
    } catch (...) {
    }
    if (enumerator->value == nullptr) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return -1;
    }
    return 0;
}

int32_t move_next(NetHandle self, PyObject** item) noexcept {
    clear_out(item);
    // Status 1 ends the iteration at the first call, with item already null; -1 is kept for a
    // refused instance.
    return status_of(self, 1);  // at the end
}

// ---- SiApiStream: empty, readable, seekable, not writable -----------------------

bool can_read(NetHandle self) noexcept { return self_object(self) != nullptr; }
// A refused instance reads as false with its error pending, so false alone does not prove that the
// stream lacks the ability.
bool can_seek(NetHandle self) noexcept { return self_object(self) != nullptr; }
// The answer is false either way; the check is made only so that a refused instance leaves its
// error.
bool can_write(NetHandle self) noexcept {
    self_object(self);
    return false;
}
int64_t stream_size(NetHandle self) noexcept {  // Length, Position
    self_object(self);
    return 0;
}
void stream_action(NetHandle self) noexcept { self_object(self); }  // Close, Flush

// Zero bytes read is how a stream reports its end. The buffer is never touched, so its address and
// size need no check.
int32_t stream_read(NetHandle self, uint8_t*, int32_t) noexcept {
    self_object(self);
    return 0;
}

// Length and position are both 0, so all three origins start from the same place and the offset
// alone decides. Offset 10 from origin 2 returns 0, while offset -1 from any valid origin raises
// the IOException.
int64_t stream_seek(NetHandle self, int64_t offset, int32_t origin) noexcept {
    if (!self_object(self)) return 0;
    // The origin is tested before the offset, so offset -1 with origin 3 raises the
    // ArgumentException and not the IOException.
    if (origin < 0 || origin > 2) {
        raise_exception("System.ArgumentException", "Invalid seek origin.");
        return 0;
    }
    if (offset < 0) {
        raise_exception("System.IO.IOException", "An attempt was made to move the position before the beginning of the stream.");
        return 0;
    }
    return 0;  // the length is 0 and a position past it is not kept
}

void raise_not_writable() noexcept { raise_exception("System.NotSupportedException", "Stream does not support writing."); }

// The 0 comes back in both cases, so the pending exception is the caller's only sign that the
// length was not set.
int64_t stream_set_length(NetHandle self, int32_t, int64_t) noexcept {
    if (self_object(self)) raise_not_writable();
    return 0;
}

void stream_write(NetHandle self, const uint8_t*, int32_t) noexcept {
    // The guard keeps the error of a refused instance from being replaced by the not-writable one.
    if (self_object(self)) raise_not_writable();
}

// ---- the classes, members in slot order ------------------------------------------

const ClassRegistration array_list{
    c::kSiApiArrayListClass,
    {
        member<c::SelfFn>("SqLength", sq_length),
        member<c::SelfRefFn>("Add", neutral_ref),
        member<c::SelfRefFn>("Remove", neutral_ref),
        member<c::SelfFn>("Clear", neutral_self),
        member<c::SelfRefFn>("SqContains", neutral_ref),
        member<c::SqGetItemFn>("SqGetItem", sq_get_item),
        member<c::SqGetItemNoCheckFn>("SqGetItemNoCheck", sq_get_item_no_check),
        member<c::SelfIndexRefFn>("SqSetItem", sq_set_item),
        member<c::SelfIndexRefFn>("SqSetItemNoChek", sq_set_item_no_check),
        member<c::SelfIndexRefFn>("Insert", insert),
        member<c::SelfIntFn>("RemoveAt", remove_at),
        member<c::PopFn>("Pop", pop),
        member<c::SelfRefFn>("SqInplaceConcat", neutral_ref),
        member<c::SelfIntFn>("SqInplaceRepeat", neutral_int),
        member<c::MpSetItemsFn>("MpSetItems", mp_set_items),
        member<c::MpRemoveItemsFn>("MpRemoveItems", mp_remove_items),
        member<c::SelfFn>("Reverse", neutral_self),
        member<c::SelfIntFn>("Sort", neutral_int),
        member<c::IndexByFn>("IndexBy", index_by),
        member<c::SelfRefFn>("CountOf", neutral_ref),
        member<c::SelfIntFn>("EnsureCapacity", neutral_int),
        member<c::BtpIsAssignableFn>("btp_IsAssignable", btp_is_assignable),
        member<c::BtpTypeOfFn>("btp_TypeOf", btp_type_of<kArrayListType>),
        member<c::BtpCastRefFn>("btp_CastTo", btp_cast_ref),
        member<c::BtpReInterpretObjFn>("btp_ReInterpretObj", btp_reinterpret_obj),
        member<c::BtpCastHandleFn>("btp_CastAs", btp_cast_handle),
    }};

// Nothing here adds or removes elements: Add, Insert, Remove, RemoveAt, Pop, Clear and the
// in-place members of array_list are absent, as fits a collection of fixed length.
const ClassRegistration array{
    c::kSiApiArrayClass,
    {
        member<c::SelfFn>("SqLength", sq_length),
        member<c::SelfRefFn>("SqContains", neutral_ref),
        member<c::SqGetItemFn>("SqGetItem", sq_get_item),
        member<c::SqGetItemNoCheckFn>("SqGetItemNoCheck", sq_get_item_no_check),
        member<c::SelfIndexRefFn>("SqSetItem", sq_set_item),
        member<c::SelfIndexRefFn>("SqSetItemNoChek", sq_set_item_no_check),
        member<c::MpSetItemsFn>("MpSetItems", mp_set_items),
        member<c::SelfFn>("Reverse", neutral_self),
        member<c::SelfIntFn>("Sort", neutral_int),
        member<c::IndexByFn>("IndexBy", index_by),
        member<c::SelfRefFn>("CountOf", neutral_ref),
        member<c::BtpIsAssignableFn>("btp_IsAssignable", btp_is_assignable),
        member<c::BtpTypeOfFn>("btp_TypeOf", btp_type_of<kArrayType>),
        member<c::BtpCastRefFn>("btp_CastTo", btp_cast_ref),
        member<c::BtpReInterpretObjFn>("btp_ReInterpretObj", btp_reinterpret_obj),
        member<c::BtpCastHandleFn>("btp_CastAs", btp_cast_handle),
    }};

const ClassRegistration collection_base{
    c::kSiApiCollectionBaseClass,
    {
        member<c::BtpIsAssignableFn>("btp_IsAssignable", btp_is_assignable),
        member<c::BtpTypeOfFn>("btp_TypeOf", btp_type_of<kCollectionBaseType>),
        member<c::BtpCastRefFn>("btp_CastTo", btp_cast_ref),
        member<c::BtpReInterpretObjFn>("btp_ReInterpretObj", btp_reinterpret_obj),
        member<c::BtpCastHandleFn>("btp_CastAs", btp_cast_handle),
    }};

// The classes that stand for .NET interfaces register btp_CastAs with the reference shape and have
// no btp_ReInterpretObj. The others, such as array_list and stream, take a handle in btp_CastAs.
// The shape given to member must agree with the function, so the two forms cannot be swapped
// freely.
const ClassRegistration disposable{
    c::kSiApiDisposableClass,
    {
        member<c::BtpIsAssignableFn>("btp_IsAssignable", btp_is_assignable),
        member<c::BtpTypeOfFn>("btp_TypeOf", btp_type_of<kDisposableType>),
        member<c::BtpCastRefFn>("btp_CastTo", btp_cast_ref),
        member<c::BtpCastRefFn>("btp_CastAs", btp_cast_ref),
    }};

const ClassRegistration cnt_collection{
    c::kSiApiCntCollectionClass,
    {
        member<c::SelfFn>("SqLength", sq_length),
        member<c::SelfRefFn>("SqContains", neutral_ref),
        member<c::SelfRefFn>("CountOf", neutral_ref),
        member<c::BtpIsAssignableFn>("btp_IsAssignable", btp_is_assignable),
        member<c::BtpTypeOfFn>("btp_TypeOf", btp_type_of<kCntCollectionType>),
        member<c::BtpCastRefFn>("btp_CastTo", btp_cast_ref),
        member<c::BtpCastRefFn>("btp_CastAs", btp_cast_ref),
    }};

// The length is not among these members; SqLength and the plain counting members of an interface
// sit in cnt_collection.
const ClassRegistration cnt_list{
    c::kSiApiCntListClass,
    {
        member<c::SqGetItemFn>("SqGetItem", sq_get_item),
        member<c::SqGetItemNoCheckFn>("SqGetItemNoCheck", sq_get_item_no_check),
        member<c::SelfIndexRefFn>("SqSetItem", sq_set_item),
        member<c::SelfIndexRefFn>("SqSetItemNoCheck", sq_set_item_no_check),
        member<c::SelfRefFn>("Add", neutral_ref),
        member<c::SelfIndexRefFn>("Insert", insert),
        member<c::SelfRefFn>("Remove", neutral_ref),
        member<c::SelfIntFn>("RemoveAt", remove_at),
        member<c::PopFn>("Pop", pop),
        member<c::SelfFn>("Clear", neutral_self),
        member<c::SelfRefFn>("SqInplaceConcat", neutral_ref),
        member<c::SelfIntFn>("SqInplaceRepeat", neutral_int),
        member<c::MpSetItemsFn>("MpSetItems", mp_set_items),
        member<c::MpRemoveItemsFn>("MpRemoveItems", mp_remove_items),
        member<c::SelfFn>("Reverse", neutral_self),
        member<c::SelfIntFn>("Sort", neutral_int),
        member<c::IndexByFn>("IndexBy", index_by),
        member<c::SelfRefFn>("SqContains", neutral_ref),
        member<c::SelfRefFn>("CountOf", neutral_ref),
        member<c::BtpIsAssignableFn>("btp_IsAssignable", btp_is_assignable),
        member<c::BtpTypeOfFn>("btp_TypeOf", btp_type_of<kCntListType>),
        member<c::BtpCastRefFn>("btp_CastTo", btp_cast_ref),
        member<c::BtpCastRefFn>("btp_CastAs", btp_cast_ref),
    }};

const ClassRegistration enumerator{
    c::kSiApiEnumeratorClass,
    {
        member<c::MoveNextFn>("MoveNext", move_next),
        member<c::BtpIsAssignableFn>("btp_IsAssignable", btp_is_assignable),
        member<c::BtpTypeOfFn>("btp_TypeOf", btp_type_of<kEnumeratorType>),
        member<c::BtpCastRefFn>("btp_CastTo", btp_cast_ref),
        member<c::BtpCastRefFn>("btp_CastAs", btp_cast_ref),
    }};

const ClassRegistration enumerable{
    c::kSiApiEnumerableClass,
    {
        member<c::GetEnumeratorFn>("GetEnumerator", get_enumerator),
        member<c::BtpIsAssignableFn>("btp_IsAssignable", btp_is_assignable),
        member<c::BtpTypeOfFn>("btp_TypeOf", btp_type_of<kEnumerableType>),
        member<c::BtpCastRefFn>("btp_CastTo", btp_cast_ref),
        member<c::BtpCastRefFn>("btp_CastAs", btp_cast_ref),
    }};

const ClassRegistration read_only_collection_base{
    c::kSiApiReadOnlyCollectionBaseClass,
    {
        member<c::BtpIsAssignableFn>("btp_IsAssignable", btp_is_assignable),
        member<c::BtpTypeOfFn>("btp_TypeOf", btp_type_of<kReadOnlyCollectionBaseType>),
        member<c::BtpCastRefFn>("btp_CastTo", btp_cast_ref),
        member<c::BtpReInterpretObjFn>("btp_ReInterpretObj", btp_reinterpret_obj),
        member<c::BtpCastHandleFn>("btp_CastAs", btp_cast_handle),
    }};

// Length and Position share a function because both are 0, and Close and Flush share one because
// neither has anything to do. Close records nothing here, so CanRead does not change its answer on
// account of it.
const ClassRegistration stream{
    c::kSiApiStreamClass,
    {
        member<c::StreamFlagFn>("CanRead", can_read),
        member<c::StreamFlagFn>("CanSeek", can_seek),
        member<c::StreamFlagFn>("CanWrite", can_write),
        member<c::StreamSizeFn>("Length", stream_size),
        member<c::StreamSizeFn>("Position", stream_size),
        member<c::StreamActionFn>("Close", stream_action),
        member<c::StreamActionFn>("Flush", stream_action),
        member<c::StreamReadFn>("Read", stream_read),
        member<c::StreamSeekFn>("Seek", stream_seek),
        member<c::StreamSetLengthFn>("SetLength", stream_set_length),
        member<c::StreamWriteFn>("Write", stream_write),
        member<c::BtpIsAssignableFn>("btp_IsAssignable", btp_is_assignable),
        member<c::BtpTypeOfFn>("btp_TypeOf", btp_type_of<kStreamType>),
        member<c::BtpCastRefFn>("btp_CastTo", btp_cast_ref),
        member<c::BtpReInterpretObjFn>("btp_ReInterpretObj", btp_reinterpret_obj),
        member<c::BtpCastHandleFn>("btp_CastAs", btp_cast_handle),
    }};

}  // namespace

}  // namespace standin::interop
