// The list and array wrappers of _wrpgen._interop: a .NET IList, a
// CollectionBase, an ArrayList and an Array seen as Python sequences.
// Elements stay in .NET; every operation is one .NET call per element read
// or one bulk call.
#pragma once

#include "runtime/core/python.h"

namespace inkmere::runtime {

extern PyTypeObject IListWrapperType;    // _IListWrapper
extern PyTypeObject ColBaseWrapperType;  // _ColBaseWrapper
extern PyTypeObject ArrListWrapperType;  // _ArrListWrapper
extern PyTypeObject ArrayWrapperType;    // _ArrayWrapper: fixed length, base of the typed arrays

}  // namespace inkmere::runtime
