"""Edits that go on after a node-changing callback ran: the callback (or
another thread while it waits) may take away what the edit had found or just
made. The model then answers with an InvalidOperationException, or goes on
where it sensibly can; the process never crashes, the document stays usable
and the .NET side ends as it began."""
import datetime
import threading
import unittest

import support

from ardvel.inkmere import (BreakType, Comment, Document, DocumentBuilder, HeaderFooterType, ImportFormatMode,
                            INodeChangingCallback, IRevisionCriteria, NodeType, Run)
from ardvel.inkmere import replacing as rp
from ardvel.inkmere.fields import IFieldUpdatingCallback, IFieldUpdatingProgressCallback, TextFormFieldType
from ardvel.inkmere.mailmerging import IFieldMergingCallback, IMailMergeDataSource, IMailMergeDataSourceRoot
from ardvel.inkmere.tables import Table

CHANGED = "Proxy error(System.InvalidOperationException): "
WHEN = datetime.datetime(2024, 5, 6, 7, 8, 9)
WAIT = 30  # seconds; a wait that runs out fails the test instead of hanging it


class Callback(INodeChangingCallback):
    def node_inserting(self, args):
        pass

    def node_inserted(self, args):
        pass

    def node_removing(self, args):
        pass

    def node_removed(self, args):
        pass


class Remover(Callback):
    """Takes every node out again as soon as it is in."""
    def node_inserted(self, args):
        args.node.remove()


def table_row(builder):
    builder.start_table()
    builder.insert_cell()
    builder.write("cell")
    builder.end_row()
    builder.end_table()


BUILDER_EDITS = (
    ("writeln", lambda b: b.writeln("x")),
    ("write with breaks", lambda b: b.write("a\nb\r\nc")),
    ("insert_paragraph", lambda b: b.insert_paragraph()),
    ("section break", lambda b: b.insert_break(BreakType.SECTION_BREAK_NEW_PAGE)),
    ("page break", lambda b: b.insert_break(BreakType.PAGE_BREAK)),
    ("table", table_row),
    ("header", lambda b: b.move_to_header_footer(HeaderFooterType.HEADER_PRIMARY)),
    ("field", lambda b: b.insert_field("PAGE")),
    ("document end", lambda b: b.move_to_document_end()),
)


def outcome(edit):
    """"ok", or the text of the RuntimeError (not the exception: its frames
    would keep .NET objects alive)."""
    try:
        edit()
    except RuntimeError as e:
        return str(e)
    return "ok"


class RemovingCallbackTest(support.NetSide):
    def check_usable(self, doc, builder):
        doc.node_changing_callback = None
        builder.move_to_document_end()
        builder.writeln("after")
        self.assertIn("after\r", doc.get_text())

    def test_the_builder_into_an_empty_document(self):
        # The section that the builder's first step adds is gone at once:
        # nothing to write into.
        for label, edit in BUILDER_EDITS:
            with self.subTest(label):
                doc = Document()
                doc.remove_all_children()
                builder = DocumentBuilder(doc)
                doc.node_changing_callback = Remover()
                self.assertEqual(outcome(lambda: edit(builder)),
                                 CHANGED + "The new section was moved or removed while a callback ran.")
                self.check_usable(doc, builder)

    def test_the_builder_into_a_written_document(self):
        for label, edit in BUILDER_EDITS:
            with self.subTest(label):
                doc = Document()
                builder = DocumentBuilder(doc)
                builder.writeln("first")
                builder.write("second")
                builder.move_to_document_start()
                doc.node_changing_callback = Remover()
                result = outcome(lambda: edit(builder))
                if result != "ok":
                    self.assertTrue(result.startswith(CHANGED), result)
                self.check_usable(doc, builder)

    def test_minimum_structures(self):
        def empty_document():
            doc = Document()
            doc.remove_all_children()
            return doc, doc

        def empty_table():
            doc = Document()
            table = Table(doc)
            doc.first_section.body.append_child(table)
            return doc, table

        for label, make, gone in (("document", empty_document, "new section"), ("table", empty_table, "new row")):
            with self.subTest(label):
                doc, node = make()
                doc.node_changing_callback = Remover()
                self.assertEqual(outcome(node.ensure_minimum),
                                 CHANGED + "The %s was moved or removed while a callback ran." % gone)
                doc.node_changing_callback = None
                node.ensure_minimum()
                self.assertTrue(node.has_child_nodes)

    def test_joined_runs_are_neighbours_as_the_callbacks_leave_them(self):
        class TakesTheNextOnce(Callback):
            done = False

            def node_removing(self, args):
                if not self.done:
                    self.done = True
                    args.node.next_sibling.remove()

        # The run that the first removal takes with it is neither joined nor
        # removed once more.
        for label, callback, joined, text in (("no callback", None, 3, "abcd|e|f"),
                                              ("taking the next run", TakesTheNextOnce(), 2, "abd|e|f")):
            with self.subTest(label):
                doc = Document()
                builder = DocumentBuilder(doc)
                for part in "abcd":
                    builder.write(part)
                builder.bold = True
                builder.write("e")
                builder.bold = False
                builder.write("f")
                paragraph = builder.current_paragraph
                doc.node_changing_callback = callback
                self.assertEqual(paragraph.join_runs_with_same_formatting(), joined)
                doc.node_changing_callback = None
                self.assertEqual("|".join(run.get_text() for run in paragraph.runs), text)


class AtFirst(Callback):
    """Runs an edit once, at the first insertion (node_inserted) or removal
    (node_removing), with its arguments."""
    def __init__(self, event, edit):
        self.event, self.edit, self.done = event, edit, False

    def once(self, event, args):
        if event == self.event and not self.done:
            self.done = True
            self.edit(args)

    def node_inserted(self, args):
        self.once("insert", args)

    def node_removing(self, args):
        self.once("remove", args)


