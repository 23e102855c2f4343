// Entry points that differ from the template, named by the catalogue's
// `hand` lines.
#pragma once

#include "runtime/core/python.h"

namespace inkmere::bindings::hand {

// clone() binds Document's (Section's) own Clone; clone(is_clone_children)
// binds Node's, so the overloads span two tables.
PyObject* hand_Document_clone(PyObject* self, PyObject* args, PyObject* kwargs) noexcept;
PyObject* hand_Section_clone(PyObject* self, PyObject* args, PyObject* kwargs) noexcept;

}  // namespace inkmere::bindings::hand
