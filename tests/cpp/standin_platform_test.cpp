// The stand-in platform end to end: the wrapper loads the runtime by path,
// the runtime finds the interop assembly on the domain's search path, and
// the assembly's members behave as the host and the runtime rely on.
//
// The wrapper and runtime keep process-wide state, so every test runs in a
// child process of its own.

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inkmere/contract/exchange.h"
#include "inkmere/contract/interop_classes.h"
#include "inkmere/contract/wrapper_abi.h"

namespace {

namespace c = inkmere::contract;

// 0x80004005 does not fit in int32_t, so the literal is unsigned. The cast gives the negative
// value that the int32_t calls return, and keeps EXPECT_EQ from comparing signed with unsigned.
constexpr int32_t kFail = static_cast<int32_t>(0x80004005);
constexpr int32_t kNotLoaded = static_cast<int32_t>(0x8000FFFF);
constexpr int32_t kAlreadyInitialized = static_cast<int32_t>(0x80131022);
constexpr int32_t kNoDomain = static_cast<int32_t>(0x80131023);
constexpr int32_t kAssemblyNotFound = static_cast<int32_t>(0x80070002);
constexpr int32_t kTypeLoad = static_cast<int32_t>(0x80131522);
constexpr int32_t kMissingMember = static_cast<int32_t>(0x80131513);

// The paths below are built from these two strings, so they must stay declared first: globals in
// one source file are initialized from top to bottom.
const std::string kRuntimeDir = INKMERE_STANDIN_RUNTIME_DIR;
const std::string kAssemblyDir = INKMERE_STANDIN_ASSEMBLY_DIR;
const std::string kRuntime = kRuntimeDir + "/libcoreclr.so";
const std::string kInteropPath = kAssemblyDir + "/inkmere/WrpInterop.Ardvel.Inkmere.so";
// A colon-separated search path. The interop assembly sits in the inkmere directory; the lifecycle
// test uses pravik alone to get a failed lookup.
const std::string kAppPaths = kAssemblyDir + "/inkmere:" + kAssemblyDir + "/pravik:" + kRuntimeDir;

// Runs body in a child process; its assertion failures fail the test.
template <typename Body>
void in_child(Body body) {
    // Output still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child inherits the caller's environment, so settings left there could inject
        // failures or redirect the log. Tests set these variables again themselves when they need
        // them.
        for (const char* name : {"INKMERE_STANDIN_FAIL", "INKMERE_STANDIN_LOG", "INKMERE_STANDIN_MISSING"})
            ::unsetenv(name);
        // A failed ASSERT inside body returns from body alone, so control still reaches the exit
        // below, where HasFailure turns it into an exit code.
        body();
        std::fflush(nullptr);
        // The parent cannot see the child's assertion results, so they travel as exit code 0 or 1.
        // _Exit skips atexit handlers and static destructors and keeps the child from returning
        // into the test runner; that is why the flush comes first.
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A crash ends the child by signal, which makes WIFEXITED false and also fails the test. The
    // printed status is the raw wait value: on Linux, exit code 1 shows as 256.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

// Opens the wrapper library and holds its entry points as typed pointers. There is no destructor:
// the library stays open until the child process exits.
struct Wrapper {
    void* library = nullptr;
    c::WrapLoadFn load = nullptr;
    c::WrapInitializeFn initialize = nullptr;
    c::WrapCreateDelegateFn create_delegate = nullptr;
    c::WrapIsDomainInitializedFn is_domain_initialized = nullptr;
    c::WrapShutdownFn shutdown = nullptr;

    Wrapper() {
        library = ::dlopen((kRuntimeDir + "/" + c::kWrapperLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library, nullptr) << ::dlerror();
        // The entry points stay null after a failed open; start() tests library before calling
        // through them.
        if (library == nullptr) return;
        load = sym<c::WrapLoadFn>(c::kWrapLoad);
        initialize = sym<c::WrapInitializeFn>(c::kWrapInitialize);
        create_delegate = sym<c::WrapCreateDelegateFn>(c::kWrapCreateDelegate);
        is_domain_initialized = sym<c::WrapIsDomainInitializedFn>(c::kWrapIsDomainInitialized);
        shutdown = sym<c::WrapShutdownFn>(c::kWrapShutdown);
    }

    // Reports a missing symbol and carries on, returning null. ASSERT cannot be used here, since
    // it needs a function returning void.
    template <typename Fn>
    Fn sym(const char* name) {
        auto fn = reinterpret_cast<Fn>(::dlsym(library, name));
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }

    // Creates a domain in which only the search path varies. names and values are parallel arrays,
    // so the count of 3 must change with them. The path pointer is borrowed from app_paths and
    // lasts no longer than the caller's string.
    int32_t init(const std::string& app_paths) {
        const char* names[] = {"TRUSTED_PLATFORM_ASSEMBLIES", "APP_PATHS", "AppDomainCompatSwitch"};
        const char* values[] = {"", app_paths.c_str(), "UseLatestBehaviorWhenTFMNotSpecified"};
        return initialize("/usr/bin/python3", "ArdvelCLRHostDomain", 3, names, values);
    }

    // Loads the runtime and creates a domain over the built assembly directory.
    bool start() {
        if (library == nullptr) return false;
        EXPECT_EQ(load(kRuntime.c_str()), 1);
        EXPECT_EQ(init(kAppPaths), 0);
        // HasFailure also covers symbols the constructor failed to find, so a true result means
        // the entry points are usable.
        return !::testing::Test::HasFailure();
    }

    // Returns the raw code without asserting, for tests that expect a refusal; delegate() is the
    // variant that demands 0.
    int32_t create(const char* assembly, const char* cls, const char* member, void** slot) {
        return create_delegate(assembly, cls, member, slot);
    }

    // On failure the error is recorded but a null pointer is returned, so callers check HasFailure
    // before calling a batch of delegates.
    template <typename Fn>
    Fn delegate(const char* cls, const char* member) {
        void* slot = nullptr;
        EXPECT_EQ(create(c::kInteropAssembly, cls, member, &slot), 0) << cls << "::" << member;
        return reinterpret_cast<Fn>(slot);
    }
};

// The interop assembly's control surface, once the runtime has loaded it.
struct Control {
    void* library = nullptr;
    int64_t (*live_handles)() = nullptr;
    int64_t (*bad_frees)() = nullptr;
    void* (*new_handle)(const char*) = nullptr;
    int32_t (*is_live)(void*) = nullptr;
    const char* (*registration_order)() = nullptr;
    void (*raise)(const char*, const char*) = nullptr;
    int32_t (*format_pending_error)(char*, int32_t) = nullptr;

    Control() {
        // RTLD_NOLOAD gives a handle only if the library is already in the process. A Control must
        // therefore be built after the runtime has loaded the assembly, which the tests ensure by
        // creating delegates first. It then reads the same counters the delegates change.
        library = ::dlopen(kInteropPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(library, nullptr) << "the interop assembly is not loaded";
        if (library == nullptr) return;
        sym(live_handles, "standin_live_handles");
        sym(bad_frees, "standin_bad_frees");
        sym(new_handle, "standin_new_handle");
        sym(is_live, "standin_is_live_handle");
        sym(registration_order, "standin_registration_order");
        sym(raise, "standin_raise_net_exception");
        sym(format_pending_error, "standin_format_pending_error");
    }

    // Fn is deduced from the field passed in. The cast is unchecked, so the field's declared
    // signature has to match the exported function.
    template <typename Fn>
    void sym(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(::dlsym(library, name));
        EXPECT_NE(fn, nullptr) << name;
    }
};

// A file that cannot be opened yields an empty string, which shows up as a mismatch in the
// caller's comparison.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Walks the wrapper through its first two states: with no runtime loaded, calls give kNotLoaded;
// with a runtime but no domain, they give kNoDomain.
TEST(StandinWrapper, LoadsTheRuntimeByPath) {
    in_child([] {
        Wrapper w;
        ASSERT_NE(w.library, nullptr);
        // Loaded by path, found again by its file name alone.
        void* by_name = ::dlopen(c::kWrapperLibrary, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(by_name, w.library);
        // The second dlopen added a reference to the same library; this drops it and leaves the
        // wrapper's own reference in place.
        if (by_name) ::dlclose(by_name);

        void* slot = nullptr;
        EXPECT_EQ(w.init(kAppPaths), kNotLoaded);
        EXPECT_EQ(w.create(c::kInteropAssembly, c::kExchangeHostClass, "InitServices", &slot), kNotLoaded);
        EXPECT_EQ(w.is_domain_initialized(), 0);

        ::setenv("INKMERE_STANDIN_FAIL", "load", 1);
        EXPECT_EQ(w.load(kRuntime.c_str()), 0);
        ::unsetenv("INKMERE_STANDIN_FAIL");
        EXPECT_EQ(w.load((kRuntimeDir + "/nothing/libcoreclr.so").c_str()), 0);
        // The two failed loads above must leave the wrapper able to load. Repeating a successful
        // load with the same path also reports 1.
        EXPECT_EQ(w.load(kRuntime.c_str()), 1);
        EXPECT_EQ(w.load(kRuntime.c_str()), 1);
        EXPECT_EQ(w.is_domain_initialized(), 0);
        EXPECT_EQ(w.create(c::kInteropAssembly, c::kExchangeHostClass, "InitServices", &slot), kNoDomain);
        EXPECT_EQ(slot, nullptr);
    });
}

// Follows one process through a failed initialize, a live domain, a shutdown and a second domain,
// with the runtime loaded just once.
TEST(StandinWrapper, DomainLifecycle) {
    in_child([] {
        Wrapper w;
        ASSERT_EQ(w.load(kRuntime.c_str()), 1);
        ::setenv("INKMERE_STANDIN_FAIL", "initialize", 1);
        EXPECT_EQ(w.init(kAppPaths), kFail);
        EXPECT_EQ(w.is_domain_initialized(), 0);
        ::unsetenv("INKMERE_STANDIN_FAIL");

        // Success here, rather than kAlreadyInitialized, shows that the failed attempt left no
        // half-made domain behind.
        EXPECT_EQ(w.init(kAppPaths), 0);
        EXPECT_NE(w.is_domain_initialized(), 0);
        EXPECT_EQ(w.init(kAppPaths), kAlreadyInitialized);

        EXPECT_EQ(w.shutdown(), 0);
        EXPECT_EQ(w.is_domain_initialized(), 0);
        void* slot = nullptr;
        // kNoDomain rather than kNotLoaded: shutdown ends the domain but keeps the runtime, so the
        // next init needs no new load.
        EXPECT_EQ(w.create(c::kInteropAssembly, c::kExchangeHostClass, "InitServices", &slot), kNoDomain);

        // A new domain sees its own search path: the assembly directory is gone.
        EXPECT_EQ(w.init(kAssemblyDir + "/pravik"), 0);
        EXPECT_EQ(w.create(c::kInteropAssembly, c::kExchangeHostClass, "InitServices", &slot), kAssemblyNotFound);
    });
}

// Builds the expected log alongside the calls, one line per create in the form
// assembly|class|member|code, and compares the whole file at the end.
TEST(StandinWrapper, DelegateCodesLogAndMissingList) {
    in_child([] {
        Wrapper w;
        ASSERT_EQ(w.load(kRuntime.c_str()), 1);
        // The first directory holding the assembly wins; others are skipped.
        ASSERT_EQ(w.init("/nonexistent:" + kAssemblyDir + "/pravik::" + kAssemblyDir + "/inkmere"), 0);
        // mkstemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char log_path[] = "/tmp/standin_log_XXXXXX";
        int fd = ::mkstemp(log_path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ::setenv("INKMERE_STANDIN_LOG", log_path, 1);

        struct Case {
            const char* assembly;
            const char* cls;
            const char* member;
            int32_t code;
        };
        // One row per outcome: success, unknown class, unknown member, unknown assembly. The two
        // SqSetItem rows name different classes with spellings one letter apart, and both expect
        // kMissingMember, so their letters must stay exactly as they are.
        const Case cases[] = {
            {c::kInteropAssembly, c::kExchangeHostClass, "InitServices", 0},
            {c::kInteropAssembly, "Ardvel.WrpGen.Interop.NoSuchHost", "InitServices", kTypeLoad},
            {c::kInteropAssembly, c::kExchangeHostClass, "NoSuchMember", kMissingMember},
            {c::kInteropAssembly, c::kSiApiArrayListClass, "SqSetItemNoCheck", kMissingMember},
            {c::kInteropAssembly, c::kSiApiCntListClass, "SqSetItemNoChek", kMissingMember},
            {"NoSuchAssembly", c::kExchangeHostClass, "InitServices", kAssemblyNotFound},
        };
        std::string expected_log;
        for (const auto& k : cases) {
            // A fresh null slot per row lets the check below prove that the slot is filled exactly
            // when the code is 0.
            void* slot = nullptr;
            EXPECT_EQ(w.create(k.assembly, k.cls, k.member, &slot), k.code) << k.cls << "::" << k.member;
            EXPECT_EQ(slot != nullptr, k.code == 0) << k.member;
            // Codes are logged as signed decimals: kAssemblyNotFound, 0x80070002, appears as
            // -2147024894. Refused calls are logged too.
            expected_log += std::string(k.assembly) + "|" + k.cls + "|" + k.member + "|" + std::to_string(k.code) + "\n";
        }

        // Listed members cannot be created, by full or by last class name component.
        ::setenv("INKMERE_STANDIN_MISSING", "ExchangeHost::BoxStcTarget, Ardvel.WrpGen.Interop.ObjectHost::GetStcType", 1);
        struct Listed {
            const char* cls;
            const char* member;
            int32_t code;
        };
        // The last two rows show that listing a member blocks that member and not its whole class.
        const Listed listed[] = {
            {c::kExchangeHostClass, "BoxStcTarget", kMissingMember},
            {c::kObjectHostClass, "GetStcType", kMissingMember},
            {c::kExchangeHostClass, "InitServices", 0},
            {c::kObjectHostClass, "GetTypeName", 0},
        };
        for (const auto& k : listed) {
            void* slot = nullptr;
            EXPECT_EQ(w.create(c::kInteropAssembly, k.cls, k.member, &slot), k.code) << k.member;
            expected_log += std::string(c::kInteropAssembly) + "|" + k.cls + "|" + k.member + "|" +
                            std::to_string(k.code) + "\n";
        }
        ::unsetenv("INKMERE_STANDIN_MISSING");
        void* slot = nullptr;
        // The same member was refused a moment ago. Success now shows that the list is consulted
        // at the time of the call and that a refusal is not remembered.
        EXPECT_EQ(w.create(c::kInteropAssembly, c::kExchangeHostClass, "BoxStcTarget", &slot), 0);
        expected_log += std::string(c::kInteropAssembly) + "|" + c::kExchangeHostClass + "|BoxStcTarget|0\n";

        EXPECT_EQ(read_file(log_path), expected_log);
        ::unlink(log_path);
    });
}

// Every member the runtime binds exists, in every class it binds.
TEST(StandinInterop, EveryBoundMemberExists) {
    in_child([] {
        Wrapper w;
        ASSERT_TRUE(w.start());
        struct Class {
            const char* name;
            const char* const* members;
            size_t count;
        };
        // The bind order table holds structs, so the member names are copied out to fit the plain
        // pointer arrays of the other classes. classes keeps pointers into this vector, so it must
        // not grow or go away after data() is taken.
        std::vector<const char*> exchange;
        for (const auto& m : c::kExchangeHostBindOrder) exchange.push_back(m.member);
// CLASS(SiApiArray) becomes {c::kSiApiArrayClass, c::kSiApiArrayMembers, its size}, so a class
// name cannot be paired with another class's member table.
#define CLASS(n) {c::k##n##Class, c::k##n##Members, std::size(c::k##n##Members)}
        const Class classes[] = {
            {c::kExchangeHostClass, exchange.data(), exchange.size()},
            {c::kObjectHostClass, c::kObjectHostMembers, std::size(c::kObjectHostMembers)},
            CLASS(SiApiArrayList), CLASS(SiApiArray), CLASS(SiApiCollectionBase), CLASS(SiApiDisposable),
            CLASS(SiApiCntCollection), CLASS(SiApiCntList), CLASS(SiApiEnumerator), CLASS(SiApiEnumerable),
            CLASS(SiApiReadOnlyCollectionBase), CLASS(SiApiStream),
        };
#undef CLASS
        for (const auto& cls : classes) {
            for (size_t i = 0; i < cls.count; ++i) {
                void* slot = nullptr;
                // EXPECT keeps the loops going, so one run lists all missing members instead of
                // stopping at the first.
                EXPECT_EQ(w.create(c::kInteropAssembly, cls.name, cls.members[i], &slot), 0)
                    << cls.name << "::" << cls.members[i];
                EXPECT_NE(slot, nullptr);
            }
        }
    });
}

// Takes handles from several sources, then checks that the live count rises by one for each and
// returns to its starting value once they are freed.
TEST(StandinInterop, HandleAccounting) {
    in_child([] {
        Wrapper w;
        ASSERT_TRUE(w.start());
        auto free_instance = w.delegate<c::FreeInstanceFn>(c::kExchangeHostClass, "FreeInstance");
        auto get_obj_type = w.delegate<c::GetObjTypeFn>(c::kObjectHostClass, "GetObjType");
        auto equals = w.delegate<c::IsEqualsOfObjFn>(c::kObjectHostClass, "IsEqualsOfObj");
        auto hash = w.delegate<c::GetHashOfObjFn>(c::kObjectHostClass, "GetHashOfObj");
        auto get_enumerator = w.delegate<c::GetEnumeratorFn>(c::kSiApiEnumerableClass, "GetEnumerator");
        auto move_next = w.delegate<c::MoveNextFn>(c::kSiApiEnumeratorClass, "MoveNext");
        auto type_of = w.delegate<c::BtpTypeOfFn>(c::kSiApiStreamClass, "btp_TypeOf");
        Control ctl;
        ASSERT_FALSE(::testing::Test::HasFailure());
        // Later checks compare against these starting values, so handles that already exist do not
        // matter.
        const int64_t live = ctl.live_handles();
        const int64_t bad = ctl.bad_frees();

        void* a = ctl.new_handle("Ardvel.Inkmere.Paragraph");
        void* b = ctl.new_handle("Ardvel.Inkmere.Paragraph");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a, b);
        EXPECT_EQ(ctl.live_handles(), live + 2);

        // Equality and hash follow object identity; types are one object per name.
        c::ObjectRef ref_a{c::kRefHandle, a}, ref_b{c::kRefHandle, b};
        EXPECT_TRUE(equals(a, &ref_a));
        EXPECT_FALSE(equals(a, &ref_b));
        c::NetHandle type_a = nullptr, type_b = nullptr;
        EXPECT_EQ(get_obj_type(a, &type_a), 1);
        EXPECT_EQ(get_obj_type(b, &type_b), 1);
        ASSERT_NE(type_a, nullptr);
        // Both calls refer to one type object yet hand out separate handles, and each has to be
        // freed. Compare objects through IsEqualsOfObj, not by handle address.
        EXPECT_NE(type_a, type_b);
        c::ObjectRef ref_type_b{c::kRefHandle, type_b};
        EXPECT_TRUE(equals(type_a, &ref_type_b));
        EXPECT_EQ(hash(type_a), hash(type_b));

        c::NetHandle stream_type = nullptr;
        EXPECT_NE(type_of(&stream_type), 0);
        EXPECT_NE(stream_type, nullptr);

        // Starts with a kind of -1 and a null value, so the checks below can tell that
        // GetEnumerator filled in both.
        c::ObjectRef enumerator{-1, nullptr};
        EXPECT_EQ(get_enumerator(a, &enumerator), 0);
        EXPECT_EQ(enumerator.kind, c::kRefHandle);
        ASSERT_NE(enumerator.value, nullptr);
        // Seeds item with a non-null address that is not a Python object, so the null seen
        // afterwards must have been written by MoveNext.
        PyObject* item = reinterpret_cast<PyObject*>(&enumerator);
        EXPECT_EQ(move_next(enumerator.value, &item), 1);
        EXPECT_EQ(item, nullptr);
        // Six handles: a and b, two type handles, the stream type and the enumerator. MoveNext
        // added none.
        EXPECT_EQ(ctl.live_handles(), live + 6);

        for (void* h : {a, b, type_a, type_b, stream_type, enumerator.value}) {
            EXPECT_EQ(ctl.is_live(h), 1);
            free_instance(h);
            EXPECT_EQ(ctl.is_live(h), 0);
        }
        EXPECT_EQ(ctl.live_handles(), live);
        EXPECT_EQ(ctl.bad_frees(), bad);

        // Freeing twice, freeing what was never handed out, or null: counted, no crash.
        free_instance(a);
        // The address of a local variable stands for a pointer that was not handed out as a
        // handle.
        free_instance(reinterpret_cast<void*>(&enumerator));
        free_instance(nullptr);
        EXPECT_EQ(ctl.bad_frees(), bad + 3);
        EXPECT_EQ(ctl.live_handles(), live);
    });
}

// ---- fake Python side: str objects are recorded texts --------------------------

std::vector<std::unique_ptr<std::string>> g_strings;
std::vector<std::string> g_raised;  // "type|message", "<null>" for a null reference
int g_released = 0;

// Each text gets its own allocation, so the address passed off as a PyObject* stays valid when the
// vector grows.
PyObject* fake_intern(const char* utf8) {
    g_strings.push_back(std::make_unique<std::string>(utf8));
    return reinterpret_cast<PyObject*>(g_strings.back().get());
}
// Counts the release without freeing anything, so a text can still be read after its reference is
// dropped.
void fake_decref(PyObject*) { ++g_released; }
void fake_incref(PyObject*) {}
PyObject* fake_none() { return nullptr; }
// Valid only for null or for pointers made by fake_intern, since it reads the object as a
// std::string.
std::string text_of(PyObject* o) { return o ? *reinterpret_cast<std::string*>(o) : "<null>"; }
void fake_raise(PyObject* type, PyObject* message) { g_raised.push_back(text_of(type) + "|" + text_of(message)); }

// The initializers are positional. fake_incref and fake_decref have the same signature, so
// swapping them would compile and spoil the release counts.
const c::ObjApiCallbacks kObjApi = {fake_none, fake_incref, fake_decref, fake_intern};

// The fields are the number of units, the bytes per unit and the data. format_pending_error reads
// this through fake_format, and the test replaces it for each case.
c::PyStrView g_view{-1, 1, nullptr};
int32_t g_format_result = 0;
int32_t fake_format(PyObject** owner, c::PyStrView* view) {
    // A failure returns before owner and view are written, so there is no owner to release on that
    // path.
    if (g_format_result != 0) return g_format_result;
    *owner = fake_intern("owner");
    *view = g_view;
    return 0;
}

// Plays the host's part: registers the callbacks, then drives exceptions, string results and error
// formatting through the fake Python functions above.
TEST(StandinInterop, RegistrationOrderAndCallbacks) {
    in_child([] {
        Wrapper w;
        ASSERT_TRUE(w.start());
        auto ex = [&](const char* member) {
            void* slot = nullptr;
            EXPECT_EQ(w.create(c::kInteropAssembly, c::kExchangeHostClass, member, &slot), 0) << member;
            return slot;
        };
        // The registration order of the host.
        reinterpret_cast<c::SetExceptionCallbackFn>(ex("SetExceptionCallback"))(fake_raise);
        reinterpret_cast<c::SetCatchAndClearErrorCallbackFn>(ex("SetCatchAndClearErrorCallback"))(fake_format);
        reinterpret_cast<c::SetU16StrBuilderCallbackFn>(ex("SetU16StrBuilderCallback"))(nullptr);
        reinterpret_cast<c::SetPyStrBuilderCallbackFn>(ex("SetPyStrBuilderCallback"))(nullptr);
        reinterpret_cast<c::SetPyUnraisableStrBuilderCallbackFn>(ex("SetPyUnraisableStrBuilderCallback"))(nullptr);
        reinterpret_cast<c::SetPyObjApiCallbacksFn>(ex("SetPyObjApiCallbacks"))(&kObjApi);
        reinterpret_cast<c::SetPyStaticCallbacksFn>(ex("SetPyStaticCallbacks"))(nullptr);
        reinterpret_cast<c::SetPyGenericCallbacksFn>(ex("SetPyGenericCallbacks"))(nullptr);
        reinterpret_cast<c::SetPyToCsReglTpFxFn>(ex("SetPyToCsReglTpFx"))(nullptr);
        reinterpret_cast<c::SetPyBytesBuilderCallbackFn>(ex("SetPyBytesBuilderCallback"))(nullptr);
        EXPECT_EQ(reinterpret_cast<c::InitServicesFn>(ex("InitServices"))(), 0);
        Control ctl;
        ASSERT_FALSE(::testing::Test::HasFailure());
        // The numbers identify the callbacks, not their position: SetPyObjApiCallbacks is called
        // sixth but recorded as 7, and SetPyBytesBuilderCallback is called last of the setters but
        // recorded as 6.
        EXPECT_STREQ(ctl.registration_order(), "1,2,3,4,5,7,8,9,10,6,InitServices");

        // .NET exceptions reach the exception callback as new strs.
        ctl.raise("System.InvalidOperationException", "boom");
        ctl.raise(nullptr, nullptr);
        auto hash = w.delegate<c::GetHashOfObjFn>(c::kObjectHostClass, "GetHashOfObj");
        // Hashing a null handle returns 0 and also raises through the callback, which accounts for
        // the third entry expected below.
        EXPECT_EQ(hash(nullptr), 0);
        const std::vector<std::string> raised = {
            "System.InvalidOperationException|boom",
            "<null>|<null>",
            "System.NullReferenceException|Object reference not set to an instance of an object.",
        };
        EXPECT_EQ(g_raised, raised);

        auto to_string = w.delegate<c::ToStringOfObjFn>(c::kObjectHostClass, "ToStringOfObj");
        auto free_instance = w.delegate<c::FreeInstanceFn>(c::kExchangeHostClass, "FreeInstance");
        void* h = ctl.new_handle("Ardvel.Inkmere.Run");
        PyObject* text = nullptr;
        EXPECT_EQ(to_string(h, &text), 1);
        EXPECT_EQ(text_of(text), "Ardvel.Inkmere.Run");
        free_instance(h);

        // The pending Python error comes back as UTF-8 from views of every width.
        const uint8_t latin1[] = {'a', 0xE9};
        // 0xD800 is a lone surrogate. It is expected as the three bytes ED A0 80, neither rejected
        // nor replaced.
        const uint16_t ucs2[] = {'a', 0x20AC, 0xD800};
        const uint32_t ucs4[] = {0x1F600, 'z'};
        struct Case {
            c::PyStrView view;
            int32_t size;
            const char* utf8;
        };
        // size is the buffer capacity including the terminator. In the last row 'a' takes 1 byte
        // and U+20AC needs 3, which fills all 4 and leaves no room for the null, so just "a" comes
        // back. A length of -1 with no data gives an empty string.
        const Case cases[] = {
            {{2, 1, latin1}, 64, "a\xC3\xA9"},
            {{3, 2, ucs2}, 64, "a\xE2\x82\xAC\xED\xA0\x80"},
            {{2, 4, ucs4}, 64, "\xF0\x9F\x98\x80z"},
            {{-1, 1, nullptr}, 64, ""},
            {{3, 2, ucs2}, 4, "a"},  // cut before a character that does not fit whole
        };
        for (const auto& k : cases) {
            g_view = k.view;
            // Taken anew for each case, so the check below demands exactly one release per call,
            // including the empty and the truncated case.
            int released = g_released;
            char buffer[64];
            EXPECT_EQ(ctl.format_pending_error(buffer, k.size), 0);
            EXPECT_STREQ(buffer, k.utf8);
            EXPECT_EQ(g_released, released + 1);  // the owner
        }
        // From here the callback reports failure; its code must be passed back and the caller's
        // buffer left untouched.
        g_format_result = -1;
        char buffer[8] = "keep";
        EXPECT_EQ(ctl.format_pending_error(buffer, sizeof buffer), -1);
        EXPECT_STREQ(buffer, "keep");
    });
}

}  // namespace
