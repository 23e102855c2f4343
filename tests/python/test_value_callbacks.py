"""Values as .NET reaches them: the stand-in's .NET side is handed
variant-tagged references (tagged here as convert_variant tags them),
unboxes them through the callback tables that start-up registered and boxes
them back into new Python objects. Errors cross both ways: a .NET exception
arrives as RuntimeError "Proxy error(...)", and a Python error raised inside
a callback reaches .NET as its formatted text."""
import ctypes
import os
import sys
import unittest
import uuid
from datetime import date, datetime, time, timedelta, timezone
from decimal import Decimal, DecimalTuple

import support

import ardvel.inkmere  # noqa: F401  (starts the host and registers the callbacks)

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
PYTHON_ERROR = "Proxy error(Ardvel.StandIn.PythonException): "


class ObjectRef(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("value", ctypes.c_void_p)]


TAGS = {type(None): 0, str: 2, bytes: 3, bytearray: 3, memoryview: 3, bool: 4, int: 5, float: 6,
        Decimal: 7, DecimalTuple: 8, datetime: 9, date: 10, time: 11, timedelta: 12, uuid.UUID: 13,
        list: 14, tuple: 15}


def tagged(value, tag=None):
    return ObjectRef(TAGS[type(value)] if tag is None else tag, None if value is None else id(value))


def interop():
    lib = ctypes.PyDLL(INTEROP)
    R = ctypes.POINTER(ObjectRef)
    for name, args, result in (
            ("standin_echo_variant", [R], ctypes.py_object),
            ("standin_echo_iterated", [R], ctypes.py_object),
            ("standin_keep_variant", [R], ctypes.c_int32),
            ("standin_kept_variant", [], ctypes.py_object),
            ("standin_drop_kept", [], None),
            ("standin_index_of", [R, R], ctypes.c_int32)):
        fn = getattr(lib, name)
        fn.argtypes, fn.restype = args, result
    return lib


def tz(hours=0, minutes=0):
    return timezone(timedelta(hours=hours, minutes=minutes))


class Boom:
    def __eq__(self, other):
        raise LookupError("boom")

    __hash__ = None


