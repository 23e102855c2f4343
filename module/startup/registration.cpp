#include <array>
#include <cstddef>

#include "bindgen/catalogue.h"
#include "bindings/templates/classes.h"
#include "module/startup/enumerations.h"
#include "module/startup/registrars.h"
#include "module/startup/startup.h"
#include "runtime/convert/sequences.h"
#include "runtime/core/python.h"
#include "runtime/errors/errors.h"
#include "runtime/imports/imports.h"
#include "runtime/interop/registration.h"
#include "runtime/wrappers/wrapper.h"

namespace inkmere::module {

namespace {

using namespace generated;

constexpr int kModuleApiVersion = 1013;
constexpr const char* kPackageName = "ardvel.inkmere";

// The submodules created so far, borrowed (their parents own them), in
// creation order; `entered` of them are in sys.modules.
struct Submodules {
    std::array<PyObject*, kSubmoduleCount> modules{};
    std::size_t entered = 0;

    PyObject* parent_of(PyObject* package, std::size_t parent) const noexcept {
        return parent == kPackageModule ? package : modules[parent];
    }
    const char* name_of(std::size_t index) const noexcept {
        return index == kPackageModule ? kPackageName : kSubmoduleRows[index].definition->m_name;
    }

    // A failed start-up leaves none of the released package's submodules in
    // sys.modules; the pending error is kept.
    void forget() noexcept {
        runtime::PendingError error;
        error.fetch();
        if (PyObject* table = PyImport_GetModuleDict()) {
            for (std::size_t i = 0; i < entered; ++i) {
                const char* name = kSubmoduleRows[i].definition->m_name;
                PyObject* present = PyDict_GetItemString(table, name);
                if (present == modules[i] && PyDict_DelItemString(table, name) < 0) PyErr_Clear();
            }
        }
        entered = 0;
        error.restore();
    }
};

// Creates submodule `index`, attaches it to its parent, sets __package__ (and
// __path__) and enters it into sys.modules under its full name.
bool add_submodule(PyObject* package, Submodules& made, std::size_t index) noexcept {
    const SubmoduleRow& row = kSubmoduleRows[index];
    const char* full_name = row.definition->m_name;
    PyObject* module = PyModule_Create2(row.definition, kModuleApiVersion);
    if (module == nullptr) {
        runtime::raise_module_init_error(-1003, full_name);
        return false;
    }
    if (PyModule_AddObject(made.parent_of(package, row.parent), row.short_name, module) < 0) {
        runtime::raise_module_init_error_at(-1002, made.name_of(row.parent), full_name);
        Py_DECREF(module);
        return false;
    }
    made.modules[index] = module;
    if (runtime::add_owned(module, "__package__", PyUnicode_FromString(row.package)) < 0 ||
        (row.has_path && runtime::add_owned(module, "__path__", PyList_New(0)) < 0)) {
        runtime::raise_module_init_error(-1023, full_name);
        return false;
    }
    // So that `import ardvel.inkmere.saving` and pickling find the module.
    PyObject* table = PyImport_GetModuleDict();
    if (table == nullptr || PyDict_SetItemString(table, full_name, module) < 0) {
        runtime::raise_module_init_error(-1023, full_name);
        return false;
    }
    made.entered = index + 1;
    return true;
}

// Creates enumeration `index`, keeps it and adds it to its module.
bool add_enumeration(PyObject* package, const Submodules& made, std::size_t index) noexcept {
    const EnumRow& row = kEnumRows[index];
    const char* module_name = made.name_of(row.module);
    PyObject* cls = make_enum_type(row, module_name);
    if (cls == nullptr) {
        runtime::raise_type_init_error(-1013, row.full_name);
        return false;
    }
    // A later import after a failed one makes the class anew.
    Py_XSETREF(enum_types[index], runtime::new_ref(cls));
    if (PyModule_AddObject(made.parent_of(package, row.module), row.name, cls) < 0) {
        runtime::raise_type_init_error_at(-1014, module_name, row.name);
        Py_DECREF(cls);
        return false;
    }
    return true;
}

// Readies, marks and adds bound class `index`.
bool add_class(PyObject* package, const Submodules& made, std::size_t index) noexcept {
    const ClassRow& row = kClassRows[index];
    PyTypeObject* type = row.type;
    if (PyType_Ready(type) < 0) {
        runtime::raise_type_init_error(-1015, type->tp_name);
        return false;
    }
    if (!runtime::mark_clr_host_type(type)) {
        runtime::raise_type_init_error(-1016, type->tp_name);
        return false;
    }
    if (!runtime::mark_inline_handle_type(type) || (!row.interface_form && !bindings::note_class_chain_type(type))) {
        runtime::raise_type_init_error(-1022, type->tp_name);
        return false;
    }
    if (row.static_property_count != 0 &&
        register_static_properties(type, row.static_properties, row.static_property_count) < 0)
        return false;
    if (row.mixed_method_count != 0 && register_mixed_methods(type, row.mixed_methods, row.mixed_method_count) < 0)
        return false;
    PyObject* object = runtime::new_ref(reinterpret_cast<PyObject*>(type));
    if (PyModule_AddObject(made.parent_of(package, row.module), row.name, object) < 0) {
        runtime::raise_type_init_error_at(-1014, made.name_of(row.module), type->tp_name);
        Py_DECREF(object);
        return false;
    }
    // Only the array types that some parameter takes are known to a converter.
    if (row.sequence_check != nullptr) runtime::register_sequence_wrapper_type(type, row.sequence_check);
    return true;
}

// Makes interface `index` from its type specification, keeps it and adds it.
bool add_interface(PyObject* package, const Submodules& made, std::size_t index) noexcept {
    const InterfaceRow& row = kInterfaceRows[index];
    PyObject* module = made.parent_of(package, row.module);
    PyObject* type = row.make(module);
    if (type == nullptr) {
        runtime::raise_type_init_error(-1015, row.full_name);
        return false;
    }
    // A later import after a failed one makes the type anew.
    PyTypeObject* previous = *row.slot;
    *row.slot = reinterpret_cast<PyTypeObject*>(runtime::new_ref(type));
    Py_XDECREF(reinterpret_cast<PyObject*>(previous));
    if (PyModule_AddObject(module, row.name, type) < 0) {
        runtime::raise_type_init_error_at(-1014, made.name_of(row.module), row.full_name);
        Py_DECREF(type);
        return false;
    }
    return true;
}

bool add_type(PyObject* package, const Submodules& made, const TypeRow& row) noexcept {
    switch (row.kind) {
        case TypeRowKind::kEnum: return add_enumeration(package, made, row.index);
        case TypeRowKind::kClass: return add_class(package, made, row.index);
        case TypeRowKind::kInterface: return add_interface(package, made, row.index);
    }
    return false;
}

}  // namespace

int register_submodules_and_types(PyObject* package) noexcept {
    Submodules made;
    for (std::size_t i = 0; i < kSubmoduleCount; ++i) {
        if (!add_submodule(package, made, i)) {
            made.forget();
            return -1;
        }
    }
    if (runtime::interop::register_interop_types(made.modules[kSub__wrpgen__interop]) < 0) {
        made.forget();
        return -1;
    }
    for (std::size_t i = 0; i < kTypeRowCount; ++i) {
        if (!add_type(package, made, kTypeRows[i])) {
            made.forget();
            return -1;
        }
    }
    return 0;
}

}  // namespace inkmere::module
