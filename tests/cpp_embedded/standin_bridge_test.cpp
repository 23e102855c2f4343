// The exception bridges as .NET reaches them: the built package is imported
// from its tree, and the stand-in interop assembly that the host loaded calls
// the registered callbacks.
#include "tests/cpp_embedded/embedded.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace inkmere::testing {
namespace {

using FormatFn = int32_t (*)(char*, int32_t);
using RaiseFn = void (*)(const char*, const char*);

// Drives both error directions through two functions of the interop library, looked up by name.
// SetUp imports the package first, since the lookup only finds a library that is already in the
// process.
class StandinBridgeTest : public Embedded {
protected:
    void SetUp() override {
        Ref package(PyImport_ImportModule("ardvel.inkmere"));
        ASSERT_TRUE(package) << take_error();
        const char* root = std::getenv("INKMERE_STANDIN_ROOT");
        ASSERT_NE(root, nullptr);
        std::string path = std::string(root) + "/assemblies/inkmere/WrpInterop.Ardvel.Inkmere.so";
        // RTLD_NOLOAD loads nothing: it yields null unless the import already brought the library
        // in. Success still adds a reference, which TearDown gives back.
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle_, nullptr) << "the host loaded the interop assembly: " << dlerror();
        format_ = reinterpret_cast<FormatFn>(dlsym(handle_, "standin_format_pending_error"));
        raise_ = reinterpret_cast<RaiseFn>(dlsym(handle_, "standin_raise_net_exception"));
        ASSERT_TRUE(format_ && raise_);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when the handle may still be null.
        if (handle_ != nullptr) dlclose(handle_);
        Embedded::TearDown();
    }

    void* handle_ = nullptr;
    FormatFn format_ = nullptr;
    RaiseFn raise_ = nullptr;
};

TEST_F(StandinBridgeTest, NetExceptionsArriveAsProxyErrors) {
    raise_("System.InvalidOperationException", "not now");
    EXPECT_EQ(take_error(), "RuntimeError: Proxy error(System.InvalidOperationException): not now");
    // Null for the type and the message is valid input, and each is replaced by a placeholder.
    raise_(nullptr, nullptr);
    EXPECT_EQ(take_error(), "RuntimeError: Proxy error(<unknown>): <unknown>");
}

TEST_F(StandinBridgeTest, PendingErrorsReachNetAsText) {
    char buffer[4096];
    // With no Python error pending the answer is -1, so 0 below means that text was written.
    EXPECT_EQ(format_(buffer, sizeof buffer), -1);

    Ref ns = run("def f():\n    raise ValueError('boom')\ntry:\n    f()\nexcept ValueError as e:\n    error = e\n");
    ASSERT_TRUE(ns);
    PyObject* error = PyDict_GetItemString(ns.get(), "error");
    // PyErr_Restore takes over all three references. The dictionary only lends the error, so it
    // needs a new one, while PyException_GetTraceback already returns its own.
    PyErr_Restore(runtime::new_ref(PyExc_ValueError), runtime::new_ref(error), PyException_GetTraceback(error));
    ASSERT_EQ(format_(buffer, sizeof buffer), 0);
    EXPECT_FALSE(PyErr_Occurred());
    std::string text(buffer);
    EXPECT_EQ(text.rfind("Traceback (most recent call last):\n", 0), 0u) << text;
    EXPECT_NE(text.find("ValueError: boom\n"), std::string::npos) << text;

    // An error set from C has no traceback, so the text is the last line alone.
    PyErr_SetString(PyExc_KeyError, "k");
    ASSERT_EQ(format_(buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), "KeyError: 'k'\n");
}

}  // namespace
}  // namespace inkmere::testing
