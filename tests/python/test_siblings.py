"""The stand-in sibling packages: what the module relies on in them, and
their fault-injection knobs (INKMERE_STANDIN_SIBLINGS)."""
import ctypes
import io
import sys
import unittest

import support

import ardvel.pravik as pravik
import ardvel.sindle as sindle
import ardvel.tolvane as tolvane
import ardvel.velmor as velmor

HEADER = object.__basicsize__
PTR = ctypes.sizeof(ctypes.c_void_p)
WRAPPER_SIZE = HEADER + PTR + 8  # handle, int32 kind, padding

TOLVANE_TYPES = ("Type", "Object", "Enum")
PRAVIK_TYPES = ("Color", "Size", "SizeF", "Point", "PointF", "Rectangle", "RectangleF")


class _Record(ctypes.Structure):
    # VersionRecord after the object header.
    _fields_ = [("major", ctypes.c_int32), ("minor", ctypes.c_int32), ("patch", ctypes.c_int32),
                ("sub", ctypes.c_int32), ("text", ctypes.py_object)]


def raw_record(obj):
    r = _Record.from_address(id(obj) + HEADER)
    return (r.major, r.minor, r.patch, r.sub, r.text)


def inline_handle(obj):
    return ctypes.c_void_p.from_address(id(obj) + HEADER).value


def inline_kind(obj):
    return ctypes.c_int32.from_address(id(obj) + HEADER + PTR).value


def capsule_entries():
    get = ctypes.pythonapi.PyCapsule_GetPointer
    get.restype = ctypes.c_void_p
    get.argtypes = [ctypes.py_object, ctypes.c_char_p]
    table = get(sindle._C_APIF, b"ardvel.sindle._C_APIF")
    addr = (ctypes.c_void_p * 4).from_address(table)
    cast_result = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_int32, ctypes.c_void_p)(addr[0])
    get_handle = ctypes.PYFUNCTYPE(ctypes.c_void_p, ctypes.py_object)(addr[1])
    new_safe = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p)(addr[2])
    is_safe = ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object)(addr[3])
    return cast_result, get_handle, new_safe, is_safe


class VersionRecords(unittest.TestCase):
    def test_defaults_have_the_record_layout(self):
        for package in (sindle, tolvane, pravik):
            with self.subTest(package=package.__name__):
                version = package.VERSION
                threshold = package._BACKWARD_COMPATIBILITY_THRESHOLD
                self.assertEqual(raw_record(version), (25, 8, 0, 0, "25.8.0.0"))
                self.assertEqual(raw_record(threshold), (22, 6, 0, 0, "22.6.0.0"))
                self.assertEqual(type(version).__basicsize__, HEADER + 16 + PTR)
                self.assertIs(type(version), package._ModuleVersionType)
                self.assertEqual((str(version), repr(threshold)), ("25.8.0.0", "22.6.0.0"))
                self.assertEqual((version.major, version.minor, version.patch, version.sub), (25, 8, 0, 0))
                with self.assertRaises(TypeError):
                    type(version)()
        # Each package has its own version type.
        self.assertIsNot(type(sindle.VERSION), type(tolvane.VERSION))


class WrapperTypes(unittest.TestCase):
    def test_instances_have_the_wrapper_layout_and_the_sibling_marker(self):
        for module, names in ((tolvane, TOLVANE_TYPES), (pravik, PRAVIK_TYPES)):
            for name in names:
                with self.subTest(type=name):
                    cls = getattr(module, name)
                    self.assertEqual(cls.__basicsize__, WRAPPER_SIZE)
                    self.assertIs(cls.__dict__["_ardvel_clr_host"], Ellipsis)
                    self.assertNotIn("_mirvex_handle", dir(cls))
                    obj = cls.__new__(cls)
                    self.assertIs(type(obj), cls)
                    self.assertEqual((inline_handle(obj), inline_kind(obj), obj._handle), (None, 0, 0))

    def test_handle_written_in_place_is_read_back(self):
        obj = tolvane.Type.__new__(tolvane.Type)
        ctypes.c_void_p.from_address(id(obj) + HEADER).value = 0xABC0
        self.assertEqual(obj._handle, 0xABC0)
        self.assertIn("handle 0xabc0", repr(obj))
        # Dropping it must not touch the handle (nothing here frees it).
        ctypes.c_void_p.from_address(id(obj) + HEADER).value = None
        del obj

    def test_pravik_types_are_subclassable_without_the_marker(self):
        class Sub(pravik.Color):
            pass
        self.assertNotIn("_ardvel_clr_host", Sub.__dict__)
        self.assertEqual(inline_handle(Sub()), None)


