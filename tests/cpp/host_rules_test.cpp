// The host's pure rules: paths, texts, the environment, the runtime and
// assembly directory search, trace levels and failure texts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "clr_host.h"
#include "environment.h"
#include "host_test_support.h"
#include "trace.h"

namespace inkmere::host {
namespace {

using host_test::TempDir;
namespace fs = std::filesystem;

// A separator is added only when the path is not empty and does not already end in one. An empty
// path therefore gives the bare part, not a path at the root.
TEST(HostPaths, Join) {
    const std::string long_dir = "/" + std::string(400, 'd');
    const struct {
        std::string path, part, expected;
    } cases[] = {
        {"", "lib.so", "lib.so"},
        {"/opt/rt", "lib.so", "/opt/rt/lib.so"},
        {"/opt/rt/", "lib.so", "/opt/rt/lib.so"},
        {"/", "lib.so", "/lib.so"},
        {"/opt/rt", "debug", "/opt/rt/debug"},
        {long_dir, "lib.so", long_dir + "/lib.so"},  // no length cap
    };
    for (const auto& c : cases) EXPECT_EQ(path_join(c.path, c.part), c.expected) << c.path << " + " << c.part;
}

// The trailing slash stays, so a file name can be appended directly. Without any slash the input
// comes back unchanged: "python" gives "python", not an empty string or a dot.
TEST(HostPaths, ExecutableDirectoryKeepsItsSeparator) {
    EXPECT_EQ(executable_directory("/usr/bin/python3.11"), "/usr/bin/");
    EXPECT_EQ(executable_directory("/python"), "/");
    EXPECT_EQ(executable_directory("python"), "python");
    EXPECT_EQ(executable_directory(""), "");
}

TEST(HostText, Utf8IsValidatedStrictly) {
    // The accepted texts include the edges of the valid range: U+D7FF just below the surrogates,
    // U+FFFF as the last three-byte value and U+10FFFF as the last code point.
    for (const char* ok : {"", "plain", "caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E", "\xF4\x8F\xBF\xBF",
                           "\xEF\xBF\xBF", "\xED\x9F\xBF"})
        EXPECT_EQ(to_utf8(ok), ok);
    const char* bad[] = {
        "\xFF",              // never a UTF-8 byte
        "\x80",              // lone continuation
        "\xC0\x80",          // overlong NUL
        "\xC1\xBF",          // overlong
        "\xE0\x80\xAF",      // overlong
        "\xED\xA0\x80",      // surrogate
        "\xED\xBF\xBF",      // surrogate
        "\xF0\x80\x80\x80",  // overlong
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF5\x80\x80\x80",
        "\xE2\x82",          // cut short
        "abc\xC3",           // cut short at the end
        "\xC3\x28",          // bad continuation
        "\xF0\x9D\x28\x9E",  // bad inner continuation
    };
    for (const char* text : bad) {
        // Caught by hand so that the message can be checked as well as the type. The failure line
        // after the call reports a text that was wrongly accepted.
        try {
            to_utf8(text);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(std::string(text));
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "bad conversion");
        }
    }
}

TEST(HostEnvironment, EmptyCountsAsUnset) {
    ::unsetenv("INKMERE_HOST_TEST_VAR");
    EXPECT_FALSE(read_variable("INKMERE_HOST_TEST_VAR"));
    ::setenv("INKMERE_HOST_TEST_VAR", "", 1);
    EXPECT_FALSE(read_variable("INKMERE_HOST_TEST_VAR"));
    ::setenv("INKMERE_HOST_TEST_VAR", " ", 1);
    // Only a zero-length value counts as unset. A single blank is a value and comes back
    // untrimmed.
    EXPECT_EQ(read_variable("INKMERE_HOST_TEST_VAR"), " ");
    ::unsetenv("INKMERE_HOST_TEST_VAR");
}

// Leading blanks and one sign are accepted, then decimal digits up to the first other character:
// "2x" gives 2, and "0x10" gives 0 because reading stops at the x. "- 5" gives 0 since the sign
// must touch the digits. Values out of range are clamped, so "2147483648" gives INT32_MAX.
TEST(HostTrace, LevelIsTheLeadingInteger) {
    const struct {
        const char* text;
        int32_t level;
    } cases[] = {
        {"0", 0}, {"-1", -1}, {"abc", 0}, {"", 0}, {"1", 1}, {"7", 7}, {"2x", 2}, {"  3", 3}, {"\t+4", 4},
        {"- 5", 0}, {"0x10", 0}, {"99999999999999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
        {"2147483648", INT32_MAX}, {"-2147483648", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_trace_level(c.text), c.level) << '"' << c.text << '"';
}

// The whole name has to match, case included, with digits on both sides of a single dot and no
// sign or blank. Leading zeros are fine, so 08 is 8, but a number that does not fit an int rejects
// the name instead of being clamped as a trace level is.
TEST(HostRuntimeDir, NameMustBeNetcoreMajorDotMinor) {
    const struct {
        const char* name;
        bool matches;
        // Rows that must not match leave these at zero; they are compared only when a version was
        // parsed.
        int major, minor;
    } cases[] = {
        {"netcore8.0", true, 8, 0},        {"netcore10.1", true, 10, 1},
        {"netcore08.0", true, 8, 0},       {"netcore2147483647.2147483647", true, INT_MAX, INT_MAX},
        {"netcore8", false},               {"netcore8.0.1", false},
        {"Netcore8.0", false},             {"xnetcore8.0", false},
        {"netcore8.", false},              {"netcore.0", false},
        {"netcore", false},                {"netcore-1.0", false},
        {"netcore+1.0", false},            {"netcore 8.0", false},
        {"netcore8.0 ", false},            {"netcore2147483648.0", false},
        {"netcore8.99999999999", false},   {"netcore\xD9\xA8.0", false},  // ARABIC-INDIC EIGHT
    };
    for (const auto& c : cases) {
        const auto v = parse_runtime_dir_name(c.name);
        ASSERT_EQ(v.has_value(), c.matches) << c.name;
        if (v) {
            EXPECT_EQ(v->major, c.major) << c.name;
            EXPECT_EQ(v->minor, c.minor) << c.name;
        }
    }
}

constexpr const char* kFile = "libardvel.embed.coreclrwrap.so";

TEST(HostRuntimeDir, NewestHoldingTheFileWins) {
    TempDir t;
    t.touch(std::string("netcore6.0/") + kFile);
    t.touch(std::string("netcore8.0/") + kFile);
    t.mkdir("netcore10.0");  // newest, but without the file
    // Names that do not match, each holding the file.
    for (const char* name : {"netcore9", "netcore11.0.1", "Netcore12.0", "xnetcore13.0", "netcore14."})
        t.touch(std::string(name) + "/" + kFile);
    t.touch("netcore20.0");  // a file, not a directory
    // Only netcore6.0 and netcore8.0 pass all three tests: a matching name, a real directory and
    // the file inside. The higher of the two wins, not the highest name in the listing.
    EXPECT_EQ(newest_runtime_dir(t.path(), kFile), t.path("netcore8.0"));
}

// As text, "9.9" sorts after "9.10" and "10.0" sorts before both, so these names would expose a
// string comparison. The major number is compared first, which is why 2.30 loses despite its large
// minor.
TEST(HostRuntimeDir, VersionsCompareAsNumbers) {
    TempDir t;
    for (const char* name : {"netcore9.9", "netcore9.10", "netcore2.30"}) t.touch(std::string(name) + "/" + kFile);
    EXPECT_EQ(newest_runtime_dir(t.path(), kFile), t.path("netcore9.10"));
    t.touch(std::string("netcore10.0/") + kFile);
    // The root is passed with a trailing slash here, and the result must still contain a single
    // separator.
    EXPECT_EQ(newest_runtime_dir(t.path() + "/", kFile), t.path("netcore10.0"));
}

TEST(HostRuntimeDir, LinksAreFollowed) {
    TempDir t;
    t.touch(std::string("real/") + kFile);
    // A link to a directory counts under the link's own name, and that name is what comes back,
    // not the target's.
    fs::create_directory_symlink(t.path("real"), t.path("netcore7.1"));
    fs::create_directories(t.path("netcore9.0"));
    // netcore9.0 has the higher version, but its file entry points nowhere and counts as absent,
    // so netcore7.1 is chosen.
    fs::create_symlink(t.path("missing-target"), t.path("netcore9.0/") + kFile);  // dangling
    EXPECT_EQ(newest_runtime_dir(t.path(), kFile), t.path("netcore7.1"));
}

TEST(HostRuntimeDir, NothingFound) {
    TempDir t;
    t.mkdir("netcore8.0");
    // Holds the file but lacks the minor number, while netcore8.0 has a good name and no file.
    // Neither qualifies.
    t.touch(std::string("netcore8/") + kFile);
    EXPECT_FALSE(newest_runtime_dir(t.path(), kFile));
    // A missing root, a root that is a plain file and an empty root give an empty result, not an
    // exception.
    EXPECT_FALSE(newest_runtime_dir(t.path("no-such-dir"), kFile));
    EXPECT_FALSE(newest_runtime_dir(t.touch("plain-file"), kFile));
    EXPECT_FALSE(newest_runtime_dir("", kFile));
}

// The sub-directory names of `dir` in the order the system lists them.
std::vector<std::string> listed_dirs(const std::string& dir) {
    // The order of directory_iterator is unspecified, so the tests cannot hard-code one. They list
    // the unchanged directory themselves and derive the expected order from that.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_directory()) names.push_back(e.path().filename().string());
    return names;
}

TEST(HostAssemblyDirs, ReverseListingOrderWithPravikLast) {
    TempDir t;
    // Only the exact lower-case name is moved to the end; "Pravik" is treated like the other
    // directories.
    for (const char* name : {"a", "pravik", "b", "c", "Pravik"}) t.mkdir(name);
    t.touch("file");
    std::vector<std::string> expected;
    // Inserting at the front reverses the listing: a, b, c becomes c, b, a. The special directory
    // is left out here and appended afterwards.
    for (const auto& name : listed_dirs(t.path()))
        if (name != "pravik") expected.insert(expected.begin(), t.path(name));
    expected.push_back(t.path("pravik"));
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(scan_assembly_dirs(t.path(), false), expected);
}

TEST(HostAssemblyDirs, DebugUsesDebugSubdirectories) {
    TempDir t;
    t.mkdir("a/debug");
    t.mkdir("pravik/debug");
    t.touch("b/debug");  // a file does not count
    t.mkdir("c");
    t.mkdir("d/debug");
    std::vector<std::string> expected;
    // Only a and d have a debug directory; c has none and the entry under b is a file. The paths
    // returned are the debug directories themselves, and the special one still comes last.
    for (const auto& name : listed_dirs(t.path()))
        if (name == "a" || name == "d") expected.insert(expected.begin(), t.path(name) + "/debug");
    expected.push_back(t.path("pravik/debug"));
    EXPECT_EQ(scan_assembly_dirs(t.path(), true), expected);
}

TEST(HostAssemblyDirs, MissingOrEmptyDirectoryGivesNothing) {
    TempDir t;
    EXPECT_TRUE(scan_assembly_dirs(t.path(), false).empty());
    EXPECT_TRUE(scan_assembly_dirs(t.path("missing"), false).empty());
    t.touch("only-a-file");
    EXPECT_TRUE(scan_assembly_dirs(t.path(), false).empty());
}

// The runtime directory is appended at the end unless an equal string is already in the list, in
// which case the entry keeps its place: {"/rt", "/a"} stays "/rt:/a". The comparison is on the
// exact text, with no path normalisation.
TEST(HostSearchPath, RuntimeDirectoryAddedOnce) {
    const struct {
        std::vector<std::string> dirs;
        std::string runtime, expected;
    } cases[] = {
        {{}, "/rt", "/rt"},
        {{"/b", "/a"}, "/rt", "/b:/a:/rt"},
        {{"/rt", "/a"}, "/rt", "/rt:/a"},
        {{"/a", "/rt"}, "/rt", "/a:/rt"},
        {{"/rt/"}, "/rt", "/rt/:/rt"},        // a trailing separator makes a new entry
        {{"/RT"}, "/rt", "/RT:/rt"},          // so does letter case
        {{"/a", "/a"}, "/rt", "/a:/a:/rt"},   // other duplicates stay
        {{"/exe/"}, "/exe/", "/exe/"},
    };
    for (const auto& c : cases) EXPECT_EQ(compose_search_path(c.dirs, c.runtime), c.expected);
}

TEST(HostFailureTexts, BindingError) {
    EXPECT_EQ(format_binding_error("WrpInterop.Ardvel.Inkmere", "Ardvel.WrpGen.Interop.SiApiStream", "btp_CastAs", -1),
              "While initializing the host for the 'Ardvel.WrpGen.Interop.SiApiStream (Assembly=WrpInterop.Ardvel.Inkmere)' "
              "type, an error occurred - Method 'btp_CastAs' not found (error=-1)");
    // The code is printed as a signed 32-bit decimal, so a value with the top bit set appears
    // negative.
    const struct {
        int32_t code;
        const char* shown;
    } codes[] = {{5, "5"}, {static_cast<int32_t>(0x80131513), "-2146233069"}, {INT32_MIN, "-2147483648"}};
    for (const auto& c : codes)
        EXPECT_EQ(format_binding_error("A", "C", "M", c.code),
                  std::string("While initializing the host for the 'C (Assembly=A)' type, an error occurred - "
                              "Method 'M' not found (error=") + c.shown + ")");
}

TEST(HostFailureTexts, InitFailure) {
    const std::vector<DomainProperty> props = {{"TRUSTED_PLATFORM_ASSEMBLIES", ""}, {"APP_PATHS", "/a:/b"}};
    // The code is shown in lower-case hexadecimal without padding, so 0x1A gives 0x1a. The domain
    // name and executable come first, then the properties in the order given. An empty value still
    // shows as '', and an empty list leaves no trailing comma.
    EXPECT_EQ(format_init_failure(static_cast<int32_t>(0x80004005), "Dom", "/usr/bin/python3", props),
              "coreclr_initialize failed (0x80004005) [<APP_DOMAIN_NAME>='Dom',<HOST_EXE_PATH>='/usr/bin/python3',"
              "<TRUSTED_PLATFORM_ASSEMBLIES>='',<APP_PATHS>='/a:/b']");
    EXPECT_EQ(format_init_failure(0x1A, "D", "e", {}), "coreclr_initialize failed (0x1a) [<APP_DOMAIN_NAME>='D',<HOST_EXE_PATH>='e']");
    const CoreClrInitException e("some text");
    EXPECT_STREQ(e.what(), "some text");
    // Callers such as start_and_report in host_start_test.cpp catch std::exception, so the type
    // has to be reachable through that base.
    EXPECT_NE(dynamic_cast<const std::exception*>(&e), nullptr);
}

TEST(HostLibrary, LookupFailures) {
    DynamicLibrary none;
    EXPECT_THROW(
        {
            try {
                // The inner handler checks the message and rethrows, which leaves the type check
                // to EXPECT_THROW.
                none.symbol("anything");
            } catch (const std::logic_error& e) {
                EXPECT_STREQ(e.what(), "Library was not opened!");
                throw;
            }
        },
        std::logic_error);

    // libm is loaded into every C++ test: found by its name, not loaded here.
    DynamicLibrary libm;
    // The path does not exist, so success proves that the second argument found a library already
    // in the process. loaded_here must then stay false.
    libm.load("/no/such/dir/libm.so.6", "libm.so.6");
    EXPECT_NE(libm.handle, nullptr);
    EXPECT_FALSE(libm.loaded_here);
    EXPECT_NE(libm.symbol("cos"), nullptr);
    try {
        // With an open library, an unknown name throws runtime_error and names the symbol. Asking
        // before anything is opened is a logic_error instead.
        libm.symbol("coreclr_wrap_initialize");
        ADD_FAILURE() << "found a symbol that is not there";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No such symbol: coreclr_wrap_initialize");
    }

    DynamicLibrary missing;
    try {
        missing.load("/no/such/dir/libinkmere-none.so", "libinkmere-none.so");
        ADD_FAILURE() << "loaded a missing library";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "DynamicLibrary::load");
    }
    EXPECT_EQ(missing.handle, nullptr);
}

TEST(HostLibrary, LoadedByPathAndMoved) {
    const char* path = "/lib/x86_64-linux-gnu/libutil.so.1";
    if (!fs::exists(path)) GTEST_SKIP() << path << " not present";
    DynamicLibrary lib;
    // Nothing is loaded under the second name, so the lookup of an existing library fails and the
    // file at the path is opened, which sets loaded_here.
    lib.load(path, "libinkmere-not-loaded-under-this-name.so");
    EXPECT_TRUE(lib.loaded_here);
    void* handle = lib.handle;
    // Moving passes on both the handle and the loaded_here flag and nulls the source handle, so
    // two objects never hold the same one.
    DynamicLibrary moved = std::move(lib);
    EXPECT_EQ(lib.handle, nullptr);
    EXPECT_EQ(moved.handle, handle);
    EXPECT_TRUE(moved.loaded_here);
}

}  // namespace
}  // namespace inkmere::host
