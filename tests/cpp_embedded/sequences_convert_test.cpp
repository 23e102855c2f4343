// The array, IEnumerable and List parameter converters: what each lends for
// plain Python collections, how bound .NET objects are judged by .NET, the
// generic wrapper types once registered, and the readiness failures.
#include "tests/cpp_embedded/values_fixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "inkmere/contract/python_layouts.h"
#include "runtime/convert/sequences.h"
#include "runtime/errors/errors.h"
#include "runtime/wrappers/wrapper.h"

// The child process started below gets a copy of this environment with one variable added.
extern char** environ;

namespace inkmere::testing {
namespace {

using namespace inkmere::runtime;
using contract::ObjectRef;
using Converter = int (*)(PyObject*, void*);

// The family decides which word a refusal uses and which column of the expected results applies to
// a converter.
enum class Family { kArray, kEnumerable, kList };

struct Member {
    const char* name;
    Converter convert;
    Family family;
};

// The class name and the converter are both built from one suffix, so they cannot drift apart:
// ARRAY(B3A70401) gives "SiApiArray_B3A70401" and convert_SiApiArray_B3A70401.
#define ARRAY(s) {"SiApiArray_" #s, convert_SiApiArray_##s, Family::kArray}
const Member kMembers[] = {
    ARRAY(1C150A13), ARRAY(23DE84C0), ARRAY(422E2CC8), ARRAY(4CCBB53E), ARRAY(5A1B6A26), ARRAY(5E200E95),
    ARRAY(67DCD58E), ARRAY(689AE97B), ARRAY(6B72DD57), ARRAY(79B3C85D), ARRAY(8332C14F), ARRAY(8A537DD9),
    ARRAY(AB001DF4), ARRAY(B3A70401), ARRAY(B93E7C19), ARRAY(C0191022), ARRAY(D110326F), ARRAY(D2C4D2BE),
    ARRAY(E1453531), ARRAY(E946AECB),
    {"SiApiEnumerable_B3A70401", convert_SiApiEnumerable_B3A70401, Family::kEnumerable},
    {"SiApiEnumerable_D2C4D2BE", convert_SiApiEnumerable_D2C4D2BE, Family::kEnumerable},
    {"SiApiList_8A537DD9", convert_SiApiList_8A537DD9, Family::kList},
};
#undef ARRAY
// This count drives the templates below, so a new row in kMembers gets its own judging function
// and parameter class row without further edits.
constexpr std::size_t kMemberCount = std::size(kMembers);

// What the module's start-up hands the converters: each class's
// btp_IsAssignable, here from a table of that member alone.
template <std::size_t I>
void* judging_member() noexcept {
    // Each index has its own static table, built on the first call and kept for the life of the
    // process. A failed binding is kept too and is not tried again.
    static const host::BindingTable<1> table = [] {
        host::BindingTable<1> built;
        std::string name = std::string("Ardvel.WrpGen.Generic.") + kMembers[I].name;
        host::build_binding_table(built, name.c_str(), std::array<const char*, 1>{"btp_IsAssignable"});
        return built;
    }();
    // The Python error has to be raised again on each call, because the caller consumes it while
    // the table only remembers the text.
    if (table.failed) {
        PyErr_SetString(PyExc_TypeError, table.failure_text.c_str());
        return nullptr;
    }
    return table.slots[0];
}

template <std::size_t... I>
std::array<ParameterClassRow, kMemberCount> judging_rows(std::index_sequence<I...>) {
    // The pack expands both parts with the same index, so row 0 pairs the first member's name with
    // judging_member<0>, and so on through the table.
    return {ParameterClassRow{kMembers[I].name, &judging_member<I>}...};
}
const std::array<ParameterClassRow, kMemberCount> kJudgingRows = judging_rows(std::make_index_sequence<kMemberCount>());

// Builds the text expected when a converter refuses an object, with the object's own type name in
// it: a str given to an array converter yields "TypeError: can't build Array value from 'str'".
std::string refusal(Family family, PyObject* object) {
    const char* what = family == Family::kArray ? "Array" : family == Family::kList ? "List" : "IEnumerable";
    return std::string("TypeError: can't build ") + what + " value from '" + Py_TYPE(object)->tp_name + "'";
}

// "kind K" (same object) / "handle" / the error.
std::string converted(Converter convert, PyObject* object, ObjectRef* ref) {
    *ref = ObjectRef{-1, reinterpret_cast<void*>(1)};
    Py_ssize_t refs = Py_REFCNT(object);
    int result = convert(object, ref);
    EXPECT_EQ(Py_REFCNT(object), refs) << "nothing is taken";
    // The converters return 1 on success, or 0 with a Python error pending, which is fetched here
    // as the text to compare.
    if (result != 1) {
        EXPECT_EQ(result, 0);
        return take_error();
    }
    EXPECT_FALSE(PyErr_Occurred());
    // Kinds 2 and 3 must carry the very object that was passed in, not a list or tuple made from
    // it, so it is compared by identity.
    if (ref->kind == 2 || ref->kind == 3) {
        return "kind " + std::to_string(ref->kind) + (ref->value == object ? "" : " (another object)");
    }
    // The slot was filled beforehand with kind -1 and a non-null pointer, so a converter that
    // reports success without writing it gives "kind -1 handle", which no test expects.
    return "kind " + std::to_string(ref->kind) + (ref->value == nullptr ? " null" : " handle");
}

// Instances of the WrapperObject layout holding a stand-in handle, marked as
// the module marks its bound types; subclassable from Python.
PyTypeObject bound_type = [] {
    // The type is only filled in here; it becomes usable when SetUp passes it to PyType_Ready and
    // marks it.
    PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
    t.tp_name = "inkmere_test.Bound";
    t.tp_basicsize = sizeof(contract::WrapperObject);
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_new = PyType_GenericNew;
    t.tp_dealloc = wrapper_dealloc;
    return t;
}();

// Stand-ins for the generic wrapper types, registered by name.
PyTypeObject make_wrapper_type(const char* name) {
    PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
    t.tp_name = name;
    t.tp_basicsize = sizeof(contract::WrapperObject);
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_new = PyType_GenericNew;
    t.tp_dealloc = wrapper_dealloc;
    return t;
}
// The suffix ties a wrapper type to the converters that take it inline once it is registered: the
// first two go with the B3A70401 array and enumerable, the third with the 8A537DD9 array.
PyTypeObject array_wrapper_type = make_wrapper_type("ardvel.inkmere._wrpgen._generic._ArrayWrapper_B3A70401");
PyTypeObject iterable_wrapper_type = make_wrapper_type("ardvel.inkmere._wrpgen._generic._IterableWrapper_B3A70401");
PyTypeObject stream_array_wrapper_type = make_wrapper_type("ardvel.inkmere._wrpgen._generic._ArrayWrapper_8A537DD9");

// Tracks the handles given to bound objects. bound() stores each object in objects_, and TearDown
// drops them all and checks that the number of live handles is back at its starting value.
class SequencesTest : public ValuesTest {
protected:
    void SetUp() override {
        ValuesTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the setup would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        new_handle_ = control<void* (*)(const char*)>("standin_new_handle");
        live_handles_ = control<int64_t (*)()>("standin_live_handles");
        ASSERT_TRUE(new_handle_ && live_handles_);
        live_at_start_ = live_handles_();
        for (PyTypeObject* type : {&bound_type, &array_wrapper_type, &iterable_wrapper_type,
                                   &stream_array_wrapper_type}) {
            // The types are globals that outlive a single test, so only the first SetUp in the
            // process readies and marks them.
            if (type->tp_flags & Py_TPFLAGS_READY) continue;
            ASSERT_EQ(PyType_Ready(type), 0);
            ASSERT_TRUE(mark_clr_host_type(type) && mark_inline_handle_type(type)) << take_error();
        }
        ASSERT_EQ(PyDict_SetItemString(namespace_.get(), "Bound", reinterpret_cast<PyObject*>(&bound_type)), 0);
        // The judging rows are installed before each test, and the returned count must cover every
        // member in the table.
        ASSERT_EQ(install_parameter_classes(kJudgingRows.data(), kJudgingRows.size()), kMemberCount);
    }
    void TearDown() override {
        // The objects must go first, since their deallocation is what frees the handles counted
        // next.
        objects_.clear();
        // The pointer is still null when SetUp stopped early or skipped the test, as TearDown runs
        // even then.
        if (live_handles_ != nullptr) {
            EXPECT_EQ(live_handles_(), live_at_start_) << "every handle freed";
        }
        ValuesTest::TearDown();
    }

