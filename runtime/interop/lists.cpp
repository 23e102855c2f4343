// _IListWrapper, _ColBaseWrapper, _ArrListWrapper and _ArrayWrapper: one
// implementation of the list protocol over the three .NET tables, chosen per
// type at compile time. The two list wrappers share every operation; the
// array never changes its length. Iteration is .NET's enumerator, as for every
// interop collection, never the indexed reads.

#include "runtime/interop/lists.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "inkmere/contract/interop_classes.h"
#include "inkmere/host/host_api.h"
#include "runtime/convert/scalars.h"
#include "runtime/convert/variant.h"
#include "runtime/errors/errors.h"
#include "runtime/interop/common.h"
#include "runtime/interop/enumerators.h"
#include "runtime/wrappers/wrapper.h"

namespace inkmere::runtime {

using interop::CastVariant;
using interop::check_status;
using interop::fail_without_error;
using interop::handle_in;
using interop::index_to_int32;
using interop::slot_of;

namespace {

namespace c = contract;

// ---- the tables behind the protocol -------------------------------------------

enum class Kind { kList, kArrayList, kArray };

struct ListOps {
    c::SelfFn length = nullptr;
    c::SqGetItemFn get_item = nullptr;
    c::SqGetItemNoCheckFn get_item_no_check = nullptr;
    c::SelfIndexRefFn set_item = nullptr;
    c::SelfIndexRefFn set_item_no_check = nullptr;
    c::MpSetItemsFn set_items = nullptr;
    c::SelfIntFn remove_at = nullptr;
    c::MpRemoveItemsFn remove_items = nullptr;
    c::SelfRefFn contains = nullptr;
    c::SelfRefFn count_of = nullptr;
    c::IndexByFn index_by = nullptr;
    c::SelfIntFn sort = nullptr;
    c::SelfFn reverse = nullptr;
    c::SelfRefFn add = nullptr;
    c::SelfRefFn remove = nullptr;
    c::SelfIndexRefFn insert = nullptr;
    c::PopFn pop = nullptr;
    c::SelfFn clear = nullptr;
    c::SelfRefFn inplace_concat = nullptr;
    c::SelfIntFn inplace_repeat = nullptr;
    c::SelfIntFn ensure_capacity = nullptr;
    const std::string* failure = nullptr;  // text of a table that failed to bind
};

// Takes every operation the table's class offers; one the class lacks (the
// array's, say) stays null, and the protocol never reaches it for that kind.
template <class Table, std::size_t N>
ListOps ops_of(const Table& table, const char* const (&members)[N]) {
    ListOps o;
    if (table.failed) o.failure = &table.failure_text;
    // Looks a member up by name and stores its slot, typed by the field that receives it. A name
    // missing from the member list is no error and leaves the field null, unlike slot_of, which
    // refuses to compile.
    auto take = [&]<class Fn>(Fn& field, std::initializer_list<std::string_view> names) {
        for (std::string_view name : names)
            for (std::size_t i = 0; i < N; ++i)
                if (name == members[i]) field = table.template slot<Fn>(i);
    };
    take(o.length, {"SqLength"});
    take(o.get_item, {"SqGetItem"});
    take(o.get_item_no_check, {"SqGetItemNoCheck"});
    take(o.set_item, {"SqSetItem"});
    take(o.set_item_no_check, {"SqSetItemNoCheck", "SqSetItemNoChek"});  // both spellings are bound
    take(o.set_items, {"MpSetItems"});
    take(o.remove_at, {"RemoveAt"});
    take(o.remove_items, {"MpRemoveItems"});
    take(o.contains, {"SqContains"});
    take(o.count_of, {"CountOf"});
    take(o.index_by, {"IndexBy"});
    take(o.sort, {"Sort"});
    take(o.reverse, {"Reverse"});
    take(o.add, {"Add"});
    take(o.remove, {"Remove"});
    take(o.insert, {"Insert"});
    take(o.pop, {"Pop"});
    take(o.clear, {"Clear"});
    take(o.inplace_concat, {"SqInplaceConcat"});
    take(o.inplace_repeat, {"SqInplaceRepeat"});
    take(o.ensure_capacity, {"EnsureCapacity"});
    return o;
}

// The list wrappers take their length from the collection interface.
ListOps list_ops() {
    // Two tables take part, so either one can make the kind unusable; when both failed, the
    // collection's text replaces the list's. The length slot is overwritten after ops_of, which
    // looked for it in the list table alone.
    const auto& collection = host::bindings_SiApiCntCollection();
    ListOps o = ops_of(host::bindings_SiApiCntList(), c::kSiApiCntListMembers);
    if (collection.failed) o.failure = &collection.failure_text;
    o.length = collection.template slot<c::SelfFn>(slot_of(c::kSiApiCntCollectionMembers, "SqLength"));
    return o;
}
ListOps array_list_ops() { return ops_of(host::bindings_SiApiArrayList(), c::kSiApiArrayListMembers); }
ListOps array_ops() { return ops_of(host::bindings_SiApiArray(), c::kSiApiArrayMembers); }

// The tables of a kind, bound on first use; null with the binding TypeError
// when one of them failed, so that a null delegate is never called.
template <Kind K>
const ListOps* ops() noexcept {
    // The static is built once per kind and shared by the types of that kind. If building it
    // throws, it stays uninitialised and the next call tries again; a recorded binding failure, by
    // contrast, is kept and raises the same TypeError on later calls. The catch matters because
    // the function is noexcept.
    try {
        static const ListOps o = K == Kind::kList ? list_ops() : K == Kind::kArrayList ? array_list_ops() : array_ops();
        if (o.failure != nullptr) {
            PyErr_SetString(PyExc_TypeError, o.failure->c_str());
            return nullptr;
        }
        return &o;
    } catch (...) {
        set_error_from_current_exception();
        return nullptr;
    }
}

// ---- small helpers ----------------------------------------------------------------

bool failed_after_call() noexcept { return PyErr_Occurred() != nullptr; }

// Refuses instead of clamping: 2147483647 passes, 2147483648 raises OverflowError and leaves *out
// untouched.
bool count_to_int32(Py_ssize_t count, int32_t* out) noexcept {
    if (count < INT32_MIN || count > INT32_MAX) {
        PyErr_Format(PyExc_OverflowError, "the value of 'count' (%zi) is out of the INT32 range", count);
        return false;
    }
    *out = static_cast<int32_t>(count);
    return true;
}

// Exact types only: a subclass may override __getitem__ or __len__, so it has to go through the
// sequence protocol and not the direct item macros.
bool is_list_or_tuple(PyObject* o) noexcept { return PyList_CheckExact(o) || PyTuple_CheckExact(o); }

// The null checks matter for objects such as generators, which have no sequence table, and for
// classes that define __getitem__ without __len__. Those are handled as plain iterables where the
// caller accepts them.
bool has_sized_sequence(PyObject* o) noexcept {
    PySequenceMethods* sq = Py_TYPE(o)->tp_as_sequence;
    return PySequence_Check(o) && sq != nullptr && sq->sq_length != nullptr;
}

// Items of an exact list or tuple, read afresh each time: converting an item
// may run Python code.
PyObject* fast_item(PyObject* seq, Py_ssize_t i) noexcept {
    // The result is a borrowed reference. A list may have shrunk since the caller measured it, so
    // the index is checked again and null, without an error set, reports that. A tuple cannot
    // change size, so the caller's own bound is enough.
    if (PyList_CheckExact(seq)) return i < PyList_GET_SIZE(seq) ? PyList_GET_ITEM(seq, i) : nullptr;
    return PyTuple_GET_ITEM(seq, i);
}

Py_ssize_t fast_size(PyObject* seq) noexcept {
    return PyList_CheckExact(seq) ? PyList_GET_SIZE(seq) : PyTuple_GET_SIZE(seq);
}

// The three raise helpers return null so that functions yielding an object can return them
// directly; functions yielding int call them and then return -1.
PyObject* raise_removing() noexcept {
    PyErr_SetString(PyExc_ValueError, "elements removing not supported");
    return nullptr;
}

PyObject* raise_size_mismatch(Py_ssize_t given, Py_ssize_t count) noexcept {
    PyErr_Format(PyExc_ValueError, "attempt to assign sequence of size %zd to extended slice of size %zd", given,
                 count);
    return nullptr;
}

PyObject* raise_key_type(PyObject* key) noexcept {
    PyErr_Format(PyExc_TypeError, "list indices must be integers or slices, not %.200s", Py_TYPE(key)->tp_name);
    return nullptr;
}

// n + m and n * k as Python lists check them.
bool sum_fits(Py_ssize_t n, Py_ssize_t m) noexcept {
    // Compared by subtraction because n + m itself could overflow; m must not be negative.
    if (n > PY_SSIZE_T_MAX - m) {
        PyErr_NoMemory();
        return false;
    }
    return true;
}

// ---- length and elements ------------------------------------------------------------

template <Kind K>
Py_ssize_t length_of(PyObject* self, const ListOps& o) noexcept {
    // A negative count from .NET means failure, and fail_without_error makes sure an exception
    // goes with the -1. A good result therefore lies in 0 to INT32_MAX, which the casts of element
    // positions to 32 bits further down rely on.
    const int32_t n = o.length(handle_in(self));
    if (n < 0) {
        fail_without_error("SqLength");
        return -1;
    }
    return n;
}

template <Kind K>
Py_ssize_t lw_length(PyObject* self) noexcept {
    const ListOps* o = ops<K>();
    return o == nullptr ? -1 : length_of<K>(self, *o);
}

// Element i by the no-status read: a new reference, or null with an error.
PyObject* element_at(PyObject* self, const ListOps& o, Py_ssize_t i) noexcept {
    // The position is cast without a check, so callers must pass one inside [0, n) with n from
    // length_of. A null item without an error becomes a RuntimeError, and an item that comes with
    // a pending error is dropped, so success and error are never reported together.
    PyObject* item = o.get_item_no_check(handle_in(self), static_cast<int32_t>(i));
    if (item == nullptr) return fail_without_error("SqGetItemNoCheck");
    if (failed_after_call()) {
        Py_DECREF(item);
        return nullptr;
    }
    return item;
}

// Positions [first, first + n) of `list` from the elements 0 .. n-1.
bool fill_elements(PyObject* self, const ListOps& o, PyObject* list, Py_ssize_t first, Py_ssize_t n) noexcept {
    // The elements are read one call at a time. If one fails, the remaining slots stay null;
    // callers then drop the list, whose deallocation accepts null slots.
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = element_at(self, o, i);
        if (item == nullptr) return false;
        PyList_SET_ITEM(list, first + i, item);
    }
    return true;
}

// The checked read: no range test is made here against the length, so an index outside it is left
// for the status of SqGetItem to report. An index beyond 32 bits is stopped earlier with
// OverflowError.
PyObject* item_at(PyObject* self, const ListOps& o, Py_ssize_t i) noexcept {
    int32_t index = 0;
    if (!index_to_int32(i, &index)) return nullptr;
    PyObject* item = nullptr;
    const int32_t status = o.get_item(handle_in(self), index, &item);
    if (status == c::kStatusOk) {
        if (item == nullptr) return fail_without_error("SqGetItem");
        return item;
    }
    // An item delivered along with a failing status is still an owned reference.
    Py_XDECREF(item);
    check_status(status, "SqGetItem");
    return nullptr;
}

// Serves PySequence_GetItem, which has already added the length to a negative index once because
// sq_length is set. Adding it again here would turn some out-of-range indices into valid ones.
template <Kind K>
PyObject* lw_item(PyObject* self, Py_ssize_t i) noexcept {
    const ListOps* o = ops<K>();
    return o == nullptr ? nullptr : item_at(self, *o, i);
}

// Write (v) or removal (v null) of element i, i already adjusted.
template <Kind K>
int assign_at(PyObject* self, const ListOps& o, Py_ssize_t i, PyObject* v) noexcept {
    // For the array kind v must not be null: the removal branch is compiled out, and a null would
    // go on to the conversion. Both callers raise before that can happen.
    int32_t index = 0;
    if (!index_to_int32(i, &index)) return -1;
    int32_t status = 0;
    if constexpr (K != Kind::kArray) {
        if (v == nullptr) return check_status(o.remove_at(handle_in(self), index), "RemoveAt") ? 0 : -1;
    }
    CallKeep keep;
    ObjectRef ref{0, nullptr};
    if (!convert_variant(v, &ref)) return -1;
    status = o.set_item(handle_in(self), index, &ref);
    return check_status(status, "SqSetItem") ? 0 : -1;
}

// The array refuses removal before its table is even looked up, so the ValueError appears whether
// or not the binding succeeded.
template <Kind K>
int lw_ass_item(PyObject* self, Py_ssize_t i, PyObject* v) noexcept {
    if (K == Kind::kArray && v == nullptr) {
        raise_removing();
        return -1;
    }
    const ListOps* o = ops<K>();
    return o == nullptr ? -1 : assign_at<K>(self, *o, i, v);
}

// ---- subscripts ---------------------------------------------------------------------

// start, step and count of a slice adjusted to n; false with an error set.
bool unpack_slice(PyObject* key, Py_ssize_t n, Py_ssize_t* start, Py_ssize_t* step, Py_ssize_t* count) noexcept {
    // A step of zero is refused by PySlice_Unpack with ValueError. The adjustment clips to the
    // length: for n = 5 the slice [-3:] gives start 2, step 1 and count 3, and [10:] gives count
    // 0.
    Py_ssize_t stop = 0;
    if (PySlice_Unpack(key, start, &stop, step) < 0) return false;
    *count = PySlice_AdjustIndices(n, start, &stop, *step);
    return true;
}

template <Kind K>
PyObject* lw_subscript(PyObject* self, PyObject* key) noexcept {
    const ListOps* o = ops<K>();
    if (o == nullptr) return nullptr;
    const Py_ssize_t n = length_of<K>(self, *o);
    if (n < 0) return nullptr;
    if (PyIndex_Check(key)) {
        Py_ssize_t i = PyNumber_AsSsize_t(key, PyExc_IndexError);
        if (i == -1 && PyErr_Occurred() != nullptr) return nullptr;
        // Added once only: with n = 5, index -1 becomes 4, while -7 becomes -2 and is passed on
        // for item_at to have judged.
        if (i < 0) i += n;
        return item_at(self, *o, i);
    }
    if (!(Py_TYPE(key) == &PySlice_Type)) return raise_key_type(key);
    Py_ssize_t start = 0, step = 0, count = 0;
    if (!unpack_slice(key, n, &start, &step, &count)) return nullptr;
    if (count < 1) return PyList_New(0);
    Ref list(PyList_New(count));
    if (!list) return nullptr;
    for (Py_ssize_t k = 0; k < count; ++k) {
        // After the adjustment these positions lie inside [0, n), as element_at requires. For n =
        // 6, [::2] reads 0, 2, 4 and [::-1] starts at 5 and reads down to 0.
        PyObject* item = element_at(self, *o, start + k * step);
        if (item == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), k, item);
    }
    return list.release();
}

