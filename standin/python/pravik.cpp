// Stand-in for ardvel.pravik: the drawing types. Besides the wrapper layout
// they answer _mirvex_gettpextrabind and _mirvex_gettpextratie with sindle
// safe handles holding fixed tokens (see README.md).
#include "sibling_common.h"

#include <cstring>

namespace {

using namespace ardvel_standin;

// This count sizes the name arrays and the type array below, which share one index. An entry must
// sit at the same position in each of them, and that position also goes into the token, so
// reordering the types changes their tokens.
constexpr int kTypeCount = 7;
constexpr const char* kTypeNames[kTypeCount] = {"Color", "Size", "SizeF", "Point", "PointF", "Rectangle", "RectangleF"};
constexpr const char* kFullNames[kTypeCount] = {
    "ardvel.pravik.Color",  "ardvel.pravik.Size",      "ardvel.pravik.SizeF",     "ardvel.pravik.Point",
    "ardvel.pravik.PointF", "ardvel.pravik.Rectangle", "ardvel.pravik.RectangleF"};

// Tokens: 0x70720000 + 0x100 * index, plus 1 for bind and 2 for tie.
constexpr uintptr_t kTokenBase = 0x70720000;
// For Point, index 3, bind gives 0x70720000 + 0x300 + 1 = 0x70720301 and tie gives 0x70720302. The
// top 16 bits stay zero, so standin_release_owned leaves a token alone when its safe handle goes.
uintptr_t bind_token(int index) { return kTokenBase + 0x100 * static_cast<uintptr_t>(index) + 1; }
uintptr_t tie_token(int index) { return kTokenBase + 0x100 * static_cast<uintptr_t>(index) + 2; }

PyTypeObject version_type = {PyVarObject_HEAD_INIT(nullptr, 0)};
#define STANDIN_TYPE {PyVarObject_HEAD_INIT(nullptr, 0)}
PyTypeObject types[kTypeCount] = {STANDIN_TYPE, STANDIN_TYPE, STANDIN_TYPE, STANDIN_TYPE,
                                  STANDIN_TYPE, STANDIN_TYPE, STANDIN_TYPE};
#undef STANDIN_TYPE

// What the two class methods answer: "" (a safe handle with the token),
// "int", "null" (a safe handle holding null) or "raise".
std::string bind_mode, tie_mode;

// Subclasses count as their base, so a Python class derived from Size answers with index 1. The
// wrapper types do not derive from one another, which makes the first match unambiguous; -1 means
// none matched, with no Python error set.
int index_of(PyObject* cls) {
    for (int i = 0; i < kTypeCount; ++i) {
        if (PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(cls), &types[i])) return i;
    }
    return -1;
}

// Returns a new reference, or null with the Python error pending, for instance when sindle was
// imported without its capsule.
PyObject* new_safe_handle(void* handle) {
    PyObject* sindle = PyImport_ImportModule("ardvel.sindle");
    if (sindle == nullptr) return nullptr;
    PyObject* capsule = PyObject_GetAttrString(sindle, "_C_APIF");
    Py_DECREF(sindle);
    if (capsule == nullptr) return nullptr;
    auto** table = static_cast<void**>(PyCapsule_GetPointer(capsule, inkmere::contract::kSindleCapsule));
    // The capsule can go before the table is used: it has no destructor, and the table it points
    // to is a static array inside sindle.
    Py_DECREF(capsule);
    if (table == nullptr) return nullptr;
    auto make = reinterpret_cast<inkmere::contract::SindleNewSafeHandleFn>(table[inkmere::contract::kSindleNewSafeHandle]);
    return make(handle);
}

// The injected answers come before the class lookup, so they do not depend on cls. Only the normal
// answer needs the index, which the token function turns into the value to wrap.
PyObject* extra_handle(PyObject* cls, const std::string& mode, const char* method, uintptr_t (*token)(int)) {
    if (mode == "int") return PyLong_FromLong(42);
    if (mode == "raise") {
        PyErr_Format(PyExc_RuntimeError, "ardvel.pravik: %s refused (%s)", method, kKnobVariable);
        return nullptr;
    }
    if (mode == "null") return new_safe_handle(nullptr);
    int index = index_of(cls);
    if (index < 0) {
        PyErr_SetString(PyExc_TypeError, "not a pravik type");
        return nullptr;
    }
    return new_safe_handle(reinterpret_cast<void*>(token(index)));
}

PyObject* gettpextrabind(PyObject* cls, PyObject*) {
    return extra_handle(cls, bind_mode, "_mirvex_gettpextrabind", bind_token);
}

PyObject* gettpextratie(PyObject* cls, PyObject*) {
    return extra_handle(cls, tie_mode, "_mirvex_gettpextratie", tie_token);
}

// One method table serves every drawing type. METH_CLASS passes the class in place of an instance,
// and that class is how extra_handle tells the types apart.
PyMethodDef methods[] = {
    {"_mirvex_gettpextrabind", as_cfunction(gettpextrabind), METH_NOARGS | METH_CLASS, nullptr},
    {"_mirvex_gettpextratie", as_cfunction(gettpextratie), METH_NOARGS | METH_CLASS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// {"Color": (bind token, tie token), ...} for tests.
PyObject* token_table() {
    PyObject* dict = PyDict_New();
    if (dict == nullptr) return nullptr;
    for (int i = 0; i < kTypeCount; ++i) {
        PyObject* pair = Py_BuildValue("(KK)", static_cast<unsigned long long>(bind_token(i)),
                                       static_cast<unsigned long long>(tie_token(i)));
        // PyDict_SetItemString takes its own reference, so the pair is released here on failure
        // and after the insert on success.
        if (pair == nullptr || PyDict_SetItemString(dict, kTypeNames[i], pair) < 0) {
            Py_XDECREF(pair);
            Py_DECREF(dict);
            return nullptr;
        }
        Py_DECREF(pair);
    }
    return dict;
}

// The size of -1 says that the module keeps its state in globals, here the modes and the static
// types.
PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "ardvel.pravik", nullptr, -1, nullptr};

}  // namespace

STANDIN_MODINIT PyInit_pravik() {
    return guarded_init([]() -> PyObject* {
        Knobs knobs;
        if (!knobs.load("pravik", {"version", "threshold", "import", "bind", "tie"})) return nullptr;
        if (import_fails(knobs, "pravik")) return nullptr;
        // Each call also clears its mode when the knob is absent, and a value outside the list
        // fails the import with ValueError.
        if (!knob_choice(knobs, "pravik", "bind", {"int", "null", "raise"}, bind_mode) ||
            !knob_choice(knobs, "pravik", "tie", {"int", "null", "raise"}, tie_mode)) {
            return nullptr;
        }
        for (int i = 0; i < kTypeCount; ++i) {
            if (ready_wrapper_type(types[i], kFullNames[i], methods) < 0) return nullptr;
        }
        PyObject* module = PyModule_Create(&module_def);
        if (module == nullptr) return nullptr;
        // The && chain stops at the first failure with that error still pending. A null from
        // token_table reaches add_owned, which reports it as -1.
        bool ok = add_versions(module, version_type, "ardvel.pravik._ModuleVersionType", knobs, "pravik") == 0 &&
                  add_owned(module, "_EXTRA_HANDLE_TOKENS", token_table()) == 0;
        for (int i = 0; ok && i < kTypeCount; ++i) ok = add_type(module, kTypeNames[i], types[i]) == 0;
        if (!ok) {
            Py_DECREF(module);
            return nullptr;
        }
        return module;
    });
}
