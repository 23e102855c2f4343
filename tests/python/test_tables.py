"""Tables over the stand-in's document model: the builder's tables navigated,
formatted and read back, preferred widths, the namespace's refusals, and
the binding tables' order and readiness in child interpreters. Every model
test ends with the .NET side back where it started."""
import json
import unittest

import api_catalogue
import support

from ardvel.inkmere import Document, DocumentBuilder, BorderType, LineStyle, Node, NodeType, Paragraph
from ardvel.inkmere import HeightRule, TextOrientation, TextureIndex
from ardvel.inkmere.tables import (AutoFitBehavior, Cell, CellCollection, CellFormat, CellMerge,
                                   CellVerticalAlignment, PreferredWidth, PreferredWidthType, Row, RowCollection,
                                   RowFormat, Table, TableAlignment, TableCollection, TableStyleOptions, TextWrapping)
import ardvel.pravik as pravik
from test_root_model import INDEX_RANGE, ModelTest

TABLES = {c.name: c for c in api_catalogue.CLASSES if c.namespace.module == "tables"}
CHAINED = "one or more refereced type is not initialized"


def two_by_two():
    """A table of two rows of two cells, "a" "b" / "c" "d", and the text after it."""
    doc = Document()
    builder = DocumentBuilder(doc)
    table = builder.start_table()
    for row in (("a", "b"), ("c", "d")):
        for text in row:
            builder.insert_cell()
            builder.write(text)
        builder.end_row()
    builder.end_table()
    builder.write("after")
    return doc, builder, table


