#include "tests/cpp_embedded/embedded.h"

#include "module/names/generated_names.h"
#include "runtime/names/interned_names.h"

namespace inkmere::testing {

Ref run(const std::string& code) {
    Ref globals(PyDict_New());
    if (!globals) return Ref();
    if (PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()) < 0) return Ref();
    Ref result(PyRun_String(code.c_str(), Py_file_input, globals.get(), globals.get()));
    if (!result) {
        PyErr_Print();
        return Ref();
    }
    return globals;
}

Ref eval(const std::string& expression) {
    PyObject* main_dict = PyModule_GetDict(PyImport_AddModule("__main__"));
    return Ref(PyRun_String(expression.c_str(), Py_eval_input, main_dict, main_dict));
}

std::string text_of(PyObject* str) {
    if (str == nullptr || !PyUnicode_Check(str)) return "<not a str>";
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(str, &size);
    if (utf8 == nullptr) {
        PyErr_Clear();
        return "<not UTF-8>";
    }
    return std::string(utf8, static_cast<size_t>(size));
}

std::string describe(PyObject* exception) {
    Ref message(PyObject_Str(exception));
    if (!message) PyErr_Clear();
    return std::string(Py_TYPE(exception)->tp_name) + ": " + (message ? text_of(message.get()) : "<no str>");
}

std::string take_error() {
    if (!PyErr_Occurred()) return "";
    runtime::PendingError error;
    error.fetch();
    error.normalize();
    return describe(error.value);
}

}  // namespace inkmere::testing

extern "C" PyObject* PyInit_inkmere();

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // `import ardvel.inkmere` gives the module linked into this binary, so the
    // runtime the tests call is the one that started the host.
    if (PyImport_AppendInittab("ardvel.inkmere", PyInit_inkmere) < 0) return 2;
    Py_Initialize();
    if (!inkmere::runtime::intern_runtime_names() || !inkmere::module::intern_generated_names()) {
        PyErr_Print();
        return 2;
    }
    int rc = RUN_ALL_TESTS();
    // The interpreter is left running: the host and the loaded stand-in are
    // process-wide and end with the process.
    return rc;
}
