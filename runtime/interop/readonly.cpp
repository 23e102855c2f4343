/*
 * Presents a .NET collection that has a count and an enumerator, but no index, to Python as a
 * container with len, in, + and *. Concatenation, repetition and copying read the length first,
 * then run one enumeration, and fail when the two disagree on the number of items. Length,
 * membership and counting go through the SiApiCntCollection table for both types; only the cast
 * helpers use a table chosen per type. The two type objects share their sequence and getter tables
 * and have to pass PyType_Ready before use.
 */
#include "runtime/interop/readonly.h"

#include "runtime/convert/scalars.h"
#include "runtime/convert/variant.h"
#include "runtime/interop/common.h"
#include "runtime/interop/enumerators.h"

namespace inkmere::runtime::interop {

namespace {

namespace c = contract;

// The shared cast templates reach the type, its state, table and member list through these names,
// so both structs have to offer the same set.
struct IColCasts {
    static PyTypeObject* type() noexcept { return &IColWrapperType; }
    static const host::TypeState& state() noexcept { return host::type_state_IColWrapper(); }
    static const auto& table() noexcept { return host::bindings_SiApiCntCollection(); }
    static constexpr const auto& members = c::kSiApiCntCollectionMembers;
    static constexpr CastVariant variant = CastVariant::kInterface;
};

// This table serves the cast helpers only; length, containment and count of this type still go
// through table() and its SiApiCntCollection slots.
struct RoColBaseCasts {
    static PyTypeObject* type() noexcept { return &RoColBaseWrapperType; }
    static const host::TypeState& state() noexcept { return host::type_state_RoColBaseWrapper(); }
    static const auto& table() noexcept { return host::bindings_SiApiReadOnlyCollectionBase(); }
    static constexpr const auto& members = c::kSiApiReadOnlyCollectionBaseMembers;
    static constexpr CastVariant variant = CastVariant::kClass;
};

constexpr std::size_t kSqLength = slot_of(c::kSiApiCntCollectionMembers, "SqLength");
constexpr std::size_t kSqContains = slot_of(c::kSiApiCntCollectionMembers, "SqContains");
constexpr std::size_t kCountOf = slot_of(c::kSiApiCntCollectionMembers, "CountOf");

const host::SiApiCntCollectionTable& table() noexcept { return host::bindings_SiApiCntCollection(); }

void raise_not_iterable_or_sequence() noexcept {
    PyErr_SetString(PyExc_ValueError, "argument must be iterable or sequence");
}

// x's n items, taken by one enumeration, in a new list of `size` slots: the
// i-th item at i, i + n, ..., i + (copies - 1) * n. The other slots stay
// empty for the caller. Exactly n items must come.
PyObject* enumerate_into(PyObject* self, Py_ssize_t n, Py_ssize_t copies, Py_ssize_t size) noexcept {
    // With n = 2 and copies = 3, size is 6: the first item lands in 0, 2 and 4, the second in 1, 3
    // and 5. With copies = 0 the enumeration still runs and the count is still checked, but
    // nothing is stored.
    Ref iterator(PyObject_GetIter(self));
    if (!iterator) {
        // A null result needs an exception in CPython, so a missing iterator without one is
        // reported as a changed collection.
        if (PyErr_Occurred() == nullptr)
            PyErr_SetString(PyExc_ValueError, "the collection was modified during the operation");
        return nullptr;
    }
    Ref list(PyList_New(size));
    if (!list) return nullptr;
    Py_ssize_t i = 0;
    while (PyObject* raw = PyIter_Next(iterator.get())) {
        Ref item(raw);
        // Checked before the store: one item too many would land in the next copy's slots, in
        // those kept for the caller, or past the list's end.
        if (i >= n) {
            raise_not_iterable_or_sequence();
            return nullptr;
        }
        for (Py_ssize_t j = 0; j < copies; ++j) PyList_SET_ITEM(list.get(), i + j * n, new_ref(item.get()));
        ++i;
    }
    if (PyErr_Occurred() != nullptr) return nullptr;
    if (i != n) {
        raise_not_iterable_or_sequence();
        return nullptr;
    }
    // The iterator is dropped here rather than at the end of the scope, so that an error raised
    // while it is released still fails the call.
    iterator = Ref();
    if (PyErr_Occurred() != nullptr) return nullptr;
    return list.release();
}

bool checked_size(Py_ssize_t a, Py_ssize_t b, Py_ssize_t* sum) noexcept {
    if (a > PY_SSIZE_T_MAX - b) {
        PyErr_NoMemory();
        return false;
    }
    *sum = a + b;
    return true;
}

Py_ssize_t ro_length(PyObject* self) noexcept { return cnt_collection_length(self); }

PyObject* ro_repeat(PyObject* self, Py_ssize_t k) noexcept {
    if (k < 0) k = 0;
    const Py_ssize_t n = cnt_collection_length(self);
    if (n < 0) return nullptr;
    // The division keeps n * k from overflowing; k = 0 is left out because it cannot be a divisor.
    if (k > 0 && n > PY_SSIZE_T_MAX / k) return PyErr_NoMemory();
    return enumerate_into(self, n, k, n * k);
}

// Takes other in one of three ways: an exact list or tuple by snapshot, another sized sequence by
// index, the rest by iteration. The first two know the length, so the list is made at full size;
// the third grows it by append. In the last two, other's items are fetched only after self's
// enumeration has ended.
PyObject* ro_concat(PyObject* self, PyObject* other) noexcept {
    const Py_ssize_t n = cnt_collection_length(self);
    if (n < 0) return nullptr;
    Py_ssize_t size = 0;
    if (PyList_CheckExact(other) || PyTuple_CheckExact(other)) {
        // A snapshot: the enumeration may run Python code that changes a list.
        Ref items(PySequence_Tuple(other));
        if (!items) return nullptr;
        const Py_ssize_t m = PyTuple_GET_SIZE(items.get());
        if (!checked_size(n, m, &size)) return nullptr;
        PyObject* list = enumerate_into(self, n, 1, size);
        if (list == nullptr) return nullptr;
        for (Py_ssize_t j = 0; j < m; ++j) PyList_SET_ITEM(list, n + j, new_ref(PyTuple_GET_ITEM(items.get(), j)));
        return list;
    }
    if (PySequence_Check(other) && Py_TYPE(other)->tp_as_sequence != nullptr &&
        Py_TYPE(other)->tp_as_sequence->sq_length != nullptr) {
        const Py_ssize_t m = PySequence_Size(other);
        if (m < 0) return nullptr;
        if (!checked_size(n, m, &size)) return nullptr;
        Ref list(enumerate_into(self, n, 1, size));
        if (!list) return nullptr;
        for (Py_ssize_t j = 0; j < m; ++j) {
            // PySequence_GetItem gives a new reference, which the slot takes over. If other has
            // shrunk since its size was read, the error drops the half-filled list.
            PyObject* item = PySequence_GetItem(other, j);
            if (item == nullptr) return nullptr;
            PyList_SET_ITEM(list.get(), n + j, item);
        }
        return list.release();
    }
    if (!is_iterable_or_sequence(other)) {
        raise_not_iterable_or_sequence();
        return nullptr;
    }
    Ref list(enumerate_into(self, n, 1, n));
    if (!list) return nullptr;
    Ref iterator(PyObject_GetIter(other));
    if (!iterator) {
        if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_ValueError, "argument must be iterable");
        return nullptr;
    }
    while (PyObject* raw = PyIter_Next(iterator.get())) {
        Ref item(raw);
        if (PyList_Append(list.get(), item.get()) < 0) return nullptr;
    }
    if (PyErr_Occurred() != nullptr) return nullptr;
    return list.release();
}

// SqContains or CountOf of the value; -1 with an error set.
int32_t ask_by_value(PyObject* self, PyObject* value, std::size_t slot) noexcept {
    CallKeep keep;
    ObjectRef ref{0, nullptr};
    if (!convert_variant(value, &ref)) return -1;
    const int32_t answer = table().slot<c::SelfRefFn>(slot)(handle_in(self), &ref);
    if (PyErr_Occurred() != nullptr) return -1;
    return answer;
}

int ro_contains(PyObject* self, PyObject* value) noexcept {
    // A negative answer means failure only together with a pending error; without one, any nonzero
    // answer counts as true. count_method makes the same distinction and passes the number on.
    const int32_t answer = ask_by_value(self, value, kSqContains);
    if (answer < 0 && PyErr_Occurred() != nullptr) return -1;
    return answer != 0 ? 1 : 0;
}

PyObject* contains_method(PyObject* self, PyObject* value) noexcept {
    const int answer = ro_contains(self, value);
    if (answer < 0) return nullptr;
    return PyBool_FromLong(answer);
}

PyObject* count_method(PyObject* self, PyObject* value) noexcept {
    const int32_t answer = ask_by_value(self, value, kCountOf);
    if (answer < 0 && PyErr_Occurred() != nullptr) return nullptr;
    return PyLong_FromLong(answer);
}

PyObject* copy_method(PyObject* self, PyObject*) noexcept { return ro_repeat(self, 1); }

PyObject* length_getter(PyObject* self, void*) noexcept {
    const Py_ssize_t n = cnt_collection_length(self);
    if (n < 0) return nullptr;
    return PyLong_FromSsize_t(n);
}

// There is no sq_item, so PySequence_Check is false for these wrappers, and ro_concat takes one
// given as other by iteration, not by index.
PySequenceMethods ro_sequence = {
    .sq_length = ro_length,
    .sq_concat = ro_concat,
    .sq_repeat = ro_repeat,
    .sq_contains = ro_contains,
};

PyGetSetDef ro_getset[] = {
    {"length", length_getter, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr std::array<PyMethodDef, 3> kOwnMethods = {{
    {"count", count_method, METH_O, nullptr},
    {"copy", copy_method, METH_NOARGS, nullptr},
    {"contains", contains_method, METH_O, nullptr},
}};

// Each type needs its own array because the cast helpers are instantiated per Casts struct.
// tp_methods points into it, so it has to live as long as the type.
auto icol_methods = with_common_methods<IColCasts>(kOwnMethods);
auto rocol_methods = with_common_methods<RoColBaseCasts>(kOwnMethods);

}  // namespace

Py_ssize_t cnt_collection_length(PyObject* self) noexcept {
    const int32_t n = table().slot<c::SelfFn>(kSqLength)(handle_in(self));
    // A negative length is turned into -1 by way of fail_without_error. A plausible length is
    // refused too when the call left an error pending.
    if (n < 0) {
        fail_without_error("SqLength");
        return -1;
    }
    if (PyErr_Occurred() != nullptr) return -1;
    return n;
}

PyTypeObject IColWrapperType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "ardvel.inkmere._wrpgen._interop._IColWrapper",
    .tp_basicsize = sizeof(WrapperObject),
    .tp_itemsize = 0,
    .tp_dealloc = wrapper_dealloc,
    .tp_as_sequence = &ro_sequence,
    .tp_hash = wrapper_hash,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_richcompare = wrapper_richcompare,
    .tp_iter = wrapper_iter,
    .tp_methods = icol_methods.data(),
    .tp_getset = ro_getset,
    .tp_init = wrapper_init,
    .tp_new = interop_new<IColCasts>,
};

PyTypeObject RoColBaseWrapperType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "ardvel.inkmere._wrpgen._interop._RoColBaseWrapper",
    .tp_basicsize = sizeof(WrapperObject),
    .tp_itemsize = 0,
    .tp_dealloc = wrapper_dealloc,
    .tp_as_sequence = &ro_sequence,
    .tp_hash = wrapper_hash,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_richcompare = wrapper_richcompare,
    .tp_iter = wrapper_iter,
    .tp_methods = rocol_methods.data(),
    .tp_getset = ro_getset,
    .tp_init = wrapper_init,
    .tp_new = interop_new<RoColBaseCasts>,
};

}  // namespace inkmere::runtime::interop
