// The scalar, text, byte-buffer, Guid, out-list and index converters on
// their own: what each writes, what each refuses with which text, and that
// no argument's reference count changes.
#include "tests/cpp_embedded/values_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <string>
#include <vector>

#include "runtime/convert/scalars.h"

namespace inkmere::testing {
namespace {

using namespace inkmere::runtime;
using Converter = int (*)(PyObject*, void*);

// Checks converters that share one shape: they take an object and an untyped slot, and return 1
// with the slot written or 0 with a Python error set. For plain numbers, `converted` turns either
// outcome into text, so a table of expression and expected text covers successes and refusals
// alike through `check`. Views, buffers, Guids and lists are tested by hand, because their slots
// carry pointers or ownership. An odd buffer type defined here reaches the refusals that
// well-behaved exporters do not. The uuid test replaces an entry in `sys.modules` for a while and
// must restore it.
std::string show(int64_t v) { return std::to_string(v); }
std::string show(double v) {
    char text[64];
    // Seventeen significant digits tell any two doubles apart, so rounding shows in the text: 0.1
    // held as a float prints as 0.10000000149011612.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The converter's slot as text, or the error it raised ("Type: message").
template <typename T>
std::string converted(Converter fn, PyObject* object) {
    // T must be the exact type the converter writes. The slot is passed as `void*`, so the
    // compiler cannot catch a mismatch, and a smaller T would be written past its end.
    T slot{};
    Py_ssize_t refs = Py_REFCNT(object);
    int result = fn(object, &slot);
    // Checked before the result, so it holds for refusals as well as successes.
    EXPECT_EQ(Py_REFCNT(object), refs) << "the argument is borrowed";
    if (result != 1) {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(PyErr_Occurred()) << "a refusal sets an error";
        return take_error();
    }
    EXPECT_FALSE(PyErr_Occurred());
    // The casts pick the `show` overload: a 16-bit or 32-bit integer converts equally well to
    // int64_t and to double, and the call would be ambiguous. Widening float to double is exact,
    // so no rounding is added here.
    if constexpr (std::is_floating_point_v<T>) {
        return show(static_cast<double>(slot));
    } else {
        return show(static_cast<int64_t>(slot));
    }
}

// A Python expression with the text expected for it: the slot's value, or "Type: message" when the
// converter refuses.
struct Row {
    const char* expression;
    const char* expected;
};

class ScalarsTest : public ValuesTest {
protected:
    template <typename T>
    void check(Converter fn, std::initializer_list<Row> rows) {
        for (const Row& row : rows) {
            Ref object = value(row.expression);
            // A failed ASSERT returns from `check` alone and skips its remaining rows; the calling
            // test goes on.
            ASSERT_TRUE(object) << row.expression;
            EXPECT_EQ(converted<T>(fn, object.get()), row.expected) << row.expression;
        }
    }
};

constexpr const char* kLongOverflow = "OverflowError: Python int too large to convert to C long";

TEST_F(ScalarsTest, IsIntLikeTakesIntSubclassesButNotBool) {
    // Just the type counts, not the size, so `2**100` passes. Bool is a subclass of int and has to
    // be excluded explicitly. `Index()` is refused here, although the index converter further down
    // accepts it.
    const Row rows[] = {{"1", "1"},         {"IntSub(3)", "1"}, {"Color.RED", "1"}, {"Perm.R", "1"},
                        {"2**100", "1"},    {"True", "0"},      {"1.0", "0"},       {"'1'", "0"},
                        {"None", "0"},      {"Index()", "0"}};
    for (const Row& row : rows) {
        Ref object = value(row.expression);
        EXPECT_EQ(std::to_string(is_int_like(object.get())), row.expected) << row.expression;
        EXPECT_FALSE(PyErr_Occurred());
    }
}

TEST_F(ScalarsTest, Bool) {
    // The slot is 32 bits wide. Truthiness is not consulted: 1 and None are refused, not turned
    // into True and False.
    check<int32_t>(convert_bool, {{"True", "1"},
                                  {"False", "0"},
                                  {"1", "TypeError: can't build bool from 'int'"},
                                  {"None", "TypeError: can't build bool from 'NoneType'"}});
}

TEST_F(ScalarsTest, Int16) {
    // Two limits give two texts. 32768 fits in 32 bits and fails the INT16 range check, which
    // quotes the value; `2**31` already fails the 32-bit step. -1 is listed because C API integer
    // conversions also return -1 on error, and here it must count as a plain value.
    check<int16_t>(convert_int16, {{"32767", "32767"},
                                   {"-32768", "-32768"},
                                   {"-1", "-1"},
                                   {"Color.RED", "7"},
                                   {"32768", "OverflowError: value '32768' is out of the INT16 range"},
                                   {"-32769", "OverflowError: value '-32769' is out of the INT16 range"},
                                   {"2**31", kLongOverflow},
                                   {"True", "TypeError: integer argument expected, got 'bool'"},
                                   {"1.0", "TypeError: integer argument expected, got 'float'"},
                                   {"None", "TypeError: integer argument expected, got 'NoneType'"}});
}

// 32-bit parameters refuse what a 32-bit C long cannot hold, with the text
// PyLong_AsLong gives there, although long has 64 bits here.
TEST_F(ScalarsTest, Int32) {
    // The limits are tested on both sides: `2**31 - 1` is stored and `2**31` refused. `2**31` and
    // `2**63` must give the same text, although the first still fits in a 64-bit long.
    check<int32_t>(convert_int32, {{"2**31 - 1", "2147483647"},
                                   {"-2**31", "-2147483648"},
                                   {"IntSub(-5)", "-5"},
                                   {"Color.RED", "7"},
                                   {"Perm.R", "4"},
                                   {"2**31", kLongOverflow},
                                   {"-2**31 - 1", kLongOverflow},
                                   {"2**63", kLongOverflow},
                                   {"Color.BIG", kLongOverflow},
                                   {"True", "TypeError: integer argument expected, got 'bool'"},
                                   {"'1'", "TypeError: integer argument expected, got 'str'"},
                                   {"Index()", "TypeError: integer argument expected, got 'Index'"},
                                   {"None", "TypeError: integer argument expected, got 'NoneType'"}});
    // The same text as the interpreter's own conversion beyond 64 bits.
    Ref huge = value("2**64");
    // The return value is ignored; the call is made for the error it leaves, which pins the
    // constant to the interpreter's wording.
    PyLong_AsLong(huge.get());
    EXPECT_EQ(take_error(), kLongOverflow);
}

TEST_F(ScalarsTest, Int64) {
    // `Color.BIG` is `2**40`, which the 32-bit converter refuses and this one stores. The overflow
    // text also differs from the 32-bit one.
    check<int64_t>(convert_int64, {{"2**63 - 1", "9223372036854775807"},
                                   {"-2**63", "-9223372036854775808"},
                                   {"Color.BIG", "1099511627776"},
                                   {"2**63", "OverflowError: int too big to convert"},
                                   {"-2**63 - 1", "OverflowError: int too big to convert"},
                                   {"False", "TypeError: integer argument expected, got 'bool'"},
                                   {"None", "TypeError: integer argument expected, got 'NoneType'"}});
}

TEST_F(ScalarsTest, UInt8) {
    // Overflow has three texts. 256 up to 4294967295, which is `2**32 - 1`, fail the UINT8 range
    // and quote the value; from `2**32` on the unsigned long text appears; a negative value has
    // its own.
    check<uint8_t>(convert_uint8,
                   {{"255", "255"},
                    {"0", "0"},
                    {"IntSub(9)", "9"},
                    {"256", "OverflowError: value '256' is out of the UINT8 range"},
                    {"4294967295", "OverflowError: value '4294967295' is out of the UINT8 range"},
                    {"4294967296", "OverflowError: Python int too large to convert to C unsigned long"},
                    {"-1", "OverflowError: can't convert negative value to unsigned int"},
                    {"True", "TypeError: integer argument expected, got 'bool'"},
                    {"None", "TypeError: integer argument expected, got 'NoneType'"}});
}

TEST_F(ScalarsTest, Double) {
    // Integers are accepted from `-2**63` to `2**64 - 1`, the joint range of signed and unsigned
    // 64-bit values, and each end has its own error text. The range is checked on the integer, not
    // on the rounded double: `2**64 - 1` passes although it becomes `2**64`. `2**53 + 1` lies
    // halfway between two doubles and goes to the even one, 9007199254740992.
    check<double>(convert_double, {{"1.5", "1.5"},
                                   {"FloatSub(2.25)", "2.25"},
                                   {"-7", "-7"},
                                   {"Color.RED", "7"},
                                   {"2**64 - 1", "1.8446744073709552e+19"},  // rounds to 2**64
                                   {"-2**63", "-9.2233720368547758e+18"},
                                   {"2**53 + 1", "9007199254740992"},
                                   {"float('inf')", "inf"},
                                   {"2**64", "OverflowError: int too big to convert"},
                                   {"-2**63 - 1", "OverflowError: can't convert negative int to unsigned"},
                                   {"'1.5'", "TypeError: numeric argument expected, got 'str'"},
                                   {"True", "TypeError: numeric argument expected, got 'bool'"},
                                   {"None", "TypeError: numeric argument expected, got 'NoneType'"}});
}

TEST_F(ScalarsTest, FloatRoundsToNearestSingle) {
    // A double too large for single becomes an infinity, not an error. 16777217 is `2**24 + 1`,
    // halfway between two singles, and goes to the even 16777216. For `2**53 + 2**29 + 1` singles
    // are `2**30` apart, so it is just over halfway and rounds up to `2**53 + 2**30`; a double
    // would first drop the 1 and leave a tie that rounds down.
    check<float>(convert_float, {{"0.1", "0.10000000149011612"},
                                 {"1e300", "inf"},
                                 {"-1e300", "-inf"},
                                 {"FloatSub(0.5)", "0.5"},
                                 {"16777217", "16777216"},
                                 // straight to single; through a double it would be 2**53
                                 {"2**53 + 2**29 + 1", "9007200328482816"},
                                 {"2**64 - 1", "1.8446744073709552e+19"},
                                 {"2**64", "OverflowError: int too big to convert"},
                                 {"[]", "TypeError: numeric argument expected, got 'list'"}});
    // NaN is tested apart with `isnan`, so the result does not depend on how the C library spells
    // it.
    float nan_slot = 0;
    Ref nan = value("float('nan')");
    ASSERT_EQ(convert_float(nan.get(), &nan_slot), 1);
    EXPECT_TRUE(std::isnan(nan_slot));
}

TEST_F(ScalarsTest, CharIsOneUtf16CodeUnit) {
    constexpr const char* kOneUnit = "TypeError: string must contain one UTF-16 code unit";
    // The limit is one UTF-16 unit, not one character: U+FFFF is the largest that fits, while
    // U+1F600 is a single character in Python but needs two units and is refused like 'ab'. The
    // doubled backslashes leave the escapes for Python to decode.
    check<uint16_t>(convert_char, {{"'a'", "97"},
                                   {"'\\xe9'", "233"},
                                   {"'\\u20ac'", "8364"},
                                   {"'\\uffff'", "65535"},
                                   {"StrSub('z')", "122"},
                                   {"''", kOneUnit},
                                   {"'ab'", kOneUnit},
                                   {"'\\U0001f600'", kOneUnit},
                                   {"97", "TypeError: can't build Char from 'int'"},
                                   {"b'a'", "TypeError: can't build Char from 'bytes'"},
                                   {"None", "TypeError: can't build Char from 'NoneType'"}});
    // A lone surrogate is what the UTF-16 encoder refuses.
    Ref lone = value("'\\ud800'");
    uint16_t unit = 0;
    EXPECT_EQ(convert_char(lone.get(), &unit), 0);
    // Just the start is compared, which leaves the exact codec name and the position open.
    EXPECT_EQ(take_error().rfind("UnicodeEncodeError: 'utf-16", 0), 0u);
}

TEST_F(ScalarsTest, StringViewsTheStringsOwnStorage) {
    struct Case {
        const char* expression;
        int32_t length;
        int32_t width;
        uint32_t first;  // the first code point as the view shows it
    } cases[] = {
        {"''", 0, 1, 0},
        {"'abc'", 3, 1, 'a'},
        {"'\\xe9t\\xe9'", 3, 1, 0xE9},
        {"'\\u20acuro'", 4, 2, 0x20AC},
        {"'\\ud800x'", 2, 2, 0xD800},                 // unpaired surrogate, intact
        {"'\\U0001f600!'", 2, 4, 0x1F600},            // counted once
        {"'\\U0001f600\\udc00'", 2, 4, 0x1F600},
        {"StrSub('sub')", 3, 1, 's'},
    };
    for (const Case& c : cases) {
        Ref object = value(c.expression);
        // Seeded with values no row expects, so a converter that returned 1 without filling the
        // view would fail the checks.
        contract::PyStrView view{-1, 0, nullptr};
        Py_ssize_t refs = Py_REFCNT(object.get());
        ASSERT_EQ(convert_string(object.get(), &view), 1) << c.expression << take_error();
        EXPECT_EQ(Py_REFCNT(object.get()), refs);
        EXPECT_EQ(view.length, c.length) << c.expression;
        EXPECT_EQ(view.width, c.width) << c.expression;
        // The view borrows the string's memory, so it is valid only while the object lives.
        EXPECT_EQ(view.data, PyUnicode_DATA(object.get())) << "no copy: " << c.expression;
        if (c.length > 0) {
            // The widths 1, 2 and 4 equal CPython's kind values, so the width can be passed to the
            // macro as the kind.
            EXPECT_EQ(PyUnicode_READ(view.width, view.data, 0), c.first) << c.expression;
        }
    }
    // A string longer than a 32-bit length is refused, never cut: shown on a
    // small string whose length field claims 2**31 code points for the call.
    Ref long_text = value("'not really long'");
    auto* header = reinterpret_cast<PyASCIIObject*>(long_text.get());
    Py_ssize_t real_length = header->length;
    // 2147483648 is one more than the largest int32_t. Cut to 32 bits it would turn negative.
    header->length = Py_ssize_t{1} << 31;
    contract::PyStrView cut{-1, 0, nullptr};
    int long_result = convert_string(long_text.get(), &cut);
    // Restored before any check, so that nothing else, the string's own release included, meets
    // the false length.
    header->length = real_length;
    EXPECT_EQ(long_result, 0);
    EXPECT_EQ(take_error(), "OverflowError: the value of 'length' (2147483648) is out of the INT32 range");

    // Seeded with 0 this time, so the -1 that marks None must come from the converter.
    contract::PyStrView none{0, 0, nullptr};
    ASSERT_EQ(convert_string(Py_None, &none), 1);
    EXPECT_EQ(none.length, -1);
    for (const char* refused : {"b'abc'", "1", "['a']"}) {
        Ref object = value(refused);
        contract::PyStrView view{-1, 0, nullptr};
        EXPECT_EQ(convert_string(object.get(), &view), 0);
        EXPECT_EQ(take_error(), std::string("TypeError: can't build String from '") + Py_TYPE(object.get())->tp_name +
                                    "'");
    }
}

// A buffer exporter that does not honour a simple request: its buffer is
// strided (mode 0) or claims more than 2 GiB (mode 1). It counts exports.
struct OddBuffer {
    // The object header has to come first, as the buffer functions cast between `PyObject*` and
    // this struct.
    PyObject_HEAD
    int mode;
    // Raised on export and lowered on release: 1 means held, 0 released, and a negative count
    // would mean one release too many. PyType_GenericNew zeroes the object, so it starts at 0.
    int exports;
};
char odd_storage[8] = "abcdefg";
// Static because the view keeps the pointers after `odd_getbuffer` returns. Three items two bytes
// apart describe a, c and e, so the data are not contiguous.
Py_ssize_t odd_shape[1] = {3};
Py_ssize_t odd_strides[1] = {2};

int odd_getbuffer(PyObject* self, Py_buffer* view, int flags) {
    auto* odd = reinterpret_cast<OddBuffer*>(self);
    // Fills an ordinary read-only view of 6 bytes and takes the view's reference to the object.
    // The fields are overridden afterwards whatever the flags asked for, so the request itself
    // succeeds and the converter has to notice the layout on its own.
    if (PyBuffer_FillInfo(view, self, odd_storage, 6, 1, flags) < 0) return -1;
    if (odd->mode == 0) {
        view->len = 3;
        view->ndim = 1;
        view->shape = odd_shape;
        view->strides = odd_strides;
    } else {
        // One more than an int32_t length can hold, while the storage stays 6 bytes; the converter
        // must refuse on the length before touching the data.
        view->len = Py_ssize_t{1} << 31;  // never read
    }
    ++odd->exports;
    return 0;
}
void odd_releasebuffer(PyObject* self, Py_buffer*) { --reinterpret_cast<OddBuffer*>(self)->exports; }

PyBufferProcs odd_buffer_procs = {odd_getbuffer, odd_releasebuffer};
// The type is filled in by a lambda but stays unready until the test calls PyType_Ready, which
// must happen before the first instance.
PyTypeObject odd_buffer_type = [] {
    PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
    t.tp_name = "inkmere_test.OddBuffer";
    t.tp_basicsize = sizeof(OddBuffer);
    t.tp_flags = Py_TPFLAGS_DEFAULT;
    t.tp_as_buffer = &odd_buffer_procs;
    t.tp_new = PyType_GenericNew;
    return t;
}();

TEST_F(ScalarsTest, BytesLendsContiguousBuffers) {
    // The length is given separately because the expected bytes may contain NUL, and it counts
    // bytes, not items: two 16-bit array items give 4. The slice `[1:3]` shows that a view
    // starting inside its parent still counts as contiguous.
    struct Case {
        const char* expression;
        const char* bytes;
        int32_t length;
    } cases[] = {
        {"b''", "", 0},
        {"b'a\\x00\\xff'", "a\0\xff", 3},
        {"bytearray(b'xyz')", "xyz", 3},
        {"memoryview(b'abcdef')[1:3]", "bc", 2},
        {"memoryview(bytearray(b'abcdef')).toreadonly()", "abcdef", 6},
        {"array.array('h', [1, 2])", "\x01\x00\x02\x00", 4},
    };
    for (const Case& c : cases) {
        Ref object = value(c.expression);
        Py_ssize_t refs = Py_REFCNT(object.get());
        {
            // The block ends the argument's life before the reference count is read again, since
            // its destructor is what releases the buffer.
            BytesArgument argument;
            ASSERT_EQ(convert_bytes(object.get(), argument.view()), 1) << c.expression << take_error();
            EXPECT_TRUE(argument.acquired());
            ASSERT_EQ(argument.length(), c.length) << c.expression;
            EXPECT_EQ(std::memcmp(argument.data(), c.bytes, static_cast<size_t>(c.length)), 0) << c.expression;
        }
        EXPECT_EQ(Py_REFCNT(object.get()), refs) << "released after the call: " << c.expression;
    }
    // None converts successfully but acquires nothing and has null data. An empty bytes object
    // also has length 0 but is acquired, so `acquired()` tells the two apart.
    BytesArgument none;
    ASSERT_EQ(convert_bytes(Py_None, none.view()), 1);
    EXPECT_FALSE(none.acquired());
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(none.length(), 0);
}

TEST_F(ScalarsTest, BytesRefusals) {
    // A bytearray with a live export cannot be resized: the view is released
    // once the argument is gone, also after a refusal.
    Ref growing = value("bytearray(b'ab')");
    {
        // The refused resize proves that the export is still live inside the block, and the
        // successful one after it that the destructor ended it.
        BytesArgument argument;
        ASSERT_EQ(convert_bytes(growing.get(), argument.view()), 1);
        EXPECT_EQ(PyByteArray_Resize(growing.get(), 10), -1);
        EXPECT_EQ(take_error().rfind("BufferError: ", 0), 0u);
    }
    EXPECT_EQ(PyByteArray_Resize(growing.get(), 10), 0);

    // These types export no buffer, so the refusal comes before anything is acquired and there is
    // nothing to release.
    for (const char* refused : {"5", "'text'", "object()", "[1]"}) {
        Ref object = value(refused);
        BytesArgument argument;
        EXPECT_EQ(convert_bytes(object.get(), argument.view()), 0);
        EXPECT_FALSE(argument.acquired());
        EXPECT_EQ(take_error(), std::string("TypeError: can't build byte[] from '") + Py_TYPE(object.get())->tp_name +
                                    "'");
    }
    {
        // A strided memoryview turns down the simple request itself, so the failure happens while
        // acquiring and `acquired()` stays false. The odd type below grants the request and is
        // refused afterwards.
        Ref strided = value("memoryview(b'abcdef')[::2]");
        BytesArgument argument;
        EXPECT_EQ(convert_bytes(strided.get(), argument.view()), 0);
        EXPECT_FALSE(argument.acquired());
        EXPECT_EQ(take_error(), "BufferError: can't get internal buffer");
    }
    ASSERT_EQ(PyType_Ready(&odd_buffer_type), 0);
    struct Case {
        int mode;
        const char* error;
    } odd_cases[] = {{0, "BufferError: buffer is not contiguous"}, {1, "BufferError: buffer is too long"}};
    for (const Case& c : odd_cases) {
        Ref odd(PyObject_CallObject(reinterpret_cast<PyObject*>(&odd_buffer_type), nullptr));
        ASSERT_TRUE(odd);
        auto* record = reinterpret_cast<OddBuffer*>(odd.get());
        record->mode = c.mode;
        {
            // The converter does not release the buffer when it refuses after acquiring it: the
            // count is 1 within the block and falls to 0 when the argument's destructor runs.
            BytesArgument argument;
            EXPECT_EQ(convert_bytes(odd.get(), argument.view()), 0);
            EXPECT_EQ(take_error(), c.error);
            EXPECT_TRUE(argument.acquired()) << "the caller releases what was acquired";
            EXPECT_EQ(record->exports, 1);
        }
        EXPECT_EQ(record->exports, 0);
        // The view held a reference to its exporter; a count of 1 shows that it was given back
        // too.
        EXPECT_EQ(Py_REFCNT(odd.get()), 1);
    }
}

TEST_F(ScalarsTest, GuidIsBytesLe) {
    // The second expression builds a subclass instance with the same value, which must be accepted
    // and yield the same bytes.
    for (const char* expression : {"GUID", "UUIDSub(int=GUID.int)"}) {
        Ref guid = value(expression);
        Ref expected = value("GUID.bytes_le");
        contract::NetGuid slot{};
        Py_ssize_t refs = Py_REFCNT(guid.get());
        ASSERT_EQ(convert_guid(guid.get(), &slot), 1) << expression << take_error();
        EXPECT_EQ(Py_REFCNT(guid.get()), refs);
        EXPECT_EQ(std::memcmp(slot.bytes, PyBytes_AS_STRING(expected.get()), 16), 0) << expression;
        // In this layout the first three fields are byte-swapped and the last eight bytes keep
        // their order, so byte 0 is the last byte of the first field and byte 15 is still the
        // final one.
        EXPECT_EQ(slot.bytes[0], 0x33) << "the first field little-endian";
        EXPECT_EQ(slot.bytes[15], 0xff);

        // The way back must give a UUID equal to the original, so the byte order has to match in
        // both directions.
        Ref back(new_uuid(slot));
        ASSERT_TRUE(back) << take_error();
        EXPECT_EQ(PyObject_RichCompareBool(back.get(), value("GUID").get(), Py_EQ), 1);
    }
    // Neither the text form nor the 16 raw bytes are accepted, although both describe the same
    // value.
    for (const char* refused : {"str(GUID)", "GUID.bytes_le", "None"}) {
        Ref object = value(refused);
        contract::NetGuid slot{};
        EXPECT_EQ(convert_guid(object.get(), &slot), 0);
        EXPECT_EQ(take_error(), std::string("TypeError: can't build Guid from '") + Py_TYPE(object.get())->tp_name +
                                    "'");
    }
}

// UUID is looked up by name on every call: a failed import of uuid is the
// converter's error, and a uuid module imported anew brings its own type.
TEST_F(ScalarsTest, GuidLooksUpUuidEveryTime) {
    Ref guid = value("GUID");
    contract::NetGuid slot{};
    // None in `sys.modules` makes an import of that name fail. The real module is parked in
    // builtins because each `run` starts with fresh globals.
    ASSERT_TRUE(run("import sys, builtins\nbuiltins.__inkmere_uuid = sys.modules['uuid']\nsys.modules['uuid'] = None\n"));
    EXPECT_EQ(convert_guid(guid.get(), &slot), 0);
    EXPECT_EQ(take_error(), "ImportError: Unable to import the specified module uuid. The module not found or errors "
                            "occurred while initializing it.");
    // With the entry gone, the next lookup imports uuid again and creates a second UUID class. The
    // old instance does not belong to it, hence the odd-looking message that refuses a 'UUID'.
    ASSERT_TRUE(run("import sys\ndel sys.modules['uuid']\n"));
    EXPECT_EQ(convert_guid(guid.get(), &slot), 0) << "an instance of the former module's type";
    EXPECT_EQ(take_error(), "TypeError: can't build Guid from 'UUID'");
    // The original module must return, or GUID values made from its class would be refused in
    // later tests.
    ASSERT_TRUE(run("import sys, builtins\nsys.modules['uuid'] = builtins.__inkmere_uuid\ndel builtins.__inkmere_uuid\n"));
    EXPECT_EQ(convert_guid(guid.get(), &slot), 1) << take_error();
}

TEST_F(ScalarsTest, OutListIsExactlyAList) {
    // A list with items is accepted as well, in spite of the "empty list" wording of the error;
    // what matters is the type. The slot receives the very same object, so results stored in it
    // reach the caller.
    for (const char* expression : {"[]", "[1, 2]"}) {
        Ref list = value(expression);
        PyObject* slot = nullptr;
        ASSERT_EQ(convert_out_list(list.get(), &slot), 1);
        EXPECT_EQ(slot, list.get());
    }
    // `ListSub()` is refused: the check is for the exact type, unlike the integer and string
    // converters, which take subclasses.
    const Row refused[] = {{"ListSub()", "TypeError: argument should be empty list, not 'ListSub'"},
                           {"()", "TypeError: argument should be empty list, not 'tuple'"},
                           {"None", "TypeError: argument should be empty list, not 'NoneType'"}};
    for (const Row& row : refused) {
        Ref object = value(row.expression);
        PyObject* slot = nullptr;
        EXPECT_EQ(convert_out_list(object.get(), &slot), 0);
        EXPECT_EQ(take_error(), row.expected);
    }
}

TEST_F(ScalarsTest, OptionalIndexes) {
    // Each row is an argument tuple. Values go through the index protocol, so `Index()` gives 5
    // and True gives 1, which the integer converters refuse, while 2.0 is turned down. `2**40`
    // fits and `2**70` does not.
    const Row rows[] = {
        {"(None,)", "-7"},  // the caller's default stays
        {"(3,)", "3"},
        {"(-2,)", "-2"},
        {"(Index(),)", "5"},
        {"(True,)", "1"},
        {"(2**40,)", "1099511627776"},
        {"(2.0,)", "TypeError: argument should be integer or None, not 'float'"},
        {"('1',)", "TypeError: argument should be integer or None, not 'str'"},
        {"(2**70,)", "OverflowError: cannot fit 'int' into an index-sized integer"},
    };
    for (const Row& row : rows) {
        Ref args = value(row.expression);
        // Set anew for each row. None leaves it untouched, so -7 in the result means that the
        // default survived.
        Py_ssize_t index = -7;
        std::string got = parse_optional_index(args.get(), &index) ? std::to_string(index) : take_error();
        EXPECT_EQ(got, row.expected) << row.expression;
    }
    Py_ssize_t index = -7;
    // Called directly, the converter refuses None, so accepting it is the work of
    // `parse_optional_index`. The message still says "or None".
    EXPECT_EQ(convert_index(Py_None, &index), 0);
    EXPECT_EQ(take_error(), "TypeError: argument should be integer or None, not 'NoneType'");
    Ref nine = value("9");
    EXPECT_EQ(convert_index(nine.get(), &index), 1);
    EXPECT_EQ(index, 9);
}

TEST_F(ScalarsTest, IterableOrSequence) {
    // A string gives 1 like a list does, so this test alone cannot tell text from a collection of
    // items. `Index()` gives 0: being usable as an integer does not make an object iterable.
    const Row rows[] = {{"[]", "1"},      {"()", "1"},      {"{}", "1"},          {"gen()", "1"},
                        {"'ab'", "1"},    {"Sized()", "1"}, {"GetItemOnly()", "1"}, {"range(2)", "1"},
                        {"5", "0"},       {"None", "0"},    {"Index()", "0"}};
    for (const Row& row : rows) {
        Ref object = value(row.expression);
        EXPECT_EQ(std::to_string(is_iterable_or_sequence(object.get()) ? 1 : 0), row.expected) << row.expression;
    }
}

}  // namespace
}  // namespace inkmere::testing
