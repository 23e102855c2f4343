// Out-list values, the import helpers, the sibling type paths, the value
// builders and the stand-in entries of the callback tables.
#include "tests/cpp_embedded/embedded.h"

#include <string>

#include "module/names/generated_names.h"
#include "runtime/callbacks/builders.h"
#include "runtime/callbacks/tables.h"
#include "runtime/convert/str_view.h"
#include "runtime/imports/imports.h"
#include "runtime/names/interned_names.h"

namespace inkmere::testing {
namespace {

using namespace inkmere::runtime;

// Calls the runtime's helpers straight from C++ and compares what they return as repr text, or as
// the "Type: message" text of `take_error`, which also clears the error for the next case. The
// import tests first run Python code that plants a module in `sys.modules`, then let the helpers
// find it there. That module table, the unraisable hook and builtins are process-wide, so the hook
// and the builtins entry are put back after use. Reference counts are compared before and after
// wherever ownership passes to the callee.
std::string repr(PyObject* o) {
    Ref r(PyObject_Repr(o));
    return text_of(r.get());
}

using OutListTest = Embedded;

TEST_F(OutListTest, StoresTheResultFirst) {
    // An empty list grows by one item; otherwise item 0 is replaced and the rest stays, so `[1,
    // 2]` becomes `['result', 2]`.
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {{"[]", "['result']"}, {"[1]", "['result']"}, {"[1, 2]", "['result', 2]"}};
    for (const Case& c : cases) {
        Ref list = eval(c.before);
        Ref value(PyUnicode_FromString("result"));
        Py_ssize_t refs = Py_REFCNT(value.get());
        // The callee takes over the reference made by `new_ref`. With a count of 1 before, it is 2
        // during the call and stays 2, the second now being the list's.
        EXPECT_EQ(set_out_list_value(list.get(), new_ref(value.get())), 0);
        EXPECT_EQ(repr(list.get()), c.after);
        EXPECT_EQ(Py_REFCNT(value.get()), refs + 1) << "the list holds the only other reference";
    }
}

// The reference is consumed on failure too, so the caller must not release it again. A leak would
// leave `refs + 1`, a double release `refs - 1`.
TEST_F(OutListTest, NonListFailsAndReleasesTheValueOnce) {
    Ref value(PyUnicode_FromString("result"));
    Py_ssize_t refs = Py_REFCNT(value.get());
    Ref not_a_list = eval("(1,)");
    EXPECT_EQ(set_out_list_value(not_a_list.get(), new_ref(value.get())), -1);
    // `rfind` with position 0 is a prefix test: it gives 0 only if the text starts with the
    // argument.
    EXPECT_EQ(take_error().rfind("SystemError: ", 0), 0u);
    EXPECT_EQ(Py_REFCNT(value.get()), refs);
}

using ImportTest = Embedded;

// The returned Ref owns the string. As a temporary it lives to the end of the full expression,
// which is long enough for a call that takes `str(...).get()`.
Ref str(const char* text) { return Ref(PyUnicode_FromString(text)); }

// `run` executes the code with globals that have no `__name__`, so the classes made here carry no
// module and their repr is plain `<class 'Klass'>`. The entry in `sys.modules` keeps the module
// alive after those globals are gone.
TEST_F(ImportTest, AttrAndCallableCheckWhatTheyFind) {
    ASSERT_TRUE(run("import sys, types\nm = types.ModuleType('inkmere_test_mod')\n"
                    "def function(): pass\nm.function = function\nm.Klass = type('Klass', (), {})\n"
                    "m.Klass.Inner = type('Inner', (), {})\nm.Klass.not_a_type = 3\nm.value = 5\n"
                    "sys.modules['inkmere_test_mod'] = m\n"));
    Ref module = str("inkmere_test_mod");
    struct Case {
        PyObject* (*import)(PyObject*, PyObject*);
        const char* module;
        const char* name;
        const char* result;  // repr prefix, or the error
    } cases[] = {
        {import_attr, "inkmere_test_mod", "Klass", "<class 'Klass'>"},
        {import_attr, "inkmere_test_mod", "function", "TypeError: Attribute must be type object, not 'function'"},
        {import_attr, "inkmere_test_mod", "nothing",
         "ImportError: Unable to import the specified type nothing from the module inkmere_test_mod. The type not "
         "found or errors occurred while initializing it."},
        {import_attr, "inkmere_no_such_mod", "X",
         "ImportError: Unable to import the specified module inkmere_no_such_mod. The module not found or errors "
         "occurred while initializing it."},
        {import_callable, "inkmere_test_mod", "function", "<function function at"},
        {import_callable, "builtins", "super", "<class 'super'>"},
        {import_callable, "inkmere_test_mod", "value", "TypeError: Attribute must be a callable object, not 'int'"},
        {import_callable, "inkmere_test_mod", "nothing",
         "ImportError: Unable to import the specified function nothing from the module inkmere_test_mod. The "
         "function not found."},
    };
    for (const Case& c : cases) {
        Ref result(c.import(str(c.module).get(), str(c.name).get()));
        std::string got = result ? repr(result.get()) : take_error();
        // A prefix is enough, and for the function row it is needed, because that repr goes on
        // with an address.
        EXPECT_EQ(got.rfind(c.result, 0), 0u) << got;
    }
    // The lookup error is the cause of the missing-attribute error.
    Ref missing(import_attr(module.get(), str("nothing").get()));
    // `take_error` would give just the message, so the error is fetched here to reach its
    // `__cause__`.
    runtime::PendingError e;
    e.fetch();
    e.normalize();
    Ref cause(PyObject_GetAttrString(e.value, "__cause__"));
    EXPECT_EQ(std::string(Py_TYPE(cause.get())->tp_name), "AttributeError");
}

TEST_F(ImportTest, NestedTypesFollowThePath) {
    ASSERT_TRUE(run("import sys, types\nm = types.ModuleType('inkmere_test_nest')\n"
                    "m.Outer = type('Outer', (), {})\nm.Outer.Inner = type('Inner', (), {})\n"
                    "m.Outer.Inner.Leaf = type('Leaf', (), {})\nm.Outer.value = 3\n"
                    "sys.modules['inkmere_test_nest'] = m\n"));
    // These Refs own the strings; the paths below hold bare pointers to them and must not outlive
    // them.
    Ref m = str("inkmere_test_nest"), outer = str("Outer"), inner = str("Inner"), leaf = str("Leaf"),
        value = str("value"), none = str("Missing");
    // A path is the module name, the outer type and any nested types, closed by a null pointer.
    // {m, Outer, Inner, Leaf, null} is walked one attribute at a time and yields Leaf.
    struct Case {
        std::vector<PyObject*> path;
        const char* result;
    } cases[] = {
        {{m.get(), outer.get(), nullptr}, "<class 'Outer'>"},
        {{m.get(), outer.get(), inner.get(), leaf.get(), nullptr}, "<class 'Leaf'>"},
        {{m.get(), outer.get(), none.get(), nullptr}, "ImportError: Outer does not contain nested type Missing"},
        {{m.get(), outer.get(), value.get(), nullptr}, "TypeError: Attribute must be type object, not 'int'"},
    };
    for (const Case& c : cases) {
        Ref result(import_nested_type(c.path.data()));
        EXPECT_EQ(result ? repr(result.get()) : take_error(), c.result);
    }
}

TEST_F(ImportTest, SiblingTypePathsNameThePravikTypes) {
    // In the order of the table's indexes. A type added to the table needs its name here at the
    // same place, as the loop reads `expected[i]` for each index.
    const char* expected[] = {"Color", "RectangleF", "Size", "Rectangle", "SizeF", "PointF", "Point"};
    for (size_t i = 0; i < module::kSiblingTypeRefCount; ++i) {
        module::TypePath path = module::sibling_type_ref(i);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(text_of(path[0]), "ardvel.pravik");
        EXPECT_EQ(text_of(path[1]), expected[i]);
        EXPECT_EQ(path[2], nullptr);
    }
    // One past the last index gives null, not a read beyond the table.
    EXPECT_EQ(module::sibling_type_ref(module::kSiblingTypeRefCount), nullptr);
    // The first and the last path are also resolved for real, to Color and Point.
    for (size_t i : {size_t{0}, size_t{6}}) {
        Ref type(import_nested_type(module::sibling_type_ref(i)));
        ASSERT_TRUE(type) << take_error();
        EXPECT_EQ(std::string(reinterpret_cast<PyTypeObject*>(type.get())->tp_name),
                  std::string("ardvel.pravik.") + expected[i]);
    }
    // Names are interned: a lookup by the same text finds the same object.
    Ref again(PyUnicode_InternFromString("get_text_shaper"));
    // Comparing pointers shows the table holds the interned object itself, not an equal copy.
    EXPECT_EQ(again.get(), module::generated_names[module::kName_get_text_shaper]);
}

// ---- builders and tables ----------------------------------------------------

using BuilderTest = Embedded;

TEST_F(BuilderTest, Utf16Strings) {
    const char16_t text[] = u"\uFEFFh\u00e9\U0001F600";
    Ref s(new_str_from_utf16(text, 5));
    ASSERT_TRUE(s);
    EXPECT_EQ(PyUnicode_GET_LENGTH(s.get()), 4) << "the byte-order mark stays a character";
    EXPECT_EQ(PyUnicode_ReadChar(s.get(), 0), 0xFEFFu);
    EXPECT_EQ(PyUnicode_ReadChar(s.get(), 3), 0x1F600u);
    EXPECT_EQ(repr(Ref(new_str_from_utf16(nullptr, 0)).get()), "''");

    const char16_t lone[] = {u'a', char16_t(0xD800), u'b'};
    Ref kept(new_str_from_utf16(lone, 3));
    ASSERT_TRUE(kept) << take_error();
    EXPECT_EQ(PyUnicode_ReadChar(kept.get(), 1), 0xD800u) << "a lone surrogate stays a code point";

    // The hook records the object reported with each unraisable error. The list is shared through
    // builtins because `run` uses fresh globals each time, while `eval` reads `__main__`.
    ASSERT_TRUE(run("import sys\nseen = []\nold = sys.unraisablehook\n"
                    "sys.unraisablehook = lambda u: seen.append(u.object)\n"
                    "import builtins\nbuiltins.__inkmere_seen = seen\n"));
    // A length of -1 forces the failure. This variant returns null and reports the error to the
    // hook instead of leaving it pending.
    EXPECT_FALSE(Ref(new_str_from_utf16_unraisable(lone, -1)));
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_EQ(repr(eval("__inkmere_seen").get()), "['FormatCallbackException']");
    // Without this, unraisable errors in later tests would go on landing in the list.
    ASSERT_TRUE(run("import sys, builtins\nsys.unraisablehook = sys.__unraisablehook__\n"
                    "del builtins.__inkmere_seen\n"));
}

TEST_F(BuilderTest, U16StringsAndByteArrays) {
    const char16_t units[] = {u'a', u'b', u'c'};
    // The builder returns an untyped pointer to a heap string that the caller owns; it must be
    // deleted as a `std::u16string`.
    auto* text = reinterpret_cast<std::u16string*>(new_u16_string(units, 3));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, u"abc");
    EXPECT_EQ(text->c_str()[3], u'\0');
    delete text;
    EXPECT_EQ(new_u16_string(units, -1), nullptr);
    EXPECT_EQ(take_error().rfind("RuntimeError: ", 0), 0u);

