// Wrapper objects: wrapping and releasing handles, object references, the
// handle converters with the known-layout rule, and the markers.
#include "tests/cpp_embedded/wrappers_fixture.h"

#include "runtime/names/interned_names.h"
#include "runtime/siblings/marshal.h"
#include "runtime/siblings/sindle_api.h"

namespace inkmere::testing {
namespace {

using namespace inkmere::runtime;

using WrapTest = WrapperFixture;

TEST_F(WrapTest, HandlesEndInTheInstanceOrAreFreed) {
    // A null handle becomes None whatever type is asked for. The result is still a new reference,
    // which the Ref drops.
    Ref none(wrap_handle(nullptr, &WrappedType));
    EXPECT_EQ(none.get(), Py_None);

    NetHandle handle = new_handle();
    Ref bound = wrapped(handle);
    ASSERT_TRUE(bound) << take_error();
    EXPECT_EQ(Py_TYPE(bound.get()), &WrappedType);
    EXPECT_EQ(as_wrapper(bound.get())->handle, handle);
    EXPECT_EQ(as_wrapper(bound.get())->kind, 0);
    // Ref holds the only reference, so deallocation runs inside this call and the next line can
    // already look for the effect.
    bound.reset();
    EXPECT_FALSE(is_live(handle)) << "dropping the instance frees its handle";

    // A type whose tp_new fails (its bindings failed): the error stays, the
    // handle is freed once.
    handle = new_handle();
    EXPECT_EQ(wrap_handle(handle, &UnboundType), nullptr);
    EXPECT_EQ(take_error(), "TypeError: the bindings of this type failed");
    EXPECT_FALSE(is_live(handle));
}

TEST_F(WrapTest, ObjectReferences) {
    Ref lent = eval("object()");
    // Baseline for the whole test: each later check compares against this count, so a reference
    // dropped twice or leaked shows up as a difference of one.
    Py_ssize_t refs = Py_REFCNT(lent.get());
    // For a lent object the type argument plays no part: a plain object() comes back as itself,
    // with one reference added for the caller.
    Ref same(ref_to_object(ObjectRef{contract::kRefLentObject, lent.get()}, &WrappedType));
    EXPECT_EQ(same.get(), lent.get());
    EXPECT_EQ(Py_REFCNT(lent.get()), refs + 1);
    same.reset();

    NetHandle handle = new_handle();
    // With this kind the instance takes over the handle, just as with wrap_handle, so resetting
    // the Ref is all the cleanup the handle needs.
    Ref bound(ref_to_object(ObjectRef{contract::kRefHandle, handle}, &WrappedType));
    ASSERT_TRUE(bound) << take_error();
    EXPECT_EQ(as_wrapper(bound.get())->handle, handle);
    bound.reset();

    // Kind 0 frees the handle, kind 6 drops the reference, kinds 2 and 3 own nothing.
    handle = new_handle();
    release_object_ref(ObjectRef{contract::kRefHandle, handle});
    EXPECT_FALSE(is_live(handle));
    // The same object goes through both lent kinds. It is no sequence, but only the kind decides
    // what is released, and here the count must not move.
    release_object_ref(ObjectRef{contract::kRefLentObject, lent.get()});
    release_object_ref(ObjectRef{contract::kRefLentSequence, lent.get()});
    EXPECT_EQ(Py_REFCNT(lent.get()), refs);
    // new_ref lifts the count to refs + 1 and the release brings it back. The expected number
    // equals that of the lent kinds, but here it proves one drop instead of none.
    release_object_ref(ObjectRef{contract::kRefOwnedObject, new_ref(lent.get())});
    EXPECT_EQ(Py_REFCNT(lent.get()), refs);
}

TEST_F(WrapTest, HeapWrappersKeepTheHandleInASafeHandle) {
    // The classes fail at different steps. Interface accepts the attribute, Refusing raises while
    // the instance is being made, and NoDict gives an instance whose empty __slots__ leaves no
    // room for the attribute.
    Ref ns = run("class Interface:\n    pass\n"
                 "class Refusing:\n    def __new__(cls):\n        raise ValueError('no instance')\n"
                 "class NoDict:\n    __slots__ = ()\n");
    ASSERT_TRUE(ns);
    auto type = [&](const char* name) {
        // PyDict_GetItemString lends its result, so ns has to outlive every use of these types.
        return reinterpret_cast<PyTypeObject*>(PyDict_GetItemString(ns.get(), name));
    };
    Ref none(wrap_handle_heap(nullptr, type("Interface")));
    EXPECT_EQ(none.get(), Py_None);

    NetHandle handle = new_handle();
    Ref bound(wrap_handle_heap(handle, type("Interface")));
    ASSERT_TRUE(bound) << take_error();
    EXPECT_EQ(Py_TYPE(bound.get()), type("Interface"));
    {
        // This scope has to close before the instance is dropped. handle_attr keeps the safe
        // handle it finds for the current call, and that extra reference would hold the .NET
        // handle live past bound.reset().
        CallKeep keep;
        NetHandle found = nullptr;
        EXPECT_EQ(handle_attr(bound.get(), &found), 1);
        EXPECT_EQ(found, handle);
    }
    bound.reset();
    EXPECT_FALSE(is_live(handle)) << "the safe handle owns the handle";

    // Every failure frees the handle exactly once (the fixture counts bad frees).
    struct Case {
        const char* type;
        const char* error;
    } cases[] = {
        {"Refusing", "ValueError: no instance"},
        {"NoDict", "AttributeError: 'NoDict' object has no attribute '_mirvex_handle'"},
    };
    for (const Case& c : cases) {
        handle = new_handle();
        EXPECT_EQ(wrap_handle_heap(handle, type(c.type)), nullptr);
        // 3.13 goes on with "and no __dict__ for setting new attributes".
        const std::string error = take_error();
        // rfind with position 0 tries only the start of the string, so it gives 0 for a matching
        // prefix and npos otherwise.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_FALSE(is_live(handle)) << c.type;
    }

    // No safe handle: freed through FreeInstance.
    auto saved = sindle_api.new_safe_handle;
    // The lambda captures nothing, so it converts to the plain function pointer the table holds.
    // The table is shared by the process, so the saved entry goes back right after the one call
    // that needs the failure. The check in between is an EXPECT, which does not leave the test
    // early.
    sindle_api.new_safe_handle = [](void*) -> PyObject* {
        PyErr_SetString(PyExc_RuntimeError, "no safe handle");
        return nullptr;
    };
    handle = new_handle();
    EXPECT_EQ(wrap_handle_heap(handle, type("Interface")), nullptr);
    sindle_api.new_safe_handle = saved;
    EXPECT_EQ(take_error(), "RuntimeError: no safe handle");
    EXPECT_FALSE(is_live(handle));
}

// What each handle converter makes of an object. Inline handles are read
// only from objects whose type has the wrapper layout; markers on anything
// else count for nothing.
// What a call keeps goes when that call's scope ends: an inner call's at the
// inner end, the rest at the outer one, and a scope can let go early (the
// overload attempts do between attempts).
TEST_F(WrapTest, CallKeepReleasesWhatItsCallKept) {
    // Three fresh lists, each held by one Ref, start with the same count, so the number read from
    // one serves as the baseline for all of them.
    Ref outer_value(PyList_New(0)), inner_value(PyList_New(0)), early_value(PyList_New(0));
    const Py_ssize_t refs = Py_REFCNT(outer_value.get());
    {
        CallKeep outer;
        // keep_for_call takes over the reference that new_ref makes, so the count stays at refs +
        // 1 until the scope lets go.
        ASSERT_TRUE(keep_for_call(new_ref(outer_value.get())));
        {
            // From here on, what is kept belongs to the innermost scope, until the closing brace
            // makes outer the current one again.
            CallKeep inner;
            ASSERT_TRUE(keep_for_call(new_ref(inner_value.get())));
            ASSERT_TRUE(keep_for_call(new_ref(early_value.get())));
            EXPECT_EQ(Py_REFCNT(early_value.get()), refs + 1);
            // Releasing empties the scope without closing it: the next keep still lands in inner
            // and goes at the brace. inner_value therefore runs refs + 1, refs, refs + 1, refs.
            inner.release();
            EXPECT_EQ(Py_REFCNT(early_value.get()), refs);
            ASSERT_TRUE(keep_for_call(new_ref(inner_value.get())));
        }
        EXPECT_EQ(Py_REFCNT(inner_value.get()), refs);
        EXPECT_EQ(Py_REFCNT(outer_value.get()), refs + 1);
        // outer already holds outer_value, so it ends up with 101 references. The checks after the
        // brace show that entries from before and after the growth are all dropped, once each.
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(keep_for_call(new_ref(inner_value.get())));  // grows
    }
    EXPECT_EQ(Py_REFCNT(outer_value.get()), refs);
    EXPECT_EQ(Py_REFCNT(inner_value.get()), refs);
}

// What an entry's conversions keep goes into the result's slot, beside the
// result; a failed entry lets it go when it returns. What an enclosing call
// kept stays the call's.
TEST_F(WrapTest, EntryKeepPutsWhatItKeptBesideTheResult) {
    Ref owner(PyList_New(0)), outer_value(PyList_New(0));
    const Py_ssize_t refs = Py_REFCNT(owner.get());
    // This scope stays open to the end of the test, standing for the call that encloses both
    // entries.
    CallKeep call;
    ASSERT_TRUE(keep_for_call(new_ref(outer_value.get())));
    // A raw pointer, because hold_with replaces it in place: the number goes in, and a tuple of
    // the number and the kept object comes out. The tuple then owns both, so the single Py_DECREF
    // below releases everything.
    PyObject* slot = PyLong_FromLong(7);
    {
        EntryKeep entry;
        ASSERT_TRUE(keep_for_call(new_ref(owner.get())));
        // Once this succeeds the kept reference belongs to the tuple, and the end of entry must
        // not drop it as well. A second drop would leave owner at refs - 1 after the tuple is
        // gone.
        ASSERT_TRUE(entry.hold_with(slot));
    }
    ASSERT_TRUE(PyTuple_Check(slot));
    ASSERT_EQ(PyTuple_GET_SIZE(slot), 2);
    EXPECT_EQ(PyLong_AsLong(PyTuple_GET_ITEM(slot, 0)), 7);
    EXPECT_EQ(PyTuple_GET_ITEM(slot, 1), owner.get());
    Py_DECREF(slot);
    EXPECT_EQ(Py_REFCNT(owner.get()), refs);
    {
        // Without hold_with the entry counts as failed, and its destructor drops what was kept.
        EntryKeep failed;
        ASSERT_TRUE(keep_for_call(new_ref(owner.get())));
    }
    EXPECT_EQ(Py_REFCNT(owner.get()), refs);
    EXPECT_EQ(Py_REFCNT(outer_value.get()), refs + 1);
}

TEST_F(WrapTest, ConvertersFindHandlesOnlyWhereTheLayoutIsKnown) {
    // The Fake classes carry the markers on ordinary objects, without the wrapper layout. The
    // Color subclasses inherit the layout and differ only in which markers stand in their own
    // class body.
    Ref ns = run("import ardvel.pravik as pravik, ardvel.sindle as sindle\n"
                 "class FakeInline:\n    _mirvex_handle = ...\n"
                 "class FakeBound:\n    _ardvel_clr_host = None\n"
                 "class FakeSibling:\n    _ardvel_clr_host = ...\n"
                 "class Raising:\n    @property\n    def _mirvex_handle(self):\n        raise KeyError('x')\n"
                 "class HoldsSafe:\n    pass\n"
                 "class ColorSub(pravik.Color):\n    pass\n"
                 "class MarkedColorSub(pravik.Color):\n    _ardvel_clr_host = ...\n"
                 "class KindedColorSub(pravik.Color):\n    _ardvel_clr_host = ...\n    _mirvex_handle = ...\n");
    ASSERT_TRUE(ns);
    auto make = [&](const char* expression) {
        Ref result(PyRun_String(expression, Py_eval_input, ns.get(), ns.get()));
        EXPECT_TRUE(result) << expression << ": " << take_error();
        return result;
    };
    NetHandle handle = new_handle();
    Ref bound = wrapped(handle);
    Ref color(wrap_Color(new_handle()));
    ASSERT_TRUE(color) << take_error();
    // Read before color is moved into the table below, since the Ref is empty after that.
    NetHandle color_handle = as_wrapper(color.get())->handle;

    // Sibling subclasses get their handle written in place; the instances own it.
    auto with_handle = [&](Ref object, NetHandle h, int32_t kind) {
        as_wrapper(object.get())->handle = h;
        as_wrapper(object.get())->kind = kind;
        return object;
    };
    NetHandle sub_handle = new_handle();
    NetHandle marked_handle = new_handle();
    NetHandle kinded_handle = new_handle();
    NetHandle safe_held = new_handle();
    Ref holds_safe = make("HoldsSafe()");
    // The "K" format passes the address as an unsigned integer. PyImport_AddModule only looks the
    // module up here, because the script above has already imported it; otherwise it would create
    // an empty one.
    Ref safe(PyObject_CallFunction(PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("ardvel.sindle")),
                                                        "SafeHandle"),
                                   "K", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(safe_held))));
    ASSERT_TRUE(safe) << take_error();
    // Setting the attribute adds its own reference. After safe.reset() the instance alone holds
    // the safe handle, so dropping the case frees the .NET handle.
    ASSERT_EQ(PyObject_SetAttr(holds_safe.get(), interned.mirvex_handle, safe.get()), 0);
    safe.reset();

    struct Case {
        const char* what;
        Ref object;
        // The two differ only for None, which convert_ref_or_none accepts as kind 0 with a null
        // value and convert_ref turns down.
        int ref_or_none, ref;  // results of convert_ref_or_none and convert_ref
        // The answer is not simply the kind field: the marked Color subclass has 0 written there
        // and still has to come out as kind 1, because of its marker.
        int32_t kind;          // the kind both give
        NetHandle value;
        // handle_of agrees with convert_ref where the kind is 0 and refuses the kind 1 rows,
        // though those do hold a handle.
        int handle_of;
        NetHandle handle;  // what handle_of gives
        // Only a safe handle stored as an attribute counts here. The bound instance gives 0, since
        // its handle is inline and its attribute is just Ellipsis.
        int attr;          // handle_attr
    } cases[] = {
        {"None", Ref::borrow(Py_None), 1, 0, 0, nullptr, 0, nullptr, 0},
        {"bound instance", std::move(bound), 1, 1, 0, handle, 1, handle, 0},
        {"unbound instance", unbound(), 1, 1, 0, nullptr, 1, nullptr, 0},
        {"plain object", make("object()"), 0, 0, 0, nullptr, 0, nullptr, 0},
        {"_mirvex_handle = ... elsewhere", make("FakeInline()"), 0, 0, 0, nullptr, 0, nullptr, 0},
        {"marker None elsewhere", make("FakeBound()"), 0, 0, 0, nullptr, 0, nullptr, 0},
        {"marker Ellipsis elsewhere", make("FakeSibling()"), 0, 0, 0, nullptr, 0, nullptr, 0},
        {"raising attribute", make("Raising()"), 0, 0, 0, nullptr, 0, nullptr, 0},
        {"safe handle attribute", std::move(holds_safe), 1, 1, 0, safe_held, 1, safe_held, 1},
        {"pravik Color", std::move(color), 1, 1, 1, color_handle, 0, nullptr, 0},
        {"unmarked Color subclass", with_handle(make("ColorSub()"), sub_handle, 0), 0, 0, 0, nullptr, 0, nullptr, 0},
        {"marked Color subclass", with_handle(make("MarkedColorSub()"), marked_handle, 0), 1, 1, 1, marked_handle, 0,
         nullptr, 0},
        {"inline kind 1", with_handle(make("KindedColorSub()"), kinded_handle, 1), 1, 1, 1, kinded_handle, 0, nullptr,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.object);
        CallKeep keep;  // a safe handle found is kept until here
        Py_ssize_t refs = Py_REFCNT(c.object.get());
        // The values -7 and 1 appear in no expected result, so a converter that reports success
        // without writing both fields is caught. They are set again before the second converter,
        // or it could pass on what the first one left.
        ObjectRef ref{-7, reinterpret_cast<void*>(1)};
        EXPECT_EQ(convert_ref_or_none(c.object.get(), &ref), c.ref_or_none);
        if (c.ref_or_none) {
            EXPECT_EQ(ref.kind, c.kind);
            EXPECT_EQ(ref.value, c.value);
        }
        ref = ObjectRef{-7, reinterpret_cast<void*>(1)};
        EXPECT_EQ(convert_ref(c.object.get(), &ref), c.ref);
        if (c.ref) {
            EXPECT_EQ(ref.kind, c.kind);
            EXPECT_EQ(ref.value, c.value);
        }
        // Starts non-null because the unbound instance expects success with a null handle; a null
        // start would hide a missing write.
        NetHandle h = reinterpret_cast<void*>(1);
        EXPECT_EQ(handle_of(c.object.get(), &h), c.handle_of);
        if (c.handle_of) {
            EXPECT_EQ(h, c.handle);
        }
        h = nullptr;
        EXPECT_EQ(handle_attr(c.object.get(), &h), c.attr);
        if (c.attr) {
            EXPECT_EQ(h, c.handle);
        }
        // This covers the object whose property raises KeyError: no trace of it may stay pending
        // after the converters answer 0.
        EXPECT_EQ(take_error(), "") << "the converters never raise";
        EXPECT_EQ(Py_REFCNT(c.object.get()), refs);
    }
    // The plain subclass owns a handle it was never asked about; dropping
    // the cases frees every handle (the fixture checks).
}

