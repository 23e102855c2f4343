// The CLR host as the rest of the module sees it. Nothing here touches the
// Python API: this library is compiled once and linked into every build of
// the extension module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "inkmere/contract/exchange.h"
#include "inkmere/contract/values.h"

namespace inkmere::host {

using NativeString = std::string;  // paths and texts in the platform's narrow encoding

class ClrHost;

// The process-wide host. The first call with arguments starts it (and throws
// on failure, see clr_host.h); once started, every call returns it at once.
ClrHost& get_host(bool debug, const NativeString& vendor_suffix);
ClrHost& get_host();

// Creates one delegate; returns the wrapper's 32-bit code (0: slot filled).
int32_t create_delegate(ClrHost& host, const char* assembly, const char* class_name,
                        const char* member, void** slot);

// "While initializing the host for the '<class> (Assembly=<assembly>)' type, an
// error occurred - Method '<member>' not found (error=<code>)"
std::string format_binding_error(const char* assembly, const char* class_name,
                                 const char* member, int32_t code);

// A binding table: the delegates of one .NET class, built once on first use.
template <std::size_t N>
struct BindingTable {
    const char* assembly_name = nullptr;
    bool failed = false;
    std::string failure_text;
    std::array<void*, N> slots{};

    template <typename Fn>
    Fn slot(std::size_t i) const { return reinterpret_cast<Fn>(slots[i]); }
};

// Binds members in order into consecutive slots; stops at the first failure,
// which it records in the table. Used by every table builder.
void build_binding_table(const char* class_name, const char* const* members, std::size_t count,
                         const char*& assembly_name, bool& failed, std::string& failure_text,
                         void** slots);

template <std::size_t N>
void build_binding_table(BindingTable<N>& table, const char* class_name,
                         const std::array<const char*, N>& members) {
    build_binding_table(class_name, members.data(), N, table.assembly_name, table.failed,
                        table.failure_text, table.slots.data());
}

// ---- ExchangeHost and ObjectHost -------------------------------------------

struct ExchangeHostRecord {
    std::array<void*, contract::kExchangeHostSlotCount> slots{};
    const char* assembly_name = nullptr;
    std::string failure_text;
};

struct ObjectHostRecord {
    std::array<void*, contract::kObjectHostSlotCount> slots{};
    const char* assembly_name = nullptr;
    bool failed = false;
    std::string failure_text;

    template <typename Fn>
    Fn slot(std::size_t i) const { return reinterpret_cast<Fn>(slots[i]); }
};

enum ObjectHostSlot : std::size_t {
    kToStringOfObj = 0, kToStringOfStc, kGetHashOfObj, kGetHashOfStc, kIsEqualsOfObj, kIsEqualsOfStc,
    kIsTypeOf, kObjectHostGetTypeName, kGetObjType, kGetStcType, kDispose,
};

ExchangeHostRecord& exchange_host();
bool bind_exchange_host(ExchangeHostRecord& record, const char* assembly_name);
const char* binding_assembly_name();
const ObjectHostRecord& object_host();

void free_instance(contract::NetHandle handle);  // releases one .NET handle (slot 11)
int32_t init_services();                          // slot 13

// The callbacks that start-up hands to .NET.
struct CallbackRegistration {
    contract::RaiseProxyErrorFn raise_proxy_error;
    contract::FormatPendingErrorFn format_pending_error;
    contract::NewU16StringFn new_u16_string;
    contract::NewStrFromUtf16Fn new_str_from_utf16;
    contract::NewStrFromUtf16Fn new_str_from_utf16_unraisable;
    contract::NewByteArrayFn new_bytearray;
    const contract::ObjApiCallbacks* obj_api;
    const contract::StaticCallbacks* static_callbacks;
    const contract::GenericCallbacks* generic_callbacks;
    const contract::PyToCsDispatchTable* dispatch_table;
};

// Starts or reuses the host, binds ExchangeHost, registers the callbacks in
// their fixed order, calls InitServices and binds ObjectHost. Returns the
// failure text, or nothing on success. Catches every exception of the start.
// A failed start is remembered: later calls return the same text and do not
// touch the host again.
std::optional<std::string> start_and_register(const char* assembly_name, bool debug,
                                              const NativeString& vendor_suffix,
                                              const CallbackRegistration& callbacks);

// ---- the runtime's own interop classes --------------------------------------

// Readiness of a Python type that depends on binding tables.
struct TypeState {
    bool failed = false;
    bool referenced_failed = false;
    std::string text;
};

#define INKMERE_INTEROP_TABLE(name, n) \
    using name##Table = BindingTable<n>; \
    const name##Table& bindings_##name();
INKMERE_INTEROP_TABLE(SiApiArrayList, 26)
INKMERE_INTEROP_TABLE(SiApiArray, 16)
INKMERE_INTEROP_TABLE(SiApiCollectionBase, 5)
INKMERE_INTEROP_TABLE(SiApiDisposable, 4)
INKMERE_INTEROP_TABLE(SiApiCntCollection, 7)
INKMERE_INTEROP_TABLE(SiApiCntList, 23)
INKMERE_INTEROP_TABLE(SiApiEnumerator, 5)
INKMERE_INTEROP_TABLE(SiApiEnumerable, 5)
INKMERE_INTEROP_TABLE(SiApiReadOnlyCollectionBase, 5)
INKMERE_INTEROP_TABLE(SiApiStream, 16)
#undef INKMERE_INTEROP_TABLE

// One per _wrpgen._interop type, built on first use.
const TypeState& type_state_ArrayWrapper();
const TypeState& type_state_ArrListWrapper();
const TypeState& type_state_ColBaseWrapper();
const TypeState& type_state_IColWrapper();
const TypeState& type_state_IDisposableWrapper();
const TypeState& type_state_IListWrapper();
const TypeState& type_state_IterWrapper();
const TypeState& type_state_IterableWrapper();
const TypeState& type_state_RoColBaseWrapper();
const TypeState& type_state_StreamWrapper();

// Probes for the readiness states of generated types: false when not failed,
// otherwise the failure text is copied into `text`.
bool type_state_failed_ArrayWrapper(std::string& text);
bool bindings_failed_SiApiDisposable(std::string& text);
bool bindings_failed_SiApiEnumerable(std::string& text);

}  // namespace inkmere::host