def AtFirstRemoval(edit):
    return AtFirst("remove", edit)


def MovesOnce(node, target):
    """At the first removal, moves a node to the end of another one."""
    return AtFirstRemoval(lambda args: target.append_child(node))


class EveryRevision(IRevisionCriteria):
    def is_match(self, revision):
        return True


def moved_message(what):
    return CHANGED + "The %s was moved or removed while a callback ran." % what


class MovedOutOfARemovalTest(support.NetSide):
    """An edit that removes what it listed beforehand leaves a node that a
    callback moved out of it where the callback put it, and says so."""

    def test_nodes_of_a_removal(self):
        def one_two_three(tracked):
            doc = Document()
            builder = DocumentBuilder(doc)
            builder.start_bookmark("bm")
            if tracked:
                doc.start_track_revisions("Ann")
            for text in ("one", "two", "three"):
                builder.write(text)
            if tracked:
                doc.stop_track_revisions()
            builder.end_bookmark("bm")
            builder.writeln()
            builder.write("other")
            return doc, doc.first_section.body.paragraphs[0], doc.first_section.body.paragraphs[1]

        for label, remove, what, tracked in (
                ("bookmark text", lambda doc, p: setattr(doc.range.bookmarks.get_by_name("bm"), "text", "x"),
                 "bookmark's text", False),
                ("range delete", lambda doc, p: p.range.delete(), "range's text", False),
                ("collection clear", lambda doc, p: p.runs.clear(), "collection's node", False),
                ("reject all", lambda doc, p: p.range.revisions.reject_all(), "revision's run", True),
                ("reject matching", lambda doc, p: p.range.revisions.reject(EveryRevision()), "revision's run",
                 True)):
            with self.subTest(label):
                doc, paragraph, other = one_two_three(tracked)
                three = paragraph.runs[2]
                doc.node_changing_callback = MovesOnce(three, other)
                self.assertEqual(outcome(lambda: remove(doc, paragraph)), moved_message(what))
                doc.node_changing_callback = None
                self.assertEqual(other.get_text(), "otherthree\r")
                self.assertEqual(paragraph.get_text(), "\r")
                if tracked:  # the moved run keeps its revision
                    self.assertEqual(other.range.revisions.count, 1)

    def test_items_of_a_collection_clear(self):
        def bookmark(builder, name):
            builder.start_bookmark(name)
            builder.write(name)
            builder.end_bookmark(name)

        for label, insert, items, what in (
                ("fields", lambda b, name: b.insert_field("PAGE"), lambda r: r.fields, "field"),
                ("form fields", lambda b, name: b.insert_text_input(name, TextFormFieldType.REGULAR, "", name, 20),
                 lambda r: r.form_fields, "form field"),
                ("bookmarks", bookmark, lambda r: r.bookmarks, "bookmark")):
            with self.subTest(label):
                # Two items in two paragraphs of the first section; the
                # second paragraph moves to the next section.
                doc = Document()
                builder = DocumentBuilder(doc)
                for name in ("one", "two"):
                    builder.write(name)
                    insert(builder, name)
                    builder.writeln()
                builder.insert_break(BreakType.SECTION_BREAK_NEW_PAGE)
                builder.write("other")
                second = doc.first_section.body.paragraphs[1]
                text = second.get_text()
                doc.node_changing_callback = MovesOnce(second, doc.last_section.body)
                self.assertEqual(outcome(lambda: items(doc.first_section.range).clear()), moved_message(what))
                doc.node_changing_callback = None
                self.assertEqual(second.get_text(), text)
                self.assertEqual(second.parent_node, doc.last_section.body)
                self.assertEqual(items(doc.range).count, 1)


class Criteria(IRevisionCriteria):
    """Answers True; runs an edit once, when first asked."""
    def __init__(self, edit):
        self.edit, self.done = edit, False

    def is_match(self, revision):
        if not self.done:
            self.done = True
            self.edit()
        return True


def three_paragraphs(tracked):
    """Section 1: the bookmark's start, "one"; "two", "three"; a table of one
    cell; "four", the bookmark's end. Section 2: "other"."""
    doc = Document()
    builder = DocumentBuilder(doc)
    builder.start_bookmark("bm")
    if tracked:
        doc.start_track_revisions("Ann")
    builder.writeln("one")
    builder.write("two")
    builder.writeln("three")
    table_row(builder)
    builder.write("four")
    if tracked:
        doc.stop_track_revisions()
    builder.end_bookmark("bm")
    builder.insert_break(BreakType.SECTION_BREAK_NEW_PAGE)
    builder.write("other")
    return doc


def one_paragraph(tracked):
    """One paragraph: "before", the bookmark's start, "one", "two", "three",
    its end, "after"."""
    doc = Document()
    builder = DocumentBuilder(doc)
    builder.write("before")
    builder.start_bookmark("bm")
    if tracked:
        doc.start_track_revisions("Ann")
    for text in ("one", "two", "three"):
        builder.write(text)
    if tracked:
        doc.stop_track_revisions()
    builder.end_bookmark("bm")
    builder.write("after")
    return doc