// Element-wise slice write from a list, tuple or sized sequence of `count`.
template <Kind K>
int write_slice(PyObject* self, const ListOps& o, PyObject* v, Py_ssize_t start, Py_ssize_t step,
                Py_ssize_t count) noexcept {
    // Expects the caller to have matched the size of v to count. The write is not atomic: when
    // item k fails to convert or to store, items 0 to k - 1 have already been replaced.
    const bool fast = is_list_or_tuple(v);
    for (Py_ssize_t k = 0; k < count; ++k) {
        Ref item;
        if (fast) {
            PyObject* borrowed = fast_item(v, k);
            // Converting an earlier item can run Python code that shortens the source list.
            if (borrowed == nullptr) {
                PyErr_SetString(PyExc_RuntimeError, "list changed size during iteration");
                return -1;
            }
            item = Ref::borrow(borrowed);
        } else {
            item = Ref(PySequence_GetItem(v, k));
            if (!item) return -1;
        }
        CallKeep keep;
        ObjectRef ref{0, nullptr};
        if (!convert_variant(item.get(), &ref)) return -1;
        o.set_item_no_check(handle_in(self), static_cast<int32_t>(start + k * step), &ref);
        // The unchecked store has no status that is read here, so a pending error is the way a
        // failure shows.
        if (failed_after_call()) return -1;
    }
    return 0;
}

