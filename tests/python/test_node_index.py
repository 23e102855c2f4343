"""The document's index of its nodes by type (bookmarks, fields, form
fields, content controls, notes, paragraphs, sections ...), which the
collections and look-ups read instead of walking the document: it follows
renames, moves of subtrees, removals by node-changing callbacks, copies of
the document, and edits at either end of a collection, and it is right
whenever Python code runs."""
import unittest
from datetime import datetime

import support

from ardvel.inkmere import (BookmarkEnd, BookmarkStart, BreakType, Comment, Document, DocumentBuilder, INodeChangingCallback,
                             NodeType, Paragraph, Run, Section)
from ardvel.inkmere.fields import TextFormFieldType
from ardvel.inkmere.markup import SdtType
from ardvel.inkmere.notes import FootnoteType
from test_node_changing_edits import Callback


def bookmarked(names):
    """A document of one paragraph per name, each a bookmark of that name
    around a run of it."""
    doc = Document()
    builder = DocumentBuilder(doc)
    for i, name in enumerate(names):
        if i:
            builder.insert_paragraph()
        builder.start_bookmark(name)
        builder.write(name)
        builder.end_bookmark(name)
    return doc


def names_of(bookmarks):
    return [bookmarks[i].name for i in range(bookmarks.count)]


def paragraph(doc, i):
    return doc.first_section.body.paragraphs[i]


def new_paragraph(doc, *children):
    made = Paragraph(doc)
    for child in children:
        made.append_child(Run(doc, child) if isinstance(child, str) else child)
    return made


def emptied(collection, last, read):
    """Removes the items of a live collection one by one, from its first or
    its last, while it counts any; what `read` told of each before."""
    read_out = []
    while collection.count:
        item = collection[collection.count - 1 if last else 0]
        read_out.append(read(item))
        item.remove()
    return read_out


