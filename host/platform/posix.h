// The few operating-system services the host needs, over POSIX. Nothing
// here knows about the host's rules; it only asks the system.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace inkmere::host::platform {

// The variable's value as the environment holds it (empty values included);
// nothing when it does not exist.
std::optional<std::string> get_env(const char* name);

// Full path of the running executable, as the system reports it for the
// process itself; empty when the system cannot tell.
std::string executable_path();

bool path_exists(const std::string& path);   // any kind of entry, links followed
bool is_directory(const std::string& path);  // links followed

struct DirEntry {
    std::string name;
    bool is_directory;  // links followed
};
// The entries of a directory in the order the system lists them, without
// "." and "..". A directory that cannot be opened lists nothing.
std::vector<DirEntry> list_directory(const std::string& path);

// Shared libraries. Handles are the system's, null on failure.
void* load_library(const std::string& path);
// A counted handle to a library already loaded in the process under this
// file name, or null; never loads anything.
void* find_loaded_library(const std::string& file_name);
void release_library(void* handle);
void* library_symbol(void* handle, const char* name);

}  // namespace inkmere::host::platform
