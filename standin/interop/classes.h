// The wrapper classes of the stand-in interop assembly. Their members are
// generated from the API catalogue (standin_classes.cpp): one stub per
// member with the member's exact native shape, which packs its arguments
// into Args and hands them to `invoke`. `invoke` finds the model's
// implementation of the member by "<Class>::<member>" (for example
// "DocumentBuilder::call_000_Write"); a member the model does not implement
// answers with a neutral result of its kind, after checking `self` for an
// instance member. The btp_ helper members have one generic implementation
// over the class hierarchy (is-a by the .NET type name of the object). Two
// generic behaviours keep unimplemented members useful: a constructor makes
// a plain model object of its class, and on a model object a setter keeps
// its value for the getter of the same property (model/model.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "inkmere/contract/buffers.h"
#include "inkmere/contract/values.h"
#include "interop.h"

namespace standin::interop {

using inkmere::contract::BytesView;
using inkmere::contract::NetGuid;
using inkmere::contract::PyStrView;

// One native argument, as the stub received it.
enum class ArgKind : uint8_t {
    kI32,     // bool (0/1), int, enumeration value
    kI16,
    kI64,     // int64, datetime (NetDateTime), timedelta (NetTimeSpan)
    kU8,
    kU16,     // char
    kF64,
    kF32,
    kStr,     // const PyStrView* (length -1: null string)
    kBytes,   // const BytesView* (data null: null array)
    kRef,     // const ObjectRef*: Stream, drawing types, interfaces, list[T] (object-reference kinds)
    kVariant, // const ObjectRef*: object, by variant tag (tag 6 is a lent float, not an owned reference)
    kHandle,  // NetHandle: classes, Type
    kGuid,    // const NetGuid*
    kOutObject,  // PyObject**: an out-parameter the member fills with a new reference
};

struct Arg {
    ArgKind kind;
    union {
        int32_t i32;
        int16_t i16;
        int64_t i64;
        uint8_t u8;
        uint16_t u16;
        double f64;
        float f32;
        const PyStrView* str;
        const BytesView* bytes;
        const ObjectRef* ref;
        NetHandle handle;
        const NetGuid* guid;
        PyObject** out;
    };
};

// What a member returns, by the native form of its result kind.
enum class ResultKind : uint8_t {
    kVoid,
    kI32,     // bool, int, enumeration; also the int32 of btp_ members
    kI64,
    kU8,
    kF64,
    kF32,
    kObject,  // a ready Python object (str, char, bytes, datetime, timedelta, UUID, object): new reference
    kHandle,  // classes, Type, drawing types, list[T]
    kOutRef,  // interfaces and Stream: written to the ObjectRef the caller passes last
};

struct Result {
    ResultKind kind = ResultKind::kVoid;
    int32_t i32 = 0;
    int64_t i64 = 0;
    uint8_t u8 = 0;
    double f64 = 0;
    float f32 = 0;
    PyObject* object = nullptr;
    NetHandle handle = nullptr;
    ObjectRef ref{0, nullptr};
    // Out handles and values of the btp_ members that have them.
    NetHandle out_handle = nullptr;
    int32_t out_i32 = 0;
};

// A generated wrapper class.
struct ClassInfo {
    const char* python_name;  // "Paragraph"
    const char* net_name;     // "Ardvel.Inkmere.Paragraph": the type_name of its model objects
    const ClassInfo* base;    // the bound base class, or null
    bool is_interface;
};

struct Call;
using Impl = Result (*)(const Call& call);

// One generated member.
struct MemberInfo {
    const ClassInfo* owner;
    const char* name;          // "call_000_Write"
    bool is_static;
    ResultKind result;
    const ClassInfo* result_class;  // declared class of a handle result, else null
    // The catalogue's kind of the result ("str", "char", "bytes", "datetime",
    // "NodeType", ...), or null. The neutral ready object depends on it: ""
    // for str and char, an empty bytearray for bytes, None for the others.
    const char* result_type;
    // The neutral answer of an int32 or byte result: 0, or for an enumeration
    // that has no member 0 its first member, so that it reads as a member.
    int32_t neutral;
};

struct Call {
    const MemberInfo& member;
    NetHandle self;            // null for static members
    const Arg* args;
    std::size_t count;
    const Arg& operator[](std::size_t i) const { return args[i]; }
};

// Runs the member: the model's implementation, or the generic one of a btp_
// member, or the neutral result. Never throws.
Result invoke(const MemberInfo& member, NetHandle self, const Arg* args, std::size_t count) noexcept;

// Registers the model's implementation of "<Class>::<member>"; a static of
// this type registers at load.
struct ImplRegistration {
    ImplRegistration(const char* key, Impl impl);
};

// Makes the generated classes known (is-a, class_of_net_name); a static of
// this type registers at load. A class whose .NET name is known already
// keeps its first record.
struct ClassInfoRegistration {
    ClassInfoRegistration(const ClassInfo* const* infos, std::size_t count);
};

// The generated members, one array: their implementations are looked up by
// name once, on the first call, and then found by position.
struct MemberTableRegistration {
    MemberTableRegistration(const MemberInfo* members, std::size_t count);
};

// Is-a over the generated hierarchy, by .NET type name; false for unknown names.
bool net_type_is(const char* object_type_name, const ClassInfo& target) noexcept;
// The generated class whose objects carry this .NET type name, or null.
const ClassInfo* class_of_net_name(const char* net_name) noexcept;

}  // namespace standin::interop
