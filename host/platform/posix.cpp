/*
 * Wraps environment, file system and dynamic loader calls, turning system failures into empty or
 * null results instead of exceptions.
 */
#include "platform/posix.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace inkmere::host::platform {

std::optional<std::string> get_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string executable_path() {
    // readlink does not say whether it truncated: grow until it fits.
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // A result that fills the buffer may be cut off, so only a shorter one is accepted. A path
        // of 300 bytes first gives 256, then fits after the buffer grows to 512.
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool path_exists(const std::string& path) {
    struct stat st;
    // stat follows links, so a link whose target is gone counts as missing.
    return ::stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
}  // namespace

std::vector<DirEntry> list_directory(const std::string& path) {
    std::vector<DirEntry> entries;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) return entries;
    // The descriptor belongs to the directory stream and is closed with it.
    const int fd = ::dirfd(dir.get());
    while (const dirent* e = ::readdir(dir.get())) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        // Resolves the name relative to the open directory. An entry that cannot be examined is
        // still listed, as a non-directory.
        const bool dir_entry = ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        entries.push_back({e->d_name, dir_entry});
    }
    return entries;
}

void* load_library(const std::string& path) { return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* find_loaded_library(const std::string& file_name) {
    // RTLD_NOLOAD still raises the reference count on success, so a non-null handle needs its own
    // release_library.
    return ::dlopen(file_name.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

void release_library(void* handle) {
    if (handle != nullptr) ::dlclose(handle);
}

void* library_symbol(void* handle, const char* name) { return ::dlsym(handle, name); }

}  // namespace inkmere::host::platform