    // The leading zero byte shows that the length, not a terminator, ends the copy.
    const uint8_t bytes[] = {0, 1, 255};
    Ref array(new_bytearray(bytes, 3));
    EXPECT_EQ(repr(array.get()), "bytearray(b'\\x00\\x01\\xff')");
    EXPECT_EQ(repr(Ref(new_bytearray(nullptr, 0)).get()), "bytearray(b'')");
}

TEST_F(BuilderTest, ObjectApiTable) {
    const contract::ObjApiCallbacks* api = obj_api_callbacks();
    Ref none(api->new_none());
    EXPECT_EQ(none.get(), Py_None);
    // An immortal object such as None would not show a changed count in newer interpreters, so a
    // fresh list is used.
    Ref s(PyList_New(0));  // not immortal
    Py_ssize_t refs = Py_REFCNT(s.get());
    api->incref(s.get());
    // Null is accepted by both entries and changes nothing.
    api->incref(nullptr);
    EXPECT_EQ(Py_REFCNT(s.get()), refs + 1);
    api->decref(s.get());
    api->decref(nullptr);
    EXPECT_EQ(Py_REFCNT(s.get()), refs);
    Ref name(api->intern_utf8("\xc3\xa9l\xc3\xa9ment"));
    EXPECT_EQ(name.get(), Ref(PyUnicode_InternFromString("\xc3\xa9l\xc3\xa9ment")).get());
    // The byte 0xFF occurs nowhere in valid UTF-8, so decoding fails and null comes back with the
    // error set.
    EXPECT_FALSE(Ref(api->intern_utf8("\xff")));
    EXPECT_EQ(take_error().rfind("UnicodeDecodeError: ", 0), 0u);
}

TEST_F(BuilderTest, MissingCallbacksFailCleanly) {
    using Entry = int64_t (*)();
    // Calls the entry without arguments, whatever its real signature, so it suits only an entry
    // that reads none.
    auto call = [](contract::CallbackEntry entry) { return reinterpret_cast<Entry>(entry)(); };
    const contract::StaticCallbacks* tables = static_callbacks();
    for (int sub = 0; sub < 9; ++sub) {
        for (int i = 0; i < contract::kStaticSubTableSizes[sub]; ++i) {
            ASSERT_NE(tables->sub_tables[sub][i], nullptr);
        }
    }

    const contract::GenericCallbacks* generic = generic_callbacks();
    // Each element record is a pointer to a record whose first field is read as the callback
    // entry, hence the extra dereference.
    auto accessor = [&](int i) { return *static_cast<const contract::CallbackEntry*>(generic->element_records[i]); };
    EXPECT_EQ(accessor(18), tables->sub_tables[5][0]) << "the variant list item is the runtime's own";
    for (int i = 0; i < contract::kGenericCallbackCount; ++i) EXPECT_NE(accessor(i), nullptr) << i;

    // Every entry has a dispatcher once start-up ran; what stood in its place fails cleanly.
    EXPECT_EQ(call(missing_dispatcher(19)), 0);
    EXPECT_EQ(take_error(), "RuntimeError: the callback 'PyToCsDispatchTable[19] IChartDataPoint.explosion (get)' is "
                            "not available");
}

// Length counts code points and width is bytes per code point, set by the widest one. The euro
// sign is three UTF-8 bytes but gives length 1, width 2; an emoji with "!" gives length 2, width
// 4. The view points into the string, so the string must outlive it.
TEST_F(BuilderTest, StrViewsLendTheStorage) {
    struct Case {
        const char* text;
        int32_t length, width;
    } cases[] = {{"", 0, 1}, {"abc", 3, 1}, {"\xc3\xa9t\xc3\xa9", 3, 1}, {"\xe2\x82\xac", 1, 2},
                 {"\xf0\x9f\x98\x80!", 2, 4}};
    for (const Case& c : cases) {
        Ref s(PyUnicode_FromString(c.text));
        contract::PyStrView view{};
        ASSERT_EQ(make_str_view(s.get(), &view), 1);
        EXPECT_EQ(view.length, c.length);
        EXPECT_EQ(view.width, c.width);
        EXPECT_EQ(view.data, PyUnicode_DATA(s.get()));
    }
}

}  // namespace
}  // namespace inkmere::testing
