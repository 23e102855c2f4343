// The list types _IListWrapper_<S> (a .NET list interface: its collection
// and list tables) and _ListWrapper_<S> (a concrete .NET list: one table):
// the array protocol of arrays.h plus deletion, growth and the in-place
// operators. A generated traits struct per type, as for the arrays, with
//
//   using Collection = Generic_SiApiCntCollection_9AB4F5D8_T;   // list interfaces only
//   static constexpr bool kConcrete = false;                     // true for _ListWrapper_<S>
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bindings/generic/arrays.h"

namespace inkmere::bindings::generic {

// True means refused with the error already set, so callers return their own failure value at
// once; it must run before a count is narrowed to int32_t.
bool refuse_count(Py_ssize_t count) noexcept;  // OverflowError "the value of 'count' (%zi) is out of the INT32 range"

// Deletion of element i (range already tested) through RemoveAt.
template <class A>
int remove_at(PyObject* self, Py_ssize_t i) noexcept {
    using Fn = int32_t (*)(NetHandle, int32_t);
    // The cast is lossless only because list_ass_item has already refused positions outside INT32.
    const int32_t status = delegate<A, Fn, member::kRemoveAt>()(handle_of<A>(self), static_cast<int32_t>(i));
    // A zero status does not settle success: an error left pending beside it must still give -1,
    // since a slot that reports success with an exception set breaks the C API contract.
    if (status == 0 && PyErr_Occurred() != nullptr) return -1;
    return status_ok(status, "RemoveAt") ? 0 : -1;
}

// Python uses this one slot for both a[i] = x and del a[i]; a null value means deletion. Only the
// INT32 range is tested here, not the list's length: list_ass_subscript gets i from
// adjusted_index, which is given the length.
template <class A>
int list_ass_item(PyObject* self, Py_ssize_t i, PyObject* value) noexcept {
    if (refuse_int32(i)) return -1;
    return value == nullptr ? remove_at<A>(self, i) : store_at<A>(self, i, value);
}

// The slice's highest position with a negative step; the concrete list
// takes a contiguous run by its lowest position.
template <class A>
int delete_slice(PyObject* self, Py_ssize_t start, Py_ssize_t step, Py_ssize_t count) noexcept {
    // An ascending slice is turned round to name the same positions from the top: start 1, step 2,
    // count 3 (positions 1, 3, 5) becomes start 5, step -2.
    if (step > 0) {
        start += (count - 1) * step;
        step = -step;
    }
    // Positions 2 to 4 arrive here as start 4, step -1, count 3, and start goes back to 4 + 1 - 3
    // = 2. The step is still passed as -1.
    if (A::kConcrete && step == -1) start = start + 1 - count;
    // An empty slice can go below zero above: start 0, step 1, count 0 gives 0 + (0 - 1) * 1 = -1
    // for a list interface.
    if (start < 0) start = 0;
    using Fn = void (*)(NetHandle, int32_t, int32_t, int32_t);
    // The delegate returns nothing, so a pending Python error is the only sign of failure.
    delegate<A, Fn, member::kMpRemoveItems>()(handle_of<A>(self), static_cast<int32_t>(start),
                                              static_cast<int32_t>(count), static_cast<int32_t>(step));
    return PyErr_Occurred() != nullptr ? -1 : 0;
}

// Serves a[k] = v and del a[k] for both integer and slice keys. The length is read first because
// both kinds of key are resolved against it.
template <class A>
int list_ass_subscript(PyObject* self, PyObject* key, PyObject* value) noexcept {
    const Py_ssize_t n = length<A>(self);
    if (n < 0) return -1;
    if (PyIndex_Check(key)) {
        Py_ssize_t i = 0;
        if (!adjusted_index(key, n, &i)) return -1;
        return list_ass_item<A>(self, i, value);
    }
    // An exact type test is enough, since Python does not allow slice to be subclassed.
    if (Py_TYPE(key) != &PySlice_Type) {
        raise_key_type(key);
        return -1;
    }
    Py_ssize_t start = 0, step = 0, count = 0;
    if (!unpack_slice(key, n, &start, &step, &count)) return -1;
    if (value == nullptr) return delete_slice<A>(self, start, step, count);
    return assign_slice<A>(self, start, step, count, value);
}

// Add of one value: false with the error set.
template <class A>
bool append_one(PyObject* self, PyObject* value) noexcept {
    // Conversion comes before the call, so a value of the wrong kind fails without reaching the
    // .NET list.
    Converted<typename A::Value> v(value);
    if (!v.ok) return false;
    using Fn = void (*)(NetHandle, typename A::Value::Native);
    delegate<A, Fn, member::kAdd>()(handle_of<A>(self), v.pass());
    return PyErr_Occurred() == nullptr;
}

// The concrete list reserves room before appending m values one by one.
template <class A>
bool reserve(PyObject* self, Py_ssize_t m) noexcept {
    // A list interface skips this step altogether, so kEnsureCapacity is named only for concrete
    // lists.
    if constexpr (A::kConcrete) {
        if (refuse_count(m)) return false;
        using Fn = void (*)(NetHandle, int32_t);
        delegate<A, Fn, member::kEnsureCapacity>()(handle_of<A>(self), static_cast<int32_t>(m));
        return PyErr_Occurred() == nullptr;
    } else {
        return true;
    }
}

// extend: a bound object is offered whole first; otherwise the items are
// appended one by one (the ones appended before a failure stay).
template <class A>
bool extend_with(PyObject* self, PyObject* other) noexcept {
    runtime::CallKeep keep;
    ObjectRef ref{0, nullptr};
    // An object that convert_ref does not take is no failure here; it goes on to the item-by-item
    // paths below.
    if (runtime::convert_ref(other, &ref)) {
        using Fn = int32_t (*)(NetHandle, const ObjectRef*);
        const int32_t done = delegate<A, Fn, member::kSqInplaceConcat>()(handle_of<A>(self), &ref);
        if (PyErr_Occurred() != nullptr) return false;
        // 1 means that the .NET side has taken the whole object. With any other answer and no
        // error, the items are still to be appended below.
        if (done == 1) return true;
    }
    if (is_list_or_tuple(other)) {
        // For a list or tuple this is the same object with a new reference, not a copy, so the
        // loop sees changes made to a list meanwhile.
        runtime::Ref view(PySequence_Fast(other, "argument must be iterable"));
        if (!view) return false;
        const Py_ssize_t m = PySequence_Fast_GET_SIZE(view.get());
        if (!reserve<A>(self, m)) return false;
        // Converting an item can run Python code that shrinks the list, so the size is read again
        // each round before the unchecked GET_ITEM. The bound m keeps items added meanwhile out.
        for (Py_ssize_t j = 0; j < m && j < PySequence_Fast_GET_SIZE(view.get()); ++j) {
            // The list's own reference may go away during the conversion, so the loop holds one of
            // its own.
            runtime::Ref item = runtime::Ref::borrow(PySequence_Fast_GET_ITEM(view.get(), j));
            if (!append_one<A>(self, item.get())) return false;
        }
        return true;
    }
    if (has_sized_sequence(other)) {
        // The length is read once, so items that reach other during the loop do not prolong it.
        const Py_ssize_t m = PySequence_Size(other);
        if (m < 0) {
            runtime::interop::fail_without_error("len");
            return false;
        }
        if (!reserve<A>(self, m)) return false;
        for (Py_ssize_t j = 0; j < m; ++j) {
            runtime::Ref item(PySequence_GetItem(other, j));
            if (!item || !append_one<A>(self, item.get())) return false;
        }
        return true;
    }
    if (!runtime::is_iterable_or_sequence(other)) {
        PyErr_SetString(PyExc_ValueError, "argument must be iterable or sequence");
        return false;
    }
    runtime::Ref it(PyObject_GetIter(other));
    if (!it) {
        if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_ValueError, "argument must be iterable");
        return false;
    }
    // No length is known on this path, so nothing is reserved.
    while (PyObject* next = PyIter_Next(it.get())) {
        runtime::Ref item(next);
        if (!append_one<A>(self, item.get())) return false;
    }
    // PyIter_Next returns null both at the end and on an error; only the pending error tells them
    // apart.
    return PyErr_Occurred() == nullptr;
}

