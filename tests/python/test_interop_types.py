"""The runtime types of _wrpgen._interop over the stand-in's collections:
registration, the cast helpers, read-only collections, iteration and
disposal. Collections come from the stand-in (standin_new_collection), reach
Python as tolvane Objects and are wrapped through the types' own casts.
Failed bindings run in child interpreters."""
import ctypes
import os
import sys
import unittest

import support

import ardvel.inkmere  # noqa: F401  (starts the host and registers the callbacks)
import ardvel.inkmere._wrpgen._interop as interop_module
import ardvel.tolvane as tolvane

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")

LIB_SETUP = """
import ctypes
def interop(path):
    lib = ctypes.PyDLL(path)
    P, S, I, O = ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.py_object
    for name, args, result in (
            ("standin_live_handles", [], ctypes.c_int64),
            ("standin_bad_frees", [], ctypes.c_int64),
            ("standin_new_handle", [S], P),
            ("standin_release_owned", [P], None),
            ("standin_new_collection", [O, S], P),
            ("standin_collection_faults", [P, I, I, I], I),
            ("standin_lend_iterator", [P, O], I),
            ("standin_new_handle_to", [P], P),
            ("standin_collection_disposed", [P], I),
            ("standin_call_count", [S], ctypes.c_longlong),
            ("standin_ref_to_imported_type", [S, S, I, P], O)):
        fn = getattr(lib, name)
        fn.argtypes, fn.restype = args, result
    return lib
"""
namespace = {}
exec(LIB_SETUP, namespace)
interop = namespace["interop"]

T = interop_module
NAMES = ("_IDisposableWrapper", "_IterWrapper", "_IterableWrapper", "_IColWrapper", "_IListWrapper",
         "_RoColBaseWrapper", "_ColBaseWrapper", "_ArrayWrapper", "_ArrListWrapper", "_ShlBufferView",
         "_StreamWrapper")

# A child's helper: a collection of the kind, wrapped as the given type.
CHILD_SETUP = LIB_SETUP + """
import os, ardvel.inkmere
import ardvel.inkmere._wrpgen._interop as T
lib = interop(%r)
def wrapped(items, kind, type_):
    obj = lib.standin_ref_to_imported_type(b"ardvel.tolvane", b"Object", 0,
                                           lib.standin_new_collection(items, kind))
    return type_._cast_to(obj)[1]
def chain(e):
    out = []
    while e is not None:
        out.append("%%s: %%s" %% (type(e).__name__, e))
        e = e.__cause__
    return " <- ".join(out)
""" % INTEROP


class Fixture(support.HandleCount):
    """Counts the stand-in's live handles and bad frees around every test."""

    collect = False

    def setUp(self):
        self.lib = interop(INTEROP)
        super().setUp()
        self.bad = self.lib.standin_bad_frees()
        self.extra = []

    def tearDown(self):
        for handle in self.extra:
            self.lib.standin_release_owned(handle)
        super().tearDown()
        self.assertEqual(self.lib.standin_bad_frees(), self.bad, "no handle is freed twice")

    def net_object(self, items=(), kind=b"collection"):
        """A tolvane Object owning a handle to a new stand-in collection."""
        handle = self.lib.standin_new_collection(list(items), kind)
        self.assertTrue(handle)
        return self.lib.standin_ref_to_imported_type(b"ardvel.tolvane", b"Object", 0, handle)

    def wrapped(self, type_, items=(), kind=b"collection"):
        ok, value = type_._cast_to(self.net_object(items, kind))
        self.assertTrue(ok)
        self.assertIs(type(value), type_)
        return value

    def peer(self, wrapper):
        """A second handle to the object behind a wrapper, freed at the end."""
        handle = self.lib.standin_new_handle_to(self._handle_of(wrapper))
        self.extra.append(handle)
        return handle

    def _handle_of(self, wrapper):
        # The inline handle right after the object header (WrapperObject).
        return ctypes.c_void_p.from_address(id(wrapper) + 2 * ctypes.sizeof(ctypes.c_void_p)).value

    def calls(self, member):
        return self.lib.standin_call_count(member)


