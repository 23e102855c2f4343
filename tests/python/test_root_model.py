"""The root classes over the stand-in's document model: bookmarks written by
the builder, page setups with their text columns, borders and tab stops of
paragraph formats, tracked revisions settled through a Python
IRevisionCriteria, styles and table styles, the option records, the font
substitution warning of a save, and the builder's image and document
insertion with its overload dispatch, [i] of the small-object
collections, and the variables and custom properties kept by name. Every
test ends with the .NET side back where it started."""
import ctypes
import datetime
import io
import os
import random
import sys
import tempfile
import unittest

import support

import ardvel.inkmere as m
from ardvel.inkmere import (Bookmark, BookmarkCollection, BookmarkEnd, BookmarkStart, Border, BorderCollection,
                            BorderType, Comment, ConditionalStyle, ConditionalStyleType, Document, DocumentBuilder,
                            FontSubstitutionWarningInfo, InternableComplexAttr, IRevisionCriteria, IWarningCallback,
                            LineStyle, Orientation, PageSetup, Revision, RevisionGroup, SaveFormat, Style, StyleType,
                            StyleIdentifier, TabAlignment, TabLeader, TabStop, TabStopCollection, TableStyle,
                            TextColumn, TextColumnCollection, TextWatermarkOptions, WarningType, WatermarkLayout)
from ardvel.inkmere import lists, markup, properties
from ardvel.inkmere.notes import FootnoteType
from ardvel.inkmere.settings import MultiplePagesType
from ardvel.inkmere.tables import TableAlignment

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
_lib = ctypes.PyDLL(INTEROP)
_lib.standin_last_member.restype = ctypes.c_char_p

INDEX_RANGE = "the index (%zi) is out of the INT32 range"


def last_member():
    return _lib.standin_last_member().decode()


def proxy(exception_type):
    return r"^Proxy error\(%s\): " % exception_type.replace(".", r"\.")


class ModelTest(support.NetSide):
    def assertCollectionIndexing(self, collection, size, element):
        """Indexing by position up to size, status 2 past it, a negative index
        sent on, no length."""
        self.assertEqual([type(collection[i]) for i in range(size)], [element] * size)
        for index in (size, -1):
            with self.assertRaises(IndexError) as caught:
                collection[index]
            self.assertEqual(str(caught.exception), "list index out of range")
        with self.assertRaises(OverflowError) as caught:
            collection[2 ** 31]
        self.assertEqual(str(caught.exception), INDEX_RANGE.replace("%zi", str(2 ** 31)))
        with self.assertRaises(TypeError):
            len(collection)
        with self.assertRaises(TypeError):
            collection["x"]


def bookmarked():
    """"Hello " [big] " world", the brackets a bookmark "Mark"."""
    doc = Document()
    builder = DocumentBuilder(doc)
    builder.write("Hello ")
    start = builder.start_bookmark("Mark")
    builder.write("big")
    end = builder.end_bookmark("Mark")
    builder.write(" world")
    return doc, builder, start, end


class BookmarkTest(ModelTest):
    def test_the_builder_marks_the_text_and_moves_to_the_marks(self):
        doc, builder, start, end = bookmarked()
        self.assertEqual((type(start), type(end)), (BookmarkStart, BookmarkEnd))
        self.assertEqual((start.name, end.name, start.node_type, end.node_type),
                         ("Mark", "Mark", m.NodeType.BOOKMARK_START, m.NodeType.BOOKMARK_END))
        self.assertEqual(doc.get_text(), "Hello big world\r")
        bookmarks = doc.range.bookmarks
        self.assertIs(type(bookmarks), BookmarkCollection)
        self.assertEqual(bookmarks.count, 1)
        bookmark = bookmarks[0]
        self.assertEqual((bookmark.name, bookmark.text), ("Mark", "big"))
        self.assertEqual((bookmark.bookmark_start, bookmark.bookmark_end), (start, end))
        self.assertEqual(start.bookmark, bookmark)
        # The cursor goes after the start, before or after either mark.
        for args, expected in ((("mark",), "Hello |big world\r"),
                               (("Mark", True, False), "Hello |big world\r"),
                               (("Mark", False, False), "Hello big| world\r"),
                               (("Mark", False, True), "Hello big| world\r")):
            with self.subTest(args=args):
                doc, builder, _, _ = bookmarked()
                self.assertIs(builder.move_to_bookmark(*args), True)
                builder.write("|")
                self.assertEqual(doc.get_text(), expected)
        self.assertIs(builder.move_to_bookmark("nowhere"), False)
        self.assertIs(builder.move_to_bookmark("nowhere", True, True), False)

    def test_text_and_name_of_a_bookmark(self):
        doc, builder, start, end = bookmarked()
        bookmark = doc.range.bookmarks.get_by_name("MARK")
        bookmark.text = "small"
        self.assertEqual((doc.get_text(), bookmark.text), ("Hello small world\r", "small"))
        bookmark.name = "Other"
        self.assertEqual((start.name, end.name), ("Other", "Other"))
        self.assertIsNone(doc.range.bookmarks.get_by_name("Mark"))
        # Across paragraphs the text carries the paragraph break.
        builder.move_to_bookmark("Other", False, False)
        builder.writeln("!")
        self.assertEqual(bookmark.text, "small!\r")
        with self.assertRaises(AttributeError) as caught:
            del bookmark.name
        self.assertEqual(str(caught.exception), "'ardvel.inkmere.Bookmark' object does not support deletion of "
                                                "'name' property")
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
            bookmark.name = None

    def test_collection_access_and_removal(self):
        doc, builder, _, _ = bookmarked()
        for name in ("Second", "Third"):
            builder.start_bookmark(name)
            builder.write(name)
            builder.end_bookmark(name)
        bookmarks = doc.range.bookmarks
        self.assertCollectionIndexing(bookmarks, 3, Bookmark)
        self.assertEqual([type(b) for b in bookmarks], [Bookmark] * 3)
        self.assertEqual([b.name for b in bookmarks], ["Mark", "Second", "Third"])
        # remove(Bookmark) first, then remove(str); None takes the first overload.
        bookmarks.remove(bookmarks[1])
        self.assertEqual(last_member(), "BookmarkCollection::call_000_Remove")
        bookmarks.remove("third")
        self.assertEqual(last_member(), "BookmarkCollection::call_001_Remove")
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
            bookmarks.remove(None)
        self.assertEqual(last_member(), "BookmarkCollection::call_000_Remove")
        with self.assertRaises(TypeError) as caught:
            bookmarks.remove(5)
        self.assertEqual(caught.exception.args[0], ["can't build Bookmark value from 'int'",
                                                    "can't build String from 'int'"])
        self.assertEqual(([b.name for b in bookmarks], doc.get_text()), (["Mark"], "Hello big worldSecondThird\r"))
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentOutOfRangeException")):
            bookmarks.remove_at(1)
        with self.assertRaises(OverflowError):
            bookmarks.remove_at(2 ** 31)
        bookmarks.remove_at(0)
        self.assertEqual(bookmarks.count, 0)
        builder.start_bookmark("A")
        builder.end_bookmark("A")
        bookmarks.clear()
        self.assertEqual(bookmarks.count, 0)

    def test_marker_nodes_and_refusals(self):
        doc, builder, _, _ = bookmarked()
        start = BookmarkStart(doc, "Loose")
        self.assertEqual((start.name, start.get_text(), start.bookmark.name), ("Loose", "", "Loose"))
        self.assertEqual(BookmarkEnd(doc=doc, name="Loose").name, "Loose")
        with self.assertRaisesRegex(RuntimeError, proxy("System.InvalidOperationException")):
            builder.end_bookmark("never started")
        # A bookmark in a paragraph's range, and none in another's.
        builder.writeln()
        builder.write("plain")
        paragraphs = list(doc.first_section.body.paragraphs)
        self.assertEqual([p.range.bookmarks.count for p in paragraphs], [1, 0])
        self.assertEqual(builder.current_paragraph.range.text, "plain\r")
        self.assertEqual([type(n) for n in paragraphs[0].range], [m.Node] * 5)


