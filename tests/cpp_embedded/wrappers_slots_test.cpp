// The slots and methods every static wrapper type shares, against the
// stand-in's ObjectHost.
#include "tests/cpp_embedded/wrappers_fixture.h"

#include "runtime/names/interned_names.h"

namespace inkmere::testing {
namespace {

using namespace inkmere::runtime;

using SlotsTest = WrapperFixture;

// Turns either result of a C API call into text, so one table can hold values and errors alike. It
// takes over the reference passed in. Strings come back as their repr, with quotes, as in
// 'System.RuntimeType'.
std::string outcome(PyObject* result) {
    if (result == nullptr) return take_error();
    Ref owned(result);
    Ref text(PyObject_Repr(result));
    return text_of(text.get());
}

constexpr const char* kNullReference =
    "RuntimeError: Proxy error(System.NullReferenceException): Object reference not set to an instance of an object.";

TEST_F(SlotsTest, EqualityAndHashAskDotNet) {
    // Two handles to one .NET object: the Type of a thing, asked twice.
    NetHandle thing = new_handle();
    auto get_obj_type = host::object_host().slot<contract::GetObjTypeFn>(host::kGetObjType);
    NetHandle type1 = nullptr, type2 = nullptr;
    // Each call gives a separate handle to the same Type object, so equality between the two
    // wrappers cannot come from comparing handle values.
    ASSERT_EQ(get_obj_type(thing, &type1), 1);
    ASSERT_EQ(get_obj_type(thing, &type2), 1);
    // The type handles do not depend on the thing's handle, which can go now. The wrappers made
    // next own type1 and type2.
    release_handle(thing);
    Ref a = wrapped(type1), b = wrapped(type2), other = wrapped(new_handle()), loose = unbound();
    Ref five(PyLong_FromLong(5));

    struct Case {
        // Borrowed pointers: the Refs above own the objects and outlive the table.
        PyObject* left;
        PyObject* right;
        int op;
        const char* result;
    } cases[] = {
        {a.get(), a.get(), Py_EQ, "True"},
        {a.get(), a.get(), Py_NE, "False"},
        {a.get(), b.get(), Py_EQ, "True"},
        {a.get(), b.get(), Py_NE, "False"},
        {a.get(), other.get(), Py_EQ, "False"},
        {a.get(), other.get(), Py_NE, "True"},
        {a.get(), Py_None, Py_EQ, "False"},
        {a.get(), five.get(), Py_EQ, "False"},  // Python's own fallback
        {a.get(), five.get(), Py_NE, "True"},
        {a.get(), b.get(), Py_LT,
         "TypeError: '<' not supported between instances of 'inkmere_test.Wrapped' and 'inkmere_test.Wrapped'"},
        // Without a call into .NET, which would refuse the null handle.
        {loose.get(), loose.get(), Py_EQ, "True"},
        // None reaches .NET as a null reference: the unbound instance's
        // null handle is refused there.
        {loose.get(), Py_None, Py_EQ, kNullReference},
        {loose.get(), a.get(), Py_NE, kNullReference},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(PyObject_RichCompare(c.left, c.right, c.op)), c.result) << "op " << c.op;
    }

    Py_hash_t hash = PyObject_Hash(a.get());
    // Python reserves -1 from a hash function for failure, so a good hash must never be that
    // value; the unbound instance below shows the failing side.
    EXPECT_NE(hash, -1) << take_error();
    // Equal objects must hash alike, or a dict would miss a key looked up through a second handle.
    EXPECT_EQ(PyObject_Hash(b.get()), hash);
    EXPECT_EQ(PyObject_Hash(loose.get()), -1);
    EXPECT_EQ(take_error(), kNullReference);
}

TEST_F(SlotsTest, ConstructorReprAndMethods) {
    Ref type = Ref::borrow(reinterpret_cast<PyObject*>(&WrappedType));
    EXPECT_EQ(outcome(PyObject_CallObject(type.get(), nullptr)), "TypeError: type has no available constructor");
    EXPECT_EQ(outcome(PyObject_CallMethod(type.get(), "_mirvex_asserttp", nullptr)), "True");

    Ref bound = wrapped(new_handle("Ardvel.Test.Thing"));
    Ref text(PyObject_Repr(bound.get()));
    EXPECT_EQ(text_of(text.get()), "Ardvel.Test.Thing");

    Ref type_object(PyObject_CallMethod(bound.get(), "get_type", nullptr));
    ASSERT_TRUE(type_object) << take_error();
    EXPECT_STREQ(Py_TYPE(type_object.get())->tp_name, "ardvel.tolvane.Type");
    // Borrowed from type_object, which frees it on deallocation, so it is usable only while that
    // Ref lives.
    NetHandle type_handle = as_wrapper(type_object.get())->handle;
    EXPECT_TRUE(is_live(type_handle));
    EXPECT_EQ(outcome(repr_of_handle(type_object.get(), type_handle)), "'System.RuntimeType'");

    Ref loose = unbound();
    EXPECT_EQ(outcome(PyObject_CallMethod(loose.get(), "get_type", nullptr)), kNullReference);
    EXPECT_EQ(outcome(PyObject_Repr(loose.get())), kNullReference);
}

TEST_F(SlotsTest, ReprUnderAPendingExceptionKeepsIt) {
    // The hook stores the object and the message as text, so the list does not keep the exceptions
    // themselves alive. It replaces a process-wide setting, hence the restore at the end.
    Ref hook = run("import sys\nseen = []\nsys.unraisablehook = lambda u: seen.append((u.object, str(u.exc_value)))\n");
    ASSERT_TRUE(hook);
    Ref bound = wrapped(new_handle("Ardvel.Test.Thing"));
    Ref loose = unbound();

    PyErr_SetString(PyExc_ValueError, "first");
    // Called directly and not through PyObject_Repr, which in debug builds of Python asserts that
    // no exception is pending.
    Ref text(wrapper_repr(bound.get()));
    EXPECT_EQ(text_of(text.get()), "Ardvel.Test.Thing");
    // Two errors meet here. The null reference goes to the unraisable hook, the result is null,
    // and the ValueError stays pending for the caller.
    EXPECT_EQ(wrapper_repr(loose.get()), nullptr);
    EXPECT_EQ(take_error(), "ValueError: first");

    // Exactly one entry is expected: the successful repr of the bound instance reports nothing.
    Ref seen(PyObject_Repr(PyDict_GetItemString(hook.get(), "seen")));
    EXPECT_EQ(text_of(seen.get()),
              "[('FormatCallbackException', 'Proxy error(System.NullReferenceException): Object reference not set "
              "to an instance of an object.')]");
    Ref restore = run("import sys\nsys.unraisablehook = sys.__unraisablehook__\n");
}

// .NET code that runs while the handle is freed reads (and so clears) the
// pending error; the exception in flight must survive it.
TEST_F(SlotsTest, DeallocationKeepsAPendingException) {
    NetHandle handle = control<void* (*)()>("standin_new_error_reading_handle")();
    Ref bound = wrapped(handle);
    Ref error = eval("ValueError('in flight')");
    // Setting an existing instance, not a type and a message, gives the last check one object to
    // compare by identity.
    PyErr_SetObject(PyExc_ValueError, error.get());
    bound.reset();
    EXPECT_FALSE(is_live(handle));
    PendingError pending;
    // Fetching also clears the error, so the test does not end with it pending. Normalizing makes
    // sure value is an exception instance before the pointers are compared.
    pending.fetch();
    pending.normalize();
    EXPECT_EQ(pending.value, error.get()) << "the same exception, untouched";
}

}  // namespace
}  // namespace inkmere::testing
