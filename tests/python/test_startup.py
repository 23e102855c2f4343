"""Start-up of the package: what a successful import leaves behind, the
version type, the exception bridges and value builders as the stand-in .NET
side reaches them, and the import errors of the sibling and host steps.
Failing imports run in child interpreters with the stand-in's knobs."""
import ctypes
import os
import sys
import unittest

import support
from api_catalogue import SUBMODULES, types_of

import ardvel.inkmere as inkmere
import ardvel.tolvane as tolvane

LOAD_ERROR = "One or more errors occurred while loading the module 'ardvel.inkmere' (%d)"
DEPENDENCY = "Unable to import module dependencies. Cannot import the %s module. "
INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")

class PackageTest(unittest.TestCase):
    def test_attributes_in_creation_order(self):
        standard = {"__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__"}
        self.assertEqual([k for k in vars(inkmere) if k not in standard], [
            "get_pyinstaller_hook_dirs", "_FieldDescrType", "_MixMethodDescrType", "_ModuleVersionType",
            "VERSION", "_BACKWARD_COMPATIBILITY_THRESHOLD", "__path__"] +
            # The package's submodules, then its types in registration order.
            [name for name, _, _ in SUBMODULES if "." not in name] + [t.name for t in types_of("")])
        self.assertEqual(inkmere.__package__, "ardvel.inkmere")
        self.assertEqual(inkmere.__path__, [])
        for name in ("_FieldDescrType", "_MixMethodDescrType", "_ModuleVersionType"):
            self.assertEqual(getattr(inkmere, name).__module__ + "." + name, "ardvel.inkmere." + name)
        self.assertEqual(inkmere.get_pyinstaller_hook_dirs.__doc__,
                         "Function required by PyInstaller. Returns paths to module\n"
                         "PyInstaller hooks. Not intended to be called explicitly.\n\n")

    def test_pyinstaller_hook_dirs(self):
        base = os.path.dirname(inkmere.__file__)
        self.assertEqual(inkmere.get_pyinstaller_hook_dirs(),
                         [os.path.join(base, "__pyinstaller")] +
                         [os.path.join(base, p, "__pyinstaller")
                          for p in ("inkmere", "tolvane", "pravik", "sindle", "velmor")])
        with self.assertRaises(TypeError):
            inkmere.get_pyinstaller_hook_dirs(1)


class CollectorTest(unittest.TestCase):
    def test_the_collector_is_left_as_it_was_found(self):
        # Start-up pauses the collector; a failed one leaves it as found too.
        code = ("import gc, sys\n"
                "gc.%s()\n"
                "try:\n"
                "    import ardvel.inkmere\n"
                "except ImportError:\n"
                "    pass\n"
                "print(gc.isenabled(), 'ardvel.inkmere' in sys.modules)")
        cases = [("enable", {}, "True True"), ("disable", {}, "False True"),
                 ("enable", {"INKMERE_STANDIN_SIBLINGS": "pravik.import=fail"}, "True False")]
        for state, env, expected in cases:
            with self.subTest(state=state, env=env):
                result = support.run_python(code % state, env=support.child_env(**env))
                self.assertEqual((result.returncode, result.stdout.strip()), (0, expected), result)

    def test_no_collection_follows_start_up_and_everything_stays_tracked(self):
        # What start-up made joins the oldest generation unscanned, unless
        # the program keeps objects frozen: those stay frozen, and then the
        # collection runs as before. What the interpreter froze of its own
        # (3.12) is not the program's.
        own = support.run_python("import gc; print(gc.get_freeze_count())")
        self.assertEqual(own.returncode, 0, own)
        code = ("import gc\n"
                "held = [[]]\n"
                "%s\n"
                "frozen = gc.get_freeze_count()\n"
                "runs = []\n"
                "gc.callbacks.append(lambda phase, info: runs.append(phase))\n"
                "import ardvel.inkmere as m\n"
                "del gc.callbacks[:]\n"
                "tracked = [any(o is x for o in gc.get_objects()) for x in (m.SaveFormat, held)]\n"
                "print(frozen, len(runs) // 2, tracked, gc.isenabled())")
        for freeze, held_tracked in ((False, True), (True, False)):
            with self.subTest(freeze=freeze):
                result = support.run_python(code % ("gc.freeze()" if freeze else ""), env=support.child_env())
                self.assertEqual(result.returncode, 0, result)
                frozen, runs, tracked = result.stdout.split(None, 2)
                self.assertEqual(tracked.strip(), "[True, %s] True" % held_tracked)
                self.assertEqual(runs == "0", not freeze, result)
                self.assertEqual(frozen == own.stdout.strip(), not freeze, result)


