// What every enumeration shares with the code that binds it: its binding
// table (the seven helper members of its .NET wrapper class, bound by name on
// first use), its readiness state, the "O&" converter of its members and the
// integer-to-member builder. All take the enumeration's generated index, so
// one body serves every enumeration of every namespace.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bindgen/catalogue.h"
#include "inkmere/contract/values.h"
#include "inkmere/host/host_api.h"
#include "runtime/core/python.h"

namespace inkmere::module {

using generated::EnumIndex;

// The slots of an enumeration table, in bind order.
enum EnumSlot : std::size_t {
    kEnumTypeOf, kEnumCastTo, kEnumReInterpretObj, kEnumAsUniEnum, kEnumCastAs, kEnumIsAssignable,
    kEnumGetType, kEnumSlotCount,
};
inline constexpr std::array<const char*, kEnumSlotCount> kEnumMembers = {
    "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_AsUniEnum", "btp_CastAs", "btp_IsAssignable",
    "btp_GetType",
};

// The members' native shapes.
using contract::NetHandle;
using contract::ObjectRef;
using EnumTypeOfFn = int32_t (*)(NetHandle* out);                    // 0 with an error set fails
using EnumCastToFn = int32_t (*)(const ObjectRef* obj, int32_t* out);  // cast status
using EnumByHandleFn = int32_t (*)(NetHandle obj, int32_t* out);      // btp_CastAs (status), btp_ReInterpretObj (0 fails)
// The same members of an enumeration whose values cross as unsigned bytes.
using EnumCastToU8Fn = int32_t (*)(const ObjectRef* obj, uint8_t* out);
using EnumByHandleU8Fn = int32_t (*)(NetHandle obj, uint8_t* out);
using EnumToHandleU8Fn = int32_t (*)(uint8_t value, NetHandle* out);  // btp_AsUniEnum
using EnumToHandleFn = int32_t (*)(int32_t value, NetHandle* out);   // btp_AsUniEnum, btp_GetType: 0 fails
using EnumIsAssignableFn = int32_t (*)(NetHandle obj);                // nonzero for true

using EnumTable = host::BindingTable<kEnumSlotCount>;

// The enumeration's table, built on first use (complete or failed; never
// rebuilt). Throws what the host throws; the table is then built again on
// the next call.
const EnumTable& enum_bindings(EnumIndex index);

// The readiness state: failed with the table's text when its table failed.
// An enumeration depends on no other table.
const host::TypeState& enum_type_state(EnumIndex index);

// False when ready; otherwise TypeError with the state's text is raised and
// the result is true (also when building the state threw: MemoryError or
// RuntimeError).
bool check_type_state_enum(EnumIndex index) noexcept;

// The "O&" converter body: a member of the enumeration's class (or of a
// subclass) gives its signed 32-bit value; anything else raises TypeError
// "can't build <Name> value from '<type>'". 1 or 0 with an error set.
int convert_enum(PyObject* object, int32_t* out, EnumIndex index) noexcept;

template <EnumIndex I>
int convert_enum_arg(PyObject* object, void* out) noexcept {
    return convert_enum(object, static_cast<int32_t*>(out), I);
}

// Whether the object is an instance of the class (or of a subclass).
bool is_enum_instance(PyObject* object, EnumIndex index) noexcept;

// The quiet form: 0 without an error for an object of another class.
template <EnumIndex I>
int quiet_enum_arg(PyObject* object, void* out) noexcept {
    if (!is_enum_instance(object, I)) return 0;
    return convert_enum(object, static_cast<int32_t*>(out), I) != 0 ? 1 : -1;
}

// The member with `value` (the class called with it): a new reference, or
// null with the class's error (ValueError for no member).
PyObject* enum_member(EnumIndex index, int32_t value) noexcept;

}  // namespace inkmere::module