class StepwiseEditTest(support.NetSide):
    """An edit that lists first and then removes step by step finds each
    listed thing where it would find it now: what Python code moved out of
    what the edit works on, with an ancestor or by itself, or changed, stops
    the edit and stays as Python code left it, a run with its revision."""

    REMOVALS = (
        ("bookmark text", lambda doc: setattr(doc.range.bookmarks.get_by_name("bm"), "text", "new"),
         "bookmark's text", False),
        ("range delete", lambda doc: doc.first_section.range.delete(), "range's text", False),
        ("deep clear of runs", lambda doc: doc.first_section.body.get_child_nodes(NodeType.RUN, True).clear(),
         "collection's node", False),
        ("reject all", lambda doc: doc.first_section.range.revisions.reject_all(), "revision's run", True),
        ("reject matching", lambda doc: doc.first_section.range.revisions.reject(EveryRevision()),
         "revision's run", True),
    )

    def test_moved_out_of_a_removal(self):
        def to_section_2(node):
            return lambda doc, args: doc.last_section.body.append_child(node(doc))

        paragraph_2 = lambda doc: doc.first_section.body.paragraphs[1]
        table = lambda doc: doc.first_section.body.tables[0]
        moves = (
            # label, the move at the first removal, the text it saves, its runs
            ("a paragraph", to_section_2(paragraph_2), "twothree", 2),
            ("a table", to_section_2(table), "cell", 1),
            ("the run being removed",
             lambda doc, args: doc.last_section.body.first_paragraph.append_child(args.node), "one", 1),
        )
        removals = self.REMOVALS + (
            ("deep clear of paragraphs",
             lambda doc: doc.first_section.body.get_child_nodes(NodeType.PARAGRAPH, True).clear(),
             "collection's node", False),
            ("deep clear of cells", lambda doc: doc.first_section.body.get_child_nodes(NodeType.CELL, True).clear(),
             "collection's node", False),
        )
        for label, remove, what, tracked in removals:
            for moved, move, text, runs in moves:
                if "cells" in label and moved != "a table" or "paragraphs" in label and moved.startswith("the run"):
                    continue  # that removal lists no such node
                with self.subTest(label, moved=moved):
                    doc = three_paragraphs(tracked)
                    doc.node_changing_callback = AtFirstRemoval(lambda args: move(doc, args))
                    self.assertEqual(outcome(lambda: remove(doc)), moved_message(what))
                    doc.node_changing_callback = None
                    moved_to = doc.last_section
                    self.assertIn(text, moved_to.get_text())
                    self.assertIn("other", moved_to.get_text())
                    self.assertIn("four", doc.first_section.get_text())  # not reached
                    if tracked:
                        self.assertEqual(moved_to.range.revisions.count, runs)

    def test_bookmark_bounds_moved(self):
        def three_before_the_start(doc, args):
            paragraph = doc.first_section.body.first_paragraph
            paragraph.insert_before(paragraph.runs[3], doc.range.bookmarks.get_by_name("bm").bookmark_start)

        def end_after_one(doc, args):
            bookmark = doc.range.bookmarks.get_by_name("bm")
            bookmark.bookmark_end.parent_node.insert_after(bookmark.bookmark_end, args.node)

        for label, move, text in (("a run before the start", three_before_the_start, "beforethreeafter"),
                                  ("the end after the first run", end_after_one, "beforetwothreeafter")):
            with self.subTest(label):
                doc = one_paragraph(False)
                doc.node_changing_callback = AtFirstRemoval(lambda args: move(doc, args))
                self.assertEqual(outcome(lambda: self.REMOVALS[0][1](doc)), moved_message("bookmark's text"))
                doc.node_changing_callback = None
                self.assertEqual(doc.get_text().strip(), text)

    def test_revisions_settled_meanwhile(self):
        later = lambda doc: doc.first_section.range.revisions[2]
        for label, settle, edit, expected, text in (
                ("all accepted in a removal", lambda doc: doc.first_section.range.revisions.reject_all(),
                 "callback", moved_message("revision"), "beforeonetwothreeafter"),
                ("a later one accepted by the criteria",
                 lambda doc: doc.first_section.range.revisions.reject(Criteria(lambda: later(doc).accept())),
                 None, moved_message("revision"), "beforethreeafter"),
                ("all accepted by the criteria",
                 lambda doc: doc.first_section.range.revisions.reject(
                     Criteria(lambda: doc.first_section.range.revisions.accept_all())),
                 None, moved_message("revision"), "beforeonetwothreeafter"),
                # Accepting counts only what it accepted: not a revision rejected meanwhile.
                ("a later one rejected by the criteria",
                 lambda doc: doc.first_section.range.revisions.accept(Criteria(lambda: later(doc).reject())),
                 None, 2, "beforeonetwoafter")):
            with self.subTest(label):
                doc = one_paragraph(True)
                if edit:
                    doc.node_changing_callback = AtFirstRemoval(lambda args: doc.accept_all_revisions())
                result = []
                self.assertEqual(outcome(lambda: result.append(settle(doc))),
                                 expected if isinstance(expected, str) else "ok")
                doc.node_changing_callback = None
                if not isinstance(expected, str):
                    self.assertEqual(result, [expected])
                self.assertEqual(doc.get_text().strip(), text)
                self.assertEqual(doc.revisions.count, 0)

    def test_items_of_a_clear_moved_or_changed(self):
        def fields(builder, kind, name):
            if kind == "form fields":
                builder.insert_text_input(name, TextFormFieldType.REGULAR, "", name, 20)
            else:
                builder.insert_field("MERGEFIELD " + name if kind == "merge" else "PAGE")

        def two_fields(kind):
            """Section 1: "a1", a field, "a2"; "c1", a field, "c2"; "KEEPONE",
            "KEEPTWO". Section 2: "other"."""
            doc = Document()
            builder = DocumentBuilder(doc)
            for first, second in (("a1", "a2"), ("c1", "c2")):
                builder.write(first)
                fields(builder, kind, first)
                builder.writeln(second)
            builder.write("KEEPONE")
            builder.write("KEEPTWO")
            builder.insert_break(BreakType.SECTION_BREAK_NEW_PAGE)
            builder.write("other")
            return doc

        def end_to_section_2(doc):
            doc.last_section.body.first_paragraph.append_child(doc.range.fields[1].end)

        def start_to_paragraph_3(doc):
            doc.first_section.body.paragraphs[2].prepend_child(doc.range.fields[1].start)

        clears = (
            ("fields", "page", lambda doc: doc.first_section.range.fields.clear(), "field"),
            ("form fields", "form fields", lambda doc: doc.first_section.range.form_fields.clear(), "form field"),
            ("merge fields", "merge", lambda doc: doc.mail_merge.delete_fields(), "field"),
        )
        for label, kind, clear, what in clears:
            for moved, move in (("the end to section 2", end_to_section_2),
                                ("the start to the third paragraph", start_to_paragraph_3)):
                with self.subTest(label, moved=moved):
                    doc = two_fields(kind)
                    doc.node_changing_callback = AtFirstRemoval(lambda args: move(doc))
                    self.assertEqual(outcome(lambda: clear(doc)), moved_message(what))
                    doc.node_changing_callback = None
                    text = doc.get_text()
                    for kept in ("c1", "c2", "KEEPONE", "KEEPTWO", "other"):
                        self.assertIn(kept, text)
                    self.assertEqual(doc.range.fields.count, 1)

        # A form field node moved out of its field, still inside the range.
        doc = Document()
        builder = DocumentBuilder(doc)
        for name in ("one", "two"):
            fields(builder, "form fields", name)
            builder.writeln()
        builder.write("plain")
        form_two = doc.range.form_fields[1]
        doc.node_changing_callback = AtFirstRemoval(
            lambda args: doc.first_section.body.paragraphs[2].prepend_child(form_two))
        self.assertEqual(outcome(lambda: doc.first_section.range.form_fields.clear()), moved_message("form field"))
        doc.node_changing_callback = None
        self.assertEqual(doc.range.fields.count, 1)
        self.assertEqual(doc.range.form_fields.count, 1)


