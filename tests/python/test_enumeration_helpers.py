"""The nine helpers of every enumeration class over the stand-in's enumeration
wrapper classes: the .NET type of the enumeration, casts of .NET enumeration
values, re-interpretation, the refusals, a failed binding table (in a child
interpreter) and the handles the helpers leave behind."""
import ctypes
import enum
import os
import re
import unittest

import support
from api_catalogue import ENUMS

import ardvel.inkmere as inkmere
import ardvel.tolvane as tolvane

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
ORDER = ("_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_as_uni_enum", "_cast_as",
         "_is_assignable", "get_type", "_mirvex_asserttp")
INSTANCE_HELPERS = ("_cast_from", "_as_uni_enum", "get_type")

P, S, I, O = ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.py_object
lib = ctypes.PyDLL(INTEROP)
for name, args, result in (
        ("standin_new_enum_value", [S, ctypes.c_int32], P),
        ("standin_describe", [P], S),
        ("standin_box_object", [S], O),
        ("standin_ref_to_imported_type", [S, S, I, P], O)):
    fn = getattr(lib, name)
    fn.argtypes, fn.restype = args, result

CATALOGUE = {e.full_name: e for e in ENUMS}


def entry(cls):
    return CATALOGUE[cls.__module__ + "." + cls.__name__]


def handle_of(obj):
    # The inline handle right after the object header.
    return ctypes.c_void_p.from_address(id(obj) + 2 * ctypes.sizeof(ctypes.c_void_p)).value


def describe(obj):
    return lib.standin_describe(handle_of(obj)).decode()


def net_value(cls, value, bound=True):
    """A boxed .NET value of cls's enumeration: as a bound wrapper object
    (bound=True) or as a tolvane Object."""
    handle = lib.standin_new_enum_value(entry(cls).wrapper_class.encode(), value)
    assert handle, cls
    if bound:
        return lib.standin_ref_to_imported_type(b"ardvel.inkmere._wrpgen._interop", b"_IDisposableWrapper", 0,
                                                handle)
    return lib.standin_ref_to_imported_type(b"ardvel.tolvane", b"Object", 0, handle)


FAILED = (False, 0, None)


def fields(result):
    return (result.success, result.status, result.value)

TabLeader = inkmere.TabLeader
WarningType = inkmere.WarningType
ColorMode = inkmere.saving.ColorMode
ChartType = inkmere.drawing.charts.ChartType
SAMPLES = (TabLeader, WarningType, ColorMode, ChartType)


