"""Document variables (the one root class with item assignment), the
watermark and the option records, over the stand-in's document model.
Every test ends with the .NET side back where it started."""
import io
import unittest

import support

import ardvel.inkmere as m
from ardvel.inkmere import (CleanupOptions, Document, DocumentBuilder, ImageWatermarkOptions, JoinRunsOptions,
                            SignatureLineOptions, TextWatermarkOptions, VariableCollection, Watermark, WatermarkType)
from ardvel.inkmere._wrpgen._interop import _IterWrapper
from test_root_model import INDEX_RANGE, ModelTest, last_member, proxy


def variables(*pairs):
    doc = Document()
    v = doc.variables
    for name, value in pairs:
        v.add(name, value)
    return doc, v


class VariableTest(ModelTest):
    def test_an_ordered_map_of_names(self):
        doc, v = variables(("a", "1"), ("B", "2"), ("c", "3"))
        self.assertIs(type(v), VariableCollection)
        self.assertEqual((v.count, v[0], v[2], v.get_by_name("b"), v.get_by_name("none")), (3, "1", "3", "2", None))
        self.assertEqual((v.contains("C"), v.contains("d"), v.index_of_key("c"), v.index_of_key("d")),
                         (True, False, 2, -1))
        v.add("A", "one")  # the name is there: its value is replaced
        self.assertEqual((v.count, v[0]), (3, "one"))
        it = iter(v)
        self.assertIs(type(it), _IterWrapper)
        self.assertEqual(list(it), ["a", "B", "c"])
        v.remove("b")
        v.remove("missing")
        v.remove_at(index=0)
        self.assertEqual((v.count, v[0], doc.variables.get_by_name("c")), (1, "3", "3"))
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentOutOfRangeException")):
            v.remove_at(1)
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
            v.get_by_name(None)
        with self.assertRaises(TypeError) as caught:
            v.remove_at("0")
        self.assertEqual(str(caught.exception), "integer argument expected, got 'str'")
        v.clear()
        self.assertEqual((v.count, list(v)), (0, []))

    def test_item_assignment(self):
        _, v = variables(("a", "1"), ("b", "2"))
        v[0] = "x"
        self.assertEqual(v.get_by_name("a"), "x")
        v[1] = None  # a null string
        self.assertIsNone(v[1])
        with self.assertRaises(TypeError) as caught:
            v[0] = 5
        self.assertEqual(str(caught.exception), "can't build String from 'int'")
        self.assertEqual(v[0], "x")
        # A deletion is refused before the index is looked at.
        for index in (0, 2 ** 40):
            with self.assertRaises(TypeError) as caught:
                del v[index]
            self.assertEqual(str(caught.exception),
                             "'ardvel.inkmere.VariableCollection' object does not support item deletion")
        for index in (2 ** 40, -2 ** 31 - 1):
            with self.assertRaises(OverflowError) as caught:
                v[index] = "x"
            self.assertEqual(str(caught.exception), INDEX_RANGE.replace("%zi", str(index)))
        for index in (v.count, -1):  # a negative index reaches .NET unchanged
            for access in (lambda: v[index], lambda: v.__setitem__(index, "x")):
                with self.assertRaises(IndexError) as caught:
                    access()
                self.assertEqual(str(caught.exception), "list index out of range")
        for access in (lambda: v["a"], lambda: v.__setitem__("a", "x"), lambda: len(v)):
            with self.assertRaises(TypeError):
                access()
        self.assertEqual((v.count, v[0], v[1]), (2, "x", None))

    def test_iteration_and_copies(self):
        doc, v = variables(("a", "1"), ("b", "2"))
        it = iter(v)
        self.assertEqual(next(it), "a")
        v.add("c", "3")
        with self.assertRaisesRegex(RuntimeError, "^Proxy error"):
            next(it)  # the collection changed under it
        del it
        copy = doc.clone()
        v[1] = "later"  # the copy keeps the variables as they were
        copy.variables.add("d", "4")
        copy.variables[0] = "changed"
        self.assertEqual((v.count, v[0], v[1], copy.variables.count, copy.variables[1]), (3, "1", "later", 4, "2"))
        self.assertEqual(Document().variables.count, 0)

    def test_no_constructor(self):
        for cls in (VariableCollection, Watermark):
            with self.subTest(cls.__name__):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "type has no available constructor")


