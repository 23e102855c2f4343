// The array types _ArrayWrapper_<S>: a .NET array of one element kind as a
// fixed-length Python sequence. Elements stay in .NET; a read makes one call
// per element, searching, counting, sorting and reversing run in .NET, and a
// slice assignment from a bound collection is one call. A generated traits
// struct per type:
//
//   struct ArrayWrapper_9F81C906_T {
//       using Own = Generic_SiApiArray_9F81C906_T;     // the array class's table
//       using Element = HandleR<wrap_class<Node_T>>;   // how an element is built (kinds.h)
//       using Value = ClassP<Node_T>;                  // how a value becomes an element
//       static const std::array<Probe, 2> deps;        // _ArrayWrapper, SiApiArray_9F81C906's enumerable
//       static PyTypeObject type;
//   };
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bindings/generic/generic.h"
#include "runtime/convert/scalars.h"
#include "runtime/errors/errors.h"
#include "runtime/interop/lists.h"

namespace inkmere::bindings::generic {

// The members the sequence types call, by name; where each is bound is
// found at compile time in the member lists of the types' tables.
namespace member {
inline constexpr char kSqLength[] = "SqLength", kSqContains[] = "SqContains", kSqGetItem[] = "SqGetItem",
                      kSqGetItemNoCheck[] = "SqGetItemNoCheck", kSqSetItem[] = "SqSetItem",
                      kSqSetItemNoChek[] = "SqSetItemNoChek", kMpSetItems[] = "MpSetItems", kReverse[] = "Reverse",
                      kSort[] = "Sort", kIndexBy[] = "IndexBy", kCountOf[] = "CountOf", kTypeOf[] = "btp_TypeOf",
                      kCastTo[] = "btp_CastTo", kReInterpretObj[] = "btp_ReInterpretObj", kCastAs[] = "btp_CastAs",
                      kIsAssignable[] = "btp_IsAssignable", kAdd[] = "Add", kRemove[] = "Remove", kClear[] = "Clear",
                      kInsert[] = "Insert", kRemoveAt[] = "RemoveAt", kPop[] = "Pop",
                      kSqInplaceConcat[] = "SqInplaceConcat", kSqInplaceRepeat[] = "SqInplaceRepeat",
                      kMpRemoveItems[] = "MpRemoveItems", kEnsureCapacity[] = "EnsureCapacity";
}  // namespace member

template <class T>
consteval std::size_t slot_in(std::string_view name) {
    for (std::size_t i = 0; i < T::members.size(); ++i)
        if (std::string_view(T::members[i]) == name) return i;
    throw "the table has no such member";
}

// A list interface takes its count, additions, removals and membership from
// its collection table (A::Collection) and everything else from its list table.
template <class A>
consteval bool from_collection(std::string_view name) {
    if constexpr (requires { typename A::Collection; }) {
        return name == member::kSqLength || name == member::kAdd || name == member::kRemove ||
               name == member::kClear || name == member::kSqContains;
    } else {
        return false;
    }
}

// The delegate of member Name of the type's tables (bound: instances and
// helpers exist only when the type is ready).
template <class A, class Fn, const char* Name>
Fn delegate() noexcept {
    if constexpr (from_collection<A>(Name)) {
        using T = typename A::Collection;
        return bindings<T>().template slot<Fn>(slot_in<T>(Name));
    } else {
        using T = typename A::Own;
        return bindings<T>().template slot<Fn>(slot_in<T>(Name));
    }
}

// ---- shared pieces (arrays.cpp) ------------------------------------------------------

bool refuse_int32(Py_ssize_t value) noexcept;  // OverflowError "the index (%zi) is out of the INT32 range"
PyObject* raise_index_error() noexcept;        // IndexError "list index out of range"
int refuse_deletion() noexcept;                // TypeError "the object does not support item deletion"; -1
PyObject* raise_key_type(PyObject* key) noexcept;
int raise_size_mismatch(Py_ssize_t given, Py_ssize_t count) noexcept;  // ValueError; -1
bool is_list_or_tuple(PyObject* o) noexcept;
bool has_sized_sequence(PyObject* o) noexcept;
// start, step and count of a slice adjusted to n; false with the error set.
bool unpack_slice(PyObject* key, Py_ssize_t n, Py_ssize_t* start, Py_ssize_t* step, Py_ssize_t* count) noexcept;
// A status of SqGetItem or SqSetItem: 0 true; 2 IndexError; else the pending
// error (RuntimeError naming the member when none is pending).
bool status_ok(int32_t status, const char* member) noexcept;
// Concatenation: a new list of the n elements that `fill` reads from self,
// then the items of `other` (a list, tuple, sized sequence or iterable) as
// they are; null with the error set.
using FillFn = bool (*)(PyObject* self, PyObject* list, Py_ssize_t n) noexcept;
PyObject* concat(PyObject* self, Py_ssize_t n, PyObject* other, FillFn fill) noexcept;

// ---- elements ----------------------------------------------------------------------

// A Python value converted to the element form of P, released on scope exit.
template <class P>
struct Converted {
    runtime::CallKeep keep;  // what the conversion kept for the call
    typename P::Storage storage{};
    bool ok = false;
    explicit Converted(PyObject* value) noexcept : ok(P::convert(value, &storage) != 0) {}
    ~Converted() { P::release(storage); }
    Converted(const Converted&) = delete;
    Converted& operator=(const Converted&) = delete;
    typename P::Native pass() noexcept { return P::pass(storage); }
};

template <class A>
NetHandle handle_of(PyObject* self) noexcept {
    return runtime::as_wrapper(self)->handle;
}

// SqLength: the count, or -1 with an error (a negative count without one
// raises RuntimeError naming the member).
template <class A>
Py_ssize_t length(PyObject* self) noexcept {
    using Fn = int32_t (*)(NetHandle);
    const int32_t n = delegate<A, Fn, member::kSqLength>()(handle_of<A>(self));
    if (n < 0 || PyErr_Occurred() != nullptr) {
        runtime::interop::fail_without_error("SqLength");
        return -1;
    }
    return n;
}

// Element i through SqGetItemNoCheck (i known to lie inside): a new
// reference, or null with an error.
template <class A>
PyObject* element_at(PyObject* self, Py_ssize_t i) noexcept {
    using Out = OutValue<typename A::Element>;
    const auto index = static_cast<int32_t>(i);
    if constexpr (A::Element::kOutRecord) {
        using Fn = void (*)(NetHandle, int32_t, ObjectRef*);
        ObjectRef ref{0, nullptr};
        delegate<A, Fn, member::kSqGetItemNoCheck>()(handle_of<A>(self), index, &ref);
        if (PyErr_Occurred() != nullptr) {
            Out::drop(ref);
            return nullptr;
        }
        return Out::build(ref);
    } else {
        using Fn = typename Out::Type (*)(NetHandle, int32_t);
        const auto value = delegate<A, Fn, member::kSqGetItemNoCheck>()(handle_of<A>(self), index);
        if (PyErr_Occurred() != nullptr) {
            Out::drop(value);
            return nullptr;
        }
        PyObject* element = Out::build(value);
        return element != nullptr ? element : runtime::interop::fail_without_error("SqGetItemNoCheck");
    }
}

// Places [0, n) of `list` from elements 0 .. n-1.
template <class A>
bool fill(PyObject* self, PyObject* list, Py_ssize_t n) noexcept {
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = element_at<A>(self, i);
        if (item == nullptr) return false;
        PyList_SET_ITEM(list, i, item);
    }
    return true;
}

