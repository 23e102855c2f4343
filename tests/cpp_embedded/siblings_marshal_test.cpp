// The sibling packages' types: result builders, argument converters and the
// callbacks .NET calls, against the stand-in siblings and WrpQr classes.
#include "tests/cpp_embedded/wrappers_fixture.h"

#include <cstdlib>

#include "bindgen/catalogue.h"
#include "module/names/generated_names.h"
#include "runtime/names/interned_names.h"
#include "runtime/siblings/marshal.h"

namespace inkmere::testing {
namespace {

using namespace inkmere::runtime;

// Takes over the reference in result and gives its repr, so a string shows with quotes. A null
// result gives the text of the pending Python error instead and clears the way for the next call,
// which lets one comparison cover success and failure.
std::string outcome(PyObject* result) {
    if (result == nullptr) return take_error();
    Ref owned(result);
    Ref text(PyObject_Repr(result));
    return text_of(text.get());
}

// The tests share one Python namespace, helpers_, where the script of SetUp defines its classes.
// Tests that rebind a module or a type name there put the old value back themselves.
class SiblingsTest : public WrapperFixture {
protected:
    // The base set-up comes first because the script needs a running interpreter and the sibling
    // packages. Bound and Castable name TYPE only inside a method body, so Python looks it up at
    // call time: a test must store TYPE in helpers_ before it converts them. The test module goes
    // into sys.modules so that an import by name finds it without a source file.
    void SetUp() override {
        WrapperFixture::SetUp();
        helpers_ = run(R"(
import sys, types
import ardvel.pravik as pravik, ardvel.tolvane as tolvane, ardvel.sindle as sindle
class MarkedColor(pravik.Color):
    _ardvel_clr_host = ...
class Bound:
    @classmethod
    def _mirvex_asserttp(cls): return True
    @classmethod
    def _type_of(cls): return TYPE
class Castable:
    _ardvel_clr_castable_obj = True
    @classmethod
    def _type_of(cls): return TYPE
class Declines(Bound):
    @classmethod
    def _mirvex_asserttp(cls): return False
class AssertRaises(Bound):
    @classmethod
    def _mirvex_asserttp(cls): raise RuntimeError('no')
class TypeOfRaises(Bound):
    @classmethod
    def _type_of(cls): raise RuntimeError('no')
class Plain: pass
class ObjectSub(tolvane.Object): pass
class Interface: pass
testmod = types.ModuleType('inkmere_sibling_test')
testmod.Interface = Interface
testmod.Outer = type('Outer', (), {'Inner': pravik.Color})
sys.modules['inkmere_sibling_test'] = testmod
)");
        ASSERT_TRUE(helpers_);
    }
    void TearDown() override {
        PyDict_Clear(helpers_.get());  // TYPE and other held objects go before the handle count is checked
        WrapperFixture::TearDown();
    }

    // Gives a borrowed reference that lasts while the dictionary holds the object, and null
    // without an exception for an unknown name. Callers must not release it.
    PyObject* helper(const char* name) { return PyDict_GetItemString(helpers_.get(), name); }
    // Runs statements among the helpers.
    bool exec(const char* code) {
        // One dictionary serves as globals and locals, so a name assigned here, such as saved, is
        // still there for a later exec or value. Statements evaluate to None, so a non-null result
        // says only that nothing was raised.
        Ref result(PyRun_String(code, Py_file_input, helpers_.get(), helpers_.get()));
        if (!result) PyErr_Print();
        return static_cast<bool>(result);
    }
    // Evaluates among the helpers.
    Ref value(const char* expression) {
        // Py_eval_input accepts a single expression, not statements. A failure is recorded but
        // does not stop the test: the caller then gets an empty Ref, which owning checks for
        // before it touches the object.
        Ref result(PyRun_String(expression, Py_eval_input, helpers_.get(), helpers_.get()));
        EXPECT_TRUE(result) << expression << ": " << take_error();
        return result;
    }
    // A sibling instance that owns a fresh handle of the .NET type.
    Ref owning(const char* python_type, const char* net_type) {
        // Calls the type without arguments and then stores the handle straight into the wrapper
        // struct. The type must therefore have the wrapper layout; a plain Python class such as
        // Plain would have its memory overwritten.
        Ref object = value((std::string(python_type) + "()").c_str());
        if (object) as_wrapper(object.get())->handle = new_handle(net_type);
        return object;
    }