class Registration(unittest.TestCase):
    def test_eleven_types_and_markers(self):
        for name in NAMES:
            with self.subTest(name=name):
                tp = getattr(T, name)
                self.assertEqual(tp.__name__, name)
                self.assertEqual("%s.%s" % (tp.__module__, tp.__name__), "ardvel.inkmere._wrpgen._interop." + name)
                if name == "_ShlBufferView":
                    self.assertNotIn("_ardvel_clr_host", tp.__dict__)
                    self.assertFalse(hasattr(tp, "_mirvex_handle"))
                else:
                    self.assertIsNone(tp.__dict__["_ardvel_clr_host"])
                    self.assertIs(tp._mirvex_handle, Ellipsis)

    def test_submodules(self):
        wrpgen = ardvel.inkmere._wrpgen
        self.assertIs(wrpgen._interop, T)
        self.assertIs(sys.modules["ardvel.inkmere._wrpgen._interop"], T)
        self.assertEqual(wrpgen.__package__, "ardvel.inkmere")
        self.assertEqual(T.__package__, "ardvel.inkmere._wrpgen")
        self.assertFalse(hasattr(wrpgen, "__path__"))

    def test_no_constructor_and_no_subclass(self):
        for name in NAMES[:9]:
            tp = getattr(T, name)
            with self.subTest(name=name):
                with self.assertRaisesRegex(TypeError, "^type has no available constructor$"):
                    tp()
                with self.assertRaises(TypeError):
                    type("Derived", (tp,), {})


class Casts(Fixture):
    INTERFACE = ("_IColWrapper", "_IterWrapper", "_IterableWrapper", "_IDisposableWrapper")
    CLASS = ("_RoColBaseWrapper",)

    def test_non_net_objects_give_the_failed_result_without_net(self):
        for name in self.INTERFACE + self.CLASS:
            tp = getattr(T, name)
            with self.subTest(name=name):
                before = self.calls(b"btp")
                for arg in (42, "text", object()):
                    self.assertEqual(tuple(tp._cast_to(arg)), (False, None))
                    self.assertEqual(tuple(tp._cast_as(arg)), (False, None))
                    self.assertIs(tp._is_assignable(arg), False)
                self.assertEqual(tuple(tp._cast_as(None)), (False, None))
                self.assertIs(tp._is_assignable(None), False)
                self.assertEqual(self.calls(b"btp"), before)

    def test_cast_to_none_reaches_net(self):
        # The stand-in casts a null reference with status 1 and no object.
        result = T._IColWrapper._cast_to(None)
        self.assertEqual((result.status, result.value), (1, None))

    def test_casts_of_net_objects(self):
        # (type, kind of the collection, assignable)
        cases = [
            (T._IColWrapper, b"collection", True),
            (T._IColWrapper, b"readonlycollectionbase", True),
            (T._IColWrapper, b"enumerable", False),
            (T._RoColBaseWrapper, b"readonlycollectionbase", True),
            (T._RoColBaseWrapper, b"collection", False),
            (T._IterableWrapper, b"collection", True),
            (T._IterableWrapper, b"enumerable", True),
            (T._IterWrapper, b"collection", False),
            (T._IterWrapper, b"enumerator", True),
            (T._IDisposableWrapper, b"disposable", True),
            (T._IDisposableWrapper, b"collection", False),
        ]
        for tp, kind, assignable in cases:
            with self.subTest(type=tp.__name__, kind=kind):
                obj = self.net_object([1, 2], kind)
                self.assertIs(tp._is_assignable(obj), assignable)
                # The class variant casts by handle and so refuses the tolvane
                # Object (a sibling kind); a wrapper of its own passes.
                by_handle = tp is T._RoColBaseWrapper
                for cast in (tp._cast_to, tp._cast_as):
                    ok, value = cast(obj)
                    self.assertIs(ok, assignable and not (by_handle and cast == tp._cast_as))
                    if ok:
                        self.assertIs(type(value), tp)
                        # a distinct handle to the same .NET object
                        self.assertEqual(value, obj)
                        self.assertTrue(tp._cast_as(value).success)
                    else:
                        self.assertIsNone(value)

    def test_cast_from_is_the_failed_result(self):
        col = self.wrapped(T._IColWrapper, [1])
        for arg in (None, 3, col):
            self.assertEqual(tuple(col._cast_from(arg)), (False, None))
        self.assertEqual(col._cast_from(1), T._IColWrapper._cast_to(42))

    def test_reinterpret_obj(self):
        for name in self.INTERFACE:
            tp = getattr(T, name)
            with self.subTest(name=name):
                for arg in (5, None, self.net_object()):
                    with self.assertRaises(TypeError) as caught:
                        tp._reinterpret_obj(arg)
                    self.assertEqual(str(caught.exception), "cannot convert from  '%s' to 'ardvel.inkmere._wrpgen._interop.%s'"
                                     % (type(arg).__name__ if type(arg) is not tolvane.Object else "ardvel.tolvane.Object", name))
        ro = T._RoColBaseWrapper
        with self.assertRaisesRegex(TypeError, r"^_reinterpret_obj\(\) expects a \.Net Object argument, got a int object$"):
            ro._reinterpret_obj(5)
        self.assertIsNone(ro._reinterpret_obj(None))
        value = ro._reinterpret_obj(self.net_object([7], b"readonlycollectionbase"))
        self.assertIs(type(value), ro)
        self.assertEqual(list(value), [7])
        with self.assertRaises(Exception):  # .NET refuses the cast
            ro._reinterpret_obj(self.net_object([7], b"collection"))

    def test_type_of(self):
        for name, described in (("_IColWrapper", "ICollection"), ("_IterWrapper", "IEnumerator"),
                                ("_RoColBaseWrapper", "ReadOnlyCollectionBase")):
            with self.subTest(name=name):
                self.assertIs(type(getattr(T, name)._type_of()), tolvane.Type)

    def test_default_repr(self):
        col = self.wrapped(T._IColWrapper)
        self.assertRegex(repr(col), r"^<ardvel\.inkmere\._wrpgen\._interop\._IColWrapper object at 0x[0-9a-f]+>$")


