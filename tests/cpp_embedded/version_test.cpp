// Version records made by the module and the test of what counts as one.
#include "tests/cpp_embedded/embedded.h"

#include "runtime/version/module_version.h"

namespace inkmere::testing {
namespace {

using namespace inkmere::runtime;

// The text is a separate argument and is not derived from the numbers, which lets the tests
// combine equal fields with different texts.
Ref version(int32_t a, int32_t b, int32_t c, int32_t d, const char* text) {
    return Ref(new_module_version(a, b, c, d, text));
}

using VersionTest = Embedded;

// The text given to each record is unrelated to its fields, so it cannot take part in the hash.
// The expected values are signed and fit 32 bits, and four zero fields still give a nonzero hash.
TEST_F(VersionTest, HashIsFnv1aOfTheFields) {
    struct Case {
        int32_t fields[4];
        Py_hash_t hash;
    } cases[] = {
        {{26, 10, 0, 0}, 2000155061},
        {{22, 6, 0, 0}, -310175499},
        {{25, 8, 0, 0}, -2126623916},
        {{0, 0, 0, 0}, 1768495365},
    };
    for (const Case& c : cases) {
        Ref v = version(c.fields[0], c.fields[1], c.fields[2], c.fields[3], "any text");
        EXPECT_EQ(PyObject_Hash(v.get()), c.hash);
    }
}

TEST_F(VersionTest, FieldsDecideTheOrderTextsDoNot) {
    Ref a = version(26, 10, 0, 0, "26.10.0.0"), b = version(26, 9, 1, 0, "26.9.1.0"),
        same = version(26, 10, 0, 0, "other text"), negative = version(-1, 0, 0, 0, "-1.0.0.0");
    // The majors are equal and 10 is greater than 9, so the minor decides. Compared as text,
    // "26.10" would come before "26.9".
    EXPECT_EQ(PyObject_RichCompareBool(a.get(), b.get(), Py_GT), 1);
    EXPECT_EQ(PyObject_RichCompareBool(b.get(), a.get(), Py_LT), 1);
    EXPECT_EQ(PyObject_RichCompareBool(a.get(), same.get(), Py_EQ), 1);
    // Records that compare equal must hash equal, or they would fail as keys of one dictionary.
    EXPECT_EQ(PyObject_Hash(a.get()), PyObject_Hash(same.get()));
    EXPECT_EQ(PyObject_RichCompareBool(negative.get(), b.get(), Py_LT), 1) << "fields are signed";

    // The empty braces zero the fields that are not set, so this stands for 25.8.0.0.
    VersionRecord found{};
    found.major = 25;
    found.minor = 8;
    EXPECT_EQ(compare_version({25, 8, 0, 0}, found), 0);
    // The result is the order of the first argument against the second. Here 7 is below 8, and the
    // nines after it no longer matter.
    EXPECT_EQ(compare_version({25, 7, 9, 9}, found), -1);
    EXPECT_EQ(compare_version({25, 8, 0, 1}, found), 1);
}

TEST_F(VersionTest, WhatCountsAsAVersionRecord) {
    Ref own = version(1, 2, 3, 4, "1.2.3.4");
    EXPECT_NE(as_version_record(own.get()), nullptr);
    // This record comes from another module, so recognition cannot depend on the type object of
    // this one.
    Ref sibling = eval("__import__('ardvel.tolvane').tolvane.VERSION");
    ASSERT_TRUE(sibling) << take_error();
    const VersionRecord* record = as_version_record(sibling.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->major, 25);
    // Look-alikes: a str, a Python class of that name and size, a tuple.
    Ref fake = eval("type('_ModuleVersionType', (), {'__slots__': ('a', 'b', 'c', 'd', 'e')})()");
    ASSERT_TRUE(fake);
    Ref text(PyUnicode_FromString("25.8.0.0")), tuple = eval("(25, 8, 0, 0)");
    for (PyObject* o : {text.get(), fake.get(), tuple.get()}) {
        // A refused object yields null, so the caller must test the result before reading fields.
        EXPECT_EQ(as_version_record(o), nullptr) << Py_TYPE(o)->tp_name;
    }
}

}  // namespace
}  // namespace inkmere::testing