// Python binds the result of a += b to a, so success must return self with a new reference, not
// None.
template <class A>
PyObject* inplace_concat(PyObject* self, PyObject* other) noexcept {
    return extend_with<A>(self, other) ? runtime::new_ref(self) : nullptr;
}

// As with +=, the list itself is the result; k is refused before it is narrowed.
template <class A>
PyObject* inplace_repeat(PyObject* self, Py_ssize_t k) noexcept {
    if (refuse_count(k)) return nullptr;
    using Fn = void (*)(NetHandle, int32_t);
    delegate<A, Fn, member::kSqInplaceRepeat>()(handle_of<A>(self), static_cast<int32_t>(k));
    return PyErr_Occurred() != nullptr ? nullptr : runtime::new_ref(self);
}

template <class A>
PyObject* m_extend(PyObject* self, PyObject* other) noexcept {
    if (!extend_with<A>(self, other)) return nullptr;
    Py_RETURN_NONE;
}

template <class A>
PyObject* m_append(PyObject* self, PyObject* value) noexcept {
    if (!append_one<A>(self, value)) return nullptr;
    Py_RETURN_NONE;
}

// The position is passed unchanged: where a negative or distant one lands is
// the .NET list's rule.
template <class A>
PyObject* m_insert(PyObject* self, PyObject* args) noexcept {
    using P = typename A::Value;
    runtime::CallKeep keep;
    typename P::Storage storage{};
    // Frees the converted value on every way out. A failed parse may leave the storage as
    // initialised, so P::release must accept that state too.
    struct Release {
        typename P::Storage& s;
        ~Release() { P::release(s); }
    } release{storage};
    Py_ssize_t index = 0;
    if (!PyArg_ParseTuple(args, "nO&:insert", &index, P::convert, &storage)) return nullptr;
    // The "n" format accepts any Py_ssize_t, so on a 64-bit build an index such as 2**40 gets
    // through the parse and is stopped here.
    if (refuse_int32(index)) return nullptr;
    using Fn = void (*)(NetHandle, int32_t, typename P::Native);
    delegate<A, Fn, member::kInsert>()(handle_of<A>(self), static_cast<int32_t>(index), P::pass(storage));
    if (PyErr_Occurred() != nullptr) return nullptr;
    Py_RETURN_NONE;
}

