"""The list types of _wrpgen._generic, _IListWrapper_<S> and
_ListWrapper_1C150A13, over stand-in .NET lists: a seeded differential run
against Python's list (where the wrappers differ by design: slice assignment
never resizes, insert and pop positions are the .NET list's to interpret,
refusals have their own texts), the calls .NET receives, the list results
of the bound members, and readiness in child interpreters.
INKMERE_LIST_SEED fixes the seed."""
import ctypes
import os
import random
import unittest

import support
import test_generic_iterators as iterators
from test_generic_arrays import OUT_OF_RANGE, err, outcome

import ardvel.inkmere as m
from ardvel import tolvane
from ardvel.inkmere._wrpgen import _generic as g

LIB = iterators.LIB
LIB.standin_last_generic_call.restype = ctypes.c_char_p
LIB.standin_new_handle.argtypes, LIB.standin_new_handle.restype = [ctypes.c_char_p], ctypes.c_void_p
STEPS = 150 if support.SANITIZED else 500
INT32 = 2 ** 31


def last_call():
    return LIB.standin_last_generic_call().decode()


def new_field():
    return m.fields.Field._reinterpret_obj(LIB.standin_box_handle(LIB.standin_new_handle(b"Ardvel.Inkmere.Fields.Field")))


class ListTest(iterators.LeakFree):
    def ilist(self, items=()):
        return self.generic("9ADA0D0F", items, family=b"ilist")[0]

    def ints(self, items=()):
        return self.generic("1C150A13", items, family=b"list")[0]


class Differential(ListTest):
    def seeds(self):
        fixed = os.environ.get("INKMERE_LIST_SEED")
        return [int(fixed)] if fixed else list(range(1, 7))

    def test_against_list(self):
        fields = [new_field() for _ in range(3)]
        for kind, pool in (("ilist", fields + [None]), ("ints", list(range(-2, 6)))):
            for seed in self.seeds():
                with self.subTest(kind=kind, seed=seed):
                    rng = random.Random("%s-%d" % (kind, seed))
                    model = [rng.choice(pool) for _ in range(rng.randrange(0, 8))]
                    lst = getattr(self, kind)(model)
                    for step in range(STEPS):
                        self.step(rng, lst, model, pool, "%s seed %d step %d" % (kind, seed, step))

    def step(self, rng, lst, model, pool, where):
        n = len(model)
        op = rng.randrange(14)
        v = rng.choice(pool)
        bound = lambda: rng.choice([None, rng.randrange(-n - 2, n + 3)])
        if op == 0:
            i = rng.randrange(-n - 2, n + 2)
            j = i + n if i < 0 else i
            self.assertEqual(outcome(lambda: lst[i]), ("ok", model[j]) if 0 <= j < n else OUT_OF_RANGE, where)
        elif op == 1:
            key = slice(bound(), bound(), rng.choice([None, 1, -1, 2, -2]))
            self.assertEqual(lst[key], model[key], where)
        elif op == 2:
            lst.append(v)
            model.append(v)
        elif op == 3:  # the stand-in's Insert takes 0 .. n
            i = rng.randrange(0, n + 1)
            lst.insert(i, v)
            model.insert(i, v)
        elif op == 4:  # the stand-in's Pop counts a negative position from the end
            args = rng.choice([(), (None,), (rng.randrange(-n - 1, n + 1),)])
            if n == 0:
                expected = err(IndexError, "pop from empty list")
            elif args and args[0] is not None and not -n <= args[0] < n:
                expected = err(IndexError, "pop index out of range")
            else:
                expected = ("ok", model.pop(*[a for a in args if a is not None]))
            self.assertEqual(outcome(lambda: lst.pop(*args)), expected, where)
        elif op == 5:
            expected = ("ok", None) if v in model else err(ValueError, "list.remove(x): x not in list")
            if v in model:
                model.remove(v)
            self.assertEqual(outcome(lambda: lst.remove(v)), expected, where)
        elif op == 6:
            i = rng.randrange(-n - 1, n + 1)
            j = i + n if i < 0 else i
            if 0 <= j < n:
                del model[j]
                expected = ("ok", None)
            else:
                expected = OUT_OF_RANGE
            self.assertEqual(outcome(lambda: lst.__delitem__(i)), expected, where)
        elif op == 7:
            key = slice(bound(), bound(), rng.choice([None, 1, -1, 2, -3]))
            del lst[key]
            del model[key]
        elif op == 8:  # slice assignment never resizes
            key = slice(bound(), bound())
            values = [rng.choice(pool) for _ in range(len(model[key]) + rng.choice([0, 0, 1]))]
            if len(values) == len(model[key]):
                model[key] = values
                expected = ("ok", None)
            else:
                expected = err(ValueError, "attempt to assign sequence of size %d to extended slice of size %d"
                               % (len(values), len(model[key])))
            self.assertEqual(outcome(lambda: lst.__setitem__(key, values)), expected, where)
        elif op == 9:
            more = [rng.choice(pool) for _ in range(rng.randrange(3))]
            source = rng.choice([list, tuple, iter])(more)
            if rng.random() < 0.5:
                lst.extend(source)
            else:
                before = lst
                lst += source
                self.assertIs(lst, before, where)
            model.extend(more)
        elif op == 10:
            k = rng.randrange(-1, 3)
            before = lst
            lst *= k
            self.assertIs(lst, before, where)
            model *= k
        elif op == 11:
            self.assertEqual((lst.count(v), v in lst, lst.contains(v)), (model.count(v), v in model, v in model), where)
            expected = ("ok", model.index(v)) if v in model else err(ValueError, "value is not in list")
            self.assertEqual(outcome(lambda: lst.index(v)), expected, where)
        elif op == 12:
            self.assertEqual((lst.copy(), lst * 2, lst + [v]), (model, model * 2, model + [v]), where)
        else:
            lst.clear()
            model.clear()
        self.assertEqual((len(lst), lst.length, list(lst)), (len(model), len(model), model), where)