// Element i through SqGetItem (status-checked).
template <class A>
PyObject* item_at(PyObject* self, Py_ssize_t i) noexcept {
    if (refuse_int32(i)) return nullptr;
    using Out = OutValue<typename A::Element>;
    using Fn = int32_t (*)(NetHandle, int32_t, typename Out::Type*);
    typename Out::Type value = Out::initial();
    const int32_t status =
        delegate<A, Fn, member::kSqGetItem>()(handle_of<A>(self), static_cast<int32_t>(i), &value);
    if (status != 0 || PyErr_Occurred() != nullptr) {
        Out::drop(value);
        status_ok(status == 0 ? -1 : status, "SqGetItem");
        return nullptr;
    }
    PyObject* element = Out::build(value);
    return element != nullptr ? element : runtime::interop::fail_without_error("SqGetItem");
}

// SqSetItem of a value at i (range already tested).
template <class A>
int store_at(PyObject* self, Py_ssize_t i, PyObject* value) noexcept {
    Converted<typename A::Value> v(value);
    if (!v.ok) return -1;
    using Fn = int32_t (*)(NetHandle, int32_t, typename A::Value::Native);
    const int32_t status =
        delegate<A, Fn, member::kSqSetItem>()(handle_of<A>(self), static_cast<int32_t>(i), v.pass());
    if (status == 0 && PyErr_Occurred() != nullptr) return -1;
    return status_ok(status, "SqSetItem") ? 0 : -1;
}

