// Chained errors, the start-up raisers, the arity check, the readiness check
// and the two exception bridges called directly.
#include "tests/cpp_embedded/embedded.h"

#include "runtime/errors/errors.h"
#include "runtime/state/type_state.h"

#include <string_view>

namespace inkmere::testing {
namespace {

using namespace inkmere::runtime;

// Sets the error raised by `code` (a Python statement) on the indicator,
// with its traceback.
void set_error_from(const std::string& code) {
    // The code is raised inside f(), so the traceback has a frame with a known name. The exception
    // is copied to `error` because Python deletes `e` when the except block ends. `code` is pasted
    // in after one indent, so it has to fit on a single line.
    Ref ns = run("def f():\n    " + code + "\ntry:\n    f()\nexcept BaseException as e:\n    error = e\n");
    ASSERT_TRUE(ns);
    PyObject* error = PyDict_GetItemString(ns.get(), "error");
    ASSERT_NE(error, nullptr);
    // PyErr_Restore takes over all three references. Type and value are borrowed here and need new
    // ones, while PyException_GetTraceback already returns one of its own.
    PyErr_Restore(new_ref(reinterpret_cast<PyObject*>(Py_TYPE(error))), new_ref(error),
                  PyException_GetTraceback(error));
}

// Takes the pending error off the indicator and normalizes it, so that `value` is a real exception
// object whose attributes can be read, and TearDown finds nothing pending.
struct Taken {
    PendingError error;
    Taken() {
        error.fetch();
        error.normalize();
    }
    Ref attribute(const char* name) const { return Ref(PyObject_GetAttrString(error.value, name)); }
};

using ChainTest = Embedded;

TEST_F(ChainTest, PendingErrorBecomesCauseAndContextWithItsTraceback) {
    set_error_from("raise ValueError('a')");
    PyObject* traceback_before = nullptr;
    {
        // Lifts the error off just to note its traceback and then puts it back. The noted pointer
        // owns no reference; the exception keeps the object alive.
        PendingError peek;
        peek.fetch();
        traceback_before = peek.traceback;
        peek.restore();
    }
    raise_chained(PyExc_TypeError, "%s", "b");
    Taken taken;
    ASSERT_TRUE(PyErr_GivenExceptionMatches(taken.error.type, PyExc_TypeError));
    EXPECT_EQ(describe(taken.error.value), "TypeError: b");
    Ref cause = taken.attribute("__cause__");
    Ref context = taken.attribute("__context__");
    EXPECT_EQ(describe(cause.get()), "ValueError: a");
    // Cause and context are one and the same object, as with "raise ... from" inside an except
    // block.
    EXPECT_EQ(cause.get(), context.get());
    // Setting a cause also suppresses the context, so a printed traceback shows the earlier error
    // once.
    EXPECT_EQ(taken.attribute("__suppress_context__").get(), Py_True);
    Ref cause_traceback = Ref(PyException_GetTraceback(cause.get()));
    EXPECT_EQ(cause_traceback.get(), traceback_before);
}

TEST_F(ChainTest, NothingPendingRaisesAlone) {
    raise_chained(PyExc_TypeError, "b %d", 7);
    Taken taken;
    EXPECT_EQ(describe(taken.error.value), "TypeError: b 7");
    EXPECT_EQ(taken.attribute("__cause__").get(), Py_None);
    EXPECT_EQ(taken.attribute("__context__").get(), Py_None);
}

TEST_F(ChainTest, StartUpRaisersFormatTheirTexts) {
    // The raisers take different arguments, so each row wraps its call in a lambda without
    // captures, which converts to a plain function pointer.
    struct Case {
        void (*raise)();
        const char* text;
    } cases[] = {
        {[] { raise_module_load_error("ardvel.inkmere", -1009); },
         "One or more errors occurred while loading the module 'ardvel.inkmere' (-1009)"},
        {[] { raise_module_init_error(-1003, "ardvel.inkmere"); },
         "Module initialization internal error (-1003) <ardvel.inkmere>"},
        {[] { raise_module_init_error_at(-1002, "ardvel.inkmere", "ardvel.inkmere.saving"); },
         "Module initialization internal error (-1002) <ardvel.inkmere,ardvel.inkmere.saving>"},
        {[] { raise_type_init_error(-1015, "ardvel.inkmere.Node"); },
         "Type initialization internal error (-1015) <ardvel.inkmere.Node>"},
        {[] { raise_type_init_error_at(-1020, "ardvel.inkmere.Node", "x"); },
         "Type initialization internal error (-1020) <ardvel.inkmere.Node,x>"},
        {[] { raise_capsule_import_error("ardvel.sindle._C_APIF"); },
         "can't import capsule 'ardvel.sindle._C_APIF'"},
    };
    for (const Case& c : cases) {
        c.raise();
        EXPECT_EQ(take_error(), std::string("ImportError: ") + c.text);
    }
    // Each chains onto a pending error.
    PyErr_SetString(PyExc_KeyError, "k");
    raise_module_load_error("ardvel.inkmere", -1007);
    Taken taken;
    EXPECT_EQ(describe(taken.attribute("__cause__").get()), "KeyError: 'k'");
}

TEST_F(ChainTest, ArgCountNamesTheLimit) {
    // "exactly" is used when both limits are equal, otherwise "at least" or "at most" for the
    // limit that was broken. The plural follows the limit and not the number given: 3 given with a
    // maximum of 1 still says "1 argument". A null name becomes "function".
    struct Case {
        Py_ssize_t given;
        const char* name;
        Py_ssize_t minimum, maximum;
        const char* text;  // null: no error
    } cases[] = {
        {1, "pop", 0, 1, nullptr},
        {0, "pop", 0, 1, nullptr},
        {3, "pop", 0, 1, "TypeError: pop() takes at most 1 argument (3 given)"},
        {2, "read", 0, 1, "TypeError: read() takes at most 1 argument (2 given)"},
        {0, nullptr, 1, 1, "TypeError: function takes exactly 1 argument (0 given)"},
        {0, "x", 2, 5, "TypeError: x() takes at least 2 arguments (0 given)"},
        {6, "x", 2, 5, "TypeError: x() takes at most 5 arguments (6 given)"},
    };
    for (const Case& c : cases) {
        // The function returns true when it has set an error, so a caller leaves on true.
        EXPECT_EQ(check_arg_count(c.given, c.name, c.minimum, c.maximum), c.text != nullptr);
        EXPECT_EQ(take_error(), c.text != nullptr ? c.text : "");
    }
}

TEST_F(ChainTest, TypeStateCheck) {
    // A default state counts as ready: the check returns false and sets no error.
    host::TypeState ready;
    EXPECT_FALSE(check_type_state(ready));
    EXPECT_EQ(take_error(), "");

    host::TypeState own{true, false, "table failed"};
    EXPECT_TRUE(check_type_state(own));
    EXPECT_EQ(take_error(), "TypeError: table failed");

    // The second flag says that the fault lies in a type this one refers to. The stored message
    // then becomes the cause, under a general TypeError.
    host::TypeState referenced{true, true, "base failed"};
    EXPECT_TRUE(check_type_state(referenced));
    Taken taken;
    EXPECT_EQ(describe(taken.error.value), "TypeError: one or more refereced type is not initialized");
    EXPECT_EQ(describe(taken.attribute("__cause__").get()), "TypeError: base failed");
}

// ---- the bridges ------------------------------------------------------------

using BridgeTest = Embedded;

TEST_F(BridgeTest, ProxyErrorReplacesAPendingOne) {
    // Null stands for a part that could not be obtained, and each part falls back to <unknown> on
    // its own.
    raise_proxy_error(nullptr, nullptr);
    EXPECT_EQ(take_error(), "RuntimeError: Proxy error(<unknown>): <unknown>");

    PyErr_SetString(PyExc_KeyError, "pending");
    raise_proxy_error(PyUnicode_FromString("System.IO.IOException"), PyUnicode_FromString("disk full"));
    Taken taken;
    EXPECT_EQ(describe(taken.error.value), "RuntimeError: Proxy error(System.IO.IOException): disk full");
    // The KeyError is dropped and not chained, which is the difference from raise_chained.
    EXPECT_EQ(taken.attribute("__cause__").get(), Py_None);

    raise_proxy_error(PyUnicode_FromString("T"), nullptr);
    EXPECT_EQ(take_error(), "RuntimeError: Proxy error(T): <unknown>");
}

// Formats the pending error; the text ("" when none) and the result.
std::pair<int32_t, std::string> format() {
    PyObject* owner = nullptr;
    // The -7 values are markers: if they are still there after a failure, the view was not
    // written.
    contract::PyStrView view{-7, -7, nullptr};
    int32_t result = format_pending_error(&owner, &view);
    EXPECT_FALSE(PyErr_Occurred()) << "the indicator is clear after the call";
    if (result != 0) {
        EXPECT_EQ(owner, nullptr);
        EXPECT_EQ(view.length, -7) << "nothing is written on failure";
        return {result, ""};
    }
    // On success the caller owns the string, and Ref releases it. The view points into that
    // string's own buffer, so it is valid only while the owner lives, and its length counts code
    // points, not bytes.
    Ref text(owner);
    EXPECT_EQ(view.length, PyUnicode_GET_LENGTH(owner));
    EXPECT_EQ(view.data, PyUnicode_DATA(owner));
    return {result, text_of(owner)};
}

// Captures what reaches the unraisable hook while it lives.
class UnraisableLog {
public:
    // The hook keeps the object and the name of the exception type but not the exception itself,
    // which would stay alive along with its frames.
    UnraisableLog() {
        ns_ = run(
            "import sys\n"
            "seen = []\n"
            "old = sys.unraisablehook\n"
            "sys.unraisablehook = lambda u: seen.append((u.object, type(u.exc_value).__name__))\n");
    }
    // Runs in the namespace of the constructor, because the original hook is stored there as
    // `old`.
    ~UnraisableLog() { run_in("sys.unraisablehook = old\n"); }
    std::string seen() {
        Ref text(PyObject_Repr(PyDict_GetItemString(ns_.get(), "seen")));
        return text_of(text.get());
    }

private:
    void run_in(const char* code) {
        Ref r(PyRun_String(code, Py_file_input, ns_.get(), ns_.get()));
        if (!r) PyErr_Print();
    }
    Ref ns_;
};

// Replaces attributes of a module for the life of the object.
class Patch {
public:
    // Set-up and undo run in separate fresh namespaces, so the set-up must leave the original
    // where the undo can find it, on the module or in sys.modules, and not in a local name.
    Patch(const std::string& setup, const std::string& undo) : undo_(undo) { EXPECT_TRUE(run(setup)); }
    ~Patch() { EXPECT_TRUE(run(undo_)); }

private:
    std::string undo_;
};

TEST_F(BridgeTest, FormatWithNothingPendingTouchesNothing) {
    EXPECT_EQ(format(), std::make_pair(-1, std::string()));
}

TEST_F(BridgeTest, FormatUsesTracebackModule) {
    set_error_from("raise ValueError('boom')");
    auto [rc, text] = format();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(text.rfind("Traceback (most recent call last):\n", 0), 0u) << text;
    EXPECT_NE(text.find("in f\n"), std::string::npos) << text;
    EXPECT_TRUE(std::string_view(text).ends_with("\nValueError: boom\n")) << text;

    // Without a traceback the header line is left out and just the last line remains, still with
    // its newline.
    PyErr_SetString(PyExc_ValueError, "boom");  // from C: no traceback
    EXPECT_EQ(format(), std::make_pair(0, std::string("ValueError: boom\n")));

    // PyErr_SetObject takes its own reference, so the temporary may go. The accented letters check
    // that the text survives as Unicode, and the quotes come from KeyError, which shows the repr
    // of its key.
    PyErr_SetObject(PyExc_KeyError, Ref(PyUnicode_FromString("\xc3\xa9t\xc3\xa9")).get());
    EXPECT_EQ(format(), std::make_pair(0, std::string("KeyError: '\xc3\xa9t\xc3\xa9'\n")));
}

TEST_F(BridgeTest, FormatFallsBackWhenTracebackCannotBeImported) {
    // Declared before the patch and so destroyed after it: the import is repaired while the hook
    // is still in place. The other tests with both objects keep this order.
    UnraisableLog log;
    // None in sys.modules makes the import statement raise ModuleNotFoundError, even though the
    // module exists.
    Patch patch("import sys\nsys.modules['__saved_traceback'] = sys.modules.get('traceback')\n"
                "sys.modules['traceback'] = None\n",
                "import sys\nsys.modules['traceback'] = sys.modules.pop('__saved_traceback')\n");

    PyErr_SetString(PyExc_ValueError, "boom");
    // The fallback text has no newline at the end, which sets it apart from what the traceback
    // module produces. The failed import is not lost but goes to the unraisable hook.
    EXPECT_EQ(format(), std::make_pair(0, std::string("ValueError: boom")));
    EXPECT_EQ(log.seen(), "[('FormatCallbackException', 'ModuleNotFoundError')]");

    set_error_from("raise ValueError('boom')");
    auto [rc, text] = format();
    EXPECT_EQ(rc, 0);
    // The fallback appends the repr of the traceback object on a second line. Its address changes
    // from run to run, so only the beginning is compared.
    EXPECT_EQ(text.rfind("ValueError: boom\n<traceback object at 0x", 0), 0u) << text;
}

TEST_F(BridgeTest, FormatFallsBackQuietlyForANonCallableFormatter) {
    UnraisableLog log;
    Patch patch("import traceback\ntraceback.__saved = traceback.format_exception_only\n"
                "traceback.format_exception_only = 42\n",
                "import traceback\ntraceback.format_exception_only = traceback.__saved\ndel traceback.__saved\n");
    PyErr_SetString(PyExc_ValueError, "boom");
    EXPECT_EQ(format(), std::make_pair(0, std::string("ValueError: boom")));
    // A formatter that cannot be called raises nothing by itself, so the fallback is used and
    // nothing is logged.
    EXPECT_EQ(log.seen(), "[]");
}

TEST_F(BridgeTest, FormatReportsTheLaterErrorWhenTheFallbackFails) {
    UnraisableLog log;
    Patch patch("import traceback\ntraceback.__saved = traceback.format_exception_only\n"
                "def broken(*a): raise KeyError('formatter')\n"
                "traceback.format_exception_only = broken\n",
                "import traceback\ntraceback.format_exception_only = traceback.__saved\ndel traceback.__saved\n");
    // An exception whose str() fails: no text at all; the later error is the
    // one reported.
    Ref ns = run("class E(Exception):\n    def __str__(self): raise OSError('no str')\ne = E()\n");
    ASSERT_TRUE(ns);
    PyObject* e = PyDict_GetItemString(ns.get(), "e");
    // The type is passed along with the instance, so the same object becomes the pending error and
    // its failing __str__ is the one called later.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e)), e);
    EXPECT_EQ(format(), std::make_pair(-1, std::string()));
    // One entry only: the formatter's KeyError gives way to the OSError from the fallback.
    EXPECT_EQ(log.seen(), "[('FormatCallbackException', 'OSError')]");
}

}  // namespace
}  // namespace inkmere::testing
