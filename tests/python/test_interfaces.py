"""The callback-interface types, on IWarningCallback and INodeChangingCallback:
the heap types and their method tables, Python implementations (instances of
subclasses, whose hash, repr, comparisons and __init__ come from the next
class of their resolution order), objects of exactly the interface type that
no .NET object is bound to, __dict__, garbage collection, the type helpers
that need no bound object and the conversion of a Python implementation
handed to .NET. A failed binding table runs in a child interpreter."""
import gc
import re
import sys
import unittest
import weakref

import support

import ardvel.inkmere as inkmere
import ardvel.sindle as sindle
import ardvel.tolvane as tolvane

IWarningCallback = inkmere.IWarningCallback
INodeChangingCallback = inkmere.INodeChangingCallback

HELPERS = ["_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_cast_as", "_is_assignable", "get_type",
           "_mirvex_asserttp", "_mirvex_gettpextrabind"]
NODE_METHODS = ["node_inserting", "node_inserted", "node_removing", "node_removed"]

INSTANTIATE = ("Can't directly instantiate the '{0}' abstract class. '{0}' must be subclassed.")
UNBOUND_SLOT = "the method cannot be invoked on an object that is not bound to the clr object"
UNBOUND_METHOD = "the method cannot be invoked on an object that is not bound to clr object"


class Warnings(IWarningCallback):
    def __init__(self):
        self.seen = []

    def warning(self, info):
        self.seen.append(info)


class Nothing(IWarningCallback):
    pass


class Nodes(INodeChangingCallback):
    pass


def unbound():
    """An object of exactly IWarningCallback without a safe handle."""
    return IWarningCallback.__new__(IWarningCallback)


class TypeObjectTest(unittest.TestCase):
    def test_names_layout_and_flags(self):
        for cls, name in ((IWarningCallback, "IWarningCallback"), (INodeChangingCallback, "INodeChangingCallback")):
            with self.subTest(name):
                self.assertEqual((cls.__module__, cls.__name__, cls.__qualname__), ("ardvel.inkmere", name, name))
                self.assertEqual(cls.__bases__, (object,))
                self.assertEqual(cls.__basicsize__, 16 if sys.version_info >= (3, 12) else 32)
                self.assertEqual(cls.__itemsize__, 0)
                self.assertIs(getattr(inkmere, name), cls)
                self.assertIsInstance(cls.__dict__["__dict__"], type(type.__dict__["__dict__"]))

    def test_method_table_is_own_methods_then_the_nine_helpers(self):
        for cls, own in ((IWarningCallback, ["warning"]), (INodeChangingCallback, NODE_METHODS)):
            with self.subTest(cls.__name__):
                names = [n for n in vars(cls) if n in own + HELPERS]
                self.assertEqual(names, own + HELPERS)
                for n in own + HELPERS:
                    self.assertIsNone(getattr(cls, n).__doc__, n)

    @unittest.skipIf(sys.version_info < (3, 10), "immutable heap types exist from 3.10")
    def test_type_is_immutable_but_subclasses_are_not(self):
        with self.assertRaises(TypeError):
            IWarningCallback.extra = 1
        Nothing.extra = 1
        del Nothing.extra