class EditableRangeTest(ModelTest):
    def test_an_end_closes_the_latest_open_start_or_the_one_given(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        first = builder.start_editable_range()
        builder.write("free")
        self.assertIs(type(builder.end_editable_range()), m.EditableRangeEnd)
        self.assertIs(type(first), m.EditableRangeStart)
        outer = builder.start_editable_range()
        builder.start_editable_range()
        self.assertEqual(last_member(), "DocumentBuilder::call_000_StartEditableRange")
        builder.end_editable_range(outer)
        self.assertEqual(last_member(), "DocumentBuilder::call_001_EndEditableRange")
        builder.end_editable_range()
        for args in ((), (outer,)):
            with self.subTest(given=len(args)):  # a subtest keeps its parameters until the test ends
                with self.assertRaisesRegex(RuntimeError, proxy("System.InvalidOperationException")):
                    builder.end_editable_range(*args)
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
            builder.end_editable_range(None)
        S, E = m.NodeType.EDITABLE_RANGE_START, m.NodeType.EDITABLE_RANGE_END
        self.assertEqual([n.node_type for n in doc.first_section.body.first_paragraph],
                         [S, m.NodeType.RUN, E, S, S, E, E])
        self.assertEqual(doc.get_text(), "free\r")


class HeaderFooterTest(ModelTest):
    def test_the_builder_writes_into_headers_and_footers(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        builder.write("Body")
        builder.move_to_header_footer(m.HeaderFooterType.HEADER_PRIMARY)
        builder.write("Head")
        story = builder.current_paragraph.parent_node.as_header_footer()
        self.assertIs(type(story), m.HeaderFooter)
        self.assertEqual((story.header_footer_type, story.is_header, story.node_type, story.parent_section),
                         (m.HeaderFooterType.HEADER_PRIMARY, True, m.NodeType.HEADER_FOOTER, doc.first_section))
        builder.move_to_header_footer(m.HeaderFooterType.FOOTER_PRIMARY)
        builder.write("Foot")
        builder.move_to_header_footer(m.HeaderFooterType.HEADER_PRIMARY)  # the same header again
        builder.write("The ")
        # The document's start and end stay those of the body.
        builder.move_to_document_end()
        builder.write(" end")
        builder.move_to_document_start()
        builder.write("At ")
        self.assertEqual(doc.first_section.body.get_text(), "At Body end\r")
        self.assertEqual(story.get_text(), "The Head\r")
        saved = io.BytesIO()
        doc.save(saved, SaveFormat.TEXT)
        self.assertEqual(saved.getvalue(), b"The Head\r\nFoot\r\nAt Body end")
        with self.assertRaises(TypeError) as caught:
            builder.move_to_header_footer(1)
        self.assertEqual(str(caught.exception), "can't build HeaderFooterType value from 'int'")
        footer = m.HeaderFooter(doc, m.HeaderFooterType.FOOTER_FIRST)
        self.assertEqual((footer.is_header, footer.header_footer_type, footer.parent_section),
                         (False, m.HeaderFooterType.FOOTER_FIRST, None))

    def test_stories_of_headers_and_footers(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        builder.move_to_header_footer(m.HeaderFooterType.FOOTER_FIRST)
        builder.write("Foot")
        footer = builder.current_story
        builder.move_to_header_footer(m.HeaderFooterType.HEADER_EVEN)
        builder.write("Head")
        header = builder.current_story
        self.assertIs(type(header), m.Story)  # as declared
        self.assertEqual(header.as_header_footer().header_footer_type, m.HeaderFooterType.HEADER_EVEN)
        self.assertEqual(builder.current_paragraph.parent_story, header)
        added = header.append_paragraph("more")
        self.assertEqual((header.story_type, header.first_paragraph, header.last_paragraph, header.paragraphs.count,
                          header.get_text()),
                         (m.StoryType.EVEN_PAGES_HEADER, builder.current_paragraph, added, 2, "Head\rmore\r"))
        self.assertEqual((footer.story_type, footer.last_paragraph.get_text()),
                         (m.StoryType.FIRST_PAGE_FOOTER, "Foot\r"))
        body = doc.first_section.body
        self.assertEqual((body.story_type, body.paragraphs.count), (m.StoryType.MAIN_TEXT, 1))

    def test_header_footer_collection_by_position_and_by_type(self):
        doc = Document()
        section = doc.first_section
        stories = section.headers_footers
        self.assertEqual(stories.count, 0)
        self.assertIsNone(stories.header_primary)
        builder = DocumentBuilder(doc)
        kinds = [m.HeaderFooterType.FOOTER_PRIMARY, m.HeaderFooterType.HEADER_PRIMARY,
                 m.HeaderFooterType.HEADER_FIRST, m.HeaderFooterType.FOOTER_EVEN]
        for kind in kinds:
            builder.move_to_header_footer(kind)
            builder.write(kind.name)
        self.assertEqual(stories.count, 4)  # the collection follows the section
        self.assertEqual([s.as_header_footer().header_footer_type for s in stories], kinds)  # iterated as Node
        self.assertEqual([stories[i].header_footer_type for i in range(4)], kinds)
        self.assertEqual([type(s) for s in stories.to_array()], [m.HeaderFooter] * 4)
        # By position only: the type's value is an index.
        self.assertEqual(stories[m.HeaderFooterType.FOOTER_PRIMARY].header_footer_type,
                         m.HeaderFooterType.FOOTER_EVEN)
        by_property = [stories.header_even, stories.header_primary, stories.footer_even, stories.footer_primary,
                       stories.header_first, stories.footer_first]
        by_type = [stories.get_by_header_footer_type(t) for t in m.HeaderFooterType]
        self.assertEqual(by_property, by_type)
        self.assertEqual([None if s is None else s.get_text() for s in by_type],
                         [None, "HEADER_PRIMARY\r", "FOOTER_EVEN\r", "FOOTER_PRIMARY\r", "HEADER_FIRST\r", None])
        self.assertIs(type(stories.footer_primary), m.HeaderFooter)
        for index, error in [(4, IndexError), (-1, IndexError), (2 ** 31, OverflowError)]:
            with self.subTest(index=index), self.assertRaises(error):
                stories[index]
        with self.assertRaises(TypeError) as caught:
            stories.get_by_header_footer_type(1)
        self.assertEqual(str(caught.exception), "can't build HeaderFooterType value from 'int'")
        stories.link_to_previous(True)
        stories.link_to_previous(m.HeaderFooterType.HEADER_FIRST, False)
        self.assertEqual(stories.count, 4)


class PageSetupTest(ModelTest):
    def test_values_and_their_refusals(self):
        page_setup = DocumentBuilder().page_setup
        self.assertIs(type(page_setup), PageSetup)
        self.assertEqual((page_setup.page_width, page_setup.orientation), (612.0, Orientation.PORTRAIT))
        page_setup.left_margin = 72
        self.assertEqual(page_setup.left_margin, 72.0)
        page_setup.orientation = Orientation.LANDSCAPE
        self.assertIs(page_setup.orientation, Orientation.LANDSCAPE)
        page_setup.multiple_pages = MultiplePagesType.BOOK_FOLD_PRINTING
        self.assertIs(page_setup.multiple_pages, MultiplePagesType.BOOK_FOLD_PRINTING)
        for name, value, text in (("orientation", 1, "can't build Orientation value from 'int'"),
                                  ("multiple_pages", 1, "can't build MultiplePagesType value from 'int'"),
                                  ("lines_per_page", 1.5, "integer argument expected, got 'float'"),
                                  ("gutter", "1", "numeric argument expected, got 'str'")):
            with self.subTest(name):
                with self.assertRaises(TypeError) as caught:
                    setattr(page_setup, name, value)
                self.assertEqual(str(caught.exception), text)
        with self.assertRaises(AttributeError) as caught:
            del page_setup.gutter
        self.assertEqual(str(caught.exception),
                         "'ardvel.inkmere.PageSetup' object does not support deletion of 'gutter' property")
        with self.assertRaises(AttributeError):
            page_setup.text_columns = None
        # Each read wraps anew; .NET decides equality.
        first, second = page_setup.borders, page_setup.borders
        self.assertIsNot(first, second)
        self.assertEqual(first, second)
        self.assertEqual(DocumentBuilder().document.first_section.page_setup.left_margin, 90.0)

    def test_text_columns(self):
        builder = DocumentBuilder()
        columns = builder.page_setup.text_columns
        self.assertIs(type(columns), TextColumnCollection)
        self.assertEqual(columns.count, 1)
        columns.set_count(3)
        self.assertEqual(columns, builder.document.first_section.page_setup.text_columns)
        columns.set_count(new_count=2)
        columns.spacing = 36
        self.assertEqual((columns.count, columns.width), (2, (612 - 180 - 36) / 2))
        self.assertCollectionIndexing(columns, 2, TextColumn)
        # A for loop ends at the first status 2.
        self.assertEqual([type(c) for c in columns], [TextColumn, TextColumn])
        columns[1].space_after = 12
        self.assertEqual(columns[1].space_after, 12.0)
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentOutOfRangeException")):
            columns.set_count(0)
        with self.assertRaises(TypeError):
            columns.set_count(count=2)
        for name in ("count", "width"):
            with self.assertRaises(AttributeError):
                setattr(columns, name, 1)


class BorderTest(ModelTest):
    def test_borders_by_type_and_all_at_once(self):
        borders = DocumentBuilder().paragraph_format.borders
        self.assertIs(type(borders), BorderCollection)
        self.assertEqual(borders.count, 6)
        self.assertCollectionIndexing(borders, 6, Border)
        self.assertEqual([type(b) for b in borders], [Border] * 6)
        sides = {"bottom": BorderType.BOTTOM, "left": BorderType.LEFT, "right": BorderType.RIGHT,
                 "top": BorderType.TOP, "horizontal": BorderType.HORIZONTAL, "vertical": BorderType.VERTICAL}
        for name, border_type in sides.items():
            getattr(borders, name).line_width = float(border_type) + 1
        for name, border_type in sides.items():
            self.assertEqual(borders.get_by_border_type(border_type).line_width, float(border_type) + 1)
        self.assertEqual(borders.get_by_border_type(border_type=BorderType.DIAGONAL_UP).line_width, 0.0)
        with self.assertRaises(TypeError) as caught:
            borders.get_by_border_type(1)
        self.assertEqual(str(caught.exception), "can't build BorderType value from 'int'")
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentOutOfRangeException")):
            borders.get_by_border_type(BorderType.NONE)
        self.assertIs(borders.top.is_visible, False)
        borders.line_style = LineStyle.DOUBLE
        self.assertEqual([b.line_style for b in borders], [LineStyle.DOUBLE] * 6)
        self.assertIs(borders.line_style, LineStyle.DOUBLE)
        self.assertIs(borders.top.is_visible, True)
        other = DocumentBuilder().paragraph_format.borders
        self.assertIs(borders.equals(br_coll=other), False)
        other.line_style = LineStyle.DOUBLE
        for b, o in zip(borders, other):
            o.line_width = b.line_width
        self.assertIs(borders.equals(other), True)
        self.assertIs(borders.top.equals(rhs=other.top), True)
        with self.assertRaises(TypeError):
            borders.equals(rhs=other)
        borders.clear_formatting()
        self.assertEqual(borders.left.line_style, LineStyle.NONE)
        self.assertIsInstance(borders.left, InternableComplexAttr)
        self.assertNotIsInstance(borders.left, TabStopCollection)

    def test_a_copied_format_owns_its_own_borders(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        builder.paragraph_format.borders.top.line_width = 3
        builder.writeln("one")
        paragraphs = doc.first_section.body.paragraphs
        paragraphs[1].paragraph_format.borders.top.line_width = 5
        self.assertEqual([paragraphs[i].paragraph_format.borders.top.line_width for i in (0, 1)], [3.0, 5.0])


class TabStopTest(ModelTest):
    def test_construction_and_its_failures(self):
        stop = TabStop(72.0)
        self.assertEqual(last_member(), "TabStop::ctor_000_TabStop")
        self.assertEqual((stop.position, stop.alignment, stop.leader, stop.is_clear),
                         (72.0, TabAlignment.LEFT, TabLeader.NONE, False))
        stop = TabStop(position=36, alignment=TabAlignment.CLEAR, leader=TabLeader.DOTS)
        self.assertEqual(last_member(), "TabStop::ctor_001_TabStop")
        self.assertEqual((stop.position, stop.alignment, stop.is_clear), (36.0, TabAlignment.CLEAR, True))
        with self.assertRaises(TypeError) as caught:
            TabStop(72.0, 0, 0)
        messages = caught.exception.args[0]
        self.assertEqual(len(messages), 2)
        self.assertEqual(messages[1], "can't build TabAlignment value from 'int'")
        with self.assertRaises(TypeError) as caught:
            TabStop()
        self.assertEqual(len(caught.exception.args[0]), 2)
        with self.assertRaises(AttributeError):
            stop.position = 1.0
        with self.assertRaises(TypeError) as caught:
            stop.alignment = 1
        self.assertEqual(str(caught.exception), "can't build TabAlignment value from 'int'")
        self.assertIs(TabStop(36.0, TabAlignment.CLEAR, TabLeader.DOTS).equals(rhs=stop), True)

    def test_tab_stops_sorted_by_position(self):
        stops = DocumentBuilder().paragraph_format.tab_stops
        self.assertIs(type(stops), TabStopCollection)
        self.assertIsInstance(stops, InternableComplexAttr)
        stops.add(TabStop(144.0))
        self.assertEqual(last_member(), "TabStopCollection::call_000_Add")
        stops.add(36.0, TabAlignment.RIGHT, TabLeader.DOTS)
        self.assertEqual(last_member(), "TabStopCollection::call_001_Add")
        stops.add(tab_stop=TabStop(72.0, TabAlignment.CENTER, TabLeader.LINE))
        stops.add(72.0, TabAlignment.DECIMAL, TabLeader.NONE)  # replaces the one at 72
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
            stops.add(None)
        self.assertEqual(last_member(), "TabStopCollection::call_000_Add")
        self.assertCollectionIndexing(stops, 3, TabStop)
        # Sequence iteration over the item slot, ending at status 2.
        self.assertEqual([(s.position, s.alignment) for s in stops],
                         [(36.0, TabAlignment.RIGHT), (72.0, TabAlignment.DECIMAL), (144.0, TabAlignment.LEFT)])
        self.assertEqual((stops.count, stops.get_position_by_index(1), stops.get_index_by_position(144),
                          stops.get_index_by_position(position=10)), (3, 72.0, 2, -1))
        self.assertEqual((stops.after(72).position, stops.before(72).position), (144.0, 36.0))
        self.assertIsNone(stops.after(144))
        self.assertIsNone(stops.before(36))
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentOutOfRangeException")):
            stops.get_position_by_index(3)
        stops.remove_by_position(72)
        stops.remove_by_index(index=0)
        self.assertEqual([s.position for s in stops], [144.0])
        other = DocumentBuilder().paragraph_format.tab_stops
        other.add(TabStop(144))
        self.assertIs(stops.equals(rhs=other), True)
        stops.clear()
        self.assertEqual((stops.count, stops.equals(other)), (0, False))
        effective = DocumentBuilder()
        effective.paragraph_format.tab_stops.add(TabStop(10))
        effective.writeln("x")
        self.assertEqual(len(effective.current_paragraph.get_effective_tab_stops()), 1)


class SmallCollectionIndexTest(ModelTest):
    def test_each_index_reads_the_list_as_it_is_now(self):
        doc = Document()
        made = [doc.lists.add(lists.ListTemplate.NUMBER_DEFAULT) for _ in range(3)]
        ids = [l.list_id for l in made]
        levels = made[1].list_levels
        props = doc.custom_document_properties
        for i in range(3):
            props.add("p%d" % i, i)
        items = DocumentBuilder(doc).insert_structured_document_tag(markup.SdtType.DROP_DOWN_LIST).list_items
        for value in "abc":
            items.add(markup.SdtListItem(value))
        # (what, collection, element type, what an item reads, what they read, an edit, what they read after it)
        cases = [
            ("doc.lists", doc.lists, lists.List, lambda l: l.list_id, ids,
             lambda: doc.lists.add(lists.ListTemplate.BULLET_DISK), ids + [ids[-1] + 1]),
            ("list_levels", levels, lists.ListLevel, lambda l: l.start_at, [1] * 9,
             lambda: setattr(levels[8], "start_at", 7), [1] * 8 + [7]),
            ("custom_document_properties", props, properties.DocumentProperty, lambda p: p.name, ["p0", "p1", "p2"],
             lambda: props.remove("p0"), ["p1", "p2"]),
            ("list_items", items, markup.SdtListItem, lambda i: i.value, ["a", "b", "c"],
             lambda: items.remove_at(1), ["a", "c"]),
        ]
        for what, collection, element, read, wanted, edit, edited in cases:
            with self.subTest(what):
                for step in (None, edit):
                    if step is not None:
                        step()
                        wanted = edited
                    self.assertCollectionIndexing(collection, len(wanted), element)
                    self.assertEqual([read(collection[i]) for i in range(len(wanted))], wanted)


class NamedCollectionTest(ModelTest):
    """doc.variables and doc.custom_document_properties keep their entries by
    name (without regard to ASCII case) in the order they were added."""
    # (what, the collection of a new document, the value at [i], the name of an item iterated, index_of)
    KINDS = [
        ("variables", lambda: Document().variables, lambda c, i: c[i], lambda item: item, "index_of_key"),
        ("custom_document_properties", lambda: Document().custom_document_properties, lambda c, i: c[i].value,
         lambda item: item.name, "index_of"),
    ]

    def assertListed(self, kind, collection, names, values, step=None):
        """The count, iteration, [i] and index_of (of the name in another case)
        follow the names and values, in order."""
        _, _, value_at, name_of, index_of = kind
        self.assertEqual(collection.count, len(names), step)
        self.assertEqual([name_of(item) for item in collection], names, step)
        self.assertEqual([value_at(collection, i) for i in range(len(names))], values, step)
        self.assertEqual([getattr(collection, index_of)(n.swapcase()) for n in names], list(range(len(names))), step)

    def test_a_name_added_again(self):
        # (what, an edit of "a", "b", "c" of the values "1", "2", "3", the names and values after it)
        rows = [
            ("a name there already, in another case", lambda c: c.add("B", "two"), ["a", "b", "c"], ["1", "two", "3"]),
            ("a name removed and added again", lambda c: (c.remove("a"), c.add("A", "again")),
             ["b", "c", "A"], ["2", "3", "again"]),
            ("a name removed by position and added again", lambda c: (c.remove_at(1), c.add("b", "back")),
             ["a", "c", "b"], ["1", "3", "back"]),
        ]
        for kind in self.KINDS:
            for what, edit, names, values in rows:
                with self.subTest("%s: %s" % (kind[0], what)):
                    collection = kind[1]()
                    for name, value in zip("abc", "123"):
                        collection.add(name, value)
                    edit(collection)
                    self.assertListed(kind, collection, names, values)

    def test_positions_while_removals_leave_holes(self):
        # Removals leave holes in the list's slots, which are closed once they
        # pass half of them: 19 removals of 40 stay below, the 4th removal
        # after 4 adds passes it, and the removals after that open new ones.
        for kind in self.KINDS:
            with self.subTest(kind[0]):
                collection = kind[1]()
                names, gone = [], set()

                def step(what, edit, name):
                    edit()
                    if what == "add":
                        names.append(name)
                        gone.discard(name.lower())
                    else:
                        names.remove(name)
                        gone.add(name.lower())
                    where = "%s %s" % (what, name)
                    self.assertListed(kind, collection, names, names, where)
                    self.assertEqual([n for n in gone if collection.contains(n)], [], where)

                def add(name):
                    step("add", lambda: collection.add(name, name), name)

                def remove(name):
                    step("remove", lambda: collection.remove(name), name)

                def remove_at(position):
                    step("remove_at", lambda: collection.remove_at(position), names[position])

                for i in range(40):
                    add("n%d" % i)
                for name in random.Random(5).sample(names, 19):
                    remove(name)
                for i in range(40, 44):
                    add("n%d" % i)
                for position in (0, len(names) - 2, len(names) // 2, 1):  # the first, then the last ...
                    remove_at(position)
                remove(names[3])
                remove(names[-2])
                add(sorted(gone)[0].upper())
                while len(names) > 1:
                    remove_at(len(names) // 3)
                collection.clear()
                self.assertEqual((collection.count, list(collection)), (0, []))


class Criteria(IRevisionCriteria):
    def __init__(self, pick):
        self.pick = pick
        self.seen = []

    def is_match(self, revision):
        self.seen.append(type(revision))
        return self.pick(revision)


def tracked():
    """"kept" untracked, then "one" and "two" tracked by Ann in one paragraph,
    "three" by Bob in the next."""
    doc = Document()
    builder = DocumentBuilder(doc)
    builder.write("kept ")
    doc.start_track_revisions("Ann")
    builder.write("one ")
    builder.write("two")
    doc.stop_track_revisions()
    builder.writeln()
    doc.start_track_revisions("Bob")
    builder.write("three")
    doc.stop_track_revisions()
    return doc, builder


class RevisionTest(ModelTest):
    def test_revisions_recorded_while_tracking_and_their_groups(self):
        doc, _ = tracked()
        revisions = doc.revisions
        self.assertIs(doc.has_revisions, True)
        self.assertEqual(revisions.count, 3)
        self.assertCollectionIndexing(revisions, 3, Revision)
        self.assertEqual([(type(r), r.author, r.revision_type, r.parent_node.get_text()) for r in revisions],
                         [(Revision, author, m.RevisionType.INSERTION, text)
                          for author, text in (("Ann", "one "), ("Ann", "two"), ("Bob", "three"))])
        groups = revisions.groups
        self.assertCollectionIndexing(groups, 2, RevisionGroup)
        self.assertEqual([(type(g), g.text, g.author) for g in groups],
                         [(RevisionGroup, "one two", "Ann"), (RevisionGroup, "three", "Bob")])
        self.assertEqual(revisions[2].group.text, "three")
        self.assertIs(revisions[0].parent_node.as_run().is_insert_revision, True)
        revision = revisions[0]
        revision.author = "Cy"
        self.assertEqual(revision.author, "Cy")
        with self.assertRaises(TypeError):
            revision.date_time = None
        with self.assertRaises(AttributeError):
            del revision.date_time
        self.assertEqual(doc.last_section.body.last_paragraph.range.revisions.count, 1)

    def test_accept_and_reject_call_the_criteria_per_revision(self):
        doc, _ = tracked()
        criteria = Criteria(lambda r: r.author == "Ann")
        references = sys.getrefcount(criteria)
        self.assertEqual(doc.revisions.reject(criteria), 2)
        self.assertEqual(criteria.seen, [Revision] * 3)
        self.assertEqual(sys.getrefcount(criteria), references)
        self.assertEqual(doc.get_text(), "kept \rthree\r")
        self.assertEqual(doc.revisions.accept(criteria=Criteria(lambda r: True)), 1)
        self.assertEqual((doc.revisions.count, doc.get_text()), (0, "kept \rthree\r"))
        doc, _ = tracked()
        doc.revisions[0].accept()
        doc.revisions[0].reject()
        self.assertEqual((doc.revisions.count, doc.get_text()), (1, "kept one \rthree\r"))
        doc.revisions.accept_all()
        self.assertIs(doc.has_revisions, False)
        doc, _ = tracked()
        doc.revisions.reject_all()
        self.assertEqual(doc.get_text(), "kept \r\r")

    def test_a_held_collection_follows_the_store_and_the_tree(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        for author, text in (("Ann", "one"), ("Bob", "two"), ("Ann", "three"), (None, None), ("Ann", "four")):
            if author is None:
                builder.writeln()
                continue
            doc.start_track_revisions(author)
            builder.write(text)
            doc.stop_track_revisions()
        body = doc.first_section.body
        first, last = body.first_paragraph, body.last_paragraph
        held, in_first = doc.revisions, first.range.revisions
        revisions = {r.parent_node.get_text(): r for r in held}
        runs = {text: r.parent_node.as_run() for text, r in revisions.items()}

        def track(author, edit):
            doc.start_track_revisions(author)
            edit()
            doc.stop_track_revisions()

        def state():
            texts = [held[i].parent_node.get_text() for i in range(held.count)]
            return (texts, in_first.count, [g.text for g in held.groups], [r.group.text for r in held],
                    runs["four"].is_insert_revision)

        steps = [
            ("one accepted on its own: its neighbours join", revisions["two"].accept,
             (["one", "three", "four"], 2, ["onethree", "four"], ["onethree", "onethree", "four"], True)),
            ("an author changed", lambda: setattr(revisions["one"], "author", "Bob"),
             (["one", "three", "four"], 2, ["one", "three", "four"], ["one", "three", "four"], True)),
            ("a run moved into the first paragraph", lambda: first.append_child(runs["four"]),
             (["one", "three", "four"], 3, ["one", "threefour"], ["one", "threefour", "threefour"], True)),
            ("a run taken out of the document", runs["three"].remove,
             (["one", "four"], 2, ["one", "four"], ["one", "four"], True)),
            ("a tracked move of a run that has a revision: it keeps that one",
             lambda: track("Ann", lambda: last.append_child(runs["four"])),
             (["one", "four"], 1, ["one", "four"], ["one", "four"], True)),
            ("settled through another collection", lambda: last.range.revisions.reject_all(),
             (["one"], 1, ["one"], ["one"], False)),
        ]
        for what, step, expected in steps:
            with self.subTest(what):
                step()
                self.assertEqual(state(), expected)
        self.assertEqual([runs[t].is_insert_revision for t in ("one", "two", "three")], [True, False, True])
        self.assertIsNone(revisions["two"].group)
        self.assertEqual(doc.get_text(), "onetwo\r\r")

    def test_a_moved_run_keeps_its_one_revision(self):
        def moved(move):
            """"kept" untracked, then "one" tracked by Ann, "two" in the next
            paragraph; "one" moved while Ann still tracks."""
            doc = Document()
            builder = DocumentBuilder(doc)
            builder.write("kept")
            doc.start_track_revisions("Ann")
            builder.write("one")
            doc.stop_track_revisions()
            builder.writeln()
            builder.write("two")
            run = doc.revisions[0].parent_node.as_run()
            body = doc.first_section.body
            doc.start_track_revisions("Ann")
            move(run, body.first_paragraph, body.last_paragraph)
            return doc, run

        def state(doc, run):
            revisions = doc.revisions
            return (revisions.count, [r.parent_node.get_text() for r in revisions], [g.text for g in revisions.groups],
                    run.is_insert_revision)

        moves = [
            ("within its paragraph", lambda run, first, last: first.prepend_child(run), "onekept\rtwo\r"),
            ("to another paragraph", lambda run, first, last: last.append_child(run), "kept\rtwoone\r"),
            ("out and back", lambda run, first, last: (run.remove(), first.append_child(run)), "keptone\rtwo\r"),
        ]
        kept, taken = (1, ["one"], ["one"], True), (0, [], [], False)
        for what, move, text in moves:
            with self.subTest(what):
                doc, run = moved(move)
                self.assertEqual((state(doc, run), doc.get_text()), (kept, text))
                doc.revisions[0].accept()
                self.assertEqual((state(doc, run), doc.get_text()), (taken, text))
                doc, run = moved(move)
                self.assertEqual(doc.revisions.accept(Criteria(lambda r: True)), 1)
                self.assertEqual(state(doc, run), taken)
                doc, run = moved(move)
                doc.revisions[0].reject()
                self.assertEqual(doc.get_text(), text.replace("one", ""))
                # Put back untracked, the rejected run has no revision left.
                doc.stop_track_revisions()
                doc.first_section.body.first_paragraph.append_child(run)
                self.assertEqual(state(doc, run), taken)

    def test_criteria_that_fail(self):
        doc, _ = tracked()
        wrong = Criteria(lambda r: 1)
        references = sys.getrefcount(wrong)
        with self.assertRaisesRegex(RuntimeError, proxy("System.InvalidOperationException") +
                                    ".*can't build bool from 'int'"):
            doc.revisions.accept(wrong)
        self.assertEqual((wrong.seen, sys.getrefcount(wrong), doc.revisions.count), ([Revision], references, 3))
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
            doc.revisions.accept(None)
        with self.assertRaises(TypeError) as caught:
            doc.revisions.reject(object())
        self.assertEqual(str(caught.exception), "can't build IRevisionCriteria value from 'object'")


class StyleTest(ModelTest):
    def test_built_in_styles_and_added_ones(self):
        doc = Document()
        styles = doc.styles
        self.assertCollectionIndexing(styles, styles.count, Style)
        self.assertEqual([type(s) for s in styles], [Style] * styles.count)
        normal = styles.get_by_name("Normal")
        self.assertEqual((normal.style_identifier, normal.type, normal.built_in, normal.is_heading),
                         (StyleIdentifier.NORMAL, StyleType.PARAGRAPH, True, False))
        self.assertEqual(styles.get_by_style_identifier(sti=StyleIdentifier.HEADING1).name, "Heading 1")
        self.assertIs(styles.get_by_style_identifier(StyleIdentifier.HEADING1).is_heading, True)
        self.assertEqual(styles.get_by_style_identifier(StyleIdentifier.TABLE_GRID).name, "Table Grid")
        self.assertIsNone(styles.get_by_name("Nothing"))
        with self.assertRaises(TypeError) as caught:
            styles.get_by_style_identifier(1)
        self.assertEqual(str(caught.exception), "can't build StyleIdentifier value from 'int'")
        count = styles.count
        mine = styles.add(StyleType.PARAGRAPH, "Mine")
        self.assertEqual((styles.count, mine.name, mine.built_in, mine.style_identifier, mine.document, mine.styles),
                         (count + 1, "Mine", False, StyleIdentifier.USER, doc, styles))
        self.assertIsNone(mine.as_table_style())
        with self.assertRaises(TypeError) as caught:
            styles.add("Heading", StyleType.PARAGRAPH)
        self.assertEqual(str(caught.exception), "can't build StyleType value from 'str'")
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentException")):
            styles.add(StyleType.CHARACTER, "mine")
        mine.font.bold = True
        copy = styles.add_copy(mine)
        self.assertEqual((copy.name, copy.font.bold), ("Mine_0", True))
        self.assertIs(copy.equals(style=mine), True)
        self.assertIs(copy.equals(normal), False)
        copy.remove()
        self.assertEqual(styles.count, count + 1)
        with self.assertRaises(AttributeError) as caught:
            del mine.name
        self.assertEqual(str(caught.exception),
                         "'ardvel.inkmere.Style' object does not support deletion of 'name' property")
        with self.assertRaises(AttributeError):
            mine.font = None

    def test_look_ups_follow_renames_removals_and_copies(self):
        doc = Document()
        styles = doc.styles
        first, second = styles.add(StyleType.PARAGRAPH, "First"), styles.add(StyleType.PARAGRAPH, "Second")
        first.priority, second.priority = 1, 2  # which style a look-up found
        user = styles.add(StyleType.PARAGRAPH, "heading 4")
        user.priority = 3
        built_in = []
        # Of two styles with one name, the one earlier in the list is found.
        steps = [
            ("a rename onto a name in use", lambda: setattr(second, "name", "first"),
             {"FIRST": 1, "Second": None}),
            ("the earlier one renamed away", lambda: setattr(first, "name", "Other"), {"First": 2, "other": 1}),
            ("and back: it comes first again", lambda: setattr(first, "name", "First"), {"first": 1, "Other": None}),
            ("a rename in case only", lambda: setattr(second, "name", "FIRST"), {"first": 1}),
            ("a removal", first.remove, {"First": 2}),
            ("a removed style renamed", lambda: setattr(first, "name", "Gone"), {"Gone": None, "First": 2}),
            ("a built-in style made after a user style of its name",
             lambda: built_in.append(styles.get_by_style_identifier(StyleIdentifier.HEADING4)), {"Heading 4": 3}),
            ("the user style removed", user.remove, {"Heading 4": 0}),
        ]
        for what, step, found in steps:
            with self.subTest(what):
                step()
                self.assertEqual({name: getattr(styles.get_by_name(name), "priority", None) for name in found}, found)
                self.assertEqual([s.name for s in styles], [styles[i].name for i in range(styles.count)])
        styles.add(StyleType.PARAGRAPH, "Other")  # free again
        count = styles.count
        built_in[0].remove()
        self.assertIs(styles.get_by_style_identifier(StyleIdentifier.HEADING4).built_in, True)  # made again
        self.assertEqual(styles.count, count)
        # A copy of the document looks up its own styles.
        copy = doc.clone()
        mine = copy.styles.get_by_name("first")
        self.assertEqual((mine.document, mine.priority), (copy, 2))
        mine.name = "Copied"
        self.assertEqual((copy.styles.get_by_name("copied").priority, copy.styles.get_by_name("First")), (2, None))
        self.assertEqual(styles.get_by_name("first").priority, 2)
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentException")):
            copy.styles.add(StyleType.PARAGRAPH, "COPIED")

    def test_copy_names_take_the_lowest_free_suffix(self):
        doc = Document()
        styles = doc.styles
        mine = styles.add(StyleType.PARAGRAPH, "Mine")
        self.assertEqual([styles.add_copy(mine).name for _ in range(3)], ["Mine_0", "Mine_1", "Mine_2"])
        other = styles.add(StyleType.PARAGRAPH, "Other")

        def named(name):
            return styles.get_by_name(name)

        def rename(name, new):
            named(name).name = new

        # What frees or takes a name, then the names of the copies made after it.
        steps = [
            ("a copy removed", lambda: named("Mine_1").remove(), ["Mine_1", "Mine_3"]),
            ("two removed: the lower first", lambda: (named("Mine_2").remove(), named("Mine_0").remove()),
             ["Mine_0", "Mine_2", "Mine_4"]),
            ("renamed away", lambda: rename("Mine_3", "Kept"), ["Mine_3"]),
            ("taken by a rename in another case", lambda: other.__setattr__("name", "MINE_5"), ["Mine_6"]),
            ("taken by add", lambda: styles.add(StyleType.PARAGRAPH, "mine_7"), ["Mine_8"]),
            ("freed and taken again before the copy", lambda: (named("Mine_1").remove(), rename("Kept", "Mine_1")),
             ["Mine_9"]),
            ("one of two styles of a name removed", lambda: (rename("Mine_9", "mine_8"), named("Mine_8").remove()),
             ["Mine_9"]),
            ("a rename in case only frees nothing", lambda: rename("Mine_0", "MINE_0"), ["Mine_10"]),
            ("the source's own name freed", mine.remove, ["Mine", "Mine_11"]),
        ]
        for what, step, names in steps:
            with self.subTest(what):
                step()
                self.assertEqual([styles.add_copy(mine).name for _ in names], names)
        # A copy of the document goes on from its own styles.
        copy = doc.clone()
        copy.styles.get_by_name("Mine_4").remove()
        self.assertEqual([copy.styles.add_copy(mine).name for _ in range(2)], ["Mine_4", "Mine_12"])
        self.assertEqual(styles.add_copy(mine).name, "Mine_12")

    def test_a_table_style_and_its_twelve_conditional_styles(self):
        styles = Document().styles
        style = styles.add(StyleType.TABLE, "Grid")
        self.assertIs(type(style), Style)
        table = style.as_table_style()
        self.assertIs(type(table), TableStyle)
        self.assertEqual((table.name, table.type), ("Grid", StyleType.TABLE))
        table.left_padding = 5
        self.assertEqual(table.left_padding, 5.0)
        for name, value, text in (("left_padding", True, "numeric argument expected, got 'bool'"),
                                  ("row_stripe", 1.5, "integer argument expected, got 'float'"),
                                  ("alignment", 1, "can't build TableAlignment value from 'int'")):
            with self.assertRaises(TypeError) as caught:
                setattr(table, name, value)
            self.assertEqual(str(caught.exception), text)
        table.alignment = TableAlignment.CENTER
        self.assertIs(table.alignment, TableAlignment.CENTER)
        with self.assertRaises(AttributeError) as caught:
            del table.left_indent
        self.assertEqual(str(caught.exception),
                         "'ardvel.inkmere.TableStyle' object does not support deletion of 'left_indent' property")
        conditional = table.conditional_styles
        self.assertEqual(conditional.count, 12)
        self.assertCollectionIndexing(conditional, 12, ConditionalStyle)
        self.assertEqual([c.type for c in conditional], list(ConditionalStyleType))
        self.assertIs(conditional[ConditionalStyleType.LAST_ROW].type, ConditionalStyleType.LAST_ROW)
        names = ["first_row", "first_column", "last_row", "last_column", "odd_row_banding", "odd_column_banding",
                 "even_row_banding", "even_column_banding", "top_left_cell", "top_right_cell", "bottom_left_cell",
                 "bottom_right_cell"]
        self.assertEqual([getattr(conditional, n).type for n in names], list(ConditionalStyleType))
        first, again = conditional.first_row, conditional.first_row
        self.assertIsNot(first, again)
        self.assertEqual(first, again)
        first.font.bold = True
        first.bottom_padding = 2
        first.borders.bottom.line_style = LineStyle.SINGLE
        self.assertEqual((conditional.first_row.font.bold, conditional.first_row.bottom_padding), (True, 2.0))
        conditional.clear_formatting()
        self.assertEqual((first.font.bold, first.bottom_padding, first.type),
                         (False, 0.0, ConditionalStyleType.FIRST_ROW))
        self.assertIs(type(table.borders), BorderCollection)
        self.assertIs(type(table.shading), m.Shading)


class OptionRecordTest(ModelTest):
    def test_watermark_options(self):
        options = TextWatermarkOptions()
        options.layout = WatermarkLayout.DIAGONAL
        self.assertIs(options.layout, WatermarkLayout.DIAGONAL)
        self.assertEqual(int(options.layout), 315)
        with self.assertRaises(TypeError) as caught:
            options.layout = 1
        self.assertEqual(str(caught.exception), "can't build WatermarkLayout value from 'int'")
        options.font_size = 10.1  # a 32-bit float
        self.assertEqual(options.font_size, ctypes.c_float(10.1).value)
        options.is_semitrasparent = True
        options.font_family = "Arial"
        self.assertEqual((options.is_semitrasparent, options.font_family), (True, "Arial"))
        image = m.ImageWatermarkOptions()
        image.scale = 2
        self.assertEqual((image.scale, image.is_washout), (2.0, False))
        imports = m.ImportFormatOptions()
        imports.keep_source_numbering = True
        self.assertIs(imports.keep_source_numbering, True)
        self.assertIs(m.PageExtractOptions().update_page_starting_number, False)

    def test_classes_without_constructor(self):
        for cls in (PageSetup, TextColumnCollection, TextColumn, InternableComplexAttr, Border, BorderCollection,
                    TabStopCollection, Bookmark, BookmarkCollection, Revision, RevisionGroup, Style, TableStyle,
                    ConditionalStyle, m.FrameFormat, m.Range, m.ReadabilityStatistics, FontSubstitutionWarningInfo,
                    m.FileCorruptedException, m.UnsupportedFileFormatException):
            with self.subTest(cls.__name__):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "type has no available constructor")
        self.assertFalse(issubclass(m.IncorrectPasswordException, BaseException))
        self.assertIs(m.FontSubstitutionWarningInfo.__base__, m.WarningInfo)


class Warnings(IWarningCallback):
    def __init__(self):
        self.seen = []

    def warning(self, info):
        self.seen.append(info)


class FontSubstitutionTest(ModelTest):
    def test_a_save_tells_of_each_missing_font_once(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        for name, italic in (("Nowhere Sans", True), ("Arial", False), ("Nowhere Sans", False), ("Elsewhere", False)):
            builder.font.name = name
            builder.font.italic = italic
            builder.write(name)
        warnings = Warnings()
        doc.warning_callback = warnings
        doc.save(io.BytesIO(), SaveFormat.TEXT)
        substitutions = [w for w in warnings.seen if w.warning_type == WarningType.FONT_SUBSTITUTION]
        self.assertEqual([type(w) for w in substitutions], [m.WarningInfo, m.WarningInfo])
        cast = FontSubstitutionWarningInfo._cast_to(substitutions[0])
        self.assertIs(cast.success, True)
        info = cast.value
        self.assertIs(type(info), FontSubstitutionWarningInfo)
        self.assertEqual((info.reason, info.requested_family_name, info.requested_bold, info.requested_italic),
                         (m.FontSubstitutionReason.DEFAULT_FONT_SUBSTITUTION_RULE, "Nowhere Sans", False, True))
        self.assertIs(type(info.resolved_font), m.fonts.PhysicalFontInfo)
        self.assertIn("Nowhere Sans", info.description)
        self.assertEqual(FontSubstitutionWarningInfo._cast_to(substitutions[1]).value.requested_family_name,
                         "Elsewhere")


class InsertTest(ModelTest):
    def test_insert_image_overloads(self):
        builder = DocumentBuilder()
        data = b"\x89PNG image bytes"
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "image.png")
            with open(path, "wb") as f:
                f.write(data)
            with open(path, "rb") as f:
                cases = [((path,), 0), ((f,), 1), ((data,), 2), ((path, 10, 20.5), 3), ((f, 1, 2), 4),
                         ((bytearray(data), 1.0, 2.0), 5)]
                for args, overload in cases:
                    with self.subTest(overload=overload):
                        f.seek(0)
                        shape = builder.insert_image(*args)
                        self.assertIs(type(shape), m.drawing.Shape)
                        self.assertEqual(last_member(), "DocumentBuilder::call_%03d_InsertImage" % overload)
                        self.assertEqual(f.tell(), len(data) if overload in (1, 4) else 0)  # read whole in the call
            stream = io.BytesIO(data)
            builder.insert_image(stream)
            self.assertEqual(stream.tell(), len(data))
            # None takes the first overload: a null file name.
            with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
                builder.insert_image(None)
            self.assertEqual(last_member(), "DocumentBuilder::call_000_InsertImage")
            with self.assertRaisesRegex(RuntimeError, proxy("System.IO.FileNotFoundException")):
                builder.insert_image(os.path.join(folder, "missing.png"))
        with self.assertRaises(TypeError) as caught:
            builder.insert_image(5)
        self.assertEqual(caught.exception.args[0], ["can't build String from 'int'", "can't build Stream from 'int'",
                                                    "can't build byte[] from 'int'"] * 3)

    def test_dispatch_of_other_builder_members(self):
        builder = DocumentBuilder()
        with self.assertRaises(TypeError) as caught:
            builder.insert_html("<p/>", 1)
        self.assertEqual(caught.exception.args[0], [support.parser_message(["html"], ("<p/>", 1)),
                                                    "can't build bool from 'int'",
                                                    "can't build HtmlInsertOptions value from 'int'"])
        builder.insert_combo_box("choice", ("a", "b"), 0)
        self.assertEqual(last_member(), "DocumentBuilder::call_000_InsertComboBox")
        for items in ({"a": 1}, {"a"}, "ab"):
            with self.subTest(type(items).__name__):
                with self.assertRaises(TypeError) as caught:
                    builder.insert_combo_box("choice", items, 0)
                self.assertEqual(str(caught.exception), "can't build Array value from '%s'" % type(items).__name__)

    def test_insert_document_copies_paragraphs(self):
        source = Document()
        DocumentBuilder(source).write("first\rsecond")
        doc = Document()
        builder = DocumentBuilder(doc)
        builder.write("here")
        first = builder.insert_document(source, m.ImportFormatMode.KEEP_SOURCE_FORMATTING)
        self.assertEqual(first.get_text(), "first\r")
        self.assertEqual(doc.get_text(), "here\rfirst\rsecond\r")
        self.assertEqual(source.get_text(), "first\rsecond\r")
        builder.move_to_document_start()
        builder.insert_document(source, m.ImportFormatMode.USE_DESTINATION_STYLES, m.ImportFormatOptions())
        self.assertEqual(doc.get_text(), "first\rsecond\rhere\rfirst\rsecond\r")
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
            builder.insert_document(None, m.ImportFormatMode.KEEP_SOURCE_FORMATTING)


    def test_insert_document_copies_the_blocks_of_each_body_whole(self):
        def table(builder):
            builder.writeln("before")
            builder.start_table()
            for text in ("c1", "c2"):
                builder.insert_cell()
                builder.write(text)
            builder.end_row()
            builder.end_table()
            builder.write("after")

        def footnote(builder):
            builder.write("main")
            builder.insert_footnote(FootnoteType.FOOTNOTE, "NOTE TEXT")

        def comment(builder):
            builder.write("main")
            said = Comment(builder.document, "Ann", "A", datetime.datetime(2024, 1, 1))
            builder.current_paragraph.append_child(said)
            said.set_text("SAID")

        def sections_with_a_header(builder):
            builder.writeln("one")
            builder.write("two")
            builder.insert_break(m.BreakType.SECTION_BREAK_NEW_PAGE)
            builder.write("three")
            builder.move_to_section(0)
            builder.move_to_header_footer(m.HeaderFooterType.HEADER_PRIMARY)
            builder.write("HEAD")

        def blocks(doc):
            return [(n.node_type, n.get_text()) for s in doc.sections.to_array()
                    for n in s.body.get_child_nodes(m.NodeType.ANY, False)]

        def nested(doc):
            """The nodes of each kind inside the bodies, and the headers and footers."""
            kinds = (m.NodeType.PARAGRAPH, m.NodeType.RUN, m.NodeType.TABLE, m.NodeType.CELL, m.NodeType.FOOTNOTE,
                     m.NodeType.COMMENT)
            return ([sum(s.body.get_child_nodes(kind, True).count for s in doc.sections.to_array()) for kind in kinds],
                    doc.get_child_nodes(m.NodeType.HEADER_FOOTER, True).count)

        for what, write in (("a table", table), ("a footnote", footnote), ("a comment", comment),
                            ("plain paragraphs of two sections, a header left out", sections_with_a_header)):
            with self.subTest(what):
                source = Document()
                write(DocumentBuilder(source))
                doc = Document()
                builder = DocumentBuilder(doc)
                builder.write("here")
                first = builder.insert_document(source, m.ImportFormatMode.KEEP_SOURCE_FORMATTING)
                self.assertEqual(blocks(doc), [(m.NodeType.PARAGRAPH, "here\r")] + blocks(source))
                self.assertEqual(first.get_text(), blocks(source)[0][1])
                # One paragraph and one run more: "here".
                counts, _ = nested(source)
                self.assertEqual(nested(doc), ([counts[0] + 1, counts[1] + 1] + counts[2:], 0))

if __name__ == "__main__":
    unittest.main()
