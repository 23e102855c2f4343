// The registrars on a bound-like type of the test's own: static properties
// and mixed methods land in the type's own dictionary, in order, and a store
// that fails names the type and the member.
#include "tests/cpp_embedded/embedded.h"

#include "module/startup/registrars.h"
#include "runtime/descriptors/descriptors.h"

namespace inkmere::testing {
namespace {

using namespace inkmere::runtime;

// Drives the two registrars on a bare static type instead of a bound class. SetUpTestSuite readies
// the descriptor types and the type itself, registers the properties and then the mixed method,
// and publishes the type in `__main__`, where `eval` looks names up. The tests then read the
// result back through Python expressions or call a registrar directly. The type is static and
// shared by the tests, so a test that alters it must put it back.
PyObject* product(PyObject*, void*) { return PyUnicode_FromString("product"); }
PyObject* version(PyObject*, void*) { return PyUnicode_FromString("26.10"); }
PyObject* run_static(PyObject*, PyObject* args, PyObject*) { return Py_BuildValue("(sO)", "static", args); }
PyObject* run_instance(PyObject* self, PyObject*) { return Py_BuildValue("(sO)", "instance", self); }

const PyGetSetDef kProperties[] = {
    {"product", product, nullptr, nullptr, nullptr},
    {"version", version, nullptr, nullptr, nullptr},
};
const PyMethodDef kStaticRow = {"execute", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(run_static)),
                                METH_VARARGS | METH_KEYWORDS | METH_STATIC, nullptr};
const PyMethodDef kInstanceRow = {"execute", run_instance, METH_NOARGS, nullptr};
const module::MixedMethod kMixed[] = {{&kStaticRow, &kInstanceRow}};

// tp_new has to be set: a static type directly under object does not inherit it, and `Registrar()`
// would raise TypeError.
PyTypeObject RegistrarType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "inkmere_test.Registrar",
    .tp_basicsize = sizeof(PyObject),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_new = PyType_GenericNew,
};

class RegistrarTest : public Embedded {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(PyType_Ready(&FieldDescrType), 0);
        ASSERT_EQ(PyType_Ready(&MixMethodDescrType), 0);
        ASSERT_EQ(PyType_Ready(&RegistrarType), 0);
        // PyType_Ready comes first because it creates the tp_dict the registrars store into.
        ASSERT_EQ(module::register_static_properties(&RegistrarType, kProperties, 2), 0) << take_error();
        ASSERT_EQ(module::register_mixed_methods(&RegistrarType, kMixed, 1), 0) << take_error();
        ASSERT_EQ(PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "Registrar",
                                       reinterpret_cast<PyObject*>(&RegistrarType)),
                  0);
    }

    std::string value(const std::string& expression) {
        Ref r = eval(expression);
        if (!r) return take_error();
        Ref text(PyObject_Repr(r.get()));
        return text_of(text.get());
    }
};

TEST_F(RegistrarTest, DescriptorsLandInTheOwnDictionaryInOrder) {
    EXPECT_EQ(value("[k for k in Registrar.__dict__ if k in ('product', 'version', 'execute')]"),
              "['product', 'version', 'execute']");
    // Read through `__dict__`, since `Registrar.version` would run the descriptor and give a str.
    EXPECT_EQ(value("type(Registrar.__dict__['version']).__name__"), "'_FieldDescrType'");
    EXPECT_EQ(value("type(Registrar.__dict__['execute']).__name__"), "'_MixMethodDescrType'");
    EXPECT_EQ(value("(Registrar.product, Registrar().version)"), "('product', '26.10')");
    EXPECT_EQ(value("Registrar.execute(1)"), "('static', (1,))");
    // Only item 0 is compared: item 1 is the instance, whose repr holds an address.
    EXPECT_EQ(value("Registrar().execute()[0]"), "'instance'");
}

TEST_F(RegistrarTest, AFailedStoreNamesTheTypeAndTheMember) {
    // A dictionary that refuses the store: the type's own, swapped for a list.
    PyObject* dict = RegistrarType.tp_dict;
    RegistrarType.tp_dict = PyList_New(0);
    int rc = module::register_static_properties(&RegistrarType, kProperties + 1, 1);
    Py_DECREF(RegistrarType.tp_dict);
    // The original dictionary goes back before any check, as attribute lookups on the type need
    // it. Its reference was never dropped, so none is taken here.
    RegistrarType.tp_dict = dict;
    EXPECT_EQ(rc, -1);
    PendingError error;
    error.fetch();
    error.normalize();
    ASSERT_NE(error.value, nullptr);
    EXPECT_EQ(describe(error.value), "ImportError: Type initialization internal error (-1020) <inkmere_test.Registrar,version>");
    // The dictionary API raises SystemError when handed a list; the registrar keeps that as the
    // cause of its ImportError.
    Ref cause(PyException_GetCause(error.value));
    ASSERT_TRUE(cause);
    EXPECT_EQ(std::string(Py_TYPE(cause.get())->tp_name), "SystemError");
}

}  // namespace
}  // namespace inkmere::testing