class BookmarkIndexTest(support.NetSide):
    def test_edits_that_the_index_follows(self):
        # Each edit runs after the index was made (by a first look-up);
        # then the whole document's bookmarks, in order, and look-ups by name.
        def rename(doc):
            doc.range.bookmarks.get_by_name("b").name = "New"

        def rename_start_only(doc):
            doc.range.bookmarks.get_by_name("b").bookmark_start.name = "new"

        def move_first_to_end(doc):
            body = doc.first_section.body
            body.insert_after(paragraph(doc, 0), body.last_paragraph)

        def remove_middle(doc):
            paragraph(doc, 1).remove()

        def add_a_copy(doc):
            body = doc.first_section.body
            body.append_child(paragraph(doc, 0).clone(True))

        def end_moved_before(doc):
            # The end of "c" goes into the first paragraph: it is still the
            # first end of its name, now before its start.
            end = paragraph(doc, 2).last_child
            paragraph(doc, 0).prepend_child(end)

        def new_end_of_the_same_name(doc):
            paragraph(doc, 0).append_child(BookmarkEnd(doc, "C"))

        cases = [
            # edit, bookmarks in order, {name looked up: (found, its end's paragraph, its text)}
            ("rename", rename, ["a", "New", "c"], {"new": ("New", 1, "b"), "b": None}),
            ("rename of the start only", rename_start_only, ["a", "new", "c"], {"new": ("new", None, ""), "b": None}),
            ("a paragraph moved", move_first_to_end, ["b", "c", "a"], {"a": ("a", 2, "a")}),
            ("a paragraph removed", remove_middle, ["a", "c"], {"b": None, "c": ("c", 1, "c")}),
            ("a copy inserted", add_a_copy, ["a", "b", "c", "a"], {"a": ("a", 0, "a")}),
            ("an end moved before its start", end_moved_before, ["a", "b", "c"], {"c": ("c", 0, "")}),
            ("an earlier end of the name", new_end_of_the_same_name, ["a", "b", "c"], {"c": ("c", 0, "")}),
        ]
        for label, edit, order, lookups in cases:
            with self.subTest(label):
                doc = bookmarked(["a", "b", "c"])
                bookmarks = doc.range.bookmarks
                self.assertEqual(bookmarks.count, 3)  # the index is made here
                edit(doc)
                self.assertEqual(names_of(bookmarks), order)
                body = doc.first_section.body
                for name, expected in lookups.items():
                    found = bookmarks.get_by_name(name)
                    if expected is None:
                        self.assertIsNone(found, name)
                        continue
                    got_name, end_paragraph, text = expected
                    self.assertEqual(found.name, got_name)
                    end = found.bookmark_end
                    if end_paragraph is None:
                        self.assertIsNone(end)
                    else:
                        self.assertEqual(body.index_of(end.parent_node), end_paragraph)
                    self.assertEqual(found.text, text)
                del bookmarks, found, end, body

    def test_a_range_counts_its_own_bookmarks(self):
        doc = bookmarked(["a", "b", "c", "d"])
        self.assertEqual(doc.range.bookmarks.count, 4)
        middle = paragraph(doc, 2).range.bookmarks
        self.assertEqual(names_of(middle), ["c"])
        self.assertIsNone(middle.get_by_name("b"))
        self.assertEqual(middle.get_by_name("C").name, "c")
        # The start node's own range holds it.
        self.assertEqual(names_of(paragraph(doc, 1).first_child.range.bookmarks), ["b"])
        # A paragraph taken out of the document lists its bookmarks by itself.
        taken = paragraph(doc, 3)
        taken.remove()
        self.assertEqual(names_of(taken.range.bookmarks), ["d"])
        self.assertEqual(names_of(doc.range.bookmarks), ["a", "b", "c"])
        # A bookmark started in it is not the document's.
        builder = DocumentBuilder(doc)
        taken.prepend_child(BookmarkStart(doc, "e"))
        with self.assertRaisesRegex(Exception, "Cannot end a bookmark that was not started: 'e'"):
            builder.end_bookmark("e")
        del middle, taken, builder

    def test_removing_at_either_end(self):
        for label, last in (("first", False), ("last", True)):
            with self.subTest(label):
                doc = bookmarked(["a", "b", "c", "d"])
                removed = emptied(doc.range.bookmarks, last, lambda b: b.name)
                self.assertEqual(removed, ["d", "c", "b", "a"] if last else ["a", "b", "c", "d"])
                self.assertEqual(doc.get_text().strip(), "a\rb\rc\rd")

    def test_a_copy_of_the_document_has_an_index_of_its_own(self):
        doc = bookmarked(["a", "b"])
        self.assertEqual(doc.range.bookmarks.count, 2)
        copy = doc.clone()
        copy.range.bookmarks.get_by_name("a").name = "x"
        paragraph(copy, 1).remove()
        self.assertEqual(names_of(copy.range.bookmarks), ["x"])
        self.assertEqual(names_of(doc.range.bookmarks), ["a", "b"])
        self.assertIsNone(doc.range.bookmarks.get_by_name("x"))
        self.assertEqual(copy.range.bookmarks.get_by_name("x").text, "a")
        del copy

    def test_python_code_in_the_callbacks_finds_the_index_right(self):
        # At every event of a move and of a removal the callback reads the
        # bookmarks, and at the first removal it takes another paragraph out.
        seen = []

        class Reader(INodeChangingCallback):
            def __init__(self, doc):
                self.doc, self.took = doc, False

            def node_inserting(self, args):
                pass

            def look(self, event):
                bookmarks = self.doc.range.bookmarks
                seen.append((event, names_of(bookmarks), bookmarks.get_by_name("d") is not None))

            def node_inserted(self, args):
                self.look("inserted")

            def node_removing(self, args):
                self.look("removing")
                if not self.took:
                    self.took = True
                    paragraph(self.doc, 2).remove()  # "c", whose own events are seen too

            def node_removed(self, args):
                self.look("removed")

        doc = bookmarked(["a", "b", "c", "d"])
        body = doc.first_section.body
        doc.node_changing_callback = Reader(doc)
        body.append_child(paragraph(doc, 0))  # "a" to the end
        seen_move = list(seen)
        del seen[:]
        paragraph(doc, 2).remove()  # "a" again
        doc.node_changing_callback = None
        self.assertEqual(seen_move, [
            ("removing", ["a", "b", "c", "d"], True), ("removing", ["a", "b", "c", "d"], True),
            ("removed", ["a", "b", "d"], True), ("removed", ["b", "d"], True), ("inserted", ["b", "d", "a"], True),
        ])
        self.assertEqual(seen, [("removing", ["b", "d", "a"], True), ("removed", ["b", "d"], True)])
        self.assertEqual(names_of(doc.range.bookmarks), ["b", "d"])
        del body