def written(*texts):
    """A paragraph of runs, one of "other", and a builder."""
    doc = Document()
    builder = DocumentBuilder(doc)
    for text in texts:
        builder.write(text)
    builder.writeln()
    builder.write("other")
    return doc, builder


def paragraph(doc, index):
    return doc.first_section.body.paragraphs[index]


def with_replies():
    doc, _ = written("x")
    comment = Comment(doc, "Ann", "A", WHEN)
    paragraph(doc, 0).append_child(comment)
    for text in ("one", "two"):
        comment.add_reply("Bob", "B", WHEN, text)
    return doc, comment


def two_of(kind):
    """A document of "x" and "y": two paragraphs, or two sections."""
    source = Document()
    builder = DocumentBuilder(source)
    builder.write("x")
    builder.insert_break(BreakType.SECTION_BREAK_NEW_PAGE if kind == "sections" else BreakType.PARAGRAPH_BREAK)
    builder.write("y")
    return source


class OtherStepwiseEditTest(support.NetSide):
    """The same rule for the other edits that list first: what Python code
    took out of the document is passed over; what it moved out of what the
    edit works on, or changed, stops the edit and stays."""

    def test_edits_of_one_parent(self):
        def split_before_two(doc, builder):
            builder.move_to(paragraph(doc, 0).runs[1])
            builder.insert_paragraph()

        def bookmarked():
            doc, builder = written()
            builder.move_to_document_start()
            builder.start_bookmark("bm")
            builder.write("x")
            builder.end_bookmark("bm")
            return doc, builder

        def rename_the_end(doc, args):
            doc.range.bookmarks.get_by_name("bm").bookmark_end.name = "zz"

        cases = (
            # label, document, edit, event, what Python code does then, outcome, text afterwards
            ("children removed, one moved out", lambda: written("one", "two", "three"),
             lambda doc, b: paragraph(doc, 0).remove_all_children(), "remove",
             lambda doc, args: paragraph(doc, 1).append_child(paragraph(doc, 0).runs[0]),
             moved_message("child node"), "otherone"),
            ("runs joined, one taken out in its removal", lambda: written("a", "b"),
             lambda doc, b: paragraph(doc, 0).join_runs_with_same_formatting(), "remove",
             lambda doc, args: args.node.remove(), 0, "a\rother"),
            ("runs joined, one's text changed in its removal", lambda: written("a", "b"),
             lambda doc, b: paragraph(doc, 0).join_runs_with_same_formatting(), "remove",
             lambda doc, args: setattr(args.node.as_run(), "text", "B"), 1, "aB\rother"),
            ("a split, the text after the cursor taken out", lambda: written("one", "two", "three"),
             split_before_two, "remove", lambda doc, args: paragraph(doc, 0).runs[2].remove(), None,
             "one\rtwo\rother"),
            ("a split, the text after the cursor moved before it", lambda: written("one", "two", "three"),
             split_before_two, "remove",
             lambda doc, args: paragraph(doc, 0).prepend_child(paragraph(doc, 0).runs[2]),
             moved_message("text after the builder's cursor"), "threeone\rtwo\rother"),
            ("a bookmark removed, its end renamed", bookmarked,
             lambda doc, b: doc.range.bookmarks.get_by_name("bm").remove(), "remove",
             rename_the_end, moved_message("bookmark's end"), "x\rother"),
        )
        for label, make, edit, event, meanwhile, expected, text in cases:
            with self.subTest(label):
                doc, builder = make()
                doc.node_changing_callback = AtFirst(event, lambda args: meanwhile(doc, args))
                result = []
                self.assertEqual(outcome(lambda: result.append(edit(doc, builder))),
                                 expected if isinstance(expected, str) else "ok")
                doc.node_changing_callback = None
                if not isinstance(expected, str):
                    self.assertEqual(result, [expected])
                self.assertEqual(doc.get_text().strip(), text)

    def test_replies_no_longer_replies(self):
        for label, remove, what in (("remove_all_replies", lambda c: c.remove_all_replies(), "reply"),
                                    ("replies clear", lambda c: c.replies.clear(), "collection's node")):
            with self.subTest(label):
                doc, comment = with_replies()
                second = comment.replies[1]
                doc.node_changing_callback = AtFirst("remove", lambda args: setattr(second, "parent_id", -1))
                self.assertEqual(outcome(lambda: remove(comment)), moved_message(what))
                doc.node_changing_callback = None
                self.assertEqual(comment.replies.count, 0)
                self.assertIn("two", doc.get_text())

    def test_a_replacement_with_a_callback(self):
        class Once(rp.IReplacingCallback):
            def __init__(self, edit):
                super().__init__()
                self.edit, self.done = edit, False

            def replacing(self, args):
                if not self.done:
                    self.done = True
                    self.edit(args)
                return rp.ReplaceAction.REPLACE

        for label, meanwhile, expected, text in (
                ("a later run taken out", lambda doc, args: paragraph(doc, 0).runs[1].remove(), 2, "x.x\rother"),
                ("the matched run taken out", lambda doc, args: args.match_node.remove(), 2, "x.x\rother"),
                ("a later run moved out", lambda doc, args: paragraph(doc, 1).append_child(paragraph(doc, 0).runs[1]),
                 moved_message("matched run"), "x.x\rothero.o"),
                ("the matched run changed", lambda doc, args: setattr(args.match_node.as_run(), "text", "new"),
                 moved_message("matched run"), "newo.o\rother")):
            with self.subTest(label):
                doc, _ = written("o.o", "o.o")
                options = rp.FindReplaceOptions(Once(lambda args: meanwhile(doc, args)))
                result = []
                self.assertEqual(outcome(lambda: result.append(paragraph(doc, 0).range.replace("o", "x", options))),
                                 expected if isinstance(expected, str) else "ok")
                if not isinstance(expected, str):
                    self.assertEqual(result, [expected])
                self.assertEqual(doc.get_text().strip(), text)

    def test_copies_of_a_source_taken_out_meanwhile(self):
        def append_content(doc, source):
            # The source is the document's own second section.
            DocumentBuilder(doc).insert_break(BreakType.SECTION_BREAK_NEW_PAGE)
            builder = DocumentBuilder(doc)
            builder.move_to_document_end()
            builder.write("x")
            builder.writeln()
            builder.write("y")
            target, copied = doc.first_section, doc.last_section
            doc.node_changing_callback = AtFirst("insert", lambda args: copied.body.paragraphs[1].remove())
            target.append_content(copied)
            return target.get_text()

        def append_document(doc, source):
            doc.node_changing_callback = AtFirst("insert", lambda args: source.last_section.remove())
            doc.append_document(source, ImportFormatMode.KEEP_SOURCE_FORMATTING)
            return doc.get_text()

        def insert_document(doc, source):
            doc.node_changing_callback = AtFirst("insert", lambda args: source.first_section.body.paragraphs[1].remove())
            DocumentBuilder(doc).insert_document(source, ImportFormatMode.KEEP_SOURCE_FORMATTING)
            return doc.get_text()

        for label, copy, kind in (("append_content", append_content, None),
                                  ("append_document", append_document, "sections"),
                                  ("insert_document", insert_document, "paragraphs")):
            with self.subTest(label):
                doc = Document()
                text = copy(doc, two_of(kind) if kind else None)
                doc.node_changing_callback = None
                self.assertIn("x", text)
                self.assertNotIn("y", text)

    def test_an_inserted_document_whose_blocks_a_callback_moved_within_it(self):
        # A block moved into another body of the source is not as listed: the
        # edit stops there, with the copies made before it kept.
        for kind, write in (("paragraph", lambda b: b.write("y")), ("table", table_row)):
            with self.subTest(kind):
                source = Document()
                builder = DocumentBuilder(source)
                builder.write("x")
                builder.insert_break(BreakType.SECTION_BREAK_NEW_PAGE)
                write(builder)
                moved = source.last_section.body.get_child_nodes(NodeType.ANY, False)[0]
                doc = Document()
                doc.node_changing_callback = AtFirst(
                    "insert", lambda args: source.first_section.body.append_child(moved))
                self.assertEqual(outcome(lambda: DocumentBuilder(doc).insert_document(
                    source, ImportFormatMode.KEEP_SOURCE_FORMATTING)), moved_message("source document's " + kind))
                doc.node_changing_callback = None
                self.assertEqual(doc.get_text(), "x\r\r")