// The element store of slice assignment (set_item_no_check_<T>): 0, or -1
// with the error set; earlier stores stay.
template <class A>
int set_item_no_check(PyObject* self, int32_t index, PyObject* value) noexcept {
    Converted<typename A::Value> v(value);
    if (!v.ok) return -1;
    using Fn = void (*)(NetHandle, int32_t, typename A::Value::Native);
    delegate<A, Fn, member::kSqSetItemNoChek>()(handle_of<A>(self), index, v.pass());
    return PyErr_Occurred() != nullptr ? -1 : 0;
}

// ---- slots ------------------------------------------------------------------------------

template <class A>
Py_ssize_t sq_length(PyObject* self) noexcept {
    return length<A>(self);
}

template <class A>
PyObject* get_length(PyObject* self, void*) noexcept {
    const Py_ssize_t n = length<A>(self);
    return n < 0 ? nullptr : PyLong_FromSsize_t(n);
}

// No length is added to a negative index here.
template <class A>
PyObject* sq_item(PyObject* self, Py_ssize_t i) noexcept {
    return item_at<A>(self, i);
}

template <class A>
int sq_ass_item(PyObject* self, Py_ssize_t i, PyObject* value) noexcept {
    if (value == nullptr) return refuse_deletion();
    if (refuse_int32(i)) return -1;
    return store_at<A>(self, i, value);
}

// An index key as a machine word adjusted by n: false with the error set.
inline bool adjusted_index(PyObject* key, Py_ssize_t n, Py_ssize_t* i) noexcept {
    *i = PyNumber_AsSsize_t(key, PyExc_IndexError);
    if (*i == -1 && PyErr_Occurred() != nullptr) return false;
    if (*i < 0) *i += n;
    return true;
}

template <class A>
PyObject* mp_subscript(PyObject* self, PyObject* key) noexcept {
    const Py_ssize_t n = length<A>(self);
    if (n < 0) return nullptr;
    if (PyIndex_Check(key)) {
        Py_ssize_t i = 0;
        if (!adjusted_index(key, n, &i)) return nullptr;
        return item_at<A>(self, i);
    }
    if (Py_TYPE(key) != &PySlice_Type) return raise_key_type(key);
    Py_ssize_t start = 0, step = 0, count = 0;
    if (!unpack_slice(key, n, &start, &step, &count)) return nullptr;
    if (count <= 0) return PyList_New(0);
    runtime::Ref list(PyList_New(count));
    if (!list) return nullptr;
    for (Py_ssize_t k = 0; k < count; ++k) {
        PyObject* item = element_at<A>(self, start + k * step);
        if (item == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), k, item);
    }
    return list.release();
}

