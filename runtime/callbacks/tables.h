// The callback tables handed to .NET at start-up: constant static data whose
// addresses .NET keeps for the life of the process.
#pragma once

#include "inkmere/contract/exchange.h"

namespace inkmere::runtime {

const contract::ObjApiCallbacks* obj_api_callbacks() noexcept;
const contract::StaticCallbacks* static_callbacks() noexcept;
const contract::GenericCallbacks* generic_callbacks() noexcept;
const contract::PyToCsDispatchTable* py_to_cs_dispatch_table() noexcept;

}  // namespace inkmere::runtime
