"""Lists: a document's lists, the list formatting that the builder writes
with, the labels after update_list_labels, list levels and their
collection, the overloads of ListCollection.add and List.compare_to, and
the readiness of the list types (in child interpreters)."""
import unittest

import support

import ardvel.inkmere as m
from ardvel.inkmere import lists


LT = lists.ListTemplate
NS = m.NumberStyle


def numbered(doc, builder, items):
    """Writes (level, text) items as one numbered list; returns the list."""
    lst = doc.lists.add(LT.NUMBER_DEFAULT)
    builder.list_format.list = lst
    for level, text in items:
        builder.list_format.list_level_number = level
        builder.writeln(text)
    builder.list_format.remove_numbers()
    return lst


class MainRoadTest(support.HandleCount):
    def test_labels_after_update(self):
        doc = m.Document()
        builder = m.DocumentBuilder(doc)
        numbered(doc, builder, [(0, "One"), (0, "Two"), (1, "Two a"), (1, "Two b"), (0, "Three"), (1, "Three a")])
        builder.writeln("After")
        doc.update_list_labels()
        got = [(p.get_text().strip(), p.list_label.label_string, p.list_format.is_list_item)
               for p in doc.first_section.body.paragraphs.to_array()]
        self.assertEqual(got[:7], [("One", "1.", True), ("Two", "2.", True), ("Two a", "a)", True),
                                   ("Two b", "b)", True), ("Three", "3.", True), ("Three a", "a)", True),
                                   ("After", "", False)])
        self.assertEqual([p.list_label.label_value for p in doc.first_section.body.paragraphs.to_array()][:6],
                         [1, 2, 1, 2, 3, 1])

    def test_lists_and_levels(self):
        doc = m.Document()
        lst = doc.lists.add(LT.NUMBER_DEFAULT)
        single = doc.lists.add_single_level_list(LT.BULLET_DEFAULT)
        self.assertEqual(doc.lists.count, 2)
        self.assertEqual(lst.list_levels.count, 9)
        self.assertTrue(lst.is_multi_level)
        self.assertEqual(single.list_levels.count, 1)
        self.assertFalse(single.is_multi_level)
        self.assertEqual([l.list_id for l in doc.lists], [lst.list_id, single.list_id])
        self.assertIsInstance(doc.lists[0], lists.List)
        self.assertEqual(doc.lists.get_list_by_list_id(single.list_id).list_id, single.list_id)
        self.assertIsNone(doc.lists.get_list_by_list_id(999))
        self.assertIs(type(lst.document), m.DocumentBase)
        self.assertIs(type(doc.lists.document), m.DocumentBase)
        levels = list(lst.list_levels)
        self.assertEqual(len(levels), 9)
        self.assertTrue(all(type(l) is lists.ListLevel for l in levels))
        self.assertEqual([levels[0].number_style, levels[1].number_style], [NS.ARABIC, NS.LOWERCASE_LETTER])
        self.assertEqual(single.list_levels[0].number_style, NS.BULLET)
        self.assertTrue(lst.equals(doc.lists[0]))
        self.assertFalse(lst.equals(single))
        self.assertTrue(lst.has_same_template(doc.lists.add(LT.NUMBER_DEFAULT)))
        copy = doc.lists.add_copy(lst)
        self.assertTrue(copy.has_same_template(lst))
        self.assertNotEqual(copy.list_id, lst.list_id)

    def test_format_indents_and_levels(self):
        doc = m.Document()
        builder = m.DocumentBuilder(doc)
        builder.list_format.apply_number_default()
        builder.writeln("a")
        fmt = builder.list_format
        fmt.list_indent()  # a kept format follows the builder's paragraph
        builder.writeln("b")
        fmt.list_outdent()
        fmt.list_outdent()  # stays at the first level
        builder.write("c")
        paras = list(doc.first_section.body.paragraphs.to_array())
        self.assertEqual([p.list_format.list_level_number for p in paras], [0, 1, 0])
        self.assertEqual([p.paragraph_format.left_indent for p in paras], [36.0, 72.0, 36.0])
        self.assertEqual(paras[1].list_format.list_level.number_style, NS.LOWERCASE_LETTER)
        paras[2].list_format.list = None
        self.assertFalse(paras[2].list_format.is_list_item)
        self.assertIsNone(paras[2].list_format.list_level)
        self.assertEqual(paras[2].paragraph_format.left_indent, 0.0)
        with self.assertRaises(RuntimeError):
            paras[0].list_format.list_level_number = 9

    def test_levels_custom_and_start(self):
        doc = m.Document()
        builder = m.DocumentBuilder(doc)
        lst = doc.lists.add(LT.NUMBER_UPPERCASE_ROMAN_DOT)
        level = lst.list_levels[0]
        level.start_at = 4
        builder.list_format.list = lst
        for text in "xyz":
            builder.writeln(text)
        doc.update_list_labels()
        self.assertEqual([p.list_label.label_string for p in doc.first_section.body.paragraphs.to_array()][:3],
                         ["IV.", "V.", "VI."])
        # A level set into a collection is copied there.
        lst.list_levels[1] = level
        self.assertEqual(lst.list_levels[1].start_at, 4)
        level.start_at = 7
        self.assertEqual(lst.list_levels[1].start_at, 4)
        self.assertTrue(lst.list_levels[1].equals(lst.list_levels[1]))

    def test_effective_value(self):
        cases = [(3, NS.ARABIC, None, "3"), (14, NS.UPPERCASE_ROMAN, None, "XIV"), (4, NS.LOWERCASE_ROMAN, None, "iv"),
                 (2, NS.UPPERCASE_LETTER, None, "B"), (28, NS.LOWERCASE_LETTER, None, "bb"),
                 (2 ** 31 - 1, NS.LOWERCASE_LETTER, None, "2147483647"), (4000, NS.UPPERCASE_ROMAN, None, "4000"),
                 (2, NS.ORDINAL, None, "2nd"), (12, NS.ORDINAL, None, "12th"), (5, NS.LEADING_ZERO, None, "05"),
                 (7, NS.NUMBER_IN_DASH, None, "- 7 -"), (7, NS.CUSTOM, "001, 002, 003, ...", "007")]
        for index, style, custom, expected in cases:
            with self.subTest(style=style, index=index):
                self.assertEqual(lists.ListLevel.get_effective_value(index, style, custom), expected)
        self.assertEqual(lists.ListLevel.get_effective_value(index=2, number_style=NS.ARABIC,
                                                             custom_number_style_format=None), "2")
        with self.assertRaises(RuntimeError):
            lists.ListLevel.get_effective_value(1, NS.CUSTOM, None)
        with self.assertRaises(TypeError) as e:
            lists.ListLevel.get_effective_value(1, 0, None)
        self.assertEqual(str(e.exception), "can't build NumberStyle value from 'int'")