// Slice assignment: never changes the length; a bound sized sequence is
// offered to .NET whole first.
template <class A>
int assign_slice(PyObject* self, Py_ssize_t start, Py_ssize_t step, Py_ssize_t count, PyObject* value) noexcept {
    if (is_list_or_tuple(value)) {
        runtime::Ref seq(PySequence_Fast(value, "must assign iterable to extended slice"));
        if (!seq) return -1;
        if (PySequence_Fast_GET_SIZE(seq.get()) != count)
            return raise_size_mismatch(PySequence_Fast_GET_SIZE(seq.get()), count);
        for (Py_ssize_t k = 0; k < count; ++k) {
            // Read afresh: a conversion may run Python code that changes a list.
            if (k >= PySequence_Fast_GET_SIZE(seq.get())) {
                PyErr_SetString(PyExc_RuntimeError, "list changed size during iteration");
                return -1;
            }
            runtime::Ref item = runtime::Ref::borrow(PySequence_Fast_GET_ITEM(seq.get(), k));
            if (set_item_no_check<A>(self, static_cast<int32_t>(start + k * step), item.get()) < 0) return -1;
        }
        return 0;
    }
    if (!has_sized_sequence(value)) {
        PyErr_SetString(PyExc_TypeError, "must assign iterable to extended slice");
        return -1;
    }
    const Py_ssize_t m = PySequence_Size(value);
    if (m < 0) return -1;
    if (m != count) return raise_size_mismatch(m, count);
    runtime::CallKeep keep;
    ObjectRef ref{0, nullptr};
    if (runtime::convert_ref(value, &ref)) {
        using Fn = int32_t (*)(NetHandle, const ObjectRef*, int32_t, int32_t, int32_t);
        const int32_t done = delegate<A, Fn, member::kMpSetItems>()(
            handle_of<A>(self), &ref, static_cast<int32_t>(start), static_cast<int32_t>(count),
            static_cast<int32_t>(step));
        if (PyErr_Occurred() != nullptr) return -1;
        if (done == 1) return 0;
    }
    for (Py_ssize_t k = 0; k < count; ++k) {
        runtime::Ref item(PySequence_GetItem(value, k));
        if (!item) return -1;
        if (set_item_no_check<A>(self, static_cast<int32_t>(start + k * step), item.get()) < 0) return -1;
    }
    return 0;
}

template <class A>
int mp_ass_subscript(PyObject* self, PyObject* key, PyObject* value) noexcept {
    const Py_ssize_t n = length<A>(self);
    if (n < 0) return -1;
    if (PyIndex_Check(key)) {
        Py_ssize_t i = 0;
        if (!adjusted_index(key, n, &i)) return -1;
        if (value == nullptr) return refuse_deletion();
        if (refuse_int32(i)) return -1;
        return store_at<A>(self, i, value);
    }
    if (Py_TYPE(key) != &PySlice_Type) {
        raise_key_type(key);
        return -1;
    }
    Py_ssize_t start = 0, step = 0, count = 0;
    if (!unpack_slice(key, n, &start, &step, &count)) return -1;
    if (value == nullptr) return refuse_deletion();
    return assign_slice<A>(self, start, step, count, value);
}

template <class A>
PyObject* sq_concat(PyObject* self, PyObject* other) noexcept {
    const Py_ssize_t n = length<A>(self);
    if (n < 0) return nullptr;
    return concat(self, n, other, &fill<A>);
}

template <class A>
PyObject* sq_repeat(PyObject* self, Py_ssize_t k) noexcept {
    if (k < 0) k = 0;
    const Py_ssize_t n = length<A>(self);
    if (n < 0) return nullptr;
    if (n > 0 && k > PY_SSIZE_T_MAX / n) return PyErr_NoMemory();
    runtime::Ref list(PyList_New(n * k));
    if (!list) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = element_at<A>(self, i);
        if (item == nullptr) return nullptr;
        if (k == 0) {
            Py_DECREF(item);
            continue;
        }
        for (Py_ssize_t r = 1; r < k; ++r) PyList_SET_ITEM(list.get(), i + r * n, runtime::new_ref(item));
        PyList_SET_ITEM(list.get(), i, item);
    }
    return list.release();
}

