// The converter of .NET Object parameters: tags a Python value with its kind
// (contract::VariantTag) so that .NET picks the unboxing callback; objects
// that are none of the values pass with their .NET handle.
#pragma once

#include "runtime/core/python.h"

namespace inkmere::runtime {

// "O&" form, slot contract::ObjectRef. The value is lent (no reference is
// taken). Refusal: TypeError "unknown variant type", or the import error of
// decimal, uuid or datetime.
int convert_variant(PyObject* object, void* out) noexcept;

}  // namespace inkmere::runtime