    Ref helpers_;
};

TEST_F(SiblingsTest, BuildersWrapAsTheSiblingType) {
    struct Case {
        // Each row pairs a builder with the type name its result must report. wrap_Object and
        // box_Object are separate entry points that must give the same Python type.
        PyObject* (*wrap)(NetHandle);
        const char* type;
    } cases[] = {
        {wrap_Color, "ardvel.pravik.Color"},       {wrap_Size, "ardvel.pravik.Size"},
        {wrap_PointF, "ardvel.pravik.PointF"},     {wrap_Rectangle, "ardvel.pravik.Rectangle"},
        {wrap_Point, "ardvel.pravik.Point"},       {wrap_RectangleF, "ardvel.pravik.RectangleF"},
        {wrap_SizeF, "ardvel.pravik.SizeF"},       {wrap_Type, "ardvel.tolvane.Type"},
        {wrap_Enum, "ardvel.tolvane.Enum"},        {wrap_Object, "ardvel.tolvane.Object"},
        {box_Object, "ardvel.tolvane.Object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A null handle stands for a .NET null and becomes None, neither an error nor a wrapper
        // around nothing.
        Ref none(c.wrap(nullptr));
        EXPECT_EQ(none.get(), Py_None);
        // The handle is made with the default .NET type for every row, so the builders are
        // expected to wrap what they are given without asking .NET whether it fits.
        NetHandle handle = new_handle();
        Ref object(c.wrap(handle));
        ASSERT_TRUE(object) << take_error();
        EXPECT_STREQ(Py_TYPE(object.get())->tp_name, c.type);
        EXPECT_EQ(as_wrapper(object.get())->handle, handle);
        EXPECT_EQ(as_wrapper(object.get())->kind, 0);
        // This drops the only reference, so the object is destroyed here and not at the end of the
        // loop body. Without it the handle would still be live at the next check.
        object.reset();
        EXPECT_FALSE(is_live(handle)) << "the sibling instance owns the handle";
    }
}

TEST_F(SiblingsTest, BuildersFreeTheHandleOnFailure) {
    // None in sys.modules makes Python's import of that name fail at once. The real module is kept
    // in saved, so the same object can be put back afterwards.
    ASSERT_TRUE(exec("saved = sys.modules['ardvel.pravik']\nsys.modules['ardvel.pravik'] = None\n"));
    NetHandle handle = new_handle();
    PyObject* result = wrap_Color(handle);
    // The error is taken before the exec that restores the module, since Python code must not run
    // while an exception is pending.
    std::string error = take_error();
    ASSERT_TRUE(exec("sys.modules['ardvel.pravik'] = saved\n"));
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(error,
              "ImportError: Unable to import the specified module ardvel.pravik. The module not found or errors "
              "occurred while initializing it.");
    // The builder owns the handle from the moment of the call, even when it returns null. A caller
    // that released it after a failure would free it twice.
    EXPECT_FALSE(is_live(handle));

    // A name rebound to a type without the wrapper layout.
    ASSERT_TRUE(exec("saved = tolvane.Enum\ntolvane.Enum = int\n"));
    // Here the import succeeds and the failure comes one step later, when the type found under the
    // name turns out unable to store a handle. The handle must be freed on this path too.
    handle = new_handle();
    result = wrap_Enum(handle);
    error = take_error();
    ASSERT_TRUE(exec("tolvane.Enum = saved\n"));
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(error, "TypeError: int objects cannot hold a .NET handle");
    EXPECT_FALSE(is_live(handle));
}

TEST_F(SiblingsTest, DrawingConverters) {
    // The exact type gives its own handle with kind 1 and asks .NET nothing:
    // a Color holding a non-Color object is still taken as it is.
    Ref exact = owning("pravik.Color", "Not.A.Color");
    // The kind starts at -7, a value no check expects, so a converter that returns 1 without
    // filling in the record is caught.
    ObjectRef ref{-7, nullptr};
    ASSERT_EQ(convert_Color(exact.get(), &ref), 1) << take_error();
    EXPECT_EQ(ref.kind, 1);
    EXPECT_EQ(ref.value, as_wrapper(exact.get())->handle);

    // Anything else goes through convert_ref and .NET's btp_IsAssignable.
    Ref marked_color = owning("MarkedColor", "System.Drawing.Color");
    Ref marked_other = owning("MarkedColor", "Not.A.Color");
    Ref bound_color = wrapped(new_handle("System.Drawing.Color"));
    // The accepted rows differ in kind: 1 for an instance of a sibling type, 0 for an object bound
    // by this package. None is refused because a drawing value has no null form, unlike the Type
    // and Object converters, which accept it.
    struct Case {
        PyObject* object;
        int32_t kind;       // -1: refused
        const char* error;
    } cases[] = {
        {marked_color.get(), 1, ""},
        {bound_color.get(), 0, ""},
        {marked_other.get(), -1, "TypeError: can't build Color value from 'MarkedColor'"},
        {Py_None, -1, "TypeError: can't build Color value from 'NoneType'"},
        {Py_True, -1, "TypeError: can't build Color value from 'bool'"},
    };
    for (const Case& c : cases) {
        ref = ObjectRef{-7, nullptr};
        // Converters follow the convention of Python's O& argument format: 1 for success, 0 with
        // an exception set for refusal. For marked_other the row's kind is -1, so 0 and its error
        // text are expected, and the record is not looked at.
        EXPECT_EQ(convert_Color(c.object, &ref), c.kind >= 0 ? 1 : 0);
        EXPECT_EQ(take_error(), c.error);
        if (c.kind >= 0) {
            EXPECT_EQ(ref.kind, c.kind);
            EXPECT_EQ(ref.value, as_wrapper(c.object)->handle);
        }
    }

    // Each converter has its own type and text.
    struct Each {
        // The signature is the one Python's O& format calls, which is why the record is passed as
        // void*.
        int (*convert)(PyObject*, void*);
        const char* exact;
        const char* net_type;
        const char* refusal;
    } each[] = {
        {convert_Size, "pravik.Size", "System.Drawing.Size", "TypeError: can't build Size value from 'NoneType'"},
        {convert_PointF, "pravik.PointF", "System.Drawing.PointF",
         "TypeError: can't build PointF value from 'NoneType'"},
        {convert_RectangleF, "pravik.RectangleF", "System.Drawing.RectangleF",
         "TypeError: can't build RectangleF value from 'NoneType'"},
    };
    for (const Each& e : each) {
        SCOPED_TRACE(e.exact);
        Ref object = owning(e.exact, e.net_type);
        ref = ObjectRef{-7, nullptr};
        EXPECT_EQ(e.convert(object.get(), &ref), 1);
        EXPECT_EQ(ref.kind, 1);
        Ref bound = wrapped(new_handle(e.net_type));
        EXPECT_EQ(e.convert(bound.get(), &ref), 1) << take_error();
        // The record is not reset between the two calls, so it still holds kind 1 from the exact
        // instance. Reading 0 here shows that the second conversion wrote it anew.
        EXPECT_EQ(ref.kind, 0);
        EXPECT_EQ(e.convert(Py_None, &ref), 0);
        EXPECT_EQ(take_error(), e.refusal);
        EXPECT_EQ(e.convert(exact.get(), &ref), 0) << "a Color is not a " << e.exact;
        // Clears the refusal of the Color, whose text is not compared, so that no exception is
        // pending when the next row runs Python code.
        take_error();
    }
}

// Point's WrpQr class cannot be bound here: its readiness failure is raised
// on every conversion that needs .NET, and only those.
TEST_F(SiblingsTest, DrawingConverterOfAnUnboundClass) {
    // Must be set before the conversions below, so that binding the class fails on this method.
    setenv("INKMERE_STANDIN_MISSING", "WrpQr_Point_49E9716C::btp_IsAssignable", 1);
    Ref bound = wrapped(new_handle("System.Drawing.Point"));
    ObjectRef ref{};
    // The second attempt shows that the failure is reported again in full, not just on the first
    // use.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(convert_Point(bound.get(), &ref), 0);
        std::string error = take_error();
        // rfind with start position 0 can match only at the beginning, so a result of 0 means
        // "starts with". The text after "error=" is left out of the comparison.
        EXPECT_EQ(error.rfind("TypeError: While initializing the host for the "
                              "'Ardvel.WrpGen.Generic.WrpQr_Point_49E9716C (Assembly=WrpInterop.Ardvel.Inkmere)' type, "
                              "an error occurred - Method 'btp_IsAssignable' not found (error=",
                              0),
                  0u)
            << error;
    }
    // The environment belongs to the whole process, so the variable would otherwise reach later
    // tests.
    unsetenv("INKMERE_STANDIN_MISSING");
    Ref exact = owning("pravik.Point", "System.Drawing.Point");
    // The exact type still converts after the failed attempts, since its handle is taken without
    // the class's judging member.
    EXPECT_EQ(convert_Point(exact.get(), &ref), 1);
    EXPECT_EQ(convert_Point(Py_None, &ref), 0);
    EXPECT_EQ(take_error(), "TypeError: can't build Point value from 'NoneType'");
}

// Start-up hands each of the six converters its class's judging member; a
// converter left without one refuses bound objects instead of calling .NET.
TEST_F(SiblingsTest, ValueClassRows) {
    using module::generated::kValueClassRowCount;
    using module::generated::kValueClassRows;
    // The return value counts the converters that found their row, not the rows passed in.
    EXPECT_EQ(install_value_classes(kValueClassRows, kValueClassRowCount), 6u);
    // Of these two rows only the first names a converter's class, so the install below returns 1.
    // The row counts even though its member is null, and it leaves convert_Size without one.
    const ParameterClassRow missing[] = {{"WrpQr_Size_20104D6C", nullptr}, {"WrpQr_Other_0000000A", nullptr}};
    EXPECT_EQ(install_value_classes(missing, 2), 1u);
    Ref bound = wrapped(new_handle("System.Drawing.Size"));
    ObjectRef ref{};
    EXPECT_EQ(convert_Size(bound.get(), &ref), 0);
    EXPECT_EQ(take_error(), "SystemError: the .NET class 'Ardvel.WrpGen.Generic.WrpQr_Size_20104D6C' has no binding table");
    Ref exact = owning("pravik.Size", "System.Drawing.Size");
    EXPECT_EQ(convert_Size(exact.get(), &ref), 1) << "the exact type asks .NET nothing";
    // The installed members outlive the call, so the full table must go back in or later tests
    // would see convert_Size refuse bound objects. The checks before this are of the kind that do
    // not end the test, so a failed one cannot skip the repair.
    EXPECT_EQ(install_value_classes(kValueClassRows, kValueClassRowCount), 6u);
    EXPECT_EQ(convert_Size(bound.get(), &ref), 1) << take_error();
    EXPECT_EQ(ref.kind, 0);
}

TEST_F(SiblingsTest, TypeConverter) {
    NetHandle thing = new_handle();
    NetHandle type_handle = nullptr;
    // Asks .NET for the type of a live object, which yields a real type object. The type has a
    // handle of its own, so the object's handle can be released right after.
    ASSERT_EQ(host::object_host().slot<contract::GetObjTypeFn>(host::kGetObjType)(thing, &type_handle), 1);
    release_handle(thing);
    // The wrapper now owns type_handle. The raw value is kept for comparison and stays valid while
    // type is alive.
    Ref type(wrap_Type(type_handle));
    ASSERT_TRUE(type) << take_error();
    // From here on, _type_of of the helper classes finds TYPE. The dictionary adds its own
    // reference, so this must come before the reference counts are measured.
    PyDict_SetItemString(helpers_.get(), "TYPE", type.get());
    // This object merely has a type name that sounds right, and the table below expects it to be
    // refused; bound_real_type, whose handle came from .NET's type lookup, is accepted.
    Ref bound_type = wrapped(new_handle("System.RuntimeType"));
    // A bound object holding a TypeObject is assignable: the type of a thing.
    NetHandle other_type = nullptr;
    NetHandle other = new_handle("Other.Thing");
    host::object_host().slot<contract::GetObjTypeFn>(host::kGetObjType)(other, &other_type);
    release_handle(other);
    Ref bound_real_type = wrapped(other_type);
    Ref bound_thing = wrapped(new_handle());

    // replaced marks the rows where the converter gets the type by calling _type_of and so must
    // hand that object back as well. Castable gets there through its flag alone. A check that
    // returns False, a check that raises and a _type_of that raises all end in the ordinary
    // refusal; the RuntimeError does not come through.
    struct Case {
        PyObject* object;
        NetHandle handle;       // expected on success
        bool replaced;
        const char* error;      // "" on success
    } cases[] = {
        {Py_None, nullptr, false, ""},
        {type.get(), type_handle, false, ""},
        {helper("Bound"), type_handle, true, ""},
        {helper("Castable"), type_handle, true, ""},
        {bound_real_type.get(), other_type, false, ""},
        {helper("Declines"), nullptr, false, "TypeError: can't build Type value from 'type'"},
        {helper("AssertRaises"), nullptr, false, "TypeError: can't build Type value from 'type'"},
        {helper("TypeOfRaises"), nullptr, false, "TypeError: can't build Type value from 'type'"},
        {helper("Plain"), nullptr, false, "TypeError: can't build Type value from 'type'"},
        {bound_type.get(), nullptr, false, "TypeError: can't build Type value from 'inkmere_test.Wrapped'"},
        {bound_thing.get(), nullptr, false, "TypeError: can't build Type value from 'inkmere_test.Wrapped'"},
        {Py_False, nullptr, false, "TypeError: can't build Type value from 'bool'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Py_TYPE(c.object)->tp_name);
        // Measured anew for each row, so a leaked or surplus release is pinned to the row that
        // caused it.
        Py_ssize_t type_refs = Py_REFCNT(type.get());
        // The handle starts as a non-null dummy, so the null expected for None proves that the
        // converter wrote it.
        TypeArg record{reinterpret_cast<void*>(1), nullptr};
        int ok = convert_Type(c.object, &record);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(ok, c.error[0] == '\0' ? 1 : 0);
        if (ok) {
            EXPECT_EQ(record.handle, c.handle);
        }
        // For a refused row this must be null, so a type fetched on the way is not left for the
        // caller to release.
        EXPECT_EQ(record.replacement, c.replaced ? type.get() : nullptr);
        // The caller owns the replacement and must keep it until it is done with the handle, which
        // belongs to that object. Rows without one hold null, which Py_XDECREF accepts.
        Py_XDECREF(record.replacement);
        EXPECT_EQ(Py_REFCNT(type.get()), type_refs);
    }
}

TEST_F(SiblingsTest, ObjectConverter) {
    Ref object(wrap_Object(new_handle()));
    Ref sub = owning("ObjectSub", "System.Object");
    NetHandle handle = reinterpret_cast<void*>(1);
    EXPECT_EQ(convert_Object(Py_None, &handle), 1);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(convert_Object(object.get(), &handle), 1);
    EXPECT_EQ(handle, as_wrapper(object.get())->handle);
    // A subclass is refused although its handle holds a System.Object: this converter goes by the
    // exact Python type and has no second path through .NET.
    EXPECT_EQ(convert_Object(sub.get(), &handle), 0);
    EXPECT_EQ(take_error(), "TypeError: can't build Object value from 'ObjectSub'");
    EXPECT_EQ(convert_Object(Py_Ellipsis, &handle), 0);
    EXPECT_EQ(take_error(), "TypeError: can't build Object value from 'ellipsis'");
}

TEST_F(SiblingsTest, ExtraHandles) {
    // The index order of the sibling type table.
    const char* names[] = {"Color", "RectangleF", "Size", "Rectangle", "SizeF", "PointF", "Point"};
    // Maps each type name to a pair of numbers: item 0 is the expected bind handle, item 1 the tie
    // handle.
    Ref tokens = value("pravik._EXTRA_HANDLE_TOKENS");
    for (int32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(names[i]);
        PyObject* pair = PyDict_GetItemString(tokens.get(), names[i]);
        // The quiet flag affects only how failures are reported, so both values must give the same
        // handle.
        for (int32_t quiet : {0, 1}) {
            PyObject* holder = nullptr;
            NetHandle handle = extra_bind_handle(i, quiet, &holder);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(handle), PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(pair, 0)));
            ASSERT_NE(holder, nullptr);
            EXPECT_STREQ(Py_TYPE(holder)->tp_name, "ardvel.sindle.SafeHandle");
            // The holder comes back as a new reference that the caller releases.
            Py_DECREF(holder);
        }
    }
    // The table has entries 0 to 6, so 7 is the first index past its end and -1 the nearest below
    // it.
    for (int32_t index : {7, -1}) {
        // Starts as a non-null dummy, so the null seen after the failure shows that the out
        // parameter was cleared and not just left alone.
        PyObject* holder = reinterpret_cast<PyObject*>(&holder);
        EXPECT_EQ(extra_bind_handle(index, 0, &holder), nullptr);
        EXPECT_EQ(take_error(), "IndexError: sibling type index (" + std::to_string(index) + ") is out of range");
        EXPECT_EQ(holder, nullptr);
        // With quiet set, the same bad index still gives null but leaves no exception pending.
        EXPECT_EQ(extra_bind_handle(index, 1, &holder), nullptr);
        EXPECT_EQ(take_error(), "");
    }