class Capsule(unittest.TestCase):
    def setUp(self):
        self.cast_result, self.get_handle, self.new_safe, self.is_safe = capsule_entries()

    def test_cast_results(self):
        marker = object()
        cases = [
            # status, object passed (None: a null pointer), success, value
            (0, None, False, None),
            (0, marker, False, marker),
            (3, None, True, None),
            (3, Ellipsis, True, Ellipsis),
            (2, marker, True, marker),
            (-1, None, True, None),
        ]
        for status, obj, success, value in cases:
            with self.subTest(status=status, obj=obj):
                before = sys.getrefcount(marker)
                result = self.cast_result(status, None if obj is None else id(obj))
                self.assertIs(type(result), sindle.CastResult)
                self.assertEqual((result.success, result.status, bool(result)), (success, status, success))
                self.assertIs(result.value, value)
                ok, got = result
                self.assertEqual((ok, len(result)), (success, 2))
                self.assertIs(got, value)
                del result, got
                self.assertEqual(sys.getrefcount(marker), before)  # borrowed, not stolen
        failed = self.cast_result(0, None)
        self.assertEqual(failed, self.cast_result(0, None))
        self.assertNotEqual(failed, self.cast_result(1, None))
        self.assertNotEqual(failed, (False, None))
        self.assertEqual(repr(failed), "CastResult(success=False, status=0, value=None)")
        with self.assertRaises(TypeError):
            hash(failed)

    def test_safe_handles(self):
        for handle in (0x1234, 0):
            with self.subTest(handle=handle):
                safe = self.new_safe(handle)
                self.assertIs(type(safe), sindle.SafeHandle)
                self.assertEqual(type(safe).__basicsize__, HEADER + PTR)
                self.assertEqual(inline_handle(safe) or 0, handle)
                self.assertEqual((safe.handle, self.get_handle(safe) or 0), (handle, handle))
                self.assertEqual(self.is_safe(safe), 1)
        self.assertEqual(repr(self.new_safe(0xBEEF)), "<ardvel.sindle.SafeHandle 0xbeef>")
        self.assertEqual(sindle.SafeHandle(77).handle, 77)
        for other in (None, 5, tolvane.Type.__new__(tolvane.Type), pravik.Color):
            with self.subTest(other=other):
                self.assertEqual(self.is_safe(other), 0)
                self.assertIsNone(self.get_handle(other))

    def test_pravik_extra_handles_are_safe_handles_with_tokens(self):
        tokens = pravik._EXTRA_HANDLE_TOKENS
        self.assertEqual(sorted(tokens), sorted(PRAVIK_TYPES))
        seen = set()
        for name in PRAVIK_TYPES:
            cls = getattr(pravik, name)
            with self.subTest(type=name):
                bind, tie = cls._mirvex_gettpextrabind(), cls._mirvex_gettpextratie()
                self.assertEqual((self.is_safe(bind), self.is_safe(tie)), (1, 1))
                self.assertEqual((bind.handle, tie.handle), tokens[name])
                self.assertNotIn(0, tokens[name])
                seen.update(tokens[name])
        self.assertEqual(len(seen), 2 * len(PRAVIK_TYPES))