class TableModelTest(ModelTest):
    def test_the_builder_makes_the_nodes(self):
        doc, builder, table = two_by_two()
        self.assertIs(type(table), Table)
        self.assertEqual(table.node_type, NodeType.TABLE)
        rows = table.rows
        self.assertIs(type(rows), RowCollection)
        self.assertEqual(rows.count, 2)
        self.assertCollectionIndexing(rows, 2, Row)
        first, last = rows[0], rows[1]
        self.assertEqual((first.is_first_row, first.is_last_row, last.is_last_row), (True, False, True))
        self.assertEqual(first.next_row, last)
        self.assertEqual(last.previous_row, first)
        self.assertIsNone(last.next_row)
        self.assertIsNone(first.previous_row)
        self.assertEqual((table.first_row, table.last_row), (first, last))
        self.assertEqual(first.parent_table, table)
        cells = first.cells
        self.assertIs(type(cells), CellCollection)
        self.assertCollectionIndexing(cells, 2, Cell)
        a, b = cells[0], cells[1]
        self.assertEqual((a.next_cell, b.previous_cell, a.previous_cell, b.next_cell), (b, a, None, None))
        self.assertEqual((a.is_first_cell, a.is_last_cell, b.is_last_cell), (True, False, True))
        self.assertEqual((first.first_cell, first.last_cell, a.parent_row), (a, b, first))
        self.assertIs(type(a.first_paragraph), Paragraph)
        self.assertEqual(a.first_paragraph, a.last_paragraph)
        self.assertEqual(a.paragraphs.count, 1)
        self.assertEqual(a.tables.count, 0)
        self.assertEqual(first.get_text(), "a\x07b\x07\x07")
        self.assertEqual(a.get_text(), "a\x07")
        # Iteration yields nodes; indexing the declared class.
        self.assertEqual([type(n) for n in first], [Node, Node])
        self.assertEqual([type(n) for n in table], [Node, Node])
        self.assertEqual([type(n) for n in rows], [Node, Node])
        self.assertEqual([type(r) for r in rows.to_array()], [Row, Row])
        self.assertEqual([c.get_text() for c in cells.to_array()], ["a\x07", "b\x07"])
        # The story holds the table and the paragraph after it.
        tables = doc.first_section.body.tables
        self.assertIs(type(tables), TableCollection)
        self.assertEqual(tables[0], table)
        self.assertEqual([type(t) for t in tables.to_array()], [Table])
        self.assertEqual(table.next_sibling.get_text(), "after\r")

    def test_formats_are_kept(self):
        doc, builder, table = two_by_two()
        row = table.first_row
        row_format = row.row_format
        self.assertIs(type(row_format), RowFormat)
        row_format.height = 12.5
        row_format.height_rule = HeightRule.EXACTLY
        row_format.heading_format = True
        self.assertEqual((row.row_format.height, row.row_format.height_rule, row.row_format.heading_format),
                         (12.5, HeightRule.EXACTLY, True))
        cell_format = row.first_cell.cell_format
        self.assertIs(type(cell_format), CellFormat)
        cell_format.set_paddings(1, 2, 3, 4)
        self.assertEqual((cell_format.left_padding, cell_format.top_padding, cell_format.right_padding,
                          cell_format.bottom_padding), (1, 2, 3, 4))
        cell_format.set_paddings(bottom_padding=8, left_padding=5, right_padding=7, top_padding=6)
        self.assertEqual((cell_format.left_padding, cell_format.top_padding, cell_format.right_padding,
                          cell_format.bottom_padding), (5, 6, 7, 8))
        cell_format.vertical_alignment = CellVerticalAlignment.BOTTOM
        cell_format.horizontal_merge = CellMerge.FIRST
        cell_format.orientation = TextOrientation.UPWARD
        self.assertEqual(row.first_cell.cell_format.vertical_alignment, CellVerticalAlignment.BOTTOM)
        self.assertEqual(row.first_cell.cell_format.horizontal_merge, CellMerge.FIRST)
        self.assertEqual(row.first_cell.cell_format.orientation, TextOrientation.UPWARD)
        self.assertIs(row.last_cell.cell_format.vertical_alignment, CellVerticalAlignment.TOP)
        self.assertEqual(type(cell_format.shading).__name__, "Shading")
        self.assertEqual(type(row_format.borders).__name__, "BorderCollection")
        cell_format.clear_formatting()
        self.assertEqual(cell_format.left_padding, 0)
        # The table's own properties.
        table.alignment = TableAlignment.CENTER
        table.style_options = TableStyleOptions.DEFAULT
        table.text_wrapping = TextWrapping.AROUND
        table.title, table.description = "T", "D"
        table.left_indent = 3
        self.assertEqual((table.alignment, table.text_wrapping, table.title, table.description, table.left_indent),
                         (TableAlignment.CENTER, TextWrapping.AROUND, "T", "D", 3))
        self.assertIs(table.style_options, TableStyleOptions.DEFAULT)
        self.assertEqual(table.style_options, TableStyleOptions.FIRST_ROW | TableStyleOptions.FIRST_COLUMN
                         | TableStyleOptions.ROW_BANDS)
        self.assertIs(table.allow_overlap, False)
        table.auto_fit(AutoFitBehavior.FIXED_COLUMN_WIDTHS)
        self.assertIs(table.allow_auto_fit, False)
        table.auto_fit(AutoFitBehavior.AUTO_FIT_TO_CONTENTS)
        self.assertIs(table.allow_auto_fit, True)
        table.set_borders(LineStyle.SINGLE, 1.5, pravik.Color())
        table.set_border(BorderType.LEFT, LineStyle.DOUBLE, 2.0, pravik.Color(), True)
        table.set_shading(TextureIndex.TEXTURE_SOLID, pravik.Color(), pravik.Color())
        table.clear_borders()
        table.clear_shading()
        table.convert_to_horizontally_merged_cells()

    def test_builder_formats_apply_to_new_rows_and_cells(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        builder.start_table()
        builder.row_format.height = 20
        builder.cell_format.width = 50
        cell = builder.insert_cell()
        row = builder.end_row()
        builder.end_table()
        self.assertEqual((row.row_format.height, cell.cell_format.width), (20, 50))
        self.assertEqual(row, cell.parent_row)

    def test_ensure_minimum_and_constructors(self):
        doc = Document()
        table = Table(doc)
        self.assertIsNone(table.first_row)
        table.ensure_minimum()
        row = table.first_row
        self.assertIs(type(row.first_cell.first_paragraph), Paragraph)
        self.assertEqual((Row(doc).parent_table, Cell(doc).parent_row), (None, None))
        self.assertEqual(Cell(doc).node_type, NodeType.CELL)
        doc.first_section.body.append_child(table)
        self.assertEqual(doc.first_section.body.tables.count, 1)

    def test_preferred_widths(self):
        auto_1, auto_2 = PreferredWidth.AUTO, PreferredWidth.AUTO
        self.assertIs(type(auto_1), PreferredWidth)
        self.assertIsNot(auto_1, auto_2)
        self.assertTrue(auto_1.equals(auto_2))
        # Values: == and hash by type and number, through .NET's Equals and GetHashCode.
        self.assertEqual(auto_1, auto_2)
        self.assertEqual(hash(auto_1), hash(auto_2))
        self.assertEqual(PreferredWidth.from_points(10), PreferredWidth.from_points(10))
        self.assertNotEqual(PreferredWidth.from_points(10), PreferredWidth.from_percent(10))
        self.assertEqual((auto_1.type, auto_1.value), (PreferredWidthType.AUTO, 0))
        percent = PreferredWidth.from_percent(50)
        points = PreferredWidth.from_points(points=72.5)
        self.assertEqual((percent.type, percent.value), (PreferredWidthType.PERCENT, 50.0))
        self.assertEqual((points.type, points.value), (PreferredWidthType.POINTS, 72.5))
        self.assertTrue(percent.equals(PreferredWidth.from_percent(50.0)))
        self.assertFalse(percent.equals(points))
        self.assertFalse(percent.equals(None))
        doc, builder, table = two_by_two()
        self.assertEqual(table.preferred_width.type, PreferredWidthType.AUTO)
        table.preferred_width = percent
        self.assertEqual(table.preferred_width, percent)
        cell_format = table.first_row.first_cell.cell_format
        cell_format.preferred_width = points
        self.assertTrue(cell_format.preferred_width.equals(points))
        with self.assertRaises(TypeError) as caught:
            PreferredWidth.from_points("wide")
        self.assertEqual(str(caught.exception), "numeric argument expected, got 'str'")
        with self.assertRaises(TypeError) as caught:
            table.preferred_width = 5
        self.assertEqual(str(caught.exception), "can't build PreferredWidth value from 'int'")


class TableRefusalTest(ModelTest):
    def test_refusals(self):
        doc, builder, table = two_by_two()
        row = table.first_row
        with self.assertRaises(AttributeError):
            table.allow_overlap = True
        with self.assertRaises(TypeError) as caught:
            table.alignment = 1
        self.assertEqual(str(caught.exception), "can't build TableAlignment value from 'int'")
        for value, name in ((1, "TextWrapping"), (672, "TableStyleOptions")):
            with self.assertRaises(TypeError) as caught:
                setattr(table, "text_wrapping" if name == "TextWrapping" else "style_options", value)
            self.assertEqual(str(caught.exception), "can't build %s value from 'int'" % name)
        with self.assertRaises(TypeError) as caught:
            row.first_cell.cell_format.vertical_merge = 1
        self.assertEqual(str(caught.exception), "can't build CellMerge value from 'int'")
        with self.assertRaises(OverflowError) as caught:
            table.rows[2 ** 31]
        self.assertEqual(str(caught.exception), INDEX_RANGE.replace("%zi", str(2 ** 31)))
        with self.assertRaises(TypeError):
            table.set_border(BorderType.LEFT, LineStyle.SINGLE, 1.0, pravik.Color(), 1)
        with self.assertRaises(TypeError) as caught:
            row.hidden = 1
        self.assertEqual(str(caught.exception), "can't build bool from 'int'")
        for obj, name in ((row, "hidden"), (table, "title"), (row.row_format, "height_rule")):
            with self.assertRaises(AttributeError) as caught:
                delattr(obj, name)
            self.assertEqual(str(caught.exception), "'%s' object does not support deletion of '%s' property"
                             % (type(obj).__module__ + "." + type(obj).__name__, name))
        cells = row.cells.to_array()
        with self.assertRaises(TypeError) as caught:
            cells[0] = row
        self.assertEqual(str(caught.exception), "can't build Cell value from 'ardvel.inkmere.tables.Row'")
        cells[0] = None
        for cls in (TableCollection, RowCollection, CellCollection, RowFormat, CellFormat, PreferredWidth):
            with self.assertRaises(TypeError) as caught:
                cls()
            self.assertEqual(str(caught.exception), "type has no available constructor")

    def test_enumerations(self):
        self.assertIs(TextWrapping.DEFAULT, TextWrapping.NONE)
        self.assertEqual([e.name for e in TextWrapping], ["NONE", "AROUND"])
        self.assertEqual(TableStyleOptions.DEFAULT2003, TableStyleOptions.ROW_BANDS | TableStyleOptions.COLUMN_BANDS)


# Runs each snippet twice in a child interpreter; prints one JSON line:
# snippet -> [outcome, outcome], an outcome being null or [type, text,
# cause as [type, text] or null].
CHILD = r"""
import json, sys
import ardvel.inkmere as m
from ardvel.inkmere import tables, shaping, Document, DocumentBuilder

def outcome(code):
    try:
        exec(code)
    except BaseException as e:
        cause = e.__cause__
        return [type(e).__name__, str(e), None if cause is None else [type(cause).__name__, str(cause)]]
    return None

print("RESULT " + json.dumps({c: [outcome(c), outcome(c)] for c in sys.argv[1:]}))
"""


def run_child(snippets, missing=None):
    """(results, [(wrapper class, member, code), ...] in request order)."""
    return support.run_logged(CHILD, snippets, missing)


def binding_text(cls, member):
    return support.binding_text(cls.wrapper_class, member)


class TablesBindingTest(unittest.TestCase):
    def test_every_table_asks_for_its_members_in_slot_order(self):
        described = [c for c in TABLES.values() if not c.partial]
        results, requests = run_child(["tables.%s._type_of()" % c.name for c in described])
        for c in described:
            with self.subTest(c.name):
                self.assertEqual(results["tables.%s._type_of()" % c.name], [None, None])
                self.assertEqual(support.asked(requests, c), c.members())
                self.assertEqual(len(c.members()), c.slots)
        self.assertEqual(TABLES["Table"].members()[-7:], ["set_AbsoluteVerticalDistance", "get_AllowOverlap",
                                                          "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj",
                                                          "btp_CastAs", "btp_IsAssignable"])
        self.assertEqual(TABLES["TableCollection"].members(),
                         ["call_000_ToArray", "btp_SqGetItem", "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj",
                          "btp_CastAs", "btp_IsAssignable"])
        self.assertEqual(TABLES["PreferredWidth"].members()[:6], ["call_000_FromPercent", "call_000_FromPoints",
                                                                 "call_000_Equals", "get_Type", "get_Value",
                                                                 "getsa_Auto"])

    def test_a_table_without_allow_overlap(self):
        table = TABLES["Table"]
        # The builder's table is made in .NET, though its wrapping is refused.
        in_row = "b = DocumentBuilder(Document())\ntry:\n    b.start_table()\nexcept TypeError:\n    pass\nb.insert_cell()\n"
        snippets = ["tables.Table(Document())", "tables.Table._cast_to(None)",
                    in_row + "b.end_row().parent_table", in_row + "tables.Row(Document()).parent_table"]
        results, requests = run_child(snippets, "%s::get_AllowOverlap" % table.wrapper)
        text = binding_text(table, "get_AllowOverlap")
        for snippet in snippets[:2]:
            kind, message, cause = results[snippet][0]
            self.assertEqual((kind, cause), ("TypeError", None))
            self.assertRegex(message, "^" + text + "$")
            self.assertEqual(results[snippet][0], results[snippet][1])
        # A Table result is made as Table's tp_new makes it: it raises too.
        self.assertEqual(results[snippets[2]][0][0], "TypeError")
        self.assertRegex(results[snippets[2]][0][1], "^" + text + "$")
        self.assertIsNone(results[snippets[3]][0])
        members = table.members()
        self.assertEqual(support.asked(requests, table), members[:members.index("get_AllowOverlap") + 1])

    def test_a_failed_composite_node_chains(self):
        root = {c.name: c for c in api_catalogue.CLASSES if c.namespace.module == ""}
        composite = root["CompositeNode"]
        snippets = ["tables.Row(Document())", "tables.RowFormat._type_of()"]
        results, _ = run_child(snippets, "%s::call_000_GetText" % composite.wrapper)
        kind, message, cause = results[snippets[0]][0]
        self.assertEqual((kind, message, cause[0]), ("TypeError", CHAINED, "TypeError"))
        self.assertRegex(cause[1], "^" + binding_text(composite, "call_000_GetText") + "$")
        self.assertEqual(results[snippets[1]], [None, None])


if __name__ == "__main__":
    unittest.main()