    // A path is a module name, then one attribute name per level, then null. Outer.Inner is
    // pravik.Color itself, so the tie handle must equal item 1 of Color's pair.
    PyObject* nested[] = {PyUnicode_InternFromString("inkmere_sibling_test"), PyUnicode_InternFromString("Outer"),
                          PyUnicode_InternFromString("Inner"), nullptr};
    PyObject* holder = nullptr;
    NetHandle tie = extra_tie_handle(nested, 0, &holder);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tie),
              PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(PyDict_GetItemString(tokens.get(), "Color"), 1)));
    Py_XDECREF(holder);
    // Slot 0 borrows the module name from nested, so only slot 1 is released at the end; no_method
    // below is built the same way.
    PyObject* missing[] = {nested[0], PyUnicode_InternFromString("Missing"), nullptr};
    EXPECT_EQ(extra_tie_handle(missing, 0, &holder), nullptr);
    EXPECT_EQ(take_error().rfind("ImportError: Unable to import the specified type Missing from the module "
                                 "inkmere_sibling_test.",
                                 0),
              0u);
    EXPECT_EQ(extra_tie_handle(missing, 1, &holder), nullptr);
    EXPECT_EQ(take_error(), "");
    // A type without the method.
    PyObject* no_method[] = {nested[0], PyUnicode_InternFromString("Interface"), nullptr};
    EXPECT_EQ(extra_tie_handle(no_method, 0, &holder), nullptr);
    EXPECT_EQ(take_error(), "AttributeError: type object 'Interface' has no attribute '_mirvex_gettpextratie'");
    // The loop also visits the closing null, hence the X form.
    for (PyObject* name : nested) Py_XDECREF(name);
    Py_DECREF(missing[1]);
    Py_DECREF(no_method[1]);
}