template <Kind K>
int delete_slice(PyObject* self, const ListOps& o, Py_ssize_t start, Py_ssize_t step, Py_ssize_t count) noexcept {
    // Removal runs from the highest index down; the array list takes a
    // contiguous run by its lowest index. A run of at most one element has
    // no step to speak of.
    if (count <= 1) {
        // Dropping the given step also keeps a huge one, as in del x[0::2**40], from failing the
        // 32-bit check below although it removes a single element.
        step = 1;
    } else if (step > 0) {
        // Mirrors a forward slice. For del x[1:8:3] with n = 10, start 1, step 3 and count 3
        // become start 7 and step -3, naming the same elements 7, 4, 1.
        start += (count - 1) * step;
        step = -step;
    }
    // For del x[2:5] the step above gave start 4 and step -1; with count 3 the array list gets
    // start 4 + 1 - 3 = 2.
    if (K == Kind::kArrayList && step == -1) start = start + 1 - count;
    // Adjusting a backward slice on an empty list leaves start at -1, for example in del x[::-1],
    // so it is raised to 0 while count is 0.
    if (start < 0) start = 0;
    int32_t s = 0, n = 0, d = 0;
    if (!index_to_int32(start, &s) || !index_to_int32(count, &n) || !index_to_int32(step, &d)) return -1;
    o.remove_items(handle_in(self), s, n, d);
    return failed_after_call() ? -1 : 0;
}

