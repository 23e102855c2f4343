// The entries of StaticCallbacks sub-tables [0] to [7] as .NET calls them,
// and the variant tags that say which unboxing entry fits a value. Entry [1][0]
// and sub-table [8] serve the sibling packages' types (sibling_callbacks.h).
//
// Every entry runs on the thread that holds the interpreter lock, inside a
// .NET call made from Python. Failure results come with a Python error set.
// A `value` argument of sub-tables [5] and [6] is a reference that the entry
// consumes on every path; every object an entry hands out (a box result, an
// iterator, the owner of utf16_of_str, the item of iterator_next and of
// sequence_get_item) is a new reference that .NET releases with
// ObjApiCallbacks entry 2.
#pragma once

#include <cstdint>

#include "inkmere/contract/buffers.h"
#include "inkmere/contract/dates.h"
#include "inkmere/contract/exchange.h"
#include "inkmere/contract/values.h"

namespace inkmere::contract {

// The `kind` of an ObjectRef filled by convert_variant; `value` is then the
// Python object itself, lent for the call. An object that is none of these
// but carries a .NET handle comes with the object-reference kinds instead:
// tag 0 with a non-null value is a handle.
enum VariantTag : int32_t {
    kVariantNone = 0,          // value null
    kVariantStr = 2,           // [0][0]
    kVariantBytes = 3,         // [2]
    kVariantBool = 4,          // [0][1]
    kVariantInt = 5,           // [0][2]
    kVariantFloat = 6,         // [0][3]
    kVariantDecimal = 7,       // [0][4]
    kVariantDecimalTuple = 8,  // [0][5]
    kVariantDateTime = 9,      // [0][6]
    kVariantDate = 10,         // [0][7]
    kVariantTime = 11,         // [0][8]
    kVariantTimeDelta = 12,    // [0][9]
    kVariantUuid = 13,         // [0][10]
    kVariantList = 14,         // [4], [5]
    kVariantTuple = 15,        // [4], [6]
};

enum StaticSubTable : int {
    kUnboxing = 0,
    kBoxing = 1,
    kBuffers = 2,
    kIteration = 3,
    kSizes = 4,
    kListItems = 5,
    kSequenceItems = 6,
    kFileObjects = 7,
    kSiblingTypes = 8,
};

extern "C" {
// ---- [0] unboxing: Python value to .NET value -----------------------------------
using UnboxStrFn = int32_t (*)(PyObject* str, PyStrView* out);              // 1, or 0
using UnboxBoolFn = int32_t (*)(PyObject* object);                          // 1 or 0, -1 on error
using UnboxIntFn = int32_t (*)(PyObject* object, int64_t* out);             // 1 int32, 2 int64, 3 uint64 bits, 0 error
using UnboxDoubleFn = int32_t (*)(PyObject* object, double* out);           // 1, or 0
using UnboxDecimalFn = int32_t (*)(PyObject* object, NetDecimal* out);      // 1, or 0 (Decimal or DecimalTuple)
using UnboxDecimalTupleFn = int32_t (*)(PyObject* tuple, NetDecimal* out);  // 1, or 0
using UnboxDateTimeFn = int32_t (*)(PyObject* datetime, NetDateTimeOffset* out);  // 1 naive, 2 aware, 0 error
using UnboxDateFn = int32_t (*)(PyObject* date, NetDateTime* out);               // 1, or 0
using UnboxTimeFn = int32_t (*)(PyObject* time, NetDateTimeOffset* out);         // 1 naive, 2 aware, 0 error
using UnboxTimeDeltaFn = int32_t (*)(PyObject* timedelta, NetTimeSpan* out);     // 1, or 0
using UnboxUuidFn = void (*)(PyObject* uuid, NetGuid* out);                      // an error stays set

// ---- [1] boxing: .NET value to a new Python object (null with an error) --------
// Entry 0 is box_Object (sibling_callbacks.h).
using BoxBoolFn = PyObject* (*)(int32_t value);
using BoxInt32Fn = PyObject* (*)(int32_t value);
using BoxUInt32Fn = PyObject* (*)(uint32_t value);
using BoxInt64Fn = PyObject* (*)(int64_t value);
using BoxUInt64Fn = PyObject* (*)(uint64_t value);
using BoxDoubleFn = PyObject* (*)(double value);
using BoxDecimalFn = PyObject* (*)(NetDecimal* value);  // scratch: the magnitude is zero on return
using BoxDateTimeFn = PyObject* (*)(const NetDateTimeAndOffset* value);
using BoxDateTimeOffsetFn = PyObject* (*)(const NetDateTimeOffset* value);
using BoxTimeSpanFn = PyObject* (*)(NetTimeSpan ticks);
using BoxTimezoneFn = PyObject* (*)(const char16_t* name, int32_t count, int64_t offset_ticks);  // count -1: no name
using BoxGuidFn = PyObject* (*)(const uint8_t* bytes_le);  // 16 bytes
using BoxCharFn = PyObject* (*)(uint16_t code_unit);
using BoxInt32ArrayFn = PyObject* (*)(const int32_t* count_then_values);  // count -1: None

// ---- [2] byte buffers ---------------------------------------------------------------
using BufferSizeFn = int32_t (*)();                                 // kPyBufferSize
using BufferZeroFn = void (*)(void* record);                        // clears kPyBufferSize bytes
using BufferAcquireFn = int32_t (*)(PyObject* object, BytesView* view);  // 1, or 0; release when acquired is 1
using BufferReleaseFn = void (*)(void* record);  // the Py_buffer of a BytesView

// ---- [3] iteration --------------------------------------------------------------------
// 0: the item's new reference in *item and its variant in *out; 1 exhausted; 2 error.
using IteratorNextFn = int32_t (*)(PyObject* iterator, PyObject** item, ObjectRef* out);

// ---- [4] sizes and whole-list operations ------------------------------------------------
using ListSizeFn = int32_t (*)(PyObject* list);                  // -1 on error
using ListPopFn = int32_t (*)(PyObject* object, int32_t index);  // 0; -2 IndexError; -1 other errors
using ListClearFn = int32_t (*)(PyObject* object);               // 0, or -1
using SequenceSizeFn = int32_t (*)(PyObject* object);            // -1 on error
using GetIteratorFn = PyObject* (*)(PyObject* object);           // new iterator, or null
using ObjectSizeFn = int32_t (*)(PyObject* object);              // -1 on error
// 1: *owner a new bytes object holding the UTF-16 text after its byte-order
// mark, *units its first code unit, *count the number of units; 0 on error.
using Utf16OfStrFn = int32_t (*)(PyObject* str, PyObject** owner, int32_t* count, const char16_t** units);

// ---- [5] list items ------------------------------------------------------------------------
using ListGetItemFn = int32_t (*)(PyObject* list, int32_t index, ObjectRef* out);  // item lent; 0, -2 IndexError, -1
using ListSetItemFn = int32_t (*)(PyObject* list, int32_t index, PyObject* value);  // 0, -2 IndexError, -1
using ListAppendFn = int32_t (*)(PyObject* list, PyObject* value);                  // new length, or -1
using ListInsertFn = int32_t (*)(PyObject* list, int32_t index, PyObject* value);   // 0, -2 IndexError, -1
using ListRemoveFn = int32_t (*)(PyObject* object, PyObject* value);                // 0, or -1
using ListContainsFn = int32_t (*)(PyObject* object, PyObject* value);              // 1, 0, or -1
using ListIndexFn = int32_t (*)(PyObject* object, PyObject* value);                 // index, -1 not found, -2 error

// ---- [6] sequence items ----------------------------------------------------------------------
// 0: a value-tagged item's new reference is *out's value (released by .NET); an
// item that passes as a handle is lent (the sequence keeps it). -2 IndexError, -1.
using SequenceGetItemFn = int32_t (*)(PyObject* sequence, int32_t index, ObjectRef* out);
using SequenceContainsFn = int32_t (*)(PyObject* sequence, PyObject* value);  // 1, 0, or -1
using SequenceIndexFn = int32_t (*)(PyObject* sequence, PyObject* value);     // index, -1 not found, -2 error

// ---- [7] Python file objects as .NET streams (the file object is lent) -----------------------
using FileStreamWriteFn = int32_t (*)(PyObject* file, const uint8_t* data, int32_t count);  // written, -1
using FileStreamWriteByteFn = int32_t (*)(PyObject* file, uint8_t value);                   // written, -1
using FileStreamReadFn = int32_t (*)(PyObject* file, uint8_t* data, int32_t count);         // read, -1
using FileStreamReadByteFn = int32_t (*)(PyObject* file);                // 0-255, -1 at the end, -2 error
using FileStreamSeekFn = int64_t (*)(PyObject* file, int64_t offset, int32_t origin);  // position, -1
using FileStreamSetLengthFn = int32_t (*)(PyObject* file, int64_t length);             // 0, -1
using FileStreamFlushFn = int32_t (*)(PyObject* file);                                 // 0, -1
using FileStreamCloseFn = void (*)(PyObject* file);
using FileStreamCanFn = int32_t (*)(PyObject* file);  // can_read, can_write, can_seek: 1, 0, -1
using FileStreamPositionFn = int64_t (*)(PyObject* file);  // position, -1
using FileStreamLengthFn = int64_t (*)(PyObject* file);    // length, -1 error, -2 not seekable, -3 closed
}

// Entry indexes.
enum UnboxingEntry : int {
    kUnboxStr, kUnboxBool, kUnboxInt, kUnboxDouble, kUnboxDecimal, kUnboxDecimalTuple,
    kUnboxDateTime, kUnboxDate, kUnboxTime, kUnboxTimeDelta, kUnboxUuid,
};
enum BoxingEntry : int {
    kBoxObject, kBoxBool, kBoxInt32, kBoxUInt32, kBoxInt64, kBoxUInt64, kBoxDouble, kBoxDecimal,
    kBoxDateTime, kBoxDateTimeOffset, kBoxTimeSpan, kBoxTimezone, kBoxGuid, kBoxChar, kBoxInt32Array,
};
enum BufferEntry : int { kBufferSize, kBufferZero, kBufferAcquire, kBufferRelease };
enum IterationEntry : int { kIteratorNext };
enum SizeEntry : int {
    kListSize, kListPop, kListClear, kSequenceSize, kGetIterator, kObjectSize, kUtf16OfStr,
};
enum ListItemEntry : int {
    kListGetItem, kListSetItem, kListAppend, kListInsert, kListRemove, kListContains, kListIndex,
};
enum SequenceItemEntry : int { kSequenceGetItem, kSequenceContains, kSequenceIndex };
enum FileObjectEntry : int {
    kFileWrite, kFileWriteByte, kFileRead, kFileReadByte, kFileSeek, kFileSetLength, kFileFlush,
    kFileClose, kFileCanRead, kFileCanWrite, kFileCanSeek, kFilePosition, kFileLength,
};

// The entry of a sub-table with its shape: static_entry<UnboxIntFn>(table, kUnboxing, kUnboxInt).
template <typename Fn>
Fn static_entry(const StaticCallbacks* table, int sub_table, int entry) {
    return reinterpret_cast<Fn>(table->sub_tables[sub_table][entry]);
}

}  // namespace inkmere::contract
