"""The array types _ArrayWrapper_<S> of _wrpgen._generic over stand-in .NET
arrays of every element form: a seeded differential run against Python's
list, where the arrays differ from list by design (they never resize,
refuse deletion, and answer with their own texts), the element forms, the
typed array results of the bound members, and the readiness of the array
types in child interpreters. INKMERE_LIST_SEED fixes the seed."""
import io
import os
import random
import unittest

import support
import test_generic_iterators as iterators

import ardvel.inkmere as m
from ardvel import tolvane
from ardvel.inkmere._wrpgen import _generic as g
from ardvel.inkmere._wrpgen import _interop

LIB = iterators.LIB
STEPS = 150 if support.SANITIZED else 500
INT32 = 2 ** 31


class ArrayTest(iterators.LeakFree):
    def array(self, suffix, items=(), objects=()):
        return self.generic(suffix, items, family=b"array", objects=objects)[0]


def outcome(fn):
    try:
        return ("ok", fn())
    except Exception as e:  # compared by type and text
        return ("err", type(e), str(e))


def err(kind, text):
    return ("err", kind, text)


INDEX_RANGE = "the index (%d) is out of the INT32 range"
OUT_OF_RANGE = err(IndexError, "list index out of range")
NO_DELETION = err(TypeError, "the object does not support item deletion")


class Differential(ArrayTest):
    def seeds(self):
        fixed = os.environ.get("INKMERE_LIST_SEED")
        return [int(fixed)] if fixed else list(range(1, 7))

    def test_against_list(self):
        for suffix, pool in (("1C150A13", list(range(-3, 6))), ("B3A70401", ["", "a", "b", "ab", "\u00e9", "z"])):
            for seed in self.seeds():
                with self.subTest(suffix=suffix, seed=seed):
                    rng = random.Random("%s-%d" % (suffix, seed))
                    model = [rng.choice(pool) for _ in range(rng.randrange(1, 12))]
                    a = self.array(suffix, model)
                    for step in range(STEPS):
                        self.step(rng, a, model, pool, "%s seed %d step %d" % (suffix, seed, step))

    def step(self, rng, a, model, pool, where):
        n = len(model)
        op = rng.randrange(12)
        bound = lambda: rng.choice([None, rng.randrange(-n - 2, n + 3)])
        if op == 0:  # subscription by index, the length added to a negative one
            i = rng.randrange(-n - 2, n + 2)
            j = i + n if i < 0 else i
            expected = ("ok", model[j]) if 0 <= j < n else OUT_OF_RANGE
            self.assertEqual(outcome(lambda: a[i]), expected, where)
        elif op == 1:
            key = slice(bound(), bound(), rng.choice([None, 1, -1, 2, -3, 0]))
            expected = err(ValueError, "slice step cannot be zero") if key.step == 0 else ("ok", model[key])
            self.assertEqual(outcome(lambda: a[key]), expected, where)
        elif op == 2:
            i, v = rng.randrange(-n, n), rng.choice(pool)
            a[i] = v
            model[i] = v
        elif op == 3:  # slice assignment stores as many as the slice selects, never resizes
            key = slice(bound(), bound(), rng.choice([None, 1, -1, 2]))
            size = len(model[key]) + rng.choice([0, 0, 0, 1, -1])
            values = [rng.choice(pool) for _ in range(max(size, 0))]
            value = tuple(values) if rng.random() < 0.5 else values
            if len(values) == len(model[key]):
                expected = ("ok", None)
                model[key] = values
            else:
                expected = err(ValueError, "attempt to assign sequence of size %d to extended slice of size %d"
                               % (len(values), len(model[key])))
            self.assertEqual(outcome(lambda: a.__setitem__(key, value)), expected, where)
        elif op == 4:
            key = rng.choice([rng.randrange(-n, n), slice(bound(), bound())])
            self.assertEqual(outcome(lambda: a.__delitem__(key)), NO_DELETION, where)
        elif op == 5:  # IndexBy clamps start and stop; negative ones are not counted from the end
            v = rng.choice(pool)
            args = [v] + [rng.randrange(-2, n + 2) for _ in range(rng.randrange(3))]
            lo = min(max(args[1], 0), n) if len(args) > 1 else 0
            hi = min(max(args[2], 0), n) if len(args) > 2 else n
            found = [k for k in range(lo, hi) if model[k] == v]
            expected = ("ok", found[0]) if found else err(ValueError, "value is not in list")
            self.assertEqual(outcome(lambda: a.index(*args)), expected, where)
        elif op == 6:
            v = rng.choice(pool)
            self.assertEqual((a.count(v), v in a, a.contains(v)), (model.count(v), v in model, v in model), where)
        elif op == 7:
            descending = rng.random() < 0.5
            a.sort(reverse=descending)
            model.sort(reverse=descending)
        elif op == 8:
            a.reverse()
            model.reverse()
        elif op == 9:
            k = rng.randrange(-1, 3)
            self.assertEqual((a * k, k * a), (model * k, k * model), where)
            self.assertIs(type(a * k), list)
        elif op == 10:
            v = rng.choice(pool)
            make = rng.choice([lambda: [v], lambda: (v,), lambda: "ab", lambda: iter([1]), lambda: {v: 0}])
            self.assertEqual(a + make(), model + list(make()), where)
        else:
            self.assertEqual(a.copy(), model, where)
        self.assertEqual((len(a), a.length, list(a)), (len(model), len(model), model), where)