TEST_F(SiblingsTest, ReferencesToImportedTypes) {
    PyObject* color_path[] = {module::generated_names[module::kName_ardvel_pravik],
                              module::generated_names[module::kName_Color], nullptr};
    // The path arrays below hold borrowed pointers, so these Refs must stay alive for as long as
    // the paths are used.
    Ref package(PyUnicode_FromString("inkmere_sibling_test"));
    Ref interface_name(PyUnicode_FromString("Interface"));
    Ref missing_name(PyUnicode_FromString("Missing"));
    Ref builtins(PyUnicode_FromString("builtins"));
    Ref str_name(PyUnicode_FromString("str"));
    PyObject* interface_path[] = {package.get(), interface_name.get(), nullptr};
    PyObject* missing_path[] = {package.get(), missing_name.get(), nullptr};
    PyObject* str_path[] = {builtins.get(), str_name.get(), nullptr};

    NetHandle handle = new_handle();
    ObjectRef ref{contract::kRefHandle, handle};
    Ref color(ref_to_imported_type(color_path, &ref));
    ASSERT_TRUE(color) << take_error();
    EXPECT_STREQ(Py_TYPE(color.get())->tp_name, "ardvel.pravik.Color");
    EXPECT_EQ(as_wrapper(color.get())->handle, handle);
    color.reset();
    EXPECT_FALSE(is_live(handle));

    ref = ObjectRef{contract::kRefHandle, nullptr};
    EXPECT_EQ(outcome(ref_to_imported_type(color_path, &ref)), "None");

    handle = new_handle();
    ref = ObjectRef{contract::kRefHandle, handle};
    // Interface is an ordinary Python class without the wrapper struct, so the handle is read back
    // through handle_attr; as_wrapper would misread the object.
    Ref heap(ref_to_imported_type(interface_path, &ref));
    ASSERT_TRUE(heap) << take_error();
    {
        CallKeep keep;
        NetHandle held = nullptr;
        EXPECT_EQ(handle_attr(heap.get(), &held), 1);
        EXPECT_EQ(held, handle);
    }
    heap.reset();

    // Lent objects come back themselves; an owned one is taken over.
    Ref lent = value("object()");
    // The baseline for all checks on lent below. While same holds its reference the count is refs
    // + 1, and it falls back at the end of each pass.
    Py_ssize_t refs = Py_REFCNT(lent.get());
    for (int32_t kind : {contract::kRefLentObject, contract::kRefLentSequence}) {
        ref = ObjectRef{kind, lent.get()};
        // The path names Color but the object is a plain one: a reference that already is a Python
        // object is returned without being compared with the type.
        Ref same(ref_to_imported_type(color_path, &ref));
        EXPECT_EQ(same.get(), lent.get());
        EXPECT_EQ(Py_REFCNT(lent.get()), refs + 1);
    }
    // new_ref adds the reference that the call takes over. Had the call added another, the count
    // after taken.reset() would be refs + 1, not refs.
    ref = ObjectRef{contract::kRefOwnedObject, new_ref(lent.get())};
    Ref taken(ref_to_imported_type(color_path, &ref));
    EXPECT_EQ(taken.get(), lent.get());
    taken.reset();
    EXPECT_EQ(Py_REFCNT(lent.get()), refs);

    // Failures free an owned handle or reference, and nothing else.
    struct Failure {
        PyObject** path;
        int32_t kind;
        const char* error;
    } failures[] = {
        {missing_path, contract::kRefHandle,
         "ImportError: Unable to import the specified type Missing from the module inkmere_sibling_test. The type not "
         "found or errors occurred while initializing it."},
        {missing_path, contract::kRefOwnedObject,
         "ImportError: Unable to import the specified type Missing from the module inkmere_sibling_test. The type not "
         "found or errors occurred while initializing it."},
        {str_path, contract::kRefHandle, "TypeError: str objects cannot hold a .NET handle"},
        {color_path, contract::kRefInlineSibling,
         "TypeError: can't build a ardvel.pravik.Color object from a reference of kind 1"},
        {nullptr, contract::kRefHandle, "TypeError: a type path names at least a package and a type"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.error);
        NetHandle h = new_handle();
        // The owned-object row passes an extra reference to lent, and its h is never handed over.
        // The other rows pass h itself.
        ref = f.kind == contract::kRefOwnedObject ? ObjectRef{f.kind, new_ref(lent.get())} : ObjectRef{f.kind, h};
        EXPECT_EQ(ref_to_imported_type(f.path, &ref), nullptr);
        EXPECT_EQ(take_error(), f.error);
        EXPECT_EQ(Py_REFCNT(lent.get()), refs);
        // In these two rows h must survive the call: the inline kind only lends it and the
        // owned-object row never passed it. The test releases it here so that the last check holds
        // for every row; for kRefHandle the call must have freed it.
        if (f.kind == contract::kRefInlineSibling || f.kind == contract::kRefOwnedObject) {
            EXPECT_TRUE(is_live(h)) << "a lent handle stays with its owner";
            release_handle(h);
        }
        EXPECT_FALSE(is_live(h));
    }
}

