"""The document's index of its bookmarks, fields and form fields, which the
collections and look-ups read instead of walking the document: it follows
renames, moves of subtrees, removals by node-changing callbacks, copies of
the document, and removals at either end of a collection, and it is right
whenever Python code runs."""
import unittest
from datetime import datetime

import support

from ardvel.inkmere import (BookmarkEnd, BookmarkStart, Comment, Document, DocumentBuilder, INodeChangingCallback,
                             NodeType, Run)
from ardvel.inkmere.fields import TextFormFieldType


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
        first.parent_id = bob.id
        self.assertEqual((ann.replies.count, bob.replies.count, first.ancestor.author), (0, 1, "Bob"))
        # A reply goes after the comment and its replies that follow it.
        second = bob.add_reply("Cy", "C", datetime(2024, 1, 2), "two")
        bob.add_reply("Cy", "C", datetime(2024, 1, 2), "three")
        self.assertEqual([n.get_text() for n in paragraph_.get_child_nodes(NodeType.COMMENT, False)],
                         ["", "one\r", "", "two\r", "three\r"])
        bob.id = 40
        self.assertEqual((bob.replies.count, first.ancestor, second.ancestor), (0, None, None))
        ann.id = first.parent_id
        self.assertEqual([r.get_text() for r in ann.replies], ["one\r", "two\r", "three\r"])
        self.assertEqual(second.ancestor.author, "Ann")
        del builder


if __name__ == "__main__":
    unittest.main()
