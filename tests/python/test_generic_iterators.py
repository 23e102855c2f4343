"""The iterator and iterable types of _wrpgen._generic over stand-in .NET
enumerators of every element form, the iteration entry points of the
collections, and the iterators' readiness when a generic or interop class
cannot be bound (in child interpreters)."""
import ctypes
import io
import json
import os
import tempfile
import unittest

import api_catalogue
import support

import ardvel.inkmere as m
from ardvel import tolvane
from ardvel.inkmere._wrpgen import _generic as g

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
CHAINED = "one or more refereced type is not initialized"


def interop():
    lib = ctypes.PyDLL(INTEROP)
    for name, args, result in (
            ("standin_new_generic", [ctypes.py_object, ctypes.c_char_p, ctypes.c_char_p], ctypes.c_void_p),
            ("standin_box_handle", [ctypes.c_void_p], ctypes.py_object),
            ("standin_call_count", [ctypes.c_char_p], ctypes.c_longlong),
            ("standin_collection_faults", [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int], ctypes.c_int),
            ("standin_lend_iterator", [ctypes.c_void_p, ctypes.py_object], ctypes.c_int),
            ("standin_collection_disposed", [ctypes.c_void_p], ctypes.c_int),
            ("standin_new_handle_to", [ctypes.c_void_p], ctypes.c_void_p),
            ("standin_release_owned", [ctypes.c_void_p], None),
            ("standin_generic_append_object", [ctypes.c_void_p, ctypes.py_object], ctypes.c_int)):
        fn = getattr(lib, name)
        fn.argtypes, fn.restype = args, result
    return lib


LIB = interop()
SUFFIXES = [s for s in api_catalogue.CATALOGUE.suffixes.values() if s.has("E")]


class LeakFree(support.HandleCount):
    """Also releases the controls a test made."""
    def setUp(self):
        super().setUp()
        self.controls = []

    def tearDown(self):
        for handle in self.controls:
            LIB.standin_release_owned(handle)
        super().tearDown()

    def generic(self, suffix, items=(), family=b"enumerator", faults=None, objects=()):
        """(wrapper, control): a new stand-in container of the suffix over the
        items (read as values) and the objects (kept as themselves), cast to
        its Python type, and a second handle to it for the control calls."""
        handle = LIB.standin_new_generic(list(items), suffix.encode(), family)
        for o in objects:
            LIB.standin_generic_append_object(handle, o)
        if faults is not None:
            LIB.standin_collection_faults(handle, *faults)
        control = LIB.standin_new_handle_to(handle)
        self.controls.append(control)
        name = {b"enumerator": "_IterWrapper_", b"enumerable": "_IterableWrapper_", b"array": "_ArrayWrapper_",
                b"ilist": "_IListWrapper_", b"list": "_ListWrapper_"}[family] + suffix
        ok, wrapper = getattr(g, name)._cast_to(LIB.standin_box_handle(handle))
        assert ok and wrapper is not None, (suffix, family)
        return wrapper, control


class ElementForms(LeakFree):
    def test_every_form_is_built(self):
        node_type = m.Node._type_of()
        cases = (
            ("1C150A13", [1, -2, 2 ** 31 - 1], [1, -2, 2 ** 31 - 1]),
            ("23DE84C0", [1.5, 2], [1.5, 2.0]),
            ("2D3BC698", [0, 1], [m.fields.GeneralFormat(0), m.fields.GeneralFormat(1)]),
            ("B3A70401", ["x", "\u00e9\U0001F600", None], ["x", "\u00e9\U0001F600", None]),
            ("AB001DF4", [1, "a", None, 2.5], [1, "a", None, 2.5]),
        )
        for suffix, items, expected in cases:
            with self.subTest(suffix):
                it, _ = self.generic(suffix, items)
                got = list(it)
                self.assertEqual(got, expected)
                self.assertEqual([type(x) for x in got], [type(x) for x in expected])
        # Streams and interface implementations that .NET keeps come back as themselves.
        stream = io.BytesIO(b"x")
        it, _ = self.generic("8A537DD9", [None], objects=[stream])
        self.assertEqual(list(it), [None, stream])
        self.assertIs(list(self.generic("8A537DD9", objects=[stream])[0])[0], stream)
        impl = object()
        self.assertIs(next(self.generic("54B1B9AB", objects=[impl])[0]), impl)
        it, _ = self.generic("5E200E95", [node_type, None])
        first, second = list(it)
        self.assertIsInstance(first, tolvane.Type)
        self.assertIsNone(second)

    def test_class_elements_are_the_declared_class(self):
        doc = m.Document()
        builder = m.DocumentBuilder(doc)
        builder.writeln("a")
        paragraphs = list(doc.first_section.body)
        self.assertTrue(paragraphs)
        self.assertEqual({type(p) for p in paragraphs}, {m.Node})
        it, _ = self.generic("9F81C906", [paragraphs[0], None, paragraphs[0]])
        got = list(it)
        self.assertEqual([type(x) for x in got], [m.Node, type(None), m.Node])
        self.assertIsNot(got[0], got[2])

    def test_every_iterator_type(self):
        # Every enumerable suffix has its iterator type, whose five members
        # bind; a null element of a handle or object form is None.
        self.assertEqual(len(SUFFIXES), 68)
        for s in SUFFIXES:
            if s.kind.is_list:
                continue  # the array family's
            with self.subTest(s.suffix):
                cls = getattr(g, "_IterWrapper_" + s.suffix)
                self.assertEqual(cls.__module__, "ardvel.inkmere._wrpgen._generic")
                self.assertIsInstance(cls._type_of(), tolvane.Type)
                if s.kind.text not in ("int", "double") and not s.kind.text.startswith("fields.GeneralFormat"):
                    it, _ = self.generic(s.suffix, [None])
                    self.assertEqual(list(it), [None])