class Behaviour(ListTest):
    def test_calls_reaching_net(self):
        # (operation, the list type, what .NET receives)
        cases = (
            (lambda l: l.__delitem__(slice(None)), "ilist", "MpRemoveItems(4,5,-1)"),
            (lambda l: l.__delitem__(slice(None)), "ints", "MpRemoveItems(0,5,-1)"),
            (lambda l: l.__delitem__(slice(None, None, 2)), "ilist", "MpRemoveItems(4,3,-2)"),
            (lambda l: l.__delitem__(slice(None, None, 2)), "ints", "MpRemoveItems(4,3,-2)"),
            (lambda l: l.__delitem__(slice(None, None, -2)), "ints", "MpRemoveItems(4,3,-2)"),
            (lambda l: l.__delitem__(slice(2, 2)), "ilist", "MpRemoveItems(1,0,-1)"),
            (lambda l: l.pop(), "ints", "Pop(0,0)"),
            (lambda l: l.pop(None), "ints", "Pop(0,0)"),
            (lambda l: l.pop(-1), "ints", "Pop(1,-1)"),
            (lambda l: l.index(1), "ints", "IndexBy(0,0,0,0)"),
            (lambda l: l.index(1, 3), "ints", "IndexBy(1,3,0,0)"),
            (lambda l: l.extend([1, 2]), "ints", "EnsureCapacity(2)"),
            (lambda l: l.__imul__(0), "ints", "SqInplaceRepeat(0)"),
            (lambda l: l.__imul__(-1), "ilist", "SqInplaceRepeat(-1)"),
        )
        for operation, kind, expected in cases:
            with self.subTest(expected):
                lst = self.ints([1, 1, 2, 3, 4]) if kind == "ints" else self.ilist([None] * 5)
                try:
                    operation(lst)
                except ValueError:
                    pass
                self.assertEqual(last_call(), expected)

    def test_texts(self):
        lst = self.ints([1, 2, 3])
        cases = (
            (lambda: lst[INT32], err(OverflowError, "the index (%d) is out of the INT32 range" % INT32)),
            (lambda: lst.insert(INT32, 1), err(OverflowError, "the index (%d) is out of the INT32 range" % INT32)),
            (lambda: lst.__imul__(INT32), err(OverflowError, "the value of 'count' (%d) is out of the INT32 range" % INT32)),
            (lambda: lst["0"], err(TypeError, "list indices must be integers or slices, not str")),
            (lambda: lst.pop(1, 2), err(TypeError, "pop expected at most 1 argument, got 2")),
            (lambda: lst.pop("1"), err(TypeError, "argument should be integer or None, not 'str'")),
            (lambda: lst.sort(key=len), err(ValueError, "custom sorting key is not supported")),
            (lambda: True in lst, err(TypeError, "integer argument expected, got 'bool'")),
            (lambda: lst.extend(5), err(ValueError, "argument must be iterable or sequence")),
            (lambda: lst + 5, err(ValueError, "argument must be iterable or sequence")),
            (lambda: lst.__setitem__(slice(None), (x for x in "abc")), err(TypeError, "must assign iterable to extended slice")),
            (lambda: lst.insert(10 ** 6, 1), ("err", RuntimeError,
                                                "Proxy error(System.ArgumentOutOfRangeException): Index must be within the "
                                                "bounds of the List. (Parameter 'index')")),
        )
        for call, expected in cases:
            with self.subTest(expected[-1]):
                got = outcome(call)
                if expected[1] is TypeError and "pop expected" in expected[2]:
                    self.assertEqual(got[:2], expected[:2])  # the interpreter's arity text
                else:
                    self.assertEqual(got, expected)
        self.assertEqual(list(lst), [1, 2, 3])
        with self.assertRaisesRegex(TypeError, "^can't build Field value from 'int'$"):
            5 in self.ilist([None])

    def test_extend_of_a_bound_list_is_one_call(self):
        a = self.ints([1])
        b = self.ints([2, 3])
        before = LIB.standin_call_count(b"SqInplaceConcat")
        a.extend(b)
        self.assertEqual(LIB.standin_call_count(b"SqInplaceConcat") - before, 1)
        self.assertEqual(list(a), [1, 2, 3])
        # A failure at the third item leaves the first two appended.
        self.assertEqual(outcome(lambda: a.extend([4, 5, "x"]))[:2], ("err", TypeError))
        self.assertEqual(list(a), [1, 2, 3, 4, 5])

    def test_types_and_helpers(self):
        ilist, ints = self.ilist([None]), self.ints([1])
        self.assertEqual(type(iter(ilist)), g._IterWrapper_9ADA0D0F)
        self.assertEqual(type(iter(ints)), g._IterWrapper_1C150A13)
        with self.assertRaises(TypeError) as caught:
            g._IListWrapper_9ADA0D0F._reinterpret_obj(3)
        self.assertEqual(str(caught.exception), "cannot convert from  'int' to "
                                                "'ardvel.inkmere._wrpgen._generic._IListWrapper_9ADA0D0F'")
        with self.assertRaisesRegex(TypeError, r"^_reinterpret_obj\(\) expects a .Net Object argument"):
            g._ListWrapper_1C150A13._reinterpret_obj(3)
        self.assertTrue(g._IListWrapper_9ADA0D0F._is_assignable(ilist))
        self.assertTrue(g._ListWrapper_1C150A13._is_assignable(ints))
        self.assertFalse(g._ArrayWrapper_1C150A13._is_assignable(ints))
        self.assertIsInstance(g._ListWrapper_1C150A13._type_of(), tolvane.Type)
        self.assertIsInstance(g._IListWrapper_9ADA0D0F._type_of(), tolvane.Type)
        for cls in (g._IListWrapper_9ADA0D0F, g._ListWrapper_1C150A13):
            with self.assertRaisesRegex(TypeError, "^type has no available constructor$"):
                cls()
        names = [n for n in vars(g._ListWrapper_1C150A13) if not n.startswith("__")]
        self.assertEqual(names[8:20], ["extend", "append", "insert", "remove", "pop", "clear", "index", "count",
                                       "sort", "reverse", "copy", "contains"])
        names = [n for n in vars(g._IListWrapper_9ADA0D0F) if not n.startswith("__")]
        self.assertEqual(names[8:20], ["extend", "insert", "pop", "index", "count", "sort", "reverse", "copy",
                                       "append", "remove", "clear", "contains"])

    def test_list_result(self):
        pages = m.Document().remove_blank_pages()
        self.assertIs(type(pages), g._ListWrapper_1C150A13)
        self.assertEqual(list(pages), [])
        pages.append(3)
        self.assertEqual(pages[0], 3)


