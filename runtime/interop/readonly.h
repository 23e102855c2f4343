// Read-only collections: a .NET collection with a count and enumeration but
// no indexed access, as a sized, iterable Python container.
#pragma once

#include "runtime/core/python.h"

namespace inkmere::runtime::interop {

extern PyTypeObject IColWrapperType;    // _IColWrapper
extern PyTypeObject RoColBaseWrapperType;  // _RoColBaseWrapper

// SiApiCntCollection SqLength of the instance's handle; -1 with an error set.
Py_ssize_t cnt_collection_length(PyObject* self) noexcept;

}  // namespace inkmere::runtime::interop