class VersionTest(unittest.TestCase):
    def test_the_two_version_attributes(self):
        cases = (
            (inkmere.VERSION, (26, 10, 0, 0), "26.10.0.0", 2000155061),
            (inkmere._BACKWARD_COMPATIBILITY_THRESHOLD, (22, 6, 0, 0), "22.6.0.0", -310175499),
        )
        for version, fields, text, hashed in cases:
            with self.subTest(text=text):
                self.assertIs(type(version), inkmere._ModuleVersionType)
                self.assertEqual((version.major, version.minor, version.patch, version.sub), fields)
                self.assertEqual(str(version), text)
                self.assertEqual(version.view, text)
                self.assertEqual(repr(version), "<ardvel.inkmere._ModuleVersionType: %s>" % text)
                self.assertEqual(hash(version), hashed)
                with self.assertRaises(AttributeError):
                    version.major = 1

    def test_comparisons(self):
        new, old = inkmere.VERSION, inkmere._BACKWARD_COMPATIBILITY_THRESHOLD
        self.assertTrue(new > old and new >= old and old < new and old <= new and new != old)
        self.assertTrue(new == new and new <= new and new >= new)
        self.assertFalse(new == old or new < old or new < new)
        # Only the module's own type compares: a tuple or a sibling's record
        # with the same layout gets NotImplemented.
        for other in ((26, 10, 0, 0), tolvane.VERSION, "26.10.0.0"):
            with self.subTest(other=other):
                self.assertIs(new.__eq__(other), NotImplemented)
                self.assertFalse(new == other)
                self.assertTrue(new != other)
                with self.assertRaises(TypeError):
                    new < other

    def test_type_is_closed(self):
        with self.assertRaises(TypeError):
            inkmere._ModuleVersionType()
        with self.assertRaises(TypeError):
            type("Sub", (inkmere._ModuleVersionType,), {})


def interop():
    """The stand-in interop assembly's control surface; the interpreter lock
    stays held while it calls back."""
    lib = ctypes.PyDLL(INTEROP)
    lib.standin_raise_net_exception.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib.standin_raise_net_exception.restype = None
    lib.standin_format_pending_error.argtypes = [ctypes.c_char_p, ctypes.c_int32]
    lib.standin_format_pending_error.restype = ctypes.c_int32
    lib.standin_registration_order.restype = ctypes.c_char_p
    lib.standin_registered_callback.argtypes = [ctypes.c_int32]
    lib.standin_registered_callback.restype = ctypes.c_void_p
    return lib