class InstantiationTest(unittest.TestCase):
    def test_the_interface_itself_cannot_be_instantiated(self):
        for cls in (IWarningCallback, INodeChangingCallback):
            text = INSTANTIATE.format("ardvel.inkmere." + cls.__name__)
            for args, kwargs in (((), {}), ((1, 2), {"x": 3})):
                with self.subTest(cls=cls.__name__, args=args):
                    with self.assertRaises(TypeError) as caught:
                        cls(*args, **kwargs)
                    self.assertEqual(str(caught.exception), text)
            with self.assertRaises(TypeError) as caught:
                cls.__init__(cls.__new__(cls))
            self.assertEqual(str(caught.exception), text)

    def test_a_subclass_without_init_forwards_to_the_next_class(self):
        self.assertIsInstance(Nothing(), Nothing)
        with self.assertRaises(TypeError):  # object.__init__ takes no arguments
            Nothing(1)

        class Base:
            def __init__(self, a, b=0):
                self.ab = (a, b)

        class Impl(IWarningCallback, Base):
            pass

        class Deeper(Impl):
            pass

        self.assertEqual(Impl(1, b=2).ab, (1, 2))
        self.assertEqual(Deeper(3).ab, (3, 0))
        with self.assertRaises(TypeError):
            Impl()

    def test_a_subclass_init_may_call_the_inherited_one(self):
        class Impl(IWarningCallback):
            def __init__(self, value):
                super().__init__()
                self.value = value

        self.assertEqual(Impl(5).value, 5)
        self.assertEqual(Warnings().seen, [])

    def test_new_makes_subclass_instances_and_ignores_arguments(self):
        obj = IWarningCallback.__new__(Nothing, 1, key=2)
        self.assertIs(type(obj), Nothing)
        self.assertEqual(obj.__dict__, {})

    def test_two_interfaces_in_one_implementation(self):
        class Both(IWarningCallback, INodeChangingCallback):
            pass

        both = Both()
        self.assertEqual(hash(both), object.__hash__(both))
        self.assertEqual(repr(both), object.__repr__(both))
        self.assertFalse(both == Both())
        self.assertEqual(Both.__basicsize__, IWarningCallback.__basicsize__)
        both.x = 1
        both.__dict__ = {"y": 2}
        self.assertEqual((vars(both), getattr(both, "x", None)), ({"y": 2}, None))
        ref = weakref.ref(both)
        del both
        gc.collect()
        self.assertIsNone(ref())


class AbstractMethodTest(unittest.TestCase):
    def test_unimplemented_methods_name_themselves_before_parsing(self):
        cases = [(Nothing(), "warning")] + [(Nodes(), name) for name in NODE_METHODS]
        for impl, name in cases:
            for args in ((), (1,), (1, 2)):
                with self.subTest(name=name, args=args):
                    with self.assertRaises(NotImplementedError) as caught:
                        getattr(impl, name)(*args)
                    self.assertEqual(str(caught.exception), "'%s' abstract method should be implemented in subclasses"
                                     % name)

    def test_class_call_and_inherited_call(self):
        class Calls(INodeChangingCallback):
            def node_inserted(self, args):
                return super().node_inserted(args)

        impl = Calls()
        for call in (lambda: INodeChangingCallback.node_inserting(impl, None), lambda: impl.node_inserted(None)):
            with self.assertRaises(NotImplementedError) as caught:
                call()
            self.assertRegex(str(caught.exception), r"^'node_insert(ing|ed)' abstract method should be implemented")

    def test_an_implemented_method_is_the_subclass_own(self):
        impl = Warnings()
        impl.warning("info")
        self.assertEqual(impl.seen, ["info"])

    def test_get_type_on_an_implementation(self):
        with self.assertRaises(NotImplementedError) as caught:
            Nothing().get_type()
        self.assertEqual(str(caught.exception), "get_type method should be implemented in subclasses")