    // An instance of `type` holding a new handle to a .NET object of that .NET type.
    PyObject* bound(const char* net_type, PyTypeObject* type = &bound_type) {
        Ref object(PyObject_CallObject(reinterpret_cast<PyObject*>(type), nullptr));
        EXPECT_TRUE(object) << take_error();
        reinterpret_cast<contract::WrapperObject*>(object.get())->handle = new_handle_(net_type);
        // The fixture keeps the owning reference and callers get a borrowed pointer that stays
        // valid until TearDown. Growth of the vector moves the Ref, not the Python object.
        objects_.push_back(std::move(object));
        return objects_.back().get();
    }
    PyObject* bound_in(PyObject* python_type, const char* net_type) {
        return bound(net_type, reinterpret_cast<PyTypeObject*>(python_type));
    }

    void* (*new_handle_)(const char*) = nullptr;
    int64_t (*live_handles_)() = nullptr;
    int64_t live_at_start_ = 0;
    std::vector<Ref> objects_;
};

TEST_F(SequencesTest, PythonCollectionsAreLent) {
    // Arrays and the List tell lists (2) from other sized sequences (3), while the enumerables
    // lend whatever they accept as kind 2. Strings and byte strings are refused by all of them,
    // although Python counts them as sequences.
    struct Case {
        const char* expression;
        const char* array;       // arrays and the list
        const char* enumerable;  // "" stands for the family's refusal
    } cases[] = {
        {"['a', 'b']", "kind 2", "kind 2"},
        {"ListSub(['a'])", "kind 2", "kind 2"},
        {"('a', 'b')", "kind 3", "kind 2"},
        {"range(3)", "kind 3", "kind 2"},
        {"Sized()", "kind 3", "kind 2"},
        {"GetItemOnly()", "", "kind 2"},  // a sequence without a length
        {"gen()", "", "kind 2"},
        {"{'a': 1}", "", "kind 2"},
        {"iter(['a'])", "", "kind 2"},
        {"'ab'", "", ""},
        {"StrSub('ab')", "", ""},
        {"b'ab'", "", ""},
        {"bytearray(b'ab')", "", ""},
        {"5", "", ""},
        {"object()", "", ""},
    };
    for (const Member& m : kMembers) {
        ObjectRef ref{};
        EXPECT_EQ(converted(m.convert, Py_None, &ref), "kind 0 null") << m.name;
        for (const Case& c : cases) {
            Ref object = value(c.expression);
            ASSERT_TRUE(object);
            const char* expected = m.family == Family::kEnumerable ? c.enumerable : c.array;
            // An empty entry is turned into the refusal for the actual object, so one row serves
            // all families even though their texts differ.
            std::string want = *expected != '\0' ? expected : refusal(m.family, object.get());
            EXPECT_EQ(converted(m.convert, object.get(), &ref), want) << m.name << " " << c.expression;
        }
    }
}

// Bound objects are judged by .NET: only the .NET types the parameter's class
// accepts pass, with their handle; a refused one is never lent as a Python
// sequence, even when it is one.
TEST_F(SequencesTest, BoundObjectsAreJudgedByNet) {
    // This subclass of Bound also has a length and items. Taken as a plain Python object it would
    // be lent like Sized(), so it shows that being bound is what decides.
    Ref sized_bound(PyRun_String("type('SizedBound', (Bound,), {'__len__': lambda s: 1, "
                                 "'__getitem__': lambda s, i: 'x'})",
                                 Py_eval_input, namespace_.get(), namespace_.get()));
    ASSERT_TRUE(sized_bound) << take_error();
    struct Case {
        Converter convert;
        const char* net_type;
        bool accepted;
    } cases[] = {
        {convert_SiApiArray_B3A70401, "System.String[]", true},
        {convert_SiApiArray_B3A70401, "System.Int32[]", false},
        {convert_SiApiArray_B3A70401, "System.Collections.Generic.List`1[System.String]", false},
        {convert_SiApiArray_1C150A13, "System.Int32[]", true},
        {convert_SiApiArray_D110326F, "Ardvel.Inkmere.Saving.PageRange[]", true},
        {convert_SiApiArray_8A537DD9, "System.Collections.Generic.List`1[System.IO.Stream]", false},
        {convert_SiApiList_8A537DD9, "System.Collections.Generic.List`1[System.IO.Stream]", true},
        {convert_SiApiList_8A537DD9, "System.IO.Stream[]", false},
        {convert_SiApiEnumerable_B3A70401, "System.String[]", true},
        {convert_SiApiEnumerable_B3A70401, "System.Collections.Generic.List`1[System.String]", true},
        {convert_SiApiEnumerable_B3A70401, "System.Collections.Generic.IEnumerable`1[System.String]", true},
        {convert_SiApiEnumerable_B3A70401, "System.Object", false},
        {convert_SiApiEnumerable_D2C4D2BE, "Ardvel.Inkmere.Bibliography.Person[]", true},
    };
    for (const Case& c : cases) {
        for (PyObject* type : {reinterpret_cast<PyObject*>(&bound_type), sized_bound.get()}) {
            PyObject* object = bound_in(type, c.net_type);
            const Member* member = nullptr;
            // Finds the row for this converter to get its family and name. Each converter in the
            // cases above must have a row in kMembers, or member would stay null.
            for (const Member& m : kMembers) member = m.convert == c.convert ? &m : member;
            ObjectRef ref{};
            std::string want = c.accepted ? "kind 0 handle" : refusal(member->family, object);
            EXPECT_EQ(converted(c.convert, object, &ref), want) << member->name << " " << c.net_type;
            if (c.accepted) {
                // The handle must be the one stored in the object itself, since "kind 0 handle"
                // alone would match any non-null pointer.
                EXPECT_EQ(ref.value, reinterpret_cast<contract::WrapperObject*>(object)->handle);
            }
        }
    }
}

// A sibling-package object passes to an enumerable as convert_ref finds it
// (kind 1) and is judged by .NET, which does not know its handle.
TEST_F(SequencesTest, SiblingObjectsReachTheEnumerableJudge) {
    Ref color = run("import ardvel.pravik\nc = ardvel.pravik.Color()\n");
    ASSERT_TRUE(color);
    PyObject* c = PyDict_GetItemString(color.get(), "c");
    ObjectRef ref{};
    EXPECT_EQ(converted(convert_SiApiEnumerable_B3A70401, c, &ref), refusal(Family::kEnumerable, c));
    EXPECT_EQ(converted(convert_SiApiArray_B3A70401, c, &ref), refusal(Family::kArray, c));
}

// An error .NET leaves pending while judging is replaced by the refusal.
TEST_F(SequencesTest, NetErrorWhileJudgingBecomesTheRefusal) {
    for (Converter convert : {convert_SiApiArray_B3A70401, convert_SiApiEnumerable_B3A70401}) {
        PyObject* object = bound("Ardvel.StandIn.Unjudgeable");
        ObjectRef ref{};
        // The converter is called directly because converted() would reduce the error to text, and
        // this test also needs the exception's cause and context.
        ASSERT_EQ(convert(object, &ref), 0);
        PendingError error;
        error.fetch();
        // Normalizing makes sure there is an exception instance, from which the message, cause and
        // context can be read.
        error.normalize();
        ASSERT_NE(error.value, nullptr);
        EXPECT_EQ(describe(error.value), "TypeError: can't build " +
                                             std::string(convert == convert_SiApiArray_B3A70401 ? "Array" : "IEnumerable") +
                                             " value from 'inkmere_test.Bound'");
        EXPECT_EQ(PyException_GetCause(error.value), nullptr);
        PyObject* context = PyException_GetContext(error.value);
        EXPECT_EQ(context, nullptr) << "not chained";
        Py_XDECREF(context);
    }
}

// A readiness function returns false when the wrapper type is usable. True means failure, with the
// Python error already set, as failed_state shows.
bool ready_state() { return false; }
bool failed_state() {
    PyErr_SetString(PyExc_TypeError, "the wrapper type failed");
    // The first error becomes the cause of this one. The test below compares both messages word
    // for word, so the strings must stay the same in both places.
    raise_chained(PyExc_TypeError, "one or more refereced type is not initialized");
    return true;
}

// Once registered, a generic wrapper type's instances pass with their inline
// handle without asking .NET (arrays: subclasses too; the enumerable: the
// exact type only), and its readiness check guards the .NET path.
TEST_F(SequencesTest, RegisteredWrapperTypesPassInline) {
    // Registration goes by the type's name, so a type with a name that is not expected is turned
    // down with false.
    EXPECT_FALSE(register_sequence_wrapper_type(&bound_type, ready_state));
    ASSERT_TRUE(register_sequence_wrapper_type(&array_wrapper_type, ready_state));
    ASSERT_TRUE(register_sequence_wrapper_type(&iterable_wrapper_type, ready_state));
    // The format builds the arguments of type(name, (base,), {}), which creates an empty Python
    // subclass of the wrapper type.
    Ref array_sub(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "s(O){}", "ArraySub",
                                        reinterpret_cast<PyObject*>(&array_wrapper_type)));
    Ref iterable_sub(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "s(O){}", "IterableSub",
                                           reinterpret_cast<PyObject*>(&iterable_wrapper_type)));
    ASSERT_TRUE(array_sub && iterable_sub) << take_error();

