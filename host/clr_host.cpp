/*
 * Brings up the .NET runtime once per process and keeps what is needed to call into it.
 * get_host(debug, suffix) runs ClrHost::start, which settles the runtime and assembly directories,
 * loads the wrapper through DynamicLibrary, binds its entry points and then either creates the
 * application domain or adopts a running one. The flag loaded_here, set by DynamicLibrary::load,
 * decides that choice and later whether the destructor shuts the runtime down. A start that throws
 * keeps the state it had reached, and started() looks only at the library handle.
 */
#include "clr_host.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "environment.h"
#include "platform/posix.h"
#include "trace.h"

namespace inkmere::host {

namespace {
constexpr const char* kNetcoreDirVariable = "NETCORE_WRAPPER_NETCORE_DIR_";
constexpr const char* kAssemblyDirVariable = "NETCORE_WRAPPER_ASSEMBLY_DIR_";
constexpr const char* kDomainName = "ArdvelCLRHostDomain";

// Created on first use, before anything else of the host, so that it is
// destroyed after every binding table and both host tables.
ClrHost& host_record() {
    static ClrHost host;
    return host;
}
}  // namespace

// ---- CoreClrInitException ---------------------------------------------------

std::string format_init_failure(int32_t code, const std::string& domain_name, const std::string& exe_path,
                                const std::vector<DomainProperty>& properties) {
    char hex[16];
    // The cast to unsigned prints a negative code as its 32-bit pattern: -1 becomes ffffffff.
    // Eight digits and the terminator fit in the 16 bytes.
    std::snprintf(hex, sizeof hex, "%" PRIx32, static_cast<uint32_t>(code));
    std::string text = "coreclr_initialize failed (0x";
    text += hex;
    text += ") [<APP_DOMAIN_NAME>='";
    text += domain_name;
    text += "',<HOST_EXE_PATH>='";
    text += exe_path;
    text += "'";
    for (const auto& p : properties) {
        text += ",<";
        text += p.name;
        text += ">='";
        text += p.value;
        text += "'";
    }
    text += "]";
    return text;
}

// ---- DynamicLibrary -----------------------------------------------------------

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : owns(other.owns), handle(std::exchange(other.handle, nullptr)), loaded_here(other.loaded_here) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    // Without this test a self-move would release the library and then carry on with a null
    // handle.
    if (this != &other) {
        release();
        owns = other.owns;
        handle = std::exchange(other.handle, nullptr);
        loaded_here = other.loaded_here;
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() { release(); }

void DynamicLibrary::release() noexcept {
    if (owns && handle != nullptr) platform::release_library(handle);
    // The handle is cleared even when it is not owned; such a library is merely forgotten and
    // stays loaded.
    handle = nullptr;
}

void DynamicLibrary::load(const NativeString& path, const NativeString& file_name) {
    release();
    loaded_here = false;
    trace_line("Try get module...");
    // The lookup goes by bare file name, so a copy loaded from another directory is reused too and
    // `path` is then ignored. loaded_here stays false in that case, which makes start() skip
    // loading the runtime and creating a domain.
    if (void* existing = platform::find_loaded_library(file_name)) {
        handle = existing;
        trace_line("Using existed module...");
        return;
    }
    trace_line("No existed module...");
    if (void* loaded = platform::load_library(path)) {
        handle = loaded;
        loaded_here = true;
        return;
    }
    trace_line("No module...");
    trace_line("No: '%s'", path.c_str());
    throw std::runtime_error("DynamicLibrary::load");
}

void* DynamicLibrary::symbol(const char* name) const {
    if (handle == nullptr) throw std::logic_error("Library was not opened!");
    void* address = platform::library_symbol(handle, name);
    if (address == nullptr) throw std::runtime_error(std::string("No such symbol: ") + name);
    return address;
}

// ---- ClrHost --------------------------------------------------------------------

void ClrHost::start(bool debug_flag, const NativeString& vendor_suffix) {
    enable_tracing_from_environment();
    trace_line("Initializing .NET Core host...");
    executable_path = platform::executable_path();
    debug = debug_flag;

    const NativeString wrapper_file = debug ? contract::kWrapperLibraryDebug : contract::kWrapperLibrary;
    const NativeString exe_dir = executable_directory(executable_path);

    // The search always looks for the release wrapper, whatever the debug flag.
    runtime_dir = exe_dir;
    // With the variable unset or empty, or with no versioned directory that holds the wrapper,
    // runtime_dir stays the directory of the executable.
    if (const auto base = read_variable((kNetcoreDirVariable + vendor_suffix).c_str())) {
        if (auto found = newest_runtime_dir(*base, contract::kWrapperLibrary)) runtime_dir = std::move(*found);
    }
    trace_line("NETCORE_DIR: '%s'", runtime_dir.c_str());

    std::vector<NativeString> dirs;
    if (const auto dir = read_variable((kAssemblyDirVariable + vendor_suffix).c_str()))
        dirs = scan_assembly_dirs(*dir, debug);
    else
        dirs.push_back(exe_dir);
    assembly_path = compose_search_path(std::move(dirs), runtime_dir);
    trace_line("PRODUCT_ASSEMBLY_DIR: '%s'", assembly_path.c_str());

    const NativeString wrapper_path = path_join(runtime_dir, wrapper_file);
    trace_line("Loading: '%s'", wrapper_path.c_str());
    // Loading into a local keeps `library` empty if load() throws, so started() remains false and
    // a later get_host(debug, suffix) tries the whole start again.
    DynamicLibrary loaded;
    loaded.load(wrapper_path, wrapper_file);

    // From here on the host counts as started; the wrapper is never released.
    library = std::move(loaded);
    trace_line("wrap dll loaded");
    // With owns false, neither release() nor the destructor of `library` unloads the wrapper, so
    // the function pointers bound below do not dangle.
    library.owns = false;

    // Each lookup throws if the symbol is absent, leaving the later pointers null. The library
    // handle is already set by then, so get_host(debug, suffix) will not repeat the start;
    // create_delegate in binding_table.cpp checks for the null pointer for this reason.
    initialize = library.entry<contract::WrapInitializeFn>(contract::kWrapInitialize);
    create_delegate = library.entry<contract::WrapCreateDelegateFn>(contract::kWrapCreateDelegate);
    shutdown = library.entry<contract::WrapShutdownFn>(contract::kWrapShutdown);
    is_domain_initialized = library.entry<contract::WrapIsDomainInitializedFn>(contract::kWrapIsDomainInitialized);

    if (library.loaded_here) {
        const auto load = library.entry<contract::WrapLoadFn>(contract::kWrapLoad);
        const NativeString runtime_path = path_join(runtime_dir, contract::kRuntimeLibrary);
        trace_line("Loading2: '%s'", runtime_path.c_str());
        // The success convention is the reverse of initialize(): here zero means failure, there
        // zero means success.
        if (load(runtime_path.c_str()) == 0) throw std::runtime_error("init coreclr wap");
    }
    trace_line(".NET Core host ready.");

    // A runtime that another component of the process started is used as it is.
    if (library.loaded_here)
        create_domain();
    else
        domain_ready = is_domain_initialized() != 0;
}

void ClrHost::create_domain() {
    if (domain_ready) return;
    trace_line("Creating default AppDomain...");
    // Converted before the runtime is touched: a path that is not well-formed UTF-8 throws
    // std::range_error here and no domain is attempted.
    const std::string search_path = to_utf8(assembly_path);
    trace_line("APP_PATH: '%s'", search_path.c_str());
    trace_line("APP_NI_PATHS: '%s'", search_path.c_str());
    trace_line("NATIVE_DLL_SEARCH_DIRECTORIES: '%s'", search_path.c_str());

    // names and values below hold pointers into these strings, so the vector must stay unchanged
    // and alive until initialize() returns.
    const std::vector<DomainProperty> properties = {
        {"TRUSTED_PLATFORM_ASSEMBLIES", ""},
        {"APP_PATHS", search_path},
        {"APP_NI_PATHS", search_path},
        {"NATIVE_DLL_SEARCH_DIRECTORIES", search_path},
        {"AppDomainCompatSwitch", "UseLatestBehaviorWhenTFMNotSpecified"},
    };
    std::vector<const char*> names;
    std::vector<const char*> values;
    for (const auto& p : properties) {
        // The two arrays are parallel: values[i] belongs to names[i], and the count passed to
        // initialize() covers both.
        names.push_back(p.name.c_str());
        values.push_back(p.value.c_str());
    }

    const std::string exe = to_utf8(executable_path);
    trace_line("HOST_EXE_PATH: '%s'", exe.c_str());
    const int32_t code = initialize(exe.c_str(), kDomainName, static_cast<int32_t>(properties.size()),
                                    names.data(), values.data());
    // domain_ready is still false when this throws, so the destructor will not call shutdown() for
    // a domain that was not created.
    if (code != 0) throw CoreClrInitException(format_init_failure(code, kDomainName, exe, properties));
    domain_ready = true;
    trace_line("Default AppDomain ready.");
}

ClrHost::~ClrHost() {
    // Only a runtime that this module loaded and readied is shut down.
    if (shutdown != nullptr && domain_ready) {
        // An adopted runtime can have domain_ready true as well; loaded_here is what keeps this
        // module from shutting down a runtime that others may still use.
        if (library.handle != nullptr && library.loaded_here) {
            trace_line("Shutdowning .NET Core host...");
            const int32_t status = shutdown();
            trace_line(".NET Core host is down: %d", static_cast<int>(status));
        }
        domain_ready = false;
    }
}

// ---- access -----------------------------------------------------------------------

ClrHost& get_host(bool debug, const NativeString& vendor_suffix) {
    ClrHost& host = host_record();
    // The arguments count only for the call that starts the host; once the wrapper is loaded,
    // later calls get the same host whatever they pass.
    if (!host.started()) host.start(debug, vendor_suffix);
    return host;
}

// Returns the record as it is, possibly not started, in which case its entry points are null.
ClrHost& get_host() { return host_record(); }

}  // namespace inkmere::host