class ImplementationSlotsTest(unittest.TestCase):
    def test_defaults_come_from_object(self):
        impl, other = Nothing(), Nothing()
        self.assertEqual(hash(impl), object.__hash__(impl))
        self.assertEqual(repr(impl), object.__repr__(impl))
        self.assertTrue(impl == impl)
        self.assertFalse(impl != impl)
        self.assertFalse(impl == other)
        self.assertTrue(impl != other)
        self.assertIs(impl.__eq__(5), NotImplemented)
        with self.assertRaises(TypeError):
            impl < other
        with self.assertRaises(TypeError):
            impl >= other

    def test_the_next_class_in_the_resolution_order_answers(self):
        class Mixin:
            def __repr__(self):
                return "mixin"

            def __hash__(self):
                return 42

            def __eq__(self, other):
                return "eq"

            def __lt__(self, other):
                return "lt"

            def __ge__(self, other):
                return "ge"

        class Impl(IWarningCallback, Mixin):
            pass

        class Deeper(Impl):
            pass

        for obj in (Impl(), Deeper()):
            with self.subTest(type(obj).__name__):
                self.assertEqual((repr(obj), hash(obj)), ("mixin", 42))
                self.assertEqual((obj == 1, obj < 1, obj >= 1), ("eq", "lt", "ge"))

    def test_own_special_methods_replace_the_forwarding(self):
        class Impl(IWarningCallback):
            def __repr__(self):
                return "own"

            def __hash__(self):
                return 7

        self.assertEqual((repr(Impl()), hash(Impl())), ("own", 7))

    def test_hash_of_the_next_class(self):
        class NoHash:
            __hash__ = None

        class MinusOne:
            def __hash__(self):
                return -1

        class Big:
            def __hash__(self):
                return 1 << 70

        with self.assertRaisesRegex(TypeError, "unhashable type"):
            hash(type("Impl", (IWarningCallback, NoHash), {})())
        self.assertEqual(hash(type("Impl", (IWarningCallback, MinusOne), {})()), -2)  # -1 is the error return
        with self.assertRaises(OverflowError):
            hash(type("Impl", (IWarningCallback, Big), {})())

    def test_errors_of_the_next_class_pass_unchanged(self):
        class Raises:
            def __init__(self):
                raise LookupError("init")

            def __repr__(self):
                raise LookupError("repr")

        Impl = type("Impl", (IWarningCallback, Raises), {})
        with self.assertRaisesRegex(LookupError, "^init$"):
            Impl()
        impl = IWarningCallback.__new__(Impl)
        with self.assertRaisesRegex(LookupError, "^repr$"):
            repr(impl)


class UnboundObjectTest(unittest.TestCase):
    def test_slots_refuse(self):
        obj = unbound()
        for name, call in (("repr", repr), ("hash", hash), ("eq", lambda o: o == o), ("ne", lambda o: o != 1),
                           ("lt", lambda o: o < o)):
            with self.subTest(name):
                with self.assertRaises(NotImplementedError) as caught:
                    call(obj)
                self.assertEqual(str(caught.exception), UNBOUND_SLOT)

    def test_methods_refuse_before_parsing(self):
        for call in (lambda o: o.warning(), lambda o: o.warning(1, 2), lambda o: o.get_type(),
                     lambda o: IWarningCallback.warning(o, None)):
            with self.assertRaises(NotImplementedError) as caught:
                call(unbound())
            self.assertEqual(str(caught.exception), UNBOUND_METHOD)

    def test_an_attribute_that_is_no_safe_handle_binds_nothing(self):
        obj = unbound()
        obj._mirvex_handle = 5
        with self.assertRaises(NotImplementedError):
            obj.warning(None)
        with self.assertRaises(NotImplementedError):
            hash(obj)

    def test_helpers_answer_on_the_object(self):
        obj = unbound()
        self.assertIs(obj._mirvex_asserttp(), True)
        r = obj._cast_from(obj)
        self.assertEqual((r.success, r.status, r.value), (False, 0, None))


class DictTest(unittest.TestCase):
    def test_implementation_dict_can_be_replaced(self):
        impl = Nothing()
        impl.old = 1
        self.assertEqual(impl.__dict__, {"old": 1})
        impl.__dict__ = {"new": 2}
        self.assertEqual((impl.new, hasattr(impl, "old")), (2, False))
        impl.more = 3
        self.assertEqual(impl.__dict__, {"new": 2, "more": 3})
        with self.assertRaises(TypeError):
            impl.__dict__ = [("a", 1)]
        with self.assertRaises(TypeError):
            del impl.__dict__
        self.assertEqual(vars(impl), {"new": 2, "more": 3})

    def test_dict_of_an_interface_object_is_read_only(self):
        obj = unbound()
        obj.single = 1
        self.assertEqual(obj.__dict__, {"single": 1})
        for change in (lambda: setattr(obj, "__dict__", {}), lambda: delattr(obj, "__dict__")):
            with self.assertRaises(AttributeError) as caught:
                change()
            self.assertEqual(str(caught.exception), "the __dict__ attribute is read-only")
        self.assertEqual(obj.single, 1)


