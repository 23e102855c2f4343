"""The sibling packages' types as .NET reaches them: the stand-in interop
assembly calls the registered box callback (StaticCallbacks[1][0]) and the
sibling-type callbacks (sub-table [8]); handles end in the objects built and
are freed when those go. Fault knobs of pravik run in child interpreters."""
import ctypes
import os
import sys
import unittest

import support

import ardvel.inkmere  # noqa: F401  (starts the host and registers the callbacks)
import ardvel.pravik as pravik
import ardvel.sindle as sindle
import ardvel.tolvane as tolvane

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")

LIB_SETUP = """
import ctypes
def interop(path):
    lib = ctypes.PyDLL(path)
    P, S, I = ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32
    for name, args, result in (
            ("standin_live_handles", [], ctypes.c_int64),
            ("standin_bad_frees", [], ctypes.c_int64),
            ("standin_new_handle", [S], P),
            ("standin_is_live_handle", [P], I),
            ("standin_box_object", [S], ctypes.py_object),
            ("standin_extra_bind_handle", [I, I], P),
            ("standin_extra_tie_handle", [S, S, I], P),
            ("standin_ref_to_imported_type", [S, S, I, P], ctypes.py_object),
            ("standin_call_imported_type", [S, S, ctypes.py_object], ctypes.py_object)):
        fn = getattr(lib, name)
        fn.argtypes, fn.restype = args, result
    return lib
"""
namespace = {}
exec(LIB_SETUP, namespace)
interop = namespace["interop"]

# sibling_type_refs order, and each type's (bind, tie) tokens.
INDEXED = ("Color", "RectangleF", "Size", "Rectangle", "SizeF", "PointF", "Point")
TOKENS = pravik._EXTRA_HANDLE_TOKENS


class HandleCounting(support.HandleCount):
    """Also holds the count of handles freed twice."""
    collect = False

    def setUp(self):
        self.lib = interop(INTEROP)
        super().setUp()
        self.bad = self.lib.standin_bad_frees()

    def tearDown(self):
        super().tearDown()
        self.assertEqual(self.lib.standin_bad_frees(), self.bad, "no handle is freed twice")


class BoxAndBuild(HandleCounting):
    def test_box_object(self):
        boxed = self.lib.standin_box_object(b"System.Text.StringBuilder")
        self.assertIs(type(boxed), tolvane.Object)
        self.assertTrue(self.lib.standin_is_live_handle(boxed._handle))
        self.assertEqual(self.lib.standin_live_handles(), self.handles + 1)
        del boxed  # the Object owns the handle

    def test_reference_kinds(self):
        handle = self.lib.standin_new_handle(b"System.Drawing.Color")
        color = self.lib.standin_ref_to_imported_type(b"ardvel.pravik", b"Color", 0, handle)
        self.assertIs(type(color), pravik.Color)
        self.assertEqual(color._handle, handle)
        del color
        self.assertFalse(self.lib.standin_is_live_handle(handle))

        self.assertIsNone(self.lib.standin_ref_to_imported_type(b"ardvel.pravik", b"Color", 0, None))
        lent = object()
        refs = sys.getrefcount(lent)
        for kind in (2, 3):
            self.assertIs(self.lib.standin_ref_to_imported_type(b"ardvel.pravik", b"Color", kind, id(lent)), lent)
            self.assertEqual(sys.getrefcount(lent), refs)
        ctypes.pythonapi.Py_IncRef(ctypes.py_object(lent))
        self.assertIs(self.lib.standin_ref_to_imported_type(b"ardvel.pravik", b"Color", 6, id(lent)), lent)
        self.assertEqual(sys.getrefcount(lent), refs, "the handed-over reference is taken over")

    def test_failed_builds_free_the_handle(self):
        cases = [
            (b"ardvel.pravik", b"Missing",
             "ImportError: Unable to import the specified type Missing from the module ardvel.pravik. The type not "
             "found or errors occurred while initializing it."),
            (b"ardvel.no_such_package", b"Color",
             "ImportError: Unable to import the specified module ardvel.no_such_package. The module not found or "
             "errors occurred while initializing it."),
            (b"builtins", b"dict", "TypeError: dict objects cannot hold a .NET handle"),
            (None, b"Color", "TypeError: a type path names at least a package and a type"),
        ]
        for package, name, error in cases:
            with self.subTest(package=package, name=name):
                handle = self.lib.standin_new_handle(b"System.Drawing.Color")
                with self.assertRaises(Exception) as raised:
                    self.lib.standin_ref_to_imported_type(package, name, 0, handle)
                self.assertEqual("%s: %s" % (type(raised.exception).__name__, raised.exception), error)
                self.assertFalse(self.lib.standin_is_live_handle(handle))

    def test_call_imported_type_borrows_its_argument(self):
        argument = 12345678901234567890
        refs = sys.getrefcount(argument)
        self.assertEqual(self.lib.standin_call_imported_type(b"builtins", b"str", argument), str(argument))
        self.assertEqual(sys.getrefcount(argument), refs)
        with self.assertRaises(ImportError):
            self.lib.standin_call_imported_type(b"builtins", b"no_such_type", argument)
        self.assertEqual(sys.getrefcount(argument), refs)