    // .NET would refuse an Int32[] for these parameters.
    ObjectRef ref{};
    // The handle's .NET type is wrong for this parameter on purpose, so acceptance can only come
    // from the Python type, for the wrapper type and its subclass alike.
    for (PyObject* object : {bound("System.Int32[]", &array_wrapper_type), bound_in(array_sub.get(), "System.Int32[]")}) {
        EXPECT_EQ(converted(convert_SiApiArray_B3A70401, object, &ref), "kind 0 handle");
        EXPECT_EQ(ref.value, reinterpret_cast<contract::WrapperObject*>(object)->handle);
    }
    PyObject* exact = bound("System.Int32[]", &iterable_wrapper_type);
    EXPECT_EQ(converted(convert_SiApiEnumerable_B3A70401, exact, &ref), "kind 0 handle");
    PyObject* sub = bound_in(iterable_sub.get(), "System.Int32[]");
    // A subclass of the iterable wrapper does not take the inline path: .NET judges it, refusing
    // the Int32[] here and accepting the String[] just below.
    EXPECT_EQ(converted(convert_SiApiEnumerable_B3A70401, sub, &ref), refusal(Family::kEnumerable, sub));
    PyObject* accepted_sub = bound_in(iterable_sub.get(), "System.String[]");
    EXPECT_EQ(converted(convert_SiApiEnumerable_B3A70401, accepted_sub, &ref), "kind 0 handle");
    // Another suffix's wrapper is a bound object like any other.
    EXPECT_EQ(converted(convert_SiApiArray_1C150A13, bound("System.Int32[]", &array_wrapper_type), &ref),
              "kind 0 handle");

