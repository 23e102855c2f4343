// The variant converter: which tag each Python value gets, and the way a
// tagged value takes through the stand-in's .NET side, which unboxes it by its
// tag through the registered callbacks and boxes it back.
#include "tests/cpp_embedded/callbacks_fixture.h"

#include <string>

#include "inkmere/contract/static_callbacks.h"
#include "runtime/convert/str_view.h"
#include "runtime/convert/variant.h"
#include "tests/cpp_embedded/wrappers_fixture.h"

namespace inkmere::testing {
namespace {

using namespace inkmere::runtime;
using contract::ObjectRef;

using EchoFn = PyObject* (*)(const ObjectRef*);

// What precedes the text of a Python error that was raised in a callback, passed through .NET as
// an exception and came back. Its presence tells such an error from one raised by the converter
// itself.
constexpr const char* kNetError = "RuntimeError: Proxy error(Ardvel.StandIn.PythonException): ";

// Joins the two halves of a round trip: convert_variant tags a Python object, and a delegate of
// the .NET class reads the tagged reference and builds an answer. Each test must also leave the
// number of live handles as it found it.
class VariantTest : public CallbacksTest {
protected:
    void SetUp() override {
        CallbacksTest::SetUp();
        // The base SetUp may have stopped at a fatal failure, which does not end this function,
        // and the lookups below need the library it opens.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(ready_wrapper_test_types()) << take_error();
        live_handles_ = control<int64_t (*)()>("standin_live_handles");
        new_handle_ = control<void* (*)(const char*)>("standin_new_handle");
        ASSERT_TRUE(live_handles_ && new_handle_);
        // Counted before the test makes any handle, so expected numbers in the tests are written
        // as this value plus their own handles.
        live_at_start_ = live_handles_();
        echo_ = values_member<EchoFn>("EchoVariant");
        ASSERT_NE(echo_, nullptr);
    }
    void TearDown() override {
        // Null when SetUp stopped before the lookup, in which case there is no count to compare.
        // The check needs the library, so it runs before the base TearDown.
        if (live_handles_ != nullptr) {
            EXPECT_EQ(live_handles_(), live_at_start_) << "every handle of the test is freed";
        }
        CallbacksTest::TearDown();
    }

    // The object converted and sent to .NET through `fn`: repr of the answer,
    // or the error. The argument's reference count is unchanged.
    std::string through(EchoFn fn, PyObject* object) {
        // The converted reference lends the object without holding it. The caller keeps it alive
        // until .NET has answered, and the count shows that neither side kept or dropped a
        // reference.
        Py_ssize_t refs = Py_REFCNT(object);
        ObjectRef ref{-7, nullptr};
        // The prefix separates a refusal by the converter from an error that arises later, when
        // .NET reads the value. The tables below expect the latter, so an early refusal fails
        // them.
        if (!convert_variant(object, &ref)) return "convert: " + take_error();
        std::string got = shown(fn(&ref));
        EXPECT_EQ(Py_REFCNT(object), refs) << got;
        return got;
    }

    // The wrapper takes the new handle over and frees it when it is destroyed, so the test has
    // nothing to release for it.
    Ref bound(const char* type_name) { return Ref(wrap_handle(new_handle_(type_name), &WrappedType)); }