class WatermarkTest(ModelTest):
    def test_text_and_removal(self):
        doc = Document()
        self.assertIs(doc.watermark.type, WatermarkType.NONE)
        doc.watermark.set_text("CONFIDENTIAL")
        self.assertEqual(last_member(), "Watermark::call_000_SetText")
        self.assertIs(doc.watermark.type, WatermarkType.TEXT)  # another wrapper of the same watermark
        copy = doc.clone()
        doc.watermark.remove()
        self.assertEqual((doc.watermark.type, copy.watermark.type), (WatermarkType.NONE, WatermarkType.TEXT))
        doc.watermark.set_text("DRAFT", TextWatermarkOptions())
        self.assertEqual(last_member(), "Watermark::call_001_SetText")
        self.assertIs(doc.watermark.type, WatermarkType.TEXT)
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
            doc.watermark.set_text(None)

    def test_overload_dispatch(self):
        watermark = Document().watermark
        options = ImageWatermarkOptions()
        watermark.set_image("logo.png", options)
        self.assertEqual(last_member(), "Watermark::call_000_SetImage")
        watermark.set_image(io.BytesIO(b"\x89PNG"), options)
        self.assertEqual(last_member(), "Watermark::call_001_SetImage")
        watermark.set_image(image_stream=io.BytesIO(), options=None)
        self.assertEqual(last_member(), "Watermark::call_001_SetImage")
        with self.assertRaises(TypeError) as caught:
            watermark.set_image(5, options)
        self.assertEqual(caught.exception.args[0], ["can't build String from 'int'", "can't build Stream from 'int'"])
        with self.assertRaises(TypeError) as caught:
            watermark.set_text("x", options)
        self.assertEqual(caught.exception.args[0], [support.parser_message(["text"], ("x", options)),
                                                    "can't build TextWatermarkOptions value from "
                                                    "'ardvel.inkmere.ImageWatermarkOptions'"])


class OptionRecordTest(ModelTest):
    RECORDS = (
        (SignatureLineOptions, ("signer", "signer_title", "email", "instructions"),
         ("default_instructions", "allow_comments", "show_date")),
        (CleanupOptions, (), ("unused_styles", "unused_lists", "duplicate_style", "unused_builtin_styles")),
        (JoinRunsOptions, (), ("ignore_spacing", "ignore_redundant", "ignore_insignificant")),
    )

    def test_properties_keep_what_is_set(self):
        for cls, texts, flags in self.RECORDS:
            with self.subTest(cls.__name__):
                options = cls()
                for name in texts:
                    setattr(options, name, name.upper())
                for name in flags:
                    setattr(options, name, True)
                self.assertEqual([getattr(options, n) for n in texts + flags],
                                 [n.upper() for n in texts] + [True] * len(flags))
                del options

    def test_refusals(self):
        for cls, texts, flags in self.RECORDS:
            name = cls.__name__
            with self.assertRaises(TypeError) as caught:
                cls(True)
            self.assertEqual(str(caught.exception), support.parser_message([], (True,)))
            with self.assertRaises(TypeError):
                cls(signer="x")
            options = cls()
            with self.assertRaises(TypeError) as caught:
                setattr(options, flags[0], 1)
            self.assertEqual(str(caught.exception), "can't build bool from 'int'")
            for prop in texts + flags:
                with self.assertRaises(AttributeError) as caught:
                    delattr(options, prop)
                self.assertEqual(str(caught.exception), "'ardvel.inkmere.%s' object does not support deletion of "
                                                        "'%s' property" % (name, prop))
        with self.assertRaises(TypeError) as caught:
            SignatureLineOptions().signer = 5
        self.assertEqual(str(caught.exception), "can't build String from 'int'")

    def test_records_reach_their_members(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        builder.write("a")
        builder.write("b")
        doc.cleanup(CleanupOptions())
        self.assertEqual(last_member(), "Document::call_001_Cleanup")
        options = JoinRunsOptions()
        options.ignore_redundant = True
        self.assertIsInstance(builder.current_paragraph.join_runs_with_same_formatting(options), int)
        self.assertEqual(last_member(), "Paragraph::call_001_JoinRunsWithSameFormatting")
        with self.assertRaises(TypeError) as caught:
            doc.cleanup(JoinRunsOptions())
        self.assertIn("can't build CleanupOptions value from 'ardvel.inkmere.JoinRunsOptions'", caught.exception.args[0])


if __name__ == "__main__":
    unittest.main()
