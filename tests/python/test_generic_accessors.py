"""The element accessors of GenericCallbacks, called by the stand-in as .NET
calls them on a lent list, sequence or iterator: their codes, the value
records they fill, the errors they leave pending (which the ctypes call
raises here) and the references they hand over in the object slot."""
import ctypes
import datetime
import io
import sys
import unittest

import test_generic_iterators as iterators

import ardvel.inkmere as m

LIB = iterators.LIB
for _name, _args, _result in (("standin_read_element", [ctypes.c_int, ctypes.py_object, ctypes.c_int], ctypes.c_int),
                              ("standin_element_value", [], ctypes.c_char_p),
                              ("standin_release_slot", [], ctypes.c_int),
                              ("standin_last_lent_items", [], ctypes.c_char_p),
                              ("standin_read_lent", [ctypes.c_int, ctypes.py_object, ctypes.c_int], ctypes.c_int),
                              ("standin_lent_read", [], ctypes.c_char_p)):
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


class WholeContainers(iterators.LeakFree):
    """A .NET member reads a lent container to its end: a list until its
    list item answers -2, another sequence until its sequence item does, an
    iterable until the iterator step answers 1; an accessor's failure fails
    the member with its error; every slot is released as it is read."""

    LIST, SEQUENCE, ITERABLE = 2, 3, 4

    def read_all(self, element, obj, how):
        """(count, what was read), or the pending error raised."""
        count = LIB.standin_read_lent(element, obj, how)
        return count, LIB.standin_lent_read().decode()

    def test_every_shape_and_record(self):
        item = "".join(["w"] * 30)  # made at run time: its count moves
        before = sys.getrefcount(item)

        def gen():
            yield "g"
            yield item

        language = list(m.loading.EditingLanguage)[1]
        when = datetime.datetime(2020, 1, 2, 3, 4, 5)
        ticks = int((when - datetime.datetime(1, 1, 1)).total_seconds()) * 10 ** 7  # .NET ticks

        cases = (
            (19, ["a", item], self.LIST, "list:str:a|str:" + item),
            (19, ("a", None, item), self.SEQUENCE, "sequence:str:a|str:None|str:" + item),
            (19, ["a", item], self.ITERABLE, "iterable:str:a|str:" + item),
            (19, gen(), self.ITERABLE, "iterable:str:g|str:" + item),
            (19, {"k": 1}, self.ITERABLE, "iterable:str:k"),
            (1, [None], self.ITERABLE, "iterable:handle:null"),
            (16, [1, -2], self.LIST, "list:int:1|int:-2"),
            (16, range(3), self.SEQUENCE, "sequence:int:0|int:1|int:2"),
            (15, (0.5,), self.SEQUENCE, "sequence:double:0.5"),
            (13, [True, False], self.LIST, "list:int:1|int:0"),
            (2, [m.Document()], self.LIST, "list:handle:Ardvel.Inkmere.Document"),
            (21, [m.Node, None], self.LIST, "list:type:Ardvel.Inkmere.Node|type:null"),
            (41 - 20, (m.Node,), self.SEQUENCE, "sequence:type:Ardvel.Inkmere.Node"),
            (6, [language], self.LIST, "list:int:%d" % int(language)),
            (14, [when], self.LIST, "list:datetime:%d" % ticks),
            (14, (when,), self.SEQUENCE, "sequence:datetime:%d" % ticks),
            (17, [io.BytesIO()], self.LIST, "list:ref:2:set"),  # the stream itself, lent
            (18, (7, "x", None), self.SEQUENCE, "sequence:ref:5:set|ref:2:set|ref:0:null"),  # value tags
            (16, [], self.LIST, "list:"),
            (19, (), self.ITERABLE, "iterable:"),
        )
        for element, obj, how, expected in cases:
            with self.subTest(element=element, how=how, expected=expected):
                count = 0 if expected.endswith(":") else expected.count("|") + 1
                self.assertEqual(self.read_all(element, obj, how), (count, expected))
        del cases, obj  # the containers' own references
        self.assertEqual(sys.getrefcount(item), before)
        self.assertEqual(self.read_all(16, [1], self.ITERABLE)[0], -100)  # no iterator step for Int32

    def test_failures_stop_the_reading(self):
        item = "".join(["f"] * 30)
        before = sys.getrefcount(item)

        def failing():
            yield item
            raise KeyError("inside")

        cases = (
            (19, [item, 5], self.LIST, TypeError, "can't build String from 'int'"),
            (19, (item, 5), self.SEQUENCE, TypeError, "can't build String from 'int'"),
            (19, iter([item, 5]), self.ITERABLE, TypeError, "can't build String from 'int'"),
            (19, failing(), self.ITERABLE, KeyError, "'inside'"),
            (13, (True, 1), self.SEQUENCE, TypeError, "can't build bool from 'int'"),
            (19, 5, self.ITERABLE, TypeError, "'int' object is not iterable"),
        )
        for element, obj, how, kind, text in cases:
            with self.subTest(obj=type(obj).__name__, how=how):
                with self.assertRaises(kind) as caught:
                    LIB.standin_read_lent(element, obj, how)
                self.assertEqual(str(caught.exception), text)
                read = LIB.standin_lent_read().decode()
                self.assertEqual(read, "failed:" + ("int:1" if element == 13 else "" if obj == 5 else "str:" + item))
        del cases, obj, caught
        self.assertEqual(sys.getrefcount(item), before)

    def test_a_member_reads_its_shapes(self):
        builder = m.DocumentBuilder()
        shape = builder.insert_image(b"\x89PNG\r\n\x1a\n" + b"0" * 40)
        name = "handle:Ardvel.Inkmere.Drawing.Shape"
        before = sys.getrefcount(shape)
        cases = (
            (([shape, None],), "list:%s|handle:null" % name),
            (((shape, shape),), "sequence:%s|%s" % (name, name)),
            ((1.0, 2.0, 3.0, 4.0, [shape]), "list:" + name),
            (((),), "sequence:"),
            ((None,), "null:"),
        )
        for args, expected in cases:
            with self.subTest(expected=expected):
                self.assertIsNone(builder.insert_group_shape(*args))
                self.assertEqual(LIB.standin_lent_read().decode(), expected)
        for shapes in ([shape, 5], (shape, 5)):
            with self.subTest(shapes=type(shapes).__name__):
                with self.assertRaises(TypeError) as caught:
                    builder.insert_group_shape(shapes)
                self.assertEqual(str(caught.exception), "can't build ShapeBase value from 'int'")
                self.assertEqual(LIB.standin_lent_read().decode(), "failed:" + name)
        del cases, args, shapes, caught
        self.assertEqual(sys.getrefcount(shape), before)


if __name__ == "__main__":
    unittest.main()