class Behaviour(ArrayTest):
    def test_texts(self):
        a = self.array("1C150A13", [1, 2, 3])
        cases = (
            (lambda: a[-2 ** 40], err(OverflowError, INDEX_RANGE % (3 - 2 ** 40))),
            (lambda: a.__getitem__(INT32), err(OverflowError, INDEX_RANGE % INT32)),
            (lambda: a["0"], err(TypeError, "list indices must be integers or slices, not str")),
            (lambda: a[1.0], err(TypeError, "list indices must be integers or slices, not float")),
            (lambda: a.index(1, INT32, 2 ** 40), err(OverflowError, INDEX_RANGE % INT32)),
            (lambda: a.sort(key=len), err(ValueError, "custom sorting key is not supported")),
            (lambda: a.__setitem__(0, None), err(TypeError, "integer argument expected, got 'NoneType'")),
            (lambda: True in a, err(TypeError, "integer argument expected, got 'bool'")),
            (lambda: a.__setitem__(slice(None), {1, 2, 3}), err(TypeError, "must assign iterable to extended slice")),
            (lambda: a + 5, err(ValueError, "argument must be iterable or sequence")),
            (lambda: a.__delitem__("x"), err(TypeError, "list indices must be integers or slices, not str")),
        )
        for call, expected in cases:
            self.assertEqual(outcome(call), expected)
        self.assertEqual(outcome(lambda: a.sort(None, True)), ("ok", None))
        self.assertEqual(list(a), [3, 2, 1])
        self.assertEqual(a[True], 2)
        self.assertEqual(list(reversed(a)), [1, 2, 3])
        with self.assertRaises(AttributeError):
            a.length = 1

    def test_sequence_slot_does_not_count_from_the_end(self):
        import ctypes
        a = self.array("1C150A13", [1, 2])
        item = ctypes.pythonapi.PySequence_GetItem
        item.argtypes, item.restype = [ctypes.py_object, ctypes.c_ssize_t], ctypes.py_object
        self.assertEqual(item(a, -1), 2)  # the interpreter adds the length first
        self.assertEqual(outcome(lambda: item(a, -3)), OUT_OF_RANGE)  # -1 reaches .NET unchanged
        self.assertEqual(outcome(lambda: a.__getitem__(2 ** 31 - 1)), OUT_OF_RANGE)

    def test_failed_store_keeps_the_earlier_ones(self):
        a = self.array("B3A70401", ["a", "b", "c"])
        self.assertEqual(outcome(lambda: a.__setitem__(slice(0, 3), ["p", "q", 5]))[:2],
                         ("err", TypeError))
        self.assertEqual(list(a), ["p", "q", "c"])
        a[0:2] = "xy"  # a str is a sequence of its characters
        self.assertEqual(list(a), ["x", "y", "c"])

    def test_bound_source_is_offered_whole(self):
        a = self.array("1C150A13", [1, 2, 3])
        b = self.array("1C150A13", [7, 8, 9])
        before = LIB.standin_call_count(b"MpSetItems")
        a[:] = b
        self.assertEqual(LIB.standin_call_count(b"MpSetItems") - before, 1)
        self.assertEqual(list(a), [7, 8, 9])
        a[::-1] = b[0:3]  # a list is stored element by element
        self.assertEqual(list(a), [9, 8, 7])
        c = a
        c += [1]  # no in-place slot: the name is rebound to a new list
        self.assertEqual(c, [9, 8, 7, 1])
        self.assertEqual(len(a), 3)

    def test_repetition_shares_each_element(self):
        doc = m.Document()
        m.DocumentBuilder(doc).writeln("x")
        node = list(doc.first_section.body)[0]
        a = self.array("9F81C906", [node, None])
        twice = a * 2
        self.assertEqual([type(x) for x in twice], [m.Node, type(None), m.Node, type(None)])
        self.assertIs(twice[0], twice[2])
        self.assertIsNot(a[0], a[0])
        self.assertEqual((a * 0, -1 * a), ([], []))

    def test_element_forms(self):
        doc = m.Document()
        m.DocumentBuilder(doc).writeln("x")
        node = list(doc.first_section.body)[0]
        stream = io.BytesIO(b"s")
        table = (
            ("9F81C906", [node, None], 0, None, lambda x: x is None),
            ("AB001DF4", [1, "a"], 1, 2.5, lambda x: x == 2.5),
            ("B3A70401", ["a"], 0, None, lambda x: x is None),
            ("5E200E95", [None], 0, m.Node, lambda x: isinstance(x, tolvane.Type)),
            ("8A537DD9", [None], 0, stream, lambda x: x is stream),
        )
        for suffix, items, index, value, check in table:
            with self.subTest(suffix):
                a = self.array(suffix, items)
                a[index] = value
                self.assertTrue(check(a[index]), a[index])
                self.assertTrue(check(a[index:index + 1][0]))
                self.assertTrue(check(list(a)[index]))
        self.assertIs(type(self.array("9F81C906", [node])[0]), m.Node)
        with self.assertRaisesRegex(TypeError, "^can't build Node value from 'int'$"):
            5 in self.array("9F81C906", [node])
        self.assertTrue(None in self.array("9F81C906", [node, None]))

    def test_arrays_of_arrays(self):
        inner = self.array("E946AECB", [None, None])
        outer = self.array("5736B8E5", [inner, None])
        first = outer[0]
        self.assertIs(type(first), g._ArrayWrapper_E946AECB)
        self.assertEqual(list(first), [None, None])
        self.assertEqual([type(x) for x in iter(outer)], [g._ArrayWrapper_E946AECB, type(None)])
        outer[1] = [None]  # a Python list, lent to .NET
        self.assertIsNone(outer[0:1][0][0])

    def test_types_and_helpers(self):
        cls = g._ArrayWrapper_0A9EBAED
        self.assertTrue(issubclass(cls, _interop._ArrayWrapper))
        with self.assertRaisesRegex(TypeError, "^type has no available constructor$"):
            cls()
        with self.assertRaises(TypeError):
            type("Sub", (cls,), {})
        with self.assertRaisesRegex(TypeError, r"^_reinterpret_obj\(\) expects a .Net Object argument, got a int object$"):
            cls._reinterpret_obj(3)
        self.assertIsNone(cls._reinterpret_obj(None))
        self.assertFalse(cls._cast_as(None).success)
        self.assertFalse(cls._is_assignable(None))
        self.assertFalse(cls._is_assignable(3))
        ints = self.array("1C150A13", [1])
        self.assertTrue(g._ArrayWrapper_1C150A13._is_assignable(ints))
        self.assertFalse(g._ArrayWrapper_B3A70401._is_assignable(ints))
        ok, again = g._ArrayWrapper_1C150A13._cast_as(ints)
        self.assertTrue(ok)
        self.assertEqual(list(again), [1])
        self.assertIsInstance(g._ArrayWrapper_1C150A13._type_of(), tolvane.Type)
        self.assertIs(type(iter(ints)), g._IterWrapper_1C150A13)

    def test_results_are_typed(self):
        doc = m.Document()
        builder = m.DocumentBuilder(doc)
        builder.writeln("a")
        sections = doc.sections.to_array()
        self.assertIs(type(sections), g._ArrayWrapper_06568978)
        self.assertIs(type(sections[0]), m.Section)
        self.assertIs(type(doc.first_section.body.paragraphs.to_array()), g._ArrayWrapper_89CA88FB)
        self.assertEqual([type(n) for n in sections], [m.Section])