    // A failed readiness state: its TypeError, on every call, for bound
    // objects only; the wrapper's own instances and Python lists still pass.
    ASSERT_TRUE(register_sequence_wrapper_type(&stream_array_wrapper_type, failed_state));
    // This is a plain Bound object, not an instance of the registered wrapper, so it has to take
    // the .NET path that the readiness check guards.
    PyObject* streams = bound("System.IO.Stream[]");
    for (int call = 0; call < 2; ++call) {
        ASSERT_EQ(convert_SiApiArray_8A537DD9(streams, &ref), 0);
        PendingError error;
        error.fetch();
        error.normalize();
        EXPECT_EQ(describe(error.value), "TypeError: one or more refereced type is not initialized");
        PyObject* cause = PyException_GetCause(error.value);
        ASSERT_NE(cause, nullptr);
        EXPECT_EQ(describe(cause), "TypeError: the wrapper type failed");
        Py_DECREF(cause);
    }
    EXPECT_EQ(converted(convert_SiApiArray_8A537DD9, bound("System.IO.Stream[]", &stream_array_wrapper_type), &ref),
              "kind 0 handle");
    Ref list = value("[]");
    EXPECT_EQ(converted(convert_SiApiArray_8A537DD9, list.get(), &ref), "kind 2");
    // Registering the same type again succeeds and puts the new readiness function in place, so
    // the object refused twice above now passes.
    ASSERT_TRUE(register_sequence_wrapper_type(&stream_array_wrapper_type, ready_state));
    EXPECT_EQ(converted(convert_SiApiArray_8A537DD9, streams, &ref), "kind 0 handle");
}