def one_field():
    """One paragraph: "before", a MERGEFIELD whose code and result are two
    runs each, "after"; the field's nodes by name."""
    doc = Document()
    builder = DocumentBuilder(doc)
    builder.write("before")
    field = builder.insert_field("MERGEFIELD name", "r1")
    builder.write("after")
    paragraph = field.start.parent_node
    nodes = {"start": field.start, "separator": field.separator, "end": field.end,
             "c2": Run(doc, " c2"), "r2": Run(doc, "r2")}
    paragraph.insert_before(nodes["c2"], field.separator)
    paragraph.insert_before(nodes["r2"], field.end)
    return doc, paragraph, nodes


def two_fields(first, second):
    """Section 1: a field of each code in a paragraph of its own; section 2: "other"."""
    doc = Document()
    builder = DocumentBuilder(doc)
    builder.insert_field(first)
    builder.writeln()
    builder.insert_field(second)
    builder.insert_break(BreakType.SECTION_BREAK_NEW_PAGE)
    builder.write("other")
    return doc


def second_paragraph(doc):
    return doc.first_section.body.paragraphs[1]


class FieldEditTest(support.NetSide):
    """The edits of one field and of the fields of a range list the field's
    nodes first; Python code that runs between the steps finds them kept
    where it moved them, and the edit stops."""

    def test_field_nodes_moved_within_their_paragraph(self):
        first = lambda doc: doc.range.fields[0]
        edits = {
            "remove": lambda doc: first(doc).remove(),
            "clear": lambda doc: doc.range.fields.clear(),
            "unlink": lambda doc: first(doc).unlink(),
            "code": lambda doc: setattr(first(doc).as_field_merge_field(), "field_name", "other"),
            "result": lambda doc: setattr(first(doc), "result", "new"),
        }
        moves = {
            "a code run before the start": lambda p, n: p.insert_before(n["c2"], n["start"]),
            "a code run into the result": lambda p, n: p.insert_after(n["c2"], n["separator"]),
            "a result run after the end": lambda p, n: p.insert_after(n["r2"], n["end"]),
            "the end before the result": lambda p, n: p.insert_after(n["end"], n["separator"]),
            "the separator before the start": lambda p, n: p.insert_before(n["separator"], n["start"]),
        }
        for edit, move, what, text in (
                # the edit, the move at its first removal, what stops it, the paragraph left
                ("remove", "a code run before the start", "field's node", "before c2\x13\x14r1r2\x15after"),
                ("remove", "a result run after the end", "field's node", "before\x13\x14\x15r2after"),
                ("remove", "the end before the result", "field's node", "before\x13\x14\x15r1r2after"),
                ("clear", "a result run after the end", "field's node", "before\x13\x14\x15r2after"),
                ("unlink", "a code run into the result", "field's node", "before\x13\x14 c2r1r2\x15after"),
                ("code", "the separator before the start", "field's code",
                 "before\x14\x13MERGEFIELD name c2r1r2\x15after"),
                ("result", "a result run after the end", "field's result",
                 "before\x13MERGEFIELD name c2\x14\x15r2after"),
                ("result", "the end before the result", "field's result",
                 "before\x13MERGEFIELD name c2\x14\x15r1r2after")):
            with self.subTest(edit, moved=move):
                doc, paragraph, nodes = one_field()
                doc.node_changing_callback = AtFirstRemoval(lambda args: moves[move](paragraph, nodes))
                self.assertEqual(outcome(lambda: edits[edit](doc)), moved_message(what))
                doc.node_changing_callback = None
                self.assertEqual(doc.get_text().strip(), text)

    def test_a_field_removed_again_at_its_start(self):
        # When only the start is left, it is a field without an end: the
        # inner removal takes the start alone, not the text after it.
        class AtTheStart(Callback):
            def __init__(self, edit):
                self.edit, self.done = edit, False

            def node_removing(self, args):
                if args.node.node_type == NodeType.FIELD_START and not self.done:
                    self.done = True
                    self.edit()

        def field_before_comment():
            doc, comment = with_replies()
            builder = DocumentBuilder(doc)
            builder.move_to(paragraph(doc, 0).runs[0])
            return doc, builder.insert_field("MERGEFIELD A", "r")

        outer = {
            "remove": lambda doc, field: field.remove(),
            "clear": lambda doc, field: doc.range.fields.clear(),
            "merge": lambda doc, field: doc.mail_merge.execute(["A"], ["a"]),
        }
        inner = {
            "remove": lambda doc, field: field.remove(),
            "clear": lambda doc, field: doc.range.fields.clear(),
        }
        for outer_edit, inner_edit, text in (("remove", "remove", "xone\rtwo"),
                                             ("remove", "clear", "xone\rtwo"),
                                             ("clear", "remove", "xone\rtwo"),
                                             ("merge", "clear", "axone\rtwo")):
            with self.subTest(outer_edit, inner=inner_edit):
                doc, field = field_before_comment()
                doc.node_changing_callback = AtTheStart(lambda: inner[inner_edit](doc, field))
                self.assertEqual(outcome(lambda: outer[outer_edit](doc, field)), "ok")
                doc.node_changing_callback = None
                self.assertEqual(paragraph(doc, 0).get_text().strip(), text)
                self.assertEqual(doc.get_child_nodes(NodeType.COMMENT, True).count, 3)
                self.assertEqual(doc.range.fields.count, 0)

    def test_updating_the_fields_of_a_range(self):
        class Updating(IFieldUpdatingCallback):
            """Logs the code of each field it is told of; runs an edit at the first."""
            def __init__(self, edit):
                super().__init__()
                self.edit, self.told = edit, []

            def field_updating(self, field):
                self.told.append(field.get_field_code())
                if len(self.told) == 1:
                    self.edit()

            def field_updated(self, field):
                pass

        class Progress(IFieldUpdatingProgressCallback):
            def __init__(self):
                super().__init__()
                self.seen = []

            def notify(self, args):
                self.seen.append((args.updated_fields_count, args.total_fields_count, args.update_completed))

        # At the first field, an edit of the second: a field taken out is
        # neither told of nor counted; the update still ends complete.
        skipped = ("ok", [(1, 2, False), (1, 2, True)])
        stopped = (moved_message("field"), [(1, 2, False)])
        for label, edit, (result, progress) in (
                ("the field removed", lambda doc: doc.range.fields[1].remove(), skipped),
                ("its paragraph removed", lambda doc: second_paragraph(doc).remove(), skipped),
                ("its paragraph moved out of the range",
                 lambda doc: doc.last_section.body.append_child(second_paragraph(doc)), stopped),
                ("its end moved to another paragraph",
                 lambda doc: doc.first_section.body.first_paragraph.append_child(doc.range.fields[1].end),
                 stopped)):
            with self.subTest(label):
                doc = two_fields('QUOTE "one"', 'QUOTE "two"')
                updating, watch = Updating(lambda: edit(doc)), Progress()
                doc.field_options.field_updating_callback = updating
                doc.field_options.field_updating_progress_callback = watch
                self.assertEqual(outcome(lambda: doc.first_section.range.update_fields()), result)
                doc.field_options.field_updating_callback = None
                doc.field_options.field_updating_progress_callback = None
                self.assertEqual(updating.told, ['QUOTE "one"'])
                self.assertEqual(watch.seen, progress)


