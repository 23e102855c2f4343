// The module's only export and its start-up sequence.
#include "module/names/generated_names.h"
#include "module/startup/startup.h"
#include "bindgen/catalogue.h"
#include "runtime/callbacks/registration.h"
#include "runtime/callbacks/tables.h"
#include "runtime/descriptors/descriptors.h"
#include "runtime/errors/errors.h"
#include "runtime/imports/imports.h"
#include "runtime/names/interned_names.h"
#include "runtime/siblings/marshal.h"
#include "runtime/version/module_version.h"

#include <iterator>

#include "inkmere/contract/exchange.h"

namespace inkmere::module {
namespace {

using runtime::Ref;

constexpr const char* kPackageName = "ardvel.inkmere";

#ifndef INKMERE_INTERPRETER_FROZEN
#define INKMERE_INTERPRETER_FROZEN 0
#endif
constexpr Py_ssize_t kInterpreterFrozen = INKMERE_INTERPRETER_FROZEN;
constexpr int kModuleApiVersion = 1013;

constexpr const char* kHookPackages[] = {"inkmere", "tolvane", "pravik", "sindle", "velmor"};

PyObject* get_pyinstaller_hook_dirs(PyObject*, PyObject*) noexcept {
    return runtime::build_hook_dirs(&package_definition, kHookPackages, std::size(kHookPackages), "__pyinstaller");
}

PyMethodDef package_methods[] = {
    {"get_pyinstaller_hook_dirs", get_pyinstaller_hook_dirs, METH_NOARGS,
     "Function required by PyInstaller. Returns paths to module\n"
     "PyInstaller hooks. Not intended to be called explicitly.\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// Start-up makes some ten thousand type dictionaries, descriptors and
// enumeration members, none of them garbage; the collector would walk the
// growing heap again and again while they are made. It is paused for the
// start-up and left as it was found.
//
// Resumed as it is, the collector would at once scan all of them in its
// youngest generation, only to move them on. A start-up that succeeded
// puts what the collector tracks into its oldest generation instead
// (gc.freeze, then gc.unfreeze), where it is tracked and scanned by full
// collections as before; not when a program keeps objects frozen. Some
// interpreters freeze objects of their own before any program runs (3.12:
// its immortal tuples); that count, read off the interpreter at build time,
// is not a program's.
class CollectorPause {
public:
    CollectorPause() noexcept {
#if PY_VERSION_HEX >= 0x030A0000
        was_enabled_ = PyGC_Disable() == 1;
#else
        gc_ = Ref(PyImport_ImportModule("gc"));
        if (gc_) {
            Ref enabled(PyObject_CallMethod(gc_.get(), "isenabled", nullptr));
            was_enabled_ = enabled && PyObject_IsTrue(enabled.get()) == 1;
            if (was_enabled_) {
                Ref done(PyObject_CallMethod(gc_.get(), "disable", nullptr));
            }
        }
        PyErr_Clear();  // without the pause start-up is only slower
#endif
    }
    ~CollectorPause() {
        if (!was_enabled_) return;
#if PY_VERSION_HEX >= 0x030A0000
        PyGC_Enable();
#else
        // A failed start-up leaves its error pending; the call must not see it.
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        Ref done(PyObject_CallMethod(gc_.get(), "enable", nullptr));
        PyErr_Clear();
        PyErr_Restore(type, value, traceback);
#endif
    }
    CollectorPause(const CollectorPause&) = delete;
    CollectorPause& operator=(const CollectorPause&) = delete;

    // After a successful start-up, with no error pending.
    void settle() noexcept {
        if (!was_enabled_) return;
#if PY_VERSION_HEX >= 0x030A0000
        Ref gc(PyImport_ImportModule("gc"));
#else
        Ref gc = Ref::borrow(gc_.get());
#endif
        if (gc) {
            Ref frozen(PyObject_CallMethod(gc.get(), "get_freeze_count", nullptr));
            const Py_ssize_t count = frozen && PyLong_Check(frozen.get()) ? PyLong_AsSsize_t(frozen.get()) : -1;
            if (count == 0 || count == kInterpreterFrozen) {
                Ref done(PyObject_CallMethod(gc.get(), "freeze", nullptr));
                if (done) Ref again(PyObject_CallMethod(gc.get(), "unfreeze", nullptr));
            }
        }
        PyErr_Clear();  // without it the collector scans them once more, nothing else
    }

private:
    bool was_enabled_ = false;
#if PY_VERSION_HEX < 0x030A0000
    Ref gc_;
#endif
};

PyObject* fail(int32_t code) noexcept {
    runtime::raise_module_load_error(kPackageName, code);
    return nullptr;
}

PyObject* start() noexcept {
    CollectorPause pause;
    if (!runtime::intern_runtime_names() || !intern_generated_names()) {
        runtime::raise_chained(PyExc_ImportError,
                               "One or more errors occurred while loading the module '%s' (the interned names "
                               "cannot be created)",
                               kPackageName);
        return nullptr;
    }
    if (import_sibling_modules() < 0) return fail(-1009);
    if (import_sindle() < 0) return fail(-1008);
    runtime::install_dispatchers(generated::kDispatcherRows, generated::kDispatcherRowCount);
    runtime::install_element_accessors(generated::kElementAccessorRows, generated::kElementAccessorRowCount);
    runtime::install_parameter_classes(generated::kParameterClassRows, generated::kParameterClassRowCount);
    runtime::install_value_classes(generated::kValueClassRows, generated::kValueClassRowCount);
    if (runtime::start_host_and_register(contract::kInteropAssembly, false, "ardvel") < 0) return fail(-1007);

    Ref package(PyModule_Create2(&package_definition, kModuleApiVersion));
    if (!package) {
        runtime::raise_module_init_error(-1003, kPackageName);
        return nullptr;
    }
    if (runtime::ready_and_add_type(package.get(), &runtime::FieldDescrType, "_FieldDescrType") < 0 ||
        runtime::ready_and_add_type(package.get(), &runtime::MixMethodDescrType, "_MixMethodDescrType") < 0) {
        return nullptr;
    }
    if (runtime::ready_and_add_type(package.get(), &runtime::ModuleVersionType, "_ModuleVersionType") < 0) {
        return fail(-1004);
    }
    if (runtime::add_owned(package.get(), "VERSION", runtime::new_module_version(26, 10, 0, 0, "26.10.0.0")) < 0) {
        return fail(-1001);
    }
    if (runtime::add_owned(package.get(), "_BACKWARD_COMPATIBILITY_THRESHOLD",
                           runtime::new_module_version(22, 6, 0, 0, "22.6.0.0")) < 0) {
        return fail(-1019);
    }
    if (runtime::add_owned(package.get(), "__package__", PyUnicode_FromString(kPackageName)) < 0 ||
        runtime::add_owned(package.get(), "__path__", PyList_New(0)) < 0) {
        runtime::raise_module_init_error(-1023, kPackageName);
        return nullptr;
    }
    if (register_submodules_and_types(package.get()) < 0) return nullptr;
    pause.settle();
    return package.release();
}

}  // namespace

// Single-phase initialisation: all state lives in process-wide statics.
PyModuleDef package_definition = {
    PyModuleDef_HEAD_INIT,
    kPackageName,
    nullptr,
    -1,
    package_methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

void incref_object(PyObject* object) noexcept { Py_INCREF(object); }
void decref_object(PyObject* object) noexcept { Py_DECREF(object); }

}  // namespace inkmere::module

// PyMODINIT_FUNC carries default visibility only from CPython 3.9 on.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit_inkmere(void) {
    return inkmere::runtime::guarded<PyObject*>(nullptr, [] { return inkmere::module::start(); });
}