// Covers x[key] = v and, with v null, del x[key]. The table lookup, the length and the key
// conversion come before the array's refusal to remove, so an error in one of those is reported
// first.
template <Kind K>
int lw_ass_subscript(PyObject* self, PyObject* key, PyObject* v) noexcept {
    const ListOps* o = ops<K>();
    if (o == nullptr) return -1;
    const Py_ssize_t n = length_of<K>(self, *o);
    if (n < 0) return -1;
    if (PyIndex_Check(key)) {
        Py_ssize_t i = PyNumber_AsSsize_t(key, PyExc_IndexError);
        if (i == -1 && PyErr_Occurred() != nullptr) return -1;
        if (K == Kind::kArray && v == nullptr) {
            raise_removing();
            return -1;
        }
        if (i < 0) i += n;
        return assign_at<K>(self, *o, i, v);
    }
    if (!(Py_TYPE(key) == &PySlice_Type)) {
        raise_key_type(key);
        return -1;
    }
    Py_ssize_t start = 0, step = 0, count = 0;
    if (!unpack_slice(key, n, &start, &step, &count)) return -1;
    if (v == nullptr) {
        if constexpr (K == Kind::kArray) {
            raise_removing();
            return -1;
        } else {
            return delete_slice<K>(self, *o, start, step, count);
        }
    }
    if (is_list_or_tuple(v)) {
        // The sizes must match even for a plain slice with step 1. Where a Python list would grow
        // or shrink, x[1:3] = [7, 8, 9] raises ValueError here, because slice writes replace
        // elements and never change the length.
        const Py_ssize_t m = fast_size(v);
        if (m != count) {
            raise_size_mismatch(m, count);
            return -1;
        }
        return write_slice<K>(self, *o, v, start, step, count);
    }
    if (has_sized_sequence(v)) {
        const Py_ssize_t m = PySequence_Size(v);
        if (m < 0) return -1;
        if (m != count) {
            raise_size_mismatch(m, count);
            return -1;
        }
        CallKeep keep;
        ObjectRef ref{0, nullptr};
        // When v can be passed to .NET as a reference, one bulk call is tried. A result of 1 means
        // it did the work; another result without an error falls back to the element-wise write
        // below.
        if (convert_ref(v, &ref)) {
            // count is at most n, and n came from .NET as 32-bit.
            const int32_t done = o->set_items(handle_in(self), &ref, static_cast<int32_t>(start),
                                              static_cast<int32_t>(count), static_cast<int32_t>(step));
            if (failed_after_call()) return -1;
            if (done == 1) return 0;
        }
        return write_slice<K>(self, *o, v, start, step, count);
    }
    // Iterables without a size, such as generators, end here, as their number of items cannot be
    // compared with the slice beforehand.
    PyErr_SetString(PyExc_TypeError, "must assign iterable to extended slice");
    return -1;
}

// ---- operators ----------------------------------------------------------------------

template <Kind K>
PyObject* lw_concat(PyObject* self, PyObject* other) noexcept {
    // The result is a new Python list and the .NET list is left as it was. The three cases differ
    // in how the size is known: directly, through the sequence protocol, or not until the
    // iteration ends.
    const ListOps* o = ops<K>();
    if (o == nullptr) return nullptr;
    const Py_ssize_t n = length_of<K>(self, *o);
    if (n < 0) return nullptr;
    if (is_list_or_tuple(other)) {
        const Py_ssize_t m = fast_size(other);
        if (!sum_fits(n, m)) return nullptr;
        Ref list(PyList_New(n + m));
        if (!list) return nullptr;
        // other's items first: reading .NET elements runs the value callbacks.
        for (Py_ssize_t j = 0; j < m; ++j) PyList_SET_ITEM(list.get(), n + j, new_ref(fast_item(other, j)));
        // With n = 2 and m = 3 the list has five slots: 2 to 4 already hold the items of other,
        // and this fills 0 and 1.
        if (!fill_elements(self, *o, list.get(), 0, n)) return nullptr;
        return list.release();
    }
    if (has_sized_sequence(other)) {
        const Py_ssize_t m = PySequence_Size(other);
        if (m < 0) return nullptr;
        if (!sum_fits(n, m)) return nullptr;
        Ref list(PyList_New(n + m));
        if (!list) return nullptr;
        if (!fill_elements(self, *o, list.get(), 0, n)) return nullptr;
        for (Py_ssize_t j = 0; j < m; ++j) {
            // The size was taken before the .NET reads, so if other has shrunk meanwhile, this
            // fails and the half-filled list is dropped.
            PyObject* item = PySequence_GetItem(other, j);
            if (item == nullptr) return nullptr;
            PyList_SET_ITEM(list.get(), n + j, item);
        }
        return list.release();
    }
    // Tested before the elements are read, so an unsuitable operand costs no element calls into
    // .NET.
    if (!is_iterable_or_sequence(other)) {
        PyErr_SetString(PyExc_ValueError, "argument must be iterable or sequence");
        return nullptr;
    }
    Ref list(PyList_New(n));
    if (!list) return nullptr;
    // The n slots must be filled before appending, since append_iterated runs the iterator's
    // Python code and adds behind them.
    if (!fill_elements(self, *o, list.get(), 0, n) || !append_iterated(list.get(), other)) return nullptr;
    return list.release();
}

