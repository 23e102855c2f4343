// The stream converter and stream results: which objects pass as a .NET
// handle, which are lent as themselves, which are refused, and what a stream
// reference from .NET becomes.
#include <gtest/gtest.h>

#include "inkmere/contract/values.h"
#include "runtime/interop/streams.h"
#include "runtime/wrappers/wrapper.h"
#include "tests/cpp_embedded/values_fixture.h"

namespace inkmere::testing {
namespace {

using contract::ObjectRef;
using runtime::convert_stream;
using runtime::stream_ref_to_object;

constexpr const char* kStreamHelpers = R"(
import io, sys
import ardvel.velmor
from ardvel.inkmere._wrpgen._interop import _StreamWrapper
class Raw(io.RawIOBase): pass
class Buffered(io.BufferedIOBase): pass
class ReadOnly:
    def read(self, n=-1): return b''
)";

// Checks the converter by its result, by the reference counts of its arguments and by the number
// of live .NET handles, which must be the same before and after each test.
class StreamsTest : public ValuesTest {
protected:
    void SetUp() override {
        ValuesTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one has to
        // stop by itself before it uses the namespace.
        if (HasFatalFailure()) return;
        Ref result(PyRun_String(kStreamHelpers, Py_file_input, namespace_.get(), namespace_.get()));
        ASSERT_TRUE(result) << take_error();
        // Taken last in SetUp, so handles made by the import and the helpers belong to the
        // baseline and only those of the test body count.
        live_ = control<int64_t (*)()>("standin_live_handles")();
    }
    void TearDown() override {
        // The count is read through the library, so it must come before the base TearDown closes
        // it, and is skipped if the library was never found.
        if (assembly_ != nullptr) {
            EXPECT_EQ(control<int64_t (*)()>("standin_live_handles")(), live_);
        }
        ValuesTest::TearDown();
    }

    // A _StreamWrapper over a new memory stream.
    Ref memory_stream() {
        auto make = control<PyObject* (*)(const char*, int32_t, int32_t)>("standin_new_memory_stream");
        Ref boxed(make("abc", 3, 0));
        if (!boxed) return Ref();
        PyObject* type = PyDict_GetItemString(namespace_.get(), "_StreamWrapper");
        // The boxed stream is turned into a _StreamWrapper by the class's own Python method, so
        // the tests get an object made the way Python code would make it.
        return Ref(PyObject_CallMethod(type, "_reinterpret_obj", "O", boxed.get()));
    }

    // The conversion as text: "kind 2 itself", "kind 0 <handle>", or the error.
    std::string converted(PyObject* object) {
        // Starts with a kind that no expected text contains, so a converter that reports success
        // without filling the reference is noticed.
        ObjectRef ref{-1, nullptr};
        if (convert_stream(object, &ref) == 0) return take_error();
        if (ref.kind == 2) return ref.value == object ? "kind 2 itself" : "kind 2 other";
        if (ref.kind == 0 && ref.value == nullptr) return "kind 0 null";
        // The object is read as a wrapper only for kind 0 with a value. File objects leave with
        // kind 2 above and must not reach this cast.
        if (ref.kind == 0 && ref.value == runtime::as_wrapper(object)->handle) return "kind 0 own";
        return "kind " + std::to_string(ref.kind);
    }

