// The value callbacks as .NET calls them: the tables that start-up
// registered with the stand-in, entry by entry, with their results, their
// errors and what happens to the references they are given.
#include "tests/cpp_embedded/callbacks_fixture.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "inkmere/contract/static_callbacks.h"

namespace inkmere::testing {
namespace {

using namespace inkmere::contract;
using runtime::new_ref;

// Calls the entries of the registered callback tables directly with Python objects and compares
// return codes, out parameters, pending Python errors and reference counts with expected text.
// SetUp has to succeed first, because it fetches the tables and the string constructor that every
// test reads. From there a test picks an entry with at, passes it objects built from Python
// expressions, and turns the outcome into one string with answer or shown. Both of these take the
// pending error away, so one row's failure doesn't leak into the next. Error codes differ between
// entries, so each test spells out the code it expects together with the message.
class ValueCallbacksTest : public CallbacksTest {
protected:
    void SetUp() override {
        CallbacksTest::SetUp();
        // A fatal assertion only leaves the function it stands in, so a failed base SetUp would
        // otherwise carry on here without a usable interpreter namespace.
        if (HasFatalFailure()) return;
        auto registered = control<const void* (*)(int32_t)>("standin_registered_callback");
        ASSERT_NE(registered, nullptr);
        // The lookup returns an untyped pointer, so these two casts alone decide how the result is
        // read: one as a table of entries, the other as a function to call.
        tables_ = static_cast<const StaticCallbacks*>(registered(8));
        new_str_ = reinterpret_cast<NewStrFromUtf16Fn>(registered(4));
        ASSERT_TRUE(tables_ && new_str_);
    }

    // Fn appears only in the return type and can't be deduced, so each caller names it; it has to
    // be the signature of the entry that the two constants select.
    template <typename Fn>
    Fn at(int sub_table, int index) {
        return static_entry<Fn>(tables_, sub_table, index);
    }

    // "<result>" or "<result> <error>".
    static std::string answer(int64_t result) {
        // The error is taken whatever the result is, so an entry that reports success but leaves
        // an error pending yields "0 TypeError: ..." and fails the comparison with "0".
        std::string error = take_error();
        return std::to_string(result) + (error.empty() ? "" : " " + error);
    }

