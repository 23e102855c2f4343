"""Long sibling lists and the live collections over them: children stay in
order, with their links and indexes, through edits at either end and in the
middle of lists long enough to be kept in many pieces; a collection keeps
its place and count across every edit, its own or made any other way (a
node's own removal, the parent's insertions, the builder, a callback's
edits meanwhile), and the collections of one root share what they keep."""
import unittest

import support
from test_classes import chain

from ardvel.inkmere import (Comment, Document, DocumentBuilder, INodeChangingCallback, NodeType, Paragraph, Run,
                            Section)

LONG = 300  # children: several of the pieces a parent keeps them in


def body_of(count):
    """A document whose body has paragraphs "0" .. "count-1", and the body."""
    doc = Document()
    builder = DocumentBuilder(doc)
    for i in range(count):
        builder.write(str(i))
        if i + 1 < count:
            builder.writeln()
    return doc, doc.first_section.body


def paragraph(doc, text):
    p = Paragraph(doc)
    p.append_child(Run(doc, text))
    return p


def nth(body, index):
    """A child of the body found by its links, not through a collection."""
    node = body.first_child
    for _ in range(index):
        node = node.next_sibling
    return node


def descendants(node, node_type):
    """The descendants of a type in document order, found by their links."""
    found, child = [], node.first_child
    while child is not None:
        if node_type == NodeType.ANY or child.node_type == node_type:
            found.append(child)
        if child.is_composite:
            found.extend(descendants(child.as_composite_node(), node_type))
        child = child.next_sibling
    return found


def texts(nodes):
    return [n.get_text().rstrip("\r") for n in nodes]


