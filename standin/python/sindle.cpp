// Stand-in for ardvel.sindle: object-lifetime support. Exports the capsule
// "ardvel.sindle._C_APIF" with the cast-result builder and the safe handles.
#include "sibling_common.h"

namespace {

using namespace ardvel_standin;
using inkmere::contract::SafeHandleObject;

PyTypeObject version_type = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject cast_result_type = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject safe_handle_type = {PyVarObject_HEAD_INIT(nullptr, 0)};

// Written once by the module initialiser and read by sindle_new_safe_handle. SafeHandle(...)
// called from Python goes through safe_new and ignores it.
bool safe_handle_fails = false;  // sindle.safehandle=fail

// --- CastResult: what every _cast_to, _cast_as and _cast_from returns -----
//
// A status and an object. Truth and `success` say whether the cast took place
// (status non-zero); as a sequence it is (success, value), so
// `ok, obj = T._cast_to(x)` works.
struct CastResult {
    PyObject_HEAD
    int32_t status;
    PyObject* value;  // owned, never null (None when the cast gave nothing)
};

CastResult* as_cast(PyObject* o) { return reinterpret_cast<CastResult*>(o); }

// Untracking comes first so that the collector cannot visit an object that is half torn down.
// PyType_Ready fills tp_free with the collector's own free function, which matches
// PyObject_GC_New.
void cast_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    Py_CLEAR(as_cast(self)->value);
    Py_TYPE(self)->tp_free(self);
}

// The value can be any Python object, including one that leads back to this result, so the
// collector must see it to find such cycles.
int cast_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(as_cast(self)->value);
    return 0;
}

// Leaves value null until deallocation, the one state in which the field holds no object;
// cast_value covers it by answering None.
int cast_clear(PyObject* self) {
    Py_CLEAR(as_cast(self)->value);
    return 0;
}

// Returns a new reference, which callers either pass on or release.
PyObject* cast_value(PyObject* self) {
    PyObject* v = as_cast(self)->value;
    if (v == nullptr) v = Py_None;
    Py_INCREF(v);
    return v;
}

PyObject* cast_get_success(PyObject* self, void*) { return PyBool_FromLong(as_cast(self)->status != 0); }
PyObject* cast_get_status(PyObject* self, void*) { return PyLong_FromLong(as_cast(self)->status); }
PyObject* cast_get_value(PyObject* self, void*) { return cast_value(self); }

