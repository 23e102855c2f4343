// The calling shapes of the dispatch table entries through which .NET calls
// a Python implementation of a callback interface. Every dispatcher takes
// the implementation first, then the method's .NET arguments in declaration
// order, then (for methods with a result) the result location, and last the
// caller's DispatchOut record; it returns 1 when done and 0 with a Python
// error pending. Every reference the dispatcher makes (arguments, then the
// return value) is left in the record's slots, in order, for .NET to release.
#pragma once

#include <cstdint>

#include "inkmere/contract/values.h"

namespace inkmere::contract {

// One slot per argument, then one for the return value. .NET zeroes the
// record before the call; unwritten slots stay null.
template <int N>
struct DispatchOut {
    PyObject* slots[N];
};

// Entries 13 to 16 (INodeChangingCallback) and 18 (IWarningCallback): one
// object argument, no result.
using DispatchHandleFn = int32_t (*)(PyObject* impl, NetHandle arg, DispatchOut<2>* out);
// Entry 17 (IRevisionCriteria.is_match): one object argument, a bool result.
using DispatchHandleToBoolFn = int32_t (*)(PyObject* impl, NetHandle arg, int32_t* result, DispatchOut<2>* out);
// Entry 41 (IResourceLoadingCallback.resource_loading): one object argument,
// an enumeration result written as its 32-bit value. Entry 40
// (IDocumentLoadingCallback.notify) has the shape of DispatchHandleFn.
using DispatchHandleToInt32Fn = int32_t (*)(PyObject* impl, NetHandle arg, int32_t* result, DispatchOut<2>* out);

enum DispatchEntry : int {
    kDispatchNodeInserting = 13,
    kDispatchNodeInserted = 14,
    kDispatchNodeRemoving = 15,
    kDispatchNodeRemoved = 16,
    kDispatchIsMatch = 17,
    kDispatchWarning = 18,
    kDispatchDocumentLoading = 40,
    kDispatchResourceLoading = 41,
};

}  // namespace inkmere::contract
