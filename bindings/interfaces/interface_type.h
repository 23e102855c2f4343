// The callback-interface template: the heap type made from its type
// specification, its own slots (which choose between the bound and the
// forwarding slots of interface_slots.h), the __dict__ setter, the type
// helpers, the interface converter and result builder, over a generated
// traits struct I:
//
//   struct IWarningCallback_T {
//       static constexpr const char* name = "IWarningCallback";
//       static constexpr const char* full_name = "ardvel.inkmere.IWarningCallback";
//       static constexpr const char* wrapper = "...WrpCs_IWarning_0F7060BE";
//       static constexpr std::array<const char*, 7> members = {"call_000_Warning", "btp_TypeOf", ...};
//       static const std::array<Probe, 0> deps;
//       static constexpr std::size_t kMethodCount = 1;   // call_ members (the property accessors follow)
//       static inline PyTypeObject* type = nullptr;      // the made type, kept for the process
//       static PyMethodDef* own_methods();               // interface methods, null-row terminated
//   };
//
// An interface with abstract properties adds
//       static constexpr std::size_t kPropertyCount = N;
//       static PyGetSetDef* own_getset();                // N property rows, null-row terminated
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "bindings/interfaces/interface_slots.h"
#include "bindings/templates/tables.h"
#include "runtime/interop/common.h"
#include "runtime/wrappers/wrapper.h"

#if PY_VERSION_HEX < 0x030C0000
#include <structmember.h>
#endif

