"""The element accessors of GenericCallbacks, called by the stand-in as .NET
calls them on a lent list, sequence or iterator: their codes, the value
records they fill, the errors they leave pending (which the ctypes call
raises here) and the references they hand over in the object slot."""
import ctypes
import io
import sys
import unittest

import test_generic_iterators as iterators

import ardvel.inkmere as m

LIB = iterators.LIB
for _name, _args, _result in (("standin_read_element", [ctypes.c_int, ctypes.py_object, ctypes.c_int], ctypes.c_int),
                              ("standin_element_value", [], ctypes.c_char_p),
                              ("standin_release_slot", [], ctypes.c_int),
                              ("standin_last_lent_items", [], ctypes.c_char_p)):
    _fn = getattr(LIB, _name)
    _fn.argtypes, _fn.restype = _args, _result

NEXT_PERSON, LIST_INT, LIST_STR, NEXT_STR, LIST_TYPE = 0, 16, 19, 20, 21
SEQ_INT, SEQ_PERSON = 37, 22


def read(entry, obj, index=0):
    """(code, value text) of one accessor call; a pending error raises."""
    code = LIB.standin_read_element(entry, obj, index)
    return code, LIB.standin_element_value().decode()


class Accessors(iterators.LeakFree):
    def tearDown(self):
        LIB.standin_release_slot()
        super().tearDown()

    def test_values(self):
        stream = io.BytesIO()
        language = list(m.loading.EditingLanguage)[1]
        cases = (
            (LIST_INT, [5, 6], 1, "int:6"),
            (SEQ_INT, (5, 6), -1, "int:6"),  # the sequence protocol counts from the end
            (LIST_STR, ["a\u00e9\U0001F600"], 0, "str:a\u00e9\U0001F600"),
            (40, ("", None), 1, "str:None"),
            (13, [True], 0, "int:1"),
            (14, [None], 0, None),  # refused below: None is no date
            (15, [2.5], 0, "double:2.5"),
            (36, [1.0, 3], 1, "double:3"),
            (6, [language], 0, "int:%d" % int(language)),
            (1, [None], 0, "handle:null"),
            (2, [m.Document()], 0, "handle:Ardvel.Inkmere.Document"),
            (17, [stream], 0, "ref:2:set"),
            (18, [7], 0, None),  # the runtime's own variant accessor
            (LIST_TYPE, [m.Node], 0, "type:Ardvel.Inkmere.Node"),
            (41, [None], 0, "type:null"),
        )
        for entry, obj, index, expected in cases:
            with self.subTest(entry=entry):
                if entry == 14:
                    with self.assertRaises(TypeError):
                        read(entry, obj, index)
                    continue
                code, value = read(entry, obj, index)
                self.assertEqual(code, 0)
                if expected is not None:
                    self.assertEqual(value, expected)

    def test_failures(self):
        cases = (
            (LIST_INT, [5], 1, IndexError, "list index out of range"),
            (LIST_INT, [5], -1, IndexError, "list index out of range"),  # no wrap-around
            (SEQ_INT, (5,), 1, IndexError, "tuple index out of range"),
            (LIST_STR, ["a", 1], 1, TypeError, "can't build String from 'int'"),
            (1, [5], 0, TypeError, "can't build Person value from 'int'"),
            (13, [1], 0, TypeError, None),  # a bool converter takes True and False only
            (LIST_INT, (1, 2), 0, SystemError, None),  # not a list
        )
        for entry, obj, index, kind, text in cases:
            with self.subTest(entry=entry, index=index):
                with self.assertRaises(kind) as caught:
                    read(entry, obj, index)
                if text is not None:
                    self.assertEqual(str(caught.exception), text)

    def test_iterator_steps(self):
        it = iter(["x", 3])
        self.assertEqual(read(NEXT_STR, it), (0, "str:x"))
        with self.assertRaisesRegex(TypeError, "^can't build String from 'int'$"):
            read(NEXT_STR, it)
        for _ in range(3):  # exhausted: 1 with no error, on every call
            self.assertEqual(read(NEXT_STR, it)[0], 1)

        def failing():
            yield None
            raise KeyError("inside")

        gen = failing()
        self.assertEqual(read(NEXT_PERSON, gen), (0, "handle:null"))
        with self.assertRaises(KeyError):
            read(NEXT_PERSON, gen)

    def test_object_slot_references(self):
        item = "".join(["a"] * 50)  # made at run time: not immortal on 3.12
        seq = (item,)
        before = sys.getrefcount(item)
        self.assertEqual(read(40, seq)[0], 0)
        self.assertEqual(sys.getrefcount(item), before + 1)  # the slot's reference, kept by .NET
        self.assertEqual(LIB.standin_release_slot(), 1)
        self.assertEqual(sys.getrefcount(item), before)
        bad = object()
        before = sys.getrefcount(bad)
        with self.assertRaises(TypeError):
            read(SEQ_PERSON, (bad,))
        self.assertEqual(LIB.standin_release_slot(), 0)
        self.assertEqual(sys.getrefcount(bad), before)
        # A list item is borrowed: nothing is handed over.
        before = sys.getrefcount(item)
        self.assertEqual(read(LIST_STR, [item])[0], 0)
        self.assertEqual(LIB.standin_release_slot(), 0)
        self.assertEqual(sys.getrefcount(item), before)


class LentContainers(iterators.LeakFree):
    """A member taking a string array reads what it is lent element by
    element: a list through the list items, another sequence through the
    sequence items (releasing each slot), a bound array as itself."""

    def test_lent_containers_are_read(self):
        builder = m.DocumentBuilder()
        last = lambda: LIB.standin_last_lent_items().decode()
        item = "".join(["q"] * 20)
        before = sys.getrefcount(item)
        builder.insert_combo_box("n", ["a", item], 0)
        self.assertEqual(last(), "list:a|" + item)
        builder.insert_combo_box("n", ("x", None, item), 0)
        self.assertEqual(last(), "sequence:x|None|" + item)
        self.assertEqual(sys.getrefcount(item), before)
        with self.assertRaisesRegex(TypeError, "^can't build String from 'int'$"):
            builder.insert_combo_box("n", ["a", 5], 0)
        self.assertEqual(last(), "failed:a")
        array = self.generic("B3A70401", ["s", "t"], family=b"array")[0]
        builder.insert_combo_box("n", array, 0)
        self.assertEqual(last(), "array:str|str")


if __name__ == "__main__":
    unittest.main()
