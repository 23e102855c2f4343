// The element accessors through which .NET reads a Python list, sequence or
// iterator lent to it for a container parameter: one element at a time,
// converted with the element type's "O&" converter P into the value record
// .NET passes. Entries of GenericCallbacks; the codes are the contract's.
#pragma once

#include <cstdint>

#include "runtime/callbacks/value_callbacks.h"
#include "runtime/core/python.h"
#include "runtime/interop/common.h"

namespace inkmere::bindings::generic {

extern "C" {
using ListItemFn = int32_t (*)(PyObject* list, int32_t index, void* value);
using SequenceItemFn = int32_t (*)(PyObject* sequence, int32_t index, PyObject** slot, void* value);
using NextItemFn = int32_t (*)(PyObject* iterator, PyObject** slot, void* value);
}

// List item: the element is held across the conversion, which may run
// Python code; no reference passes to .NET, so the list must still hold the
// element afterwards. No wrap-around for a negative index. 0 converted; -2
// IndexError; -1 any other failure.
template <class P>
int32_t get_list_item(PyObject* list, int32_t index, void* value) noexcept {
    runtime::Ref item = runtime::Ref::borrow(PyList_GetItem(list, index));
    if (!item) return PyErr_ExceptionMatches(PyExc_IndexError) ? -2 : -1;
    if (P::convert(item.get(), value) == 0) return -1;
    return runtime::list_still_holds(list, index, item.get()) ? 0 : -1;
}

// Sequence item: a negative index counts from the end; on success the
// element's reference goes to the slot. 0; -2 IndexError; -1 otherwise.
template <class P>
int32_t get_sequence_item(PyObject* sequence, int32_t index, PyObject** slot, void* value) noexcept {
    PyObject* item = PySequence_GetItem(sequence, index);
    if (item == nullptr) {
        if (PyErr_Occurred() == nullptr) {
            runtime::interop::fail_without_error("PySequence_GetItem");
            return -1;
        }
        return PyErr_ExceptionMatches(PyExc_IndexError) ? -2 : -1;
    }
    if (P::convert(item, value) == 0) {
        Py_DECREF(item);
        return -1;
    }
    *slot = item;
    return 0;
}

// Iterator step: 0 with the element's reference in the slot; 1 exhausted
// (no error, on every further call); 2 failure with the error set.
template <class P>
int32_t get_next_item(PyObject* iterator, PyObject** slot, void* value) noexcept {
    PyObject* item = PyIter_Next(iterator);
    if (item == nullptr) return PyErr_Occurred() != nullptr ? 2 : 1;
    if (P::convert(item, value) == 0) {
        Py_DECREF(item);
        return 2;
    }
    *slot = item;
    return 0;
}

}  // namespace inkmere::bindings::generic