// A .NET call with one converted value: SqContains or CountOf.
template <class A, const char* Name>
bool ask_with_value(PyObject* self, PyObject* value, int32_t* answer) noexcept {
    Converted<typename A::Value> v(value);
    if (!v.ok) return false;
    using Fn = int32_t (*)(NetHandle, typename A::Value::Native);
    *answer = delegate<A, Fn, Name>()(handle_of<A>(self), v.pass());
    return PyErr_Occurred() == nullptr;
}

template <class A>
int sq_contains(PyObject* self, PyObject* value) noexcept {
    int32_t found = 0;
    if (!ask_with_value<A, member::kSqContains>(self, value, &found)) return -1;
    return found != 0 ? 1 : 0;
}

// ---- methods ----------------------------------------------------------------------------

template <class A>
PyObject* m_contains(PyObject* self, PyObject* value) noexcept {
    const int found = sq_contains<A>(self, value);
    return found < 0 ? nullptr : PyBool_FromLong(found);
}

template <class A>
PyObject* m_count(PyObject* self, PyObject* value) noexcept {
    int32_t n = 0;
    if (!ask_with_value<A, member::kCountOf>(self, value, &n)) return nullptr;
    return PyLong_FromLong(n);
}

template <class A>
PyObject* m_index(PyObject* self, PyObject* args) noexcept {
    using P = typename A::Value;
    runtime::CallKeep keep;
    typename P::Storage storage{};
    Py_ssize_t start = 0, stop = 0;
    struct Release {
        typename P::Storage& s;
        ~Release() { P::release(s); }
    } release{storage};
    if (!PyArg_ParseTuple(args, "O&|nn:index", P::convert, &storage, &start, &stop)) return nullptr;
    if (refuse_int32(start) || refuse_int32(stop)) return nullptr;
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    using Fn = int32_t (*)(NetHandle, int32_t, int32_t, int32_t, int32_t, typename P::Native);
    const int32_t found = delegate<A, Fn, member::kIndexBy>()(
        handle_of<A>(self), given > 1 ? 1 : 0, static_cast<int32_t>(start), given > 2 ? 1 : 0,
        static_cast<int32_t>(stop), P::pass(storage));
    if (PyErr_Occurred() != nullptr) return nullptr;
    if (found < 0) {
        PyErr_SetString(PyExc_ValueError, "value is not in list");
        return nullptr;
    }
    return PyLong_FromLong(found);
}

template <class A>
PyObject* m_sort(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    bool reverse = false;
    if (!runtime::parse_sort_arguments(args, kwargs, &reverse)) return nullptr;
    using Fn = void (*)(NetHandle, int32_t);
    delegate<A, Fn, member::kSort>()(handle_of<A>(self), reverse ? 1 : 0);
    if (PyErr_Occurred() != nullptr) return nullptr;
    Py_RETURN_NONE;
}

template <class A>
PyObject* m_reverse(PyObject* self, PyObject*) noexcept {
    using Fn = void (*)(NetHandle);
    delegate<A, Fn, member::kReverse>()(handle_of<A>(self));
    if (PyErr_Occurred() != nullptr) return nullptr;
    Py_RETURN_NONE;
}

template <class A>
PyObject* m_copy(PyObject* self, PyObject*) noexcept {
    const Py_ssize_t n = length<A>(self);
    if (n < 0) return nullptr;
    runtime::Ref list(PyList_New(n));
    if (!list || !fill<A>(self, list.get(), n)) return nullptr;
    return list.release();
}

// ---- static helpers, class variant -------------------------------------------------------

using CastHandleFn = int32_t (*)(NetHandle obj, NetHandle* out);
using IsAssignableHandleFn = int32_t (*)(NetHandle obj);
using ReInterpretFn = int32_t (*)(NetHandle obj, NetHandle* out);

template <class A>
PyObject* class_type_of(PyObject*, PyObject*) noexcept {
    if (not_ready<A>()) return nullptr;
    NetHandle out = nullptr;
    const int32_t status = delegate<A, TypeOfRefFn, member::kTypeOf>()(&out);
    return runtime::interop::type_of_result(status, out);
}

