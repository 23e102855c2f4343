/*
 * Builds an enumeration's binding table and readiness state on first use, and converts between
 * Python members and 32-bit integers. Asking for the state builds the table first, since the state
 * copies the table's failure flag and text. The two conversions read the class from
 * generated::enum_types instead and touch neither the table nor the state.
 */
#include "module/startup/enum_bindings.h"

#include <climits>
#include <exception>
#include <mutex>
#include <new>

#include "runtime/errors/errors.h"
#include "runtime/state/type_state.h"

namespace inkmere::module {
namespace {

using generated::kEnumCount;
using generated::kEnumRows;

// Built in place once; a build that throws leaves its flag unset.
struct LazyTable {
    std::once_flag once;
    EnumTable table;
};
struct LazyState {
    std::once_flag once;
    host::TypeState state;
};

std::array<LazyTable, kEnumCount>& tables() {
    static std::array<LazyTable, kEnumCount> all;
    return all;
}

std::array<LazyState, kEnumCount>& states() {
    static std::array<LazyState, kEnumCount> all;
    return all;
}

}  // namespace

const EnumTable& enum_bindings(EnumIndex index) {
    LazyTable& lazy = tables()[index];
    std::call_once(lazy.once, [&lazy, index] {
        lazy.table = EnumTable{};
        try {
            host::build_binding_table(lazy.table, kEnumRows[index].wrapper_class, kEnumMembers);
        } catch (...) {
            // A throw midway can leave some slots bound, so the table is emptied before the
            // exception goes on.
            lazy.table = EnumTable{};
            throw;
        }
    });
    return lazy.table;
}

const host::TypeState& enum_type_state(EnumIndex index) {
    LazyState& lazy = states()[index];
    // This flag is separate from the table's, so the nested call_once inside enum_bindings cannot
    // wait on itself.
    std::call_once(lazy.once, [&lazy, index] {
        const EnumTable& table = enum_bindings(index);
        host::TypeState state;
        state.failed = table.failed;
        state.text = table.failure_text;
        lazy.state = std::move(state);
    });
    return lazy.state;
}

bool check_type_state_enum(EnumIndex index) noexcept {
    try {
        return runtime::check_type_state(enum_type_state(index));
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "the enumeration's bindings could not be built");
    }
    return true;
}

bool is_enum_instance(PyObject* object, EnumIndex index) noexcept {
    auto* type = reinterpret_cast<PyTypeObject*>(generated::enum_types[index]);
    // A class not created yet matches nothing; an exact type match skips the subtype check.
    return type != nullptr && (Py_TYPE(object) == type || PyType_IsSubtype(Py_TYPE(object), type));
}

int convert_enum(PyObject* object, int32_t* out, EnumIndex index) noexcept {
    if (!is_enum_instance(object, index)) {
        PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", kEnumRows[index].name,
                     Py_TYPE(object)->tp_name);
        return 0;
    }
    const long value = PyLong_AsLong(object);
    // -1 is also a valid member value, so only a pending error marks failure.
    if (value == -1 && PyErr_Occurred() != nullptr) return 0;
    // Where long has 64 bits, 2147483648 passes PyLong_AsLong and is refused here; the cast would
    // otherwise wrap it to -2147483648. The output stays unwritten on failure.
    if (value < INT32_MIN || value > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C int");
        return 0;
    }
    *out = static_cast<int32_t>(value);
    return 1;
}

PyObject* enum_member(EnumIndex index, int32_t value) noexcept {
    PyObject* type = generated::enum_types[index];
    if (type == nullptr) {
        PyErr_Format(PyExc_RuntimeError, "%s is not created", kEnumRows[index].full_name);
        return nullptr;
    }
    PyObject* number = PyLong_FromLong(value);
    if (number == nullptr) return nullptr;
    PyObject* member = PyObject_CallFunctionObjArgs(type, number, nullptr);
    // Released before the result is looked at, so a failed call leaks nothing.
    Py_DECREF(number);
    return member;
}

}  // namespace inkmere::module