template <Kind K>
PyObject* lw_repeat(PyObject* self, Py_ssize_t k) noexcept {
    // A negative factor counts as 0, as for Python lists.
    if (k < 0) k = 0;
    const ListOps* o = ops<K>();
    if (o == nullptr) return nullptr;
    const Py_ssize_t n = length_of<K>(self, *o);
    if (n < 0) return nullptr;
    // The division tests n * k without computing it; n > 0 guards against dividing by zero, and an
    // empty list passes for any factor.
    if (n > 0 && k > PY_SSIZE_T_MAX / n) return PyErr_NoMemory();
    Ref list(PyList_New(n * k));
    if (!list) return nullptr;
    // Needed before the loop: the list has no slots when k is 0, yet the loop would still store an
    // element at position i.
    if (k == 0) return list.release();
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = element_at(self, *o, i);
        if (item == nullptr) return nullptr;
        // Reads the .NET element once and shares it among the copies. For n = 2 and k = 3, element
        // 0 goes to slots 2 and 4 with new references, and then slot 0 takes over the original
        // one.
        for (Py_ssize_t r = 1; r < k; ++r) PyList_SET_ITEM(list.get(), i + r * n, new_ref(item));
        PyList_SET_ITEM(list.get(), i, item);
    }
    return list.release();
}

// -1 with an error set, else 0 or 1.
template <Kind K>
int lw_contains(PyObject* self, PyObject* value) noexcept {
    const ListOps* o = ops<K>();
    if (o == nullptr) return -1;
    CallKeep keep;
    ObjectRef ref{0, nullptr};
    if (!convert_variant(value, &ref)) return -1;
    const int32_t found = o->contains(handle_in(self), &ref);
    // The error is checked before the result is used, because the number returned by a failed call
    // means nothing.
    if (failed_after_call()) return -1;
    return found != 0 ? 1 : 0;
}

// Appends every item of a Python iterable or sequence (extend steps 2 to 4).
template <Kind K>
bool append_items(PyObject* self, const ListOps& o, PyObject* other) noexcept {
    // The conversion state is local to the lambda, so it lasts for one item's conversion and Add
    // call and is not carried over to the next. A failure at a later item leaves the earlier ones
    // added.
    auto append = [&](PyObject* item) {
        CallKeep keep;
        ObjectRef ref{0, nullptr};
        if (!convert_variant(item, &ref)) return false;
        o.add(handle_in(self), &ref);
        return !failed_after_call();
    };
    // Announces the number of coming items to the array list; the other kinds have nothing to
    // prepare and go straight on. A count beyond 32 bits fails here before the first item is
    // added.
    auto reserve = [&](Py_ssize_t m) {
        if constexpr (K == Kind::kArrayList) {
            int32_t capacity = 0;
            if (!count_to_int32(m, &capacity)) return false;
            o.ensure_capacity(handle_in(self), capacity);
            return !failed_after_call();
        }
        return true;
    };
    if (is_list_or_tuple(other)) {
        if (!reserve(fast_size(other))) return false;
        // The size is read again in each round because converting an item may change the list.
        // Having just been compared with it, j is valid, so fast_item cannot return null here.
        for (Py_ssize_t j = 0; j < fast_size(other); ++j) {
            Ref item = Ref::borrow(fast_item(other, j));
            if (!append(item.get())) return false;
        }
        return true;
    }
    if (has_sized_sequence(other)) {
        const Py_ssize_t m = PySequence_Size(other);
        if (m < 0 || !reserve(m)) return false;
        // Unlike the list case, m stays fixed: items added to the sequence meanwhile are ignored,
        // and a shrunken one makes PySequence_GetItem fail.
        for (Py_ssize_t j = 0; j < m; ++j) {
            Ref item(PySequence_GetItem(other, j));
            if (!item || !append(item.get())) return false;
        }
        return true;
    }
    if (!is_iterable_or_sequence(other)) {
        PyErr_SetString(PyExc_ValueError, "argument must be iterable or sequence");
        return false;
    }
    Ref it(PyObject_GetIter(other));
    if (!it) {
        if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_ValueError, "argument must be iterable");
        return false;
    }
    while (PyObject* next = PyIter_Next(it.get())) {
        Ref item(next);
        if (!append(item.get())) return false;
    }
    // PyIter_Next returns null both at the end and on an exception; the pending error tells them
    // apart.
    return PyErr_Occurred() == nullptr;
}

template <Kind K>
bool extend_with(PyObject* self, PyObject* other) noexcept {
    const ListOps* o = ops<K>();
    if (o == nullptr) return false;
    CallKeep keep;
    ObjectRef ref{0, nullptr};
    // First offers the whole operand to .NET in one call. A result of 1 means everything was
    // added; a different result without an error, or an operand that does not convert to a
    // reference, leads to adding item by item.
    if (convert_ref(other, &ref)) {
        const int32_t done = o->inplace_concat(handle_in(self), &ref);
        if (failed_after_call()) return false;
        if (done == 1) return true;
    }
    return append_items<K>(self, *o, other);
}

template <Kind K>
PyObject* lw_inplace_concat(PyObject* self, PyObject* other) noexcept {
    // Python binds the name on the left of += to the returned object, so a new reference to self
    // keeps it on the same wrapper.
    return extend_with<K>(self, other) ? new_ref(self) : nullptr;
}

template <Kind K>
PyObject* lw_inplace_repeat(PyObject* self, Py_ssize_t k) noexcept {
    // A negative factor is not raised to 0 as in lw_repeat, but handed to .NET as it is. A factor
    // beyond 32 bits raises OverflowError before the list is touched.
    int32_t count = 0;
    if (!count_to_int32(k, &count)) return nullptr;
    const ListOps* o = ops<K>();
    if (o == nullptr) return nullptr;
    o->inplace_repeat(handle_in(self), count);
    return failed_after_call() ? nullptr : new_ref(self);
}

