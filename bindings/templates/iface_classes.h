// A .NET interface that Python only calls (kind `iface` in the catalogue):
// a static class type like a bound class, whose table ends with the
// interface's helpers (no btp_ReInterpretObj, no btp_GetType) and whose
// casts take object references as the interface helpers do.
#pragma once

#include "bindings/interfaces/interface_type.h"
#include "bindings/templates/classes.h"

namespace inkmere::bindings {

// Slots of the tail: TypeOf, CastTo, CastAs, IsAssignable, GetTpExtraBind.
template <class T>
struct IfaceClassSlot {
    // The offsets count back from the end, so methods may be added ahead of the tail, but the five
    // helpers must stay last and in this order. With kSlotCount<T> at 20 they take slots 15 to 19.
    static constexpr std::size_t type_of = kSlotCount<T> - 5;
    static constexpr std::size_t cast_to = kSlotCount<T> - 4;
    static constexpr std::size_t cast_as = kSlotCount<T> - 3;
    static constexpr std::size_t is_assignable = kSlotCount<T> - 2;
    static constexpr std::size_t get_tp_extra_bind = kSlotCount<T> - 1;
};

template <class T>
PyObject* iface_class_type_of(PyObject*, PyObject*) noexcept {
    // This must come before bindings<T>(): a failed table also fails the type state, so no slot is
    // taken from it, and an exception while the table is built is caught inside the check instead
    // of escaping this noexcept function.
    if (check_type_state<T>()) return nullptr;
    NetHandle out = nullptr;
    const int32_t status = bindings<T>().template slot<IfaceTypeOfFn>(IfaceClassSlot<T>::type_of)(&out);
    return runtime::interop::type_of_result(status, out);
}

// Unlike _cast_as and _is_assignable, this goes through the converter that admits None.
template <class T>
PyObject* iface_class_cast_to(PyObject*, PyObject* obj) noexcept {
    // Declared first, so it lives through both the conversion and the .NET call and ends on every
    // return path.
    runtime::CallKeep keep;
    if (check_type_state<T>()) return nullptr;
    ObjectRef ref{contract::kRefHandle, nullptr};
    if (!runtime::convert_ref_or_none(obj, &ref)) return runtime::interop::failed_cast();
    NetHandle out = nullptr;
    const int32_t status = bindings<T>().template slot<IfaceCastFn>(IfaceClassSlot<T>::cast_to)(&ref, &out);
    return runtime::interop::cast_result(status, out, &T::type);
}

// Same path as iface_class_cast_to, but with the stricter converter and the cast_as slot.
template <class T>
PyObject* iface_class_cast_as(PyObject*, PyObject* obj) noexcept {
    runtime::CallKeep keep;
    if (check_type_state<T>()) return nullptr;
    ObjectRef ref{contract::kRefHandle, nullptr};
    if (!runtime::convert_ref(obj, &ref)) return runtime::interop::failed_cast();
    NetHandle out = nullptr;
    const int32_t status = bindings<T>().template slot<IfaceCastFn>(IfaceClassSlot<T>::cast_as)(&ref, &out);
    return runtime::interop::cast_result(status, out, &T::type);
}

template <class T>
PyObject* iface_class_is_assignable(PyObject*, PyObject* obj) noexcept {
    runtime::CallKeep keep;
    if (check_type_state<T>()) return nullptr;
    ObjectRef ref{contract::kRefHandle, nullptr};
    // An object that gives no .NET reference is answered with False, not an exception. Returning a
    // value is legal only with no error pending, so this relies on convert_ref refusing without
    // setting one.
    if (!runtime::convert_ref(obj, &ref)) Py_RETURN_FALSE;
    const int32_t yes = bindings<T>().template slot<IfaceIsAssignableFn>(IfaceClassSlot<T>::is_assignable)(&ref);
    // This delegate returns no status, so a pending Python error is the one sign of failure and
    // has to be tested before the answer is used.
    if (PyErr_Occurred() != nullptr) return nullptr;
    return runtime::new_ref(yes != 0 ? Py_True : Py_False);
}

template <class T>
PyObject* iface_class_gettpextrabind(PyObject*, PyObject*) noexcept {
    if (check_type_state<T>()) return nullptr;
    NetHandle handle = bindings<T>().template slot<IfaceGetTpExtraBindFn>(IfaceClassSlot<T>::get_tp_extra_bind)();
    // A handle may have come back along with the error; it is released here because nothing will
    // wrap it.
    if (PyErr_Occurred() != nullptr) {
        runtime::release_handle(handle);
        return nullptr;
    }
    return new_safe_handle(handle);
}

// The converter (an ObjectRef, as interface values cross): None, or an
// object with a .NET reference whose class .NET accepts as a T.
template <class T>
int convert_iface_class(PyObject* object, void* out) noexcept {
    auto* ref = static_cast<ObjectRef*>(out);
    // None is accepted before the readiness check, so it converts even when T's table failed to
    // bind.
    if (object == Py_None) {
        *ref = ObjectRef{contract::kRefHandle, nullptr};
        return 1;
    }
    if (runtime::convert_ref(object, ref)) {
        if (check_type_state<T>()) return 0;
        const int32_t yes = bindings<T>().template slot<IfaceIsAssignableFn>(IfaceClassSlot<T>::is_assignable)(ref);
        // Returning here keeps the error raised during the call; falling through would replace it
        // with the generic TypeError.
        if (PyErr_Occurred() != nullptr) return 0;
        if (yes != 0) return 1;
    }
    // Reached when the object has no .NET reference or when .NET answered 0. In the second case
    // *out is already written, so callers must go by the return value. Passing 5 gives a message
    // ending in "from 'int'".
    PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", T::name, Py_TYPE(object)->tp_name);
    return 0;
}

}  // namespace inkmere::bindings

// Expands to method rows without a trailing comma, so the table using it adds the comma and the
// closing null row. METH_STATIC passes a null self, which is why the functions leave their first
// parameter unnamed.
#define INKMERE_IFACE_CLASS_HELPER_ROWS(T)                                                                       \
    {"_type_of", INKMERE_METHOD(&::inkmere::bindings::iface_class_type_of<T>), METH_STATIC | METH_NOARGS,       \
     nullptr},                                                                                                    \
        {"_cast_to", INKMERE_METHOD(&::inkmere::bindings::iface_class_cast_to<T>), METH_STATIC | METH_O,        \
         nullptr},                                                                                                \
        ::inkmere::runtime::interop::kCastFromMethod,                                                             \
        {"_reinterpret_obj", INKMERE_METHOD(&::inkmere::bindings::static_reinterpret_obj<T>),                    \
         METH_STATIC | METH_O, nullptr},                                                                          \
        {"_cast_as", INKMERE_METHOD(&::inkmere::bindings::iface_class_cast_as<T>), METH_STATIC | METH_O,        \
         nullptr},                                                                                                \
        {"_is_assignable", INKMERE_METHOD(&::inkmere::bindings::iface_class_is_assignable<T>),                  \
         METH_STATIC | METH_O, nullptr},                                                                          \
        ::inkmere::runtime::kGetTypeMethod, ::inkmere::runtime::kMirvexAssertTpMethod,                           \
        {"_mirvex_gettpextrabind", INKMERE_METHOD(&::inkmere::bindings::iface_class_gettpextrabind<T>),         \
         METH_STATIC | METH_NOARGS, nullptr}
