"""Long sibling lists: children stay in order, with their links and indexes,
through edits at either end and in the middle of lists long enough to be
kept in many pieces."""
import unittest

import support
from test_classes import chain

from ardvel.inkmere import Document, DocumentBuilder, NodeType, Paragraph, Run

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


if __name__ == "__main__":
    unittest.main()