namespace inkmere::bindings {

// Native shapes of the helper tail of an interface table.
using IfaceTypeOfFn = int32_t (*)(NetHandle* out);
using IfaceCastFn = int32_t (*)(const ObjectRef* obj, NetHandle* out);  // btp_CastTo, btp_CastAs
using IfaceIsAssignableFn = int32_t (*)(const ObjectRef* obj);
using IfaceGetTypeFn = int32_t (*)(NetHandle obj, NetHandle* out);
using IfaceGetTpExtraBindFn = NetHandle (*)();

// Slots of the tail, after the interface's own call_ members and the
// accessors of its abstract properties.
template <class I>
struct IfaceSlot {
    static constexpr std::size_t tail = I::members.size() - 6;
    static constexpr std::size_t type_of = tail;
    static constexpr std::size_t cast_to = tail + 1;
    static constexpr std::size_t cast_as = tail + 2;
    static constexpr std::size_t is_assignable = tail + 3;
    static constexpr std::size_t get_type = tail + 4;
    static constexpr std::size_t get_tp_extra_bind = tail + 5;
    static_assert(I::members.size() >= I::kMethodCount + 6, "an interface table ends with the six helper members");
};

template <class I>
inline bool is_exactly(PyObject* object) noexcept {
    return Py_TYPE(object) == I::type;
}

// ---- the interface's own slots ---------------------------------------------------

template <class I>
PyObject* interface_new(PyTypeObject* type, PyObject*, PyObject*) noexcept {
    // Python implementations are made even while the bindings are broken.
    if (type == I::type && check_type_state<I>()) return nullptr;
    return type->tp_alloc(type, 0);
}

template <class I>
int interface_init(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    if (is_exactly<I>(self)) return refuse_instantiation(I::type);
    return super_init(I::type, self, args, kwargs);
}

template <class I>
PyObject* interface_repr(PyObject* self) noexcept {
    return is_exactly<I>(self) ? bound_repr(self) : super_repr(I::type, self);
}

template <class I>
Py_hash_t interface_hash(PyObject* self) noexcept {
    return is_exactly<I>(self) ? bound_hash(self) : super_hash(I::type, self);
}

template <class I>
PyObject* interface_richcompare(PyObject* self, PyObject* other, int op) noexcept {
    return is_exactly<I>(self) ? bound_richcompare(self, other, op) : super_richcompare(I::type, self, other, op);
}

// A bound object's dictionary holds its safe handle: it cannot be swapped.
template <class I>
int set_dict(PyObject* self, PyObject* value, void* closure) noexcept {
    if (is_exactly<I>(self)) {
        PyErr_SetString(PyExc_AttributeError, "the __dict__ attribute is read-only");
        return -1;
    }
    return set_generic_dict(self, value, closure);
}

// ---- interface methods and properties ------------------------------------------------

// The handle an interface method forwards to; false with NotImplementedError
// raised when there is none (before any argument is parsed).
template <class I>
bool interface_method_handle(PyObject* self, const char* python_name, NetHandle* out) noexcept {
    if (runtime::handle_attr(self, out)) return true;
    if (is_exactly<I>(self)) not_implemented(kNotBoundMethod);
    else not_implemented_abstract(python_name, "method");
    return false;
}

// The same for the abstract property accessors.
template <class I>
bool interface_property_handle(PyObject* self, const char* python_name, NetHandle* out) noexcept {
    if (runtime::handle_attr(self, out)) return true;
    if (is_exactly<I>(self)) not_implemented(kNotBoundProperty);
    else not_implemented_abstract(python_name, "property");
    return false;
}

// ---- type helpers, interface form -------------------------------------------------------

template <class I>
PyObject* iface_type_of(PyObject*, PyObject*) noexcept {
    if (check_type_state<I>()) return nullptr;
    NetHandle out = nullptr;
    const int32_t status = bindings<I>().template slot<IfaceTypeOfFn>(IfaceSlot<I>::type_of)(&out);
    return runtime::interop::type_of_result(status, out);
}

template <class I>
PyObject* iface_cast_to(PyObject*, PyObject* obj) noexcept {
    runtime::CallKeep keep;
    if (check_type_state<I>()) return nullptr;
    ObjectRef ref{contract::kRefHandle, nullptr};
    if (!runtime::convert_ref_or_none(obj, &ref)) return runtime::interop::failed_cast();
    NetHandle out = nullptr;
    const int32_t status = bindings<I>().template slot<IfaceCastFn>(IfaceSlot<I>::cast_to)(&ref, &out);
    return interface_cast_result(status, out, I::type);
}

template <class I>
PyObject* iface_cast_as(PyObject*, PyObject* obj) noexcept {
    runtime::CallKeep keep;
    if (check_type_state<I>()) return nullptr;
    ObjectRef ref{contract::kRefHandle, nullptr};
    if (!runtime::convert_ref(obj, &ref)) return runtime::interop::failed_cast();  // None included
    NetHandle out = nullptr;
    const int32_t status = bindings<I>().template slot<IfaceCastFn>(IfaceSlot<I>::cast_as)(&ref, &out);
    return interface_cast_result(status, out, I::type);
}

template <class I>
PyObject* iface_is_assignable(PyObject*, PyObject* obj) noexcept {
    runtime::CallKeep keep;
    if (check_type_state<I>()) return nullptr;
    ObjectRef ref{contract::kRefHandle, nullptr};
    if (!runtime::convert_ref(obj, &ref)) Py_RETURN_FALSE;
    const int32_t yes = bindings<I>().template slot<IfaceIsAssignableFn>(IfaceSlot<I>::is_assignable)(&ref);
    if (PyErr_Occurred() != nullptr) return nullptr;
    return runtime::new_ref(yes != 0 ? Py_True : Py_False);
}

template <class I>
PyObject* iface_reinterpret_obj(PyObject*, PyObject* obj) noexcept {
    return runtime::interop::refuse_reinterpret(I::type, obj);
}

template <class I>
PyObject* iface_get_type(PyObject* self, PyObject*) noexcept {
    runtime::CallKeep keep;
    if (!is_exactly<I>(self)) return not_implemented("get_type method should be implemented in subclasses");
    NetHandle handle = nullptr;
    if (!runtime::handle_attr(self, &handle)) return not_implemented(kNotBoundMethod);
    // No readiness check; a bound object exists only once the table was
    // built, but a failed table's empty slot is never called.
    const auto& table = bindings<I>();
    if (table.failed) [[unlikely]] {
        check_type_state<I>();
        return nullptr;
    }
    NetHandle out = nullptr;
    const int32_t status = table.template slot<IfaceGetTypeFn>(IfaceSlot<I>::get_type)(handle, &out);
    return runtime::interop::type_of_result(status, out);
}

// True on the interface itself, False on a Python implementation class.
template <class I>
PyObject* iface_mirvex_asserttp(PyObject* cls, PyObject*) noexcept {
    return runtime::new_ref(cls == reinterpret_cast<PyObject*>(I::type) ? Py_True : Py_False);
}

template <class I>
PyObject* iface_mirvex_gettpextrabind(PyObject*, PyObject*) noexcept {
    if (check_type_state<I>()) return nullptr;
    NetHandle handle = bindings<I>().template slot<IfaceGetTpExtraBindFn>(IfaceSlot<I>::get_tp_extra_bind)();
    if (PyErr_Occurred() != nullptr) {
        runtime::release_handle(handle);
        return nullptr;
    }
    return new_safe_handle(handle);
}

// ---- converter and result builder ---------------------------------------------------------

// A Python value handed to .NET as an I: a bound object as its handle, a
// Python implementation lent as itself, any other object carrying a handle
// that .NET accepts as an I.
template <class I>
int convert_interface(PyObject* object, ObjectRef* out) noexcept {
    if (object == Py_None) {
        *out = ObjectRef{contract::kRefHandle, nullptr};
        return 1;
    }
    const int instance = PyObject_IsInstance(object, reinterpret_cast<PyObject*>(I::type));
    if (instance > 0) {
        NetHandle handle = nullptr;
        if (runtime::handle_attr(object, &handle)) *out = ObjectRef{contract::kRefHandle, handle};
        else *out = ObjectRef{contract::kRefLentObject, object};  // lent: no reference taken
        return 1;
    }
    if (instance < 0) PyErr_Clear();
    if (runtime::convert_ref(object, out)) {
        if (check_type_state<I>()) return 0;
        const int32_t yes = bindings<I>().template slot<IfaceIsAssignableFn>(IfaceSlot<I>::is_assignable)(out);
        if (PyErr_Occurred() != nullptr) return 0;
        if (yes != 0) return 1;
    }
    PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", I::name, Py_TYPE(object)->tp_name);
    return 0;
}

// An I that .NET returns: the lent Python implementation itself, or a new
// bound object of exactly I (None for a null handle).
template <class I>
PyObject* wrap_interface(const ObjectRef& ref) noexcept {
    return runtime::ref_to_object_heap(ref, I::type);
}

// ---- the type specification ---------------------------------------------------------------

namespace detail {

template <class I>
concept HasProperties = requires {
    { I::kPropertyCount } -> std::convertible_to<std::size_t>;
    { I::own_getset() } -> std::convertible_to<PyGetSetDef*>;
};

template <class I>
constexpr std::size_t property_count() {
    if constexpr (HasProperties<I>) return I::kPropertyCount;
    else return 0;
}

// The attribute table: __dict__, the property rows, the null row. The
// generic getter is the interpreter's, so its address is written when the
// module is loaded, by the static initialiser below; the rest is constant.
template <class I>
struct Getset {
    static inline PyGetSetDef rows[property_count<I>() + 2] = {
        {"__dict__", nullptr, &set_dict<I>, nullptr, nullptr},
    };
    struct Initialiser {
        Initialiser() noexcept {
            rows[0].get = &PyObject_GenericGetDict;
            rows[0].closure = nullptr;
            if constexpr (HasProperties<I>) {
                const PyGetSetDef* own = I::own_getset();
                for (std::size_t i = 0; i < I::kPropertyCount; ++i) rows[1 + i] = own[i];
            }
            rows[property_count<I>() + 1] = PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr};
        }
    };
    static inline const Initialiser initialiser{};
};

// The method table: the interface's own rows, then the nine helpers. There
// are at most as many own rows as call_ members.
template <class I>
struct Methods {
    static inline std::array<PyMethodDef, I::kMethodCount + 10> rows{};
    static inline bool filled = false;

