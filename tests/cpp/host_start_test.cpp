// Full host starts. Each runs in a forked child, since the host starts once
// per process; the child's standard output carries the trace ("\r\n" lines)
// and its own reports ("\n" lines). The stand-in cases skip until the
// stand-in wrapper is built.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "clr_host.h"
#include "environment.h"
#include "host_test_support.h"
#include "inkmere/contract/exchange.h"
#include "inkmere/contract/interop_classes.h"
#include "inkmere/contract/wrapper_abi.h"
#include "platform/posix.h"
#include "trace.h"

namespace inkmere::host {
namespace {

using host_test::ChildResult;
using host_test::report;
using host_test::run_child;
using host_test::TempDir;
namespace fs = std::filesystem;

const std::string kRuntimeDir = INKMERE_STANDIN_RUNTIME_DIR;
const std::string kAssemblyDir = INKMERE_STANDIN_ASSEMBLY_DIR;
const std::string kWrapper = contract::kWrapperLibrary;

// This is the directory the host falls back to when a search finds nothing. It ends with a
// separator, so expected texts append file names to it directly.
std::string exe_dir() { return executable_directory(platform::executable_path()); }

bool standin_built() { return fs::exists(kRuntimeDir + "/" + kWrapper); }

// A macro and not a function, because GTEST_SKIP returns from the function it is written in.
// Inside a helper it would leave the helper and let the test body run on.
#define REQUIRE_STANDIN() \
    if (!standin_built()) GTEST_SKIP() << "stand-in wrapper not built in " << kRuntimeDir

// Starts the host and reports the outcome; 0 when it started without error.
int start_and_report(bool debug = false) {
    int rc = 0;
    try {
        // The call with arguments starts the host and throws when that fails. The message is
        // reported first, so it is at index 0 of the reports when a start went wrong.
        get_host(debug, "ardvel");
    } catch (const std::exception& e) {
        report(std::string("what:") + e.what());
        rc = 1;
    }
    // The call without arguments gives access to the host even after a failed start. The three
    // flags can therefore show how far the start got.
    const ClrHost& host = get_host();
    report(std::string("started:") + (host.started() ? "1" : "0"));
    report(std::string("loaded_here:") + (host.library.loaded_here ? "1" : "0"));
    report(std::string("domain_ready:") + (host.domain_ready ? "1" : "0"));
    return rc;
}

bool has_report(const ChildResult& r, const std::string& line) {
    return std::find(r.reports.begin(), r.reports.end(), line) != r.reports.end();
}

bool has_trace(const ChildResult& r, const std::string& line) {
    return std::find(r.trace.begin(), r.trace.end(), line) != r.trace.end();
}

// Rebuilds the path the host should compose, without calling the host's own functions: the
// directory listing reversed, pravik last, then the runtime directory unless it is already there.
// A listing of a, pravik, b gives b, a, pravik and the runtime directory, joined with colons.
std::string standin_search_path() {
    std::vector<std::string> expected;
    for (const auto& e : fs::directory_iterator(kAssemblyDir)) {
        if (!e.is_directory()) continue;
        const std::string name = e.path().filename().string();
        if (name != "pravik") expected.insert(expected.begin(), kAssemblyDir + "/" + name);
    }
    if (fs::is_directory(kAssemblyDir + "/pravik")) expected.push_back(kAssemblyDir + "/pravik");
    // An exact string comparison, matching the rule tested for compose_search_path.
    if (std::find(expected.begin(), expected.end(), kRuntimeDir) == expected.end()) expected.push_back(kRuntimeDir);
    std::string joined;
    for (const auto& d : expected) joined += (joined.empty() ? "" : ":") + d;
    return joined;
}

host_test::Env standin_env(std::initializer_list<std::pair<std::string, std::optional<std::string>>> more = {}) {
    // The first directory variable names the parent of the runtime directory, because the host
    // searches below it for a netcore directory that holds the wrapper.
    host_test::Env env = {{"COREHOST_TRACE", "1"},
                          {"NETCORE_WRAPPER_NETCORE_DIR_ardvel", fs::path(kRuntimeDir).parent_path().string()},
                          {"NETCORE_WRAPPER_ASSEMBLY_DIR_ardvel", kAssemblyDir}};
    // Extra entries follow the defaults. A test that repeats a name, such as COREHOST_TRACE with
    // no value, relies on the later entry taking effect.
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

TEST(HostStart, TraceSwitch) {
    const struct {
        std::optional<std::string> value;
        bool on;
    } cases[] = {{std::nullopt, false}, {"0", false}, {"-1", false}, {"abc", false}, {"", false},
                 {"1", true},          {"7", true},   {"2x", true},  {" 3", true}};
    for (const auto& c : cases) {
        // Each value gets its own child, so tracing switched on for one case cannot leak into the
        // next.
        const auto r = run_child({{"COREHOST_TRACE", c.value}}, [] {
            enable_tracing_from_environment();
            // The second call must not repeat the banner: the expected trace holds "CLR host
            // tracing enabled" once.
            enable_tracing_from_environment();
            trace_line("line %d '%s'", 42, "text");
            // The exit code carries the state of the switch, so the cases that print nothing still
            // prove that tracing is off and that the child ran.
            return tracing_enabled() ? 0 : 1;
        });
        // Tracing needs a level above zero. "-1" is a valid integer and still leaves it off, while
        // "2x" reads as 2 and turns it on.
        const std::vector<std::string> expected =
            c.on ? std::vector<std::string>{"CLR host tracing enabled", "line 42 'text'"} : std::vector<std::string>{};
        EXPECT_EQ(r.trace, expected) << c.value.value_or("<unset>");
        EXPECT_EQ(r.exit_code, c.on ? 0 : 1);
    }
}

TEST(HostStart, NoWrapperLibrary) {
    TempDir t;
    t.mkdir("netcore8.0");  // matches, but holds no wrapper
    // Both settings end in the fallback: the runtime search finds no wrapper in netcore8.0, and
    // the empty assembly variable counts as unset. That is why the executable's directory appears
    // for both in the trace.
    const auto r = run_child({{"COREHOST_TRACE", "1"}, {"NETCORE_WRAPPER_NETCORE_DIR_ardvel", t.path()},
                              {"NETCORE_WRAPPER_ASSEMBLY_DIR_ardvel", ""}},
                             [] { return start_and_report(); });
    const std::string dir = exe_dir();
    const std::vector<std::string> expected = {
        "CLR host tracing enabled",
        "Initializing .NET Core host...",
        "NETCORE_DIR: '" + dir + "'",
        "PRODUCT_ASSEMBLY_DIR: '" + dir + "'",
        "Loading: '" + dir + kWrapper + "'",
        "Try get module...",
        "No existed module...",
        "No module...",
        "No: '" + dir + kWrapper + "'",
    };
    // The whole trace is compared, which fixes the order too: the host looks for a module already
    // in the process before it gives up on the file.
    EXPECT_EQ(r.trace, expected);
    EXPECT_EQ(r.reports, (std::vector<std::string>{"what:DynamicLibrary::load", "started:0", "loaded_here:0",
                                                   "domain_ready:0"}));
}

TEST(HostStart, FailedStartIsRemembered) {
    const auto r = run_child({{"COREHOST_TRACE", "1"}, {"NETCORE_WRAPPER_NETCORE_DIR_ardvel", "/nonexistent"}}, [] {
        // All callbacks are null. That does no harm here because the start fails before anything
        // could be registered.
        const CallbackRegistration none{};
        // The second round must return the same text without a new attempt. The reports show the
        // text twice, and the single "Initializing" line in the trace proves that the start ran
        // once.
        for (int i = 0; i < 2; ++i) {
            // Unlike get_host, this call hands the failure back as text, and an empty result
            // stands for success.
            const auto text = start_and_register(contract::kInteropAssembly, false, "ardvel", none);
            report("result:" + text.value_or("<none>"));
        }
        return 0;
    });
    EXPECT_EQ(r.reports, (std::vector<std::string>{"result:DynamicLibrary::load", "result:DynamicLibrary::load"}));
    EXPECT_EQ(std::count(r.trace.begin(), r.trace.end(), "Initializing .NET Core host..."), 1);
    EXPECT_EQ(r.exit_code, 0);
}

TEST(HostStart, DebugSearchesTheReleaseNameAndLoadsTheDebugName) {
    TempDir t;
    t.touch("netcore8.0/" + kWrapper);  // not a library: only its existence counts for the search
    const std::string found = t.path("netcore8.0");
    // Both modes find the directory through the release name. Debug then asks for a file that is
    // not there, and release opens one that is not a library, so both end in the same load error
    // with different paths in the trace.
    for (bool debug : {true, false}) {
        const auto r = run_child({{"COREHOST_TRACE", "1"}, {"NETCORE_WRAPPER_NETCORE_DIR_ardvel", t.path()}},
                                 [debug] { return start_and_report(debug); });
        const std::string wrapper = found + "/" + (debug ? contract::kWrapperLibraryDebug : contract::kWrapperLibrary);
        EXPECT_TRUE(has_trace(r, "NETCORE_DIR: '" + found + "'"));
        EXPECT_TRUE(has_trace(r, "Loading: '" + wrapper + "'"));
        EXPECT_TRUE(has_trace(r, "No: '" + wrapper + "'"));
        EXPECT_TRUE(has_report(r, "what:DynamicLibrary::load"));
    }
}

TEST(HostStart, MissingEntryPointLeavesTheHostStarted) {
    const char* lib = "/lib/x86_64-linux-gnu/libutil.so.1";
    if (!fs::exists(lib)) GTEST_SKIP() << lib << " not present";
    TempDir t;
    t.mkdir("netcore8.0");
    // A real library under the wrapper's name lets the load succeed, so the first thing to fail is
    // the lookup of the entry point.
    fs::create_symlink(lib, t.path("netcore8.0/" + kWrapper));
    const auto r = run_child({{"COREHOST_TRACE", "1"}, {"NETCORE_WRAPPER_NETCORE_DIR_ardvel", t.path()}},
                             [] { return start_and_report(); });
    EXPECT_TRUE(has_report(r, "what:No such symbol: coreclr_wrap_initialize"));
    // The host already counts as started once the library is loaded. A later failure does not take
    // that back, and only domain_ready shows that the start was not completed.
    EXPECT_TRUE(has_report(r, "started:1"));
    EXPECT_TRUE(has_report(r, "domain_ready:0"));
    EXPECT_EQ(r.trace.back(), "wrap dll loaded");
}

TEST(HostStart, StartsAndShutsDownTheStandIn) {
    REQUIRE_STANDIN();
    const auto r = run_child(standin_env(), [] { return start_and_report(); });
    const std::string path = standin_search_path();
    // The child's body only starts the host, so the last two lines come from the host's own
    // teardown after the body has returned. The same search path is expected in four lines, from
    // the assembly directory to the native search directories.
    const std::vector<std::string> expected = {
        "CLR host tracing enabled",
        "Initializing .NET Core host...",
        "NETCORE_DIR: '" + kRuntimeDir + "'",
        "PRODUCT_ASSEMBLY_DIR: '" + path + "'",
        "Loading: '" + kRuntimeDir + "/" + kWrapper + "'",
        "Try get module...",
        "No existed module...",
        "wrap dll loaded",
        std::string("Loading2: '") + kRuntimeDir + "/" + contract::kRuntimeLibrary + "'",
        ".NET Core host ready.",
        "Creating default AppDomain...",
        "APP_PATH: '" + path + "'",
        "APP_NI_PATHS: '" + path + "'",
        "NATIVE_DLL_SEARCH_DIRECTORIES: '" + path + "'",
        "HOST_EXE_PATH: '" + platform::executable_path() + "'",
        "Default AppDomain ready.",
        "Shutdowning .NET Core host...",
        ".NET Core host is down: 0",
    };
    EXPECT_EQ(r.trace, expected);
    EXPECT_EQ(r.reports, (std::vector<std::string>{"started:1", "loaded_here:1", "domain_ready:1"}));
    EXPECT_EQ(r.exit_code, 0);
}

TEST(HostStart, StandInRefusesToLoadOrInitialize) {
    REQUIRE_STANDIN();
    // The wrapper itself loads, so started and loaded_here are 1, but its load entry point
    // refuses. The trace must not reach the ready line, and with no domain there is no shutdown
    // either.
    const auto load = run_child(standin_env({{"INKMERE_STANDIN_FAIL", "load"}}), [] { return start_and_report(); });
    EXPECT_EQ(load.reports, (std::vector<std::string>{"what:init coreclr wap", "started:1", "loaded_here:1",
                                                      "domain_ready:0"}));
    EXPECT_FALSE(has_trace(load, ".NET Core host ready."));
    EXPECT_FALSE(has_trace(load, "Shutdowning .NET Core host..."));

    // One step further than the case before: the runtime loads and creating the domain fails.
    // Without a ready domain the shutdown is again left out.
    const auto init =
        run_child(standin_env({{"INKMERE_STANDIN_FAIL", "initialize"}}), [] { return start_and_report(); });
    const std::string path = standin_search_path();
    // Pins the property names, their order and their values as passed to the runtime. The trusted
    // assembly list is present but empty, and three properties carry the same search path.
    EXPECT_EQ(init.reports.at(0),
              "what:coreclr_initialize failed (0x80004005) [<APP_DOMAIN_NAME>='ArdvelCLRHostDomain',<HOST_EXE_PATH>='" +
                  platform::executable_path() + "',<TRUSTED_PLATFORM_ASSEMBLIES>='',<APP_PATHS>='" + path +
                  "',<APP_NI_PATHS>='" + path + "',<NATIVE_DLL_SEARCH_DIRECTORIES>='" + path +
                  "',<AppDomainCompatSwitch>='UseLatestBehaviorWhenTFMNotSpecified']");
    EXPECT_TRUE(has_report(init, "domain_ready:0"));
    EXPECT_FALSE(has_trace(init, "Default AppDomain ready."));
    EXPECT_FALSE(has_trace(init, "Shutdowning .NET Core host..."));
}

TEST(HostStart, SearchPathThatIsNotUtf8) {
    REQUIRE_STANDIN();
    TempDir t;
    // The byte 0xFF cannot occur in UTF-8, so the directory is found by the scan and the composed
    // path then fails the strict conversion.
    t.mkdir("bad\xff");
    const auto r = run_child(standin_env({{"NETCORE_WRAPPER_ASSEMBLY_DIR_ardvel", t.path()}}),
                             [] { return start_and_report(); });
    EXPECT_TRUE(has_report(r, "what:bad conversion"));
    EXPECT_TRUE(has_report(r, "domain_ready:0"));
    // The failure falls after this line is traced and before the domain is ready, so the
    // conversion belongs to the domain step and not to the directory search.
    EXPECT_TRUE(has_trace(r, "Creating default AppDomain..."));
    EXPECT_FALSE(has_trace(r, "Shutdowning .NET Core host..."));
}

// Loads the stand-in wrapper before the host does; with `start_runtime` it
// also loads the runtime and creates a domain, as another package would.
void preload_wrapper(bool start_runtime) {
    // The handle is never closed, so the wrapper stays in the process for the host to find by
    // name. RTLD_GLOBAL also makes its symbols visible to libraries loaded later.
    void* lib = ::dlopen((kRuntimeDir + "/" + kWrapper).c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (lib == nullptr || !start_runtime) return;
    auto load = reinterpret_cast<contract::WrapLoadFn>(::dlsym(lib, contract::kWrapLoad));
    auto init = reinterpret_cast<contract::WrapInitializeFn>(::dlsym(lib, contract::kWrapInitialize));
    const std::string runtime = kRuntimeDir + "/" + contract::kRuntimeLibrary;
    const std::string paths = kAssemblyDir + "/inkmere";
    // The names and values are parallel arrays whose length is passed separately, here 1. The text
    // behind values belongs to paths, which must live until init returns.
    const char* names[] = {"APP_PATHS"};
    const char* values[] = {paths.c_str()};
    const int32_t loaded = load(runtime.c_str());
    const int32_t initialized = init("/bin/other", "OtherDomain", 1, names, values);
    // This line is not asserted, but it shows up in the printed reports when a check on them
    // fails, and so tells whether the preload worked.
    report("preload:" + std::to_string(loaded) + "," + std::to_string(initialized));
}

TEST(HostStart, ExistingWrapperIsReusedAndNeverShutDown) {
    REQUIRE_STANDIN();
    // First the wrapper is present without a runtime, then with a domain that someone else
    // created. The host takes the reuse path both times.
    for (bool with_domain : {false, true}) {
        const auto r = run_child(standin_env(), [with_domain] {
            preload_wrapper(with_domain);
            return start_and_report();
        });
        EXPECT_TRUE(has_trace(r, "Using existed module...")) << with_domain;
        EXPECT_TRUE(has_trace(r, ".NET Core host ready."));
        EXPECT_TRUE(has_trace(r, "wrap dll loaded"));
        EXPECT_FALSE(has_trace(r, "No existed module..."));
        // With a wrapper it did not load, the host must not load the runtime, create a domain or
        // shut one down. A shutdown would end a runtime that another user in the process still
        // needs.
        for (const auto& line : r.trace) {
            EXPECT_EQ(line.rfind("Loading2", 0), std::string::npos);
            EXPECT_NE(line, "Creating default AppDomain...");
            EXPECT_NE(line, "Shutdowning .NET Core host...");
        }
        EXPECT_TRUE(has_report(r, "loaded_here:0")) << ::testing::PrintToString(r.reports);
        // The flag reflects whether a domain exists, not whether this host made it. Without one
        // the start still succeeds with exit code 0, and domain_ready is simply 0.
        EXPECT_TRUE(has_report(r, with_domain ? "domain_ready:1" : "domain_ready:0"))
            << ::testing::PrintToString(r.reports);
        EXPECT_EQ(r.exit_code, 0);
    }
}

// ---- interop tables against the stand-in ---------------------------------------

struct NamedState {
    const char* name;
    const TypeState& (*state)();
};
// report_states walks this array from top to bottom, so its order is also the order of the
// expected reports in the tests below.
const NamedState kStates[] = {
    {"_ArrayWrapper", &type_state_ArrayWrapper},       {"_ArrListWrapper", &type_state_ArrListWrapper},
    {"_ColBaseWrapper", &type_state_ColBaseWrapper},   {"_IColWrapper", &type_state_IColWrapper},
    {"_IDisposableWrapper", &type_state_IDisposableWrapper}, {"_IListWrapper", &type_state_IListWrapper},
    {"_IterWrapper", &type_state_IterWrapper},         {"_IterableWrapper", &type_state_IterableWrapper},
    {"_RoColBaseWrapper", &type_state_RoColBaseWrapper}, {"_StreamWrapper", &type_state_StreamWrapper},
};

// Starts the host, binds the exchange host (for the assembly name) and
// reports every state as "name|failed|referenced|text", then the probes.
int report_states() {
    // The host has to be started before anything is bound, and the exchange host comes next
    // because the other tables take the assembly name from it.
    get_host(false, "ardvel");
    if (!bind_exchange_host(exchange_host(), contract::kInteropAssembly)) {
        report("exchange:" + exchange_host().failure_text);
        return 1;
    }
    // The second round reports nothing. It asks for each state again so that the request log would
    // show a table being bound twice.
    for (int round = 0; round < 2; ++round) {
        for (const auto& s : kStates) {
            const TypeState& st = s.state();
            if (round == 0)
                report(std::string(s.name) + "|" + (st.failed ? "1" : "0") + "|" + (st.referenced_failed ? "1" : "0") +
                       "|" + st.text);
        }
    }
    std::string text;
    report("probe_array:" + std::string(type_state_failed_ArrayWrapper(text) ? "1:" + text : "0"));
    // Cleared between probes so that the text of one cannot be reported under the next.
    text.clear();
    report("probe_disposable:" + std::string(bindings_failed_SiApiDisposable(text) ? "1:" + text : "0"));
    text.clear();
    report("probe_enumerable:" + std::string(bindings_failed_SiApiEnumerable(text) ? "1:" + text : "0"));
    return 0;
}

std::string text_for(const char* cls, const char* member) {
    return format_binding_error(contract::kInteropAssembly, cls, member, static_cast<int32_t>(0x80131513));
}

// A log that cannot be opened gives an empty list, which then fails the comparisons on its
// contents.
std::vector<std::string> log_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(HostInteropTables, EnumerableMissing) {
    REQUIRE_STANDIN();
    TempDir t;
    const std::string log = t.path("log");
    const auto r = run_child(standin_env({{"COREHOST_TRACE", std::nullopt},
                                          {"INKMERE_STANDIN_MISSING", "SiApiEnumerable::btp_CastAs"},
                                          {"INKMERE_STANDIN_LOG", log}}),
                             report_states);
    const std::string e = text_for(contract::kSiApiEnumerableClass, "btp_CastAs");
    // Only _IterableWrapper owns the failing table, so it shows 1|0. The wrappers that merely
    // refer to it show 1|1 with the same text, and those with no link to it stay at 0|0 with an
    // empty text.
    const std::vector<std::string> expected = {
        "_ArrayWrapper|1|1|" + e,    "_ArrListWrapper|1|1|" + e,   "_ColBaseWrapper|1|1|" + e,
        "_IColWrapper|1|1|" + e,     "_IDisposableWrapper|0|0|",   "_IListWrapper|1|1|" + e,
        "_IterWrapper|0|0|",         "_IterableWrapper|1|0|" + e,  "_RoColBaseWrapper|1|1|" + e,
        "_StreamWrapper|0|0|",       "probe_array:1:" + e,         "probe_disposable:0",
        "probe_enumerable:1:" + e,
    };
    EXPECT_EQ(r.reports, expected);

    // Every table was requested once, member by member in slot order; the
    // failed one up to its missing member, nothing of it again.
    const auto lines = log_lines(log);
    // Takes the third field of each log line for the given class. After the prefix
    // "assembly|class|", the text up to the last bar is the member: "A|C|M|0" gives "M".
    auto requests_of = [&](const char* cls) {
        std::vector<std::string> members;
        const std::string prefix = std::string(contract::kInteropAssembly) + "|" + cls + "|";
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) members.push_back(l.substr(prefix.size(), l.rfind('|') - prefix.size()));
        return members;
    };
    // The failed table shows its whole member list because the missing btp_CastAs is the last
    // entry. Each name appears once although several wrappers asked for the table in two rounds,
    // so a failure is remembered and not retried.
    EXPECT_EQ(requests_of(contract::kSiApiEnumerableClass),
              (std::vector<std::string>(std::begin(contract::kSiApiEnumerableMembers),
                                        std::end(contract::kSiApiEnumerableMembers))));
    EXPECT_EQ(requests_of(contract::kSiApiStreamClass),
              (std::vector<std::string>(std::begin(contract::kSiApiStreamMembers),
                                        std::end(contract::kSiApiStreamMembers))));
    // One complete pass over the table is 23 requests; a second binding would raise the count.
    EXPECT_EQ(requests_of(contract::kSiApiCntListClass).size(), 23u);
}

TEST(HostInteropTables, OwnTableComesFirst) {
    REQUIRE_STANDIN();
    TempDir t;
    const std::string log = t.path("log");
    const auto r = run_child(
        standin_env({{"COREHOST_TRACE", std::nullopt},
                     {"INKMERE_STANDIN_MISSING", "SiApiCollectionBase::btp_TypeOf,SiApiCntList::SqGetItem"},
                     {"INKMERE_STANDIN_LOG", log}}),
        report_states);
    const std::string base = text_for(contract::kSiApiCollectionBaseClass, "btp_TypeOf");
    const std::string list = text_for(contract::kSiApiCntListClass, "SqGetItem");
    // Both missing members are in tables that a wrapper owns, so the failing rows show 1|0, each
    // with the text of its own table. The remaining wrappers are unaffected.
    const std::vector<std::string> expected = {
        "_ArrayWrapper|0|0|",         "_ArrListWrapper|0|0|",     "_ColBaseWrapper|1|0|" + base,
        "_IColWrapper|0|0|",          "_IDisposableWrapper|0|0|", "_IListWrapper|1|0|" + list,
        "_IterWrapper|0|0|",          "_IterableWrapper|0|0|",    "_RoColBaseWrapper|0|0|",
        "_StreamWrapper|0|0|",        "probe_array:0",            "probe_disposable:0",
        "probe_enumerable:0",
    };
    EXPECT_EQ(r.reports, expected);
    // _ColBaseWrapper stopped at its own table; SiApiCntList was requested
    // by _IListWrapper alone, up to its first member, and only once.
    const auto lines = log_lines(log);
    const std::string cnt_list = std::string("|") + contract::kSiApiCntListClass + "|";
    // One line covers both rounds and each wrapper that could have asked: the first member fails,
    // binding stops there, and the stored failure answers from then on.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(cnt_list) != std::string::npos; }),
              1);
}

TEST(HostInteropTables, AllBound) {
    REQUIRE_STANDIN();
    const auto r = run_child(standin_env({{"COREHOST_TRACE", std::nullopt}}), [] {
        // Runs first because it starts the host and binds the tables that are read directly below.
        // A failure in it ends the child with code 1.
        if (report_states() != 0) return 1;
        const auto& e = bindings_SiApiEnumerable();
        const auto& s = bindings_SiApiStream();
        // A table can report no failure and still have a gap, so the slots themselves are checked
        // for null as well.
        const bool filled = std::all_of(s.slots.begin(), s.slots.end(), [](void* p) { return p != nullptr; }) &&
                            std::all_of(e.slots.begin(), e.slots.end(), [](void* p) { return p != nullptr; });
        report(std::string("filled:") + (filled ? "1" : "0"));
        report(std::string("assembly:") + s.assembly_name);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
    // Only the state lines begin with an underscore. The probe, filled and assembly lines have
    // another format and are checked by name instead.
    for (const auto& line : r.reports)
        if (line.front() == '_') {
            // Both flags must be 0. A failing wrapper would show 1|0 or 1|1 here, and the printed
            // line then carries its text.
            EXPECT_NE(line.find("|0|0|"), std::string::npos) << line;
        }
    EXPECT_TRUE(has_report(r, "filled:1"));
    EXPECT_TRUE(has_report(r, "assembly:WrpInterop.Ardvel.Inkmere"));
    EXPECT_TRUE(has_report(r, "probe_enumerable:0"));
}

}  // namespace
}  // namespace inkmere::host
