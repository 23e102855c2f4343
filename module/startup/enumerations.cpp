#include "module/startup/enumerations.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "module/startup/enum_bindings.h"

#include "runtime/errors/errors.h"
#include "runtime/imports/imports.h"
#include "runtime/interop/common.h"
#include "runtime/names/interned_names.h"
#include "runtime/siblings/marshal.h"
#include "runtime/siblings/sindle_api.h"
#include "runtime/wrappers/wrapper.h"

namespace inkmere::module {
namespace {

using runtime::Ref;
using runtime::interned;

// The class itself answers Ellipsis; anything else that reaches the
// descriptor (a Python subclass of a member-less enumeration) False. The
// class is the one whose own dictionary holds the descriptor bound to it.
PyObject* enum_mirvex_asserttp(PyObject* cls, PyObject*) noexcept {
    PyObject* answer = Py_False;
    if (PyType_Check(cls)) {
        PyObject* own = PyDict_GetItem(reinterpret_cast<PyTypeObject*>(cls)->tp_dict, interned.mirvex_asserttp);
        if (own != nullptr && Py_TYPE(own) == &PyClassMethodDescr_Type &&
            reinterpret_cast<PyDescrObject*>(own)->d_type == reinterpret_cast<PyTypeObject*>(cls)) {
            answer = Py_Ellipsis;
        }
    }
    return runtime::new_ref(answer);
}

// ---- the enumeration form of the type helpers ----------------------------------

PyObject* cast_result(int32_t status, PyObject* object) noexcept {
    if (runtime::sindle_api.cast_result == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "no cast results: ardvel.sindle is not imported");
        return nullptr;
    }
    return runtime::sindle_api.cast_result(status, object);
}

// The tail of _cast_to and _cast_as: the out value as a member, handed to the
// cast-result builder with the status.
PyObject* value_cast_result(EnumIndex index, int32_t status, int32_t value) noexcept {
    if (status == -1 && PyErr_Occurred() != nullptr) return nullptr;
    if (status == 0) return cast_result(0, nullptr);
    Ref member(enum_member(index, value));
    if (!member) return nullptr;
    return cast_result(status, member.get());
}

template <typename Fn>
Fn slot(EnumIndex index, EnumSlot which) {
    return enum_bindings(index).slot<Fn>(which);  // built by the readiness check already
}

// The enumerations whose .NET values are unsigned bytes pass them as such.
using EnumCastToU8Fn = int32_t (*)(const ObjectRef* obj, uint8_t* out);
using EnumByHandleU8Fn = int32_t (*)(NetHandle obj, uint8_t* out);
using EnumToHandleU8Fn = int32_t (*)(uint8_t value, NetHandle* out);

bool byte_width(EnumIndex index) noexcept { return generated::kEnumRows[index].byte_width; }

// A by-handle helper's out value, in either width.
int32_t by_handle(EnumIndex index, EnumSlot which, NetHandle handle, int32_t* value) noexcept {
    if (!byte_width(index)) return slot<EnumByHandleFn>(index, which)(handle, value);
    uint8_t byte = 0;
    const int32_t status = slot<EnumByHandleU8Fn>(index, which)(handle, &byte);
    *value = byte;
    return status;
}

PyObject* type_of(EnumIndex index) noexcept {
    if (check_type_state_enum(index)) return nullptr;
    NetHandle out = nullptr;
    const int32_t status = slot<EnumTypeOfFn>(index, kEnumTypeOf)(&out);
    return runtime::interop::type_of_result(status, out);
}

PyObject* cast_to(EnumIndex index, PyObject* obj) noexcept {
    if (check_type_state_enum(index)) return nullptr;
    runtime::CallKeep keep;
    ObjectRef ref{0, nullptr};
    if (!runtime::convert_ref_or_none(obj, &ref)) return cast_result(0, nullptr);
    int32_t value = 0;
    int32_t status = 0;
    if (byte_width(index)) {
        uint8_t byte = 0;
        status = slot<EnumCastToU8Fn>(index, kEnumCastTo)(&ref, &byte);
        value = byte;
    } else {
        status = slot<EnumCastToFn>(index, kEnumCastTo)(&ref, &value);
    }
    return value_cast_result(index, status, value);
}

PyObject* cast_as(EnumIndex index, PyObject* obj) noexcept {
    runtime::CallKeep keep;
    if (check_type_state_enum(index)) return nullptr;
    NetHandle handle = nullptr;
    if (!runtime::handle_of(obj, &handle)) return cast_result(0, nullptr);
    int32_t value = 0;
    const int32_t status = by_handle(index, kEnumCastAs, handle, &value);
    return value_cast_result(index, status, value);
}

PyObject* is_assignable(EnumIndex index, PyObject* obj) noexcept {
    runtime::CallKeep keep;
    if (check_type_state_enum(index)) return nullptr;
    NetHandle handle = nullptr;
    if (!runtime::handle_of(obj, &handle)) Py_RETURN_FALSE;
    const int32_t yes = slot<EnumIsAssignableFn>(index, kEnumIsAssignable)(handle);
    if (PyErr_Occurred() != nullptr) return nullptr;
    return runtime::new_ref(yes != 0 ? Py_True : Py_False);
}

PyObject* reinterpret_obj(EnumIndex index, PyObject* obj) noexcept {
    if (check_type_state_enum(index)) return nullptr;
    NetHandle handle = nullptr;
    if (!runtime::interop::reinterpret_argument(obj, &handle)) return nullptr;
    int32_t value = 0;
    const int32_t status = by_handle(index, kEnumReInterpretObj, handle, &value);
    if (status == 0 && PyErr_Occurred() != nullptr) return nullptr;
    Ref number(PyLong_FromLong(value));
    if (!number) return nullptr;
    // The class decides: a member, a combination of flags, or ValueError.
    return PyObject_CallFunctionObjArgs(generated::enum_types[index], number.get(), nullptr);
}

// The .NET handle that a member's value maps to through `which`; a wrapped
// result by `wrap`.
PyObject* value_to_handle(EnumIndex index, PyObject* self, EnumSlot which, PyObject* (*wrap)(NetHandle)) noexcept {
    if (check_type_state_enum(index)) return nullptr;
    NetHandle out = nullptr;
    int32_t status = 0;
    if (byte_width(index)) {
        // A value past a byte would reach .NET as another set of flags.
        const unsigned long value = PyLong_AsUnsignedLong(self);
        if (value == static_cast<unsigned long>(-1) && PyErr_Occurred() != nullptr) return nullptr;
        if (value > 0xFF) {
            PyErr_Format(PyExc_OverflowError, "value '%lu' is out of the UINT8 range", value);
            return nullptr;
        }
        status = slot<EnumToHandleU8Fn>(index, which)(static_cast<uint8_t>(value), &out);
    } else {
        const long value = PyLong_AsLong(self);
        if (value == -1 && PyErr_Occurred() != nullptr) return nullptr;
        status = slot<EnumToHandleFn>(index, which)(static_cast<int32_t>(value), &out);
    }
    if (status == 0 && PyErr_Occurred() != nullptr) {
        runtime::release_handle(out);
        return nullptr;
    }
    return wrap(out);
}

PyObject* as_uni_enum(EnumIndex index, PyObject* self) noexcept {
    return value_to_handle(index, self, kEnumAsUniEnum, runtime::wrap_Enum);
}

PyObject* get_type(EnumIndex index, PyObject* self) noexcept {
    if (reinterpret_cast<PyObject*>(Py_TYPE(self)) != generated::enum_types[index]) {
        PyErr_SetString(PyExc_NotImplementedError, "get_type method should be implemented in subclasses");
        return nullptr;
    }
    return value_to_handle(index, self, kEnumGetType, runtime::wrap_Type);
}

enum class Kind { kMethod, kClassMethod };

// The helpers of enumeration I in their fixed order, with the descriptor kind
// each is stored as. The method records carry their calling forms; the class
// method descriptors hand every one of them the class.
template <std::size_t I>
struct EnumHelpers {
    static constexpr EnumIndex kIndex = static_cast<EnumIndex>(I);
    static PyObject* type_of(PyObject*, PyObject*) noexcept { return module::type_of(kIndex); }
    static PyObject* cast_to(PyObject*, PyObject* obj) noexcept { return module::cast_to(kIndex, obj); }
    static PyObject* reinterpret_obj(PyObject*, PyObject* obj) noexcept {
        return module::reinterpret_obj(kIndex, obj);
    }
    static PyObject* as_uni_enum(PyObject* self, PyObject*) noexcept { return module::as_uni_enum(kIndex, self); }
    static PyObject* cast_as(PyObject*, PyObject* obj) noexcept { return module::cast_as(kIndex, obj); }
    static PyObject* is_assignable(PyObject*, PyObject* obj) noexcept { return module::is_assignable(kIndex, obj); }
    static PyObject* get_type(PyObject* self, PyObject*) noexcept { return module::get_type(kIndex, self); }