class BytesAsStream(unittest.TestCase):
    def test_file_object_methods(self):
        s = velmor.BytesAsStream(b"hello")
        self.assertNotIsInstance(s, (io.RawIOBase, io.BufferedIOBase))
        self.assertEqual((s.readable(), s.writable(), s.seekable(), s.closed), (True, True, True, False))
        buf = bytearray(3)
        self.assertEqual((s.readinto(memoryview(buf)), bytes(buf), s.tell()), (3, b"hel", 3))
        self.assertEqual(s.readinto(bytearray(10)), 2)
        self.assertEqual(s.readinto(bytearray(10)), 0)
        self.assertEqual(s.seek(0, 1), 5)
        self.assertEqual(s.seek(2, 2), 7)
        self.assertEqual(s.write(memoryview(b"!")), 1)  # beyond the end: zero gap
        self.assertEqual(s.getvalue(), b"hello\0\0!")
        self.assertEqual(s.truncate(4), 4)
        self.assertEqual(s.tell(), 8)  # truncate leaves the position
        self.assertEqual(s.seek(1), 1)  # origin defaults to the start
        self.assertEqual(s.read(), b"ell")
        with self.assertRaises(ValueError):
            s.seek(-1)
        s.close()
        self.assertTrue(s.closed)
        self.assertEqual(s.getvalue(), b"hell")
        for call in (s.tell, s.readable, lambda: s.write(b"x"), lambda: s.readinto(bytearray(1))):
            with self.assertRaises(ValueError):
                call()


KNOB_PROBE = """
import sys
name = sys.argv[1] if len(sys.argv) > 1 else None
def show(mod, attr):
    if not hasattr(mod, attr):
        return "missing"
    v = getattr(mod, attr)
    if isinstance(v, str):
        return "str:" + v
    return "%d.%d.%d.%d/%s" % (v.major, v.minor, v.patch, v.sub, v)
for pkg in ("tolvane", "pravik", "sindle", "velmor"):
    try:
        mod = __import__("ardvel." + pkg, fromlist=["x"])
    except BaseException as e:
        print(pkg, "ERR", type(e).__name__, e)
        continue
    if pkg == "velmor":
        print(pkg, "OK")
    else:
        print(pkg, show(mod, "VERSION"), show(mod, "_BACKWARD_COMPATIBILITY_THRESHOLD"),
              hasattr(mod, "_C_APIF"))
"""


def probe(knobs):
    result = support.run_python(KNOB_PROBE, env=support.child_env(INKMERE_STANDIN_SIBLINGS=knobs))
    assert result.returncode == 0, result
    return dict(line.split(" ", 1) for line in result.stdout.splitlines())