    int64_t (*live_handles_)() = nullptr;
    void* (*new_handle_)(const char*) = nullptr;
    int64_t live_at_start_ = 0;
    EchoFn echo_ = nullptr;
};

// Several rows depend on the order of the type checks: True is also an int, a datetime is also a
// date, and a DecimalTuple is also a tuple. Subclasses of int, float, str and bytes are accepted,
// while those of list and tuple are refused.
TEST_F(VariantTest, TagsInTheirOrder) {
    struct Row {
        const char* argument;
        int32_t tag;  // -1: refused with "unknown variant type"
    } rows[] = {
        {"None", contract::kVariantNone},
        {"True", contract::kVariantBool},
        {"1", contract::kVariantInt},
        {"2**100", contract::kVariantInt},
        {"IntSub(3)", contract::kVariantInt},
        {"Color.RED", contract::kVariantInt},
        {"1.0", contract::kVariantFloat},
        {"FloatSub(1.5)", contract::kVariantFloat},
        {"Decimal('1.5')", contract::kVariantDecimal},
        {"DecimalTuple(0, (1,), 0)", contract::kVariantDecimalTuple},
        {"Decimal('1.5').as_tuple()", contract::kVariantDecimalTuple},
        {"datetime(2000, 1, 1)", contract::kVariantDateTime},
        {"date(2000, 1, 1)", contract::kVariantDate},
        {"time(1)", contract::kVariantTime},
        {"timedelta(1)", contract::kVariantTimeDelta},
        {"DeltaSub(1)", contract::kVariantTimeDelta},
        {"GUID", contract::kVariantUuid},
        {"UUIDSub(int=5)", contract::kVariantUuid},
        {"'x'", contract::kVariantStr},
        {"StrSub('x')", contract::kVariantStr},
        {"b''", contract::kVariantBytes},
        {"bytearray()", contract::kVariantBytes},
        {"memoryview(b'x')", contract::kVariantBytes},
        {"type('B', (bytes,), {})(b'x')", contract::kVariantBytes},
        {"[]", contract::kVariantList},
        {"()", contract::kVariantTuple},
        {"ListSub()", -1},
        {"TupleSub()", -1},
        {"{}", -1},
        {"Plain()", -1},
        {"array.array('b')", -1},
        {"Plain", -1},
    };
    for (const auto& row : rows) {
        Ref object = value(row.argument);
        ASSERT_TRUE(object) << row.argument;
        // Both fields start with wrong values. The None row thus proves that the converter writes
        // a null pointer, and other rows that it writes the kind.
        ObjectRef ref{-7, reinterpret_cast<void*>(1)};
        int ok = convert_variant(object.get(), &ref);
        if (row.tag < 0) {
            EXPECT_EQ(ok, 0) << row.argument;
            EXPECT_EQ(take_error(), "TypeError: unknown variant type") << row.argument;
            // After a refusal the contents of the reference are not checked, as only the error
            // counts.
            continue;
        }
        ASSERT_EQ(ok, 1) << row.argument << take_error();
        EXPECT_EQ(ref.kind, row.tag) << row.argument;
        // The value is the very object passed in, not a copy or a converted form. None is told by
        // its tag alone and carries a null pointer.
        EXPECT_EQ(ref.value, row.tag == contract::kVariantNone ? nullptr : object.get()) << row.argument;
    }
}

TEST_F(VariantTest, ObjectsWithHandlesPassAsReferences) {
    Ref object = bound("Ardvel.Test.Thing");
    ObjectRef ref{-7, nullptr};
    ASSERT_EQ(convert_variant(object.get(), &ref), 1);
    EXPECT_EQ(ref.kind, contract::kRefHandle);
    // For a wrapper the reference carries its .NET handle rather than the Python object. The
    // wrapper stays the owner, so it has to outlive every use of the reference.
    EXPECT_EQ(ref.value, as_wrapper(object.get())->handle);

    // Through .NET it comes back as the reflection Object, with a handle of
    // its own to the same .NET object; alone, or as the item of a list or a
    // tuple. The sibling objects leave their handles to the platform.
    auto release_owned = control<void (*)(void*)>("standin_release_owned");
    ASSERT_NE(release_owned, nullptr);
    Ref list(PyList_New(0));
    Ref tuple(PyTuple_Pack(1, object.get()));
    ASSERT_EQ(PyList_Append(list.get(), object.get()), 0);
    for (PyObject* argument : {object.get(), list.get(), tuple.get()}) {
        // Declared inside the loop and before the echo, so each argument gets its own, and it is
        // destroyed only after the echoed object.
        CallKeep keep;  // what the echo keeps for the call: the tuple's item
        Py_ssize_t refs = Py_REFCNT(argument);
        ASSERT_EQ(convert_variant(argument, &ref), 1);
        Ref echoed(echo_(&ref));
        ASSERT_TRUE(echoed) << take_error();
        // Checked while the echo is still alive: an answer that was the argument itself would show
        // one reference more.
        EXPECT_EQ(Py_REFCNT(argument), refs);
        // For a list or tuple this reads the item array directly and gives a borrowed item, valid
        // only as long as the echoed container lives.
        PyObject* boxed = argument == object.get() ? echoed.get() : PySequence_Fast_ITEMS(echoed.get())[0];
        EXPECT_EQ(std::string(Py_TYPE(echoed.get())->tp_name),
                  argument == object.get() ? "ardvel.tolvane.Object" : Py_TYPE(argument)->tp_name);
        EXPECT_EQ(std::string(Py_TYPE(boxed)->tp_name), "ardvel.tolvane.Object");
        // Copied out now, because the boxed object is gone after the reset below, while its handle
        // still has to be released.
        NetHandle handle = as_wrapper(boxed)->handle;
        EXPECT_NE(handle, as_wrapper(object.get())->handle);
        // One handle belongs to the wrapper made at the start and one to the echoed object. The
        // sum is the same in each round because the previous round released its own.
        EXPECT_EQ(live_handles_(), live_at_start_ + 2);
        echoed.reset();
        // Destroying the Python object did not free this handle. Left alone, the three rounds
        // would leave three handles behind, the second round would already count one too many, and
        // TearDown would fail.
        release_owned(handle);
    }
}

// Not every value returns as the type it had: a date becomes a datetime at midnight, a time
// without zone a timedelta, bytes a bytearray, and Decimal('-0') loses its sign. Integers pass
// from -2**63 to 2**64 - 1, and 2**64 is the first one refused.
TEST_F(VariantTest, ValuesComeBackFromNet) {
    struct Row {
        const char* argument;
        const char* expected;  // an expression, or the error after kNetError
    } rows[] = {
        {"None", "None"},
        {"True", "True"},
        {"False", "False"},
        {"0", "0"},
        {"-2**31", "-2**31"},
        {"2**31", "2**31"},
        {"-2**63", "-2**63"},
        {"2**64 - 1", "2**64 - 1"},
        {"Color.BIG", "2**40"},
        {"2**64", "!TypeError: can't build integer value from 'int'\n"},
        {"-0.0", "-0.0"},
        {"float('inf')", "float('inf')"},
        {"FloatSub(2.5)", "2.5"},
        {"Decimal('1.00')", "Decimal('1.00')"},
        {"Decimal('-0')", "Decimal('0')"},
        {"DecimalTuple(1, (2, 5), -1)", "Decimal('-2.5')"},
        {"Decimal('NaN')", "!OverflowError: value is not a number\n"},
        {"datetime(2000, 1, 1, 12, 30, 15, 123456)", "datetime(2000, 1, 1, 12, 30, 15, 123456)"},
        {"datetime(2000, 1, 1, 12, tzinfo=tz(-5, -30))", "datetime(2000, 1, 1, 12, tzinfo=tz(-5, -30))"},
        {"datetime(2000, 1, 1, tzinfo=timezone.utc)", "datetime(2000, 1, 1, tzinfo=timezone.utc)"},
        {"OffsetFive(2000, 1, 1, tzinfo=timezone.utc)", "!TypeError: instance utcoffset() return wrong value\n"},
        {"date(2024, 2, 29)", "datetime(2024, 2, 29)"},
        {"time(12, 30)", "timedelta(hours=12, minutes=30)"},
        {"time(0, 30, tzinfo=tz(1))", "datetime(1, 1, 1, 0, 30, tzinfo=tz(1))"},
        {"timedelta(days=-1, microseconds=5)", "timedelta(days=-1, microseconds=5)"},
        {"GUID", "GUID"},
        {"'h\\xe9llo \\U0001f600'", "'h\\xe9llo \\U0001f600'"},
        {"'a\\ud800b\\udc00'", "'a\\ud800b\\udc00'"},
        {"''", "''"},
        {"b'\\x00\\xff'", "bytearray(b'\\x00\\xff')"},
        {"memoryview(b'xyz')", "bytearray(b'xyz')"},
        {"memoryview(b'abcdef')[::2]", "!BufferError: can't get internal buffer\n"},
        {"[1, 'a', [2.5, None], (True,), []]", "[1, 'a', [2.5, None], (True,), []]"},
        {"(1, ('x',), [date(2000, 1, 1)])", "(1, ('x',), [datetime(2000, 1, 1)])"},
        {"[Decimal('1.5'), GUID, b'q']", "[Decimal('1.5'), GUID, bytearray(b'q')]"},
        {"[1, ListSub()]", "!TypeError: unknown variant type\n"},
        {"(Plain(),)", "!TypeError: unknown variant type\n"},
    };
    for (const Row& row : rows) {
        Ref object = value(row.argument);
        ASSERT_TRUE(object) << row.argument;
        // A leading '!' marks an error row: "!TypeError: x" is looked for as kNetError followed by
        // "TypeError: x". Other rows are evaluated and compared by their repr, which tells True
        // from 1 and -0.0 from 0.0 where equality would not.
        std::string expected =
            row.expected[0] == '!' ? std::string(kNetError) + (row.expected + 1) : repr_of(row.expected);
        // Containers are tagged without a look at their items. [1, ListSub()] therefore converts,
        // and the error comes only when .NET reads the second item.
        EXPECT_EQ(through(echo_, object.get()), expected) << row.argument;
    }
}

TEST_F(VariantTest, IterationAndKeptValues) {
    auto iterated = values_member<EchoFn>("EchoIterated");
    // The temporary object lives until the end of the full expression, which covers the call that
    // borrows it.
    EXPECT_EQ(through(iterated, value("[1, 'b', (None,)]").get()), "[1, 'b', (None,)]");
    // The iterated items are collected into a list, so a tuple does not come back as a tuple here.
    EXPECT_EQ(through(iterated, value("(Decimal('2.50'),)").get()), "[Decimal('2.50')]");
    EXPECT_EQ(through(iterated, value("[1, Plain()]").get()), std::string(kNetError) + "TypeError: unknown variant type\n");

    // .NET keeps a list beyond the call with a reference of its own, and
    // sees it as it is when it reads it later.
    auto keep = values_member<int32_t (*)(const ObjectRef*)>("KeepVariant");
    auto kept = values_member<PyObject* (*)()>("KeptVariant");
    auto drop = values_member<void (*)()>("DropKept");
    Ref list = value("[1, 2]");
    Py_ssize_t refs = Py_REFCNT(list.get());
    ObjectRef ref{};
    ASSERT_EQ(convert_variant(list.get(), &ref), 1);
    ASSERT_EQ(keep(&ref), 1);
    // The one added reference is what lets .NET use the list after the call. The converted
    // reference itself holds none.
    EXPECT_EQ(Py_REFCNT(list.get()), refs + 1);
    // The list takes its own reference to the new string, so the temporary may go at the end of
    // this line.
    PyList_Append(list.get(), Ref(PyUnicode_FromString("three")).get());
    // The third item was added after the list was handed over, and its presence shows that .NET
    // holds the object, not a snapshot of two items.
    EXPECT_EQ(shown(kept()), "[1, 2, 'three']");
    drop();
    EXPECT_EQ(Py_REFCNT(list.get()), refs);
    // With nothing kept, the answer is None and not an error.
    EXPECT_EQ(shown(kept()), "None");

    // Anything else is copied: the text survives its string.
    Ref text(PyUnicode_FromString("kept text"));
    ASSERT_EQ(convert_variant(text.get(), &ref), 1);
    ASSERT_EQ(keep(&ref), 1);
    // Drops the test's only reference, after which `ref` must not be used again. The text read
    // next can only come from what .NET copied.
    text.reset();
    EXPECT_EQ(shown(kept()), "'kept text'");
    // The kept value outlives the call on the .NET side, so it is dropped here and does not reach
    // into another test.
    drop();
}

TEST_F(VariantTest, ErrorsCrossBothWays) {
    // A .NET exception becomes the proxy RuntimeError.
    auto thrown = values_member<PyObject* (*)(const contract::PyStrView*, const contract::PyStrView*)>("Throw");
    Ref type_name(PyUnicode_FromString("System.InvalidOperationException"));
    // The two escaped bytes are one character in UTF-8, so the message also shows that text beyond
    // ASCII survives the way out and back.
    Ref message(PyUnicode_FromString("not now \xc3\xa9"));
    contract::PyStrView type_view{}, message_view{};
    ASSERT_TRUE(make_str_view(type_name.get(), &type_view) && make_str_view(message.get(), &message_view));
    EXPECT_EQ(shown(thrown(&type_view, &message_view)),
              "RuntimeError: Proxy error(System.InvalidOperationException): not now \xc3\xa9");

    // A Python error inside a callback reaches .NET as its formatted text,
    // traceback included, and comes back inside the .NET exception.
    auto index_of = values_member<int32_t (*)(const ObjectRef*, const ObjectRef*)>("IndexOf");
    // The search compares in order: 1 is not 3, then comparing the Boom object raises. The
    // matching 3 behind it is never reached.
    Ref sequence = value("(1, Boom(), 3)");
    Ref needle = value("3");
    ObjectRef in{}, what{};
    ASSERT_TRUE(convert_variant(sequence.get(), &in) && convert_variant(needle.get(), &what));
    // Taken after the conversion and before the search, so it measures only what the search does
    // with the needle.
    Py_ssize_t refs = Py_REFCNT(needle.get());
    // A failed search gives -2 and leaves an error pending, which keeps it apart from -1 for a
    // value that is not there.
    EXPECT_EQ(index_of(&in, &what), -2);
    std::string error = take_error();
    EXPECT_EQ(error.rfind(std::string(kNetError) + "Traceback (most recent call last):\n", 0), 0u) << error;
    EXPECT_NE(error.find("in __eq__\n"), std::string::npos) << error;
    EXPECT_NE(error.find("ValueError: boom\n"), std::string::npos) << error;
    EXPECT_EQ(Py_REFCNT(needle.get()), refs) << ".NET's own reference was consumed";

    Ref list = value("[1, 2, 3]");
    ASSERT_TRUE(convert_variant(list.get(), &in));
    // `what` still refers to the needle 3, which is at zero-based position 2. Only the sequence
    // was converted anew.
    EXPECT_EQ(index_of(&in, &what), 2);
    Ref numbers = value("(1, 2, 3)");
    ASSERT_TRUE(convert_variant(numbers.get(), &in));
    Ref missing = value("'x'");
    ASSERT_TRUE(convert_variant(missing.get(), &what));
    EXPECT_EQ(index_of(&in, &what), -1);
    // Not finding a value is a normal answer, so no Python error may be left behind.
    EXPECT_FALSE(PyErr_Occurred());
}

}  // namespace
}  // namespace inkmere::testing
