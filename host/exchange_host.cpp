/*
 * Fills a process-wide record of raw delegate pointers from one .NET class and calls through it,
 * with the slot number choosing the signature. Binding has to come first: register_callbacks calls
 * its slots without a null test, while free_instance and init_services test theirs. The assembly
 * name stored by the bind is what binding_assembly_name later hands out.
 */
#include "binding.h"
#include "clr_host.h"
#include "inkmere/contract/exchange.h"

namespace inkmere::host {

namespace {
// Indices into ExchangeHostRecord::slots; they must agree with the slot paired with each member in
// contract::kExchangeHostBindOrder. Slots 0 and 12 are not called from here and so have no name.
enum ExchangeSlot : std::size_t {
    kSetExceptionCallback = 1,
    kSetCatchAndClearErrorCallback = 2,
    kSetU16StrBuilderCallback = 3,
    kSetPyStrBuilderCallback = 4,
    kSetPyUnraisableStrBuilderCallback = 5,
    kSetPyBytesBuilderCallback = 6,
    kSetPyObjApiCallbacks = 7,
    kSetPyStaticCallbacks = 8,
    kSetPyGenericCallbacks = 9,
    kSetPyToCsReglTpFx = 10,
    kFreeInstance = 11,
    kInitServices = 13,
};

template <typename Fn>
Fn slot_of(const ExchangeHostRecord& record, std::size_t slot) {
    // The cast is unchecked: Fn must be the exact signature of the delegate bound to that slot.
    return reinterpret_cast<Fn>(record.slots[slot]);
}
}  // namespace

ExchangeHostRecord& exchange_host() {
    static ExchangeHostRecord record;
    return record;
}

const char* binding_assembly_name() {
    const char* name = exchange_host().assembly_name;
    return name != nullptr ? name : "";
}

// Each pair carries its own slot, so binding order may differ from slot order. A failure stops the
// loop and leaves the earlier slots filled. The name is kept as a pointer, so its text must
// outlive the record.
bool bind_exchange_host(ExchangeHostRecord& record, const char* assembly_name, const DelegateCreator& create) {
    record.assembly_name = assembly_name;
    for (const auto& [member, slot] : contract::kExchangeHostBindOrder) {
        if (!bind_member(create, assembly_name, contract::kExchangeHostClass, member, &record.slots[slot],
                         record.failure_text))
            return false;
    }
    return true;
}

bool bind_exchange_host(ExchangeHostRecord& record, const char* assembly_name) {
    return bind_exchange_host(record, assembly_name, host_delegate_creator(get_host()));
}

void register_callbacks(const ExchangeHostRecord& record, const CallbackRegistration& callbacks) {
    using namespace contract;
    slot_of<SetExceptionCallbackFn>(record, kSetExceptionCallback)(callbacks.raise_proxy_error);
    slot_of<SetCatchAndClearErrorCallbackFn>(record, kSetCatchAndClearErrorCallback)(callbacks.format_pending_error);
    slot_of<SetU16StrBuilderCallbackFn>(record, kSetU16StrBuilderCallback)(callbacks.new_u16_string);
    slot_of<SetPyStrBuilderCallbackFn>(record, kSetPyStrBuilderCallback)(callbacks.new_str_from_utf16);
    slot_of<SetPyUnraisableStrBuilderCallbackFn>(record, kSetPyUnraisableStrBuilderCallback)(
        callbacks.new_str_from_utf16_unraisable);
    slot_of<SetPyObjApiCallbacksFn>(record, kSetPyObjApiCallbacks)(callbacks.obj_api);
    slot_of<SetPyStaticCallbacksFn>(record, kSetPyStaticCallbacks)(callbacks.static_callbacks);
    slot_of<SetPyGenericCallbacksFn>(record, kSetPyGenericCallbacks)(callbacks.generic_callbacks);
    slot_of<SetPyToCsReglTpFxFn>(record, kSetPyToCsReglTpFx)(callbacks.dispatch_table);
    // The bytes builder goes last, after the dispatch table.
    slot_of<SetPyBytesBuilderCallbackFn>(record, kSetPyBytesBuilderCallback)(callbacks.new_bytearray);
}

void free_instance(contract::NetHandle handle) {
    // No handle exists before FreeInstance is bound; the test only guards
    // against a null slot.
    if (const auto fn = slot_of<contract::FreeInstanceFn>(exchange_host(), kFreeInstance)) fn(handle);
}

int32_t init_services() {
    if (const auto fn = slot_of<contract::InitServicesFn>(exchange_host(), kInitServices)) return fn();
    // Same type as the delegate's own status, so -1 also stands for an unbound slot.
    return -1;
}

}  // namespace inkmere::host