class ExtraHandles(unittest.TestCase):
    def setUp(self):
        self.lib = interop(INTEROP)

    def test_bind_handles_by_index_and_tie_handles_by_path(self):
        for index, name in enumerate(INDEXED):
            with self.subTest(name=name):
                for quiet in (0, 1):
                    self.assertEqual(self.lib.standin_extra_bind_handle(index, quiet), TOKENS[name][0])
                self.assertEqual(self.lib.standin_extra_tie_handle(b"ardvel.pravik", name.encode(), 0),
                                 TOKENS[name][1])

    def test_failures_by_quiet_flag(self):
        with self.assertRaises(IndexError) as raised:
            self.lib.standin_extra_bind_handle(7, 0)
        self.assertEqual(str(raised.exception), "sibling type index (7) is out of range")
        self.assertIsNone(self.lib.standin_extra_bind_handle(7, 1))
        with self.assertRaises(ImportError):
            self.lib.standin_extra_tie_handle(b"ardvel.pravik", b"Missing", 0)
        self.assertIsNone(self.lib.standin_extra_tie_handle(b"ardvel.pravik", b"Missing", 1))

    def test_what_the_methods_return(self):
        code = LIB_SETUP + """
lib = interop(%r)
import ardvel.inkmere
def attempt(f, *args):
    try:
        return repr(f(*args))
    except Exception as e:
        return "%%s: %%s" %% (type(e).__name__, e)
for quiet in (0, 1):
    print(attempt(lib.standin_extra_bind_handle, 0, quiet))
    print(attempt(lib.standin_extra_tie_handle, b"ardvel.pravik", b"Color", quiet))
""" % INTEROP
        bind_int = ("TypeError: The _mirvex_gettpextrabind method is expected to return a target object safe "
                    "handle, not 'int'")
        tie_int = ("TypeError: The _mirvex_gettpextratie method is expected to return a target object safe "
                   "handle, not 'int'")
        bind_null = ("ValueError: The method '_mirvex_gettpextrabind' returned a handle that is not set to an object "
                     "instance (NULL)")
        tie_null = ("ValueError: The method '_mirvex_gettpextratie' returned a handle that is not set to an object "
                    "instance (NULL)")
        refused = "RuntimeError: ardvel.pravik: %s refused (INKMERE_STANDIN_SIBLINGS)"
        cases = [
            # quiet 0 (bind, tie), then quiet 1 (bind, tie)
            ("pravik.bind=int,pravik.tie=int", [bind_int, tie_int, "None", "None"]),
            ("pravik.bind=null,pravik.tie=null", ["None", "None", bind_null, tie_null]),
            ("pravik.bind=raise,pravik.tie=raise",
             [refused % "_mirvex_gettpextrabind", refused % "_mirvex_gettpextratie", "None", "None"]),
        ]
        for knobs, expected in cases:
            with self.subTest(knobs=knobs):
                result = support.run_python(code, env=support.child_env(INKMERE_STANDIN_SIBLINGS=knobs))
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(result.stdout.splitlines(), expected, result)


if __name__ == "__main__":
    unittest.main()
