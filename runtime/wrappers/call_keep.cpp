#include "runtime/wrappers/call_keep.h"

namespace inkmere::runtime {
namespace {

// One thread's kept objects. The buffer grows by doubling and is freed once
// the thread keeps nothing, so a thread that ends leaves nothing behind.
struct KeptStack {
    PyObject** items;
    std::size_t height;
    std::size_t capacity;
};

constinit thread_local KeptStack kept{};

void free_if_empty(KeptStack& stack) noexcept {
    if (stack.height != 0) return;
    PyMem_RawFree(stack.items);
    stack.items = nullptr;
    stack.capacity = 0;
}

}  // namespace

namespace detail {

std::size_t kept_anywhere = 0;

std::size_t kept_height() noexcept { return kept.height; }

void release_kept_since(std::size_t mark) noexcept {
    KeptStack& stack = kept;
    if (stack.height <= mark) return;
    // The call may be returning with an exception; releasing (which frees
    // handles and can run Python code) must neither lose nor disturb it.
    PendingError saved;
    if (PyErr_Occurred() != nullptr) saved.fetch();
    // Each is taken off before it goes: its release can run Python code that
    // calls .NET again and keeps or releases above this point.
    while (stack.height > mark) {
        PyObject* owned = stack.items[--stack.height];
        --kept_anywhere;
        Py_DECREF(owned);
        if (PyErr_Occurred() != nullptr) PyErr_WriteUnraisable(nullptr);
    }
    free_if_empty(stack);
    if (!saved.empty()) saved.restore();
}

bool hold_kept_since(std::size_t mark, PyObject*& slot) noexcept {
    KeptStack& stack = kept;
    if (stack.height <= mark) return true;
    const std::size_t count = stack.height - mark;
    // Python code that making the tuple runs (the collector's finalizers)
    // opens and ends scopes of its own: it leaves this stack as it was.
    PyObject* holder = PyTuple_New(static_cast<Py_ssize_t>(count + 1));
    if (holder == nullptr) return false;
    PyTuple_SET_ITEM(holder, 0, slot);
    for (std::size_t i = 0; i < count; ++i) {
        PyTuple_SET_ITEM(holder, static_cast<Py_ssize_t>(i + 1), stack.items[mark + i]);
    }
    stack.height = mark;
    kept_anywhere -= count;
    slot = holder;
    free_if_empty(stack);
    return true;
}

}  // namespace detail

bool keep_for_call(PyObject* owned) noexcept {
    KeptStack& stack = kept;
    if (stack.height == stack.capacity) {
        const std::size_t grown = stack.capacity == 0 ? 16 : stack.capacity * 2;
        auto* moved = static_cast<PyObject**>(PyMem_RawRealloc(stack.items, grown * sizeof(PyObject*)));
        if (moved == nullptr) return false;
        stack.items = moved;
        stack.capacity = grown;
    }
    stack.items[stack.height++] = owned;
    ++detail::kept_anywhere;
    return true;
}

}  // namespace inkmere::runtime
