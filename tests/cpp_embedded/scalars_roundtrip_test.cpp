// Values that go Python -> converter -> .NET (the stand-in's
// Ardvel.StandIn.Values) -> registered builder -> Python and compare equal.
#include "tests/cpp_embedded/values_fixture.h"

#include <string>

#include "runtime/convert/scalars.h"
#include "runtime/convert/sequences.h"

namespace inkmere::testing {
namespace {

using namespace inkmere::runtime;
using Converter = int (*)(PyObject*, void*);

// Every test here takes the same path: value() evaluates a Python expression, a converter fills a
// native slot, a function fetched with values_member is called with it, and the object that
// returns goes to expect() with a check written in Python. The checks run in namespace_, so they
// can use its helpers such as f32 or uuid beside r and v.
class RoundTripTest : public ValuesTest {
protected:
    // True when `check` (an expression over `r`, the result, and `v`, the
    // argument) holds; failures name the case.
    void expect(PyObject* argument, PyObject* result, const char* check, const std::string& label) {
        // A failed ASSERT leaves only expect(), not the test that called it, so the loops below go
        // on to their next case. A null result is reported with the Python error behind it.
        ASSERT_NE(result, nullptr) << label << ": " << take_error();
        ASSERT_EQ(PyDict_SetItemString(namespace_.get(), "r", result), 0);
        ASSERT_EQ(PyDict_SetItemString(namespace_.get(), "v", argument), 0);
        Ref holds = value(check);
        ASSERT_TRUE(holds) << label;
        // The comparison is by identity with Py_True, so a check has to yield a real bool; a
        // merely truthy value such as a non-empty string would fail.
        EXPECT_EQ(holds.get(), Py_True) << label << ": " << check << " with r = " << text_of(Ref(PyObject_Repr(result)).get());
        // Both names are removed so that the dictionary does not keep the argument and result
        // alive after the case. If an ASSERT above returned early, the next call simply overwrites
        // them.
        PyDict_DelItemString(namespace_.get(), "r");
        PyDict_DelItemString(namespace_.get(), "v");
    }
};

// One scalar member: its native slot converted, passed by value.
template <typename T>
PyObject* through(Converter convert, PyObject* argument, PyObject* (*member)(T)) {
    // T is deduced from the member's parameter, while the converter writes through a void pointer.
    // The compiler therefore cannot catch a converter paired with a member of another width;
    // convert_bool, for one, is paired with a four-byte int32_t slot.
    T native{};
    // Anything but 1 means the conversion failed. The null returned here then reaches expect(),
    // which prints the pending error.
    if (convert(argument, &native) != 1) return nullptr;
    return member(native);
}

TEST_F(RoundTripTest, Scalars) {
    auto format_bool = values_member<PyObject* (*)(int32_t)>("FormatBool");
    auto format_int16 = values_member<PyObject* (*)(int16_t)>("FormatInt16");
    auto format_int32 = values_member<PyObject* (*)(int32_t)>("FormatInt32");
    auto format_int64 = values_member<PyObject* (*)(int64_t)>("FormatInt64");
    auto format_uint8 = values_member<PyObject* (*)(uint8_t)>("FormatUInt8");
    auto format_double = values_member<PyObject* (*)(double)>("FormatDouble");
    auto format_single = values_member<PyObject* (*)(float)>("FormatSingle");
    auto echo_char = values_member<PyObject* (*)(uint16_t)>("EchoChar");
    ASSERT_TRUE(format_bool && format_int16 && format_int32 && format_int64 && format_uint8 && format_double &&
                format_single && echo_char);
    // The rows sit at the edges of each type. 2**64 - 1 needs 64 significant bits and a double has
    // 53, so it rounds up to 2.0**64; 1e300 is beyond the float range and becomes infinity.
    // Doubled backslashes leave the escapes for Python to decode.
    struct Case {
        const char* kind;
        const char* argument;
        const char* check;
    } cases[] = {
        {"bool", "True", "r == 'True'"},
        {"bool", "False", "r == 'False'"},
        {"int16", "-32768", "int(r) == v"},
        {"int16", "Color.RED", "int(r) == 7"},
        {"int32", "2**31 - 1", "int(r) == v"},
        {"int32", "-2**31", "int(r) == v"},
        {"int32", "IntSub(-3)", "int(r) == -3"},
        {"int64", "-2**63", "int(r) == v"},
        {"int64", "2**63 - 1", "int(r) == v"},
        {"uint8", "255", "int(r) == v"},
        {"double", "0.1", "float(r) == v"},
        {"double", "-2**63", "float(r) == float(v)"},
        {"double", "2**64 - 1", "float(r) == 2.0**64"},
        {"double", "1e308", "float(r) == v"},
        {"single", "0.1", "f32(float(r)) == f32(v)"},
        {"single", "1e300", "float(r) == float('inf')"},
        {"single", "3", "float(r) == 3.0"},
        {"char", "'a'", "r == v"},
        {"char", "'\\u20ac'", "r == v"},
        {"char", "StrSub('\\uffff')", "r == v and type(r) is str"},
    };
    for (const Case& c : cases) {
        Ref argument = value(c.argument);
        ASSERT_TRUE(argument);
        // The count is taken before conversion, so a reference kept by the converter or by the
        // call shows up as a difference afterwards.
        Py_ssize_t refs = Py_REFCNT(argument.get());
        std::string kind = c.kind;
        PyObject* a = argument.get();
        // The last branch takes whatever kind was not matched before it, so a misspelt kind in the
        // table would run as a char.
        Ref result(kind == "bool"     ? through(convert_bool, a, format_bool)
                   : kind == "int16"  ? through(convert_int16, a, format_int16)
                   : kind == "int32"  ? through(convert_int32, a, format_int32)
                   : kind == "int64"  ? through(convert_int64, a, format_int64)
                   : kind == "uint8"  ? through(convert_uint8, a, format_uint8)
                   : kind == "double" ? through(convert_double, a, format_double)
                   : kind == "single" ? through(convert_float, a, format_single)
                                      : through(convert_char, a, echo_char));
        // When the result is the argument itself, result owns one more reference to it and the
        // count is rightly higher, so the comparison is skipped.
        if (result.get() != a) {  // None and '' come back as themselves
            EXPECT_EQ(Py_REFCNT(a), refs) << c.argument;
        }
        expect(a, result.get(), c.check, kind + " " + c.argument);
    }
}

// Strings of every storage width, unpaired surrogates included, come back
// equal; None stays None.
TEST_F(RoundTripTest, Strings) {
    auto echo = values_member<PyObject* (*)(const contract::PyStrView*)>("EchoString");
    ASSERT_TRUE(echo);
    for (const char* text : {"''", "'plain ascii'", "'caf\\xe9 \\xff'", "'\\u20ac and \\u4e2d\\u6587'",
                             "'a\\ud800b'", "'\\udfff'", "'\\U0001f600 smile \\U0010ffff'",
                             "'\\U0001f600\\udc00\\ud800'", "StrSub('sub')", "'x' * 100000", "None"}) {
        Ref argument = value(text);
        contract::PyStrView view{-1, 0, nullptr};
        Py_ssize_t refs = Py_REFCNT(argument.get());
        // This ASSERT is in the test body, so a failed conversion ends the whole test, unlike a
        // failed check inside expect().
        ASSERT_EQ(convert_string(argument.get(), &view), 1) << text << take_error();
        Ref result(echo(&view));
        if (result.get() != argument.get()) {  // None and '' come back as themselves
            EXPECT_EQ(Py_REFCNT(argument.get()), refs) << text;
        }
        // The type check matters for StrSub('sub'): it compares equal to its result, but what
        // returns must be a plain str.
        expect(argument.get(), result.get(), "r == v and type(r) is (str if v is not None else type(None))", text);
    }
}

TEST_F(RoundTripTest, BytesAndGuids) {
    auto echo_bytes = values_member<PyObject* (*)(const uint8_t*, int32_t)>("EchoBytes");
    auto echo_guid = values_member<PyObject* (*)(const contract::NetGuid*)>("EchoGuid");
    ASSERT_TRUE(echo_bytes && echo_guid);
    // The slice lends b'view' out of the middle of a larger buffer, and the int array has items
    // wider than a byte, so the length passed on must count bytes and not items.
    for (const char* bytes : {"b''", "bytes(range(256))", "bytearray(b'\\x00mutable')", "memoryview(b'--view--')[2:6]",
                              "array.array('i', [1, -1])", "None"}) {
        Ref argument = value(bytes);
        Py_ssize_t refs = Py_REFCNT(argument.get());
        Ref result;
        {
            // The inner block destroys lent before the reference count is compared, so whatever it
            // holds on the argument must have been released by then.
            BytesArgument lent;
            ASSERT_EQ(convert_bytes(argument.get(), lent.view()), 1) << bytes << take_error();
            result = Ref(echo_bytes(lent.data(), lent.length()));
        }
        if (result.get() != argument.get()) {  // None and '' come back as themselves
            EXPECT_EQ(Py_REFCNT(argument.get()), refs) << bytes;
        }
        expect(argument.get(), result.get(),
               "(r is None) if v is None else (type(r) is bytearray and r == memoryview(v).tobytes())", bytes);
    }
    for (const char* guid : {"GUID", "UUIDSub(int=GUID.int)", "uuid.UUID(int=0)", "uuid.UUID(int=2**128 - 1)"}) {
        Ref argument = value(guid);
        contract::NetGuid native{};
        ASSERT_EQ(convert_guid(argument.get(), &native), 1) << guid << take_error();
        Ref result(echo_guid(&native));
        // A .NET Guid stores its first three fields in little-endian order, hence bytes_le;
        // reading the result as plain bytes would swap them for most values.
        expect(argument.get(), result.get(), "uuid.UUID(bytes_le=bytes(r)) == v", guid);
    }
}

// What .NET keeps beyond the call it copies: the Python value may change or
// go away afterwards.
TEST_F(RoundTripTest, KeptValuesAreCopies) {
    auto keep_string = values_member<void (*)(const contract::PyStrView*)>("KeepString");
    auto keep_bytes = values_member<void (*)(const uint8_t*, int32_t)>("KeepBytes");
    auto kept_string = values_member<PyObject* (*)()>("KeptString");
    auto kept_bytes = values_member<PyObject* (*)()>("KeptBytes");
    ASSERT_TRUE(keep_string && keep_bytes && kept_string && kept_bytes);
    {
        // Joining at run time makes a new string that nothing else refers to. A literal could stay
        // alive through other references, and the test would then prove nothing.
        Ref text = value("''.join(['transient ', '\\u20ac', str(12345)])");
        contract::PyStrView view{-1, 0, nullptr};
        ASSERT_EQ(convert_string(text.get(), &view), 1);
        keep_string(&view);
        // A count of 1 shows that neither the conversion nor keep_string took a reference, so the
        // end of the block really destroys the string.
        ASSERT_EQ(Py_REFCNT(text.get()), 1);
    }  // the string is gone
    Ref expected_text = value("'transient \\u20ac12345'");
    expect(expected_text.get(), Ref(kept_string()).get(), "r == v", "kept string");

    Ref buffer = value("bytearray(b'before')");
    {
        BytesArgument lent;
        ASSERT_EQ(convert_bytes(buffer.get(), lent.view()), 1);
        keep_bytes(lent.data(), lent.length());
    }
    // Python refuses to resize a bytearray while its buffer is exported, so success proves the
    // loan is over. It also empties the buffer, so b'before' can now only come from a copy.
    ASSERT_EQ(PyByteArray_Resize(buffer.get(), 0), 0) << "released after the call";
    Ref expected_bytes = value("b'before'");
    expect(expected_bytes.get(), Ref(kept_bytes()).get(), "r == v", "kept bytes");
}

// Lent collections are read by .NET through the list, sequence and
// iteration callbacks while the call runs.
TEST_F(RoundTripTest, LentCollectionsAreReadByNet) {
    auto join_items = values_member<PyObject* (*)(const contract::ObjectRef*)>("JoinItems");
    auto join_iterated = values_member<PyObject* (*)(const contract::ObjectRef*)>("JoinIterated");
    ASSERT_TRUE(join_items && join_iterated);
    // The expected kind is 2 for a list or list subclass, 3 for other sized sequences and 0 for
    // None. Items are not checked on conversion: the 1 in ['a', 1] gets through and is joined as
    // '?'.
    struct Case {
        Converter convert;
        const char* argument;
        int32_t kind;
        const char* check;
    } cases[] = {
        {convert_SiApiArray_B3A70401, "['a', '\\u20ac', '\\U0001f600']", 2, "r == 'a|\\u20ac|\\U0001f600'"},
        {convert_SiApiArray_B3A70401, "ListSub(['sub', 'list'])", 2, "r == 'sub|list'"},
        {convert_SiApiArray_B3A70401, "('t', 'u', 'p')", 3, "r == 't|u|p'"},
        {convert_SiApiArray_B3A70401, "Sized()", 3, "r == 'x|y'"},
        {convert_SiApiArray_B3A70401, "[]", 2, "r == ''"},
        {convert_SiApiArray_B3A70401, "['a', 1]", 2, "r == 'a|?'"},
        {convert_SiApiArray_B3A70401, "None", 0, "r is None"},
        {convert_SiApiList_8A537DD9, "('s',)", 3, "r == 's'"},
    };
    for (const Case& c : cases) {
        Ref argument = value(c.argument);
        contract::ObjectRef ref{};
        Py_ssize_t refs = Py_REFCNT(argument.get());
        ASSERT_EQ(c.convert(argument.get(), &ref), 1) << c.argument << take_error();
        EXPECT_EQ(ref.kind, c.kind) << c.argument;
        Ref result(join_items(&ref));
        if (result.get() != argument.get()) {  // None and '' come back as themselves
            EXPECT_EQ(Py_REFCNT(argument.get()), refs) << c.argument;
        }
        expect(argument.get(), result.get(), c.check, c.argument);
    }
    for (const char* iterable : {"gen()", "iter(['i', 'j'])", "{'k': 1, 'l': 2}", "['m', 'n']", "('o',)"}) {
        Ref argument = value(iterable);
        contract::ObjectRef ref{};
        ASSERT_EQ(convert_SiApiEnumerable_B3A70401(argument.get(), &ref), 1) << iterable << take_error();
        EXPECT_EQ(ref.kind, 2) << iterable;
        // The expected text is computed from a fresh evaluation of the expression, since an
        // iterator can be consumed only once. For gen() the items are written out, and the dict
        // contributes its keys, giving 'k|l'.
        Ref expected = value(std::string("'|'.join(") + (std::string(iterable) == "gen()" ? "['g1', 'g2']" : iterable) +
                             ")");
        Ref result(join_iterated(&ref));
        expect(expected.get(), result.get(), "r == v", iterable);
    }
}

}  // namespace
}  // namespace inkmere::testing
