// The entry points of the host wrapper library, as the host calls them.
// Shared by the host and by any implementation of the wrapper library.
#pragma once

#include <cstdint>

namespace inkmere::contract {

// Text arguments are native narrow strings: paths in the platform's
// encoding, every other text UTF-8.
extern "C" {
using WrapLoadFn = int32_t (*)(const char* runtime_library_path);        // non-zero: loaded
using WrapInitializeFn = int32_t (*)(const char* exe_path, const char* domain_name,
                                     int32_t property_count, const char** property_names,
                                     const char** property_values);       // 0: domain created
using WrapCreateDelegateFn = int32_t (*)(const char* assembly, const char* class_name,
                                         const char* member, void** delegate_slot);  // 0: filled
using WrapIsDomainInitializedFn = int32_t (*)();                          // non-zero: ready
using WrapShutdownFn = int32_t (*)();                                     // status, traced only
}

inline constexpr const char* kWrapLoad = "coreclr_wrap_load";
inline constexpr const char* kWrapInitialize = "coreclr_wrap_initialize";
inline constexpr const char* kWrapCreateDelegate = "coreclr_wrap_create_delegate";
inline constexpr const char* kWrapIsDomainInitialized = "coreclr_wrap_is_domain_initialized";
inline constexpr const char* kWrapShutdown = "coreclr_wrap_shutdown";

// File names on this platform.
inline constexpr const char* kWrapperLibrary = "libardvel.embed.coreclrwrap.so";
inline constexpr const char* kWrapperLibraryDebug = "libardvel.embed.coreclrwrap.debug.so";
inline constexpr const char* kRuntimeLibrary = "libcoreclr.so";
inline constexpr char kPathListSeparator = ':';

}  // namespace inkmere::contract