class Protocol(LeakFree):
    def test_iterator_protocol(self):
        it, handle = self.generic("1C150A13", [7])
        self.assertIs(iter(it), it)
        with it as entered:
            self.assertIs(entered, it)
            self.assertEqual(next(it), 7)
        self.assertEqual(LIB.standin_collection_disposed(handle), 1)
        # After the end (and after Dispose) every next() asks .NET again.
        before = LIB.standin_call_count(b"MoveNext")
        for _ in range(3):
            with self.assertRaises(StopIteration):
                next(it)
        self.assertEqual(LIB.standin_call_count(b"MoveNext") - before, 3)
        self.assertIsNone(it.__exit__(1, 2, 3))

    def test_failing_move_next_raises(self):
        it, _ = self.generic("B3A70401", ["a", "b"], faults=(0, 1, 0))
        self.assertEqual(next(it), "a")
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System.InvalidOperationException\): MoveNext failed"):
            next(it)
        # A failure that .NET reports without an error still raises.
        it, _ = self.generic("B3A70401", ["a"], faults=(0, 0, 1))
        with self.assertRaisesRegex(RuntimeError, "MoveNext"):
            next(it)

    def test_iterable(self):
        iterable, handle = self.generic("B3A70401", ["p", "q"], family=b"enumerable")
        self.assertEqual(type(iterable).__name__, "_IterableWrapper_B3A70401")
        first, second = iter(iterable), iter(iterable)
        self.assertIsNot(first, second)
        self.assertIs(type(first), g._IterWrapper_B3A70401)
        self.assertEqual(list(first), ["p", "q"])
        self.assertFalse(hasattr(iterable, "__next__") or hasattr(iterable, "__len__"))
        # A Python iterator that .NET lends is the iterator itself.
        lent = iter(["z"])
        LIB.standin_lend_iterator(handle, lent)
        self.assertIs(iter(iterable), lent)
        LIB.standin_collection_faults(handle, 0, -1, 2)  # a null enumerator
        with self.assertRaisesRegex(TypeError, "non-iterator"):
            iter(iterable)

    def test_static_helpers_and_construction(self):
        cls = g._IterWrapper_9F81C906
        with self.assertRaisesRegex(TypeError, "^type has no available constructor$"):
            cls()
        text = "cannot convert from  'int' to 'ardvel.inkmere._wrpgen._generic._IterWrapper_9F81C906'"
        with self.assertRaises(TypeError) as caught:
            cls._reinterpret_obj(3)
        self.assertEqual(str(caught.exception), text)
        self.assertFalse(cls._is_assignable(3))
        self.assertFalse(cls._is_assignable(None))
        it, _ = self.generic("9F81C906", [])
        self.assertTrue(cls._is_assignable(it))
        self.assertFalse(g._IterWrapper_1C150A13._is_assignable(it))
        ok, again = cls._cast_as(it)
        self.assertTrue(ok)
        self.assertIs(type(again), cls)
        self.assertIsNot(again, it)
        ok, none = g._IterWrapper_1C150A13._cast_to(it)
        self.assertFalse(ok)
        self.assertIsNone(none)
        self.assertTrue(cls._mirvex_asserttp())
        self.assertIsInstance(it.get_type(), tolvane.Type)
        # An unbound iterator hands its null handle to .NET.
        unbound = cls.__new__(cls)
        with self.assertRaisesRegex(RuntimeError, "NullReferenceException"):
            next(unbound)

    def test_collections_iterate_through_their_suffix(self):
        doc = m.Document()
        m.DocumentBuilder(doc).writeln("x")
        for collection in (doc, doc.first_section, doc.first_section.body, doc.sections):
            with self.subTest(type(collection).__name__):
                it = iter(collection)
                self.assertIs(type(it), g._IterWrapper_9F81C906)
                self.assertTrue(all(type(n) is m.Node for n in it))