    int64_t live_ = 0;
};

TEST_F(StreamsTest, ConvertStreamLendsFileObjectsAndPassesHandles) {
    // The refused rows show that a read method is not enough: StringIO and ReadOnly both have one,
    // yet neither is a binary stream class.
    const std::pair<const char*, const char*> cases[] = {
        {"None", "kind 0 null"},
        {"io.BytesIO(b'x')", "kind 2 itself"},
        {"io.BufferedReader(io.BytesIO(b'x'))", "kind 2 itself"},
        {"Raw()", "kind 2 itself"},
        {"Buffered()", "kind 2 itself"},
        {"ardvel.velmor.BytesAsStream(b'x')", "kind 2 itself"},
        {"io.StringIO('x')", "TypeError: can't build Stream from '_io.StringIO'"},
        {"ReadOnly()", "TypeError: can't build Stream from 'ReadOnly'"},
        {"42", "TypeError: can't build Stream from 'int'"},
    };
    for (const auto& [expression, expected] : cases) {
        Ref object = value(expression);
        ASSERT_TRUE(object) << expression;
        // The count is taken while the test holds its own reference and must be equal after the
        // call, for refused objects as well as lent ones.
        const Py_ssize_t refs = Py_REFCNT(object.get());
        EXPECT_EQ(converted(object.get()), expected) << expression;
        EXPECT_EQ(Py_REFCNT(object.get()), refs) << "lent, not kept: " << expression;
    }
}

TEST_F(StreamsTest, ConvertStreamGivesTheHandleOfWrappersAndDotNetStreams) {
    Ref stream = memory_stream();
    ASSERT_TRUE(stream) << take_error();
    EXPECT_EQ(converted(stream.get()), "kind 0 own");
    Ref closed(PyObject_CallMethod(stream.get(), "close", nullptr));
    ASSERT_TRUE(closed) << take_error();
    EXPECT_EQ(converted(stream.get()), "kind 0 own") << "the flag is not consulted";

    // Sibling objects keep their handle with the other marker: even one holding a
    // .NET stream is not a stream argument.
    auto make = control<PyObject* (*)(const char*, int32_t, int32_t)>("standin_new_memory_stream");
    // This is the same kind of object that memory_stream() starts from, but left without the
    // _reinterpret_obj step, so it is still a plain reflection object.
    Ref boxed(make("", 0, 0));
    ASSERT_TRUE(boxed) << take_error();
    EXPECT_EQ(converted(boxed.get()), "TypeError: can't build Stream from 'ardvel.tolvane.Object'");
}

// Hides ardvel.velmor from imports for its lifetime.
class VelmorHidden {
public:
    // Python's import treats a None entry in sys.modules as a failed import and does not search
    // for the module, so no file has to be touched.
    VelmorHidden() : modules_(PyImport_GetModuleDict()) {
        // The old entry has to be read before the next line overwrites it, or None would be saved
        // as the module.
        saved_ = Ref::borrow(PyDict_GetItemString(modules_, "ardvel.velmor"));
        PyDict_SetItemString(modules_, "ardvel.velmor", Py_None);
    }
    ~VelmorHidden() {
        // A null saved_ means the module was not imported before. The None entry is then removed,
        // so that a later import can find the module again.
        if (saved_) PyDict_SetItemString(modules_, "ardvel.velmor", saved_.get());
        else PyDict_DelItemString(modules_, "ardvel.velmor");
    }

private:
    PyObject* modules_;
    Ref saved_;
};

TEST_F(StreamsTest, ConvertStreamWithoutVelmorRefusesWithTheImportError) {
    Ref bytes_io = value("io.BytesIO()");
    Ref text_io = value("io.StringIO()");
    // Both arguments are built before the module is hidden, and the destructor restores the entry
    // at the end of the test, even after a failed assertion.
    VelmorHidden hidden;
    EXPECT_EQ(converted(bytes_io.get()), "kind 2 itself") << "io file objects need no velmor";
    // rfind with position 0 tests for a prefix, so the rest of the message is left open.
    EXPECT_EQ(converted(text_io.get()).rfind("ImportError", 0), 0u);
}

TEST_F(StreamsTest, StreamRefToObject) {
    Ref file = value("io.BytesIO()");
    const Py_ssize_t refs = Py_REFCNT(file.get());
    {
        Ref same(stream_ref_to_object(ObjectRef{2, file.get()}));
        EXPECT_EQ(same.get(), file.get()) << "the lent object comes back as itself";
        // The result has a reference of its own beside that of `file`, hence one more than before.
        // It is dropped at the end of the block.
        EXPECT_EQ(Py_REFCNT(file.get()), refs + 1);
    }
    // The conversion of kind 6 takes this reference over instead of adding one. Without the
    // increment, the end of the next block would drop the reference that `file` still relies on.
    Py_INCREF(file.get());  // the reference .NET hands over with kind 6
    {
        Ref owned(stream_ref_to_object(ObjectRef{6, file.get()}));
        EXPECT_EQ(owned.get(), file.get());
    }
    EXPECT_EQ(Py_REFCNT(file.get()), refs);

    Ref none(stream_ref_to_object(ObjectRef{0, nullptr}));
    // A null handle is the .NET null and becomes None, not a wrapper without a handle.
    EXPECT_EQ(none.get(), Py_None);

    auto new_handle = control<void* (*)(const char*)>("standin_new_handle");
    // The wrapper becomes the owner of the new handle. It is destroyed at the end of the test,
    // before TearDown compares the number of live handles.
    Ref wrapper(stream_ref_to_object(ObjectRef{0, new_handle("System.IO.MemoryStream")}));
    ASSERT_TRUE(wrapper) << take_error();
    EXPECT_EQ(Py_TYPE(wrapper.get()), &runtime::StreamWrapperType);
    EXPECT_EQ(reinterpret_cast<runtime::StreamWrapperObject*>(wrapper.get())->closed, 0);
}

}  // namespace
}  // namespace inkmere::testing
