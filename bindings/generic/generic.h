// The generic container types of _wrpgen._generic: readiness over the
// generic .NET classes' tables, the static helpers of the interface variant,
// and the iterator and iterable types. A generated traits struct per type:
//
//   struct IterWrapper_9F81C906_T {
//       using Own = Generic_SiApiEnumerator_9F81C906_T;            // the own table
//       static const std::array<Probe, 1> deps;                    // then these, in order
//       static PyTypeObject type;
//   };
//
// and the generic .NET classes' tables are plain traits (wrapper, members) as
// bindings<T>() of tables.h takes them. Element kinds are the result kinds of
// kinds.h: what MoveNext writes is the kind's Native value, or an ObjectRef
// for the out-record kinds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bindings/templates/kinds.h"
#include "bindings/templates/tables.h"
#include "runtime/interop/common.h"
#include "runtime/interop/enumerators.h"
#include "runtime/wrappers/wrapper.h"

namespace inkmere::bindings::generic {

// ---- readiness ------------------------------------------------------------------

// The state of a generic type: its own table first (failed alone), then its
// dependencies in order (failed and referenced-failed).
template <class T>
const host::TypeState& state() {
    return state_over<typename T::Own, T>();
}

// True with the TypeError raised (chained when a dependency failed).
template <class T>
bool not_ready() noexcept {
    try {
        return runtime::check_type_state(state<T>());
    } catch (...) {
        runtime::set_error_from_current_exception();
        return true;
    }
}

// tp_new: the readiness check, then an unbound instance; arguments ignored.
template <class T>
PyObject* generic_new(PyTypeObject* type, PyObject*, PyObject*) noexcept {
    if (not_ready<T>()) return nullptr;
    return runtime::interop::alloc_unbound(type);
}

// ---- static helpers, interface variant --------------------------------------------

// Slots of the helper members in a table, as (TypeOf, CastTo, CastAs, IsAssignable).
template <std::size_t TypeOf, std::size_t CastTo, std::size_t CastAs, std::size_t IsAssignable>
struct InterfaceSlots {
    static constexpr std::size_t kTypeOf = TypeOf, kCastTo = CastTo, kCastAs = CastAs, kIsAssignable = IsAssignable;
};

using TypeOfRefFn = int32_t (*)(NetHandle* out);
using CastRefFn = int32_t (*)(const ObjectRef* obj, NetHandle* out);
using IsAssignableRefFn = int32_t (*)(const ObjectRef* obj);

template <class T, class S>
PyObject* iface_type_of(PyObject*, PyObject*) noexcept {
    if (not_ready<T>()) return nullptr;
    NetHandle out = nullptr;
    const int32_t status = bindings<typename T::Own>().template slot<TypeOfRefFn>(S::kTypeOf)(&out);
    return runtime::interop::type_of_result(status, out);
}

// _cast_to (None passes as a null reference) and _cast_as (it does not).
template <class T, std::size_t Slot, int (*Convert)(PyObject*, ObjectRef*) noexcept>
PyObject* iface_cast(PyObject*, PyObject* obj) noexcept {
    if (not_ready<T>()) return nullptr;
    runtime::CallKeep keep;
    ObjectRef ref{0, nullptr};
    if (!Convert(obj, &ref)) return runtime::interop::failed_cast();
    NetHandle out = nullptr;
    const int32_t status = bindings<typename T::Own>().template slot<CastRefFn>(Slot)(&ref, &out);
    return runtime::interop::cast_result(status, out, &T::type);
}

// A value answered with an error pending raises that error.
template <class T, class S>
PyObject* iface_is_assignable(PyObject*, PyObject* obj) noexcept {
    if (not_ready<T>()) return nullptr;
    runtime::CallKeep keep;
    ObjectRef ref{0, nullptr};
    if (!runtime::convert_ref(obj, &ref)) Py_RETURN_FALSE;
    const int32_t yes = bindings<typename T::Own>().template slot<IsAssignableRefFn>(S::kIsAssignable)(&ref);
    if (PyErr_Occurred() != nullptr) return nullptr;
    return runtime::new_ref(yes != 0 ? Py_True : Py_False);
}

// No readiness check: the refusal names the type whatever its state.
template <class T>
PyObject* iface_reinterpret_obj(PyObject*, PyObject* obj) noexcept {
    return runtime::interop::refuse_reinterpret(&T::type, obj);
}

#define INKMERE_GENERIC_METHOD(...) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(__VA_ARGS__))

// The eight common rows of the interface variant, in their order.
template <class T, class S>
constexpr std::array<PyMethodDef, 8> interface_rows() noexcept {
    return {{
        {"_type_of", INKMERE_GENERIC_METHOD(&iface_type_of<T, S>), METH_STATIC | METH_NOARGS, nullptr},
        {"_cast_to", INKMERE_GENERIC_METHOD(&iface_cast<T, S::kCastTo, runtime::convert_ref_or_none>), METH_STATIC | METH_O,
         nullptr},
        runtime::interop::kCastFromMethod,
        {"_reinterpret_obj", INKMERE_GENERIC_METHOD(&iface_reinterpret_obj<T>), METH_STATIC | METH_O, nullptr},
        {"_cast_as", INKMERE_GENERIC_METHOD(&iface_cast<T, S::kCastAs, runtime::convert_ref>), METH_STATIC | METH_O,
         nullptr},
        {"_is_assignable", INKMERE_GENERIC_METHOD(&iface_is_assignable<T, S>), METH_STATIC | METH_O, nullptr},
        runtime::kGetTypeMethod,
        runtime::kMirvexAssertTpMethod,
    }};
}

// ---- iteration ----------------------------------------------------------------------

// What MoveNext writes for an element kind R, cleared before every call.
template <class R>
struct OutValue {
    using Type = typename R::Native;
    static Type initial() noexcept { return Type{}; }
    static PyObject* build(Type value) noexcept { return R::build(value); }
    static void drop(Type value) noexcept { drop_unbuilt(value); }
};
template <class R>
    requires R::kOutRecord
struct OutValue<R> {
    using Type = ObjectRef;
    static Type initial() noexcept { return ObjectRef{0, nullptr}; }
    static PyObject* build(const Type& ref) noexcept { return R::build(ref); }
    static void drop(const Type& ref) noexcept { runtime::release_object_ref(ref); }
};

using GetEnumeratorFn = int32_t (*)(NetHandle self, ObjectRef* out);

// tp_iter of every type whose elements have the suffix: a new enumerator
// from GetEnumerator (slot 0 of Enumerable), wrapped as the iterator type It;
// a Python object that .NET lends is returned as itself, a null enumerator
// as None. Creation failing (readiness, memory) releases the enumerator.
template <class Enumerable, class It>
PyObject* new_iter(PyObject* self) noexcept {
    const auto& table = bindings<Enumerable>();
    if (table.failed) [[unlikely]] {
        // Unreachable through a ready type; never call a null slot.
        PyErr_SetString(PyExc_TypeError, table.failure_text.c_str());
        return nullptr;
    }
    ObjectRef out{0, nullptr};
    const int32_t status = table.template slot<GetEnumeratorFn>(0)(runtime::as_wrapper(self)->handle, &out);
    if (status < 0) {
        runtime::release_object_ref(out);
        return runtime::interop::fail_without_error("GetEnumerator");
    }
    if (PyErr_Occurred() != nullptr) {
        runtime::release_object_ref(out);
        return nullptr;
    }
    return runtime::ref_to_object(out, &It::type);
}

// tp_iternext: one MoveNext (slot 0 of the own table). 0 builds the element
// (a null one is None and the iteration goes on), 1 ends it; anything else,
// or an error pending, fails the step; it never ends the iteration quietly.
// The iterator keeps no end flag: after the end, the next call asks again.
template <class It, class R>
PyObject* iter_next(PyObject* self) noexcept {
    using Out = OutValue<R>;
    using MoveNextFn = int32_t (*)(NetHandle self, typename Out::Type* out);
    const auto& table = bindings<typename It::Own>();
    typename Out::Type value = Out::initial();
    const int32_t status = table.template slot<MoveNextFn>(0)(runtime::as_wrapper(self)->handle, &value);
    if (status == 0 && PyErr_Occurred() == nullptr) {
        PyObject* element = Out::build(value);
        return element != nullptr ? element : runtime::interop::fail_without_error("MoveNext");
    }
    Out::drop(value);
    if (status == 1 && PyErr_Occurred() == nullptr) return nullptr;  // StopIteration
    return runtime::interop::fail_without_error("MoveNext");
}

using EnumeratorSlots = InterfaceSlots<1, 2, 3, 4>;

template <class It>
inline auto iterator_methods = [] {
    std::array<PyMethodDef, 11> rows{};
    std::size_t i = 0;
    for (const auto& row : interface_rows<It, EnumeratorSlots>()) rows[i++] = row;
    rows[i++] = runtime::interop::kEnterMethod;
    rows[i++] = runtime::interop::kExitMethod;
    rows[i] = PyMethodDef{nullptr, nullptr, 0, nullptr};
    return rows;
}();

// An _IterWrapper_<S> type with element kind R.
template <class It, class R>
PyTypeObject iterator_type(const char* name) noexcept {
    return PyTypeObject{
        .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
        .tp_name = name,
        .tp_basicsize = sizeof(runtime::WrapperObject),
        .tp_itemsize = 0,
        .tp_dealloc = runtime::wrapper_dealloc,
        .tp_repr = runtime::wrapper_repr,
        .tp_hash = runtime::wrapper_hash,
        .tp_flags = Py_TPFLAGS_DEFAULT,
        .tp_richcompare = runtime::wrapper_richcompare,
        .tp_iter = runtime::interop::iter_self,
        .tp_iternext = &iter_next<It, R>,
        .tp_methods = iterator_methods<It>.data(),
        .tp_init = runtime::wrapper_init,
        .tp_new = &generic_new<It>,
    };
}

// The iterable over an enumerable class with the helper members in slots 1 to 4.
template <class T>
inline auto iterable_methods = [] {
    std::array<PyMethodDef, 9> rows{};
    std::size_t i = 0;
    for (const auto& row : interface_rows<T, EnumeratorSlots>()) rows[i++] = row;
    rows[i] = PyMethodDef{nullptr, nullptr, 0, nullptr};
    return rows;
}();

template <class T>
PyTypeObject iterable_type(const char* name, getiterfunc iter) noexcept {
    return PyTypeObject{
        .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
        .tp_name = name,
        .tp_basicsize = sizeof(runtime::WrapperObject),
        .tp_itemsize = 0,
        .tp_dealloc = runtime::wrapper_dealloc,
        .tp_repr = runtime::wrapper_repr,
        .tp_hash = runtime::wrapper_hash,
        .tp_flags = Py_TPFLAGS_DEFAULT,
        .tp_richcompare = runtime::wrapper_richcompare,
        .tp_iter = iter,
        .tp_methods = iterable_methods<T>.data(),
        .tp_init = runtime::wrapper_init,
        .tp_new = &generic_new<T>,
    };
}

// Result builder of the enumerable and list-interface types: what
// ref_to_object does with the type.
template <class T>
PyObject* wrap_ref(const ObjectRef& ref) noexcept {
    return runtime::ref_to_object(ref, &T::type);
}

}  // namespace inkmere::bindings::generic