class Readiness(unittest.TestCase):
    def run_child(self, missing):
        results, requests = iterators.run_readiness_child(self, """
        "Array06._type_of": lambda: g._ArrayWrapper_06568978._type_of(),
        "to_array": lambda: doc.sections.to_array(),
        "Array1C._type_of": lambda: g._ArrayWrapper_1C150A13._type_of(),
        """, missing)
        return results, requests

    def test_missing_sort(self):
        results, requests = self.run_child("SiApiArray_06568978::Sort")
        text = support.binding_text("Ardvel.WrpGen.Generic.SiApiArray_06568978", "Sort")
        for name in ("Array06._type_of", "to_array"):
            kind, message, cause = results[name]
            self.assertEqual(kind, "TypeError")
            self.assertRegex(message, "^" + text + "$")
            self.assertIsNone(cause)
        self.assertIsNone(results["Array1C._type_of"])
        asked = [r[2] for r in requests if r[1] == "Ardvel.WrpGen.Generic.SiApiArray_06568978"]
        self.assertEqual(asked, ["SqLength", "SqContains", "SqGetItem", "SqGetItemNoCheck", "SqSetItem",
                                 "SqSetItemNoChek", "MpSetItems", "Reverse", "Sort"])
        asked = [r[2] for r in requests if r[1] == "Ardvel.WrpGen.Generic.SiApiArray_1C150A13"]
        self.assertEqual(asked, ["SqLength", "SqContains", "SqGetItem", "SqGetItemNoCheck", "SqSetItem",
                                 "SqSetItemNoChek", "MpSetItems", "Reverse", "Sort", "IndexBy", "CountOf",
                                 "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"])

    def test_failed_base_array_stops_every_array_type(self):
        results, _ = self.run_child("SiApiArray::SqLength")
        text = support.binding_text("Ardvel.WrpGen.Interop.SiApiArray", "SqLength")
        for name in ("Array06._type_of", "to_array", "Array1C._type_of"):
            kind, message, cause = results[name]
            self.assertEqual((kind, message), ("TypeError", iterators.CHAINED))
            self.assertRegex(cause[1], "^" + text + "$")