class SiblingListTest(support.NetSide):
    def check_list(self, body, expected):
        forward = chain(body)
        self.assertEqual(texts(forward), expected)
        self.assertEqual(body.count, len(expected))
        self.assertEqual(list(body), forward)
        # Indexes and the collection's positions, asked out of order: the
        # collection walks from the last node it reached, the way document
        # order says.
        children = body.get_child_nodes(NodeType.ANY, False)
        order = list(range(0, len(forward), 7)) + list(range(len(forward) - 1, -1, -5))
        self.assertEqual([body.index_of(forward[i]) for i in order], order)
        self.assertEqual([children.index_of(forward[i]) for i in order], order)
        self.assertEqual([texts([children[i]])[0] for i in order], [expected[i] for i in order])

    def test_edits_anywhere_in_a_long_list(self):
        def at_front(doc, body, model, n):
            for i in range(n):
                body.prepend_child(paragraph(doc, "f%d" % i))
                model.insert(0, "f%d" % i)

        def before_one_node(doc, body, model, n):
            # Many insertions at one place: the pieces there are split again and again.
            ref = body.first_child.next_sibling.next_sibling
            at = model.index(texts([ref])[0])
            for i in range(n):
                body.insert_before(paragraph(doc, "b%d" % i), ref)
                model.insert(at + i, "b%d" % i)

        def after_one_node(doc, body, model, n):
            ref = body.last_child.previous_sibling
            at = model.index(texts([ref])[0]) + 1
            for i in range(n):
                body.insert_after(paragraph(doc, "a%d" % i), ref)
                model.insert(at, "a%d" % i)

        def remove_front(doc, body, model, n):
            for _ in range(n):
                body.first_child.remove()
                del model[0]

        def remove_back(doc, body, model, n):
            for _ in range(n):
                body.remove_child(body.last_child)
                del model[-1]

        def remove_every_other(doc, body, model, n):
            node = body.first_child
            while node is not None and node.next_sibling is not None:
                gone = node.next_sibling
                node = gone.next_sibling
                model.remove(texts([gone])[0])
                gone.remove()

        def move_back_to_front(doc, body, model, n):
            for _ in range(n):
                body.prepend_child(body.last_child)
                model.insert(0, model.pop())

        cases = (
            ("at the front", (at_front,)),
            ("before one node", (before_one_node,)),
            ("after one node", (after_one_node,)),
            ("from the front", (remove_front,)),
            ("from the back", (remove_back,)),
            ("every other one", (remove_every_other,)),
            ("the last to the front", (move_back_to_front,)),
            ("grown at one place, then emptied from the front", (before_one_node, remove_front)),
            ("thinned out, then grown at the front", (remove_every_other, at_front, move_back_to_front)),
        )
        for label, edits in cases:
            with self.subTest(label):
                doc, body = body_of(LONG)
                model = [str(i) for i in range(LONG)]
                for edit in edits:
                    edit(doc, body, model, 3000 if edit is before_one_node else LONG // 2)
                    self.check_list(body, model)

    def test_emptied_and_filled_again(self):
        doc, body = body_of(LONG)
        for _ in range(LONG):
            body.first_child.remove()
        self.assertIsNone(body.first_child)
        self.assertIsNone(body.last_child)
        self.assertEqual(body.count, 0)
        for i in range(LONG):
            body.append_child(paragraph(doc, str(i)))
        self.check_list(body, [str(i) for i in range(LONG)])


class Editing(INodeChangingCallback):
    """Does something once, when told that a paragraph went in or out (or,
    early, that it goes)."""

    def __init__(self, edit, early=False):
        self.edit, self.early = edit, early

    def run(self, args, early):
        if self.edit is not None and early == self.early and args.node.node_type == NodeType.PARAGRAPH:
            edit, self.edit = self.edit, None
            edit()

    def node_inserting(self, args):
        self.run(args, True)

    def node_inserted(self, args):
        self.run(args, False)

    def node_removing(self, args):
        self.run(args, True)

    def node_removed(self, args):
        self.run(args, False)


class LiveCollectionTest(support.NetSide):
    def check_same(self, collection, fresh):
        """The held collection answers as a new one does: count, positions
        (the first walks from the place it kept), each index and membership."""
        nodes = list(fresh)
        self.assertEqual(collection.count, len(nodes))
        self.assertEqual([collection.index_of(n) for n in reversed(nodes)], list(range(len(nodes)))[::-1])
        self.assertEqual([collection[i] for i in range(len(nodes))], nodes)
        self.assertTrue(all(collection.contains(n) for n in nodes))

    def test_kept_across_edits(self):
        def callback_adds(doc, body, collection):
            doc.node_changing_callback = Editing(lambda: body.prepend_child(paragraph(doc, "cb")))

        def callback_removes(doc, body, collection):
            doc.node_changing_callback = Editing(lambda: body.last_child.remove())

        def in_new_section(doc, body, collection):
            section = Section(doc)
            doc.append_child(section)
            section.ensure_minimum()

        def callback_reads(early):
            # A read of the collection (before the place of the edit) in the
            # middle of the collection's own edit.
            def setup(doc, body, collection):
                doc.node_changing_callback = Editing(lambda: collection[3], early)
            return setup

        def builder_writes(at):
            def edit(doc, body, collection):
                builder = DocumentBuilder(doc)
                builder.move_to_paragraph(at, 0)
                builder.writeln("new")
            return edit

        def moved_with_a_comment(doc, body, collection):
            # The paragraph takes paragraphs of the deep view with it.
            comment = Comment(doc)
            comment.set_text("note")
            nth(body, LONG - 3).as_paragraph().append_child(comment)
            body.prepend_child(nth(body, LONG - 3))

        def reads(index):
            # The place the view keeps: where the edit takes a node away.
            def setup(doc, body, collection):
                collection[index if index >= 0 else collection.count + index]
            return setup

        def reached_in_a_comment(doc, body, collection):
            # A deep view reaches a paragraph of a comment of paragraph 20
            # (after 20 itself); the others do not list it.
            comment = Comment(doc)
            comment.set_text("note")
            nth(body, 20).as_paragraph().append_child(comment)
            collection.index_of(comment.first_paragraph)

        def moved_to_another_document(doc, body, collection):
            other = Document()
            other.first_section.body.prepend_child(other.import_node(nth(body, 20), True))
            nth(body, 20).remove()

        def moved_into_a_comment(doc, body, collection):
            comment = Comment(doc)
            nth(body, 5).as_paragraph().append_child(comment)
            comment.append_child(nth(body, 20))

        # Each case: what is set up before the edit (a callback, a place to
        # keep), the edit, and the index of the place it keeps (20 unless
        # given).
        cases = (
            ("the first it reached, removed by itself", reads(0), lambda doc, body, c: body.first_child.remove(), 0),
            ("the last it reached, removed by the body", reads(-1),
             lambda doc, body, c: body.remove_child(body.last_child), LONG - 1),
            ("the one it reached, removed with its parent", reached_in_a_comment,
             lambda doc, body, c: nth(body, 20).remove()),
            ("the one it reached, moved to another document", None, moved_to_another_document),
            ("the one it reached, moved to the end", None, lambda doc, body, c: body.append_child(nth(body, 20))),
            ("the one it reached, moved to the front", None, lambda doc, body, c: body.prepend_child(nth(body, 20))),
            ("the one it reached, moved into a comment before it", None, moved_into_a_comment),
            ("the first it reached, moved into a comment after it", reads(0),
             lambda doc, body, c: nth(body, 3).as_paragraph().append_child(Comment(doc)) or
             nth(body, 3).last_child.append_child(body.first_child), 0),
            ("the one it reached, replaced", None,
             lambda doc, body, c: body.insert_before(paragraph(doc, "new"), nth(body, 20)) or nth(body, 21).remove()),
            ("the ones around it removed by the body", None,
             lambda doc, body, c: [body.remove_child(nth(body, i)) for i in (21, 20, 19)]),
            ("all removed by the body", None, lambda doc, body, c: body.remove_all_children()),
            ("where it last read, removed by itself", None, lambda doc, body, c: nth(body, 20).remove()),
            ("the first, removed by itself", None, lambda doc, body, c: body.first_child.remove()),
            ("the last, removed by the body", None, lambda doc, body, c: body.remove_child(body.last_child)),
            ("appended by the body", None, lambda doc, body, c: body.append_child(paragraph(doc, "new"))),
            ("inserted by the body before where it last read", None,
             lambda doc, body, c: body.insert_before(paragraph(doc, "new"), nth(body, 20))),
            ("inserted by the body after where it last read", None,
             lambda doc, body, c: body.insert_after(paragraph(doc, "new"), nth(body, 20))),
            ("written by a builder at the front", None, builder_writes(0)),
            ("written by a builder where it last read", None, builder_writes(20)),
            ("written by a builder at the end", None, builder_writes(LONG - 1)),
            ("a paragraph with a comment moved to the front", None, moved_with_a_comment),
            ("a callback removes one while the body appends", callback_removes,
             lambda doc, body, c: body.append_child(paragraph(doc, "new"))),
            ("a callback adds one while a node removes itself", callback_adds,
             lambda doc, body, c: nth(body, 20).remove()),
            ("a run appended inside a paragraph", None,
             lambda doc, body, c: c[10].as_paragraph().append_child(Run(doc, "x"))),
            ("a paragraph added to a new section", None, in_new_section),
            ("inserted at the front", None, lambda doc, body, c: c.insert(0, paragraph(doc, "new"))),
            ("added at the end", None, lambda doc, body, c: c.add(paragraph(doc, "new"))),
            ("removed at the front", None, lambda doc, body, c: c.remove_at(0)),
            ("removed at the end", None, lambda doc, body, c: c.remove_at(c.count - 1)),
            ("removed where it last read", None, lambda doc, body, c: c.remove_at(20)),
            ("removed before where it last read", None, lambda doc, body, c: c.remove(nth(body, 5))),
            ("removed after where it last read", None, lambda doc, body, c: c.remove(nth(body, LONG - 5))),
            ("inserted before the body's first child", None,
             lambda doc, body, c: body.insert_before(paragraph(doc, "new"), body.first_child)),
            ("the last moved to the front", None, lambda doc, body, c: c.insert(0, c[c.count - 1])),
            ("a callback adds one while it inserts", callback_adds,
             lambda doc, body, c: c.insert(0, paragraph(doc, "new"))),
            ("a callback adds one while it removes", callback_adds, lambda doc, body, c: c.remove_at(0)),
            ("a callback removes one while it removes", callback_removes, lambda doc, body, c: c.remove_at(0)),
            ("a callback reads it before it removes", callback_reads(True),
             lambda doc, body, c: c.remove(nth(body, 10))),
            ("a callback reads it after it removed", callback_reads(False),
             lambda doc, body, c: c.remove(nth(body, 10))),
            ("a callback reads it before it inserts", callback_reads(True),
             lambda doc, body, c: c.insert(10, paragraph(doc, "new"))),
        )
        views = (
            ("paragraphs", lambda doc, body: body.paragraphs),
            ("children", lambda doc, body: body.get_child_nodes(NodeType.ANY, False)),
            ("deep paragraphs", lambda doc, body: body.get_child_nodes(NodeType.PARAGRAPH, True)),
        )
        for label, setup, edit, *kept in cases:
            reached = kept[0] if kept else 20
            for view, make in views:
                with self.subTest(label, view=view):
                    doc, body = body_of(LONG)
                    collection = make(doc, body)
                    self.assertEqual(collection.count, LONG)
                    collection[20]  # the place it keeps
                    if setup:
                        setup(doc, body, collection)
                    edit(doc, body, collection)
                    doc.node_changing_callback = None
                    # First beside the place it kept: one node off shows there.
                    nodes = list(make(doc, body))
                    beside = [i for i in range(reached - 1, reached + 2) if 0 <= i < len(nodes)]
                    self.assertEqual([collection[i] for i in beside], [nodes[i] for i in beside])
                    self.check_same(collection, make(doc, body))

    def test_deep_views_beside_what_goes(self):
        # A body of paragraphs of runs, some with a comment, and tables whose
        # cells hold paragraphs: a deep view of each type loses the node it
        # reached, alone or with its parent, and answers as a walk by links.
        def mixed():
            doc = Document()
            builder = DocumentBuilder(doc)
            for i in range(40):
                if i % 7 == 3:
                    builder.start_table()
                    for cell in range(2):
                        builder.insert_cell()
                        builder.write("t%d.%d" % (i, cell))
                    builder.end_row()
                    builder.end_table()
                builder.write("a%d" % i)
                builder.write("b%d" % i)
                if i % 3 == 1:
                    comment = Comment(doc)
                    comment.set_text("c%d" % i)
                    builder.current_paragraph.append_child(comment)
                builder.writeln()
            return doc, doc.first_section.body

        edits = (
            ("itself", lambda node: node.remove()),
            ("its parent", lambda node: node.parent_node.remove()),
            ("its grandparent", lambda node: node.parent_node.parent_node.remove()),
        )
        for node_type in (NodeType.RUN, NodeType.PARAGRAPH, NodeType.TABLE, NodeType.COMMENT, NodeType.ANY):
            for how, edit in edits:
                for where in ("first", "middle", "last"):
                    with self.subTest(node_type=node_type, how=how, where=where):
                        doc, body = mixed()
                        view = body.get_child_nodes(node_type, True)
                        count = view.count
                        at = {"first": 0, "middle": count // 2, "last": count - 1}[where]
                        target = view[at]
                        if how != "itself" and target.parent_node == body:
                            continue  # the view's root is not taken
                        if how == "its grandparent" and target.parent_node.parent_node == body:
                            continue
                        edit(target)
                        nodes = descendants(body, node_type)
                        beside = [i for i in range(at - 2, at + 2) if 0 <= i < len(nodes)]
                        self.assertEqual([view[i] for i in beside], [nodes[i] for i in beside])
                        self.check_same(view, nodes)

    def test_collections_of_one_root_share_their_place(self):
        # Two views of the body's paragraphs and a deep one, read at other
        # places between edits made around them: each answers as a walk does.
        doc, body = body_of(LONG)
        held = body.paragraphs
        deep = doc.get_child_nodes(NodeType.PARAGRAPH, True)
        for step in range(40):
            [body.prepend_child, body.append_child][step % 2](paragraph(doc, "n%d" % step))
            if step % 3 == 0:
                nth(body, step).remove()
            self.assertEqual(texts([held[LONG // 2 + step]]), texts([nth(body, LONG // 2 + step)]))
            self.assertEqual(body.paragraphs.count, body.count)
            self.assertEqual(texts([body.paragraphs[step]]), texts([nth(body, step)]))
            self.assertEqual(deep[body.count - 1 - step], nth(body, body.count - 1 - step))
        self.check_same(held, body.paragraphs)
        self.check_same(deep, doc.get_child_nodes(NodeType.PARAGRAPH, True))

    def test_deep_collection_across_nested_edits(self):
        # A paragraph that holds a comment holds paragraphs of the deep view:
        # moving it changes the view by more than one node.
        doc, body = body_of(LONG)
        deep = doc.get_child_nodes(NodeType.PARAGRAPH, True)
        deep[30]
        comment = Comment(doc)
        comment.set_text("note")
        body.first_paragraph.append_child(comment)
        self.check_same(deep, doc.get_child_nodes(NodeType.PARAGRAPH, True))
        deep.remove(body.first_paragraph)
        self.check_same(deep, doc.get_child_nodes(NodeType.PARAGRAPH, True))
        deep.insert(0, comment.first_paragraph.clone(True))
        self.check_same(deep, doc.get_child_nodes(NodeType.PARAGRAPH, True))


if __name__ == "__main__":
    unittest.main()
