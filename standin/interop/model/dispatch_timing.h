// The loop that the stand-in's dispatch benches time: `calls` times a new
// handle to one argument object, handed to the dispatcher or, with
// `dispatch` 0, only freed again (the .NET side's own share).
#pragma once

#include <chrono>
#include <cstdint>

#include "model/model.h"

namespace standin::interop::model {

// `call(handle)` dispatches (taking the handle over, releasing the
// out-record) and gives 1 when done. The nanoseconds taken; -1 when a handle
// could not be made or a call failed.
template <typename Dispatch>
int64_t time_dispatches(const ObjectPtr& args, int64_t calls, int32_t dispatch, Dispatch&& call) {
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < calls; ++i) {
        NetHandle handle = new_handle(args);
        if (handle == nullptr) return -1;
        if (dispatch == 0) {
            free_handle(handle);
            continue;
        }
        if (call(handle) != 1) return -1;
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace standin::interop::model
