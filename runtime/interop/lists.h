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

// What the list protocols of these wrappers and of the typed containers share.
// sort(key=None, reverse=False): the reverse flag, or false with an error set
// (a key other than None is refused).
bool parse_sort_arguments(PyObject* args, PyObject* kwargs, bool* reverse) noexcept;
// Appends every item that iterating `other` gives to `list`; false with an
// error set.
bool append_iterated(PyObject* list, PyObject* other) noexcept;

}  // namespace inkmere::runtime