class SignatureTest(support.HandleCount):
    def test_add_overloads(self):
        doc = m.Document()
        with self.assertRaises(TypeError) as e:
            doc.lists.add(0)
        self.assertEqual(e.exception.args[0], ["can't build ListTemplate value from 'int'",
                                               "can't build Style value from 'int'"])
        with self.assertRaises(RuntimeError):
            doc.lists.add(None)  # the style overload, with a null style
        self.assertEqual(doc.lists.add(list_template=LT.BULLET_DISK).list_levels[0].number_style, NS.BULLET)

    def test_compare_to(self):
        doc = m.Document()
        first, second = doc.lists.add(LT.NUMBER_DEFAULT), doc.lists.add(LT.NUMBER_DEFAULT)
        self.assertEqual((first.compare_to(second), second.compare_to(first), first.compare_to(first)), (-1, 1, 0))
        with self.assertRaises(TypeError) as e:
            first.compare_to(object())
        self.assertEqual(e.exception.args[0], ["unknown variant type", "can't build List value from 'object'"])

    def test_template_aliases(self):
        self.assertIs(LT.BULLET_DISK, LT.BULLET_DEFAULT)
        self.assertIs(LT.NUMBER_ARABIC_DOT, LT.NUMBER_DEFAULT)
        self.assertIs(LT(6), LT.NUMBER_DEFAULT)
        self.assertEqual((len(LT), len(LT.__members__)), (20, 22))

    def test_collections(self):
        doc = m.Document()
        lst = doc.lists.add(LT.NUMBER_DEFAULT)
        for collection in (doc.lists, lst.list_levels):
            with self.subTest(type(collection).__name__):
                with self.assertRaises(TypeError):
                    len(collection)
                with self.assertRaises(IndexError):
                    collection[-1]  # reaches .NET unchanged
                with self.assertRaises(OverflowError) as e:
                    collection[2 ** 31]
                self.assertEqual(str(e.exception), "the index (2147483648) is out of the INT32 range")
        levels = lst.list_levels
        with self.assertRaises(TypeError) as e:
            del levels[0]
        self.assertEqual(str(e.exception), "'ardvel.inkmere.lists.ListLevelCollection' object does not support item "
                                           "deletion")
        with self.assertRaises(OverflowError):
            levels[2 ** 31] = object()
        with self.assertRaises(TypeError) as e:
            levels[0] = 1
        self.assertEqual(str(e.exception), "can't build ListLevel value from 'int'")
        with self.assertRaises(RuntimeError):
            levels[0] = None  # a null level reaches .NET
        with self.assertRaises(IndexError):
            levels[9] = levels[0]

    def test_values(self):
        doc = m.Document()
        level = doc.lists.add(LT.NUMBER_DEFAULT).list_levels[0]
        fmt = m.DocumentBuilder(doc).list_format
        cases = [(level, "number_style", 1, "can't build NumberStyle value from 'int'"),
                 (level, "alignment", 1, "can't build ListLevelAlignment value from 'int'"),
                 (level, "alignment", lists.ListTrailingCharacter.TAB,
                  "can't build ListLevelAlignment value from 'ListTrailingCharacter'"),
                 (level, "trailing_character", 0, "can't build ListTrailingCharacter value from 'int'"),
                 (fmt, "list", 1, "can't build List value from 'int'")]
        for obj, name, value, text in cases:
            with self.subTest(name=name, value=value):
                with self.assertRaises(TypeError) as e:
                    setattr(obj, name, value)
                self.assertEqual(str(e.exception), text)
        level.alignment = lists.ListLevelAlignment.RIGHT
        level.tab_position = 10
        self.assertEqual((level.alignment, level.tab_position), (lists.ListLevelAlignment.RIGHT, 10.0))
        self.assertIsInstance(level.tab_position, float)
        for obj, name in ((fmt, "list"), (level, "number_format")):
            with self.assertRaises(AttributeError) as e:
                delattr(obj, name)
            self.assertEqual(str(e.exception), "'%s' object does not support deletion of '%s' property"
                             % (type(obj).__module__ + "." + type(obj).__name__, name))
        for cls in (lists.List, lists.ListCollection, lists.ListFormat, lists.ListLabel, lists.ListLevel,
                    lists.ListLevelCollection):
            with self.assertRaises(TypeError) as e:
                cls()
            self.assertEqual(str(e.exception), "type has no available constructor")