// pop(None) is pop(): the position-given flag says whether a position was given.
template <class A>
PyObject* m_pop(PyObject* self, PyObject* args) noexcept {
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (runtime::check_arg_count(given, "pop", 0, 1)) return nullptr;
    Py_ssize_t index = 0;
    int32_t flag = 0;
    // pop() and pop(None) send flag 0 with index 0, while pop(0) sends flag 1 with index 0;
    // without the flag the two would look the same.
    if (given == 1 && PyTuple_GET_ITEM(args, 0) != Py_None) {
        if (!runtime::parse_optional_index(args, &index)) return nullptr;
        flag = 1;
    }
    if (refuse_int32(index)) return nullptr;
    using Out = OutValue<typename A::Element>;
    using Fn = int32_t (*)(NetHandle, int32_t, int32_t, typename Out::Type*);
    // Starts out cleared, so that drop has a defined value to work on even when the call wrote
    // nothing.
    typename Out::Type value = Out::initial();
    const int32_t status =
        delegate<A, Fn, member::kPop>()(handle_of<A>(self), flag, static_cast<int32_t>(index), &value);
    // The value goes to exactly one of build and drop; doing both would risk releasing it twice.
    if (status == 0 && PyErr_Occurred() == nullptr) {
        PyObject* element = Out::build(value);
        return element != nullptr ? element : runtime::interop::fail_without_error("Pop");
    }
    Out::drop(value);
    // An error raised during the call takes precedence over the messages chosen by status below.
    if (PyErr_Occurred() != nullptr) return nullptr;
    if (status == 1) {
        PyErr_SetString(PyExc_IndexError, "pop from empty list");
    } else if (status == 2) {
        PyErr_SetString(PyExc_IndexError, "pop index out of range");
    } else {
        runtime::interop::fail_without_error("Pop");
    }
    return nullptr;
}

template <class A>
PyObject* m_remove(PyObject* self, PyObject* value) noexcept {
    int32_t removed = 0;
    // False means the question itself failed, with removed meaningless; a plain "not found" comes
    // back as true with removed at 0.
    if (!ask_with_value<A, member::kRemove>(self, value, &removed)) return nullptr;
    if (removed == 0) {
        PyErr_SetString(PyExc_ValueError, "list.remove(x): x not in list");
        return nullptr;
    }
    Py_RETURN_NONE;
}