class ReadOnlyCollections(Fixture):
    ITEMS = [1, "a", 2.5, None, True, b"xy", (1, 2), 1]

    def each_type(self, items=ITEMS):
        for tp, kind in ((T._IColWrapper, b"collection"), (T._RoColBaseWrapper, b"readonlycollectionbase")):
            with self.subTest(type=tp.__name__):
                yield self.wrapped(tp, items, kind)

    def test_queries(self):
        expected = [1, "a", 2.5, None, True, bytearray(b"xy"), (1, 2), 1]
        for col in self.each_type():
            self.assertEqual(len(col), 8)
            self.assertEqual(col.length, 8)
            self.assertEqual(list(col), expected)
            self.assertEqual(col.count(1), 2)
            self.assertEqual(col.count(1.0), 2)
            self.assertEqual(col.count("zz"), 0)
            self.assertIn("a", col)
            self.assertNotIn("b", col)
            self.assertIs(col.contains(b"xy"), True)
            self.assertIs(col.contains(3), False)
            with self.assertRaisesRegex(TypeError, "unknown variant type"):
                col.count(object())
            with self.assertRaises(TypeError):
                col[0]
            with self.assertRaises(TypeError):
                reversed(col)

    def test_copy_concat_repeat(self):
        for col in self.each_type([1, 2]):
            self.assertEqual(col.copy(), [1, 2])
            self.assertEqual(col + [3], [1, 2, 3])
            self.assertEqual(col + (3, 4), [1, 2, 3, 4])
            self.assertEqual(col + range(3, 5), [1, 2, 3, 4])
            self.assertEqual(col + (x for x in "ab"), [1, 2, "a", "b"])
            self.assertEqual(col + col, [1, 2, 1, 2])
            self.assertEqual(col * 3, [1, 2] * 3)
            for k in (0, -3):
                before = self.calls(b"MoveNext")
                self.assertEqual(col * k, [])
                self.assertEqual(self.calls(b"MoveNext") - before, 3, "enumerated once to the end")
            with self.assertRaisesRegex(ValueError, "^argument must be iterable or sequence$"):
                col + 5
            name = col
            name += [9]
            self.assertEqual(name, [1, 2, 9])
            name = col
            name *= 2
            self.assertEqual(name, [1, 2, 1, 2])
            self.assertEqual(list(col), [1, 2])
        self.assertEqual(self.wrapped(T._IColWrapper).copy(), [])

    def test_enumeration_must_match_the_count(self):
        for delta in (1, -1):
            col = self.wrapped(T._IColWrapper, [1, 2, 3])
            self.lib.standin_collection_faults(self.peer(col), delta, -1, 0)
            for op in (col.copy, lambda: col + [1], lambda: col * 2, lambda: col * 0, lambda: col + iter([1])):
                with self.subTest(delta=delta):
                    with self.assertRaisesRegex(ValueError, "^argument must be iterable or sequence$"):
                        op()

    def test_elements_come_by_enumeration(self):
        col = self.wrapped(T._IColWrapper, [1, 2, 3])
        before = {m: self.calls(m) for m in (b"GetEnumerator", b"MoveNext", b"SqGetItem")}
        self.assertEqual(list(col), [1, 2, 3])
        self.assertEqual(self.calls(b"GetEnumerator") - before[b"GetEnumerator"], 1)
        self.assertEqual(self.calls(b"MoveNext") - before[b"MoveNext"], 4)
        self.assertEqual(self.calls(b"SqGetItem"), before[b"SqGetItem"])

    def test_arguments_and_elements_keep_their_references(self):
        kept = ["kept"]  # a list element is kept by .NET with its own reference
        refs = sys.getrefcount(kept)
        col = self.wrapped(T._IColWrapper, [kept])
        self.assertEqual(sys.getrefcount(kept), refs + 1)
        probe = ("probe",)
        probe_refs = sys.getrefcount(probe)
        self.assertFalse(col.contains(probe))
        col.count(probe)
        self.assertEqual(sys.getrefcount(probe), probe_refs)
        self.assertIs(col.copy()[0], kept)
        del col
        self.assertEqual(sys.getrefcount(kept), refs)