class LifetimeTest(unittest.TestCase):
    def test_cycles_through_the_dict_are_collected(self):
        for make in (Nothing, unbound):
            with self.subTest(make.__name__):
                obj = make()
                obj.me = obj
                obj.box = [obj, {"again": obj}]
                ref = weakref.ref(obj)
                del obj
                gc.collect()
                self.assertIsNone(ref())

    def test_weak_references_and_their_callbacks(self):
        called = []
        obj = Nothing()
        ref = weakref.ref(obj, lambda r: called.append(r))
        self.assertIs(ref(), obj)
        del obj
        self.assertEqual((ref(), len(called)), (None, 1))
        obj = unbound()
        ref = weakref.ref(obj)
        del obj
        self.assertIsNone(ref())

    def test_instances_keep_one_type_reference_each(self):
        gc.collect()
        for cls, make in ((IWarningCallback, unbound), (Nothing, Nothing),
                          (Nothing, lambda: IWarningCallback.__new__(Nothing))):
            with self.subTest(cls=cls.__name__):
                before = sys.getrefcount(cls)
                objs = [make() for _ in range(50)]
                self.assertEqual(sys.getrefcount(cls), before + 50)
                for o in objs:
                    o.attr = o
                del objs, o
                gc.collect()
                self.assertEqual(sys.getrefcount(cls), before)

    def test_a_subclass_goes_with_its_last_instance(self):
        cls = type("Temporary", (IWarningCallback,), {})
        obj = cls()
        obj.me = obj
        ref = weakref.ref(cls)
        del cls, obj
        gc.collect()
        self.assertIsNone(ref())


class TypeHelperTest(support.HandleCount):
    def assertFailedCast(self, r):
        self.assertEqual((r.success, r.status, r.value), (False, 0, None))

    def test_mirvex_asserttp(self):
        self.assertIs(IWarningCallback._mirvex_asserttp(), True)
        self.assertIs(INodeChangingCallback._mirvex_asserttp(), True)
        self.assertIs(Nothing._mirvex_asserttp(), False)
        self.assertIs(Nothing()._mirvex_asserttp(), False)

    def test_reinterpret_obj_refuses_everything(self):
        for value, name in ((5, "int"), (None, "NoneType"), (Nothing(), "Nothing"),
                            (unbound(), "ardvel.inkmere.IWarningCallback")):
            with self.subTest(name):
                with self.assertRaises(TypeError) as caught:
                    IWarningCallback._reinterpret_obj(value)
                self.assertEqual(str(caught.exception),
                                 "cannot convert from  '%s' to 'ardvel.inkmere.IWarningCallback'" % name)
        with self.assertRaises(TypeError) as caught:
            INodeChangingCallback._reinterpret_obj(1)
        self.assertEqual(str(caught.exception), "cannot convert from  'int' to 'ardvel.inkmere.INodeChangingCallback'")

    def test_values_without_a_handle_cast_to_nothing(self):
        for value in (5, object(), Nothing(), unbound()):
            with self.subTest(type(value).__name__):
                self.assertFailedCast(IWarningCallback._cast_to(value))
                self.assertFailedCast(IWarningCallback._cast_as(value))
                self.assertIs(IWarningCallback._is_assignable(value), False)
                self.assertFailedCast(Nothing()._cast_from(value))
        self.assertFailedCast(IWarningCallback._cast_as(None))
        self.assertIs(IWarningCallback._is_assignable(None), False)

    def test_cast_to_none_reaches_dotnet(self):
        r = IWarningCallback._cast_to(None)
        self.assertNotEqual(r.status, 0)
        self.assertIsNone(r.value)

    def test_type_of_and_extra_bind(self):
        self.assertIsInstance(IWarningCallback._type_of(), tolvane.Type)
        self.assertIsInstance(INodeChangingCallback._type_of(), tolvane.Type)
        self.assertIsInstance(IWarningCallback._mirvex_gettpextrabind(), sindle.SafeHandle)


