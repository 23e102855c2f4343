// Member binding as the tables do it, with the delegate creation passed in so
// that the order and the failure rules can be exercised on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "inkmere/host/host_api.h"

namespace inkmere::host {

// What create_delegate returns when the host has no create-delegate entry
// point (a start that failed before binding it).
inline constexpr int32_t kNoCreateDelegateEntry = -1;

using DelegateCreator =
    std::function<int32_t(const char* assembly, const char* class_name, const char* member, void** slot)>;

// Creates delegates through the host's wrapper.
DelegateCreator host_delegate_creator(ClrHost& host);

// Binds one member into its slot. On failure replaces `failure_text` with the
// binding error and returns false.
bool bind_member(const DelegateCreator& create, const char* assembly, const char* class_name,
                 const char* member, void** slot, std::string& failure_text);

// Binds members[i] into slots[i] in order and stops at the first failure,
// leaving the later slots untouched; returns whether all were bound.
bool bind_members(const DelegateCreator& create, const char* assembly, const char* class_name,
                  const char* const* members, std::size_t count, void** slots, std::string& failure_text);

// The two host tables with the creator passed in (exchange_host.cpp,
// object_host.cpp).
bool bind_exchange_host(ExchangeHostRecord& record, const char* assembly_name, const DelegateCreator& create);
void bind_object_host(ObjectHostRecord& record, const char* assembly_name, const DelegateCreator& create);

// Hands the callbacks to .NET through the bound ExchangeHost slots, in the
// order .NET expects: slots 1, 2, 3, 4, 5, 7, 8, 9, 10, then 6.
void register_callbacks(const ExchangeHostRecord& record, const CallbackRegistration& callbacks);

}  // namespace inkmere::host