class Iteration(Fixture):
    def test_iterator_protocol(self):
        it = self.wrapped(T._IterWrapper, [1, 2], b"enumerator")
        self.assertIs(iter(it), it)
        self.assertEqual(next(it), 1)
        self.assertEqual(list(it), [2])
        before = self.calls(b"MoveNext")
        for _ in range(2):
            with self.assertRaises(StopIteration):
                next(it)
        self.assertEqual(self.calls(b"MoveNext") - before, 2, "every step asks .NET again")

    def test_iter_of_collections(self):
        for tp, kind in ((T._IColWrapper, b"collection"), (T._IterableWrapper, b"enumerable"),
                         (T._IterableWrapper, b"collection")):
            with self.subTest(type=tp.__name__, kind=kind):
                value = self.wrapped(tp, ["x", 2], kind)
                it = iter(value)
                self.assertIs(type(it), T._IterWrapper)
                self.assertEqual(list(it), ["x", 2])
        with self.assertRaises(TypeError):
            len(self.wrapped(T._IterableWrapper, [], b"enumerable"))

    def test_failing_move_next_raises(self):
        for flags, error in ((0, "MoveNext failed"), (1, "MoveNext")):
            with self.subTest(silent=bool(flags)):
                col = self.wrapped(T._IColWrapper, [1, 2, 3])
                self.lib.standin_collection_faults(self.peer(col), 0, 1, flags)
                it = iter(col)
                self.assertEqual(next(it), 1)
                with self.assertRaisesRegex(Exception, error) as caught:
                    next(it)
                self.assertNotIsInstance(caught.exception, StopIteration)
                with self.assertRaises(Exception):
                    list(col)
                with self.assertRaises(Exception):
                    col.copy()

    def test_null_enumerator(self):
        col = self.wrapped(T._IColWrapper, [1])
        self.lib.standin_collection_faults(self.peer(col), 0, -1, 2)
        with self.assertRaisesRegex(TypeError, "NoneType"):
            iter(col)

    def test_lent_python_iterator(self):
        col = self.wrapped(T._IterableWrapper, [1], b"enumerable")
        self.assertEqual(self.lib.standin_lend_iterator(self.peer(col), [5, 6]), 0)
        it = iter(col)
        self.assertIs(it, iter(col), "the same lent iterator each time")
        self.assertEqual(list(it), [5, 6])