// ---- methods ----------------------------------------------------------------------

template <Kind K>
PyObject* m_contains(PyObject* self, PyObject* value) noexcept {
    const int found = lw_contains<K>(self, value);
    return found < 0 ? nullptr : PyBool_FromLong(found);
}

template <Kind K>
PyObject* m_count(PyObject* self, PyObject* value) noexcept {
    const ListOps* o = ops<K>();
    if (o == nullptr) return nullptr;
    CallKeep keep;
    ObjectRef ref{0, nullptr};
    if (!convert_variant(value, &ref)) return nullptr;
    const int32_t n = o->count_of(handle_in(self), &ref);
    if (failed_after_call()) return nullptr;
    return PyLong_FromLong(n);
}

template <Kind K>
PyObject* m_index(PyObject* self, PyObject* args) noexcept {
    CallKeep keep;
    ObjectRef ref{0, nullptr};
    // Both stay 0 when omitted, so their values cannot show whether the caller gave them.
    Py_ssize_t start = 0, stop = 0;
    if (!PyArg_ParseTuple(args, "O&|nn:index", convert_variant, &ref, &start, &stop)) return nullptr;
    int32_t s = 0, e = 0;
    if (!index_to_int32(start, &s) || !index_to_int32(stop, &e)) return nullptr;
    const ListOps* o = ops<K>();
    if (o == nullptr) return nullptr;
    // Turns the argument count into two presence flags. index(v) sends 0, 0, 0, 0 for the bounds
    // and index(v, 2) sends 1, 2, 0, 0, which lets .NET distinguish index(v, 0) from index(v).
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    const int32_t found = o->index_by(handle_in(self), given > 1 ? 1 : 0, s, given > 2 ? 1 : 0, e, &ref);
    if (failed_after_call()) return nullptr;
    // A negative position without a pending error means the value was not found, which Python
    // reports as ValueError.
    if (found < 0) {
        PyErr_SetString(PyExc_ValueError, "value is not in list");
        return nullptr;
    }
    return PyLong_FromLong(found);
}

template <Kind K>
PyObject* m_sort(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    // Arguments are settled before the table is looked up, so a bad key or keyword is reported
    // ahead of a binding failure. The sorting itself happens in .NET, in place.
    bool reverse = false;
    if (!parse_sort_arguments(args, kwargs, &reverse)) return nullptr;
    const ListOps* o = ops<K>();
    if (o == nullptr) return nullptr;
    o->sort(handle_in(self), reverse ? 1 : 0);
    if (failed_after_call()) return nullptr;
    Py_RETURN_NONE;
}

// The member pointer is a template argument, so each operation gets its own plain function that
// can stand in a method row. The number the delegate returns is discarded; only a pending error
// counts.
template <Kind K, c::SelfFn ListOps::*Member>
PyObject* m_self_call(PyObject* self, PyObject*) noexcept {  // reverse, clear
    const ListOps* o = ops<K>();
    if (o == nullptr) return nullptr;
    (o->*Member)(handle_in(self));
    if (failed_after_call()) return nullptr;
    Py_RETURN_NONE;
}

// Gives a Python list with the current elements; later changes to its membership do not reach the
// .NET list.
template <Kind K>
PyObject* m_copy(PyObject* self, PyObject*) noexcept {
    const ListOps* o = ops<K>();
    if (o == nullptr) return nullptr;
    const Py_ssize_t n = length_of<K>(self, *o);
    if (n < 0) return nullptr;
    Ref list(PyList_New(n));
    if (!list || !fill_elements(self, *o, list.get(), 0, n)) return nullptr;
    return list.release();
}

template <Kind K>
PyObject* g_length(PyObject* self, void*) noexcept {
    const Py_ssize_t n = lw_length<K>(self);
    return n < 0 ? nullptr : PyLong_FromSsize_t(n);
}

template <Kind K>
PyObject* m_append(PyObject* self, PyObject* value) noexcept {
    const ListOps* o = ops<K>();
    if (o == nullptr) return nullptr;
    CallKeep keep;
    ObjectRef ref{0, nullptr};
    if (!convert_variant(value, &ref)) return nullptr;
    o->add(handle_in(self), &ref);
    if (failed_after_call()) return nullptr;
    Py_RETURN_NONE;
}

template <Kind K>
PyObject* m_insert(PyObject* self, PyObject* args) noexcept {
    Py_ssize_t index = 0;
    CallKeep keep;
    ObjectRef ref{0, nullptr};
    if (!PyArg_ParseTuple(args, "nO&:insert", &index, convert_variant, &ref)) return nullptr;
    int32_t i = 0;
    // Only the 32-bit range is checked. A negative index or one past the end goes to .NET
    // unchanged.
    if (!index_to_int32(index, &i)) return nullptr;
    const ListOps* o = ops<K>();
    if (o == nullptr) return nullptr;
    o->insert(handle_in(self), i, &ref);
    if (failed_after_call()) return nullptr;
    Py_RETURN_NONE;
}

template <Kind K>
PyObject* m_remove(PyObject* self, PyObject* value) noexcept {
    const ListOps* o = ops<K>();
    if (o == nullptr) return nullptr;
    CallKeep keep;
    ObjectRef ref{0, nullptr};
    if (!convert_variant(value, &ref)) return nullptr;
    const int32_t removed = o->remove(handle_in(self), &ref);
    if (failed_after_call()) return nullptr;
    // Zero without a pending error means no matching element was found.
    if (removed == 0) {
        PyErr_SetString(PyExc_ValueError, "list.remove(x): x not in list");
        return nullptr;
    }
    Py_RETURN_NONE;
}

