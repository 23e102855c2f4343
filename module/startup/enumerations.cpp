#include "module/startup/enumerations.h"

#include <cstddef>

#include "runtime/errors/errors.h"
#include "runtime/imports/imports.h"
#include "runtime/interop/common.h"
#include "runtime/names/interned_names.h"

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

enum class Kind { kMethod, kClassMethod };

struct Helper {
    PyMethodDef row;
    Kind kind;
};

// The helpers in their fixed order. _type_of, _cast_to, _reinterpret_obj,
// _as_uni_enum, _cast_as, _is_assignable and get_type need the enumeration's
// binding table and are not installed yet.
const Helper kHelpers[] = {
    {runtime::interop::kCastFromMethod, Kind::kMethod},
    {{"_mirvex_asserttp", enum_mirvex_asserttp, METH_NOARGS | METH_CLASS, nullptr}, Kind::kClassMethod},
};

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

// Stores the helpers straight into the class's own dictionary.
bool add_helpers(PyObject* cls) noexcept {
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    for (const Helper& helper : kHelpers) {
        PyMethodDef* row = const_cast<PyMethodDef*>(&helper.row);
        Ref descriptor(helper.kind == Kind::kMethod ? PyDescr_NewMethod(type, row)
                                                    : PyDescr_NewClassMethod(type, row));
        if (!descriptor) return false;
        if (PyDict_SetItemString(type->tp_dict, row->ml_name, descriptor.get()) < 0) {
            runtime::raise_type_init_error_at(-1020, type->tp_name, row->ml_name);
            return false;
        }
    }
    // The dictionary changed behind the attribute cache's back.
    PyType_Modified(type);
    return true;
}

}  // namespace

PyObject* make_enum_type(const EnumRow& row, const char* module_name) noexcept {
    Ref pairs(member_pairs(row));
    if (!pairs) return nullptr;
    Ref base(runtime::import_attr(interned.enum_module,
                                  row.base == EnumBase::kIntFlag ? interned.IntFlag : interned.IntEnum));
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
    if (!add_helpers(cls.get())) return nullptr;
    return cls.release();
}

}  // namespace inkmere::module
