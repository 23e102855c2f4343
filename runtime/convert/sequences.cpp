/*
 * Decides how a Python argument for an array, enumerable or list parameter reaches .NET: as a
 * handle, or as the Python object itself, lent without a copy. The class table is the hub: a row's
 * position also indexes the registered wrapper types and the assignability lookups, and each
 * exported converter is bound to its row at compile time. Exact built-in types are settled first,
 * then registered wrapper types, then bound objects by asking .NET, and Python protocols come
 * last. Both side tables start empty, so installation and registration have to precede the calls
 * that rely on them.
 */
#include "runtime/convert/sequences.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "inkmere/contract/python_layouts.h"
#include "inkmere/contract/values.h"
#include "runtime/convert/scalars.h"
#include "runtime/wrappers/wrapper.h"

namespace inkmere::runtime {
namespace {

using contract::NetHandle;
using contract::ObjectRef;

inline bool find_handle(PyObject* object, NetHandle* handle) noexcept { return handle_of(object, handle) != 0; }
inline bool find_ref(PyObject* object, ObjectRef* ref) noexcept { return convert_ref(object, ref) != 0; }

// Selects the refusal text and the conversion path: kEnumerable has its own, while kArray and
// kList share one and differ only in their message.
enum class Family : unsigned char { kArray, kEnumerable, kList };

// One collection parameter kind: the .NET class that judges bound objects,
// and the generic wrapper type whose instances pass with their inline handle
// (registered later; none for most suffixes).
struct ParameterClass {
    const char* class_name;
    // A null here means registration can never match the row, so its registered entry stays empty.
    const char* wrapper_name;  // short type name, or null
    Family family;
};

#define INKMERE_GENERIC "Ardvel.WrpGen.Generic."
// Row order is free because converters find their row by name, but class names must stay unique:
// both name lookups stop at the first match.
constexpr ParameterClass kClasses[] = {
    {INKMERE_GENERIC "SiApiArray_1C150A13", "_ArrayWrapper_1C150A13", Family::kArray},
    {INKMERE_GENERIC "SiApiArray_23DE84C0", nullptr, Family::kArray},
    {INKMERE_GENERIC "SiApiArray_422E2CC8", nullptr, Family::kArray},
    {INKMERE_GENERIC "SiApiArray_4CCBB53E", nullptr, Family::kArray},
    {INKMERE_GENERIC "SiApiArray_5A1B6A26", "_ArrayWrapper_5A1B6A26", Family::kArray},
    {INKMERE_GENERIC "SiApiArray_5E200E95", "_ArrayWrapper_5E200E95", Family::kArray},
    {INKMERE_GENERIC "SiApiArray_67DCD58E", nullptr, Family::kArray},
    {INKMERE_GENERIC "SiApiArray_689AE97B", nullptr, Family::kArray},
    {INKMERE_GENERIC "SiApiArray_6B72DD57", nullptr, Family::kArray},
    {INKMERE_GENERIC "SiApiArray_79B3C85D", nullptr, Family::kArray},
    {INKMERE_GENERIC "SiApiArray_8332C14F", nullptr, Family::kArray},
    {INKMERE_GENERIC "SiApiArray_8A537DD9", "_ArrayWrapper_8A537DD9", Family::kArray},
    {INKMERE_GENERIC "SiApiArray_AB001DF4", "_ArrayWrapper_AB001DF4", Family::kArray},
    {INKMERE_GENERIC "SiApiArray_B3A70401", "_ArrayWrapper_B3A70401", Family::kArray},
    {INKMERE_GENERIC "SiApiArray_B93E7C19", "_ArrayWrapper_B93E7C19", Family::kArray},
    {INKMERE_GENERIC "SiApiArray_C0191022", nullptr, Family::kArray},
    {INKMERE_GENERIC "SiApiArray_D110326F", nullptr, Family::kArray},
    {INKMERE_GENERIC "SiApiArray_D2C4D2BE", nullptr, Family::kArray},
    {INKMERE_GENERIC "SiApiArray_E1453531", "_ArrayWrapper_E1453531", Family::kArray},
    {INKMERE_GENERIC "SiApiArray_E946AECB", "_ArrayWrapper_E946AECB", Family::kArray},
    {INKMERE_GENERIC "SiApiEnumerable_B3A70401", "_IterableWrapper_B3A70401", Family::kEnumerable},
    {INKMERE_GENERIC "SiApiEnumerable_D2C4D2BE", nullptr, Family::kEnumerable},
    {INKMERE_GENERIC "SiApiList_8A537DD9", nullptr, Family::kList},
};
#undef INKMERE_GENERIC
constexpr std::size_t kClassCount = std::size(kClasses);

// Filled by register_sequence_wrapper_type, read with the interpreter lock held.
struct RegisteredWrapper {
    // Stored without taking a reference, so the type must outlive its registration.
    PyTypeObject* type = nullptr;
    WrapperStateCheck check = nullptr;
};
RegisteredWrapper registered[kClassCount];

// btp_IsAssignable: arrays and lists take the bare handle, enumerables the
// address of the reference.
extern "C" {
using IsAssignableHandleFn = int32_t (*)(NetHandle handle);
using IsAssignableRefFn = int32_t (*)(const ObjectRef* ref);
}

// Filled by install_parameter_classes at start-up: the lookup of each class's
// btp_IsAssignable in the class's one binding table.
AssignabilityMember assignability[kClassCount] = {};

// The bound .NET member, or null with the readiness TypeError raised.
void* assignability_member(std::size_t index) noexcept {
    // A check that returns true has already raised its error, so null goes back without touching
    // the binding lookup.
    if (WrapperStateCheck check = registered[index].check; check != nullptr && check()) return nullptr;
    AssignabilityMember member = assignability[index];
    if (member == nullptr) {
        PyErr_Format(PyExc_SystemError, "the .NET class '%s' has no binding table", kClasses[index].class_name);
        return nullptr;
    }
    // The lookup may itself return null with an error set; callers treat that like the two
    // failures above.
    return member();
}

// A text is one value, never a collection of one-character items.
inline bool is_text(PyObject* object) noexcept {
    return PyUnicode_Check(object) || PyBytes_Check(object) || PyByteArray_Check(object);
}

// Reads the field without any test: the caller must already know that the object has the
// WrapperObject layout.
inline void* inline_handle(PyObject* object) noexcept {
    return reinterpret_cast<contract::WrapperObject*>(object)->handle;
}

inline int lend(ObjectRef* ref, int32_t kind, void* value) noexcept {
    ref->kind = kind;
    ref->value = value;
    return 1;
}

// `text` must hold exactly one %s, which receives the name of the object's type. The 0 lets
// callers return the call directly.
int refuse(const char* text, PyObject* object) noexcept {
    PyErr_Format(PyExc_TypeError, text, Py_TYPE(object)->tp_name);
    return 0;
}

constexpr const char* refusal_of(Family family) noexcept {
    switch (family) {
        case Family::kArray: return "can't build Array value from '%s'";
        case Family::kList: return "can't build List value from '%s'";
        case Family::kEnumerable: break;
    }
    return "can't build IEnumerable value from '%s'";
}

// Arrays and the list: a bound object is judged by .NET alone; a Python list
// is lent as kind 2, another sized sequence as kind 3.
int convert_array_like(PyObject* object, ObjectRef* ref, std::size_t index) noexcept {
    const char* refusal = refusal_of(kClasses[index].family);
    if (object == Py_None) return lend(ref, contract::kRefHandle, nullptr);
    // Built-in lists and tuples carry no handle.
    if (PyList_CheckExact(object)) return lend(ref, contract::kRefLentObject, object);
    if (PyTuple_CheckExact(object)) return lend(ref, contract::kRefLentSequence, object);
    // Subclasses of the registered type pass too, and .NET is not asked about assignability on
    // this path.
    if (PyTypeObject* wrapper = registered[index].type; wrapper != nullptr && PyObject_TypeCheck(object, wrapper)) {
        return lend(ref, contract::kRefHandle, inline_handle(object));
    }
    NetHandle handle = nullptr;
    if (find_handle(object, &handle)) {
        void* member = assignability_member(index);
        if (member == nullptr) return 0;
        // The member arrives untyped, so the cast has to match the family: here the handle is
        // passed by value, for enumerables a pointer to the reference.
        int32_t assignable = reinterpret_cast<IsAssignableHandleFn>(member)(handle);
        // Tested before the result, since a call that left an error pending gives no usable
        // answer.
        if (PyErr_Occurred()) {
            PyErr_Clear();  // replaced by the refusal, not chained
            return refuse(refusal, object);
        }
        // The verdict is final: a bound object that .NET rejects is not tried again as a Python
        // sequence.
        if (assignable == 0) return refuse(refusal, object);
        return lend(ref, contract::kRefHandle, handle);
    }
    // List subclasses wait until here so that one carrying a handle is judged by .NET first.
    if (PyList_Check(object)) return lend(ref, contract::kRefLentObject, object);
    if (is_text(object)) return refuse(refusal, object);
    PySequenceMethods* sequence = Py_TYPE(object)->tp_as_sequence;
    // The sequence test alone does not promise a length. A range has both item access and a length
    // and is lent; a generator or a set fails the sequence test, and a class with only __getitem__
    // fails the length test.
    if (PySequence_Check(object) && sequence != nullptr && sequence->sq_length != nullptr) {
        return lend(ref, contract::kRefLentSequence, object);
    }
    return refuse(refusal, object);
}

// Enumerables: a bound object with the reference convert_ref finds, judged
// by .NET; any iterable or sequence lent as kind 2.
int convert_enumerable(PyObject* object, ObjectRef* ref, std::size_t index) noexcept {
    const char* refusal = refusal_of(Family::kEnumerable);
    if (object == Py_None) return lend(ref, contract::kRefHandle, nullptr);
    // Tuples go out as kind 2 here, whereas the array path lends them as kind 3.
    if (PyList_CheckExact(object) || PyTuple_CheckExact(object)) return lend(ref, contract::kRefLentObject, object);
    // Exact type only, unlike the array path: an instance of a subclass goes on to convert_ref and
    // the .NET check.
    if (PyTypeObject* wrapper = registered[index].type; wrapper != nullptr && Py_TYPE(object) == wrapper) {
        return lend(ref, contract::kRefHandle, inline_handle(object));
    }
    // convert_ref writes straight into the caller's slot, so after a refusal below the slot may
    // already be filled and must not be used.
    if (find_ref(object, ref)) {
        void* member = assignability_member(index);
        if (member == nullptr) return 0;
        int32_t assignable = reinterpret_cast<IsAssignableRefFn>(member)(ref);
        if (PyErr_Occurred()) {
            PyErr_Clear();
            return refuse(refusal, object);
        }
        return assignable != 0 ? 1 : refuse(refusal, object);
    }
    // Has to come before the next test, which strings would pass because they are iterable.
    if (is_text(object)) return refuse(refusal, object);
    // No length is required here, so generators, sets and dicts are lent as well.
    if (is_iterable_or_sequence(object)) return lend(ref, contract::kRefLentObject, object);
    return refuse(refusal, object);
}

// Instantiated once per converter; the family is a constant, so the path is chosen at compile
// time.
template <std::size_t I>
int convert_parameter(PyObject* object, void* out) noexcept {
    auto* ref = static_cast<ObjectRef*>(out);
    if constexpr (kClasses[I].family == Family::kEnumerable) {
        return convert_enumerable(object, ref, I);
    } else {
        return convert_array_like(object, ref, I);
    }
}

// Indexes into kClasses, checked against the class names below.
constexpr std::size_t index_of(const char* class_name) {
    for (std::size_t i = 0; i < kClassCount; ++i) {
        const char* a = kClasses[i].class_name;
        const char* b = class_name;
        while (*a != '\0' && *a == *b) ++a, ++b;
        // Equal characters here mean both names ended together. If one is a prefix of the other, a
        // terminator is compared with a letter and the search goes on.
        if (*a == *b) return i;
    }
    return kClassCount;
}

}  // namespace

// Builds the class name from the two arguments, so a suffix without a table row gives kClassCount
// and stops the build.
#define INKMERE_CONVERTER(kind, suffix)                                                              \
    int convert_##kind##_##suffix(PyObject* object, void* out) noexcept {                            \
        constexpr std::size_t index = index_of("Ardvel.WrpGen.Generic." #kind "_" #suffix);          \
        static_assert(index < kClassCount, "every converter has its class");                         \
        return convert_parameter<index>(object, out);                                                \
    }
INKMERE_CONVERTER(SiApiArray, 1C150A13)
INKMERE_CONVERTER(SiApiArray, 23DE84C0)
INKMERE_CONVERTER(SiApiArray, 422E2CC8)
INKMERE_CONVERTER(SiApiArray, 4CCBB53E)
INKMERE_CONVERTER(SiApiArray, 5A1B6A26)
INKMERE_CONVERTER(SiApiArray, 5E200E95)
INKMERE_CONVERTER(SiApiArray, 67DCD58E)
INKMERE_CONVERTER(SiApiArray, 689AE97B)
INKMERE_CONVERTER(SiApiArray, 6B72DD57)
INKMERE_CONVERTER(SiApiArray, 79B3C85D)
INKMERE_CONVERTER(SiApiArray, 8332C14F)
INKMERE_CONVERTER(SiApiArray, 8A537DD9)
INKMERE_CONVERTER(SiApiArray, AB001DF4)
INKMERE_CONVERTER(SiApiArray, B3A70401)
INKMERE_CONVERTER(SiApiArray, B93E7C19)
INKMERE_CONVERTER(SiApiArray, C0191022)
INKMERE_CONVERTER(SiApiArray, D110326F)
INKMERE_CONVERTER(SiApiArray, D2C4D2BE)
INKMERE_CONVERTER(SiApiArray, E1453531)
INKMERE_CONVERTER(SiApiArray, E946AECB)
INKMERE_CONVERTER(SiApiEnumerable, B3A70401)
INKMERE_CONVERTER(SiApiEnumerable, D2C4D2BE)
INKMERE_CONVERTER(SiApiList, 8A537DD9)
#undef INKMERE_CONVERTER

bool register_sequence_wrapper_type(PyTypeObject* type, WrapperStateCheck check) noexcept {
    const char* name = type->tp_name;
    // Keeps what follows the last dot: "pkg._ArrayWrapper_1C150A13" becomes
    // "_ArrayWrapper_1C150A13". A name without a dot is compared whole.
    if (const char* dot = std::strrchr(name, '.')) name = dot + 1;
    bool found = false;
    for (std::size_t i = 0; i < kClassCount; ++i) {
        const char* wrapper = kClasses[i].wrapper_name;
        if (wrapper == nullptr || std::strcmp(wrapper, name) != 0) continue;
        // Registering the same name again replaces both the type and its check.
        registered[i] = RegisteredWrapper{type, check};
        found = true;
    }
    return found;
}

std::size_t install_parameter_classes(const ParameterClassRow* rows, std::size_t count) noexcept {
    // The size of the literal counts its terminator, hence the -1: 23 - 1 = 22, and offset 22 of a
    // class name is the "S" of "SiApiArray_23DE84C0".
    constexpr std::size_t prefix = std::size("Ardvel.WrpGen.Generic.") - 1;
    std::size_t found = 0;
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t i = 0; i < kClassCount; ++i) {
            if (std::strcmp(kClasses[i].class_name + prefix, rows[r].class_name) != 0) continue;
            // A later row with the same name overwrites the earlier one, yet both are counted, so
            // the result is matched rows rather than distinct converters.
            assignability[i] = rows[r].member;
            ++found;
            break;
        }
    }
    return found;
}

}  // namespace inkmere::runtime
