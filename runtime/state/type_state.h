// The readiness check of a type whose .NET bindings may have failed.
#pragma once

#include "runtime/core/python.h"

#include "inkmere/host/host_api.h"

namespace inkmere::runtime {

// False when the state is ready. Otherwise raises TypeError with the state's
// text (and, when a referenced table failed, the chained TypeError "one or
// more refereced type is not initialized") and returns true.
bool check_type_state(const host::TypeState& state) noexcept;

}  // namespace inkmere::runtime