// A class the platform cannot bind: checked in a child process whose
// stand-in leaves three classes without members (INKMERE_STANDIN_UNBOUND).
TEST_F(SequencesTest, UnboundClassesRefuseBoundObjects) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    env_text.emplace_back("INKMERE_STANDIN_UNBOUND=SiApiArray_D110326F,SiApiEnumerable_D2C4D2BE,SiApiList_8A537DD9");
    std::vector<char*> env;
    // The pointers are collected only once env_text is complete. Adding strings while collecting
    // could move the earlier ones and leave their pointers dangling.
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    // On Linux this path names the running executable, so the child is this same test binary. The
    // filter limits it to the child suite; otherwise it would run this test too and start another
    // child.
    std::string self = "/proc/self/exe", filter = "--gtest_filter=SequencesUnboundChild.*";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    // A new process is needed because the binding tables are built once and kept, so a class bound
    // earlier in this process could not be made to fail now.
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal fails here, and the exit status read next has a meaning only
    // after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are in the output above";
}

class SequencesUnboundChild : public SequencesTest {
protected:
    void SetUp() override {
        // In an ordinary run the variable is not set, and the test is skipped before any of the
        // setup is done.
        if (std::getenv("INKMERE_STANDIN_UNBOUND") == nullptr) GTEST_SKIP() << "runs in the child process only";
        SequencesTest::SetUp();
    }
};

