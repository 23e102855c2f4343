// Members that answer on the class as well as on its instances: read-only
// static properties (_FieldDescrType) and methods with a static and an
// instance meaning (_MixMethodDescrType).
#pragma once

#include "runtime/core/python.h"

namespace inkmere::runtime {

extern PyTypeObject FieldDescrType;
extern PyTypeObject MixMethodDescrType;

// The rows are static data that outlive the descriptor; the owner is a type
// that outlives it too. Both return a new descriptor, or null with an error.
PyObject* new_field_descr(PyTypeObject* owner, const PyGetSetDef* row) noexcept;
PyObject* new_mix_method_descr(PyTypeObject* owner, const PyMethodDef* static_row,
                               const PyMethodDef* instance_row) noexcept;

}  // namespace inkmere::runtime
