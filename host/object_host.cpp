/*
 * Binds the ObjectHost members on the first object_host() call and keeps that record, failed or
 * not, for the rest of the process.
 */
#include "binding.h"
#include "clr_host.h"
#include "inkmere/contract/exchange.h"

namespace inkmere::host {

static_assert(contract::kObjectHostSlotCount == kDispose + 1);

void bind_object_host(ObjectHostRecord& record, const char* assembly_name, const DelegateCreator& create) {
    record.failure_text.clear();
    record.assembly_name = assembly_name;
    record.failed = !bind_members(create, assembly_name, contract::kObjectHostClass, contract::kObjectHostMembers,
                                  contract::kObjectHostSlotCount, record.slots.data(), record.failure_text);
}

const ObjectHostRecord& object_host() {
    static const ObjectHostRecord record = [] {
        ObjectHostRecord r;
        // The assembly name comes from the ExchangeHost record and is empty until
        // bind_exchange_host has run, so that bind must come first.
        bind_object_host(r, binding_assembly_name(), host_delegate_creator(get_host()));
        return r;
    }();
    return record;
}

}  // namespace inkmere::host