class ConversionTest(unittest.TestCase):
    def setUp(self):
        self.doc = inkmere.Document()

    def test_an_implementation_is_lent_and_comes_back_as_itself(self):
        for prop, impl in (("warning_callback", Warnings()), ("node_changing_callback", Nodes())):
            with self.subTest(prop):
                setattr(self.doc, prop, impl)
                self.assertIs(getattr(self.doc, prop), impl)
                setattr(self.doc, prop, None)
                self.assertIsNone(getattr(self.doc, prop))

    def test_one_object_for_two_interfaces(self):
        class Both(IWarningCallback, INodeChangingCallback):
            pass

        both = Both()
        self.doc.warning_callback = both
        self.doc.node_changing_callback = both
        self.assertIs(self.doc.warning_callback, both)
        self.assertIs(self.doc.node_changing_callback, both)

    def test_values_that_are_no_interface(self):
        class Raising:
            @property
            def __class__(self):
                raise LookupError("asked for its class")

        cases = [("warning_callback", 5, "int"), ("warning_callback", Nodes(), "Nodes"),
                 ("node_changing_callback", Warnings(), "Warnings"), ("node_changing_callback", "x", "str"),
                 ("warning_callback", Raising(), "Raising"), ("warning_callback", IWarningCallback, "type")]
        for prop, value, name in cases:
            with self.subTest(prop=prop, value=name):
                refs = sys.getrefcount(value)
                with self.assertRaises(TypeError) as caught:
                    setattr(self.doc, prop, value)
                interface = "IWarningCallback" if prop == "warning_callback" else "INodeChangingCallback"
                self.assertEqual(str(caught.exception), "can't build %s value from '%s'" % (interface, name))
                self.assertIsNone(caught.exception.__context__)
                self.assertEqual(sys.getrefcount(value), refs)

    def test_unbound_interface_object_is_lent_like_an_implementation(self):
        obj = unbound()
        self.doc.warning_callback = obj
        self.assertIs(self.doc.warning_callback, obj)


# A failed binding table: the interface's own object and its checked helpers
# raise the binding's TypeError, Python implementations go on working.
FAILED_TABLE = """
import ardvel.inkmere as m
I = m.IWarningCallback
class Impl(I):
    def warning(self, info):
        pass
def attempt(name, call):
    try:
        call()
        print(name, "NO ERROR")
    except Exception as e:
        print(name, type(e).__name__, str(e))
attempt("new", lambda: I.__new__(I))
attempt("call", I)
attempt("_type_of", I._type_of)
attempt("_cast_to", lambda: I._cast_to(None))
attempt("_cast_as", lambda: I._cast_as(5))
attempt("_is_assignable", lambda: I._is_assignable(None))
attempt("_mirvex_gettpextrabind", I._mirvex_gettpextrabind)
attempt("_reinterpret_obj", lambda: I._reinterpret_obj(5))
impl = Impl()
print("impl", Impl._mirvex_asserttp(), I._mirvex_asserttp(), hash(impl) == object.__hash__(impl))
d = m.Document()
d.warning_callback = impl
print("lent", d.warning_callback is impl)
attempt("refused", lambda: setattr(d, "warning_callback", m.Document()))
"""


class FailedTableTest(unittest.TestCase):
    def test_implementations_work_while_the_table_is_broken(self):
        wrapper = "WrpNs_Ardvel.WrpNs_Inkmere.WrpCs_IWarning_0F7060BE"
        env = support.child_env(INKMERE_STANDIN_MISSING=wrapper + "::btp_GetType")
        result = support.run_python(FAILED_TABLE, env)
        self.assertEqual(result.returncode, 0, result)
        lines = result.stdout.splitlines()
        text = re.escape("While initializing the host for the '%s (Assembly=WrpInterop.Ardvel.Inkmere)' type, "
                         "an error occurred - Method 'btp_GetType' not found (error=" % wrapper) + r"-?\d+\)"
        checked = ("new", "call", "_type_of", "_cast_to", "_cast_as", "_is_assignable", "_mirvex_gettpextrabind")
        self.assertEqual(len(lines), len(checked) + 4, result)
        for line, name in zip(lines, checked):
            self.assertRegex(line, "^" + re.escape(name + " TypeError ") + text + "$")
        self.assertEqual(lines[len(checked):-1], [
            "_reinterpret_obj TypeError cannot convert from  'int' to 'ardvel.inkmere.IWarningCallback'",
            "impl False True True",
            "lent True",
        ])
        # A bound object of another type needs .NET's answer, so the check runs.
        self.assertRegex(lines[-1], "^refused TypeError " + text + "$")


if __name__ == "__main__":
    unittest.main()
