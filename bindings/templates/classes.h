// The bound class template: instance creation behind the readiness check,
// the class converter and result builder, properties, static properties,
// item access and the type helpers, over a generated traits struct T:
//
//   struct Paragraph_T {
//       static constexpr const char* wrapper = "...WrpCs_Paragrap_33359550";
//       static constexpr std::array<const char*, N> members = {...};   // slot order
//       static constexpr std::array<Probe, K> deps = {...};
//       static PyTypeObject type;                                      // the static type
//   };
#pragma once

#include <cstddef>
#include <cstdint>

#include "bindings/templates/calls.h"
#include "bindings/templates/kinds.h"
#include "bindings/templates/tables.h"
#include "runtime/interop/common.h"
#include "runtime/wrappers/wrapper.h"

namespace inkmere::bindings {

// Native shapes of the helper members of a class table.
using TypeOfFn = int32_t (*)(NetHandle* out);
using CastToFn = int32_t (*)(const ObjectRef* obj, NetHandle* out);
using CastAsFn = int32_t (*)(NetHandle obj, NetHandle* out);
using IsAssignableFn = int32_t (*)(NetHandle obj);
using ReInterpretObjFn = int32_t (*)(NetHandle obj, NetHandle* out);
using SqGetItemFn = int32_t (*)(NetHandle self, int32_t index, void* out);

template <class T>
inline constexpr std::size_t kSlotCount = std::tuple_size_v<decltype(T::members)>;
// The class tail closes every class table: TypeOf, CastTo, ReInterpretObj, CastAs, IsAssignable.
template <class T>
inline constexpr std::size_t kTailSlot = kSlotCount<T> - 5;

// ---- instances ----------------------------------------------------------------------

template <class T>
PyObject* class_new(PyTypeObject* type, PyObject*, PyObject*) noexcept {
    if (check_type_state<T>()) return nullptr;
    return runtime::interop::alloc_unbound(type);
}

// The result builder: a new instance of exactly T holding the handle (what
// T's tp_new, class_new<T>, makes: the readiness check, then the allocation),
// None for a null handle; on failure the handle is released.
template <class T>
PyObject* wrap_class(NetHandle handle) noexcept {
    if (handle == nullptr) return runtime::new_ref(Py_None);
    PyObject* instance = check_type_state<T>() ? nullptr : runtime::interop::alloc_unbound(&T::type);
    if (instance == nullptr) {
        runtime::release_handle(handle);
        return nullptr;
    }
    runtime::as_wrapper(instance)->handle = handle;
    return instance;
}

// Whether every instance of `type` carries its handle inline, so that
// handle_of gives that handle without looking the markers up by name: a
// static type of the wrapper layout, with the generic attribute lookup and
// no instance dictionary, whose own dictionary holds _mirvex_handle =
// Ellipsis and _ardvel_clr_host = None (every bound class). A static type
// and its dictionary do not change once registered, so the answer is kept.
bool confirm_inline_handle_type(PyTypeObject* type) noexcept;
inline constexpr std::size_t kInlineHandleTypeSlots = 256;
extern PyTypeObject* inline_handle_types[kInlineHandleTypeSlots];
inline std::size_t inline_handle_type_slot(PyTypeObject* type) noexcept {
    return (reinterpret_cast<std::uintptr_t>(type) / alignof(PyTypeObject)) % kInlineHandleTypeSlots;
}
inline bool inline_handle_type(PyTypeObject* type) noexcept {
    return inline_handle_types[inline_handle_type_slot(type)] == type || confirm_inline_handle_type(type);
}

// The bound classes noted at registration: every instance of one holds an
// object of its .NET class or of a class derived from it (a result .NET
// typed so, or what a constructor of it made), or, made by a base's
// constructor, an object of that base. An interface's class form and the
// generic wrappers are not noted. False with MemoryError when out of memory.
bool note_class_chain_type(PyTypeObject* type) noexcept;
// Set once a bound class's _reinterpret_obj has made an instance: the
// class of that instance is the caller's word, not .NET's.
extern bool class_instance_reinterpreted;
// Whether an instance of `type`, a type that inline_handle_type took and no
// subtype of `target`, cannot be of the bound class `target` whatever .NET
// holds for it: its class and `target` are classes of one single-inheritance
// hierarchy, and the object it holds derives from its class unless `target`
// derives from it (an object behind a base class's wrapper).
bool refused_by_class_chain(PyTypeObject* type, PyTypeObject* target) noexcept;

// The quiet form of the converter: 0 without an error for an object that
// is not of the class, nor a .NET object that .NET finds assignable to it.
// .NET is not asked about an instance of another bound class that the class
// hierarchy alone refuses.
template <class T>
int quiet_class(PyObject* object, void* out) noexcept {
    auto* handle = static_cast<NetHandle*>(out);
    if (object == Py_None) {
        *handle = nullptr;
        return 1;
    }
    PyTypeObject* type = Py_TYPE(object);
    if (type == &T::type || PyType_IsSubtype(type, &T::type)) {
        *handle = runtime::as_wrapper(object)->handle;
        return 1;
    }
    const bool carries = inline_handle_type(type);
    if (carries) *handle = runtime::as_wrapper(object)->handle;
    if (carries || runtime::handle_of(object, handle)) {
        if (check_type_state<T>()) return -1;
        if (carries && refused_by_class_chain(type, &T::type)) {
            *handle = nullptr;
            return 0;
        }
        auto is_assignable = bindings<T>().template slot<IsAssignableFn>(kSlotCount<T> - 1);
        const int32_t yes = is_assignable(*handle);
        if (PyErr_Occurred() != nullptr) return -1;
        if (yes != 0) return 1;
    }
    *handle = nullptr;
    return 0;
}

template <class T>
int convert_class(PyObject* object, void* out) noexcept {
    const int converted = quiet_class<T>(object, out);
    if (converted == 0) PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", T::name, Py_TYPE(object)->tp_name);
    return converted > 0 ? 1 : 0;
}

// ---- properties -------------------------------------------------------------------

template <class T, std::size_t Slot, class R>
PyObject* get_property(PyObject* self, void*) noexcept {
    return get_on_handle<T, Slot, R>(runtime::as_wrapper(self)->handle);
}

template <class T, std::size_t Slot, class P, const char* Name>
int set_property(PyObject* self, PyObject* value, void*) noexcept {
    if (value == nullptr) return refuse_deletion(self, Name);
    return set_on_handle<T, Slot, P>(runtime::as_wrapper(self)->handle, value);
}

// Static property getter (a _FieldDescrType getter, called without self).
template <class T, std::size_t Slot, class R>
PyObject* get_static(PyObject*, void*) noexcept {
    if (check_type_state<T>()) return nullptr;
    static constexpr const char* const none[] = {nullptr};
    Attempt<Overload<Slot, none, R>> attempt;
    return attempt.template call<false, T>(bindings<T>(), nullptr);
}

// Static setter method set_<property>(value).
template <class T, std::size_t Slot, class P>
PyObject* set_static(PyObject*, PyObject* value) noexcept {
    if (check_type_state<T>()) return nullptr;
    runtime::CallKeep keep;
    typename P::Storage storage{};
    if (!P::convert(value, &storage)) {
        P::release(storage);
        return nullptr;
    }
    using Fn = void (*)(typename P::Native);
    bindings<T>().template slot<Fn>(Slot)(P::pass(storage));
    P::release(storage);
    if (PyErr_Occurred() != nullptr) return nullptr;
    Py_RETURN_NONE;
}

// ---- item access ---------------------------------------------------------------------

bool refuse_index(Py_ssize_t index) noexcept;  // OverflowError outside INT32; true when refused
PyObject* index_error() noexcept;               // IndexError "list index out of range"

template <class T, std::size_t Slot, class R>
PyObject* get_item(PyObject* self, Py_ssize_t index) noexcept {
    if (refuse_index(index)) return nullptr;
    if constexpr (R::kOutRecord) {
        // An element that .NET hands back by reference (an interface).
        ObjectRef out{contract::kRefHandle, nullptr};
        using Fn = int32_t (*)(NetHandle, int32_t, ObjectRef*);
        const int32_t status =
            bindings<T>().template slot<Fn>(Slot)(runtime::as_wrapper(self)->handle, static_cast<int32_t>(index), &out);
        if (status == 0 && PyErr_Occurred() == nullptr) return R::build(out);
        runtime::release_object_ref(out);
        if (status == 2) return index_error();
        return runtime::interop::fail_without_error("btp_SqGetItem");
    } else {
        using Native = typename R::Native;
        Native out{};
        using Fn = int32_t (*)(NetHandle, int32_t, Native*);
        const int32_t status =
            bindings<T>().template slot<Fn>(Slot)(runtime::as_wrapper(self)->handle, static_cast<int32_t>(index), &out);
        if (status == 0 && PyErr_Occurred() == nullptr) {
            if constexpr (std::is_same_v<Native, PyObject*>) {
                if (out == nullptr) return runtime::interop::fail_without_error("btp_SqGetItem");
            }
            return R::build(out);
        }
        drop_unbuilt(out);
        if (status == 2) return index_error();
        return runtime::interop::fail_without_error("btp_SqGetItem");
    }
}

template <class T, std::size_t Slot, class P>
int set_item(PyObject* self, Py_ssize_t index, PyObject* value) noexcept {
    if (value == nullptr) {
        PyErr_Format(PyExc_TypeError, "'%.100s' object does not support item deletion", Py_TYPE(self)->tp_name);
        return -1;
    }
    if (refuse_index(index)) return -1;
    runtime::CallKeep keep;
    typename P::Storage storage{};
    if (!P::convert(value, &storage)) {
        P::release(storage);
        return -1;
    }
    using Fn = int32_t (*)(NetHandle, int32_t, typename P::Native);
    const int32_t status = bindings<T>().template slot<Fn>(Slot)(runtime::as_wrapper(self)->handle,
                                                               static_cast<int32_t>(index), P::pass(storage));
    P::release(storage);
    if (status == 0) return 0;
    if (status == 2) index_error();
    else runtime::interop::fail_without_error("btp_SqSetItem");
    return -1;
}

// ---- type helpers, class form ----------------------------------------------------------

template <class T>
PyObject* type_of(PyObject*, PyObject*) noexcept {
    if (check_type_state<T>()) return nullptr;
    NetHandle out = nullptr;
    const int32_t status = bindings<T>().template slot<TypeOfFn>(kTailSlot<T>)(&out);
    return runtime::interop::type_of_result(status, out);
}

template <class T>
PyObject* cast_to(PyObject*, PyObject* obj) noexcept {
    runtime::CallKeep keep;
    if (check_type_state<T>()) return nullptr;
    ObjectRef ref{0, nullptr};
    if (!runtime::convert_ref_or_none(obj, &ref)) return runtime::interop::failed_cast();
    NetHandle out = nullptr;
    const int32_t status = bindings<T>().template slot<CastToFn>(kTailSlot<T> + 1)(&ref, &out);
    return runtime::interop::cast_result(status, out, &T::type);
}

template <class T>
PyObject* reinterpret_obj(PyObject*, PyObject* obj) noexcept {
    if (check_type_state<T>()) return nullptr;
    NetHandle handle = nullptr;
    if (!runtime::interop::reinterpret_argument(obj, &handle)) return nullptr;
    NetHandle out = nullptr;
    const int32_t status = bindings<T>().template slot<ReInterpretObjFn>(kTailSlot<T> + 2)(handle, &out);
    if (status == 0 && PyErr_Occurred() != nullptr) {
        runtime::release_handle(out);
        return nullptr;
    }
    if (out != nullptr) class_instance_reinterpreted = true;
    return runtime::interop::wrap_new_instance(out, &T::type);
}

template <class T>
PyObject* cast_as(PyObject*, PyObject* obj) noexcept {
    runtime::CallKeep keep;
    if (check_type_state<T>()) return nullptr;
    NetHandle handle = nullptr;
    if (!runtime::handle_of(obj, &handle)) return runtime::interop::failed_cast();
    NetHandle out = nullptr;
    const int32_t status = bindings<T>().template slot<CastAsFn>(kTailSlot<T> + 3)(handle, &out);
    return runtime::interop::cast_result(status, out, &T::type);
}

template <class T>
PyObject* is_assignable(PyObject*, PyObject* obj) noexcept {
    runtime::CallKeep keep;
    if (check_type_state<T>()) return nullptr;
    NetHandle handle = nullptr;
    if (!runtime::handle_of(obj, &handle)) Py_RETURN_FALSE;
    const int32_t yes = bindings<T>().template slot<IsAssignableFn>(kTailSlot<T> + 4)(handle);
    if (PyErr_Occurred() != nullptr) return nullptr;
    return runtime::new_ref(yes != 0 ? Py_True : Py_False);
}

// ---- type helpers, static-class form ---------------------------------------------------

template <class T>
PyObject* static_type_of(PyObject*, PyObject*) noexcept {
    if (check_type_state<T>()) return nullptr;
    NetHandle out = nullptr;
    const int32_t status = bindings<T>().template slot<TypeOfFn>(kSlotCount<T> - 1)(&out);
    return runtime::interop::type_of_result(status, out);
}

PyObject* static_failed_cast(PyObject*, PyObject*) noexcept;   // _cast_to, _cast_as
PyObject* static_is_assignable(PyObject*, PyObject*) noexcept;  // False

template <class T>
PyObject* static_reinterpret_obj(PyObject*, PyObject* obj) noexcept {
    return runtime::interop::refuse_reinterpret(&T::type, obj);
}

}  // namespace inkmere::bindings

