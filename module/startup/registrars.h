// Installs the static-property and mixed-method descriptors of a bound type,
// after the type has been readied and marked and before it joins its module.
#pragma once

#include <cstddef>

#include "runtime/core/python.h"

namespace inkmere::module {

// One method name with a static form (positional and keyword arguments) and
// an instance form; both rows are static data.
struct MixedMethod {
    const PyMethodDef* static_row;
    const PyMethodDef* instance_row;
};

// Each returns 0, or -1 with the error set: the descriptor's own error when it
// cannot be made, ImportError -1020 <type,name> when it cannot be stored.
// Descriptors stored before a failure stay in the type's dictionary.
int register_static_properties(PyTypeObject* type, const PyGetSetDef* rows, std::size_t count) noexcept;
int register_mixed_methods(PyTypeObject* type, const MixedMethod* methods, std::size_t count) noexcept;

}  // namespace inkmere::module