TEST_F(SiblingsTest, CallingImportedTypes) {
    Ref builtins(PyUnicode_FromString("builtins"));
    Ref str_name(PyUnicode_FromString("str"));
    Ref missing(PyUnicode_FromString("no_such_type"));
    PyObject* str_path[] = {builtins.get(), str_name.get(), nullptr};
    PyObject* missing_path[] = {builtins.get(), missing.get(), nullptr};
    // An integer this large is outside Python's cache of small ints, so its reference count
    // reflects just the uses in this test.
    Ref argument = value("12345678901234567890");
    Py_ssize_t refs = Py_REFCNT(argument.get());
    // The type is called with the object as its one argument, here str(12345678901234567890); the
    // inner quotes come from the repr that outcome takes.
    EXPECT_EQ(outcome(call_imported_type(str_path, argument.get())), "'12345678901234567890'");
    EXPECT_EQ(Py_REFCNT(argument.get()), refs) << "the argument stays the caller's";
    EXPECT_EQ(call_imported_type(missing_path, argument.get()), nullptr);
    EXPECT_EQ(take_error(),
              "ImportError: Unable to import the specified type no_such_type from the module builtins. The type not "
              "found or errors occurred while initializing it.");
    EXPECT_EQ(Py_REFCNT(argument.get()), refs) << "also when the type is not found";
    // A null argument is an error of its own. It is not treated as a call without arguments, which
    // for str would succeed with an empty string.
    EXPECT_EQ(call_imported_type(str_path, nullptr), nullptr);
    EXPECT_EQ(take_error(), "TypeError: no object to call the imported type with");
}

}  // namespace
}  // namespace inkmere::testing
