/*
 * Looks up modules, types and callables by name and turns failed lookups into Python errors that
 * name what was sought. A failed import is chained, so the original error stays visible as the
 * cause, while a result of the wrong kind gets a plain TypeError. References sit in Ref objects
 * until the final release(), which lets an early return drop whatever was collected. The remaining
 * functions put values and static types into a module and build a list of directories beside one.
 */
#include "runtime/imports/imports.h"

#include "runtime/errors/errors.h"
#include "runtime/names/interned_names.h"

namespace inkmere::runtime {
namespace {

// A version attribute of a sibling: the record, or null with the ImportError
// for a missing attribute or one that is not a version record (neither is
// chained: they replace the lookup's error).
Ref version_attribute(PyObject* module, PyObject* name, PyObject* attribute, const char* shown_name) {
    Ref found(PyObject_GetAttr(module, attribute));
    if (!found) {
        PyErr_Clear();
        PyErr_Format(PyExc_ImportError,
                     "Unable to import module dependencies. Cannot import the %U module. The %U module found does "
                     "not have '%s' attribute to check version compatibility.",
                     name, name, shown_name);
        return Ref();
    }
    if (as_version_record(found.get()) == nullptr) {
        PyErr_Format(PyExc_ImportError,
                     "Unable to import module dependencies. Cannot import the %U module. The %U module found has a "
                     "'%s' attribute that is not a version record.",
                     name, name, shown_name);
        return Ref();
    }
    return found;
}

}  // namespace

PyObject* import_checked(PyObject* name, const RequiredVersion& required) noexcept {
    Ref module(PyImport_Import(name));
    if (!module) {
        raise_chained(PyExc_ImportError,
                      "Unable to import module dependencies. Cannot import the %U module. The module not found or "
                      "errors occurred while initializing it.",
                      name);
        return nullptr;
    }
    Ref version = version_attribute(module.get(), name, interned.VERSION, "VERSION");
    if (!version) return nullptr;
    // The record belongs to the object that `version` holds, so `version` has to stay alive as
    // long as `found` is read, including in the threshold message further down.
    const VersionRecord& found = *as_version_record(version.get());
    if (compare_version(required, found) > 0) {
        PyErr_Format(PyExc_ImportError,
                     "Unable to import module dependencies. Cannot import the %U module. The %U module found has a "
                     "version ('%U') that is lower than the referenced version of that module ('%i.%i.%i.%i').",
                     name, name, found.text, required[0], required[1], required[2], required[3]);
        return nullptr;
    }
    Ref threshold = version_attribute(module.get(), name, interned.BACKWARD_COMPATIBILITY_THRESHOLD,
                                      "BACKWARD_COMPATIBILITY_THRESHOLD");
    if (!threshold) return nullptr;
    const VersionRecord& lowest = *as_version_record(threshold.get());
    if (compare_version(required, lowest) < 0) {
        PyErr_Format(PyExc_ImportError,
                     "Unable to import module dependencies. Cannot import the %U module. The installed version of "
                     "the module ('%U') is not compatible with the referenced version of the module "
                     "('%i.%i.%i.%i'). The installed version of the module is not compatible with the module "
                     "versions < '%U'.",
                     name, found.text, required[0], required[1], required[2], required[3], lowest.text);
        return nullptr;
    }
    return module.release();
}

namespace {

// The module's attribute, or null with the chained ImportError whose text
// `missing` gives (arguments: attribute name, module name).
Ref import_member(PyObject* module_name, PyObject* attribute_name, const char* missing) {
    // For a dotted name PyImport_Import returns the innermost module, not the top package, so the
    // attribute is looked up where the name points.
    Ref module(PyImport_Import(module_name));
    if (!module) {
        raise_chained(PyExc_ImportError,
                      "Unable to import the specified module %U. The module not found or errors occurred while "
                      "initializing it.",
                      module_name);
        return Ref();
    }
    Ref attribute(PyObject_GetAttr(module.get(), attribute_name));
    if (!attribute) raise_chained(PyExc_ImportError, missing, attribute_name, module_name);
    return attribute;
}

// Callers come here only after a successful lookup, so the TypeError is not chained. Classes with
// a custom metaclass pass too, because PyType_Check accepts instances of any subclass of type.
bool require_type(PyObject* attribute) {
    if (PyType_Check(attribute)) return true;
    PyErr_Format(PyExc_TypeError, "Attribute must be %.200s object, not '%.200s'", PyType_Type.tp_name,
                 Py_TYPE(attribute)->tp_name);
    return false;
}

}  // namespace

PyObject* import_attr(PyObject* module_name, PyObject* type_name) noexcept {
    Ref attribute = import_member(module_name, type_name,
                                  "Unable to import the specified type %U from the module %U. The type not found or "
                                  "errors occurred while initializing it.");
    // The order matters: a null attribute already has its error set, and PyType_Check must not be
    // given null.
    if (!attribute || !require_type(attribute.get())) return nullptr;
    return attribute.release();
}

PyObject* import_callable(PyObject* module_name, PyObject* function_name) noexcept {
    Ref attribute = import_member(module_name, function_name,
                                  "Unable to import the specified function %U from the module %U. The function not "
                                  "found.");
    if (!attribute) return nullptr;
    if (!PyCallable_Check(attribute.get())) {
        PyErr_Format(PyExc_TypeError, "Attribute must be a callable object, not '%.200s'",
                     Py_TYPE(attribute.get())->tp_name);
        return nullptr;
    }
    return attribute.release();
}

// Walks from the outer type inwards: {m, A, B, null} imports A from m, then reads B from A and
// returns B, while {m, A, null} skips the loop and returns A. The first two entries are read
// without a null test, so a path needs at least a module and a type name before its terminator.
PyObject* import_nested_type(PyObject* const* path) noexcept {
    Ref current(import_attr(path[0], path[1]));
    if (!current) return nullptr;
    for (PyObject* const* nested = path + 2; *nested != nullptr; ++nested) {
        Ref inner(PyObject_GetAttr(current.get(), *nested));
        if (!inner) {
            // The cast holds because `current` has passed require_type, either in import_attr or
            // in the previous round.
            raise_chained(PyExc_ImportError, "%s does not contain nested type %U",
                          reinterpret_cast<PyTypeObject*>(current.get())->tp_name, *nested);
            return nullptr;
        }
        if (!require_type(inner.get())) return nullptr;
        current = std::move(inner);
    }
    return current.release();
}

// A null value is accepted and counts as failure, so a caller can pass the result of a constructor
// unchecked. An error already pending is kept; the RuntimeError only fills in when there is none.
int add_owned(PyObject* module, const char* name, PyObject* value) noexcept {
    Ref owned(value);
    if (!owned) {
        if (!PyErr_Occurred()) PyErr_Format(PyExc_RuntimeError, "no value to add as '%s'", name);
        return -1;
    }
    if (PyModule_AddObject(module, name, owned.get()) < 0) return -1;  // steals only on success
    // The module owns the reference now; keeping it in the Ref as well would release it twice.
    owned.release();
    return 0;
}

int ready_and_add_type(PyObject* module, PyTypeObject* type, const char* name) noexcept {
    if (PyType_Ready(type) < 0) {
        raise_type_init_error(-1015, type->tp_name);
        return -1;
    }
    if (add_owned(module, name, new_ref(reinterpret_cast<PyObject*>(type))) < 0) {
        PyModuleDef* definition = PyModule_GetDef(module);
        if (definition == nullptr) PyErr_Clear();
        raise_type_init_error_at(-1014, definition != nullptr ? definition->m_name : PyModule_GetName(module),
                                 type->tp_name);
        return -1;
    }
    return 0;
}

PyObject* build_hook_dirs(PyModuleDef* definition, const char* const* names, size_t count,
                          const char* sub_directory) noexcept {
    PyObject* module = PyState_FindModule(definition);  // borrowed
    // PyState_FindModule can return null without raising, and the interpreter reports a null
    // result with no exception as a SystemError, so one is set here.
    if (module == nullptr) {
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_RuntimeError, "the module '%s' is not initialized", definition->m_name);
        }
        return nullptr;
    }
    Ref file(PyModule_GetFilenameObject(module));
    if (!file) return nullptr;
    Ref os_path(PyImport_Import(interned.os_path_module));
    if (!os_path) {
        raise_chained(PyExc_ImportError,
                      "Unable to import the specified module %U. The module not found or errors occurred while "
                      "initializing it.",
                      interned.os_path_module);
        return nullptr;
    }
    Ref base(PyObject_CallMethodObjArgs(os_path.get(), interned.dirname, file.get(), nullptr));
    if (!base) return nullptr;
    Ref sub(PyUnicode_FromString(sub_directory));
    if (!sub) return nullptr;
    // One slot for the module's own directory plus one per name. For a module file /p/m.so, names
    // {x, y} and sub-directory h, the list becomes /p/h, /p/x/h, /p/y/h.
    Ref list(PyList_New(static_cast<Py_ssize_t>(count) + 1));
    if (!list) return nullptr;
    PyObject* first = PyObject_CallMethodObjArgs(os_path.get(), interned.join, base.get(), sub.get(), nullptr);
    if (first == nullptr) return nullptr;
    // PyList_SET_ITEM steals the reference, which is why the entries are raw pointers and not
    // Refs. Slots not yet filled are null, and list deallocation tolerates that when a later step
    // returns early.
    PyList_SET_ITEM(list.get(), 0, first);
    for (size_t i = 0; i < count; ++i) {
        Ref package(PyUnicode_FromString(names[i]));
        if (!package) return nullptr;
        PyObject* entry =
            PyObject_CallMethodObjArgs(os_path.get(), interned.join, base.get(), package.get(), sub.get(), nullptr);
        if (entry == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i) + 1, entry);
    }
    return list.release();
}

}  // namespace inkmere::runtime
