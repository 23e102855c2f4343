// The static-property and mixed-method descriptors on an owner type of the
// test's own, as a registrar installs them.
#include "tests/cpp_embedded/embedded.h"

#include "runtime/descriptors/descriptors.h"

namespace inkmere::testing {
namespace {

using namespace inkmere::runtime;

// Written by static_value and read by the tests. It outlives a single test, so a test that counts
// calls resets it first.
int getter_calls = 0;
// Starts as a non-null marker that is never dereferenced, so finding nullptr later proves that the
// getter ran and was given no instance.
PyObject* getter_instance = reinterpret_cast<PyObject*>(1);

PyObject* static_value(PyObject* self, void*) {
    ++getter_calls;
    getter_instance = self;
    return PyUnicode_FromString("static value");
}

// Stands for a getter that raises, to show that its error reaches the caller unchanged.
PyObject* failing_getter(PyObject*, void*) {
    PyErr_SetString(PyExc_LookupError, "from the getter");
    return nullptr;
}

// Returns what it was called with, so a Python expression can check it. Null self and kwargs are
// replaced by None because the "O" format fails on a null pointer.
PyObject* run_static(PyObject* self, PyObject* args, PyObject* kwargs) {
    return Py_BuildValue("(sOOO)", "static", self != nullptr ? self : Py_None, args,
                         kwargs != nullptr ? kwargs : Py_None);
}

// METH_NOARGS passes a second argument that carries nothing, so just the instance is returned.
PyObject* run_instance(PyObject* self, PyObject*) { return Py_BuildValue("(sO)", "instance", self); }

// These rows have static storage, so the pointers given to the descriptors stay valid as long as
// the descriptors exist. A null doc is expected to read as None, and a null setter leaves the
// attribute read-only.
const PyGetSetDef kValueRow = {"CELL_CHAR", static_value, nullptr, nullptr, nullptr};
const PyGetSetDef kFailingRow = {"failing", failing_getter, nullptr, "documented", nullptr};
// The function takes three arguments while PyCFunction takes two, so it is cast through void
// (*)(), which avoids a warning about mismatched function types. METH_KEYWORDS makes the
// interpreter call it with the third argument again.
const PyMethodDef kStaticRow = {"execute", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(run_static)),
                                METH_VARARGS | METH_KEYWORDS | METH_STATIC, nullptr};
// Has the same name as the static row but its own doc, and this doc is the one the mixed
// descriptor must show.
const PyMethodDef kInstanceRow = {"execute", run_instance, METH_NOARGS, "runs this one"};

// The base-type flag lets the tests derive Sub. tp_new is set explicitly because a static type
// deriving directly from object does not inherit it, and Owner() would then be refused.
PyTypeObject OwnerType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "ardvel.inkmere.lowcode.MailMerger",
    .tp_basicsize = sizeof(PyObject),
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
    .tp_new = PyType_GenericNew,
};

// The types and the names in __main__ are set up once and shared by the tests of this fixture, so
// a test that changed Owner would affect the later ones.
class DescriptorTest : public Embedded {
protected:
    // The order matters: the descriptor types must be ready before instances of them are made, and
    // OwnerType must be ready before its tp_dict is used.
    static void SetUpTestSuite() {
        ASSERT_EQ(PyType_Ready(&FieldDescrType), 0);
        ASSERT_EQ(PyType_Ready(&MixMethodDescrType), 0);
        ASSERT_EQ(PyType_Ready(&OwnerType), 0);
        PyObject* dict = OwnerType.tp_dict;
        Ref value(new_field_descr(&OwnerType, &kValueRow));
        Ref failing(new_field_descr(&OwnerType, &kFailingRow));
        Ref mixed(new_mix_method_descr(&OwnerType, &kStaticRow, &kInstanceRow));
        ASSERT_TRUE(value && failing && mixed);
        // The dictionary takes its own reference, so the Ref objects can drop theirs when the
        // function ends.
        ASSERT_EQ(PyDict_SetItemString(dict, "CELL_CHAR", value.get()), 0);
        ASSERT_EQ(PyDict_SetItemString(dict, "failing", failing.get()), 0);
        ASSERT_EQ(PyDict_SetItemString(dict, "execute", mixed.get()), 0);
        // The entries were written straight into the type's dictionary, past its attribute
        // assignment, so the interpreter's lookup cache has to be told.
        PyType_Modified(&OwnerType);
        // eval() works in __main__, so the type has to be bound there under the name the
        // expressions use.
        ASSERT_EQ(PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "Owner",
                                       reinterpret_cast<PyObject*>(&OwnerType)),
                  0);
        // eval() takes expressions only, so the statements go through exec. The doubled
        // backslashes leave \n for Python to turn into line breaks.
        ASSERT_TRUE(eval("exec('class Sub(Owner): pass\\nsub = Sub()\\nowner = Owner()')").get() != nullptr);
    }

    // Gives the repr of the result, or the error text if evaluation fails, so one string
    // comparison serves for both outcomes. Strings therefore appear with their quotes.
    std::string value(const std::string& expression) {
        Ref r = eval(expression);
        if (!r) return take_error();
        Ref text(PyObject_Repr(r.get()));
        return text_of(text.get());
    }
};

TEST_F(DescriptorTest, FieldAnswersOnTheClassAndItsInstancesWithoutAnInstance) {
    getter_calls = 0;
    EXPECT_EQ(value("Owner.CELL_CHAR"), "'static value'");
    EXPECT_EQ(value("owner.CELL_CHAR"), "'static value'");
    EXPECT_EQ(value("sub.CELL_CHAR"), "'static value'");
    EXPECT_EQ(getter_calls, 3);
    // The last read went through an instance of a subclass, and still the getter received null
    // instead of that instance.
    EXPECT_EQ(getter_instance, nullptr);
    EXPECT_EQ(value("Owner.failing"), "LookupError: from the getter");
}