TEST_F(WrapTest, Markers) {
    EXPECT_EQ(PyDict_GetItem(WrappedType.tp_dict, interned.ardvel_clr_host), Py_None);
    // On the type the attribute is Ellipsis, a marker and not a handle. FakeInline above copies
    // this very value.
    Ref attribute(PyObject_GetAttr(reinterpret_cast<PyObject*>(&WrappedType), interned.mirvex_handle));
    EXPECT_EQ(attribute.get(), Py_Ellipsis);

    Ref instance = unbound();
    // Starting at -7 tells a written kind 0 apart from a field nobody touched.
    ObjectRef ref{-7, nullptr};
    EXPECT_TRUE(clr_host_marker_kind(instance.get(), &ref));
    EXPECT_EQ(ref.kind, 0);
    EXPECT_TRUE(is_clr_host_instance(instance.get()));

    Ref ns = run("import ardvel.pravik as pravik\ncolor = pravik.Color()\n"
                 "class NotMarkedHere(pravik.Color):\n    pass\nsub = NotMarkedHere()\n");
    ASSERT_TRUE(ns);
    ref.kind = -7;
    EXPECT_TRUE(clr_host_marker_kind(PyDict_GetItemString(ns.get(), "color"), &ref));
    EXPECT_EQ(ref.kind, 1);
    // A marker alone is not enough here: Color has one, but of kind 1, while the kind 0 instance
    // above is accepted.
    EXPECT_FALSE(is_clr_host_instance(PyDict_GetItemString(ns.get(), "color")));
    ref.kind = -7;
    EXPECT_FALSE(clr_host_marker_kind(PyDict_GetItemString(ns.get(), "sub"), &ref)) << "the bases are not searched";
    EXPECT_EQ(ref.kind, -7);

    // The layout is inherited although the marker is not. That is why an unmarked subclass of
    // Color has a readable handle and is still refused by the converters.
    EXPECT_TRUE(has_wrapper_layout(Py_TYPE(PyDict_GetItemString(ns.get(), "sub"))));
    EXPECT_FALSE(has_wrapper_layout(&PyLong_Type));
}

}  // namespace
}  // namespace inkmere::testing
