// The runtime's own .NET classes ExchangeHost and ObjectHost: class and member
// names as bound, calling shapes as called, and the shapes of the callback
// tables registered through ExchangeHost.
#pragma once

#include <cstdint>

#include "inkmere/contract/values.h"

namespace inkmere::contract {

inline constexpr const char* kInteropAssembly = "WrpInterop.Ardvel.Inkmere";
inline constexpr const char* kExchangeHostClass = "Ardvel.WrpGen.Interop.ExchangeHost";
inline constexpr const char* kObjectHostClass = "Ardvel.WrpGen.Interop.ObjectHost";

extern "C" {
// Callbacks handed to .NET one by one.
using RaiseProxyErrorFn = void (*)(PyObject* type_name, PyObject* message);      // consumes both
using FormatPendingErrorFn = int32_t (*)(PyObject** owner, PyStrView* view);     // 0: text given
using NewU16StringFn = PyObject* (*)(const char16_t* units, int32_t count);
using NewStrFromUtf16Fn = PyObject* (*)(const char16_t* units, int32_t count);
using NewByteArrayFn = PyObject* (*)(const uint8_t* bytes, int32_t count);

using CallbackEntry = void (*)();  // an entry whose exact shape its table's owner fixes

struct ObjApiCallbacks {
    PyObject* (*new_none)();
    void (*incref)(PyObject*);   // null allowed
    void (*decref)(PyObject*);   // null allowed
    PyObject* (*intern_utf8)(const char*);
};

// Sub-table sizes of StaticCallbacks, fixed on both sides.
inline constexpr int kStaticSubTableSizes[9] = {11, 15, 4, 1, 7, 7, 3, 13, 4};
struct StaticCallbacks {
    const CallbackEntry* sub_tables[9];
};

inline constexpr int kGenericCallbackCount = 42;
struct GenericCallbacks {
    const void* element_records[kGenericCallbackCount];  // each starts with its element accessor
};

inline constexpr int kDispatchEntryCount = 86;
struct PyToCsDispatchTable {
    CallbackEntry entries[kDispatchEntryCount];
};

// ExchangeHost members.
using GetTypeNameFn = int32_t (*)(NetHandle handle, PyObject** name);  // bound, not called
using SetExceptionCallbackFn = void (*)(RaiseProxyErrorFn);
using SetCatchAndClearErrorCallbackFn = void (*)(FormatPendingErrorFn);
using SetU16StrBuilderCallbackFn = void (*)(NewU16StringFn);
using SetPyStrBuilderCallbackFn = void (*)(NewStrFromUtf16Fn);
using SetPyUnraisableStrBuilderCallbackFn = void (*)(NewStrFromUtf16Fn);
using SetPyBytesBuilderCallbackFn = void (*)(NewByteArrayFn);
using SetPyObjApiCallbacksFn = void (*)(const ObjApiCallbacks*);
using SetPyStaticCallbacksFn = void (*)(const StaticCallbacks*);
using SetPyGenericCallbacksFn = void (*)(const GenericCallbacks*);
using SetPyToCsReglTpFxFn = void (*)(const PyToCsDispatchTable*);
using FreeInstanceFn = void (*)(NetHandle handle);
using InitServicesFn = int32_t (*)();
using BoxStcTargetFn = int32_t (*)(NetHandle handle, ObjectRef* out);  // bound, not called

// ObjectHost members.
using ToStringOfObjFn = int32_t (*)(NetHandle handle, PyObject** text);  // 1: filled
using ToStringOfStcFn = int32_t (*)(PyObject** text);                    // bound, not called
using GetHashOfObjFn = int32_t (*)(NetHandle handle);
using GetHashOfStcFn = int32_t (*)();                                    // bound, not called
using IsEqualsOfObjFn = bool (*)(NetHandle handle, const ObjectRef* other);
using IsEqualsOfStcFn = bool (*)(const ObjectRef* other);                // bound, not called
using IsTypeOfFn = bool (*)(NetHandle handle, NetHandle type);           // bound, not called
using ObjectGetTypeNameFn = int32_t (*)(NetHandle handle, PyObject** name);  // bound, not called
using GetObjTypeFn = int32_t (*)(NetHandle handle, NetHandle* type);     // status
using GetStcTypeFn = int32_t (*)(NetHandle* type);                       // bound, not called
using DisposeFn = int32_t (*)(NetHandle handle);                         // result not used
}

// Member names in bind order. ExchangeHost binds slot 5 before slot 4 and
// FreeInstance twice; the order below is the bind order, the second column
// the slot it fills.
struct MemberSlot {
    const char* member;
    int slot;
};
inline constexpr int kExchangeHostSlotCount = 15;
inline constexpr MemberSlot kExchangeHostBindOrder[kExchangeHostSlotCount] = {
    {"GetTypeName", 0},
    {"SetExceptionCallback", 1},
    {"SetCatchAndClearErrorCallback", 2},
    {"SetU16StrBuilderCallback", 3},
    {"SetPyUnraisableStrBuilderCallback", 5},
    {"SetPyStrBuilderCallback", 4},
    {"SetPyBytesBuilderCallback", 6},
    {"SetPyObjApiCallbacks", 7},
    {"SetPyStaticCallbacks", 8},
    {"SetPyGenericCallbacks", 9},
    {"SetPyToCsReglTpFx", 10},
    {"FreeInstance", 11},
    {"FreeInstance", 12},
    {"InitServices", 13},
    {"BoxStcTarget", 14},
};

inline constexpr int kObjectHostSlotCount = 11;
inline constexpr const char* kObjectHostMembers[kObjectHostSlotCount] = {
    "ToStringOfObj", "ToStringOfStc", "GetHashOfObj", "GetHashOfStc", "IsEqualsOfObj", "IsEqualsOfStc",
    "IsTypeOf",      "GetTypeName",   "GetObjType",   "GetStcType",   "Dispose",
};

}  // namespace inkmere::contract