PyGetSetDef cast_getset[] = {
    {"success", cast_get_success, nullptr, nullptr, nullptr},
    {"status", cast_get_status, nullptr, nullptr, nullptr},
    {"value", cast_get_value, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

int cast_bool(PyObject* self) { return as_cast(self)->status != 0; }

// The fixed length allows unpacking into two names and lets Python resolve negative indexes: -1
// becomes 1, the value.
Py_ssize_t cast_length(PyObject*) { return 2; }

PyObject* cast_item(PyObject* self, Py_ssize_t i) {
    if (i == 0) return cast_get_success(self, nullptr);
    if (i == 1) return cast_value(self);
    // Iteration over the sequence protocol ends on this IndexError, raised at index 2 after the
    // success flag and the value.
    PyErr_SetString(PyExc_IndexError, "CastResult index out of range");
    return nullptr;
}

PyObject* cast_repr(PyObject* self) {
    PyObject* value = cast_value(self);
    PyObject* r = PyUnicode_FromFormat("CastResult(success=%s, status=%d, value=%R)",
                                       as_cast(self)->status != 0 ? "True" : "False",
                                       static_cast<int>(as_cast(self)->status), value);
    Py_DECREF(value);
    return r;
}

// Compares the raw status, not its truth: statuses 1 and 2 are both successes yet unequal. The
// values are compared only when the statuses match.
PyObject* cast_richcompare(PyObject* self, PyObject* other, int op) {
    if ((op != Py_EQ && op != Py_NE) || Py_TYPE(other) != &cast_result_type) Py_RETURN_NOTIMPLEMENTED;
    bool equal = as_cast(self)->status == as_cast(other)->status;
    if (equal) {
        PyObject* a = cast_value(self);
        PyObject* b = cast_value(other);
        // This may run Python code, so both values are held by their own references meanwhile. It
        // can also fail, giving -1 with the error pending.
        int r = PyObject_RichCompareBool(a, b, Py_EQ);
        Py_DECREF(a);
        Py_DECREF(b);
        if (r < 0) return nullptr;
        equal = r == 1;
    }
    // Serves both operators: for unequal results under !=, equal is false and op == Py_EQ is
    // false, so the two agree and the answer is True.
    return PyBool_FromLong(equal == (op == Py_EQ));
}

PyNumberMethods cast_number = {};
PySequenceMethods cast_sequence = {};

// --- SafeHandle -----------------------------------------------------------
//
// Holds a .NET handle right after the object header and owns it: dropping
// the safe handle frees the handle (see release_owned_handle).

PyObject* safe_repr(PyObject* self) {
    return PyUnicode_FromFormat("<ardvel.sindle.SafeHandle %s>",
                                hex_pointer(reinterpret_cast<SafeHandleObject*>(self)->handle).c_str());
}

PyObject* safe_get_handle(PyObject* self, void*) {
    return pointer_int(reinterpret_cast<SafeHandleObject*>(self)->handle);
}

PyGetSetDef safe_getset[] = {
    {"handle", safe_get_handle, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// SafeHandle(handle=0), so that tests can make one from Python.
PyObject* safe_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"handle", nullptr};
    PyObject* value = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:SafeHandle", const_cast<char**>(keywords), &value)) {
        return nullptr;
    }
    // An omitted argument leaves value null, and the new object then holds a null handle.
    void* handle = nullptr;
    if (value != nullptr) {
        handle = PyLong_AsVoidPtr(value);
        // Null is also the honest conversion of 0, so only a pending error marks a failure.
        if (handle == nullptr && PyErr_Occurred()) return nullptr;
    }
    PyObject* self = type->tp_alloc(type, 0);
    // From here the object owns the handle, so a runtime handle passed in from Python is freed
    // along with it.
    if (self != nullptr) reinterpret_cast<SafeHandleObject*>(self)->handle = handle;
    return self;
}

void safe_dealloc(PyObject* self) {
    release_owned_handle(reinterpret_cast<SafeHandleObject*>(self)->handle);
    Py_TYPE(self)->tp_free(self);
}

// --- capsule entries ------------------------------------------------------

extern "C" PyObject* sindle_cast_result(int32_t status, PyObject* object) {
    // PyObject_GC_New does not zero the fields, so both must be set before the object is tracked,
    // when the collector may start to traverse it.
    auto* self = PyObject_GC_New(CastResult, &cast_result_type);
    if (self == nullptr) return nullptr;
    self->status = status;
    self->value = object != nullptr ? object : Py_None;
    // Takes a reference of its own; the one the caller holds on object stays the caller's.
    Py_INCREF(self->value);
    PyObject_GC_Track(self);
    return reinterpret_cast<PyObject*>(self);
}

// Entry 1: the handle held by a safe-handle object, null for anything else.
extern "C" void* sindle_get_safe_handle(PyObject* object) {
    // The pointer is only lent, since the object keeps ownership. Null is also the answer for a
    // safe handle that holds null; entry 3 tells the two cases apart.
    if (object == nullptr || Py_TYPE(object) != &safe_handle_type) return nullptr;
    return reinterpret_cast<SafeHandleObject*>(object)->handle;
}

// On success the new object owns the handle. On a null result the handle has not been freed here.
extern "C" PyObject* sindle_new_safe_handle(void* handle) {
    if (safe_handle_fails) {
        PyErr_SetString(PyExc_RuntimeError, "ardvel.sindle: safe handle refused (sindle.safehandle=fail)");
        return nullptr;
    }
    PyObject* self = safe_handle_type.tp_alloc(&safe_handle_type, 0);
    if (self != nullptr) reinterpret_cast<SafeHandleObject*>(self)->handle = handle;
    return self;
}

// Answers 1 or 0 and sets no Python error, also for null.
extern "C" int sindle_is_safe_handle(PyObject* object) {
    return object != nullptr && Py_TYPE(object) == &safe_handle_type;
}

// The types are checked against the contract's shapes here.
inkmere::contract::SindleCastResultFn entry0 = sindle_cast_result;
inkmere::contract::SindleNewSafeHandleFn entry2 = sindle_new_safe_handle;
inkmere::contract::SindleIsSafeHandleFn entry3 = sindle_is_safe_handle;

// Callers pick entries by position, as pravik does for the safe-handle maker, so the order is part
// of the interface. The array is static because the capsule stores only its address.
void* api_table[4] = {
    reinterpret_cast<void*>(entry0),
    reinterpret_cast<void*>(sindle_get_safe_handle),
    reinterpret_cast<void*>(entry2),
    reinterpret_cast<void*>(entry3),
};

int ready_types() {
    cast_result_type.tp_name = "ardvel.sindle.CastResult";
    cast_result_type.tp_basicsize = sizeof(CastResult);
    // Without a tp_new a static type cannot be instantiated from Python, so these objects come
    // from sindle_cast_result. The GC flag must stay paired with PyObject_GC_New and the traverse
    // and clear slots.
    cast_result_type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
    cast_result_type.tp_dealloc = cast_dealloc;
    cast_result_type.tp_traverse = cast_traverse;
    cast_result_type.tp_clear = cast_clear;
    cast_result_type.tp_repr = cast_repr;
    cast_result_type.tp_richcompare = cast_richcompare;
    // Equality looks into the value, which may itself be unhashable, so hash() of a result raises
    // TypeError.
    cast_result_type.tp_hash = PyObject_HashNotImplemented;
    cast_result_type.tp_getset = cast_getset;
    cast_number.nb_bool = cast_bool;
    cast_result_type.tp_as_number = &cast_number;
    cast_sequence.sq_length = cast_length;
    cast_sequence.sq_item = cast_item;
    cast_result_type.tp_as_sequence = &cast_sequence;
    if (PyType_Ready(&cast_result_type) < 0) return -1;

    safe_handle_type.tp_name = "ardvel.sindle.SafeHandle";
    safe_handle_type.tp_basicsize = sizeof(SafeHandleObject);
    // No GC flag, as the object holds a raw pointer and no Python references. Without the BASETYPE
    // flag there can be no subclasses, so the exact type tests in entries 1 and 3 miss nothing.
    safe_handle_type.tp_flags = Py_TPFLAGS_DEFAULT;
    safe_handle_type.tp_new = safe_new;
    safe_handle_type.tp_dealloc = safe_dealloc;
    safe_handle_type.tp_repr = safe_repr;
    safe_handle_type.tp_getset = safe_getset;
    return PyType_Ready(&safe_handle_type);
}

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "ardvel.sindle", nullptr, -1, nullptr};

}  // namespace

