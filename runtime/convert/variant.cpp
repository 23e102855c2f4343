/*
 * Sorts a Python value into a variant tag by running type tests in a fixed order, the first match
 * winning. Built-in types that need no import come first, then the decimal, uuid and datetime
 * classes, then str and bytes subclasses, and finally convert_ref for objects with a .NET
 * reference. An error in a test ends the conversion at once.
 */
#include "runtime/convert/variant.h"

#include "inkmere/contract/static_callbacks.h"
#include "runtime/convert/datetime.h"
#include "runtime/convert/scalars.h"
#include "runtime/imports/imports.h"
#include "runtime/names/interned_names.h"
#include "runtime/wrappers/wrapper.h"

namespace inkmere::runtime {
namespace {

using namespace contract;

int tagged(ObjectRef* ref, VariantTag tag, PyObject* object) noexcept {
    ref->kind = tag;
    ref->value = object;
    return 1;
}

// 1 when `object` is an instance of module.name, 0 when not, -1 on error.
int is_instance_of(PyObject* object, PyObject* module, PyObject* name) noexcept {
    Ref type(import_attr(module, name));
    if (!type) return -1;
    return PyObject_IsInstance(object, type.get());
}

// memoryview cannot be subclassed, so comparing its exact type is enough. Other buffer exporters,
// such as array.array, are not tagged as bytes.
bool is_bytes_like(PyObject* object) noexcept {
    bool candidate =
        PyBytes_Check(object) || PyByteArray_Check(object) || Py_TYPE(object) == &PyMemoryView_Type;
    return candidate && PyObject_CheckBuffer(object);
}

}  // namespace

int convert_variant(PyObject* object, void* out) noexcept {
    auto* ref = static_cast<ObjectRef*>(out);
    if (object == Py_None) return tagged(ref, kVariantNone, nullptr);
    // is_int_like answers 0 for bool, so True and False have to be caught here.
    if (PyBool_Check(object)) return tagged(ref, kVariantBool, object);
    int int_like = is_int_like(object);
    if (int_like < 0) return 0;
    if (int_like > 0) return tagged(ref, kVariantInt, object);
    if (PyFloat_Check(object)) return tagged(ref, kVariantFloat, object);
    // Exact str, bytes, list and tuple can be none of the imported types
    // below, so they are settled without an import.
    PyTypeObject* type = Py_TYPE(object);
    if (type == &PyUnicode_Type) return tagged(ref, kVariantStr, object);
    if (type == &PyBytes_Type) return tagged(ref, kVariantBytes, object);
    if (type == &PyList_Type) return tagged(ref, kVariantList, object);
    if (type == &PyTuple_Type) return tagged(ref, kVariantTuple, object);

    // DecimalTuple is a tuple subclass, which the exact tuple test above lets through.
    int found = is_instance_of(object, interned.decimal_module, interned.DecimalTuple);
    // Nonzero covers both outcomes that end the search: 1 tags the value, -1 returns 0 with the
    // error left pending.
    if (found != 0) return found > 0 ? tagged(ref, kVariantDecimalTuple, object) : 0;
    found = is_instance_of(object, interned.decimal_module, interned.Decimal);
    if (found != 0) return found > 0 ? tagged(ref, kVariantDecimal, object) : 0;
    found = is_instance_of(object, interned.uuid_module, interned.UUID);
    if (found != 0) return found > 0 ? tagged(ref, kVariantUuid, object) : 0;
    switch (classify_datetime(object)) {
        case DateTimeClass::kError: return 0;
        case DateTimeClass::kTimeDelta: return tagged(ref, kVariantTimeDelta, object);
        case DateTimeClass::kDateTime: return tagged(ref, kVariantDateTime, object);
        case DateTimeClass::kDate: return tagged(ref, kVariantDate, object);
        case DateTimeClass::kTime: return tagged(ref, kVariantTime, object);
        case DateTimeClass::kNone: break;
    }
    // Only subclasses of str get this far. Subclasses of list and tuple have no such second test
    // and are left to convert_ref.
    if (PyUnicode_Check(object)) return tagged(ref, kVariantStr, object);
    if (is_bytes_like(object)) return tagged(ref, kVariantBytes, object);
    if (convert_ref(object, ref)) return 1;
    // Replaces any error that convert_ref may have left.
    PyErr_SetString(PyExc_TypeError, "unknown variant type");
    return 0;
}

}  // namespace inkmere::runtime