template <Kind K>
PyObject* m_pop(PyObject* self, PyObject* args) noexcept {
    // The argument count is also what .NET receives: 0 says that the index sent along is a mere
    // placeholder, 1 that the caller chose it. pop(0) thus sends 1 and 0, while pop() and
    // pop(None) send 0 and 0.
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (check_arg_count(given, "pop", 0, 1)) return nullptr;
    Py_ssize_t index = 0;
    int32_t arg_count = 0;
    // pop(None) is pop(): the default index is .NET's to choose.
    if (given == 1 && PyTuple_GET_ITEM(args, 0) != Py_None) {
        if (!parse_optional_index(args, &index)) return nullptr;
        arg_count = 1;
    }
    int32_t i = 0;
    if (!index_to_int32(index, &i)) return nullptr;
    const ListOps* o = ops<K>();
    if (o == nullptr) return nullptr;
    PyObject* item = nullptr;
    const int32_t status = o->pop(handle_in(self), arg_count, i, &item);
    // Success must come with an item, whose reference passes to the caller; a null one raises, as
    // returning null without an exception would break the C API's rules.
    if (status == c::kStatusOk) return item != nullptr ? item : fail_without_error("Pop");
    Py_XDECREF(item);
    // An empty list and a bad index have separate statuses, so that the messages match those of
    // Python's own list.pop.
    if (status == 1) {
        PyErr_SetString(PyExc_IndexError, "pop from empty list");
    } else if (status == c::kStatusIndexOutOfRange) {
        PyErr_SetString(PyExc_IndexError, "pop index out of range");
    } else {
        fail_without_error("Pop");
    }
    return nullptr;
}

template <Kind K>
PyObject* m_extend(PyObject* self, PyObject* other) noexcept {
    if (!extend_with<K>(self, other)) return nullptr;
    Py_RETURN_NONE;
}

// ---- the types ---------------------------------------------------------------------

struct IListCasts {
    static PyTypeObject* type() noexcept { return &IListWrapperType; }
    static const host::TypeState& state() noexcept { return host::type_state_IListWrapper(); }
    static const auto& table() noexcept { return host::bindings_SiApiCntList(); }
    static constexpr const auto& members = c::kSiApiCntListMembers;
    static constexpr CastVariant variant = CastVariant::kInterface;
};
// Its casts use the collection base table, but its protocol and method rows are built for
// Kind::kList, so the operations themselves run through the same delegates as those of
// _IListWrapper.
struct ColBaseCasts {
    static PyTypeObject* type() noexcept { return &ColBaseWrapperType; }
    static const host::TypeState& state() noexcept { return host::type_state_ColBaseWrapper(); }
    static const auto& table() noexcept { return host::bindings_SiApiCollectionBase(); }
    static constexpr const auto& members = c::kSiApiCollectionBaseMembers;
    static constexpr CastVariant variant = CastVariant::kClass;
};
struct ArrListCasts {
    static PyTypeObject* type() noexcept { return &ArrListWrapperType; }
    static const host::TypeState& state() noexcept { return host::type_state_ArrListWrapper(); }
    static const auto& table() noexcept { return host::bindings_SiApiArrayList(); }
    static constexpr const auto& members = c::kSiApiArrayListMembers;
    static constexpr CastVariant variant = CastVariant::kClass;
};
struct ArrayCasts {
    static PyTypeObject* type() noexcept { return &ArrayWrapperType; }
    static const host::TypeState& state() noexcept { return host::type_state_ArrayWrapper(); }
    static const auto& table() noexcept { return host::bindings_SiApiArray(); }
    static constexpr const auto& members = c::kSiApiArrayMembers;
    static constexpr CastVariant variant = CastVariant::kClass;
};

// A method row; the keyword form is stored through the generic pointer type.
template <class Fn>
PyMethodDef row(const char* name, Fn fn, int flags) noexcept {
    // The cast erases the real signature, and CPython picks it again from the flags, so the two
    // must agree. m_sort, for instance, takes three parameters and needs METH_VARARGS |
    // METH_KEYWORDS.
    return PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), flags, nullptr};
}

// The rows of kind K, by name of the Python method, in the order given.
template <Kind K, std::size_t N>
std::array<PyMethodDef, N> rows(const std::array<const char*, N>& names) noexcept {
    // Starts out zeroed, and a name that no branch knows leaves its row that way. CPython takes a
    // row with a null name as the end of the table, so a misspelt name would hide the rows after
    // it, the common ones included.
    std::array<PyMethodDef, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::string_view name = names[i];
        PyMethodDef& r = out[i];
        if (name == "append") r = row("append", m_append<K>, METH_O);
        else if (name == "insert") r = row("insert", m_insert<K>, METH_VARARGS);
        else if (name == "extend") r = row("extend", m_extend<K>, METH_O);
        else if (name == "remove") r = row("remove", m_remove<K>, METH_O);
        else if (name == "pop") r = row("pop", m_pop<K>, METH_VARARGS);
        else if (name == "clear") r = row("clear", m_self_call<K, &ListOps::clear>, METH_NOARGS);
        else if (name == "index") r = row("index", m_index<K>, METH_VARARGS);
        else if (name == "count") r = row("count", m_count<K>, METH_O);
        else if (name == "contains") r = row("contains", m_contains<K>, METH_O);
        else if (name == "sort") r = row("sort", m_sort<K>, METH_VARARGS | METH_KEYWORDS);
        else if (name == "reverse") r = row("reverse", m_self_call<K, &ListOps::reverse>, METH_NOARGS);
        else if (name == "copy") r = row("copy", m_copy<K>, METH_NOARGS);
    }
    return out;
}

constexpr std::array<const char*, 12> kListRows = {"append", "insert", "extend", "remove", "pop",   "clear",
                                                   "index",  "count",  "contains", "sort", "reverse", "copy"};