template <class A>
PyObject* class_cast_as(PyObject*, PyObject* obj) noexcept {
    runtime::CallKeep keep;
    if (not_ready<A>()) return nullptr;
    NetHandle handle = nullptr;
    if (!runtime::handle_of(obj, &handle)) return runtime::interop::failed_cast();
    NetHandle out = nullptr;
    const int32_t status = delegate<A, CastHandleFn, member::kCastAs>()(handle, &out);
    return runtime::interop::cast_result(status, out, &A::type);
}

template <class A>
PyObject* class_is_assignable(PyObject*, PyObject* obj) noexcept {
    runtime::CallKeep keep;
    if (not_ready<A>()) return nullptr;
    NetHandle handle = nullptr;
    if (!runtime::handle_of(obj, &handle)) Py_RETURN_FALSE;
    const int32_t yes = delegate<A, IsAssignableHandleFn, member::kIsAssignable>()(handle);
    if (PyErr_Occurred() != nullptr) return nullptr;
    return runtime::new_ref(yes != 0 ? Py_True : Py_False);
}

template <class A>
PyObject* class_reinterpret_obj(PyObject*, PyObject* obj) noexcept {
    if (not_ready<A>()) return nullptr;
    NetHandle handle = nullptr;
    if (!runtime::interop::reinterpret_argument(obj, &handle)) return nullptr;
    NetHandle out = nullptr;
    const int32_t status = delegate<A, ReInterpretFn, member::kReInterpretObj>()(handle, &out);
    if (status == 0 && PyErr_Occurred() != nullptr) {
        runtime::release_handle(out);
        return nullptr;
    }
    return runtime::interop::wrap_new_instance(out, &A::type);
}

// The eight common rows of the class variant, in their order.
template <class A>
constexpr std::array<PyMethodDef, 8> class_rows() noexcept {
    return {{
        {"_type_of", INKMERE_GENERIC_METHOD(&class_type_of<A>), METH_STATIC | METH_NOARGS, nullptr},
        {"_cast_to",
         INKMERE_GENERIC_METHOD(&iface_cast<A, slot_in<typename A::Own>(member::kCastTo), runtime::convert_ref_or_none>),
         METH_STATIC | METH_O, nullptr},
        runtime::interop::kCastFromMethod,
        {"_reinterpret_obj", INKMERE_GENERIC_METHOD(&class_reinterpret_obj<A>), METH_STATIC | METH_O, nullptr},
        {"_cast_as", INKMERE_GENERIC_METHOD(&class_cast_as<A>), METH_STATIC | METH_O, nullptr},
        {"_is_assignable", INKMERE_GENERIC_METHOD(&class_is_assignable<A>), METH_STATIC | METH_O, nullptr},
        runtime::kGetTypeMethod,
        runtime::kMirvexAssertTpMethod,
    }};
}

// The protocol rows every sequence type has.
template <class A>
PyMethodDef protocol_row(std::string_view name) noexcept {
    if (name == "index") return {"index", INKMERE_GENERIC_METHOD(&m_index<A>), METH_VARARGS, nullptr};
    if (name == "count") return {"count", INKMERE_GENERIC_METHOD(&m_count<A>), METH_O, nullptr};
    if (name == "sort") return {"sort", INKMERE_GENERIC_METHOD(&m_sort<A>), METH_VARARGS | METH_KEYWORDS, nullptr};
    if (name == "reverse") return {"reverse", INKMERE_GENERIC_METHOD(&m_reverse<A>), METH_NOARGS, nullptr};
    if (name == "copy") return {"copy", INKMERE_GENERIC_METHOD(&m_copy<A>), METH_NOARGS, nullptr};
    return {"contains", INKMERE_GENERIC_METHOD(&m_contains<A>), METH_O, nullptr};
}

