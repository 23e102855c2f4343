// The stand-in .NET runtime. It keeps one domain at a time, whose APP_PATHS
// property is the assembly search path; an assembly "<name>" is the file
// <name>.so in the first search directory holding it, loaded once and asked
// for members through its exported resolver.
//
// INKMERE_STANDIN_MISSING: comma-separated "Class::member" entries (Class the
// full class name or its last dotted component; member "*" for every member
// of the class) that cannot be created. Read at every request.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "standin_clr.h"

// Answers requests for function pointers by assembly, class and member name, using shared
// libraries found on disk. Initialization parses the properties into a domain and installs it;
// each delegate request then finds the assembly's resolver, checks the environment list and asks
// the resolver for the entry point. The domain and the table of loaded files sit in one
// process-wide record behind a mutex. Initialization must come before any delegate request, and
// shutdown must come before another initialization. Failures come back as codes, and exceptions in
// the initialize and create calls become kErrFail, so none crosses the C boundary there.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using standin::AssemblyResolveFn;

struct Domain {
    std::string name;
    std::vector<std::string> search_path;
    // Filled as names are first requested. The transparent comparator lets a string_view be looked
    // up without building a string.
    std::map<std::string, AssemblyResolveFn, std::less<>> assemblies;  // by assembly name
};

// The lock guards every other field here. The loaded table sits outside Domain, so replacing the
// domain leaves it intact.
struct Runtime {
    std::mutex lock;
    bool has_domain = false;
    Domain domain;
    // Loaded assembly files by full path; never unloaded, since delegates
    // handed out point into them.
    std::map<std::string, void*, std::less<>> loaded;
};

Runtime& runtime() {
    static Runtime* instance = new Runtime();  // outlives every static destructor that may shut down
    return *instance;
}

// Empty parts are dropped, so "/a::/b:" gives "/a" and "/b". find_assembly relies on this when it
// calls back() on a directory.
std::vector<std::string> split_path_list(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        auto end = text.find(':');
        auto part = text.substr(0, end);
        if (!part.empty()) parts.emplace_back(part);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool listed_missing(std::string_view class_name, std::string_view member) {
    const char* env = std::getenv("INKMERE_STANDIN_MISSING");
    if (env == nullptr) return false;
    auto dot = class_name.rfind('.');
    // For "A.B.Host" the short name is "Host"; a name without a dot is its own short name.
    std::string_view short_name = dot == std::string_view::npos ? class_name : class_name.substr(dot + 1);
    std::string_view list = env;
    while (!list.empty()) {
        auto end = list.find(',');
        // Without a further comma, end is npos and substr takes the whole rest, so the last entry
        // is checked before the loop breaks.
        auto entry = trim(list.substr(0, end));
        auto sep = entry.find("::");
        // An entry without "::" is ignored. With " Host::Run , B::*", the first trimmed entry
        // splits into "Host" and "Run", and the second matches every member of B.
        if (sep != std::string_view::npos) {
            auto cls = entry.substr(0, sep);
            auto mem = entry.substr(sep + 2);
            if ((cls == class_name || cls == short_name) && (mem == member || mem == "*")) return true;
        }
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return false;
}

// Finds and loads an assembly of the current domain; returns 0 or a code.
int32_t find_assembly(Runtime& rt, std::string_view name, AssemblyResolveFn& resolve) {
    if (auto it = rt.domain.assemblies.find(name); it != rt.domain.assemblies.end()) {
        resolve = it->second;
        return 0;
    }
    // Refusing a slash keeps the name a single file name inside a search directory.
    if (name.empty() || name.find('/') != std::string_view::npos) return standin::kErrAssemblyNotFound;
    for (const auto& dir : rt.domain.search_path) {
        std::string path = dir;
        if (path.back() != '/') path += '/';
        path.append(name).append(".so");
        // Only an absent file moves the search on. One that exists but cannot be loaded, or lacks
        // the resolver, ends it with kErrBadAssembly, even if a later directory has the same name.
        if (::access(path.c_str(), F_OK) != 0) continue;
        void* handle = nullptr;
        // A later domain that reaches the same path reuses the handle from an earlier one.
        if (auto it = rt.loaded.find(path); it != rt.loaded.end()) {
            handle = it->second;
        } else {
            handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) return standin::kErrBadAssembly;
            rt.loaded.emplace(path, handle);
        }
        auto fn = reinterpret_cast<AssemblyResolveFn>(::dlsym(handle, standin::kAssemblyResolve));
        if (fn == nullptr) return standin::kErrBadAssembly;
        rt.domain.assemblies.emplace(std::string(name), fn);
        resolve = fn;
        return 0;
    }
    return standin::kErrAssemblyNotFound;
}

}  // namespace