class Disposal(Fixture):
    def test_with_statement(self):
        d = self.wrapped(T._IDisposableWrapper, [], b"disposable")
        peer = self.peer(d)
        with d as entered:
            self.assertIs(entered, d)
            self.assertEqual(self.lib.standin_collection_disposed(peer), 0)
        self.assertEqual(self.lib.standin_collection_disposed(peer), 1)
        with self.assertRaises(KeyError):
            with d:
                raise KeyError("not suppressed")
        self.assertEqual(self.lib.standin_collection_disposed(peer), 2)
        self.assertIsNone(d.__exit__())
        self.assertIsNone(d.__exit__(None, None, None))
        self.assertEqual(self.lib.standin_collection_disposed(peer), 4)
        self.assertIs(d.__enter__(), d)
        with self.assertRaises(TypeError):
            iter(d)

    def test_unbound_instance_reports_net_error(self):
        d = self.wrapped(T._IDisposableWrapper, [], b"disposable")
        # An unbound instance passes a null handle, which .NET reports.
        self.extra.append(self._handle_of(d))
        ctypes.c_void_p.from_address(id(d) + 2 * ctypes.sizeof(ctypes.c_void_p)).value = None
        with self.assertRaisesRegex(Exception, "Object reference not set"):
            d.__exit__()


class FailedBindings(unittest.TestCase):
    def run_child(self, missing, body):
        result = support.run_python(CHILD_SETUP + body, env=support.child_env(INKMERE_STANDIN_MISSING=missing))
        self.assertEqual(result.returncode, 0, result)
        return result.stdout.splitlines()

    def test_enumerable_failing(self):
        lines = self.run_child("SiApiEnumerable::GetEnumerator", """
for name in ("_IterableWrapper", "_IColWrapper", "_RoColBaseWrapper", "_IterWrapper", "_IDisposableWrapper"):
    tp = getattr(T, name)
    for call in (tp, tp._type_of, lambda: tp._cast_to(None), lambda: tp._cast_as(1), lambda: tp._is_assignable(1)):
        try:
            call()
            print(name, "OK")
        except TypeError as e:
            print(name, chain(e))
try:
    T._IterableWrapper._reinterpret_obj(5)
except TypeError as e:
    print("reinterpret", e)
""")
        text = "TypeError: While initializing the host for the 'Ardvel.WrpGen.Interop.SiApiEnumerable"
        by_type = {}
        for line in lines:
            name, _, rest = line.partition(" ")
            by_type.setdefault(name, []).append(rest)
        self.assertEqual(len(by_type["_IterableWrapper"]), 5)
        for rest in by_type["_IterableWrapper"]:
            self.assertTrue(rest.startswith(text), rest)
            self.assertIn("Method 'GetEnumerator' not found", rest)
            self.assertNotIn("<-", rest)
        for name in ("_IColWrapper", "_RoColBaseWrapper"):
            for rest in by_type[name]:
                first, _, cause = rest.partition(" <- ")
                self.assertEqual(first, "TypeError: one or more refereced type is not initialized")
                self.assertTrue(cause.startswith(text), cause)
        self.assertEqual(by_type["_IterWrapper"][0], "TypeError: type has no available constructor")
        self.assertEqual(by_type["_IDisposableWrapper"][1:], ["OK"] * 4)
        self.assertEqual(by_type["reinterpret"],
                         ["cannot convert from  'int' to 'ardvel.inkmere._wrpgen._interop._IterableWrapper'"])

    def test_enumerator_failing(self):
        lines = self.run_child("SiApiEnumerator::MoveNext", """
col = wrapped([1, 2], b"collection", T._IColWrapper)
it = iter(col)
print(type(it).__name__)
try:
    next(it)
except TypeError as e:
    print(chain(e))
try:
    col.copy()
except TypeError as e:
    print(chain(e))
""")
        self.assertEqual(lines[0], "_IterWrapper")
        for line in lines[1:]:
            self.assertIn("Method 'MoveNext' not found", line)
        self.assertEqual(len(lines), 3)


if __name__ == "__main__":
    unittest.main()
