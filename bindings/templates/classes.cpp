/*
 * Holds the non-template half of the class bindings: index checks, and a direct-mapped cache of
 * types whose instances carry their handle inline. confirm_inline_handle_type fills two parallel
 * tables under one slot, and refused_by_class_chain reads the second to spare a call into .NET.
 * Types must be noted before they are confirmed, or that shortcut stays off while their entry
 * lasts.
 */
#include "bindings/templates/classes.h"

#include <cstdint>
#include <limits>
#include <unordered_set>

#include "runtime/names/interned_names.h"

namespace inkmere::bindings {

// Lets callers narrow the index to int32_t without loss: 2147483647 passes, 2147483648 is refused.
bool refuse_index(Py_ssize_t index) noexcept {
    if (index >= std::numeric_limits<int32_t>::min() && index <= std::numeric_limits<int32_t>::max()) return false;
    PyErr_Format(PyExc_OverflowError, "the index (%zi) is out of the INT32 range", index);
    return true;
}

PyObject* index_error() noexcept {
    PyErr_SetString(PyExc_IndexError, "list index out of range");
    return nullptr;
}

PyTypeObject* inline_handle_types[kInlineHandleTypeSlots] = {};
bool class_instance_reinterpreted = false;

namespace {

// The types of inline_handle_types that are noted classes, slot by slot.
PyTypeObject* class_chain_types[kInlineHandleTypeSlots] = {};

// Static types, never freed: an address in the set stands for one type.
std::unordered_set<PyTypeObject*>& noted_class_types() {
    static auto* types = new std::unordered_set<PyTypeObject*>();  // used until the process ends
    return *types;
}

}  // namespace

bool note_class_chain_type(PyTypeObject* type) noexcept {
    try {
        noted_class_types().insert(type);
        return true;
    } catch (...) {
        // An exception leaving this noexcept function would terminate the process, so it becomes a
        // Python error.
        PyErr_NoMemory();
        return false;
    }
}

// Relies on inline_handle_type having just filled the slot; if another type holds it, the answer
// is false and .NET decides.
bool refused_by_class_chain(PyTypeObject* type, PyTypeObject* target) noexcept {
    return class_chain_types[inline_handle_type_slot(type)] == type && !class_instance_reinterpreted &&
           !PyType_IsSubtype(target, type);
}

bool confirm_inline_handle_type(PyTypeObject* type) noexcept {
    if (PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE) || type->tp_dealloc != runtime::wrapper_dealloc ||
        type->tp_getattro != PyObject_GenericGetAttr || type->tp_dictoffset != 0 || type->tp_dict == nullptr ||
        runtime::interned.mirvex_handle == nullptr || runtime::interned.ardvel_clr_host == nullptr) {
        return false;
    }
#ifdef Py_TPFLAGS_MANAGED_DICT
    if (PyType_HasFeature(type, Py_TPFLAGS_MANAGED_DICT)) return false;
#endif
    // Borrowed; str keys never raise.
    if (PyDict_GetItem(type->tp_dict, runtime::interned.mirvex_handle) != Py_Ellipsis ||
        PyDict_GetItem(type->tp_dict, runtime::interned.ardvel_clr_host) != Py_None) {
        return false;
    }
    const std::size_t slot = inline_handle_type_slot(type);
    // Types sharing a slot evict each other; the loser is simply confirmed again on its next
    // lookup.
    inline_handle_types[slot] = type;
    class_chain_types[slot] = noted_class_types().count(type) != 0 ? type : nullptr;
    return true;
}

PyObject* static_failed_cast(PyObject*, PyObject*) noexcept { return runtime::interop::failed_cast(); }

PyObject* static_is_assignable(PyObject*, PyObject*) noexcept { Py_RETURN_FALSE; }

}  // namespace inkmere::bindings
