// The callback tables handed to .NET at start-up: constant static data whose
// addresses .NET keeps for the life of the process.
#pragma once

#include <cstddef>

#include "inkmere/contract/exchange.h"

namespace inkmere::runtime {

const contract::ObjApiCallbacks* obj_api_callbacks() noexcept;
const contract::StaticCallbacks* static_callbacks() noexcept;
const contract::GenericCallbacks* generic_callbacks() noexcept;
const contract::PyToCsDispatchTable* py_to_cs_dispatch_table() noexcept;

// The dispatchers of the bound callback interfaces replace the entries that
// fail with "the callback ... is not available". Start-up installs them
// before the table is handed to .NET.
struct DispatcherRow {
    int entry;
    contract::CallbackEntry dispatcher;
};
void install_dispatchers(const DispatcherRow* rows, std::size_t count) noexcept;
// What dispatcher `entry` is until start-up installs one: it fails cleanly,
// naming the entry.
contract::CallbackEntry missing_dispatcher(int entry) noexcept;

// The element accessors of the generic containers replace their entries of
// GenericCallbacks the same way (all but the runtime's own list item).
struct AccessorRow {
    int entry;
    contract::CallbackEntry accessor;
};
void install_element_accessors(const AccessorRow* rows, std::size_t count) noexcept;

}  // namespace inkmere::runtime
