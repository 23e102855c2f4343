// The stand-in runtime (libcoreclr.so) as its wrapper library sees it, and
// the resolver that every stand-in assembly exports. Private to the stand-in.
#pragma once

#include <cstdint>

namespace standin {

// Error codes, the 32-bit patterns of the platform's HRESULTs.
inline constexpr int32_t kErrFail = static_cast<int32_t>(0x80004005);              // forced initialize failure
inline constexpr int32_t kErrInvalidArg = static_cast<int32_t>(0x80070057);        // a null argument
inline constexpr int32_t kErrUnexpected = static_cast<int32_t>(0x8000FFFF);        // no runtime loaded
inline constexpr int32_t kErrAlreadyInitialized = static_cast<int32_t>(0x80131022);  // a domain exists already
inline constexpr int32_t kErrNoDomain = static_cast<int32_t>(0x80131023);          // create_delegate without a domain
inline constexpr int32_t kErrAssemblyNotFound = static_cast<int32_t>(0x80070002);  // no <assembly>.so on the search path
inline constexpr int32_t kErrBadAssembly = static_cast<int32_t>(0x8007000B);       // found, but not loadable or no resolver
inline constexpr int32_t kErrTypeLoad = static_cast<int32_t>(0x80131522);          // no such class in the assembly
inline constexpr int32_t kErrMissingMember = static_cast<int32_t>(0x80131513);     // no such member (or listed as missing)

extern "C" {
// Runtime entry points, resolved by the wrapper with dlsym.
using ClrInitializeFn = int32_t (*)(const char* exe_path, const char* domain_name, int32_t property_count,
                                    const char** property_names, const char** property_values);
using ClrCreateDelegateFn = int32_t (*)(const char* assembly, const char* class_name, const char* member,
                                        void** slot);
using ClrHasDomainFn = int32_t (*)();
using ClrShutdownFn = int32_t (*)();

// Exported by every assembly: 0 found (*entry filled), 1 no such class, 2 no such member.
using AssemblyResolveFn = int32_t (*)(const char* class_name, const char* member, void** entry);
}

inline constexpr const char* kClrInitialize = "standin_clr_initialize";
inline constexpr const char* kClrCreateDelegate = "standin_clr_create_delegate";
inline constexpr const char* kClrHasDomain = "standin_clr_has_domain";
inline constexpr const char* kClrShutdown = "standin_clr_shutdown";
inline constexpr const char* kAssemblyResolve = "standin_assembly_resolve";

inline constexpr int32_t kResolveFound = 0;
inline constexpr int32_t kResolveNoClass = 1;
inline constexpr int32_t kResolveNoMember = 2;

}  // namespace standin
