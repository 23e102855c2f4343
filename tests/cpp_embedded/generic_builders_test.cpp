// The result builder of the enumerable of text, which bound members returning
// IEnumerable[str] use, over enumerables the stand-in makes.
#include "tests/cpp_embedded/wrappers_fixture.h"

#include "bindgen/generic.h"

namespace inkmere::testing {
namespace {

using bindings::wrap_IterableWrapper_B3A70401;

class IterableBuilderTest : public WrapperFixture {};

std::string repr_of(PyObject* object) {
    Ref text(PyObject_Repr(object));
    return text ? text_of(text.get()) : take_error();
}

TEST_F(IterableBuilderTest, BuildsWhatTheReferenceCarries) {
    auto new_generic = control<void* (*)(PyObject*, const char*, const char*)>("standin_new_generic");
    ASSERT_NE(new_generic, nullptr);
    Ref items(Py_BuildValue("[ss]", "p", "q"));
    NetHandle handle = new_generic(items.get(), "B3A70401", "enumerable");
    ASSERT_NE(handle, nullptr);

    // A handle: a new iterable that owns it, iterated by .NET.
    Ref iterable(wrap_IterableWrapper_B3A70401(ObjectRef{contract::kRefHandle, handle}));
    ASSERT_TRUE(iterable) << take_error();
    EXPECT_STREQ(Py_TYPE(iterable.get())->tp_name, "ardvel.inkmere._wrpgen._generic._IterableWrapper_B3A70401");
    EXPECT_EQ(as_wrapper(iterable.get())->handle, handle);
    Ref listed(PySequence_List(iterable.get()));
    EXPECT_EQ(repr_of(listed.get()), "['p', 'q']");

    // A Python object that .NET holds comes back as itself; a null handle is None.
    Ref lent(PyList_New(0));
    Ref same(wrap_IterableWrapper_B3A70401(ObjectRef{contract::kRefLentObject, lent.get()}));
    EXPECT_EQ(same.get(), lent.get());
    Ref none(wrap_IterableWrapper_B3A70401(ObjectRef{contract::kRefHandle, nullptr}));
    EXPECT_EQ(none.get(), Py_None);
}

}  // namespace
}  // namespace inkmere::testing