if __name__ == "__main__":
    unittest.main()


ARRAY_MEMBERS = ["SqLength", "SqContains", "SqGetItem", "SqGetItemNoCheck", "SqSetItem", "SqSetItemNoChek",
                 "MpSetItems", "Reverse", "Sort", "IndexBy", "CountOf", "btp_TypeOf", "btp_CastTo",
                 "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]

JUDGED_CHILD = """
import ardvel.inkmere as m
builder = m.DocumentBuilder(m.Document())
for items in (m.Document(), m.Document(), ["a"], m.Document().sections.to_array()):
    try:
        builder.insert_combo_box("n", items, 0)
    except TypeError:
        pass
builder.insert_combo_box("n", ["a"], 0)
print("DONE")
"""


class OneTablePerClass(unittest.TestCase):
    """A parameter's .NET class is asked for its members once, through the
    same table its array type binds: the judging member is never bound apart."""

    def test_the_judging_member_comes_from_the_array_table(self):
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "delegates.log")
            result = support.run_python(JUDGED_CHILD, env=support.child_env(INKMERE_STANDIN_LOG=log))
            self.assertIn("DONE", result.stdout, result)
            with open(log) as f:
                requests = [tuple(line.rstrip("\n").split("|")[1:3]) for line in f]
        requests = [r for r in requests if r[0].startswith("Ardvel.WrpGen.Generic.")]
        self.assertEqual(len(requests), len(set(requests)), "no generic class's member is asked for twice")
        asked = [member for cls, member in requests if cls == "Ardvel.WrpGen.Generic.SiApiArray_B3A70401"]
        self.assertEqual(asked, ARRAY_MEMBERS)