constexpr std::array<const char*, 12> kArrListRows = {"extend", "append", "insert", "remove",  "pop",  "clear",
                                                      "index",  "count",  "sort",   "reverse", "copy", "contains"};
// Leaves out the rows that change the length. This list is what keeps them away from the array:
// the functions compile for that kind as well, but would call delegates its table does not offer.
constexpr std::array<const char*, 6> kArrayRows = {"index", "count", "sort", "reverse", "copy", "contains"};

// The type objects below keep pointers into these arrays, which is why they are objects with
// static lifetime and not temporaries. Twelve own rows make 21 entries with the common ones and
// the sentinel; the array's six make 15.
auto ilist_methods = interop::with_common_methods<IListCasts>(rows<Kind::kList>(kListRows));
auto colbase_methods = interop::with_common_methods<ColBaseCasts>(rows<Kind::kList>(kListRows));
auto arrlist_methods = interop::with_common_methods<ArrListCasts>(rows<Kind::kArrayList>(kArrListRows));
auto array_methods = interop::with_common_methods<ArrayCasts>(rows<Kind::kArray>(kArrayRows));

// The null setter makes length read-only, so assigning to it raises AttributeError. The value
// comes from the same function as len().
template <Kind K>
PyGetSetDef getset[] = {
    {"length", g_length<K>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// With the in-place slots null, Python falls back to sq_concat and sq_repeat for an array: a +=
// [1] then binds a to a new Python list and leaves the .NET array unchanged.
template <Kind K>
PySequenceMethods sequence_methods = {
    .sq_length = lw_length<K>,
    .sq_concat = lw_concat<K>,
    .sq_repeat = lw_repeat<K>,
    .sq_item = lw_item<K>,
    .sq_ass_item = lw_ass_item<K>,
    .sq_contains = lw_contains<K>,
    .sq_inplace_concat = K == Kind::kArray ? nullptr : lw_inplace_concat<K>,
    .sq_inplace_repeat = K == Kind::kArray ? nullptr : lw_inplace_repeat<K>,
};

// The interpreter prefers these slots for x[key], so negative indices and slices are resolved in
// lw_subscript and lw_ass_subscript. The sq_item pair serves callers that use the PySequence
// functions.
template <Kind K>
PyMappingMethods mapping_methods = {
    .mp_length = lw_length<K>,
    .mp_subscript = lw_subscript<K>,
    .mp_ass_subscript = lw_ass_subscript<K>,
};

// K selects the operations and C the state check and casts, which is how two types can share one
// protocol and still differ in their conversions. Without Py_TPFLAGS_BASETYPE the types cannot be
// subclassed in Python. PyType_Ready has to run on them before use, as for other static types.
template <Kind K, class C>
PyTypeObject make_type(const char* name, PyMethodDef* methods) noexcept {
    return PyTypeObject{
        .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
        .tp_name = name,
        .tp_basicsize = sizeof(WrapperObject),
        .tp_itemsize = 0,
        .tp_dealloc = wrapper_dealloc,
        .tp_as_sequence = &sequence_methods<K>,
        .tp_as_mapping = &mapping_methods<K>,
        .tp_hash = wrapper_hash,
        .tp_flags = Py_TPFLAGS_DEFAULT,
        .tp_richcompare = wrapper_richcompare,
        .tp_iter = interop::wrapper_iter,
        .tp_methods = methods,
        .tp_getset = getset<K>,
        .tp_init = wrapper_init,
        .tp_new = interop::interop_new<C>,
    };
}

}  // namespace

PyTypeObject IListWrapperType =
    make_type<Kind::kList, IListCasts>("ardvel.inkmere._wrpgen._interop._IListWrapper", ilist_methods.data());
PyTypeObject ColBaseWrapperType =
    make_type<Kind::kList, ColBaseCasts>("ardvel.inkmere._wrpgen._interop._ColBaseWrapper", colbase_methods.data());
PyTypeObject ArrListWrapperType = make_type<Kind::kArrayList, ArrListCasts>(
    "ardvel.inkmere._wrpgen._interop._ArrListWrapper", arrlist_methods.data());
PyTypeObject ArrayWrapperType =
    make_type<Kind::kArray, ArrayCasts>("ardvel.inkmere._wrpgen._interop._ArrayWrapper", array_methods.data());

bool parse_sort_arguments(PyObject* args, PyObject* kwargs, bool* reverse) noexcept {
    static const char* keywords[] = {"key", "reverse", nullptr};
    PyObject* key = nullptr;
    int flag = 0;
    // The format has no keyword-only marker, so sort(None, True) is accepted too, unlike with
    // Python's list.sort. The p unit takes the truth value of whatever is given, so reverse=1
    // works. *reverse is written only when parsing succeeds.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|Op:sort", const_cast<char**>(keywords), &key, &flag))
        return false;
    // key=None is the same as no key; a real key function is refused rather than ignored, since it
    // could not take part in the sort.
    if (key != nullptr && key != Py_None) {
        PyErr_SetString(PyExc_ValueError, "custom sorting key is not supported");
        return false;
    }
    *reverse = flag != 0;
    return true;
}

// Grows the list in place, and items added before a failure stay in it. lw_concat then discards
// the list, so no partial result gets out.
bool append_iterated(PyObject* list, PyObject* other) noexcept {
    Ref it(PyObject_GetIter(other));
    if (!it) {
        if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_ValueError, "argument must be iterable");
        return false;
    }
    while (PyObject* item = PyIter_Next(it.get())) {
        const int rc = PyList_Append(list, item);
        // PyList_Append takes a reference of its own, so the one from PyIter_Next is dropped at
        // once, whether or not the append worked.
        Py_DECREF(item);
        if (rc < 0) return false;
    }
    return PyErr_Occurred() == nullptr;
}

}  // namespace inkmere::runtime