class Raising(Callback):
    """Fails every insertion, before or after the node goes in."""
    def __init__(self, event):
        self.event = event

    def node_inserting(self, args):
        if self.event == "inserting":
            raise ValueError("no")

    def node_inserted(self, args):
        if self.event == "inserted":
            raise ValueError("no")


class BuilderSplitTest(support.NetSide):
    """The builder splits a run to move into its middle, and a paragraph (or
    a section) at its cursor: a callback that fails in the split, or makes
    the same split meanwhile, loses no text and leaves it in order."""

    def test_a_failed_run_split_keeps_the_run_whole(self):
        for event in ("inserting", "inserted"):
            with self.subTest(event):
                doc = Document()
                builder = DocumentBuilder(doc)
                builder.write("HelloWorld")
                doc.node_changing_callback = Raising(event)
                self.assertIn("ValueError: no", outcome(lambda: builder.move_to_paragraph(0, 5)))
                doc.node_changing_callback = None
                self.assertEqual(doc.get_text().strip(), "HelloWorld")
                builder.move_to_paragraph(0, 5)
                builder.write("|")
                self.assertEqual(doc.get_text().strip(), "Hello|World")

    def test_the_same_split_made_while_the_text_after_the_cursor_moves(self):
        splits = {
            "writeln": lambda b: b.writeln("S"),
            "write with a break": lambda b: b.write("S\n"),
            "insert_paragraph": lambda b: (b.write("S"), b.insert_paragraph()),
            "section break": lambda b: (b.write("S"), b.insert_break(BreakType.SECTION_BREAK_NEW_PAGE)),
        }
        for label, split in splits.items():
            with self.subTest(label):
                doc, builder = written("A", " B")
                a, b = paragraph(doc, 0).runs
                again = DocumentBuilder(doc)

                def split_again(args):
                    again.move_to(a)
                    split(again)

                builder.move_to(a)
                doc.node_changing_callback = WhileInserting(b, split_again)
                self.assertEqual(outcome(lambda: split(builder)), "ok")
                doc.node_changing_callback = None
                # The text after each cursor keeps its place, so does what follows it.
                self.assertEqual(doc.get_text().strip(), "S\rS\rA B\rother")
                builder.write("|")
                self.assertTrue(doc.get_text().startswith("S\rS|\rA B"), doc.get_text())