TEST_F(SequencesUnboundChild, BindingFailureTextOnEveryCall) {
    struct Case {
        Converter convert;
        const char* class_name;
        const char* net_type;
    } cases[] = {
        {convert_SiApiArray_D110326F, "SiApiArray_D110326F", "Ardvel.Inkmere.Saving.PageRange[]"},
        {convert_SiApiEnumerable_D2C4D2BE, "SiApiEnumerable_D2C4D2BE", "Ardvel.Inkmere.Bibliography.Person[]"},
        {convert_SiApiList_8A537DD9, "SiApiList_8A537DD9", "System.Collections.Generic.List`1[System.IO.Stream]"},
    };
    for (const Case& c : cases) {
        std::string text = "TypeError: " + host::format_binding_error(host::binding_assembly_name(),
                                                                      (std::string("Ardvel.WrpGen.Generic.") +
                                                                       c.class_name).c_str(),
                                                                      "btp_IsAssignable", 0);
        // The expected text was formatted with 0 as a placeholder code, so it is cut before
        // "(error=" and only that leading part is compared.
        text = text.substr(0, text.rfind("(error="));  // the code is the platform's
        // The second call finds the failure already stored in the table and must raise the same
        // text again.
        for (int call = 0; call < 2; ++call) {
            ObjectRef ref{};
            std::string got = converted(c.convert, bound(c.net_type), &ref);
            EXPECT_EQ(got.substr(0, text.size()), text) << c.class_name << ": " << got;
        }
        Ref list = value("['a']");
        ObjectRef ref{};
        EXPECT_EQ(converted(c.convert, list.get(), &ref), "kind 2") << "no .NET call for a Python list";
    }
    ObjectRef ref{};
    // Each class has its own table, so the three failures must not affect a class that was not
    // named in the variable.
    EXPECT_EQ(converted(convert_SiApiArray_E1453531, bound("Ardvel.Inkmere.Loading.LoadOptions[]"), &ref),
              "kind 0 handle")
        << "other classes still bind";
}

}  // namespace
}  // namespace inkmere::testing