STANDIN_EXPORT int32_t standin_clr_initialize(const char* exe_path, const char* domain_name,
                                              int32_t property_count, const char** property_names,
                                              const char** property_values) {
    if (exe_path == nullptr || domain_name == nullptr || property_count < 0 ||
        (property_count > 0 && (property_names == nullptr || property_values == nullptr)))
        return standin::kErrInvalidArg;
    try {
        Domain domain;
        domain.name = domain_name;
        for (int32_t i = 0; i < property_count; ++i) {
            if (property_names[i] == nullptr || property_values[i] == nullptr) return standin::kErrInvalidArg;
            // Other properties are ignored, and a repeated APP_PATHS replaces the earlier list.
            if (std::string_view(property_names[i]) == "APP_PATHS")
                domain.search_path = split_path_list(property_values[i]);
        }
        auto& rt = runtime();
        std::lock_guard guard(rt.lock);
        // The new domain is built in a local first, so a refused or failed call leaves the current
        // one unchanged.
        if (rt.has_domain) return standin::kErrAlreadyInitialized;
        rt.domain = std::move(domain);
        rt.has_domain = true;
        return 0;
    } catch (...) {
        return standin::kErrFail;
    }
}

STANDIN_EXPORT int32_t standin_clr_create_delegate(const char* assembly, const char* class_name,
                                                   const char* member, void** slot) {
    if (assembly == nullptr || class_name == nullptr || member == nullptr || slot == nullptr)
        return standin::kErrInvalidArg;
    try {
        auto& rt = runtime();
        AssemblyResolveFn resolve = nullptr;
        {
            // The lock ends with this block. The resolver runs without it, so assembly code that
            // calls back into these functions does not deadlock on the non-recursive mutex.
            std::lock_guard guard(rt.lock);
            if (!rt.has_domain) return standin::kErrNoDomain;
            if (int32_t code = find_assembly(rt, assembly, resolve); code != 0) return code;
        }
        // Checked after the assembly lookup, so an assembly that cannot be found or loaded reports
        // its own code even for a listed member.
        if (listed_missing(class_name, member)) return standin::kErrMissingMember;
        void* entry = nullptr;
        switch (resolve(class_name, member, &entry)) {
            case standin::kResolveFound:
                // The caller's slot is written only on success; a resolver that reports found with
                // a null entry counts as a missing member.
                if (entry == nullptr) return standin::kErrMissingMember;
                *slot = entry;
                return 0;
            case standin::kResolveNoClass:
                return standin::kErrTypeLoad;
            default:
                return standin::kErrMissingMember;
        }
    } catch (...) {
        return standin::kErrFail;
    }
}

STANDIN_EXPORT int32_t standin_clr_has_domain() {
    auto& rt = runtime();
    std::lock_guard guard(rt.lock);
    return rt.has_domain ? 1 : 0;
}

STANDIN_EXPORT int32_t standin_clr_shutdown() {
    auto& rt = runtime();
    std::lock_guard guard(rt.lock);
    rt.has_domain = false;
    // Drops the search path and cached resolvers, so the next domain searches afresh. Succeeds
    // even when no domain exists.
    rt.domain = Domain{};
    return 0;
}
