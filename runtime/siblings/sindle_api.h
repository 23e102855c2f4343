// The three entries of the sindle package's capsule that the runtime uses,
// copied at start-up and kept for the life of the process.
#pragma once

#include "runtime/core/python.h"

#include "inkmere/contract/python_layouts.h"

namespace inkmere::runtime {

struct SindleApi {
    contract::SindleCastResultFn cast_result = nullptr;        // entry 0
    contract::SindleNewSafeHandleFn new_safe_handle = nullptr;  // entry 2
    contract::SindleIsSafeHandleFn is_safe_handle = nullptr;    // entry 3
};

inline SindleApi sindle_api;

}  // namespace inkmere::runtime
