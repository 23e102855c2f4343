#include "runtime/wrappers/call_keep.h"

namespace inkmere::runtime {
namespace {

// Grows by doubling and never shrinks: it holds only what calls in progress
// keep, a few entries at most.
PyObject** kept = nullptr;
std::size_t capacity = 0;

}  // namespace

namespace detail {

std::size_t kept_count = 0;

void release_kept_since(std::size_t mark) noexcept {
    // The call may be returning with an exception; releasing (which frees
    // handles and can run Python code) must neither lose nor disturb it.
    PendingError saved;
    if (PyErr_Occurred() != nullptr) saved.fetch();
    // Each is taken off before it goes: its release can run Python code that
    // calls .NET again and keeps or releases above this point.
    while (kept_count > mark) {
        PyObject* owned = kept[--kept_count];
        Py_DECREF(owned);
        if (PyErr_Occurred() != nullptr) PyErr_WriteUnraisable(nullptr);
    }
    if (!saved.empty()) saved.restore();
}

}  // namespace detail

bool keep_for_call(PyObject* owned) noexcept {
    if (detail::kept_count == capacity) {
        const std::size_t grown = capacity == 0 ? 16 : capacity * 2;
        auto* moved = static_cast<PyObject**>(PyMem_RawRealloc(kept, grown * sizeof(PyObject*)));
        if (moved == nullptr) return false;
        kept = moved;
        capacity = grown;
    }
    kept[detail::kept_count++] = owned;
    return true;
}

}  // namespace inkmere::runtime