    static PyMethodDef* get() noexcept {
        if (filled) return rows.data();
        std::size_t n = 0;
        for (const PyMethodDef* own = I::own_methods(); own->ml_name != nullptr && n < I::kMethodCount; ++own)
            rows[n++] = *own;
        const PyMethodDef helpers[] = {
            {"_type_of", &iface_type_of<I>, METH_STATIC | METH_NOARGS, nullptr},
            {"_cast_to", &iface_cast_to<I>, METH_STATIC | METH_O, nullptr},
            runtime::interop::kCastFromMethod,
            {"_reinterpret_obj", &iface_reinterpret_obj<I>, METH_STATIC | METH_O, nullptr},
            {"_cast_as", &iface_cast_as<I>, METH_STATIC | METH_O, nullptr},
            {"_is_assignable", &iface_is_assignable<I>, METH_STATIC | METH_O, nullptr},
            {"get_type", &iface_get_type<I>, METH_NOARGS, nullptr},
            {"_mirvex_asserttp", &iface_mirvex_asserttp<I>, METH_CLASS | METH_NOARGS, nullptr},
            {"_mirvex_gettpextrabind", &iface_mirvex_gettpextrabind<I>, METH_STATIC | METH_NOARGS, nullptr},
        };
        for (const PyMethodDef& row : helpers) rows[n++] = row;
        rows[n] = PyMethodDef{nullptr, nullptr, 0, nullptr};
        filled = true;
        return rows.data();
    }
};

#if PY_VERSION_HEX >= 0x030C0000
inline constexpr int kSsizeMember = Py_T_PYSSIZET;
inline constexpr int kReadOnlyMember = Py_READONLY;
#else
inline constexpr int kSsizeMember = T_PYSSIZET;
inline constexpr int kReadOnlyMember = READONLY;
#endif

#if !INKMERE_MANAGED_INTERFACE_DICT
static_assert(offsetof(InterfaceObject, dict) == 2 * sizeof(void*) &&
              offsetof(InterfaceObject, weaklist) == 3 * sizeof(void*));
inline PyMemberDef offset_members[] = {
    {"__dictoffset__", kSsizeMember, offsetof(InterfaceObject, dict), kReadOnlyMember, nullptr},
    {"__weaklistoffset__", kSsizeMember, offsetof(InterfaceObject, weaklist), kReadOnlyMember, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};
#endif

inline constexpr unsigned long kInterfaceFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC
#if PY_VERSION_HEX >= 0x030A0000
                                                 | Py_TPFLAGS_IMMUTABLETYPE
#endif
#if INKMERE_MANAGED_INTERFACE_DICT
                                                 | Py_TPFLAGS_MANAGED_DICT | Py_TPFLAGS_MANAGED_WEAKREF
#endif
    ;

inline void* fn(auto* function) noexcept { return reinterpret_cast<void*>(function); }

}  // namespace detail

// New reference to the heap type of interface I, made from its type
// specification for the running interpreter (with `module` as its module
// from 3.9); null with an error set. Start-up keeps it in I::type.
template <class I>
PyObject* make_interface_type(PyObject* module) noexcept {
    (void)&detail::Getset<I>::initialiser;  // instantiates the static initialiser
    static PyType_Slot slots[] = {
        {Py_tp_dealloc, detail::fn(&interface_dealloc)},
        {Py_tp_repr, detail::fn(&interface_repr<I>)},
        {Py_tp_hash, detail::fn(&interface_hash<I>)},
        {Py_tp_traverse, detail::fn(&interface_traverse)},
        {Py_tp_clear, detail::fn(&interface_clear)},
        {Py_tp_richcompare, detail::fn(&interface_richcompare<I>)},
        {Py_tp_methods, detail::Methods<I>::get()},
        {Py_tp_getset, detail::Getset<I>::rows},
        {Py_tp_init, detail::fn(&interface_init<I>)},
        {Py_tp_new, detail::fn(&interface_new<I>)},
#if PY_VERSION_HEX >= 0x03090000 && !INKMERE_MANAGED_INTERFACE_DICT
        {Py_tp_members, detail::offset_members},
#endif
        {0, nullptr},
    };
    static PyType_Spec spec = {
        I::full_name,
        static_cast<int>(sizeof(InterfaceObject)),
        0,
        static_cast<unsigned int>(detail::kInterfaceFlags),
        slots,
    };
#if PY_VERSION_HEX >= 0x03090000
    return PyType_FromModuleAndSpec(module, &spec, nullptr);
#else
    (void)module;
    PyObject* made = PyType_FromSpecWithBases(&spec, nullptr);
    if (made == nullptr) return nullptr;
    auto* type = reinterpret_cast<PyTypeObject*>(made);
    type->tp_dictoffset = offsetof(InterfaceObject, dict);
    type->tp_weaklistoffset = offsetof(InterfaceObject, weaklist);
    return made;
#endif
}

}  // namespace inkmere::bindings
