#include "module/startup/startup.h"

#include <initializer_list>

#include "runtime/core/python.h"
#include "runtime/errors/errors.h"
#include "runtime/interop/registration.h"

namespace inkmere::module {

namespace {

PyModuleDef wrpgen_definition = {
    PyModuleDef_HEAD_INIT, "ardvel.inkmere._wrpgen", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr,
};
PyModuleDef interop_definition = {
    PyModuleDef_HEAD_INIT, "ardvel.inkmere._wrpgen._interop", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr,
};

struct Submodule {
    PyModuleDef* definition;
    const char* short_name;
    const char* package;  // __package__
};

// Creates a submodule, attaches it to `parent` (which then owns it) and enters
// it into sys.modules under its full name; the borrowed module, or null with
// the start-up error raised.
PyObject* add_submodule(PyObject* parent, const char* parent_name, const Submodule& row) noexcept {
    const char* full_name = row.definition->m_name;
    PyObject* module = PyModule_Create(row.definition);
    if (module == nullptr) {
        runtime::raise_module_init_error(-1003, full_name);
        return nullptr;
    }
    if (PyModule_AddObject(parent, row.short_name, module) < 0) {
        runtime::raise_module_init_error_at(-1002, parent_name, full_name);
        Py_DECREF(module);
        return nullptr;
    }
    if (PyModule_AddStringConstant(module, "__package__", row.package) < 0) {
        runtime::raise_module_init_error(-1023, full_name);
        return nullptr;
    }
    // So that `import ardvel.inkmere._wrpgen._interop` finds the module.
    PyObject* modules = PyImport_GetModuleDict();
    if (modules == nullptr || PyDict_SetItemString(modules, full_name, module) < 0) {
        runtime::raise_module_init_error(-1023, full_name);
        return nullptr;
    }
    return module;
}

// Removes the submodules' entries from sys.modules, keeping the pending error.
void forget_submodules(std::initializer_list<PyModuleDef*> definitions) noexcept {
    runtime::PendingError error;
    error.fetch();
    if (PyObject* modules = PyImport_GetModuleDict()) {
        for (PyModuleDef* definition : definitions) {
            if (PyDict_DelItemString(modules, definition->m_name) < 0) PyErr_Clear();
        }
    }
    error.restore();
}

}  // namespace

// Only the submodules that hold the runtime's own types exist in this build;
// the bound classes, interfaces and enumerations come with their namespaces.
int register_submodules_and_types(PyObject* package) noexcept {
    PyObject* wrpgen = add_submodule(package, "ardvel.inkmere", {&wrpgen_definition, "_wrpgen", "ardvel.inkmere"});
    PyObject* interop = wrpgen == nullptr ? nullptr
                                          : add_submodule(wrpgen, wrpgen_definition.m_name,
                                                          {&interop_definition, "_interop", "ardvel.inkmere._wrpgen"});
    if (interop != nullptr && runtime::interop::register_interop_types(interop) == 0) return 0;
    // A failed start-up leaves no submodule of the released package behind.
    forget_submodules({&interop_definition, &wrpgen_definition});
    return -1;
}

}  // namespace inkmere::module
