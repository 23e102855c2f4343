// The enumeration wrapper classes of the stand-in assembly: boxed enumeration
// values and the seven helper members every enumeration's wrapper class
// offers. The classes themselves are generated from the API catalogue
// (standin_enumerations.cpp in the build tree); the behaviour is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "interop.h"

namespace standin::interop {

struct EnumClass {
    const char* wrapper_class;  // "WrpNs_Ardvel.WrpNs_Inkmere[.ns].WrpCs_..."
    const char* net_name;       // the enumeration's .NET name, also its Type's
    bool byte_width = false;    // its helpers pass unsigned bytes
};
extern const EnumClass kEnumClasses[];
extern const std::size_t kEnumClassCount;

// A boxed value of a .NET enumeration.
class EnumValue : public NetObject {
public:
    EnumValue(const EnumClass& of, int32_t value) : NetObject(of.net_name), of_(&of), value_(value) {}
    const EnumClass& of() const { return *of_; }
    int32_t value() const { return value_; }

private:
    const EnumClass* of_;
    int32_t value_;
};

// The members' shapes.
using EnumTypeOfFn = int32_t (*)(NetHandle* out);
using EnumCastToFn = int32_t (*)(const ObjectRef* obj, int32_t* out);
using EnumByHandleFn = int32_t (*)(NetHandle obj, int32_t* out);  // btp_ReInterpretObj, btp_CastAs
// The same members of an enumeration whose values cross as unsigned bytes.
using EnumCastToU8Fn = int32_t (*)(const ObjectRef* obj, uint8_t* out);
using EnumByHandleU8Fn = int32_t (*)(NetHandle obj, uint8_t* out);
using EnumToHandleU8Fn = int32_t (*)(uint8_t value, NetHandle* out);
using EnumToHandleFn = int32_t (*)(int32_t value, NetHandle* out);  // btp_AsUniEnum, btp_GetType
using EnumIsAssignableFn = int32_t (*)(NetHandle obj);

int32_t enum_type_of(const EnumClass& of, NetHandle* out) noexcept;
int32_t enum_cast_to(const EnumClass& of, const ObjectRef* obj, int32_t* out) noexcept;
int32_t enum_reinterpret(const EnumClass& of, NetHandle obj, int32_t* out) noexcept;
int32_t enum_as_uni_enum(const EnumClass& of, int32_t value, NetHandle* out) noexcept;
int32_t enum_cast_as(const EnumClass& of, NetHandle obj, int32_t* out) noexcept;
int32_t enum_is_assignable(const EnumClass& of, NetHandle obj) noexcept;
int32_t enum_get_type(const EnumClass& of, int32_t value, NetHandle* out) noexcept;

// The members of enumeration I: delegates carry no context, so one function
// per enumeration forwards to the shared body.
template <std::size_t I>
struct EnumMembers {
    static const EnumClass& of() noexcept { return kEnumClasses[I]; }
    static int32_t type_of(NetHandle* out) noexcept { return enum_type_of(of(), out); }
    static int32_t cast_to(const ObjectRef* obj, int32_t* out) noexcept { return enum_cast_to(of(), obj, out); }
    static int32_t reinterpret(NetHandle obj, int32_t* out) noexcept { return enum_reinterpret(of(), obj, out); }
    static int32_t as_uni_enum(int32_t value, NetHandle* out) noexcept { return enum_as_uni_enum(of(), value, out); }
    static int32_t cast_as(NetHandle obj, int32_t* out) noexcept { return enum_cast_as(of(), obj, out); }
    static int32_t is_assignable(NetHandle obj) noexcept { return enum_is_assignable(of(), obj); }
    static int32_t get_type(int32_t value, NetHandle* out) noexcept { return enum_get_type(of(), value, out); }

    // The unsigned-byte shapes, for the enumerations whose values are bytes.
    static int32_t cast_to_u8(const ObjectRef* obj, uint8_t* out) noexcept {
        int32_t value = 0;
        const int32_t status = enum_cast_to(of(), obj, &value);
        *out = static_cast<uint8_t>(value);
        return status;
    }
    static int32_t reinterpret_u8(NetHandle obj, uint8_t* out) noexcept {
        int32_t value = 0;
        const int32_t status = enum_reinterpret(of(), obj, &value);
        *out = static_cast<uint8_t>(value);
        return status;
    }
    static int32_t cast_as_u8(NetHandle obj, uint8_t* out) noexcept {
        int32_t value = 0;
        const int32_t status = enum_cast_as(of(), obj, &value);
        *out = static_cast<uint8_t>(value);
        return status;
    }
    static int32_t as_uni_enum_u8(uint8_t value, NetHandle* out) noexcept { return enum_as_uni_enum(of(), value, out); }
    static int32_t get_type_u8(uint8_t value, NetHandle* out) noexcept { return enum_get_type(of(), value, out); }

    static void register_class() {
        if (of().byte_width) {
            ClassRegistration(of().wrapper_class, {
                member<EnumTypeOfFn>("btp_TypeOf", type_of),
                member<int32_t (*)(const ObjectRef*, uint8_t*)>("btp_CastTo", cast_to_u8),
                member<int32_t (*)(NetHandle, uint8_t*)>("btp_ReInterpretObj", reinterpret_u8),
                member<int32_t (*)(uint8_t, NetHandle*)>("btp_AsUniEnum", as_uni_enum_u8),
                member<int32_t (*)(NetHandle, uint8_t*)>("btp_CastAs", cast_as_u8),
                member<EnumIsAssignableFn>("btp_IsAssignable", is_assignable),
                member<int32_t (*)(uint8_t, NetHandle*)>("btp_GetType", get_type_u8),
            });
            return;
        }
        ClassRegistration(of().wrapper_class, {
            member<EnumTypeOfFn>("btp_TypeOf", type_of),
            member<EnumCastToFn>("btp_CastTo", cast_to),
            member<EnumByHandleFn>("btp_ReInterpretObj", reinterpret),
            member<EnumToHandleFn>("btp_AsUniEnum", as_uni_enum),
            member<EnumByHandleFn>("btp_CastAs", cast_as),
            member<EnumIsAssignableFn>("btp_IsAssignable", is_assignable),
            member<EnumToHandleFn>("btp_GetType", get_type),
        });
    }
};

template <std::size_t... I>
void register_enum_classes(std::index_sequence<I...>) {
    (EnumMembers<I>::register_class(), ...);
}

template <std::size_t N>
void register_enum_classes() {
    register_enum_classes(std::make_index_sequence<N>{});
}

}  // namespace standin::interop