    static inline PyMethodDef rows[] = {
        {"_type_of", type_of, METH_NOARGS | METH_STATIC, nullptr},
        {"_cast_to", cast_to, METH_O | METH_STATIC, nullptr},
        runtime::interop::kCastFromMethod,
        {"_reinterpret_obj", reinterpret_obj, METH_O | METH_STATIC, nullptr},
        {"_as_uni_enum", as_uni_enum, METH_NOARGS, nullptr},
        {"_cast_as", cast_as, METH_O | METH_STATIC, nullptr},
        {"_is_assignable", is_assignable, METH_O | METH_STATIC, nullptr},
        {"get_type", get_type, METH_NOARGS, nullptr},
        {"_mirvex_asserttp", enum_mirvex_asserttp, METH_NOARGS | METH_CLASS, nullptr},
    };
};

constexpr Kind kHelperKinds[] = {
    Kind::kClassMethod, Kind::kClassMethod, Kind::kMethod, Kind::kClassMethod, Kind::kMethod,
    Kind::kClassMethod, Kind::kClassMethod, Kind::kMethod, Kind::kClassMethod,
};
constexpr std::size_t kHelperCount = std::size(kHelperKinds);
static_assert(std::size(EnumHelpers<0>::rows) == kHelperCount);

template <std::size_t... I>
constexpr std::array<PyMethodDef*, generated::kEnumCount> helper_rows(std::index_sequence<I...>) {
    return {EnumHelpers<I>::rows...};
}
const std::array<PyMethodDef*, generated::kEnumCount> kHelperRows =
    helper_rows(std::make_index_sequence<generated::kEnumCount>{});

// (NAME, value) pairs in table order; null with an error set.
PyObject* member_pairs(const EnumRow& row) noexcept {
    Ref pairs(PyTuple_New(static_cast<Py_ssize_t>(row.count)));
    if (!pairs) return nullptr;
    for (std::size_t i = 0; i < row.count; ++i) {
        Ref name(PyUnicode_FromString(row.members[i].name));
        Ref value(PyLong_FromLongLong(row.members[i].value));
        if (!name || !value) return nullptr;
        PyObject* pair = PyTuple_Pack(2, name.get(), value.get());
        if (pair == nullptr) return nullptr;
        PyTuple_SET_ITEM(pairs.get(), static_cast<Py_ssize_t>(i), pair);
    }
    return pairs.release();
}

// Stores the helpers straight into the class's own dictionary, each under
// its descriptor's own (interned) name.
bool add_helpers(PyObject* cls, EnumIndex index) noexcept {
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    PyMethodDef* rows = kHelperRows[index];
    for (std::size_t i = 0; i < kHelperCount; ++i) {
        PyMethodDef* row = &rows[i];
        Ref descriptor(kHelperKinds[i] == Kind::kMethod ? PyDescr_NewMethod(type, row)
                                                        : PyDescr_NewClassMethod(type, row));
        if (!descriptor) return false;
        PyObject* name = PyDescr_NAME(descriptor.get());
        if (PyDict_SetItem(type->tp_dict, name, descriptor.get()) < 0) {
            runtime::raise_type_init_error_at(-1020, type->tp_name, row->ml_name);
            return false;
        }
    }
    // The dictionary changed behind the attribute cache's back.
    PyType_Modified(type);
    return true;
}

// The base class, fetched anew for every enumeration: from the enum module
// in sys.modules when it is there and has it, else through the full import
// (which also gives the errors).
PyObject* enum_base(EnumBase which) noexcept {
    PyObject* name = which == EnumBase::kIntFlag ? interned.IntFlag : interned.IntEnum;
    if (Ref module{PyImport_GetModule(interned.enum_module)}) {
        Ref base(PyObject_GetAttr(module.get(), name));
        if (base && PyType_Check(base.get())) return base.release();
    }
    PyErr_Clear();
    return runtime::import_attr(interned.enum_module, name);
}

}  // namespace

PyObject* make_enum_type(const EnumRow& row, const char* module_name) noexcept {
    Ref pairs(member_pairs(row));
    if (!pairs) return nullptr;
    Ref base(enum_base(row.base));
    if (!base) return nullptr;
    Ref args(Py_BuildValue("(sO)", row.name, pairs.get()));
    if (!args) return nullptr;
    // The submodule as module, so that __module__, repr and pickling are right.
    Ref kwargs(Py_BuildValue("{ss}", "module", module_name));
    if (!kwargs) return nullptr;
    Ref cls(PyObject_Call(base.get(), args.get(), kwargs.get()));
    if (!cls) return nullptr;
    if (!PyType_Check(cls.get())) {
        PyErr_Format(PyExc_TypeError, "%s did not make a class", row.full_name);
        return nullptr;
    }
    const auto index = static_cast<EnumIndex>(&row - generated::kEnumRows.data());
    if (!add_helpers(cls.get(), index)) return nullptr;
    return cls.release();
}

}  // namespace inkmere::module
