// Converters of array, IEnumerable<T> and List<T> parameters, in the "O&"
// form with a contract::ObjectRef slot: kind 0 with a .NET handle (null for
// None), the reference convert_ref found (enumerables), kind 2 for a lent
// list (or any iterable, for enumerables), kind 3 for a lent sized sequence.
// Nothing is allocated and no reference is taken: the caller keeps the
// argument alive for the call. str, bytes and bytearray are refused: a text
// is never split into one-character items.
#pragma once

#include <cstddef>

#include "runtime/core/python.h"

namespace inkmere::runtime {

int convert_SiApiArray_1C150A13(PyObject* object, void* out) noexcept;
int convert_SiApiArray_23DE84C0(PyObject* object, void* out) noexcept;
int convert_SiApiArray_422E2CC8(PyObject* object, void* out) noexcept;
int convert_SiApiArray_4CCBB53E(PyObject* object, void* out) noexcept;
int convert_SiApiArray_5A1B6A26(PyObject* object, void* out) noexcept;
int convert_SiApiArray_5E200E95(PyObject* object, void* out) noexcept;
int convert_SiApiArray_67DCD58E(PyObject* object, void* out) noexcept;
int convert_SiApiArray_689AE97B(PyObject* object, void* out) noexcept;
int convert_SiApiArray_6B72DD57(PyObject* object, void* out) noexcept;
int convert_SiApiArray_79B3C85D(PyObject* object, void* out) noexcept;
int convert_SiApiArray_8332C14F(PyObject* object, void* out) noexcept;
int convert_SiApiArray_8A537DD9(PyObject* object, void* out) noexcept;
int convert_SiApiArray_AB001DF4(PyObject* object, void* out) noexcept;
int convert_SiApiArray_B3A70401(PyObject* object, void* out) noexcept;
int convert_SiApiArray_B93E7C19(PyObject* object, void* out) noexcept;
int convert_SiApiArray_C0191022(PyObject* object, void* out) noexcept;
int convert_SiApiArray_D110326F(PyObject* object, void* out) noexcept;
int convert_SiApiArray_D2C4D2BE(PyObject* object, void* out) noexcept;
int convert_SiApiArray_E1453531(PyObject* object, void* out) noexcept;
int convert_SiApiArray_E946AECB(PyObject* object, void* out) noexcept;
int convert_SiApiEnumerable_B3A70401(PyObject* object, void* out) noexcept;
int convert_SiApiEnumerable_D2C4D2BE(PyObject* object, void* out) noexcept;
int convert_SiApiList_8A537DD9(PyObject* object, void* out) noexcept;

// The readiness check of a generic wrapper type: false when ready, else
// true with its TypeError raised (check_type_state_ArrayWrapper_<S>).
using WrapperStateCheck = bool (*)();

// Registration of a generic wrapper type (_ArrayWrapper_<S> for the nine
// suffixes with one, _IterableWrapper_B3A70401), matched by the short name
// of its tp_name: from then on its instances pass with their inline handle
// and `check` (when not null) is the readiness test of that suffix, which
// otherwise is the .NET class's own binding state. Call with the
// interpreter lock held, once the type is ready. False when no converter
// knows the name (nothing is recorded).
bool register_sequence_wrapper_type(PyTypeObject* type, WrapperStateCheck check) noexcept;

// The btp_IsAssignable of a converter's .NET class, taken from the class's
// one binding table (which the bindings build): the member, or null with the
// class's readiness TypeError raised.
using AssignabilityMember = void* (*)() noexcept;

struct ParameterClassRow {
    const char* class_name;  // without the namespace: "SiApiArray_23DE84C0"
    AssignabilityMember member;
};

// Start-up hands every converter its class's lookup before any call; a
// converter without one refuses bound objects with a SystemError. Returns
// how many rows matched a converter (rows of other classes are ignored).
std::size_t install_parameter_classes(const ParameterClassRow* rows, std::size_t count) noexcept;

}  // namespace inkmere::runtime