    // Null until SetUp fills it; GoogleTest skips the test body after a fatal failure in SetUp, so
    // the tests use both pointers without checking them.
    const StaticCallbacks* tables_ = nullptr;
    NewStrFromUtf16Fn new_str_ = nullptr;
};

TEST_F(ValueCallbacksTest, UnboxScalars) {
    // The return code tells how to read the 64-bit output: 1 for a value in the int32 range, 2 for
    // one that needs int64, 3 for one that fits only uint64, 0 for an error. With code 3 the bits
    // are stored unsigned, so 2**64 - 1 reads back as -1, and 2**63 gives the same output as
    // -2**63; only the code, 3 against 2, tells them apart.
    auto unbox_int = at<UnboxIntFn>(kUnboxing, kUnboxInt);
    struct IntRow {
        const char* argument;
        const char* expected;  // "<result>:<value>" or the error
    } ints[] = {
        {"2**31 - 1", "1:2147483647"},
        {"-2**31", "1:-2147483648"},
        {"2**31", "2:2147483648"},
        {"-2**31 - 1", "2:-2147483649"},
        {"-2**63", "2:-9223372036854775808"},
        {"2**63", "3:-9223372036854775808"},
        {"2**64 - 1", "3:-1"},
        {"Color.BIG", "2:1099511627776"},
        {"2**64", "TypeError: can't build integer value from 'int'"},
        {"-2**63 - 1", "TypeError: can't build integer value from 'int'"},
        {"'1'", "TypeError: can't build integer value from 'str'"},
    };
    for (const IntRow& row : ints) {
        int64_t out = 0;
        int32_t result = unbox_int(value(row.argument).get(), &out);
        // The output counts only with a nonzero code; with 0 the error text alone is compared.
        std::string got = result != 0 ? std::to_string(result) + ":" + std::to_string(out) : take_error();
        EXPECT_EQ(got, row.expected) << row.argument;
    }

    // Truth testing and conversion to double can disagree on one object: [] is false but not a
    // number, and 2**1024 is true but beyond the range of a double.
    auto unbox_bool = at<UnboxBoolFn>(kUnboxing, kUnboxBool);
    auto unbox_double = at<UnboxDoubleFn>(kUnboxing, kUnboxDouble);
    struct Row {
        const char* argument;
        const char* boolean;
        const char* real;
    } rows[] = {
        {"True", "1", "1"},
        {"0", "0", "0"},
        {"[]", "0", "-1 TypeError: must be real number, not list"},
        {"2.5", "1", "2.5"},
        {"2**1024", "1", "-1 OverflowError: int too large to convert to float"},
        {"type('Bad', (), {'__bool__': lambda self: 1/0, '__float__': lambda self: 1/0})()",
         "-1 ZeroDivisionError: division by zero", "-1 ZeroDivisionError: division by zero"},
    };
    for (const Row& row : rows) {
        Ref object = value(row.argument);
        EXPECT_EQ(answer(unbox_bool(object.get())), row.boolean) << row.argument;
        double out = -1;
        // The longest expected error text fits in 64 bytes; a longer one added to the table would
        // be cut by snprintf and never match.
        char real[64] = "";
        // This entry returns a success flag and puts the number in out, so the "-1" in front of an
        // expected error comes from the test, not from the entry.
        if (unbox_double(object.get(), &out)) {
            std::snprintf(real, sizeof real, "%g", out);
        } else {
            std::snprintf(real, sizeof real, "%s", answer(-1).c_str());
        }
        EXPECT_EQ(std::string(real), row.real) << row.argument;
    }

    auto unbox_uuid = at<UnboxUuidFn>(kUnboxing, kUnboxUuid);
    NetGuid guid{};
    unbox_uuid(value("GUID").get(), &guid);
    EXPECT_FALSE(PyErr_Occurred());
    // The first three fields are stored little-endian and the last eight bytes in reading order:
    // 00112233 becomes 33 22 11 00, 4455 becomes 55 44, while 8899 stays 88 99.
    const uint8_t bytes_le[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                  0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    EXPECT_EQ(std::memcmp(guid.bytes, bytes_le, 16), 0);
    unbox_uuid(value("Plain()").get(), &guid);
    // rfind with position 0 can match only at the start, so this checks the error type and leaves
    // the message open.
    EXPECT_EQ(take_error().rfind("AttributeError: ", 0), 0u) << "no result: the error stays for .NET";

    // Three code points: a letter, a lone surrogate and a character above U+FFFF. The last one
    // forces four bytes per character, and the length counts code points, not UTF-16 units, which
    // would be four.
    Ref text = value("'a\\ud800\\U0001f600'");
    PyStrView view{};
    ASSERT_EQ(at<UnboxStrFn>(kUnboxing, kUnboxStr)(text.get(), &view), 1);
    EXPECT_EQ(view.length, 3);
    EXPECT_EQ(view.width, 4);
}

TEST_F(ValueCallbacksTest, BoxScalars) {
    const uint8_t guid[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                              0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    // The first element is the count and the values follow it: -1 stands for no array and boxes to
    // None, 0 gives an empty tuple, and 3 is followed by the three values of the result.
    const int32_t none[] = {-1}, empty[] = {0}, three[] = {3, 1, -2, INT32_MAX};
    // Each row holds a new reference, made while the array is initialised. The bool row with 2
    // shows that a nonzero value other than 1 also becomes True.
    struct Row {
        PyObject* boxed;
        const char* expected;
    } rows[] = {
        {at<BoxBoolFn>(kBoxing, kBoxBool)(2), "True"},
        {at<BoxBoolFn>(kBoxing, kBoxBool)(0), "False"},
        {at<BoxInt32Fn>(kBoxing, kBoxInt32)(INT32_MIN), "-2147483648"},
        {at<BoxUInt32Fn>(kBoxing, kBoxUInt32)(UINT32_MAX), "4294967295"},
        {at<BoxInt64Fn>(kBoxing, kBoxInt64)(INT64_MIN), "-9223372036854775808"},
        {at<BoxUInt64Fn>(kBoxing, kBoxUInt64)(UINT64_MAX), "18446744073709551615"},
        {at<BoxDoubleFn>(kBoxing, kBoxDouble)(-0.25), "-0.25"},
        {at<BoxGuidFn>(kBoxing, kBoxGuid)(guid), "UUID('00112233-4455-6677-8899-aabbccddeeff')"},
        {at<BoxCharFn>(kBoxing, kBoxChar)(u'a'), "'a'"},
        {at<BoxCharFn>(kBoxing, kBoxChar)(0xFEFF), "'\\ufeff'"},
        {at<BoxCharFn>(kBoxing, kBoxChar)(0xD800), "'\\ud800'"},
        {at<BoxInt32ArrayFn>(kBoxing, kBoxInt32Array)(none), "None"},
        {at<BoxInt32ArrayFn>(kBoxing, kBoxInt32Array)(empty), "()"},
        {at<BoxInt32ArrayFn>(kBoxing, kBoxInt32Array)(three), "(1, -2, 2147483647)"},
    };
    // shown releases the reference it is given, so a row's object can't be used again after this.
    for (const Row& row : rows) EXPECT_EQ(shown(row.boxed), row.expected);
}

TEST_F(ValueCallbacksTest, StringsFromUtf16KeepEveryCodeUnit) {
    struct Row {
        std::u16string units;
        const char* expected;
    } rows[] = {
        {u"", "''"},
        {u"\uFEFFab", "'\\ufeffab'"},
        {u"\U0001F600", "'\xf0\x9f\x98\x80'"},
        {{char16_t(0xD800)}, "'\\ud800'"},
        {{u'x', char16_t(0xDC00), char16_t(0xD800)}, "'x\\udc00\\ud800'"},
        {{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, "'\\ud83d\xf0\x9f\x98\x80'"},
        {{u'\u00e9', char16_t(0xDBFF)}, "'\xc3\xa9\\udbff'"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(shown(new_str_(row.units.data(), static_cast<int32_t>(row.units.size()))), row.expected);
    }
    // The constructor returns null here, which shown turns into the text of the pending error.
    EXPECT_EQ(shown(new_str_(u"x", -1)), "ValueError: negative length (-1) of a UTF-16 text");

    // And back: utf16_of_str gives the units after the byte-order mark.
    auto utf16 = at<Utf16OfStrFn>(kSizes, kUtf16OfStr);
    struct Back {
        const char* argument;
        std::u16string units;
    } back[] = {
        {"''", u""},
        {"'ab'", u"ab"},
        {"'\\xe9\\u20ac\\U0001f600'", u"\u00e9\u20ac\U0001F600"},
        {"'a\\ud800'", {u'a', char16_t(0xD800)}},
    };
    for (const Back& b : back) {
        PyObject* owner = nullptr;
        int32_t count = -1;
        const char16_t* units = nullptr;
        // The argument string is a temporary that is gone after this statement, so from here on
        // the units rely on owner alone.
        ASSERT_EQ(utf16(value(b.argument).get(), &owner, &count, &units), 1) << b.argument << take_error();
        ASSERT_TRUE(PyBytes_Check(owner));
        // The units are not a separate copy: they point into the bytes object, just past its
        // two-byte mark.
        EXPECT_EQ(reinterpret_cast<const char*>(units), PyBytes_AS_STRING(owner) + 2);
        EXPECT_EQ(std::u16string(units, static_cast<size_t>(count)), b.units) << b.argument;
        // count is in UTF-16 units, not characters or bytes: 'ab' gives 2 units and 6 bytes, and
        // the string ending in U+1F600 gives 4 units and 10 bytes, since that character takes a
        // surrogate pair.
        EXPECT_EQ(PyBytes_GET_SIZE(owner), 2 + 2 * count);
        // The caller owns this reference, and releasing it ends the life of units, so it comes
        // after the last comparison.
        Py_DECREF(owner);
    }
    PyObject* owner = nullptr;
    int32_t count = 0;
    const char16_t* units = nullptr;
    EXPECT_EQ(answer(utf16(value("5").get(), &owner, &count, &units)), "0 TypeError: can't build Char from 'int'");
}

TEST_F(ValueCallbacksTest, Buffers) {
    // The record below is declared with 80 bytes, so this size has to hold for the entries to stay
    // within it.
    EXPECT_EQ(at<BufferSizeFn>(kBuffers, kBufferSize)(), 80);
    struct Row {
        const char* argument;
        const char* expected;
    } rows[] = {
        {"b'abc'", "1 acquired abc"},
        {"bytearray(b'')", "1 acquired "},
        {"memoryview(b'xyz')[1:]", "1 acquired yz"},
        {"5", "0 BufferError: can't get internal buffer"},
        {"None", "0 BufferError: can't get internal buffer"},
    };
    for (const Row& row : rows) {
        Ref object = value(row.argument);
        Py_ssize_t refs = Py_REFCNT(object.get());
        alignas(16) unsigned char record[80];
        // A nonzero pattern goes in first, so that a byte the zeroing entry skipped shows up in
        // the loop below.
        std::memset(record, 0xA5, sizeof record);
        at<BufferZeroFn>(kBuffers, kBufferZero)(record);
        for (unsigned char byte : record) ASSERT_EQ(byte, 0);
        BytesView view{0, record, nullptr, 0};
        int32_t result = at<BufferAcquireFn>(kBuffers, kBufferAcquire)(object.get(), &view);
        std::string got = answer(result);
        // Only an acquired view has data to read and a buffer to release; the refused objects, 5
        // and None, skip this block.
        if (view.acquired == 1) {
            // The bytes are copied into the text before the release, after which the view's data
            // may no longer be read. For the sliced memoryview the data starts at the slice, so
            // "yz" and not "xyz" is expected.
            got += " acquired " + std::string(reinterpret_cast<const char*>(view.data), static_cast<size_t>(view.length));
            EXPECT_EQ(Py_REFCNT(object.get()), refs + 1) << "the buffer holds the object";
            at<BufferReleaseFn>(kBuffers, kBufferRelease)(view.buffer);
        }
        EXPECT_EQ(Py_REFCNT(object.get()), refs) << row.argument;
        EXPECT_EQ(got, row.expected);
    }
}

TEST_F(ValueCallbacksTest, IterationAndSizes) {
    auto get_iterator = at<GetIteratorFn>(kSizes, kGetIterator);
    auto next = at<IteratorNextFn>(kIteration, kIteratorNext);
    Ref source = value("[7, 'x', Plain()]");
    Ref iterator(get_iterator(source.get()));
    ASSERT_TRUE(iterator) << take_error();
    std::string steps;
    // Four steps for three items, so that the end of the iteration is seen too. Step codes are 0
    // for an item, 1 for the end and 2 for an error. The Plain object fails to convert, but the
    // iterator has already moved past it, so the step after the error reports the end.
    for (int i = 0; i < 4; ++i) {
        PyObject* item = nullptr;
        // The preset kind is one that no expected step has, so an entry that reported success
        // without writing the tag would be noticed.
        ObjectRef ref{-7, nullptr};
        int32_t step = next(iterator.get(), &item, &ref);
        steps += answer(step) + (step == 0 ? " tag " + std::to_string(ref.kind) : "") + ";";
        if (step == 0) {
            EXPECT_EQ(ref.value, item);
            // One reference comes with each item. ref.value is the same pointer and not a second
            // reference, so a single release settles both.
            Py_DECREF(item);
        }
    }
    EXPECT_EQ(steps, "0 tag 5;0 tag 2;2 TypeError: unknown variant type;1;");
    Ref failing(get_iterator(value("(1/0 for _ in [1])").get()));
    PyObject* item = nullptr;
    ObjectRef ref{};
    // An exception raised inside the generator gives 2 and not 1, so a failing iteration isn't
    // mistaken for a finished one.
    EXPECT_EQ(answer(next(failing.get(), &item, &ref)), "2 ZeroDivisionError: division by zero");
    EXPECT_EQ(shown(get_iterator(value("5").get())), "TypeError: 'int' object is not iterable");

    // Three size entries of growing tolerance: the first takes lists only, the second also other
    // sequences, the third also a dict. A length of 2**31 is one more than int32 can hold and
    // becomes an error instead of wrapping to a negative size.
    struct Row {
        const char* argument;
        const char* list_size;
        const char* sequence_size;
        const char* object_size;
    } rows[] = {
        {"[1, 2]", "2", "2", "2"},
        {"(1, 2, 3)", "-1 SystemError: ", "3", "3"},
        {"{1: 2}", "-1 SystemError: ", "-1 TypeError: ", "1"},
        {"type('Huge', (), {'__len__': lambda self: 2**31})()", "-1 SystemError: ",
         "-1 OverflowError: the value of 'length' (2147483648) is out of the INT32 range",
         "-1 OverflowError: the value of 'length' (2147483648) is out of the INT32 range"},
    };
    for (const Row& row : rows) {
        Ref object = value(row.argument);
        // The list and sequence columns are prefixes, because the rest of a SystemError message
        // names a place in the interpreter's own source; the object column is compared in full.
        EXPECT_EQ(answer(at<ListSizeFn>(kSizes, kListSize)(object.get())).rfind(row.list_size, 0), 0u) << row.argument;
        EXPECT_EQ(answer(at<SequenceSizeFn>(kSizes, kSequenceSize)(object.get())).rfind(row.sequence_size, 0), 0u)
            << row.argument;
        EXPECT_EQ(answer(at<ObjectSizeFn>(kSizes, kObjectSize)(object.get())), row.object_size) << row.argument;
    }
}

TEST_F(ValueCallbacksTest, ListOperations) {
    Ref list = value("[1, 2, 3]");
    auto pop = at<ListPopFn>(kSizes, kListPop);
    auto clear = at<ListClearFn>(kSizes, kListClear);
    EXPECT_EQ(answer(pop(list.get(), 1)), "0");
    // An index out of range has its own code, -2, while other failures, such as an object without
    // pop, give -1.
    EXPECT_EQ(answer(pop(list.get(), 5)), "-2 IndexError: pop index out of range");
    EXPECT_EQ(answer(pop(value("(1,)").get(), 0)), "-1 AttributeError: 'tuple' object has no attribute 'pop'");
    // shown releases its argument, so it gets an extra reference and list keeps its own.
    EXPECT_EQ(shown(new_ref(list.get())), "[1, 3]");
    EXPECT_EQ(answer(clear(list.get())), "0");
    EXPECT_EQ(answer(clear(value("()").get())), "-1 AttributeError: 'tuple' object has no attribute 'clear'");

    // The value arguments are references the entries consume, on every path.
    Ref item(PyUnicode_FromString("item"));
    Py_ssize_t refs = Py_REFCNT(item.get());
    // Makes a fresh reference for each call, since an entry uses up the one it gets even when it
    // fails.
    auto give = [&]() { return new_ref(item.get()); };
    auto set = at<ListSetItemFn>(kListItems, kListSetItem);
    auto append = at<ListAppendFn>(kListItems, kListAppend);
    auto insert = at<ListInsertFn>(kListItems, kListInsert);
    auto remove = at<ListRemoveFn>(kListItems, kListRemove);
    auto contains = at<ListContainsFn>(kListItems, kListContains);
    auto index = at<ListIndexFn>(kListItems, kListIndex);
    Ref target = value("['a', 'b', 'c']");
    EXPECT_EQ(answer(set(target.get(), 1, give())), "0");
    EXPECT_EQ(answer(set(target.get(), 3, give())), "-2 IndexError: list assignment index out of range");
    EXPECT_EQ(answer(set(value("()").get(), 0, give())).rfind("-1 SystemError: ", 0), 0u);
    // append answers with the new length: the list had three elements, so 4.
    EXPECT_EQ(answer(append(target.get(), give())), "4");
    EXPECT_EQ(answer(insert(target.get(), 100, give())), "0");
    // Positions beyond either end are clamped as in Python: 100 inserts at the end and -100 at the
    // front, which gives the six elements shown next.
    EXPECT_EQ(answer(insert(target.get(), -100, give())), "0");
    EXPECT_EQ(shown(new_ref(target.get())), "['item', 'a', 'item', 'c', 'item', 'item']");
    EXPECT_EQ(answer(remove(target.get(), give())), "0");
    EXPECT_EQ(answer(remove(value("['a']").get(), give())), "-1 ValueError: list.remove(x): x not in list");
    EXPECT_EQ(answer(contains(target.get(), give())), "1");
    EXPECT_EQ(answer(contains(value("['a']").get(), give())), "0");
    // remove took only the first match, the one at the front, so the list now starts 'a', 'item'
    // and the search finds position 1.
    EXPECT_EQ(answer(index(target.get(), give())), "1");
    // For index, -1 means not found and leaves no error, which is why its failures are reported as
    // -2.
    EXPECT_EQ(answer(index(value("['a']").get(), give())), "-1");
    // The list still holds three references to item, so it has to go before the count can return
    // to its starting value.
    target.reset();
    EXPECT_EQ(Py_REFCNT(item.get()), refs) << "every reference handed over was consumed";

    // Subclasses that override index show that the entry calls the object's own method, whose
    // answer can then be anything: 2**40 doesn't fit int32, 'x' is no integer, and 1/0 raises.
    Ref far = value("type('Far', (list,), {'index': lambda self, v: 2**40})()");
    Ref odd = value("type('Odd', (list,), {'index': lambda self, v: 'x'})()");
    Ref strict = value("type('Strict', (list,), {'index': lambda self, v: 1/0})()");
    EXPECT_EQ(answer(index(far.get(), give())), "-2 OverflowError: the index (1099511627776) is out of the INT32 range");
    EXPECT_EQ(answer(index(odd.get(), give())), "-2 TypeError: argument should be integer or None, not 'str'");
    EXPECT_EQ(answer(index(strict.get(), give())), "-2 ZeroDivisionError: division by zero");
    // contains goes through the overridden index as well; on this empty list a plain membership
    // test would have answered 0.
    EXPECT_EQ(answer(contains(strict.get(), give())), "-1 ZeroDivisionError: division by zero");
    EXPECT_EQ(Py_REFCNT(item.get()), refs);
}

TEST_F(ValueCallbacksTest, ItemsAreConvertedAsVariants) {
    auto list_get = at<ListGetItemFn>(kListItems, kListGetItem);
    auto sequence_get = at<SequenceGetItemFn>(kSequenceItems, kSequenceGetItem);
    Ref text(PyUnicode_FromString("text"));  // not a constant: constants are immortal from 3.12 on
    Ref plain = value("Plain()");
    Ref list(PyList_New(0)), tuple;
    for (PyObject* item : {text.get(), Py_None, plain.get()}) PyList_Append(list.get(), item);
    tuple.reset(PyList_AsTuple(list.get()));
    // Taken after both containers exist, so the baseline already includes the references they
    // hold.
    Py_ssize_t refs = Py_REFCNT(text.get());

    ObjectRef ref{-7, nullptr};
    EXPECT_EQ(answer(list_get(list.get(), 0, &ref)), "0");
    EXPECT_EQ(ref.kind, kVariantStr);
    EXPECT_EQ(Py_REFCNT(text.get()), refs) << "a list item is lent";
    EXPECT_EQ(answer(list_get(list.get(), 2, &ref)), "-1 TypeError: unknown variant type");
    EXPECT_EQ(answer(list_get(list.get(), 5, &ref)), "-2 IndexError: list index out of range");
    // Negative indexes don't count from the end here: -1 is out of range like 5, although the list
    // has a last element.
    EXPECT_EQ(answer(list_get(list.get(), -1, &ref)), "-2 IndexError: list index out of range");

    EXPECT_EQ(answer(sequence_get(tuple.get(), 0, &ref)), "0");
    EXPECT_EQ(ref.kind, kVariantStr);
    EXPECT_EQ(Py_REFCNT(text.get()), refs + 1) << "a sequence item comes with its reference";
    // The reference that came with the sequence item is the caller's to release; a list item must
    // not be released this way, as the list still owns it.
    Py_DECREF(static_cast<PyObject*>(ref.value));
    EXPECT_EQ(answer(sequence_get(tuple.get(), 1, &ref)), "0");
    EXPECT_EQ(ref.kind, kVariantNone);
    // None is expressed by the kind alone; with a null value there is nothing to release.
    EXPECT_EQ(ref.value, nullptr);
    EXPECT_EQ(answer(sequence_get(tuple.get(), 2, &ref)), "-1 TypeError: unknown variant type");
    EXPECT_EQ(answer(sequence_get(tuple.get(), 3, &ref)), "-2 IndexError: tuple index out of range");
    EXPECT_EQ(Py_REFCNT(text.get()), refs);
}

TEST_F(ValueCallbacksTest, SequenceSearch) {
    auto contains = at<SequenceContainsFn>(kSequenceItems, kSequenceContains);
    auto index = at<SequenceIndexFn>(kSequenceItems, kSequenceIndex);
    // contains answers 1, 0 or -1 for an error; index answers a position, -1 for not found or -2
    // for an error. With Boom in second place the search for 3 stops at the failing comparison and
    // never reaches the match behind it. An object without a length is refused by both.
    struct Row {
        const char* sequence;
        const char* needle;
        const char* contains;
        const char* index;
    } rows[] = {
        {"(1, 2, 3)", "3", "1", "2"},
        {"'abc'", "'b'", "1", "1"},
        {"(1, 2, 3)", "5", "0", "-1"},
        {"()", "None", "0", "-1"},
        {"(1, Boom(), 3)", "3", "-1 ValueError: boom", "-2 ValueError: boom"},
        {"(BOOM, 3)", "BOOM", "1", "0"},  // the value itself counts as equal without __eq__
        {"Sized()", "'y'", "1", "1"},
        {"5", "5", "-1 TypeError: object of type 'int' has no len()", "-2 TypeError: object of type 'int' has no len()"},
    };
    for (const Row& row : rows) {
        Ref sequence = value(row.sequence);
        ASSERT_TRUE(sequence) << row.sequence;
        Ref needle = value(row.needle);
        Py_ssize_t refs = Py_REFCNT(needle.get());
        // Each call consumes the needle it gets, so both calls are given a reference of their own.
        EXPECT_EQ(answer(contains(sequence.get(), new_ref(needle.get()))), row.contains) << row.sequence;
        EXPECT_EQ(answer(index(sequence.get(), new_ref(needle.get()))), row.index) << row.sequence;
        // Covers the failing rows too. Small integers and None are immortal from 3.12 on and their
        // counts don't move, so there it takes an ordinary object such as BOOM to reveal a lost or
        // leaked reference.
        EXPECT_EQ(Py_REFCNT(needle.get()), refs) << row.sequence;
    }
}

}  // namespace
}  // namespace inkmere::testing