template <class A>
PyObject* m_clear(PyObject* self, PyObject*) noexcept {
    using Fn = void (*)(NetHandle);
    delegate<A, Fn, member::kClear>()(handle_of<A>(self));
    if (PyErr_Occurred() != nullptr) return nullptr;
    Py_RETURN_NONE;
}

// Names not matched here, such as "index" or "sort", come from protocol_row. The macro casts the
// function type away, so the compiler cannot notice a flag that disagrees with the signature:
// m_insert and m_pop need METH_VARARGS because they read an argument tuple.
template <class A>
PyMethodDef list_row(std::string_view name) noexcept {
    if (name == "extend") return {"extend", INKMERE_GENERIC_METHOD(&m_extend<A>), METH_O, nullptr};
    if (name == "append") return {"append", INKMERE_GENERIC_METHOD(&m_append<A>), METH_O, nullptr};
    if (name == "insert") return {"insert", INKMERE_GENERIC_METHOD(&m_insert<A>), METH_VARARGS, nullptr};
    if (name == "remove") return {"remove", INKMERE_GENERIC_METHOD(&m_remove<A>), METH_O, nullptr};
    if (name == "pop") return {"pop", INKMERE_GENERIC_METHOD(&m_pop<A>), METH_VARARGS, nullptr};
    if (name == "clear") return {"clear", INKMERE_GENERIC_METHOD(&m_clear<A>), METH_NOARGS, nullptr};
    return protocol_row<A>(name);
}

// The helpers of a list interface: the interface variant over its list table.
template <class A>
using ListInterfaceSlots =
    InterfaceSlots<slot_in<typename A::Own>(member::kTypeOf), slot_in<typename A::Own>(member::kCastTo),
                   slot_in<typename A::Own>(member::kCastAs), slot_in<typename A::Own>(member::kIsAssignable)>;

// Both branches list the same twelve names in a different order, after different helper rows. The
// array size must match the number of names: a missing one still compiles and leaves a null
// pointer, which string_view cannot take.
template <class A>
inline auto list_methods = [] {
    auto row = [](std::string_view name) { return list_row<A>(name); };
    if constexpr (A::kConcrete) {
        return method_table(class_rows<A>(),
                            std::array<const char*, 12>{"extend", "append", "insert", "remove", "pop", "clear", "index",
                                                        "count", "sort", "reverse", "copy", "contains"},
                            row);
    } else {
        return method_table(interface_rows<A, ListInterfaceSlots<A>>(),
                            std::array<const char*, 12>{"extend", "insert", "pop", "index", "count", "sort", "reverse",
                                                        "copy", "append", "remove", "clear", "contains"},
                            row);
    }
}();

// Without the two in-place slots, += and *= would fall back on sq_concat and sq_repeat and bind
// the name to their result instead of changing this list.
template <class A>
inline PySequenceMethods list_sequence = {
    .sq_length = &sq_length<A>,
    .sq_concat = &sq_concat<A>,
    .sq_repeat = &sq_repeat<A>,
    .sq_item = &sq_item<A>,
    .sq_ass_item = &list_ass_item<A>,
    .sq_contains = &sq_contains<A>,
    .sq_inplace_concat = &inplace_concat<A>,
    .sq_inplace_repeat = &inplace_repeat<A>,
};

// Python tries the mapping slot first, so a[i] = x and del a[i] arrive at list_ass_subscript even
// for integers; sq_ass_item serves callers of the C sequence API.
template <class A>
inline PyMappingMethods list_mapping = {
    .mp_length = &sq_length<A>,
    .mp_subscript = &mp_subscript<A>,
    .mp_ass_subscript = &list_ass_subscript<A>,
};

// The type keeps pointers into the tables above, which are static for each A and so outlive it.
template <class A>
PyTypeObject list_type(const char* name, getiterfunc iter) noexcept {
    return sequence_type(name, iter, &list_sequence<A>, &list_mapping<A>, list_methods<A>.data(), array_getset<A>,
                         nullptr, &generic_new<A>);
}

}  // namespace inkmere::bindings::generic