class WhileInserting(Callback):
    """Runs an edit once, while a node is being inserted (before it is in)."""
    def __init__(self, node, edit):
        self.node, self.edit, self.done = node, edit, False

    def node_inserting(self, args):
        if not self.done and args.node == self.node:
            self.done = True
            self.edit(args)


class Rows(IMailMergeDataSource):
    table_name = "Rows"

    def __init__(self, rows):
        super().__init__()
        self.rows, self.index = rows, -1

    def move_next(self):
        self.index += 1
        return self.index < len(self.rows)

    def get_value(self, field_name, field_value):
        field_value[0] = self.rows[self.index].get(field_name, "?")
        return True

    def get_child_data_source(self, table_name):
        return None


class MailMergeEditTest(support.NetSide):
    """A merge lists its fields and regions first: Python code that runs
    before a field's or a region's turn finds what it took out passed over,
    and what it moved out of the merge's paragraphs or changed kept, with
    the merge stopped."""

    def test_fields_moved_removed_or_changed_before_their_turn(self):
        class Merging(IFieldMergingCallback):
            """Logs the fields it is told of; runs an edit at the first."""
            def __init__(self, edit):
                super().__init__()
                self.edit, self.told = edit, []

            def field_merging(self, args):
                self.told.append(args.document_field_name)
                if len(self.told) == 1:
                    self.edit()

            def image_field_merging(self, args):
                pass

        merges = {
            "arrays": lambda doc: doc.mail_merge.execute(["A", "B"], ["a", "b"]),
            "a data source": lambda doc: doc.mail_merge.execute(Rows([{"A": "a", "B": "b"}])),
        }
        edits = {
            "B removed": lambda doc: doc.range.fields[1].remove(),
            "its paragraph removed": lambda doc: second_paragraph(doc).remove(),
            "its code changed": lambda doc: setattr(doc.range.fields[1].as_field_merge_field(), "field_name", "C"),
            "its paragraph moved to section 2": lambda doc: doc.last_section.body.append_child(second_paragraph(doc)),
        }
        stopped = moved_message("merge field")
        # merge, edit at A's turn, outcome, fields told, fields left
        for merge, edit, result, told, left in (
                ("arrays", "B removed", "ok", ["A"], 0),
                ("arrays", "its paragraph removed", "ok", ["A"], 0),
                ("arrays", "its code changed", stopped, ["A"], 1),
                ("arrays", "its paragraph moved to section 2", "ok", ["A", "B"], 0),  # still in the document
                ("a data source", "its paragraph removed", "ok", ["A"], 0),
                ("a data source", "its paragraph moved to section 2", stopped, ["A"], 1)):  # out of its body
            with self.subTest(merge, edit=edit):
                doc = two_fields("MERGEFIELD A", "MERGEFIELD B")
                merging = Merging(lambda: edits[edit](doc))
                doc.mail_merge.field_merging_callback = merging
                self.assertEqual(outcome(lambda: merges[merge](doc)), result)
                doc.mail_merge.field_merging_callback = None
                self.assertEqual(merging.told, told)
                self.assertEqual(doc.range.fields.count, left)
                self.assertIn("other", doc.get_text())

    def test_regions_moved_removed_or_changed_before_their_turn(self):
        class Root(IMailMergeDataSourceRoot):
            """Hands out the rows; runs an edit when asked."""
            def __init__(self, edit):
                super().__init__()
                self.edit = edit

            def get_data_source(self, table_name):
                self.edit()
                return Rows([{"Id": "1"}, {"Id": "2"}])

        class AtFieldStartRemoval(Callback):
            def __init__(self, edit):
                self.edit, self.done = edit, False

            def node_removing(self, args):
                if not self.done and args.node.node_type == NodeType.FIELD_START:
                    self.done = True
                    self.edit()

        def region():
            """Section 1: "head"; the region's start; its field Id; "mid"; its
            end and "end" after it; "tail". Section 2: "other"."""
            doc = Document()
            builder = DocumentBuilder(doc)
            builder.writeln("head")
            builder.insert_field("MERGEFIELD TableStart:Rows")
            builder.writeln()
            builder.insert_field("MERGEFIELD Id")
            builder.writeln()
            builder.writeln("mid")
            builder.insert_field("MERGEFIELD TableEnd:Rows")
            builder.writeln("end")
            builder.write("tail")
            builder.insert_break(BreakType.SECTION_BREAK_NEW_PAGE)
            builder.write("other")
            return doc

        paragraph = lambda doc, i: doc.first_section.body.paragraphs[i]
        table_end = lambda doc: [f for f in doc.range.fields if "TableEnd" in f.get_field_code()][0]
        moves = {
            "a paragraph moved out of the region":
                lambda doc: doc.first_section.body.append_child(paragraph(doc, 3)),
            "its first paragraph removed": lambda doc: paragraph(doc, 1).remove(),
            "its end renamed": lambda doc: setattr(table_end(doc).as_field_merge_field(), "field_name", "TableEnd:X"),
            "the end's FieldEnd moved to section 2":
                lambda doc: doc.last_section.body.first_paragraph.append_child(table_end(doc).end),
        }
        field = lambda code: "\x13MERGEFIELD %s\x14\x15" % code
        start, id_, end = field("TableStart:Rows"), field("Id"), field("TableEnd:Rows") + "end"
        for label, when, what, paragraphs in (
                # the edit, when it runs (at the region's turn or at a removal), what stops, the paragraphs left
                ("a paragraph moved out of the region", "turn", "region",
                 ["head", start, id_, end, "tail", "mid", "other"]),
                ("a paragraph moved out of the region", "removal", "region's paragraph",
                 ["head", start, end, "tail", "mid", "other"]),
                ("its first paragraph removed", "turn", "region", ["head", id_, "mid", end, "tail", "other"]),
                ("its end renamed", "turn", "region",
                 ["head", start, id_, "mid", field('"TableEnd:X"') + "end", "tail", "other"]),
                # in the first copy, whose start has gone
                ("the end's FieldEnd moved to section 2", "field start removal", "merge field",
                 ["head", "", id_, "mid", "\x13MERGEFIELD TableEnd:Rows\x14end", "tail", "other\x15"])):
            with self.subTest(label, when=when):
                doc = region()
                move = lambda: moves[label](doc)
                if when == "removal":
                    doc.node_changing_callback = AtFirstRemoval(lambda args: move())
                elif when == "field start removal":
                    doc.node_changing_callback = AtFieldStartRemoval(move)
                root = Root(move if when == "turn" else lambda: None)
                self.assertEqual(outcome(lambda: doc.mail_merge.execute_with_regions(root)), moved_message(what))
                doc.node_changing_callback = None
                self.assertEqual(doc.get_text().split("\r"), paragraphs + [""])