STANDIN_MODINIT PyInit_sindle() {
    return guarded_init([]() -> PyObject* {
        Knobs knobs;
        if (!knobs.load("sindle", {"version", "threshold", "import", "capsule", "safehandle"})) return nullptr;
        if (import_fails(knobs, "sindle")) return nullptr;
        std::string capsule, safehandle;
        if (!knob_choice(knobs, "sindle", "capsule", {"none"}, capsule)) return nullptr;
        if (!knob_choice(knobs, "sindle", "safehandle", {"fail"}, safehandle)) return nullptr;
        // Set before the capsule is published, so no caller can reach entry 2 with the old
        // setting.
        safe_handle_fails = safehandle == "fail";
        if (ready_types() < 0) return nullptr;

        PyObject* module = PyModule_Create(&module_def);
        if (module == nullptr) return nullptr;
        bool ok = add_versions(module, version_type, "ardvel.sindle._ModuleVersionType", knobs, "sindle") == 0 &&
                  add_type(module, "CastResult", cast_result_type) == 0 &&
                  add_type(module, "SafeHandle", safe_handle_type) == 0;
        // With capsule=none the import still succeeds but the attribute is absent; pravik then
        // fails later, when it looks the capsule up.
        if (ok && capsule != "none") {
            ok = add_owned(module, "_C_APIF", PyCapsule_New(api_table, inkmere::contract::kSindleCapsule, nullptr)) == 0;
        }
        if (!ok) {
            // Dropping the module releases what was added to it, while the error from the failed
            // step stays pending for the importer.
            Py_DECREF(module);
            return nullptr;
        }
        return module;
    });
}