class Knobs(unittest.TestCase):
    DEFAULT = "25.8.0.0/25.8.0.0 22.6.0.0/22.6.0.0"

    def test_version_knobs(self):
        d = self.DEFAULT
        cases = [
            ("", {"tolvane": d + " False", "pravik": d + " False", "sindle": d + " True"}),
            ("tolvane.version=25.7.9.9", {"tolvane": "25.7.9.9/25.7.9.9 22.6.0.0/22.6.0.0 False"}),
            ("pravik.threshold=25.9.0.0", {"pravik": "25.8.0.0/25.8.0.0 25.9.0.0/25.9.0.0 False"}),
            (" sindle.version=26.1.0.0 , sindle.capsule=none ,",
             {"sindle": "26.1.0.0/26.1.0.0 22.6.0.0/22.6.0.0 False", "tolvane": d + " False"}),
            ("tolvane.version=malformed,pravik.threshold=malformed",
             {"tolvane": "str:25.8.0.0 22.6.0.0/22.6.0.0 False", "pravik": "25.8.0.0/25.8.0.0 str:22.6.0.0 False"}),
            ("pravik.threshold=missing,tolvane.version=missing",
             {"pravik": "25.8.0.0/25.8.0.0 missing False", "tolvane": "missing 22.6.0.0/22.6.0.0 False"}),
            ("tolvane.version=-1.2147483647.0.0", {"tolvane": "-1.2147483647.0.0/-1.2147483647.0.0 22.6.0.0/22.6.0.0 False"}),
            ("tolvane.import=fail,velmor.import=fail",
             {"tolvane": "ERR ImportError ardvel.tolvane: import refused (INKMERE_STANDIN_SIBLINGS=tolvane.import=fail)",
              "velmor": "ERR ImportError ardvel.velmor: import refused (INKMERE_STANDIN_SIBLINGS=velmor.import=fail)",
              "pravik": d + " False"}),
        ]
        for knobs, expected in cases:
            with self.subTest(knobs=knobs):
                got = probe(knobs)
                for pkg, line in expected.items():
                    self.assertEqual(got[pkg], line)

    def test_bad_items_fail_the_import_of_their_package(self):
        for knobs, failing in (("tolvane.version=25.8.0", "tolvane"), ("pravik.version=1.2.3.x", "pravik"),
                               ("sindle.version=1.2.3.2147483648", "sindle"), ("tolvane.colour=red", "tolvane"),
                               ("sindle.capsule=maybe", "sindle"), ("velmor.import=later", "velmor"),
                               ("novalue", "tolvane")):
            with self.subTest(knobs=knobs):
                got = probe(knobs)
                self.assertTrue(got[failing].startswith("ERR ValueError INKMERE_STANDIN_SIBLINGS: bad item"),
                                got[failing])
                if failing != "tolvane":
                    self.assertEqual(got["tolvane"], self.DEFAULT + " False")

    def test_behaviour_knobs(self):
        code = """
        import ctypes
        import ardvel.sindle as sindle, ardvel.pravik as pravik
        get = ctypes.pythonapi.PyCapsule_GetPointer
        get.restype = ctypes.c_void_p
        get.argtypes = [ctypes.py_object, ctypes.c_char_p]
        table = (ctypes.c_void_p * 4).from_address(get(sindle._C_APIF, b"ardvel.sindle._C_APIF"))
        new_safe = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p)(table[2])
        def attempt(f):
            try:
                r = f()
            except Exception as e:
                return "%s: %s" % (type(e).__name__, e)
            return type(r).__name__ + ":" + str(getattr(r, "handle", r))
        print(attempt(lambda: new_safe(5)))
        print(attempt(pravik.Point._mirvex_gettpextrabind))
        print(attempt(pravik.Point._mirvex_gettpextratie))
        print(attempt(pravik.Size._mirvex_gettpextrabind))
        """
        cases = [
            ("", ["SafeHandle:5", "SafeHandle:%d" % pravik._EXTRA_HANDLE_TOKENS["Point"][0],
                  "SafeHandle:%d" % pravik._EXTRA_HANDLE_TOKENS["Point"][1],
                  "SafeHandle:%d" % pravik._EXTRA_HANDLE_TOKENS["Size"][0]]),
            ("pravik.bind=int,pravik.tie=null", ["SafeHandle:5", "int:42", "SafeHandle:0", "int:42"]),
            ("pravik.bind=raise", ["SafeHandle:5",
                                   "RuntimeError: ardvel.pravik: _mirvex_gettpextrabind refused (INKMERE_STANDIN_SIBLINGS)",
                                   "SafeHandle:%d" % pravik._EXTRA_HANDLE_TOKENS["Point"][1],
                                   "RuntimeError: ardvel.pravik: _mirvex_gettpextrabind refused (INKMERE_STANDIN_SIBLINGS)"]),
            ("sindle.safehandle=fail",
             ["RuntimeError: ardvel.sindle: safe handle refused (sindle.safehandle=fail)"] * 4),
        ]
        for knobs, expected in cases:
            with self.subTest(knobs=knobs):
                result = support.run_python(code, env=support.child_env(INKMERE_STANDIN_SIBLINGS=knobs))
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(result.stdout.splitlines(), expected)


if __name__ == "__main__":
    unittest.main()
