// The process-wide CLR host: finds and loads the host wrapper library, lets it
// load the runtime, creates the application domain and keeps the wrapper's
// entry points. Started once by get_host(debug, suffix); every failure of the
// start is thrown (std::runtime_error, std::logic_error, std::range_error or
// CoreClrInitException) with its message text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "inkmere/contract/wrapper_abi.h"
#include "inkmere/host/host_api.h"

namespace inkmere::host {

// The application domain could not be created.
class CoreClrInitException : public std::exception {
public:
    explicit CoreClrInitException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

struct DomainProperty {
    std::string name;
    std::string value;
};

// "coreclr_initialize failed (0x<code>) [<APP_DOMAIN_NAME>='...',<HOST_EXE_PATH>='...',<name>='value'...]"
std::string format_init_failure(int32_t code, const std::string& domain_name, const std::string& exe_path,
                                const std::vector<DomainProperty>& properties);

// One loaded shared library. Releases it on destruction only while it owns it.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    ~DynamicLibrary();

    // Reuses a library already loaded in the process under `file_name`, or
    // loads it from `path`; throws std::runtime_error("DynamicLibrary::load").
    void load(const NativeString& path, const NativeString& file_name);

    // The address exported under `name`; throws std::logic_error("Library was
    // not opened!") without a library, std::runtime_error("No such symbol: "
    // + name) when it is not exported.
    void* symbol(const char* name) const;

    template <typename Fn>
    Fn entry(const char* name) const { return reinterpret_cast<Fn>(symbol(name)); }

    bool owns = true;
    void* handle = nullptr;
    bool loaded_here = false;

private:
    void release() noexcept;
};

class ClrHost {
public:
    ClrHost() = default;
    ClrHost(const ClrHost&) = delete;
    ClrHost& operator=(const ClrHost&) = delete;
    ~ClrHost();  // shuts the runtime down when this module started it

    bool started() const { return library.handle != nullptr; }

    // Steps of the start; throws on failure, leaving what was done in place.
    void start(bool debug, const NativeString& vendor_suffix);

    NativeString executable_path;
    NativeString runtime_dir;    // NETCORE_DIR
    NativeString assembly_path;  // PRODUCT_ASSEMBLY_DIR
    DynamicLibrary library;
    contract::WrapInitializeFn initialize = nullptr;
    contract::WrapCreateDelegateFn create_delegate = nullptr;
    contract::WrapShutdownFn shutdown = nullptr;
    contract::WrapIsDomainInitializedFn is_domain_initialized = nullptr;
    bool domain_ready = false;
    bool debug = false;

private:
    void create_domain();
};

}  // namespace inkmere::host