class FieldIndexTest(support.NetSide):
    def test_fields_removed_at_either_end(self):
        for label, last in (("first", False), ("last", True)):
            with self.subTest(label):
                doc = Document()
                builder = DocumentBuilder(doc)
                for i in range(4):
                    builder.insert_field('QUOTE "%d"' % i, str(i))
                    builder.insert_paragraph()
                fields = doc.range.fields
                results = emptied(fields, last, lambda f: f.result)
                self.assertEqual(results, ["3", "2", "1", "0"] if last else ["0", "1", "2", "3"])
                with self.assertRaisesRegex(Exception, "ArgumentOutOfRangeException"):
                    fields.remove_at(0)
                del builder, fields

    def test_form_fields_by_name_after_renames_and_moves(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        for name in ("one", "two", "three"):
            builder.insert_text_input(name, TextFormFieldType.REGULAR, "", name, 20)
            builder.insert_paragraph()
        forms = doc.range.form_fields
        self.assertEqual(forms.get_by_name("two").result, "two")  # the index is made here
        forms.get_by_name("two").name = "Deux"
        body = doc.first_section.body
        body.prepend_child(paragraph(doc, 2))  # "three" first
        self.assertIsNone(forms.get_by_name("two"))
        self.assertEqual(forms.get_by_name("deux").result, "two")
        self.assertEqual([forms[i].name for i in range(forms.count)], ["three", "one", "Deux"])
        self.assertEqual(paragraph(doc, 2).range.form_fields.get_by_name("Deux").result, "two")
        self.assertIsNone(paragraph(doc, 1).range.form_fields.get_by_name("Deux"))
        forms.remove("three")
        self.assertEqual([forms[i].name for i in range(forms.count)], ["one", "Deux"])
        del builder, forms, body


class IdIndexTest(support.NetSide):
    """Editable range markers found by their Id, comments by their Id and
    ParentId: a new value set on a node in the document is found."""

    def test_editable_ranges_after_id_changes(self):
        def end_renumbered(starts, ends):
            ends[0].id = 7

        def start_renumbered(starts, ends):
            starts[1].id = 7

        def end_removed(starts, ends):
            ends[1].parent_node.remove_child(ends[1])

        # Each edit runs after the index was made; then the end of each
        # start, the Id of a new range's start, and the start that an end
        # closes after the new range is closed (None: no start is open).
        cases = (
            ("as made", lambda starts, ends: None, [0, 1], 2, None),
            ("an end takes another id", end_renumbered, [None, 1], 2, 0),
            ("a start takes another id", start_renumbered, [0, None], 8, 7),
            ("an end removed", end_removed, [0, None], 2, 1),
        )
        for label, edit, ended, new_id, closed in cases:
            with self.subTest(label):
                doc = Document()
                builder = DocumentBuilder(doc)
                starts, ends = [], []
                for _ in range(2):
                    starts.append(builder.start_editable_range())
                    ends.append(builder.end_editable_range())
                self.assertEqual(ends[1].editable_range_start.id, 1)  # the index is made here
                edit(starts, ends)
                self.assertEqual([s.editable_range.editable_range_end.id if s.editable_range.editable_range_end
                                  else None for s in starts], ended)
                self.assertEqual(builder.start_editable_range().id, new_id)
                self.assertEqual(builder.end_editable_range().editable_range_start.id, new_id)
                if closed is None:
                    with self.assertRaisesRegex(Exception, "There is no editable range to end"):
                        builder.end_editable_range()
                else:
                    self.assertEqual(builder.end_editable_range().editable_range_start.id, closed)
                del builder

    def test_the_latest_open_range_after_its_ends_change(self):
        # Three ranges started at once; each step, then the Id of the start
        # that the next end closes (that end is taken out again).
        doc = Document()
        builder = DocumentBuilder(doc)
        for _ in range(3):
            builder.start_editable_range()
        ended = []

        def end():
            ended.append(builder.end_editable_range())

        def renumber_last_end(value):
            ended[-1].id = value

        def remove_last_end():
            ended.pop().remove()

        steps = (
            ("an end closes the last start", end, 1),
            ("the next closes the one before", end, 0),
            ("an end takes another start's id", lambda: renumber_last_end(0), 1),
            ("an end removed", remove_last_end, 1),
            ("an end of no start", lambda: renumber_last_end(9), 2),
        )
        for label, step, next_closed in steps:
            with self.subTest(label):
                step()
                probe = builder.end_editable_range()
                self.assertEqual(probe.editable_range_start.id, next_closed)
                probe.remove()
                del probe
        del builder, ended

    def test_replies_after_id_changes(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        builder.write("commented")
        paragraph_ = doc.first_section.body.first_paragraph
        ann = Comment(doc, "Ann", "A", datetime(2024, 1, 1))
        paragraph_.append_child(ann)
        bob = Comment(doc, "Bob", "B", datetime(2024, 1, 1))
        paragraph_.append_child(bob)
        first = ann.add_reply("Cy", "C", datetime(2024, 1, 2), "one")
        self.assertEqual(first.ancestor.id, ann.id)  # the index is made here
        of_ann, of_bob = ann.replies, bob.replies  # kept across the edits below
        self.assertEqual((of_ann.count, of_bob.count), (1, 0))
        first.parent_id = bob.id
        self.assertEqual((ann.replies.count, bob.replies.count, first.ancestor.author), (0, 1, "Bob"))
        self.assertEqual(([r.get_text() for r in of_ann], [r.get_text() for r in of_bob]), ([], ["one\r"]))
        # A reply goes after the comment and its replies that follow it.
        second = bob.add_reply("Cy", "C", datetime(2024, 1, 2), "two")
        bob.add_reply("Cy", "C", datetime(2024, 1, 2), "three")
        self.assertEqual([n.get_text() for n in paragraph_.get_child_nodes(NodeType.COMMENT, False)],
                         ["", "one\r", "", "two\r", "three\r"])
        bob.id = 40
        self.assertEqual((bob.replies.count, first.ancestor, second.ancestor), (0, None, None))
        ann.id = first.parent_id
        self.assertEqual([r.get_text() for r in ann.replies], ["one\r", "two\r", "three\r"])
        self.assertEqual([of_ann[i].get_text() for i in (2, 0, 1)], ["three\r", "one\r", "two\r"])
        self.assertEqual((of_ann.index_of(second), of_bob.count), (1, 0))
        self.assertEqual(second.ancestor.author, "Ann")
        del builder, of_ann, of_bob


    def test_held_replies_answer_as_fresh_ones(self):
        # Views of replies read before a change of an Id or a ParentId.
        def moved_reply(ann, bob, one, two):
            one.parent_id = bob.id

        def moved_back(ann, bob, one, two):
            one.parent_id = bob.id
            one.parent_id = ann.id

        def comment_renumbered(ann, bob, one, two):
            ann.id = 99

        def other_takes_the_id(ann, bob, one, two):
            old = ann.id
            ann.id = 99
            bob.id = old

        cases = [
            # change, replies of Ann, replies of Bob (by text)
            ("a reply moved to the other comment", moved_reply, ["two"], ["one"]),
            ("a reply moved there and back", moved_back, ["one", "two"], []),
            ("the comment renumbered", comment_renumbered, [], []),
            ("the other comment takes its id", other_takes_the_id, [], ["one", "two"]),
        ]
        for label, change, of_ann, of_bob in cases:
            with self.subTest(label):
                doc = Document()
                paragraph_ = doc.first_section.body.first_paragraph
                ann = Comment(doc, "Ann", "A", datetime(2024, 1, 1))
                paragraph_.append_child(ann)
                bob = Comment(doc, "Bob", "B", datetime(2024, 1, 1))
                paragraph_.append_child(bob)
                one = ann.add_reply("Cy", "C", datetime(2024, 1, 2), "one")
                two = ann.add_reply("Cy", "C", datetime(2024, 1, 2), "two")
                held_ann, held_bob = ann.replies, bob.replies
                self.assertEqual([held_ann[i] for i in range(held_ann.count)], [one, two])
                self.assertEqual(held_bob.count, 0)
                change(ann, bob, one, two)
                for held, fresh, expected in ((held_ann, ann.replies, of_ann), (held_bob, bob.replies, of_bob)):
                    self.assertEqual([r.get_text().strip() for r in fresh], expected)
                    self.assertEqual((held.count, fresh.count), (len(expected), len(expected)))
                    self.assertEqual([held[i].get_text().strip() for i in range(len(expected))], expected)
                    with self.assertRaises(IndexError):
                        held[len(expected)]
                del held_ann, held_bob, held, fresh, one, two


class TypeIndexTest(support.NetSide):
    """Content controls by tag, title and id, notes by their numbering, and
    nodes of any type by index: each edit runs after a first look-up made
    the index."""

    def test_content_controls_after_edits(self):
        def tagged(doc, tag):
            return doc.range.structured_document_tags.get_by_tag(tag)

        def retag(doc):
            tagged(doc, "b").tag = "B"

        def retitle(doc):
            tagged(doc, "b").title = "Bee"

        def same_tag_first(doc):
            # "c" takes the tag "a" and its paragraph goes first: it is found first.
            tagged(doc, "c").tag = "a"
            body = doc.first_section.body
            body.prepend_child(paragraph(doc, 2))

        def removed_by_a_callback(doc):
            # Removing "a" runs a callback that removes the paragraph of "c".
            class Taker(Callback):
                def node_removing(self, args):
                    doc.node_changing_callback = None
                    paragraph(doc, 2).remove()

            doc.node_changing_callback = Taker()
            doc.range.structured_document_tags.remove_at(0)

        cases = [
            # edit, tags in order, {tag looked up: title of the one found, None for none}, title looked up
            ("as made", lambda doc: None, ["a", "b", "c"], {"a": "A", "A": None, "b": "B"}, ("B", "b")),
            ("a tag renamed", retag, ["a", "B", "c"], {"b": None, "B": "B"}, ("B", "B")),
            ("a title renamed", retitle, ["a", "b", "c"], {"b": "Bee"}, ("B", None)),
            ("a moved control of the same tag", same_tag_first, ["a", "a", "b"], {"a": "C", "c": None}, ("C", "a")),
            ("removed by a callback", removed_by_a_callback, ["b"], {"a": None, "c": None, "b": "B"}, ("C", None)),
        ]
        for label, edit, order, by_tag, (title, tag_of_title) in cases:
            with self.subTest(label):
                doc = Document()
                builder = DocumentBuilder(doc)
                for i, tag in enumerate("abc"):
                    if i:
                        builder.insert_paragraph()
                    sdt = builder.insert_structured_document_tag(SdtType.PLAIN_TEXT)
                    sdt.tag, sdt.title = tag, tag.upper()
                tags = doc.range.structured_document_tags
                self.assertEqual(tags.count, 3)  # the index is made here
                edit(doc)
                self.assertEqual([tags[i].tag for i in range(tags.count)], order)
                for tag, expected in by_tag.items():
                    found = tags.get_by_tag(tag)
                    self.assertEqual(found.title if found else None, expected, tag)
                found = tags.get_by_title(title)
                self.assertEqual(found.tag if found else None, tag_of_title)
                self.assertEqual(tags.get_by_id(tags[0].id).tag, order[0])
                del builder, tags, sdt, found

    def test_notes_are_numbered_after_edits(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        notes = []
        for kind in (FootnoteType.FOOTNOTE, FootnoteType.ENDNOTE, FootnoteType.FOOTNOTE, FootnoteType.FOOTNOTE):
            notes.append(builder.insert_footnote(kind, "n"))
            builder.insert_paragraph()
        first, endnote, second, third = notes

        def marks():
            return [n.actual_reference_mark for n in notes]

        self.assertEqual(marks(), ["1", "1", "2", "3"])  # the index is made here
        second.is_auto = False
        second.reference_mark = "*"
        self.assertEqual(marks(), ["1", "1", "*", "2"])
        builder.move_to_document_start()
        notes.append(builder.insert_footnote(FootnoteType.FOOTNOTE, "at the start"))
        self.assertEqual(marks(), ["2", "1", "*", "3", "1"])
        second.is_auto = True
        self.assertEqual(marks(), ["2", "1", "3", "4", "1"])
        first.remove()
        self.assertEqual(marks(), ["3", "1", "2", "3", "1"])  # a note out of the document counts them all
        doc.first_section.body.append_child(new_paragraph(doc, first))
        self.assertEqual(marks(), ["4", "1", "2", "3", "1"])
        del builder, notes, first, endnote, second, third

    def test_nodes_by_index_after_edits_at_both_ends(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        builder.writeln("p0")
        table = builder.start_table()
        builder.insert_cell()
        builder.write("in a cell")
        builder.end_row()
        builder.end_table()
        builder.write("p1")
        body = doc.first_section.body

        def texts(root, node_type, deep):
            count = root.get_child_nodes(node_type, deep).count
            return [root.get_child(node_type, i, deep).get_text().strip() for i in range(-count, count)]

        self.assertEqual(texts(doc, NodeType.PARAGRAPH, True), ["p0", "in a cell", "p1"] * 2)  # the index is made here
        self.assertEqual(texts(body, NodeType.PARAGRAPH, False), ["p0", "p1"] * 2)
        # Views held from before, last read at either end, and read again at both.
        held = {(root, deep): root.get_child_nodes(NodeType.PARAGRAPH, deep) for root, deep in
                ((doc, True), (body, False), (body, True))}
        for i, view in enumerate(held.values()):
            view[view.count - 1 if i % 2 else 0]
        body.prepend_child(new_paragraph(doc, "front"))
        body.append_child(new_paragraph(doc, "back"))
        expected = ["front", "p0", "in a cell", "p1", "back"]
        for (root, deep), view in held.items():
            self.assertEqual([view[i].get_text().strip() for i in (view.count - 1, 0)],
                             ["back", "front"], (root.node_type, deep))
        self.assertEqual(texts(doc, NodeType.PARAGRAPH, True), expected * 2)
        self.assertEqual(texts(body, NodeType.PARAGRAPH, False), ["front", "p0", "p1", "back"] * 2)
        self.assertEqual(texts(body, NodeType.ANY, False), ["front", "p0", "in a cell\x07\x07", "p1", "back"] * 2)
        self.assertEqual([body.get_child(NodeType.ANY, i, True).node_type for i in (0, 1, 4, -2, -1)],
                         [NodeType.PARAGRAPH, NodeType.RUN, NodeType.TABLE, NodeType.PARAGRAPH, NodeType.RUN])
        self.assertEqual(texts(table, NodeType.PARAGRAPH, True), ["in a cell"] * 2)
        for past in (5, -6):
            self.assertIsNone(doc.get_child(NodeType.PARAGRAPH, past, True))
        # A node is not among its own descendants.
        self.assertEqual(table.get_child_nodes(NodeType.TABLE, True).count, 0)
        self.assertIsNone(table.get_child(NodeType.TABLE, 0, True))
        self.assertEqual(doc.get_child(NodeType.TABLE, -1, True), table)
        body.first_paragraph.remove()
        body.last_paragraph.remove()
        self.assertEqual(texts(doc, NodeType.PARAGRAPH, True), expected[1:-1] * 2)
        for (root, deep), view in held.items():
            self.assertEqual([view[i].get_text().strip() for i in (0, view.count - 1)], ["p0", "p1"])
        del builder, table, body, held, view

    def test_the_builder_moves_by_index_after_edits(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        for i in range(3):
            builder.write("p%d" % i)
            if i < 2:
                builder.writeln()
        body = doc.first_section.body

        def at(i):
            builder.move_to_paragraph(i, 0)
            return builder.current_paragraph.get_text().strip()

        self.assertEqual([at(i) for i in (0, 1, 2, -1)], ["p0", "p1", "p2", "p2"])
        body.prepend_child(new_paragraph(doc, "front"))
        self.assertEqual([at(i) for i in (0, 1, -1)], ["front", "p0", "p2"])
        body.last_paragraph.remove()
        with self.assertRaisesRegex(Exception, "Paragraph index must be in the range"):
            builder.move_to_paragraph(3, 0)
        # In another section's body, its own paragraphs.
        builder.move_to_document_end()
        builder.insert_break(BreakType.SECTION_BREAK_NEW_PAGE)
        builder.write("s1")
        self.assertEqual([at(i) for i in (0, -1)], ["s1", "s1"])
        doc.insert_before(Section(doc), doc.first_section)
        builder.move_to_section(0)  # made whole: a body with a paragraph
        self.assertEqual((builder.current_section, builder.current_paragraph.get_text()), (doc.first_section, "\r"))
        builder.move_to_section(2)
        self.assertEqual((builder.current_section, at(0)), (doc.last_section, "s1"))
        with self.assertRaisesRegex(Exception, "sectionIndex"):
            builder.move_to_section(3)
        del builder, body


if __name__ == "__main__":
    unittest.main()
