/*
 * Implements two Python descriptor types that give an answer whether looked up on a class or on an
 * instance. A factory readies its type, stores a strong reference to the owner and a pointer to a
 * static row, and only then lets the collector see the object. Lookup later enters through
 * tp_descr_get: the field variant runs the row's getter, the mixed one returns a stored static
 * callable or a freshly bound builtin.
 */
#include "runtime/descriptors/descriptors.h"

namespace inkmere::runtime {
namespace {

struct FieldDescr {
    PyObject_HEAD
    PyTypeObject* owner;
    const PyGetSetDef* row;
};

struct MixMethodDescr {
    PyObject_HEAD
    PyTypeObject* owner;
    PyObject* static_callable;
    const PyMethodDef* instance_row;
};

FieldDescr* field(PyObject* self) { return reinterpret_cast<FieldDescr*>(self); }
MixMethodDescr* mix(PyObject* self) { return reinterpret_cast<MixMethodDescr*>(self); }
PyObject* as_object(PyTypeObject* type) { return reinterpret_cast<PyObject*>(type); }

// The interpreter's API takes the rows as mutable; it never writes them.
PyObject* new_cfunction(const PyMethodDef* row, PyObject* self) {
#if PY_VERSION_HEX >= 0x03090000
    // The builtin keeps the row pointer, not a copy, so the row must outlive every callable made
    // from it. Null self gives the static callable, an instance a bound one.
    return PyCMethod_New(const_cast<PyMethodDef*>(row), self, nullptr, nullptr);
#else
    return PyCFunction_NewEx(const_cast<PyMethodDef*>(row), self, nullptr);
#endif
}

PyObject* doc_of(const char* doc) {
    if (doc == nullptr || doc[0] == '\0') Py_RETURN_NONE;
    return PyUnicode_FromString(doc);
}

// Sets a TypeError and always returns null, so callers can return its result directly. For example
// d.__get__(None, 5) reaches the second message with 'int' as the type name.
PyObject* needs_type(const char* name, PyObject* type) {
    if (type == nullptr) {
        PyErr_Format(PyExc_TypeError, "descriptor '%s' needs a type or an instance", name);
        return nullptr;
    }
    PyErr_Format(PyExc_TypeError, "descriptor '%s' needs a type, not '%s', as arg 2", name,
                 Py_TYPE(type)->tp_name);
    return nullptr;
}

// ---- _FieldDescrType ----

PyObject* field_get(PyObject* self, PyObject* instance, PyObject* type) {
    const PyGetSetDef* row = field(self)->row;
    // An explicit __get__(instance) passes no type: the instance's own serves.
    if (type == nullptr && instance != nullptr) type = as_object(Py_TYPE(instance));
    if (type == nullptr || !PyType_Check(type)) return needs_type(row->name, type);
    // The getter receives null for self, so a row used here must not dereference its first
    // argument. The instance only served to find a type and is not checked against the owner.
    return row->get(nullptr, row->closure);
}

PyObject* field_repr(PyObject* self) {
    return PyUnicode_FromFormat("<attribute '%s' of '%s' objects>", field(self)->row->name,
                                field(self)->owner->tp_name);
}

PyObject* field_doc(PyObject* self, void*) { return doc_of(field(self)->row->doc); }

// The owner is a strong reference and closes a cycle when its own dict holds this descriptor, so
// the collector has to see it. The descriptor's type is a static object and is not visited.
int field_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(field(self)->owner);
    return 0;
}

int field_clear(PyObject* self) {
    Py_CLEAR(field(self)->owner);
    return 0;
}

void field_dealloc(PyObject* self) {
    // Untracking comes first: a collection that ran while the owner was being dropped could
    // otherwise traverse a half-cleared object.
    PyObject_GC_UnTrack(self);
    field_clear(self);
    Py_TYPE(self)->tp_free(self);
}

PyGetSetDef field_getset[] = {
    {"__doc__", field_doc, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- _MixMethodDescrType ----

PyObject* mix_get(PyObject* self, PyObject* instance, PyObject* type) {
    MixMethodDescr* d = mix(self);
    const char* name = d->instance_row->ml_name;
    if (instance != nullptr) {
        // The check accepts subclasses of the owner. It must precede the binding, because the
        // row's C function gets this object as its self. With an instance present, the type
        // argument is ignored.
        if (!PyObject_TypeCheck(instance, d->owner)) {
            PyErr_Format(PyExc_TypeError, "descriptor '%s' for '%.100s' objects doesn't apply to a '%.100s' object",
                         name, d->owner->tp_name, Py_TYPE(instance)->tp_name);
            return nullptr;
        }
        return new_cfunction(d->instance_row, instance);
    }
    if (type == nullptr || !PyType_Check(type)) return needs_type(name, type);
    return new_ref(d->static_callable);
}

PyObject* mix_repr(PyObject* self) {
    return PyUnicode_FromFormat("<method '%s' of '%s' objects>", mix(self)->instance_row->ml_name,
                                mix(self)->owner->tp_name);
}

PyObject* mix_doc(PyObject* self, void*) { return doc_of(mix(self)->instance_row->ml_doc); }

int mix_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(mix(self)->owner);
    Py_VISIT(mix(self)->static_callable);
    return 0;
}

int mix_clear(PyObject* self) {
    Py_CLEAR(mix(self)->owner);
    Py_CLEAR(mix(self)->static_callable);
    return 0;
}

void mix_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    mix_clear(self);
    Py_TYPE(self)->tp_free(self);
}

PyGetSetDef mix_getset[] = {
    {"__doc__", mix_doc, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Garbage-collected, not subclassable, not instantiable from Python, and
// without a set slot: assignments through the owner or an instance are
// refused by the interpreter.
PyTypeObject FieldDescrType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "ardvel.inkmere._FieldDescrType",
    .tp_basicsize = sizeof(FieldDescr),
    .tp_itemsize = 0,
    .tp_dealloc = field_dealloc,
    .tp_repr = field_repr,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC,
    .tp_traverse = field_traverse,
    .tp_clear = field_clear,
    .tp_getset = field_getset,
    .tp_descr_get = field_get,
};

PyTypeObject MixMethodDescrType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "ardvel.inkmere._MixMethodDescrType",
    .tp_basicsize = sizeof(MixMethodDescr),
    .tp_itemsize = 0,
    .tp_dealloc = mix_dealloc,
    .tp_repr = mix_repr,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC,
    .tp_traverse = mix_traverse,
    .tp_clear = mix_clear,
    .tp_getset = mix_getset,
    .tp_descr_get = mix_get,
};

PyObject* new_field_descr(PyTypeObject* owner, const PyGetSetDef* row) noexcept {
    // Cheap to repeat, since a type that is already ready returns at once. It also fills in
    // tp_free, which the dealloc functions call.
    if (PyType_Ready(&FieldDescrType) < 0) return nullptr;
    FieldDescr* d = PyObject_GC_New(FieldDescr, &FieldDescrType);
    if (d == nullptr) return nullptr;
    d->owner = reinterpret_cast<PyTypeObject*>(new_ref(as_object(owner)));
    d->row = row;
    // PyObject_GC_New leaves the fields uninitialised, so tracking waits until they are set; a
    // collection could otherwise visit a garbage owner.
    PyObject_GC_Track(d);
    return reinterpret_cast<PyObject*>(d);
}

PyObject* new_mix_method_descr(PyTypeObject* owner, const PyMethodDef* static_row,
                               const PyMethodDef* instance_row) noexcept {
    if (PyType_Ready(&MixMethodDescrType) < 0) return nullptr;
    // Made before the descriptor, so a failure here leaves no half-filled object to tear down. If
    // the allocation below fails, the Ref drops the callable.
    Ref callable(new_cfunction(static_row, nullptr));
    if (!callable) return nullptr;
    MixMethodDescr* d = PyObject_GC_New(MixMethodDescr, &MixMethodDescrType);
    if (d == nullptr) return nullptr;
    d->owner = reinterpret_cast<PyTypeObject*>(new_ref(as_object(owner)));
    d->static_callable = callable.release();
    d->instance_row = instance_row;
    PyObject_GC_Track(d);
    return reinterpret_cast<PyObject*>(d);
}

}  // namespace inkmere::runtime