class HelperSetTest(unittest.TestCase):
    def test_nine_descriptors_in_order(self):
        for cls in SAMPLES:
            with self.subTest(cls=cls.__name__):
                own = vars(cls)
                self.assertEqual([k for k in own if k in ORDER], list(ORDER))
                for name in ORDER:
                    kind = "method_descriptor" if name in INSTANCE_HELPERS else "classmethod_descriptor"
                    self.assertEqual(type(own[name]).__name__, kind, name)

    def test_types_of_the_enumeration(self):
        for cls in SAMPLES:
            member = list(cls)[1]
            with self.subTest(cls=cls.__name__):
                net = entry(cls).net_name
                for result in (cls._type_of(), member._type_of(), member.get_type(), cls.get_type(member)):
                    self.assertIs(type(result), tolvane.Type)
                    self.assertEqual(describe(result), "Type:" + net)
                uni = member._as_uni_enum()
                self.assertIs(type(uni), tolvane.Enum)
                self.assertEqual(describe(uni), "%s=%d" % (net, member))

    def test_as_uni_enum_of_a_flag_combination(self):
        combined = WarningType.DATA_LOSS | WarningType.HINT
        self.assertEqual(describe(combined._as_uni_enum()), "Ardvel.Inkmere.WarningType=%d" % combined)

    def test_casts(self):
        dots, other = net_value(TabLeader, 1), net_value(ColorMode, 1)
        sibling = net_value(TabLeader, 2, bound=False)
        cases = (
            # (argument, _cast_to, _cast_as, _is_assignable)
            (dots, (True, 1, TabLeader.DOTS), (True, 1, TabLeader.DOTS), True),
            (sibling, (True, 1, TabLeader.DASHES), FAILED, False),  # handle_of takes no sibling object
            (other, FAILED, FAILED, False),
            (None, FAILED, FAILED, False),
            (object(), FAILED, FAILED, False),
            (TabLeader.DOTS, FAILED, FAILED, False),
            (5, FAILED, FAILED, False),
        )
        for arg, cast_to, cast_as, assignable in cases:
            with self.subTest(arg=arg):
                self.assertEqual(fields(TabLeader._cast_to(arg)), cast_to)
                self.assertEqual(fields(TabLeader.NONE._cast_as(arg)), cast_as)
                self.assertIs(TabLeader._is_assignable(arg), assignable)
                self.assertEqual(fields(TabLeader.DOTS._cast_from(arg)), FAILED)
        result = TabLeader._cast_to(dots)
        self.assertIs(result.value, TabLeader.DOTS)
        flags = fields(WarningType._cast_to(net_value(WarningType, 257)))
        self.assertEqual(flags, (True, 1, WarningType.DATA_LOSS | WarningType.MAJOR_FORMATTING_LOSS))

    def test_cast_to_a_value_that_is_no_member(self):
        with self.assertRaises(ValueError):
            TabLeader._cast_to(net_value(TabLeader, 77))

    def test_reinterpret_obj(self):
        self.assertIs(TabLeader._reinterpret_obj(net_value(TabLeader, 1, bound=False)), TabLeader.DOTS)
        # Any boxed enumeration value re-interprets; the class decides.
        self.assertIs(TabLeader.LINE._reinterpret_obj(net_value(ColorMode, 3, bound=False)), TabLeader.LINE)
        combined = WarningType._reinterpret_obj(net_value(WarningType, 65537, bound=False))
        self.assertIs(type(combined), WarningType)
        self.assertEqual(combined, WarningType.DATA_LOSS | WarningType.MINOR_FORMATTING_LOSS)
        with self.assertRaises(ValueError):
            TabLeader._reinterpret_obj(net_value(TabLeader, 99, bound=False))

    def test_refusals(self):
        for arg, name in ((5, "int"), (TabLeader.DOTS, "TabLeader"), (net_value(TabLeader, 1), "ardvel.inkmere._wrpgen._interop._IDisposableWrapper")):
            with self.subTest(arg=name):
                with self.assertRaises(TypeError) as caught:
                    TabLeader._reinterpret_obj(arg)
                self.assertEqual(str(caught.exception),
                                 "_reinterpret_obj() expects a .Net Object argument, got a %s object" % name)
        for arg, text in ((None, "Proxy error(System.NullReferenceException): Object reference not set to an "
                                 "instance of an object."),
                          (lib.standin_box_object(b"System.Object"),
                           "Proxy error(System.InvalidCastException): Specified cast is not valid.")):
            with self.subTest(arg=arg):
                with self.assertRaises(RuntimeError) as caught:
                    ColorMode._reinterpret_obj(arg)
                self.assertEqual(str(caught.exception), text)

    def test_mirvex_asserttp(self):
        for cls in SAMPLES:
            self.assertIs(cls._mirvex_asserttp(), Ellipsis)
            self.assertIs(list(cls)[0]._mirvex_asserttp(), Ellipsis)

    def test_no_handles_left(self):
        def round():
            for cls in SAMPLES:
                member = list(cls)[0]
                cls._type_of()
                member.get_type()
                member._as_uni_enum()
                cls._cast_to(net_value(cls, int(member)))
                cls._cast_as(net_value(cls, int(member)))
                cls._is_assignable(net_value(cls, int(member)))
                cls._reinterpret_obj(net_value(cls, int(member), bound=False))
                try:
                    cls._reinterpret_obj(None)
                except RuntimeError:
                    pass
        round()
        before = support.live_handles()
        for _ in range(3):
            round()
        self.assertEqual(support.live_handles(), before)


FAILED_TABLE = """
import ardvel.inkmere as m
T, D = m.TabLeader, m.TabLeader.DOTS
calls = (("_type_of", lambda: T._type_of()), ("_cast_to", lambda: T._cast_to(None)),
         ("_reinterpret_obj", lambda: T._reinterpret_obj(None)), ("_as_uni_enum", lambda: D._as_uni_enum()),
         ("_cast_as", lambda: D._cast_as(None)), ("_is_assignable", lambda: T._is_assignable(5)),
         ("get_type", lambda: D.get_type()), ("again", lambda: T._type_of()))
for name, call in calls:
    try:
        call()
        print(name, "NO ERROR")
    except TypeError as e:
        print(name, type(e).__name__, e.__cause__ is None, str(e))
r = D._cast_from(None)
print("untested", T._mirvex_asserttp(), (r.success, r.status, r.value))
print("other", type(m.NodeType._type_of()).__name__)
"""


class FailedTableTest(unittest.TestCase):
    def test_every_checking_helper_raises_the_binding_text(self):
        wrapper = entry(TabLeader).wrapper_class
        result = support.run_python(FAILED_TABLE,
                                    support.child_env(INKMERE_STANDIN_MISSING=wrapper + "::btp_CastTo"))
        self.assertEqual(result.returncode, 0, result)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 10, result)
        text = re.escape("While initializing the host for the '%s (Assembly=WrpInterop.Ardvel.Inkmere)' type, "
                         "an error occurred - Method 'btp_CastTo' not found (error=" % wrapper) + r"-?\d+\)"
        for line, name in zip(lines, ("_type_of", "_cast_to", "_reinterpret_obj", "_as_uni_enum", "_cast_as",
                                      "_is_assignable", "get_type", "again")):
            self.assertRegex(line, "^" + re.escape(name + " TypeError True ") + text + "$")
        self.assertEqual(lines[8], "untested Ellipsis (False, 0, None)")
        self.assertEqual(lines[9], "other Type")


if __name__ == "__main__":
    unittest.main()