// Common rows, then the rows named (by Row(name)), then the sentinel.
template <std::size_t N, class Rows>
std::array<PyMethodDef, N + 9> method_table(const std::array<PyMethodDef, 8>& common,
                                            const std::array<const char*, N>& names, Rows row) noexcept {
    std::array<PyMethodDef, N + 9> rows{};
    std::size_t i = 0;
    for (const auto& r : common) rows[i++] = r;
    for (const char* name : names) rows[i++] = row(name);
    rows[i] = PyMethodDef{nullptr, nullptr, 0, nullptr};
    return rows;
}

template <class A>
inline auto array_methods = method_table(class_rows<A>(),
                                         std::array<const char*, 6>{"index", "count", "sort", "reverse", "copy",
                                                                    "contains"},
                                         [](std::string_view name) { return protocol_row<A>(name); });

template <class A>
inline PyGetSetDef array_getset[] = {
    {"length", &get_length<A>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

template <class A>
inline PySequenceMethods array_sequence = {
    .sq_length = &sq_length<A>,
    .sq_concat = &sq_concat<A>,
    .sq_repeat = &sq_repeat<A>,
    .sq_item = &sq_item<A>,
    .sq_ass_item = &sq_ass_item<A>,
    .sq_contains = &sq_contains<A>,
};

template <class A>
inline PyMappingMethods array_mapping = {
    .mp_length = &sq_length<A>,
    .mp_subscript = &mp_subscript<A>,
    .mp_ass_subscript = &mp_ass_subscript<A>,
};

// A sequence type over its slot tables and methods.
inline PyTypeObject sequence_type(const char* name, getiterfunc iter, PySequenceMethods* sequence,
                                  PyMappingMethods* mapping, PyMethodDef* methods, PyGetSetDef* getset,
                                  PyTypeObject* base, newfunc make) noexcept {
    return PyTypeObject{
        .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
        .tp_name = name,
        .tp_basicsize = sizeof(runtime::WrapperObject),
        .tp_itemsize = 0,
        .tp_dealloc = runtime::wrapper_dealloc,
        .tp_repr = runtime::wrapper_repr,
        .tp_as_sequence = sequence,
        .tp_as_mapping = mapping,
        .tp_hash = runtime::wrapper_hash,
        .tp_flags = Py_TPFLAGS_DEFAULT,
        .tp_richcompare = runtime::wrapper_richcompare,
        .tp_iter = iter,
        .tp_methods = methods,
        .tp_getset = getset,
        .tp_base = base,
        .tp_init = runtime::wrapper_init,
        .tp_new = make,
    };
}

template <class A>
PyTypeObject array_type(const char* name, getiterfunc iter) noexcept {
    return sequence_type(name, iter, &array_sequence<A>, &array_mapping<A>, array_methods<A>.data(), array_getset<A>,
                         &runtime::ArrayWrapperType, &generic_new<A>);
}

// The result builder wrap_ArrayWrapper_<S>: wrap_handle with the type.
template <class A>
PyObject* wrap_array(NetHandle handle) noexcept {
    return runtime::wrap_handle(handle, &A::type);
}

// The readiness check the parameter converters use for the type.
template <class A>
bool array_not_ready() {
    return not_ready<A>();
}

// The readiness of a .NET class that the bindings only ask for its judging
// member: its table alone.
template <class Own>
struct TableOnly {
    static constexpr std::array<Probe, 0> deps = {};
};

// btp_IsAssignable of a parameter converter's class, from the class's one
// table (the one its wrapper type, if any, binds too): the member, or null
// with the table's TypeError raised.
template <class Own, std::size_t Slot>
void* assignability_member() noexcept {
    static_assert(std::string_view(Own::members[Slot]) == "btp_IsAssignable");
    try {
        if (runtime::check_type_state(state_over<Own, TableOnly<Own>>())) return nullptr;
        return bindings<Own>().slots[Slot];
    } catch (...) {
        runtime::set_error_from_current_exception();
        return nullptr;
    }
}

}  // namespace inkmere::bindings::generic
