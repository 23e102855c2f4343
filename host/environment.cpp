/*
 * Works out the paths the host start needs and checks text before it is passed on as UTF-8.
 * ClrHost::start uses newest_runtime_dir to choose among versioned runtime directories,
 * scan_assembly_dirs to gather assembly directories, and compose_search_path to join them into one
 * list. The functions keep no state; apart from the environment and directory queries made through
 * platform, they work on their arguments alone. A value that is absent or does not parse comes
 * back as nullopt, while to_utf8 throws on malformed text.
 */
#include "environment.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "inkmere/contract/wrapper_abi.h"
#include "platform/posix.h"

namespace inkmere::host {

namespace {
constexpr char kSeparator = '/';
constexpr const char* kRuntimeDirPrefix = "netcore";
constexpr const char* kPravik = "pravik";
constexpr const char* kDebugDir = "debug";

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Walks the text one sequence at a time: the lead byte gives the number of continuation bytes and
// may narrow the range of the first. For C3 A9, extra is 1, A9 lies within 80 to BF, and p moves
// on by 2. Empty text is well formed.
bool well_formed_utf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        size_t extra = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
        if (c < 0x80) {
            ++p;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) lo = 0xA0;        // no overlong forms
            else if (c == 0xED) hi = 0x9F;   // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) lo = 0x90;
            else if (c == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
        } else {
            return false;
        }
        // Must come before p[1] and p[i] are read: a three-byte lead with only two bytes left has
        // extra 2 and is rejected here, not read past the end.
        if (static_cast<size_t>(end - p) <= extra) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (size_t i = 2; i <= extra; ++i)
            if (!is_continuation(p[i])) return false;
        p += extra + 1;
    }
    return true;
}

std::optional<int> parse_int32(const char* first, const char* last) {
    if (first == last) return std::nullopt;
    // std::from_chars would accept a leading minus, so anything but digits is refused first.
    // Overflow is caught below through ec: 2147483648 yields nullopt.
    if (!std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return value;
}
}  // namespace

NativeString path_join(const NativeString& path, const NativeString& part) {
    if (path.empty()) return part;
    // Leading separators of `part` are dropped so that it stays below `path`: "/opt" and "/x" give
    // "/opt/x". With an empty path, `part` is returned unchanged, leading separator included.
    size_t skip = 0;
    while (skip < part.size() && part[skip] == kSeparator) ++skip;
    NativeString result = path;
    if (result.back() != kSeparator) result.push_back(kSeparator);
    result.append(part, skip, NativeString::npos);
    return result;
}

NativeString executable_directory(const NativeString& executable_path) {
    const size_t slash = executable_path.rfind(kSeparator);
    if (slash == NativeString::npos) return executable_path;
    // The trailing separator is kept: "/usr/bin/app" gives "/usr/bin/". A path without a separator
    // comes back whole.
    return executable_path.substr(0, slash + 1);
}

std::string to_utf8(const NativeString& text) {
    if (!well_formed_utf8(text)) throw std::range_error("bad conversion");
    return text;
}

std::optional<NativeString> read_variable(const char* name) {
    auto value = platform::get_env(name);
    // A variable set to empty text counts as unset, so callers fall back to their defaults.
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// Accepts exactly the prefix, digits, a dot and digits: "netcore8.0" gives {8, 0}, while
// "netcore8" and "netcore8.0.1" give nullopt.
std::optional<RuntimeVersion> parse_runtime_dir_name(const NativeString& name) {
    const NativeString prefix = kRuntimeDirPrefix;
    if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const char* dot = std::find(first, last, '.');
    if (dot == last) return std::nullopt;
    const auto major = parse_int32(first, dot);
    const auto minor = parse_int32(dot + 1, last);  // a second dot is not a digit
    if (!major || !minor) return std::nullopt;
    return RuntimeVersion{*major, *minor};
}

std::optional<NativeString> newest_runtime_dir(const NativeString& base, const NativeString& file_name) {
    struct Candidate {
        RuntimeVersion version;
        NativeString name;
    };
    std::vector<Candidate> candidates;
    for (auto& entry : platform::list_directory(base)) {
        if (!entry.is_directory) continue;
        if (const auto version = parse_runtime_dir_name(entry.name))
            candidates.push_back({*version, std::move(entry.name)});
    }
    // Versions compare as numbers, so 10.0 ranks above 9.0, which a comparison of names would
    // reverse.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.version.major != b.version.major) return a.version.major < b.version.major;
        return a.version.minor < b.version.minor;
    });
    // Goes from the highest version down and skips directories without the file, so an incomplete
    // newer runtime does not hide a usable older one.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        NativeString dir = path_join(base, it->name);
        if (platform::path_exists(path_join(dir, file_name))) return dir;
    }
    return std::nullopt;
}

// Order matters because it becomes the order of the search path. A listing of a, pravik, b gives
// b, a, pravik: the others reversed, pravik last. With debug set, each entry is replaced by its
// debug subdirectory and dropped if it has none.
std::vector<NativeString> scan_assembly_dirs(const NativeString& dir, bool debug) {
    std::vector<NativeString> front;  // in listing order, reversed at the end
    std::vector<NativeString> back;
    for (const auto& entry : platform::list_directory(dir)) {
        if (!entry.is_directory) continue;
        NativeString candidate = path_join(dir, entry.name);
        if (debug) {
            candidate = path_join(candidate, kDebugDir);
            if (!platform::is_directory(candidate)) continue;
        }
        (entry.name == kPravik ? back : front).push_back(std::move(candidate));
    }
    std::reverse(front.begin(), front.end());
    front.insert(front.end(), std::make_move_iterator(back.begin()), std::make_move_iterator(back.end()));
    return front;
}

NativeString compose_search_path(std::vector<NativeString> dirs, const NativeString& runtime_dir) {
    // The runtime directory is added last, and only if the same text is not in the list yet. When
    // start() falls back to the executable's directory for both, the path therefore holds it once.
    // The comparison is textual, so "/a" and "/a/" count as different.
    if (std::find(dirs.begin(), dirs.end(), runtime_dir) == dirs.end()) dirs.push_back(runtime_dir);
    NativeString joined;
    for (size_t i = 0; i < dirs.size(); ++i) {
        if (i > 0) joined.push_back(contract::kPathListSeparator);
        joined += dirs[i];
    }
    return joined;
}

}  // namespace inkmere::host
