// What the callback-interface types share whatever the interface: the
// instance record, the garbage-collection slots, the forwarding slots that
// reach the next class of an implementation's resolution order, and the
// slots of objects of exactly an interface type (a .NET implementation
// behind a safe handle in `_mirvex_handle`).
#pragma once

#include <cstdint>

#include "runtime/core/python.h"
#include "runtime/wrappers/wrapper.h"

namespace inkmere::bindings {

using contract::NetHandle;
using contract::ObjectRef;

// The instance record. From 3.12 the interpreter keeps the dictionary and
// the weak references itself, and the record is the object header alone:
// 3.12 counts explicit dictionary and weak-list fields as a layout of their
// own, which would keep one class from implementing two interfaces.
#if PY_VERSION_HEX >= 0x030C0000
#define INKMERE_MANAGED_INTERFACE_DICT 1
#else
#define INKMERE_MANAGED_INTERFACE_DICT 0
#endif

struct InterfaceObject {
    PyObject_HEAD
#if !INKMERE_MANAGED_INTERFACE_DICT
    PyObject* dict;      // owned; null until first created
    PyObject* weaklist;  // null while no weak reference exists
#endif
};

inline constexpr const char* kNotBoundMethod =
    "the method cannot be invoked on an object that is not bound to clr object";
inline constexpr const char* kNotBoundSlot =
    "the method cannot be invoked on an object that is not bound to the clr object";
inline constexpr const char* kNotBoundProperty =
    "the property cannot be get/set on an object that is not bound to clr object";

// ---- garbage collection ------------------------------------------------------

void interface_dealloc(PyObject* self) noexcept;
int interface_traverse(PyObject* self, visitproc visit, void* arg) noexcept;
int interface_clear(PyObject* self) noexcept;

// ---- forwarding to the next class after `interface` -----------------------------

// New reference to super(C, self), C being the last class of the
// interface's own base chain that self's resolution order repeats right
// after it; null with an error set.
PyObject* interface_super(PyTypeObject* interface, PyObject* self) noexcept;
Py_hash_t super_hash(PyTypeObject* interface, PyObject* self) noexcept;
int super_init(PyTypeObject* interface, PyObject* self, PyObject* args, PyObject* kwargs) noexcept;
PyObject* super_repr(PyTypeObject* interface, PyObject* self) noexcept;
PyObject* super_richcompare(PyTypeObject* interface, PyObject* self, PyObject* other, int op) noexcept;

// ---- objects of exactly an interface type --------------------------------------

Py_hash_t bound_hash(PyObject* self) noexcept;
PyObject* bound_richcompare(PyObject* self, PyObject* other, int op) noexcept;
PyObject* bound_repr(PyObject* self) noexcept;

// ---- type helpers' shared tails -------------------------------------------------

// _cast_to and _cast_as after the .NET call: the out handle (owned) becomes
// a bound object of exactly `type`, handed to the cast-result builder.
PyObject* interface_cast_result(int32_t status, NetHandle out, PyTypeObject* type) noexcept;
// The handle (owned) in a new safe handle; null with an error set, the
// handle then released.
PyObject* new_safe_handle(NetHandle handle) noexcept;
// The interpreter's generic __dict__ setter. On 3.13 it replaces a managed
// dictionary while the inline attribute values stay valid, so attribute
// lookup keeps reading the old ones; the managed dictionary is set the way
// the interpreter sets it for Python classes.
int set_generic_dict(PyObject* self, PyObject* value, void* closure) noexcept;
// TypeError "Can't directly instantiate ..." naming `type` twice; -1.
int refuse_instantiation(PyTypeObject* type) noexcept;
// NotImplementedError with `text`; null.
PyObject* not_implemented(const char* text) noexcept;
// NotImplementedError "'<name>' abstract <what> should be implemented in subclasses"; null.
PyObject* not_implemented_abstract(const char* name, const char* what) noexcept;

}  // namespace inkmere::bindings
