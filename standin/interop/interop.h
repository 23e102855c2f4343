// Inside of the stand-in interop assembly: its small object model, the
// handle registry, the callbacks Python registered, and the class table that
// the runtime resolves members from. Private to the assembly.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "inkmere/contract/exchange.h"
#include "inkmere/contract/values.h"

namespace standin::interop {

using inkmere::contract::NetHandle;
using inkmere::contract::ObjectRef;

// ---- objects and handles ----------------------------------------------------

// A .NET object. Identity is the object itself; any number of handles may
// refer to one object.
class NetObject {
public:
    explicit NetObject(std::string type_name);
    virtual ~NetObject();
    NetObject(const NetObject&) = delete;
    NetObject& operator=(const NetObject&) = delete;

    const std::string& type_name() const { return type_name_; }
    int32_t identity_hash() const;
    // .NET Equals and GetHashCode: identity, unless the class compares by value.
    virtual bool equals(const NetObject& other) const { return this == &other; }
    virtual int32_t hash_code() const { return identity_hash(); }
    // What GetHashCode answers from now on (a control for tests).
    void set_hash(int32_t hash) { hash_ = hash; has_hash_ = true; }

private:
    std::string type_name_;
    uint64_t serial_;
    int32_t hash_ = 0;
    bool has_hash_ = false;
};
using ObjectPtr = std::shared_ptr<NetObject>;

// A System.Type: one object per described type name, so types compare by identity.
class TypeObject : public NetObject {
public:
    explicit TypeObject(std::string described);
    const std::string& described() const { return described_; }

private:
    std::string described_;
};
ObjectPtr type_object(std::string_view type_name);  // throws std::bad_alloc

// Every call mints a distinct live handle; null for a null object or when
// out of memory. Handles are never reused, so a stale one is always known.
NetHandle new_handle(ObjectPtr object) noexcept;
ObjectPtr object_of(NetHandle handle) noexcept;  // null for null, unknown or freed handles
bool free_handle(NetHandle handle) noexcept;     // false (and counted) for anything not live
int64_t live_handle_count() noexcept;
int64_t bad_free_count() noexcept;
int64_t bad_use_count() noexcept;

// ---- the Python side ----------------------------------------------------------

struct Callbacks {
    inkmere::contract::RaiseProxyErrorFn raise_proxy_error = nullptr;          // slot 1
    inkmere::contract::FormatPendingErrorFn format_pending_error = nullptr;    // slot 2
    inkmere::contract::NewU16StringFn new_u16_string = nullptr;                // slot 3
    inkmere::contract::NewStrFromUtf16Fn new_str_from_utf16 = nullptr;         // slot 4
    inkmere::contract::NewStrFromUtf16Fn new_str_from_utf16_unraisable = nullptr;  // slot 5
    inkmere::contract::NewByteArrayFn new_bytearray = nullptr;                 // slot 6
    const inkmere::contract::ObjApiCallbacks* obj_api = nullptr;               // slot 7
    const inkmere::contract::StaticCallbacks* static_callbacks = nullptr;      // slot 8
    const inkmere::contract::GenericCallbacks* generic_callbacks = nullptr;    // slot 9
    const inkmere::contract::PyToCsDispatchTable* dispatch_table = nullptr;    // slot 10
};
// Written by the ExchangeHost Set... members; read with the interpreter lock held.
Callbacks& callbacks();

void record_registration(std::string_view entry) noexcept;  // "1", ..., "InitServices"
const char* registration_order() noexcept;                  // entries joined by ','

PyObject* new_str(const char* utf8) noexcept;  // ObjApiCallbacks entry 3; null when not registered
void release(PyObject* object) noexcept;       // ObjApiCallbacks entry 2

// A lent string copied as UTF-16: code points beyond the BMP become pairs,
// lone surrogates stay single units.
std::u16string utf16_of(const inkmere::contract::PyStrView& view);
// Code point i of a lent string (0 <= i < length).
uint32_t code_point_at(const inkmere::contract::PyStrView& view, int32_t i);
// Appends one code point; lone surrogates are encoded as they stand.
void append_utf8(std::string& out, uint32_t cp);
void append_utf16(std::u16string& out, uint32_t cp);

// Throws a .NET exception into Python: the registered exception callback gets
// two new str references (or nulls for null texts). False when no callback.
bool raise_exception(const char* type_name, const char* message) noexcept;
// The same with a .NET string for the message: UTF-16 with its length, so
// that an embedded NUL or a lone surrogate reaches Python as it is.
bool raise_exception(const char* type_name, std::u16string_view message) noexcept;

// The object behind a member's instance handle. A null handle raises
// System.NullReferenceException, a handle that is not live raises
// System.ObjectDisposedException (and is counted as a bad use); both give null.
ObjectPtr self_object(NetHandle self) noexcept;

// ---- classes ------------------------------------------------------------------

struct Member {
    const char* name;
    void* entry;
};

// A member with its calling shape spelt out: member<Shape>("Name", fn) fails
// to compile unless fn has exactly that shape.
template <typename Shape>
Member member(const char* name, Shape fn) {
    return Member{name, reinterpret_cast<void*>(fn)};
}

// Adds members to a class (creating it); a static of this type registers at
// load. A table given as a span is kept, not copied: it must outlive the
// assembly (generated tables are static).
struct ClassRegistration {
    ClassRegistration(const char* class_name, std::span<const Member> members);
    ClassRegistration(const char* class_name, std::initializer_list<Member> members);
};

}  // namespace standin::interop
