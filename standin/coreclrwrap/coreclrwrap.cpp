// The stand-in host wrapper library: loads the stand-in runtime by the path
// it is given and forwards to it. Exports the five coreclr_wrap_* entry
// points and nothing else.
//
// Read at every call:
//   INKMERE_STANDIN_FAIL  comma-separated words: "load" makes coreclr_wrap_load
//                         return 0, "initialize" makes coreclr_wrap_initialize
//                         return 0x80004005.
//   INKMERE_STANDIN_LOG   file to which every delegate request is appended as
//                         the line "assembly|class|member|result".

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include "inkmere/contract/wrapper_abi.h"
#include "standin_clr.h"

// Passes five C entry points on to a runtime library opened at run time. One process-wide Wrapper
// holds the library and its four function pointers, which coreclr_wrap_load fills together under
// the mutex. Until that has succeeded, initialize and create_delegate answer kErrUnexpected, while
// is_domain_initialized and shutdown answer 0. Initialize, the domain query and shutdown call the
// runtime with the lock held; create_delegate only copies its pointer under the lock.
#define WRAP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Invariant: runtime and the four pointers are either all null or all set. Read and write them
// under lock.
struct Wrapper {
    std::mutex lock;
    void* runtime = nullptr;  // never released: delegates point into what it loads
    standin::ClrInitializeFn initialize = nullptr;
    standin::ClrCreateDelegateFn create_delegate = nullptr;
    standin::ClrHasDomainFn has_domain = nullptr;
    standin::ClrShutdownFn shutdown = nullptr;
};

Wrapper& wrapper() {
    static Wrapper* instance = new Wrapper();  // usable from any static destructor
    return *instance;
}

// Compares whole words after trimming blanks: "load, initialize" matches "initialize", but "loads"
// does not match "load".
bool forced_failure(std::string_view what) {
    const char* env = std::getenv("INKMERE_STANDIN_FAIL");
    if (env == nullptr) return false;
    std::string_view list = env;
    while (!list.empty()) {
        auto end = list.find(',');
        auto word = list.substr(0, end);
        while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
        while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
        if (word == what) return true;
        // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix would drop nothing and the
        // last word would repeat forever.
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return false;
}

// The result is written as signed decimal, so kErrInvalidArg appears as -2147024809. Null names
// become empty fields, and a failure to log leaves the caller's result unchanged.
void log_request(const char* assembly, const char* class_name, const char* member, int32_t result) {
    const char* path = std::getenv("INKMERE_STANDIN_LOG");
    if (path == nullptr || *path == '\0') return;
    try {
        std::string line;
        line.append(assembly ? assembly : "").append("|");
        line.append(class_name ? class_name : "").append("|");
        line.append(member ? member : "").append("|");
        line.append(std::to_string(result)).append("\n");
        int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return;
        // One write per line: O_APPEND keeps lines whole across processes.
        [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
        ::close(fd);
    } catch (...) {
    }
}

template <typename Fn>
Fn symbol(void* library, const char* name) {
    // dlsym gives null for an absent name; coreclr_wrap_load tests for that.
    return reinterpret_cast<Fn>(::dlsym(library, name));
}

}  // namespace

// Returns 1 when a runtime is loaded, else 0. Once one is loaded, later calls answer 1 without
// looking at their path.
WRAP_EXPORT int32_t coreclr_wrap_load(const char* runtime_library_path) {
    if (forced_failure("load") || runtime_library_path == nullptr) return 0;
    auto& w = wrapper();
    std::lock_guard guard(w.lock);
    if (w.runtime != nullptr) return 1;
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the library's names out of global lookup.
    void* library = ::dlopen(runtime_library_path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return 0;
    auto initialize = symbol<standin::ClrInitializeFn>(library, standin::kClrInitialize);
    auto create_delegate = symbol<standin::ClrCreateDelegateFn>(library, standin::kClrCreateDelegate);
    auto has_domain = symbol<standin::ClrHasDomainFn>(library, standin::kClrHasDomain);
    auto shutdown = symbol<standin::ClrShutdownFn>(library, standin::kClrShutdown);
    // The pointers stay in locals until all four are found, so a partial runtime never reaches the
    // shared state.
    if (!initialize || !create_delegate || !has_domain || !shutdown) {
        ::dlclose(library);
        return 0;
    }
    w.runtime = library;
    w.initialize = initialize;
    w.create_delegate = create_delegate;
    w.has_domain = has_domain;
    w.shutdown = shutdown;
    return 1;
}

WRAP_EXPORT int32_t coreclr_wrap_initialize(const char* exe_path, const char* domain_name, int32_t property_count,
                                            const char** property_names, const char** property_values) {
    auto& w = wrapper();
    std::lock_guard guard(w.lock);
    if (w.runtime == nullptr) return standin::kErrUnexpected;
    if (forced_failure("initialize")) return standin::kErrFail;
    // Asked of the runtime each time, as no domain flag is kept here.
    if (w.has_domain() != 0) return standin::kErrAlreadyInitialized;
    return w.initialize(exe_path, domain_name, property_count, property_names, property_values);
}

WRAP_EXPORT int32_t coreclr_wrap_create_delegate(const char* assembly, const char* class_name, const char* member,
                                                 void** delegate_slot) {
    auto& w = wrapper();
    standin::ClrCreateDelegateFn create = nullptr;
    {
        // The lock ends before the call: std::mutex is not recursive, so a runtime that came back
        // into the wrapper would deadlock. The copied pointer stays valid because the library is
        // not unloaded.
        std::lock_guard guard(w.lock);
        create = w.create_delegate;
    }
    int32_t result = create ? create(assembly, class_name, member, delegate_slot) : standin::kErrUnexpected;
    // Runs for failures too, including a request made before any load.
    log_request(assembly, class_name, member, result);
    return result;
}

WRAP_EXPORT int32_t coreclr_wrap_is_domain_initialized() {
    auto& w = wrapper();
    std::lock_guard guard(w.lock);
    return w.has_domain != nullptr && w.has_domain() != 0 ? 1 : 0;
}

// Drops the runtime's status and answers 0. Library and pointers stay in place, so the domain can
// still be queried.
WRAP_EXPORT int32_t coreclr_wrap_shutdown() {
    auto& w = wrapper();
    std::lock_guard guard(w.lock);
    if (w.shutdown != nullptr) w.shutdown();
    return 0;
}

// The shapes the host relies on.
static_assert(std::is_same_v<decltype(&coreclr_wrap_load), inkmere::contract::WrapLoadFn>);
// A signature that drifts from the contract stops the build here.
static_assert(std::is_same_v<decltype(&coreclr_wrap_initialize), inkmere::contract::WrapInitializeFn>);
static_assert(std::is_same_v<decltype(&coreclr_wrap_create_delegate), inkmere::contract::WrapCreateDelegateFn>);
static_assert(std::is_same_v<decltype(&coreclr_wrap_is_domain_initialized),
                             inkmere::contract::WrapIsDomainInitializedFn>);
static_assert(std::is_same_v<decltype(&coreclr_wrap_shutdown), inkmere::contract::WrapShutdownFn>);