// The field does not compare its arguments with the owner: int and 5 have nothing to do with Owner
// and still get the value. Only a second argument that is not a type is refused.
TEST_F(DescriptorTest, FieldGetNeedsAType) {
    const char* d = "Owner.__dict__['CELL_CHAR']";
    EXPECT_EQ(value(std::string(d) + ".__get__(None, int)"), "'static value'");
    EXPECT_EQ(value(std::string(d) + ".__get__(5)"), "'static value'");
    EXPECT_EQ(value(std::string(d) + ".__get__(None, 5)"),
              "TypeError: descriptor 'CELL_CHAR' needs a type, not 'int', as arg 2");
}

TEST_F(DescriptorTest, FieldReprDocAndReadOnly) {
    EXPECT_EQ(value("repr(Owner.__dict__['CELL_CHAR'])"),
              "\"<attribute 'CELL_CHAR' of 'ardvel.inkmere.lowcode.MailMerger' objects>\"");
    EXPECT_EQ(value("Owner.__dict__['CELL_CHAR'].__doc__"), "None");
    EXPECT_EQ(value("Owner.__dict__['failing'].__doc__"), "'documented'");
    EXPECT_EQ(value("type(Owner.__dict__['CELL_CHAR']).__name__"), "'_FieldDescrType'");
    // Assignment is a statement and cannot go through eval(), so a small function does it. `ns`
    // must stay alive because `assign` is borrowed from it.
    Ref ns = run("def assign(o):\n    o.CELL_CHAR = 1\n");
    PyObject* assign = PyDict_GetItemString(ns.get(), "assign");
    Ref owner = eval("owner");
    EXPECT_FALSE(Ref(PyObject_CallFunctionObjArgs(assign, owner.get(), nullptr)));
    // Just the type is checked, as the wording of the message belongs to the interpreter.
    EXPECT_EQ(take_error().rfind("AttributeError: ", 0), 0u);
}

// Read on the class, the descriptor returns the same static function object each time; read on an
// instance, it builds a new bound one. Hence `is` holds for the first and fails for the second.
TEST_F(DescriptorTest, MixedMethodIsStaticOnTheClassAndBoundOnInstances) {
    EXPECT_EQ(value("Owner.execute(1, k=2)"), "('static', None, (1,), {'k': 2})");
    EXPECT_EQ(value("Owner.execute is Owner.execute"), "True");
    EXPECT_EQ(value("type(Owner.execute).__name__"), "'builtin_function_or_method'");
    EXPECT_EQ(value("owner.execute() == ('instance', owner)"), "True");
    EXPECT_EQ(value("sub.execute()[1] is sub"), "True");
    EXPECT_EQ(value("owner.execute is owner.execute"), "False");
    EXPECT_EQ(value("owner.execute.__self__ is owner"), "True");
    // The name in front of execute() can differ between Python versions, so the start and the core
    // of the message are checked separately.
    std::string refused = value("owner.execute(1)");
    EXPECT_EQ(refused.rfind("TypeError: ", 0), 0u) << refused;
    EXPECT_NE(refused.find("execute() takes no arguments (1 given)"), std::string::npos) << refused;
}

// An instance must belong to the owner type, unlike for the field descriptor. With None as the
// instance any type will do, so __get__(None, int) still returns the static function.
TEST_F(DescriptorTest, MixedMethodGetRefusesForeignInstancesAndNonTypes) {
    const char* d = "Owner.__dict__['execute']";
    EXPECT_EQ(value(std::string(d) + ".__get__(5, int)"),
              "TypeError: descriptor 'execute' for 'ardvel.inkmere.lowcode.MailMerger' objects doesn't apply to a "
              "'int' object");
    EXPECT_EQ(value(std::string(d) + ".__get__(None, 5)"),
              "TypeError: descriptor 'execute' needs a type, not 'int', as arg 2");
    EXPECT_EQ(value(std::string(d) + ".__get__(None, int) is Owner.execute"), "True");
    EXPECT_EQ(value("repr(" + std::string(d) + ")"),
              "\"<method 'execute' of 'ardvel.inkmere.lowcode.MailMerger' objects>\"");
    EXPECT_EQ(value(std::string(d) + ".__doc__"), "'runs this one'");
}

TEST_F(DescriptorTest, DescriptorsHoldTheirOwnerAndAreNotInstantiable) {
    // A heap owner, whose count moves (static types are immortal from 3.12 on).
    Ref owner = eval("type('HeapOwner', (), {})");
    ASSERT_TRUE(owner);
    auto* type = reinterpret_cast<PyTypeObject*>(owner.get());
    Py_ssize_t refs = Py_REFCNT(owner.get());
    {
        // The inner block ends both descriptors' lives before the count is read again: two more
        // references while they exist, the old count afterwards.
        Ref field(new_field_descr(type, &kValueRow));
        Ref mixed(new_mix_method_descr(type, &kStaticRow, &kInstanceRow));
        // A descriptor refers to its owner, and the owner's dictionary refers to the descriptor
        // once it is installed. The garbage collector must be able to see that cycle to free a
        // heap type.
        EXPECT_TRUE(PyObject_IS_GC(field.get()) && PyObject_IS_GC(mixed.get()));
        EXPECT_EQ(Py_REFCNT(owner.get()), refs + 2);
    }
    EXPECT_EQ(Py_REFCNT(owner.get()), refs);
    EXPECT_EQ(value("type(Owner.__dict__['execute'])('x')"),
              "TypeError: cannot create 'ardvel.inkmere._MixMethodDescrType' instances");
}

}  // namespace
}  // namespace inkmere::testing
