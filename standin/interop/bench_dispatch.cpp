// Control entries for bench/bench_dispatch.py: .NET calling a Python method
// through the dispatch table in a tight loop, timed on this side so that
// the caller's own cost (ctypes) stays out of the figure.
//
//   double standin_dispatch_warning_ns(PyObject* impl, int64_t n)
//       n calls of entry 18 (IWarningCallback.warning) on impl, each with a
//       new handle to one WarningInfo, the out-record released after each;
//       the elapsed ns, or -1 with the Python error pending when a call failed
//   double standin_handle_cycle_ns(int64_t n)
//       n handles made and freed: what the loop above spends on this side

#include <chrono>

#include "inkmere/contract/dispatch.h"
#include "interop.h"
#include "model/callbacks.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

using namespace standin::interop;
namespace c = inkmere::contract;

namespace {

double elapsed_ns(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

STANDIN_EXPORT double standin_dispatch_warning_ns(PyObject* impl, int64_t n) {
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[c::kDispatchWarning] == nullptr) {
        raise_exception("System.InvalidOperationException", "the callback table is not registered");
        return -1;
    }
    ObjectPtr info;
    try {
        info = model::new_warning_info(0x10000, 1, u"bench");
    } catch (...) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return -1;
    }
    auto dispatcher = reinterpret_cast<c::DispatchHandleFn>(table->entries[c::kDispatchWarning]);
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < n; ++i) {
        c::DispatchOut<2> out{};
        const int32_t done = dispatcher(impl, new_handle(info), &out);
        for (PyObject* slot : out.slots) release(slot);
        if (done != 1) return -1;
    }
    return elapsed_ns(start);
}

STANDIN_EXPORT double standin_handle_cycle_ns(int64_t n) {
    ObjectPtr object = std::make_shared<NetObject>("Ardvel.Inkmere.WarningInfo");
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < n; ++i) free_handle(new_handle(object));
    return elapsed_ns(start);
}