class OtherThreadTest(support.NetSide):
    """Thread 1's builder edit waits inside its first node_inserted callback
    until thread 2 has emptied the document; events order the two, no timing."""

    def run_against_emptying(self, edit):
        doc = Document()
        builder = DocumentBuilder(doc)
        builder.writeln("seed")
        inside, emptied = threading.Event(), threading.Event()
        waited, results = [], []

        class Pause(Callback):
            def node_inserted(self, args):
                if threading.current_thread() is writer and not inside.is_set():
                    inside.set()
                    waited.append(emptied.wait(WAIT))

        def write():
            results.append(outcome(lambda: edit(builder)))

        def empty():
            try:
                if inside.wait(WAIT):
                    doc.remove_all_children()
            finally:
                emptied.set()

        doc.node_changing_callback = Pause()
        try:
            writer = threading.Thread(target=write)
            emptier = threading.Thread(target=empty)
            writer.start()
            emptier.start()
            writer.join(3 * WAIT)
            emptier.join(3 * WAIT)
            self.assertFalse(writer.is_alive() or emptier.is_alive(), "a thread hangs")
        finally:
            doc.node_changing_callback = None
        self.assertEqual(waited, [True], "the emptying thread ran while the callback waited")
        builder.writeln("after")  # the builder finds a place again
        self.assertEqual(doc.get_text().count("after"), 1)
        return results[0]

    def test_the_builder_edit_fails_cleanly(self):
        cursor_gone = CHANGED + "The paragraph at the builder's cursor was moved or removed while a callback ran."
        table_gone = CHANGED + "The table that the builder is in was moved or removed while a callback ran."

        def table_cell(b):
            b.start_table()  # waits there
            b.insert_cell()

        for label, edit, expected in (
                ("write with a break", lambda b: b.write("a\nb"), cursor_gone),
                ("writeln", lambda b: b.writeln("x"), cursor_gone),
                ("insert_paragraph", lambda b: b.insert_paragraph(), cursor_gone),
                ("section break", lambda b: b.insert_break(BreakType.SECTION_BREAK_NEW_PAGE), cursor_gone),
                ("table cell", table_cell, table_gone)):
            with self.subTest(label):
                self.assertEqual(self.run_against_emptying(edit), expected)


if __name__ == "__main__":
    unittest.main()