// A method-table entry of any calling form, through the one function type
// the compiler accepts casting from.
#define INKMERE_METHOD(...) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(__VA_ARGS__))

// The helper rows that close a bound class's method table, in their order.
#define INKMERE_CLASS_HELPER_ROWS(T)                                                                              \
    {"_type_of", INKMERE_METHOD(&::inkmere::bindings::type_of<T>), METH_STATIC | METH_NOARGS,    \
     nullptr},                                                                                                    \
        {"_cast_to", INKMERE_METHOD(&::inkmere::bindings::cast_to<T>), METH_STATIC | METH_O,      \
         nullptr},                                                                                                \
        ::inkmere::runtime::interop::kCastFromMethod,                                                             \
        {"_reinterpret_obj", INKMERE_METHOD(&::inkmere::bindings::reinterpret_obj<T>),            \
         METH_STATIC | METH_O, nullptr},                                                                          \
        {"_cast_as", INKMERE_METHOD(&::inkmere::bindings::cast_as<T>), METH_STATIC | METH_O,      \
         nullptr},                                                                                                \
        {"_is_assignable", INKMERE_METHOD(&::inkmere::bindings::is_assignable<T>),                \
         METH_STATIC | METH_O, nullptr},                                                                          \
        ::inkmere::runtime::kGetTypeMethod, ::inkmere::runtime::kMirvexAssertTpMethod

#define INKMERE_STATIC_CLASS_HELPER_ROWS(T)                                                                       \
    {"_type_of", INKMERE_METHOD(&::inkmere::bindings::static_type_of<T>),                         \
     METH_STATIC | METH_NOARGS, nullptr},                                                                         \
        {"_cast_to", &::inkmere::bindings::static_failed_cast, METH_STATIC | METH_O, nullptr},                   \
        ::inkmere::runtime::interop::kCastFromMethod,                                                             \
        {"_reinterpret_obj", INKMERE_METHOD(&::inkmere::bindings::static_reinterpret_obj<T>),     \
         METH_STATIC | METH_O, nullptr},                                                                          \
        {"_cast_as", &::inkmere::bindings::static_failed_cast, METH_STATIC | METH_O, nullptr},                   \
        {"_is_assignable", &::inkmere::bindings::static_is_assignable, METH_STATIC | METH_O, nullptr},           \
        ::inkmere::runtime::kGetTypeMethod, ::inkmere::runtime::kMirvexAssertTpMethod