class BridgeTest(unittest.TestCase):
    def setUp(self):
        self.lib = interop()

    def test_registration_order(self):
        self.assertEqual(self.lib.standin_registration_order(), b"1,2,3,4,5,7,8,9,10,6,InitServices")

    def test_net_exceptions_become_proxy_errors(self):
        cases = (
            ((None, None), "Proxy error(<unknown>): <unknown>"),
            ((b"System.ArgumentException", b"bad value"), "Proxy error(System.ArgumentException): bad value"),
            ((b"System.Exception", None), "Proxy error(System.Exception): <unknown>"),
            (("Ardvel.\u00c9rreur".encode(), "d\u00e9j\u00e0".encode()), "Proxy error(Ardvel.\u00c9rreur): d\u00e9j\u00e0"),
        )
        for args, text in cases:
            with self.subTest(args=args):
                with self.assertRaises(RuntimeError) as caught:
                    self.lib.standin_raise_net_exception(*args)
                self.assertEqual(str(caught.exception), text)
                self.assertIsNone(caught.exception.__cause__)

    def test_format_with_nothing_pending(self):
        buffer = ctypes.create_string_buffer(256)
        self.assertEqual(self.lib.standin_format_pending_error(buffer, len(buffer)), -1)
        self.assertEqual(buffer.value, b"")

    def test_registered_builders(self):
        utf16 = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_char_p, ctypes.c_int32)
        str_builder = utf16(self.lib.standin_registered_callback(4))
        unraisable_builder = utf16(self.lib.standin_registered_callback(5))
        bytes_builder = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_char_p, ctypes.c_int32)(
            self.lib.standin_registered_callback(6))
        text = "\ufeffh\u00e9\U0001f600"
        units = text.encode("utf-16-le")
        self.assertEqual(str_builder(units, len(units) // 2), text)
        self.assertEqual(unraisable_builder(units, len(units) // 2), text)
        lone = b"a\x00\x00\xd8"
        self.assertEqual(str_builder(lone, 2), "a\ud800")  # .NET text crosses intact
        if hasattr(sys, "unraisablehook"):
            seen = []
            old, sys.unraisablehook = sys.unraisablehook, lambda u: seen.append(u.object)
            # A null result without an error (ctypes cannot hand that back as an object).
            raw = ctypes.PYFUNCTYPE(ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32)(
                self.lib.standin_registered_callback(5))
            try:
                self.assertIsNone(raw(lone, -1))
            finally:
                sys.unraisablehook = old
            self.assertEqual(seen, ["FormatCallbackException"])
        made = bytes_builder(b"\x00\x01\xff", 3)
        self.assertEqual((type(made), made), (bytearray, bytearray(b"\x00\x01\xff")))

    def test_object_api_table(self):
        class ObjApi(ctypes.Structure):
            _fields_ = [("new_none", ctypes.PYFUNCTYPE(ctypes.py_object)),
                        ("incref", ctypes.c_void_p), ("decref", ctypes.c_void_p),
                        ("intern", ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_char_p))]
        api = ObjApi.from_address(self.lib.standin_registered_callback(7))
        self.assertIsNone(api.new_none())
        name = api.intern("\u00e9l\u00e9ment".encode())
        self.assertIs(name, sys.intern("\u00e9l\u00e9ment"))


class StartupFailureTest(unittest.TestCase):
    def assertFails(self, outcome, code, *causes):
        self.assertEqual(outcome, [("ImportError", LOAD_ERROR % code)] + list(causes))

    def test_sibling_version_checks(self):
        tol, prav, sind = "ardvel.tolvane", "ardvel.pravik", "ardvel.sindle"
        lower = DEPENDENCY + ("The %s module found has a version ('%s') that is lower than the referenced "
                              "version of that module ('25.8.0.0').")
        missing = DEPENDENCY + ("The %s module found does not have '%s' attribute to check version "
                                "compatibility.")
        malformed = DEPENDENCY + "The %s module found has a '%s' attribute that is not a version record."
        incompatible = DEPENDENCY + (
            "The installed version of the module ('%s') is not compatible with the referenced version of the "
            "module ('25.8.0.0'). The installed version of the module is not compatible with the module "
            "versions < '%s'.")
        cases = (
            ("tolvane.version=25.7.9.9", -1009, lower % (tol, tol, "25.7.9.9")),
            ("pravik.version=25.7.99.99", -1009, lower % (prav, prav, "25.7.99.99")),
            ("sindle.version=-26.0.0.0", -1008, lower % (sind, sind, "-26.0.0.0")),
            ("tolvane.version=26.1.0.0,tolvane.threshold=25.9.0.0", -1009,
             incompatible % (tol, "26.1.0.0", "25.9.0.0")),
            ("sindle.threshold=25.8.0.1", -1008, incompatible % (sind, "25.8.0.0", "25.8.0.1")),
            ("tolvane.version=missing", -1009, missing % (tol, tol, "VERSION")),
            ("pravik.threshold=missing", -1009, missing % (prav, prav, "BACKWARD_COMPATIBILITY_THRESHOLD")),
            ("pravik.version=malformed", -1009, malformed % (prav, prav, "VERSION")),
            ("sindle.threshold=malformed", -1008, malformed % (sind, sind, "BACKWARD_COMPATIBILITY_THRESHOLD")),
        )
        for knobs, code, text in cases:
            with self.subTest(knobs=knobs):
                result, outcomes = support.import_attempts(support.child_env(INKMERE_STANDIN_SIBLINGS=knobs))
                self.assertFails(outcomes[0], code, ("ImportError", text))
                self.assertEqual(result.returncode, 0, result)

    def test_boundary_versions_pass(self):
        knobs = "tolvane.threshold=25.8.0.0,pravik.version=25.8.0.0,sindle.version=99.0.0.0"
        result, outcomes = support.import_attempts(support.child_env(INKMERE_STANDIN_SIBLINGS=knobs))
        self.assertEqual(outcomes[0], [], result)
        self.assertIn("OK", result.stdout.splitlines(), result)

    def test_missing_siblings_and_capsule(self):
        not_found = DEPENDENCY + "The module not found or errors occurred while initializing it."
        cases = (
            # tolvane missing: pravik and sindle are not tried.
            ({}, "sys.modules['ardvel.tolvane'] = None", -1009,
             [("ImportError", not_found % "ardvel.tolvane"),
              ("ModuleNotFoundError", "import of ardvel.tolvane halted; None in sys.modules")], "[]"),
            ({"INKMERE_STANDIN_SIBLINGS": "pravik.import=fail"}, "", -1009,
             [("ImportError", not_found % "ardvel.pravik"),
              ("ImportError", "ardvel.pravik: import refused (INKMERE_STANDIN_SIBLINGS=pravik.import=fail)")],
             "['ardvel.tolvane']"),
            ({"INKMERE_STANDIN_SIBLINGS": "sindle.capsule=none"}, "", -1008,
             [("ImportError", "can't import capsule 'ardvel.sindle._C_APIF'"),
              ("AttributeError", "module 'ardvel.sindle' has no attribute '_C_APIF'")],
             "['ardvel.pravik', 'ardvel.sindle', 'ardvel.tolvane']"),
        )
        for env, preamble, code, causes, siblings in cases:
            with self.subTest(env=env, preamble=preamble):
                result, outcomes = support.import_attempts(support.child_env(**env), preamble=preamble)
                self.assertFails(outcomes[0], code, *causes)
                self.assertEqual(outcomes[0].siblings, siblings, result)

    def test_failed_host_start_fails_again_the_same_way(self):
        result, outcomes = support.import_attempts(support.child_env(INKMERE_STANDIN_FAIL="load"), attempts=2)
        self.assertEqual(len(outcomes), 2, result)
        self.assertFails(outcomes[0], -1007, ("TypeError", "init coreclr wap"))
        self.assertEqual(outcomes[1], outcomes[0])

    def test_a_later_import_runs_the_sequence_again(self):
        # The first attempt fails on tolvane; once it is importable the second succeeds.
        code = (support.IMPORT_ATTEMPTS.format(preamble="sys.modules['ardvel.tolvane'] = None", attempts=1) +
                support.IMPORT_ATTEMPTS.format(preamble="del sys.modules['ardvel.tolvane']", attempts=1))
        result = support.run_python(code, env=support.child_env())
        lines = [l for l in result.stdout.splitlines() if l.startswith(("ERR ImportError One", "OK"))]
        self.assertEqual(lines, ["ERR ImportError " + LOAD_ERROR % -1009, "OK"], result)


if __name__ == "__main__":
    unittest.main()
