// The runtime's own interop classes of the namespace Ardvel.WrpGen.Interop:
// class names, member names in slot (bind) order, and the calling shapes of
// their members as the runtime calls them. Shared by the system and by any
// implementation of the interop assembly.
#pragma once

#include <cstdint>

#include "inkmere/contract/values.h"

namespace inkmere::contract {

// Conventions: `self` is the instance's handle as stored (null for an unbound
// instance; .NET reports that case through the exception callback). Element
// arguments are variant ObjectRefs passed by address. Statuses follow
// CollectionStatus: 0 ok, 2 index out of range, anything else with a Python
// error set. Indices, counts and steps are signed 32-bit. Objects handed out
// through PyObject** or as results are new references.
extern "C" {
// ---- btp_ members: static, no instance ----------------------------------------
using BtpIsAssignableFn = int32_t (*)(const ObjectRef* obj);             // btp_IsAssignable (every class, SiApiStream included): non-zero when assignable
using BtpTypeOfFn = int32_t (*)(NetHandle* type);                        // btp_TypeOf: 0 with an error set fails; the Type handle in *type
using BtpCastRefFn = int32_t (*)(const ObjectRef* obj, NetHandle* out);  // btp_CastTo; btp_CastAs of SiApiDisposable, SiApiCntCollection, SiApiCntList, SiApiEnumerator, SiApiEnumerable
using BtpCastHandleFn = int32_t (*)(const NetHandle* obj, NetHandle* out);  // btp_CastAs of SiApiArrayList, SiApiArray, SiApiCollectionBase, SiApiReadOnlyCollectionBase, SiApiStream
using BtpReInterpretObjFn = int32_t (*)(NetHandle obj, NetHandle* out);  // btp_ReInterpretObj: 0 with an error set fails; a null *out gives None

// ---- collections ----------------------------------------------------------------
using SelfFn = int32_t (*)(NetHandle self);                                  // SqLength (count, negative with an error set); Reverse, Clear (result unused)
using SelfRefFn = int32_t (*)(NetHandle self, const ObjectRef* value);       // SqContains, Remove (non-zero: yes), CountOf (count), Add (unused), SqInplaceConcat (1: done by .NET)
using SelfIntFn = int32_t (*)(NetHandle self, int32_t value);                // RemoveAt (status); Sort (value: reverse 0/1), EnsureCapacity, SqInplaceRepeat (result unused)
using SqGetItemFn = int32_t (*)(NetHandle self, int32_t index, PyObject** item);  // SqGetItem: status, the item in *item on 0
using SqGetItemNoCheckFn = PyObject* (*)(NetHandle self, int32_t index);     // SqGetItemNoCheck: the item, or null with an error set
using SelfIndexRefFn = int32_t (*)(NetHandle self, int32_t index, const ObjectRef* value);  // SqSetItem (status); SqSetItemNoCheck, SqSetItemNoChek, Insert (result unused)
using MpSetItemsFn = int32_t (*)(NetHandle self, const ObjectRef* source, int32_t start, int32_t count,
                                 int32_t step);                              // MpSetItems: 1 when .NET assigned the whole slice
using MpRemoveItemsFn = int32_t (*)(NetHandle self, int32_t start, int32_t count, int32_t step);  // MpRemoveItems (result unused)
using IndexByFn = int32_t (*)(NetHandle self, int32_t start_given, int32_t start, int32_t stop_given,
                              int32_t stop, const ObjectRef* value);         // IndexBy: the index, negative when not found
using PopFn = int32_t (*)(NetHandle self, int32_t arg_count, int32_t index, PyObject** item);  // Pop: 0 item in *item, 1 empty, 2 out of range
using GetEnumeratorFn = int32_t (*)(NetHandle self, ObjectRef* enumerator);  // GetEnumerator: negative with an error set fails; kind 2 lends a Python iterator
using MoveNextFn = int32_t (*)(NetHandle self, PyObject** item);             // MoveNext: 0 item in *item, 1 at the end

// ---- SiApiStream ------------------------------------------------------------------
using StreamFlagFn = bool (*)(NetHandle self);                                     // CanRead, CanSeek, CanWrite
using StreamSizeFn = int64_t (*)(NetHandle self);                                  // Length, Position
using StreamActionFn = void (*)(NetHandle self);                                   // Close, Flush
using StreamReadFn = int32_t (*)(NetHandle self, uint8_t* destination, int32_t count);  // Read: bytes read, 0 at the end
using StreamSeekFn = int64_t (*)(NetHandle self, int64_t offset, int32_t origin);  // Seek: the new position (origin 0 start, 1 current, 2 end)
using StreamSetLengthFn = int64_t (*)(NetHandle self, int32_t no_size, int64_t size);  // SetLength: no_size 1 when no size was given
using StreamWriteFn = void (*)(NetHandle self, const uint8_t* source, int32_t count);   // Write
}

inline constexpr const char* kSiApiArrayListClass = "Ardvel.WrpGen.Interop.SiApiArrayList";
inline constexpr const char* kSiApiArrayClass = "Ardvel.WrpGen.Interop.SiApiArray";
inline constexpr const char* kSiApiCollectionBaseClass = "Ardvel.WrpGen.Interop.SiApiCollectionBase";
inline constexpr const char* kSiApiDisposableClass = "Ardvel.WrpGen.Interop.SiApiDisposable";
inline constexpr const char* kSiApiCntCollectionClass = "Ardvel.WrpGen.Interop.SiApiCntCollection";
inline constexpr const char* kSiApiCntListClass = "Ardvel.WrpGen.Interop.SiApiCntList";
inline constexpr const char* kSiApiEnumeratorClass = "Ardvel.WrpGen.Interop.SiApiEnumerator";
inline constexpr const char* kSiApiEnumerableClass = "Ardvel.WrpGen.Interop.SiApiEnumerable";
inline constexpr const char* kSiApiReadOnlyCollectionBaseClass = "Ardvel.WrpGen.Interop.SiApiReadOnlyCollectionBase";
inline constexpr const char* kSiApiStreamClass = "Ardvel.WrpGen.Interop.SiApiStream";

// Members in slot order, which is the bind order.
inline constexpr const char* kSiApiArrayListMembers[26] = {
    "SqLength", "Add", "Remove", "Clear", "SqContains", "SqGetItem", "SqGetItemNoCheck", "SqSetItem",
    "SqSetItemNoChek", "Insert", "RemoveAt", "Pop", "SqInplaceConcat", "SqInplaceRepeat", "MpSetItems",
    "MpRemoveItems", "Reverse", "Sort", "IndexBy", "CountOf", "EnsureCapacity", "btp_IsAssignable",
    "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs",
};
inline constexpr const char* kSiApiArrayMembers[16] = {
    "SqLength", "SqContains", "SqGetItem", "SqGetItemNoCheck", "SqSetItem", "SqSetItemNoChek",
    "MpSetItems", "Reverse", "Sort", "IndexBy", "CountOf", "btp_IsAssignable", "btp_TypeOf",
    "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs",
};
inline constexpr const char* kSiApiCollectionBaseMembers[5] = {
    "btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs",
};
inline constexpr const char* kSiApiDisposableMembers[4] = {
    "btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_CastAs",
};
inline constexpr const char* kSiApiCntCollectionMembers[7] = {
    "SqLength", "SqContains", "CountOf", "btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_CastAs",
};
inline constexpr const char* kSiApiCntListMembers[23] = {
    "SqGetItem", "SqGetItemNoCheck", "SqSetItem", "SqSetItemNoCheck", "Add", "Insert", "Remove",
    "RemoveAt", "Pop", "Clear", "SqInplaceConcat", "SqInplaceRepeat", "MpSetItems", "MpRemoveItems",
    "Reverse", "Sort", "IndexBy", "SqContains", "CountOf", "btp_IsAssignable", "btp_TypeOf",
    "btp_CastTo", "btp_CastAs",
};
inline constexpr const char* kSiApiEnumeratorMembers[5] = {
    "MoveNext", "btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_CastAs",
};
inline constexpr const char* kSiApiEnumerableMembers[5] = {
    "GetEnumerator", "btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_CastAs",
};
inline constexpr const char* kSiApiReadOnlyCollectionBaseMembers[5] = {
    "btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs",
};
inline constexpr const char* kSiApiStreamMembers[16] = {
    "CanRead", "CanSeek", "CanWrite", "Length", "Position", "Close", "Flush", "Read", "Seek",
    "SetLength", "Write", "btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj",
    "btp_CastAs",
};

}  // namespace inkmere::contract
