/*
 * Implements Python iteration and context management over .NET objects held by handle.
 * wrapper_iter asks .NET for an enumerator and puts its handle into a fresh _IterWrapper; Python
 * then drives that object through iter_next, which turns the MoveNext status into an item,
 * StopIteration or an error. The with statement goes through enter_context, which hands back the
 * wrapper, and exit_context, which calls Dispose on its handle. Three static type objects tie
 * these functions to the cast rows built from their traits.
 */
#include "runtime/interop/enumerators.h"

#include "runtime/interop/common.h"
#include "runtime/state/type_state.h"

namespace inkmere::runtime::interop {

namespace {

namespace c = contract;

struct IterCasts {
    static PyTypeObject* type() noexcept { return &IterWrapperType; }
    static const host::TypeState& state() noexcept { return host::type_state_IterWrapper(); }
    static const auto& table() noexcept { return host::bindings_SiApiEnumerator(); }
    static constexpr const auto& members = c::kSiApiEnumeratorMembers;
    static constexpr CastVariant variant = CastVariant::kInterface;
};

struct IterableCasts {
    static PyTypeObject* type() noexcept { return &IterableWrapperType; }
    static const host::TypeState& state() noexcept { return host::type_state_IterableWrapper(); }
    static const auto& table() noexcept { return host::bindings_SiApiEnumerable(); }
    static constexpr const auto& members = c::kSiApiEnumerableMembers;
    static constexpr CastVariant variant = CastVariant::kInterface;
};

struct DisposableCasts {
    static PyTypeObject* type() noexcept { return &IDisposableWrapperType; }
    static const host::TypeState& state() noexcept { return host::type_state_IDisposableWrapper(); }
    static const auto& table() noexcept { return host::bindings_SiApiDisposable(); }
    static constexpr const auto& members = c::kSiApiDisposableMembers;
    static constexpr CastVariant variant = CastVariant::kInterface;
};

constexpr std::size_t kGetEnumerator = slot_of(c::kSiApiEnumerableMembers, "GetEnumerator");
constexpr std::size_t kMoveNext = slot_of(c::kSiApiEnumeratorMembers, "MoveNext");

// A step succeeds on status 0 with a non-null item and no pending Python error; the item's
// reference then passes to the caller. Status 1 without an error is the normal end. Other
// combinations, such as status 0 with a null item, reach fail_without_error.
PyObject* iter_next(PyObject* self) noexcept {
    const auto& table = host::bindings_SiApiEnumerator();
    if (table.failed) {
        // Made by wrapper_iter without a state check: fail as the type would.
        if (!check_type_state(host::type_state_IterWrapper())) table_failed(true, table.failure_text);
        return nullptr;
    }
    PyObject* item = nullptr;
    const int32_t status = table.slot<c::MoveNextFn>(kMoveNext)(handle_in(self), &item);
    if (status == 0 && item != nullptr && PyErr_Occurred() == nullptr) return item;
    // An item can arrive together with an error or with a non-zero status; its reference is owned
    // here and has to be dropped before leaving.
    Py_XDECREF(item);
    if (status == 1 && PyErr_Occurred() == nullptr) {
        PyErr_SetNone(PyExc_StopIteration);
        return nullptr;
    }
    // A failed step raises; it never ends the iteration quietly.
    return fail_without_error("MoveNext");
}

auto iter_methods = with_common_methods<IterCasts>();
auto iterable_methods = with_common_methods<IterableCasts>();
// The argument 2 is the number of own rows: with the eight common rows and the sentinel the table
// has 11 entries, __enter__ and __exit__ first.
auto disposable_methods = with_common_methods<DisposableCasts, 2>({kEnterMethod, kExitMethod});

}  // namespace

PyObject* wrapper_iter(PyObject* self) noexcept {
    const auto& table = host::bindings_SiApiEnumerable();
    if (table_failed(table.failed, table.failure_text)) return nullptr;
    // Preset to a null handle, so a call that reports success but leaves the result untouched ends
    // in the None return below.
    ObjectRef result{c::kRefHandle, nullptr};
    const int32_t status = table.slot<c::GetEnumeratorFn>(kGetEnumerator)(handle_in(self), &result);
    if (status < 0) return fail_without_error("GetEnumerator");
    // A lent object is borrowed, so the caller gets a reference of its own. A handle is owned here
    // instead and is either stored in the iterator or released.
    if (result.kind == c::kRefLentObject) {
        if (result.value == nullptr) return fail_without_error("GetEnumerator");
        return new_ref(static_cast<PyObject*>(result.value));
    }
    if (PyErr_Occurred() != nullptr) {
        release_handle(result.value);
        return nullptr;
    }
    if (result.value == nullptr) Py_RETURN_NONE;
    PyObject* iterator = alloc_unbound(&IterWrapperType);
    // The iterator takes over the handle only at the assignment below, so a failed allocation must
    // release it here.
    if (iterator == nullptr) {
        release_handle(result.value);
        return nullptr;
    }
    as_wrapper(iterator)->handle = result.value;
    return iterator;
}

PyObject* iter_self(PyObject* self) noexcept { return new_ref(self); }

PyObject* enter_context(PyObject* self, PyObject*) noexcept { return new_ref(self); }

// Returning None, which is false, lets an exception raised inside the with block propagate after
// the object is disposed.
PyObject* exit_context(PyObject* self, PyObject*) noexcept {
    const auto& host = host::object_host();
    if (table_failed(host.failed, host.failure_text)) return nullptr;
    auto dispose = host.slot<c::DisposeFn>(host::kDispose);
    if (dispose == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "ObjectHost.Dispose is not bound");
        return nullptr;
    }
    // Dispose gives no status that is read here; a pending Python error is the sole sign of
    // failure.
    dispose(handle_in(self));
    if (PyErr_Occurred() != nullptr) return nullptr;
    Py_RETURN_NONE;
}

PyTypeObject IterWrapperType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "ardvel.inkmere._wrpgen._interop._IterWrapper",
    .tp_basicsize = sizeof(WrapperObject),
    .tp_itemsize = 0,
    .tp_dealloc = wrapper_dealloc,
    .tp_hash = wrapper_hash,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_richcompare = wrapper_richcompare,
    .tp_iter = iter_self,
    .tp_iternext = iter_next,
    .tp_methods = iter_methods.data(),
    .tp_init = wrapper_init,
    .tp_new = interop_new<IterCasts>,
};

PyTypeObject IterableWrapperType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "ardvel.inkmere._wrpgen._interop._IterableWrapper",
    .tp_basicsize = sizeof(WrapperObject),
    .tp_itemsize = 0,
    .tp_dealloc = wrapper_dealloc,
    .tp_hash = wrapper_hash,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_richcompare = wrapper_richcompare,
    .tp_iter = wrapper_iter,
    .tp_methods = iterable_methods.data(),
    .tp_init = wrapper_init,
    .tp_new = interop_new<IterableCasts>,
};

PyTypeObject IDisposableWrapperType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "ardvel.inkmere._wrpgen._interop._IDisposableWrapper",
    .tp_basicsize = sizeof(WrapperObject),
    .tp_itemsize = 0,
    .tp_dealloc = wrapper_dealloc,
    .tp_hash = wrapper_hash,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_richcompare = wrapper_richcompare,
    .tp_methods = disposable_methods.data(),
    .tp_init = wrapper_init,
    .tp_new = interop_new<DisposableCasts>,
};

}  // namespace inkmere::runtime::interop
