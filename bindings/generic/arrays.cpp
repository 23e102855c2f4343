// What the array and list types share beyond their element kind: the texts,
// the range tests, the slice arithmetic and concatenation.

#include "bindings/generic/arrays.h"
#include "bindings/generic/lists.h"
#include "runtime/interop/lists.h"

#include <cstdint>

namespace inkmere::bindings::generic {

// True means refused with the error already set. Callers test this before narrowing to the int32_t
// that .NET takes, so 2147483648 raises OverflowError instead of wrapping to a negative index.
bool refuse_int32(Py_ssize_t value) noexcept {
    if (value >= INT32_MIN && value <= INT32_MAX) return false;
    PyErr_Format(PyExc_OverflowError, "the index (%zi) is out of the INT32 range", value);
    return true;
}

bool refuse_count(Py_ssize_t count) noexcept {
    if (count >= INT32_MIN && count <= INT32_MAX) return false;
    PyErr_Format(PyExc_OverflowError, "the value of 'count' (%zi) is out of the INT32 range", count);
    return true;
}

PyObject* raise_index_error() noexcept {
    PyErr_SetString(PyExc_IndexError, "list index out of range");
    return nullptr;
}

int refuse_deletion() noexcept {
    PyErr_SetString(PyExc_TypeError, "the object does not support item deletion");
    return -1;
}

PyObject* raise_key_type(PyObject* key) noexcept {
    PyErr_Format(PyExc_TypeError, "list indices must be integers or slices, not %.200s", Py_TYPE(key)->tp_name);
    return nullptr;
}

int raise_size_mismatch(Py_ssize_t given, Py_ssize_t count) noexcept {
    PyErr_Format(PyExc_ValueError, "attempt to assign sequence of size %zd to extended slice of size %zd", given,
                 count);
    return -1;
}

// Exact types only: a subclass may override its length or item access, so it goes through the
// sequence protocol instead of having its storage read directly.
bool is_list_or_tuple(PyObject* o) noexcept { return PyList_CheckExact(o) || PyTuple_CheckExact(o); }

bool has_sized_sequence(PyObject* o) noexcept {
    PySequenceMethods* sq = Py_TYPE(o)->tp_as_sequence;
    return PySequence_Check(o) && sq != nullptr && sq->sq_length != nullptr;
}

// A zero step fails in PySlice_Unpack with ValueError. Bounds are clipped to n, so the positions
// start + k * step for k < count all lie inside: with n = 5, [::-2] gives start 4, step -2, count
// 3, hence elements 4, 2, 0.
bool unpack_slice(PyObject* key, Py_ssize_t n, Py_ssize_t* start, Py_ssize_t* step, Py_ssize_t* count) noexcept {
    Py_ssize_t stop = 0;
    if (PySlice_Unpack(key, start, &stop, step) < 0) return false;
    *count = PySlice_AdjustIndices(n, start, &stop, *step);
    return true;
}

bool status_ok(int32_t status, const char* member) noexcept {
    if (status == 0) return true;
    if (status == 2) {
        raise_index_error();
    } else {
        // Keeps an error that is already pending; item_at relies on this when it passes -1 for a
        // call that returned 0 but left an error.
        runtime::interop::fail_without_error(member);
    }
    return false;
}

PyObject* concat(PyObject* self, Py_ssize_t n, PyObject* other, FillFn fill) noexcept {
    if (is_list_or_tuple(other)) {
        // For an exact list or tuple this is the same object with one more reference, not a copy,
        // so a list can still change while fill runs.
        runtime::Ref view(PySequence_Fast(other, "argument must be iterable"));
        if (!view) return nullptr;
        const Py_ssize_t m = PySequence_Fast_GET_SIZE(view.get());
        // Tested by subtraction because n + m itself could overflow.
        if (n > PY_SSIZE_T_MAX - m) return PyErr_NoMemory();
        runtime::Ref list(PyList_New(n + m));
        if (!list || !fill(self, list.get(), n)) return nullptr;
        // Reading the elements may have run Python code that changed a list.
        if (PySequence_Fast_GET_SIZE(view.get()) < m) {
            PyErr_SetString(PyExc_RuntimeError, "list changed size during iteration");
            return nullptr;
        }
        // No Python code runs in this loop, so the size tested above holds. PyList_SET_ITEM steals
        // a reference, hence new_ref; items added to a list since m was read are left out.
        for (Py_ssize_t j = 0; j < m; ++j)
            PyList_SET_ITEM(list.get(), n + j, runtime::new_ref(PySequence_Fast_GET_ITEM(view.get(), j)));
        return list.release();
    }
    if (has_sized_sequence(other)) {
        const Py_ssize_t m = PySequence_Size(other);
        if (m < 0) return nullptr;
        if (n > PY_SSIZE_T_MAX - m) return PyErr_NoMemory();
        runtime::Ref list(PyList_New(n + m));
        if (!list || !fill(self, list.get(), n)) return nullptr;
        for (Py_ssize_t j = 0; j < m; ++j) {
            // Already a new reference, which the list takes over. If other has shrunk, this call
            // fails and the partly filled list is dropped.
            PyObject* item = PySequence_GetItem(other, j);
            if (item == nullptr) return nullptr;
            PyList_SET_ITEM(list.get(), n + j, item);
        }
        return list.release();
    }
    // Tested before fill, so an unusable argument costs no element reads.
    if (!runtime::is_iterable_or_sequence(other)) {
        PyErr_SetString(PyExc_ValueError, "argument must be iterable or sequence");
        return nullptr;
    }
    // The number of further items is unknown here, so the list starts at n and grows by appending.
    runtime::Ref list(PyList_New(n));
    if (!list || !fill(self, list.get(), n) || !runtime::append_iterated(list.get(), other)) return nullptr;
    return list.release();
}

}  // namespace inkmere::bindings::generic