class Readiness(unittest.TestCase):
    def run_child(self, missing):
        results, requests = iterators.run_readiness_child(self, """
        "IList._type_of": lambda: g._IListWrapper_9ADA0D0F._type_of(),
        "List._type_of": lambda: g._ListWrapper_1C150A13._type_of(),
        "remove_blank_pages": lambda: doc.remove_blank_pages(),
        """, missing)
        return results, requests

    def test_an_unused_collection_member_stops_the_list_interface(self):
        results, requests = self.run_child("SiApiCntCollection_9ADA0D0F::CountOf")
        # The list table first, complete, then the collection table up to its failure.
        asked = [(r[1].rpartition(".")[2], r[2]) for r in requests if r[1].endswith("_9ADA0D0F")]
        self.assertEqual(asked, [("SiApiCntList_9ADA0D0F", name) for name in (
            "SqGetItem", "SqGetItemNoCheck", "SqSetItem", "SqSetItemNoChek", "Insert", "RemoveAt", "Pop",
            "SqInplaceConcat", "SqInplaceRepeat", "MpSetItems", "MpRemoveItems", "Reverse", "Sort", "IndexBy",
            "CountOf", "btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable")] + [
            ("SiApiCntCollection_9ADA0D0F", name) for name in (
                "SqLength", "Add", "Remove", "Clear", "SqInplaceConcat", "SqInplaceRepeat", "SqContains", "CountOf")])
        kind, message, cause = results["IList._type_of"]
        self.assertEqual((kind, message), ("TypeError", iterators.CHAINED))
        self.assertRegex(cause[1], "^" + support.binding_text("Ardvel.WrpGen.Generic.SiApiCntCollection_9ADA0D0F",
                                                                "CountOf") + "$")
        self.assertIsNone(results["List._type_of"])

    def test_the_int_list_does_not_depend_on_the_base_array(self):
        results, _ = self.run_child("SiApiArray::SqLength,SiApiList_1C150A13::EnsureCapacity")
        self.assertIsNone(results["IList._type_of"])
        text = support.binding_text("Ardvel.WrpGen.Generic.SiApiList_1C150A13", "EnsureCapacity")
        for name in ("List._type_of", "remove_blank_pages"):
            kind, message, cause = results[name]
            self.assertEqual(kind, "TypeError")
            self.assertRegex(message, "^" + text + "$")
            self.assertIsNone(cause)


if __name__ == "__main__":
    unittest.main()
