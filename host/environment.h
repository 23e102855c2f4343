// The rules by which the host finds its runtime directory and composes the
// assembly search path. Pure functions over texts and directory listings,
// so that each can be tested on its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inkmere/host/host_api.h"

namespace inkmere::host {

// Appends a part to a path with one separator between them; an empty path
// gives the part itself.
NativeString path_join(const NativeString& path, const NativeString& part);

// The path up to and including the separator before the file name; the whole
// path when it has no directory part.
NativeString executable_directory(const NativeString& executable_path);

// Host texts are native narrow strings; what crosses to the runtime must be
// well-formed UTF-8. Returns the text unchanged, or throws
// std::range_error("bad conversion").
std::string to_utf8(const NativeString& text);

// An environment variable; a missing variable and an empty value both count
// as unset.
std::optional<NativeString> read_variable(const char* name);

// "netcore<major>.<minor>" with two non-empty runs of ASCII digits that fit a
// signed 32-bit value each.
struct RuntimeVersion {
    int major;
    int minor;
};
std::optional<RuntimeVersion> parse_runtime_dir_name(const NativeString& name);

// The newest runtime sub-directory of `base` that holds `file_name`, as the
// full path (base joined with the name); nothing when none does.
std::optional<NativeString> newest_runtime_dir(const NativeString& base, const NativeString& file_name);

// The sub-directories of `dir`, in the reverse of the listing order, with a
// sub-directory named "pravik" last. With `debug`, each entry stands for its
// "debug" sub-directory and is skipped when that is missing.
std::vector<NativeString> scan_assembly_dirs(const NativeString& dir, bool debug);

// Adds the runtime directory unless an equal entry is listed, then joins the
// list with the platform's path-list separator.
NativeString compose_search_path(std::vector<NativeString> dirs, const NativeString& runtime_dir);

}  // namespace inkmere::host