READINESS = support.CALL_OUTCOME + r"""
import json
import ardvel.inkmere as m
from ardvel.inkmere import lists

doc = m.Document()
calls = {
    "get_effective_value": lambda: lists.ListLevel.get_effective_value("not parsed"),
    "lists": lambda: doc.lists,
    "ListLevel._type_of": lambda: lists.ListLevel._type_of(),
    "List._type_of": lambda: lists.List._type_of(),
}
print("RESULT " + json.dumps({name: outcome(call) for name, call in calls.items()}))
"""

WRAPPER = "WrpNs_Ardvel.WrpNs_Inkmere.WrpNs_Lists.WrpCs_"


class ReadinessTest(unittest.TestCase):
    def run_child(self, missing):
        result = support.run_python(READINESS, env=support.child_env(INKMERE_STANDIN_MISSING=missing))
        return support.child_result(self, result)

    def test_level_table_failed(self):
        r = self.run_child(WRAPPER + "ListLeve_1126EC57::get_ImageData")
        for name in ("get_effective_value", "ListLevel._type_of"):
            kind, text, cause = r[name]
            self.assertEqual(kind, "TypeError")  # the readiness error, before the arguments are parsed
            self.assertIn("Method 'get_ImageData' not found", text)
            self.assertIsNone(cause)
        self.assertIsNone(r["lists"])

    def test_generic_enumerable_failed(self):
        r = self.run_child("Ardvel.WrpGen.Generic.SiApiEnumerable_42966F65::GetEnumerator")
        kind, text, cause = r["lists"]
        self.assertEqual((kind, text), ("TypeError", "one or more refereced type is not initialized"))
        self.assertIn("Method 'GetEnumerator' not found", cause[1])
        self.assertIsNone(r["List._type_of"])


if __name__ == "__main__":
    unittest.main()