# Readiness, in a child: runs each named call (after making a document) and
# prints one JSON line of [type, text, cause] outcomes (null when no error)
# and of the handles left live.
CHILD = r"""
import ctypes, gc, json
import ardvel.inkmere as m
from ardvel.inkmere._wrpgen import _generic as g
lib = ctypes.PyDLL(%(interop)r)
lib.standin_live_handles.restype = ctypes.c_int64

def outcome(call):
    try:
        call()
    except BaseException as e:
        c = e.__cause__
        return [type(e).__name__, str(e), None if c is None else [type(c).__name__, str(c)]]
    return None

doc = m.Document()
gc.collect()
before = lib.standin_live_handles()
results = {name: outcome(call) for name, call in {%(calls)s}.items()}
gc.collect()
results["leaked handles"] = lib.standin_live_handles() - before
print("RESULT " + json.dumps(results))
"""


def run_readiness_child(test, calls, missing):
    """(outcomes by name, the delegates asked for as [assembly, class,
    member, code]) of the calls, a dict body of name: lambda, in a child
    whose stand-in lacks the members `missing` names; no handle leaks."""
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "delegates.log")
        result = support.run_python(CHILD % {"interop": INTEROP, "calls": calls},
                                    env=support.child_env(INKMERE_STANDIN_MISSING=missing, INKMERE_STANDIN_LOG=log))
        test.assertEqual(result.returncode, 0, result)
        line = [l for l in result.stdout.splitlines() if l.startswith("RESULT ")][0]
        with open(log) as f:
            requests = [l.rstrip("\n").split("|") for l in f]
    results = json.loads(line[len("RESULT "):])
    test.assertEqual(results.pop("leaked handles"), 0)
    return results, requests


class Readiness(unittest.TestCase):
    CALLS = """
        "iter(doc)": lambda: iter(doc),
        "iter(doc) again": lambda: iter(doc),
        "iter(section)": lambda: iter(doc.first_section),
        "Iter9F._type_of": lambda: g._IterWrapper_9F81C906._type_of(),
        "Iter1C._type_of": lambda: g._IterWrapper_1C150A13._type_of(),
        "Iter9F._reinterpret_obj": lambda: g._IterWrapper_9F81C906._reinterpret_obj(1),
    """

    def run_child(self, missing):
        results, requests = run_readiness_child(self, self.CALLS, missing)
        outcomes = {k: [v] for k, v in results.items()}
        outcomes["iter(doc)"] += outcomes.pop("iter(doc) again")  # the same error on every call
        return outcomes, requests

    def test_missing_move_next(self):
        results, requests = self.run_child("SiApiEnumerator_9F81C906::MoveNext")
        text = support.binding_text("Ardvel.WrpGen.Generic.SiApiEnumerator_9F81C906", "MoveNext")
        for name in ("iter(doc)", "iter(section)", "Iter9F._type_of"):
            for kind, message, cause in results[name]:
                self.assertEqual(kind, "TypeError")
                self.assertRegex(message, "^" + text + "$")
                self.assertIsNone(cause)
        self.assertIsNone(results["Iter1C._type_of"][0])
        self.assertEqual(results["Iter9F._reinterpret_obj"][0][0], "TypeError")
        asked = [r[2] for r in requests if r[1] == "Ardvel.WrpGen.Generic.SiApiEnumerator_9F81C906"]
        self.assertEqual(asked, ["MoveNext"])
        asked = [r[2] for r in requests if r[1] == "Ardvel.WrpGen.Generic.SiApiEnumerator_1C150A13"]
        self.assertEqual(asked, ["MoveNext", "btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable"])

    def test_missing_disposable_chains_every_iterator(self):
        results, _ = self.run_child("SiApiDisposable::btp_IsAssignable")
        text = support.binding_text("Ardvel.WrpGen.Interop.SiApiDisposable", "btp_IsAssignable")
        for name in ("iter(doc)", "iter(section)", "Iter9F._type_of", "Iter1C._type_of"):
            for kind, message, cause in results[name]:
                self.assertEqual((kind, message), ("TypeError", CHAINED))
                self.assertEqual(cause[0], "TypeError")
                self.assertRegex(cause[1], "^" + text + "$")


if __name__ == "__main__":
    unittest.main()