class ValueCallbacksTest(support.HandleCount):
    collect = False

    def setUp(self):
        self.lib = interop()
        super().setUp()

    def echo(self, value, tag=None):
        refs = sys.getrefcount(value)
        try:
            got = self.lib.standin_echo_variant(ctypes.byref(tagged(value, tag)))
        except RuntimeError:
            self.assertEqual(sys.getrefcount(value), refs, "the value is lent")
            raise
        if got is not value:  # None and the bools come back as themselves
            self.assertEqual(sys.getrefcount(value), refs, "the value is lent")
        return got

    def test_every_tag_comes_back(self):
        cases = (
            (None, None),
            ("h\u00e9llo \U0001f600", "h\u00e9llo \U0001f600"),
            ("a\ud800b\udc00", "a\ud800b\udc00"),  # .NET text with lone surrogates crosses intact
            (b"\x00\xff", bytearray(b"\x00\xff")),
            (memoryview(b"xyz")[1:], bytearray(b"yz")),
            (True, True),
            (-2 ** 31, -2 ** 31),
            (2 ** 40, 2 ** 40),
            (2 ** 64 - 1, 2 ** 64 - 1),
            (-0.5, -0.5),
            (Decimal("-1.00"), Decimal("-1.00")),
            (Decimal("2.50000000001E-28"), Decimal("3E-28")),
            (DecimalTuple(0, (1, 5), -1), Decimal("1.5")),
            (datetime(9999, 12, 31, 23, 59, 59, 999999), datetime(9999, 12, 31, 23, 59, 59, 999999)),
            (datetime(2000, 1, 1, 12, tzinfo=tz(5, 30)), datetime(2000, 1, 1, 12, tzinfo=tz(5, 30))),
            (date(2024, 2, 29), datetime(2024, 2, 29)),
            (time(12, 30, 1, 5), timedelta(hours=12, minutes=30, seconds=1, microseconds=5)),
            (time(0, 30, tzinfo=tz(-1)), datetime(1, 1, 1, 0, 30, tzinfo=tz(-1))),
            (timedelta(days=-1, microseconds=5), timedelta(days=-1, microseconds=5)),
            (uuid.UUID(int=2 ** 128 - 2), uuid.UUID(int=2 ** 128 - 2)),
            ([1, "a", [2.5, None], (False,)], [1, "a", [2.5, None], (False,)]),
            ((date(2000, 1, 1), ()), (datetime(2000, 1, 1), ())),
        )
        for value, expected in cases:
            with self.subTest(value=value):
                got = self.echo(value)
                self.assertEqual(type(got), type(expected))
                self.assertEqual(got, expected)
                if isinstance(expected, datetime):
                    self.assertEqual(got.utcoffset(), expected.utcoffset())
                if isinstance(expected, Decimal):
                    self.assertEqual(got.as_tuple(), expected.as_tuple())

    def test_refusals_come_back_as_net_exceptions(self):
        cases = (
            (2 ** 64, None, PYTHON_ERROR + "TypeError: can't build integer value from 'int'\n"),
            (Decimal("1E+29"), None, PYTHON_ERROR + "OverflowError: value too large for .Net decimal\n"),
            (DecimalTuple(3, (1,), 0), None,
             PYTHON_ERROR + "ValueError: sign must be an integer with the value 0 or 1\n"),
            (timedelta(days=10675200), None,
             PYTHON_ERROR + "OverflowError: value too large or too small for .Net TimeSpan\n"),
            ([1, object()], None, PYTHON_ERROR + "TypeError: unknown variant type\n"),
            ("text", 99, "Proxy error(System.ArgumentException): unknown variant tag 99"),
        )
        for value, tag, text in cases:
            with self.subTest(value=value):
                with self.assertRaises(RuntimeError) as caught:
                    self.echo(value, tag)
                self.assertEqual(str(caught.exception), text)

    def test_iteration(self):
        items = ("x", 1, [None])
        self.assertEqual(self.lib.standin_echo_iterated(ctypes.byref(tagged(items))), ["x", 1, [None]])

        def failing():
            yield 1
            raise KeyError("stop")

        generator = failing()
        with self.assertRaises(RuntimeError) as caught:
            self.lib.standin_echo_iterated(ctypes.byref(ObjectRef(14, id(generator))))
        self.assertIn("KeyError: 'stop'", str(caught.exception))

    def test_list_item_dropped_while_it_is_converted(self):
        class Vanishing(str):
            @property
            def __class__(self):
                self.owner.clear()  # the list lets go of this item mid-conversion
                return Vanishing

        items = [Vanishing("gone %d" % i) for i in range(3)]
        for item in items:
            item.owner = items
        with self.assertRaises(RuntimeError) as caught:
            self.lib.standin_echo_variant(ctypes.byref(tagged(items)))
        self.assertIn("list changed while its item was read", str(caught.exception))
        self.assertEqual(items, [])

    def test_kept_list_holds_its_own_reference(self):
        value = [1, 2]
        refs = sys.getrefcount(value)
        self.assertEqual(self.lib.standin_keep_variant(ctypes.byref(tagged(value))), 1)
        self.assertEqual(sys.getrefcount(value), refs + 1)
        value.append("later")
        del value[0]
        self.assertEqual(self.lib.standin_kept_variant(), [2, "later"])
        self.lib.standin_drop_kept()
        self.assertEqual(sys.getrefcount(value), refs)

    def test_python_error_in_a_callback_reaches_net_with_its_traceback(self):
        sequence, needle = (1, Boom(), 3), 3
        for kind in (14, 15):
            with self.subTest(kind=kind):
                target = list(sequence) if kind == 14 else sequence
                refs = sys.getrefcount(needle)
                with self.assertRaises(RuntimeError) as caught:
                    self.lib.standin_index_of(ctypes.byref(tagged(target)), ctypes.byref(tagged(needle)))
                text = str(caught.exception)
                self.assertTrue(text.startswith(PYTHON_ERROR + "Traceback (most recent call last):\n"), text)
                self.assertIn(os.path.basename(__file__), text)
                self.assertIn("LookupError: boom\n", text)
                self.assertEqual(sys.getrefcount(needle), refs)
        found, missing = (5, 3), [5]  # kept alive: a tagged reference holds none
        self.assertEqual(self.lib.standin_index_of(ctypes.byref(tagged(found)), ctypes.byref(tagged(needle))), 1)
        self.assertEqual(self.lib.standin_index_of(ctypes.byref(tagged(missing)), ctypes.byref(tagged(needle))), -1)


if __name__ == "__main__":
    unittest.main()
