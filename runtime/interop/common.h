// What the runtime types of _wrpgen._interop share: instance creation behind
// the TypeState check, the static cast helpers in their class and interface
// variants, _cast_from, and the common rows that close every method table.
//
// A type describes its own table once, in a small traits struct:
//
//   struct IColCasts {
//       static PyTypeObject* type() noexcept { return &IColWrapperType; }
//       static const host::TypeState& state() noexcept { return host::type_state_IColWrapper(); }
//       static const auto& table() noexcept { return host::bindings_SiApiCntCollection(); }
//       static constexpr const auto& members = contract::kSiApiCntCollectionMembers;
//       static constexpr CastVariant variant = CastVariant::kInterface;
//   };
//
// and then uses interop_new<IColCasts> as tp_new and
//   static auto methods = with_common_methods<IColCasts>({ own rows... });
// as tp_methods (methods.data()).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/core/python.h"
#include "runtime/wrappers/wrapper.h"

#include "inkmere/contract/interop_classes.h"
#include "inkmere/host/host_api.h"

namespace inkmere::runtime::interop {

// The class variant binds btp_ReInterpretObj and casts by handle; the
// interface variant casts by reference and refuses _reinterpret_obj.
enum class CastVariant { kClass, kInterface };

// Slot of a member in a contract member list (compile-time; fails to compile
// for an unknown name).
template <std::size_t N>
consteval std::size_t slot_of(const char* const (&members)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (std::string_view(members[i]) == name) return i;
    throw "unknown member";
}

// ---- non-template parts (common.cpp) ------------------------------------------

// True (with the TypeError raised) when the state failed.
bool state_failed(const host::TypeState& state) noexcept;
// A new unbound instance of `type` from its tp_alloc; null with an error set.
PyObject* alloc_unbound(PyTypeObject* type) noexcept;
// The failed cast result: sindle entry 0 with (0, null).
PyObject* failed_cast() noexcept;
// The common tail of _cast_to and _cast_as for status `status` and out handle
// `out` (owned): a new instance of `type` (through its own tp_new) holds it.
PyObject* cast_result(int32_t status, NetHandle out, PyTypeObject* type) noexcept;
// The handle (owned) in a new instance of `type` from its own tp_new; None for
// null; on failure null with the error set and the handle released.
PyObject* wrap_new_instance(NetHandle handle, PyTypeObject* type) noexcept;
// _reinterpret_obj of the interface variant: always TypeError.
PyObject* refuse_reinterpret(PyTypeObject* type, PyObject* obj) noexcept;
// TypeError "_reinterpret_obj() expects a .Net Object argument, ..." in
// place of the converter's error; false when `obj` converted into *handle.
bool reinterpret_argument(PyObject* obj, NetHandle* handle) noexcept;
// _type_of's tail: status 0 with an error pending fails, else wrap_Type(out).
PyObject* type_of_result(int32_t status, NetHandle out) noexcept;
// Raises TypeError with a failed table's text (for protocol paths that run
// without a TypeState); true when failed.
bool table_failed(bool failed, const std::string& text) noexcept;
// Raises RuntimeError naming the operation unless an error is pending; null.
PyObject* fail_without_error(const char* operation) noexcept;

// _cast_from (instance, one argument): the failed cast result; shared by
// every bound type.
PyObject* cast_from(PyObject* self, PyObject* obj) noexcept;
inline constexpr PyMethodDef kCastFromMethod = {"_cast_from", cast_from, METH_O, nullptr};

// ---- per-type helpers ---------------------------------------------------------------

template <class C>
PyObject* interop_new(PyTypeObject* type, PyObject*, PyObject*) noexcept {
    if (state_failed(C::state())) return nullptr;
    return alloc_unbound(type);
}

namespace detail {
template <class C>
inline constexpr std::size_t kIsAssignable = slot_of(C::members, "btp_IsAssignable");
template <class C>
inline constexpr std::size_t kTypeOf = slot_of(C::members, "btp_TypeOf");
template <class C>
inline constexpr std::size_t kCastTo = slot_of(C::members, "btp_CastTo");
template <class C>
inline constexpr std::size_t kCastAs = slot_of(C::members, "btp_CastAs");
}  // namespace detail

template <class C>
PyObject* type_of(PyObject*, PyObject*) noexcept {
    if (state_failed(C::state())) return nullptr;
    NetHandle out = nullptr;
    const int32_t status = C::table().template slot<contract::BtpTypeOfFn>(detail::kTypeOf<C>)(&out);
    return type_of_result(status, out);
}

template <class C>
PyObject* cast_to(PyObject*, PyObject* obj) noexcept {
    CallKeep keep;
    if (state_failed(C::state())) return nullptr;
    ObjectRef ref{0, nullptr};
    if (!convert_ref_or_none(obj, &ref)) return failed_cast();
    NetHandle out = nullptr;
    const int32_t status = C::table().template slot<contract::BtpCastRefFn>(detail::kCastTo<C>)(&ref, &out);
    return cast_result(status, out, C::type());
}

template <class C>
PyObject* cast_as(PyObject*, PyObject* obj) noexcept {
    CallKeep keep;
    if (state_failed(C::state())) return nullptr;
    NetHandle out = nullptr;
    int32_t status = 0;
    if constexpr (C::variant == CastVariant::kClass) {
        NetHandle handle = nullptr;
        if (!handle_of(obj, &handle)) return failed_cast();
        status = C::table().template slot<contract::BtpCastHandleFn>(detail::kCastAs<C>)(&handle, &out);
    } else {
        ObjectRef ref{0, nullptr};
        if (!convert_ref(obj, &ref)) return failed_cast();
        status = C::table().template slot<contract::BtpCastRefFn>(detail::kCastAs<C>)(&ref, &out);
    }
    return cast_result(status, out, C::type());
}

template <class C>
PyObject* is_assignable(PyObject*, PyObject* obj) noexcept {
    CallKeep keep;
    if (state_failed(C::state())) return nullptr;
    ObjectRef ref{0, nullptr};
    if (!convert_ref(obj, &ref)) Py_RETURN_FALSE;
    const int32_t yes = C::table().template slot<contract::BtpIsAssignableFn>(detail::kIsAssignable<C>)(&ref);
    if (PyErr_Occurred() != nullptr) return nullptr;
    return PyBool_FromLong(yes != 0);
}

template <class C>
PyObject* reinterpret_obj(PyObject*, PyObject* obj) noexcept {
    if constexpr (C::variant == CastVariant::kInterface) {
        return refuse_reinterpret(C::type(), obj);
    } else {
        if (state_failed(C::state())) return nullptr;
        NetHandle handle = nullptr;
        if (!reinterpret_argument(obj, &handle)) return nullptr;
        NetHandle out = nullptr;
        constexpr std::size_t slot = slot_of(C::members, "btp_ReInterpretObj");
        const int32_t status = C::table().template slot<contract::BtpReInterpretObjFn>(slot)(handle, &out);
        if (status == 0 && PyErr_Occurred() != nullptr) {
            release_handle(out);
            return nullptr;
        }
        return wrap_new_instance(out, C::type());
    }
}

// The eight common rows, in their fixed order.
template <class C>
constexpr std::array<PyMethodDef, 8> common_methods() noexcept {
    return {{
        kGetTypeMethod,
        {"_type_of", type_of<C>, METH_STATIC | METH_NOARGS, nullptr},
        {"_cast_to", cast_to<C>, METH_STATIC | METH_O, nullptr},
        kCastFromMethod,
        {"_is_assignable", is_assignable<C>, METH_STATIC | METH_O, nullptr},
        {"_reinterpret_obj", reinterpret_obj<C>, METH_STATIC | METH_O, nullptr},
        {"_cast_as", cast_as<C>, METH_STATIC | METH_O, nullptr},
        kMirvexAssertTpMethod,
    }};
}

// A type's own rows, then the common ones, then the sentinel.
template <class C, std::size_t N = 0>
std::array<PyMethodDef, N + 9> with_common_methods(const std::array<PyMethodDef, N>& own = {}) noexcept {
    std::array<PyMethodDef, N + 9> rows{};
    std::size_t i = 0;
    for (const auto& row : own) rows[i++] = row;
    for (const auto& row : common_methods<C>()) rows[i++] = row;
    rows[i] = PyMethodDef{nullptr, nullptr, 0, nullptr};
    return rows;
}

// ---- instances --------------------------------------------------------------------

// The handle as stored (null for an unbound instance).
inline NetHandle handle_in(PyObject* self) noexcept { return as_wrapper(self)->handle; }

// A Python index or count as the signed 32-bit value .NET takes; false with
// OverflowError "the index (%zi) is out of the INT32 range" otherwise.
bool index_to_int32(Py_ssize_t index, int32_t* out) noexcept;

// The status rule of the collection members: 0 true; 2 IndexError "list
// index out of range"; anything else false with .NET's error (RuntimeError
// naming `operation` when none is pending).
bool check_status(int32_t status, const char* operation) noexcept;

}  // namespace inkmere::runtime::interop
