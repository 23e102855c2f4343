// Stand-in for ardvel.tolvane: the reflection types Type, Object and Enum.
// The bridge creates their instances through tp_new and stores a handle.
#include "sibling_common.h"

namespace {

using namespace ardvel_standin;

// Only the object header is set here. The three wrapper types are completed by ready_wrapper_type
// in the init function, while version_type is handed to add_versions together with the module.
PyTypeObject version_type = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject type_type = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject object_type = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject enum_type = {PyVarObject_HEAD_INIT(nullptr, 0)};

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "ardvel.tolvane", nullptr, -1, nullptr};

}  // namespace

STANDIN_MODINIT PyInit_tolvane() {
    return guarded_init([]() -> PyObject* {
        Knobs knobs;
        if (!knobs.load("tolvane", {"version", "threshold", "import"})) return nullptr;
        if (import_fails(knobs, "tolvane")) return nullptr;
        // The types are readied before the module object exists, so a failure here has nothing to
        // release. The || chain stops at the first failing call.
        if (ready_wrapper_type(type_type, "ardvel.tolvane.Type", nullptr) < 0 ||
            ready_wrapper_type(object_type, "ardvel.tolvane.Object", nullptr) < 0 ||
            ready_wrapper_type(enum_type, "ardvel.tolvane.Enum", nullptr) < 0) {
            return nullptr;
        }
        PyObject* module = PyModule_Create(&module_def);
        if (module == nullptr) return nullptr;
        // From here on the module is an owned reference, so a failing add must drop it before
        // nullptr is returned.
        if (add_versions(module, version_type, "ardvel.tolvane._ModuleVersionType", knobs, "tolvane") < 0 ||
            add_type(module, "Type", type_type) < 0 || add_type(module, "Object", object_type) < 0 ||
            add_type(module, "Enum", enum_type) < 0) {
            Py_DECREF(module);
            return nullptr;
        }
        return module;
    });
}
