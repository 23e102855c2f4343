"""Comments with their replies, the marks of commented text and editable
ranges, over the stand-in's document model. Every test ends with the .NET
side back where it started."""
import datetime
import unittest

import support

import ardvel.inkmere as m
from ardvel.inkmere import (Comment, CommentCollection, CommentRangeEnd, CommentRangeStart, Document, DocumentBuilder,
                            EditableRange, EditableRangeEnd, EditableRangeStart, EditorType, NodeType, Paragraph, Run,
                            SaveFormat, StoryType)
from test_root_model import ModelTest, proxy

WHEN = datetime.datetime(2024, 5, 6, 7, 8, 9)


def commented():
    """"Hello " [big] " world" in one paragraph, the brackets the marks of a
    comment by Ann that sits at the end of the paragraph."""
    doc = Document()
    paragraph = doc.first_section.body.first_paragraph
    comment = Comment(doc, "Ann", "A", WHEN)
    comment.set_text("Look")
    for node in (Run(doc, "Hello "), CommentRangeStart(doc, comment.id), Run(doc, "big"),
                 CommentRangeEnd(doc, comment.id), Run(doc, " world"), comment):
        paragraph.append_child(node)
    return doc, paragraph, comment


class CommentTest(ModelTest):
    def test_construction_by_overload(self):
        doc = Document()
        plain = Comment(doc)
        self.assertIs(type(plain), Comment)
        self.assertEqual((plain.author, plain.node_type, plain.story_type), ("", NodeType.COMMENT, StoryType.COMMENTS))
        signed = Comment(doc, "Ann", "A", WHEN)
        self.assertEqual((signed.author, signed.initial, signed.date_time), ("Ann", "A", WHEN))
        with self.assertRaises(TypeError) as caught:
            Comment(doc, "Author")
        self.assertEqual(caught.exception.args[0], [
            support.parser_message(["doc"], (doc, "Author")),
            support.parser_message(["doc", "author", "initial", "date_time"], (doc, "Author"))])
        with self.assertRaises(TypeError) as caught:
            Comment(5)
        self.assertEqual(caught.exception.args[0][0], "can't build DocumentBase value from 'int'")
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
            Comment(None)

    def test_properties_and_their_refusals(self):
        comment = Comment(Document())
        comment.date_time = datetime.date(2024, 1, 2)  # midnight of that day
        self.assertEqual(comment.date_time, datetime.datetime(2024, 1, 2))
        with self.assertRaises(TypeError) as caught:
            comment.date_time = "today"
        self.assertEqual(str(caught.exception), "can't build DateTime from 'str'")
        comment.done = True
        comment.initial = None  # a null string
        self.assertEqual((comment.done, comment.initial), (True, None))
        for name in ("id", "initial", "date_time", "author", "done", "parent_id"):
            with self.subTest(name):
                with self.assertRaises(AttributeError) as caught:
                    delattr(comment, name)
                self.assertEqual(str(caught.exception), "'ardvel.inkmere.Comment' object does not support deletion "
                                                        "of '%s' property" % name)
        with self.assertRaises(AttributeError):
            comment.replies = None
        with self.assertRaises(TypeError) as caught:
            comment.accept(object())
        self.assertEqual(str(caught.exception), "can't build DocumentVisitor value from 'object'")

    def test_replies_follow_their_comment(self):
        doc, paragraph, comment = commented()
        first = comment.add_reply("Bob", "B", WHEN, "Sure")
        second = comment.add_reply(author="Cy", initial="C", date_time=WHEN, text="No")
        self.assertIs(type(first), Comment)
        self.assertEqual((first.parent_id, first.ancestor.id, first.get_text()), (comment.id, comment.id, "Sure\r"))
        self.assertNotEqual(first.id, comment.id)
        self.assertIsNone(comment.ancestor)
        # The replies sit after the comment, in the order they were added.
        kinds = [n.node_type for n in paragraph]
        self.assertEqual(kinds[-3:], [NodeType.COMMENT] * 3)
        self.assertEqual(doc.get_child_nodes(NodeType.COMMENT, True).count, 3)
        replies = comment.replies
        self.assertIs(type(replies), CommentCollection)
        self.assertIsNot(comment.replies, replies)  # a new wrapper each time
        self.assertEqual([r.author for r in (replies[0], replies[1])], ["Bob", "Cy"])
        self.assertEqual([type(r) for r in replies], [m.Node, m.Node])  # iteration yields nodes
        self.assertCollectionIndexing(replies, 2, Comment)
        self.assertEqual(first.replies.count, 0)
        comment.remove_reply(first)
        self.assertEqual((replies.count, replies[0].author), (1, "Cy"))
        comment.remove_reply(comment)  # not a reply of its own: left alone
        comment.remove_all_replies()
        self.assertEqual((replies.count, doc.get_child_nodes(NodeType.COMMENT, True).count), (0, 1))

    def test_a_new_id_is_one_more_than_the_largest_in_the_document(self):
        doc = Document()
        paragraph = doc.first_section.body.first_paragraph
        a, b = Comment(doc), Comment(doc)  # neither in the document yet
        self.assertEqual((a.id, b.id), (0, 0))
        placed = Paragraph(doc)
        inner = Comment(doc)
        placed.append_child(inner)
        copy = [None]

        def set_id(comment, value):
            return lambda: setattr(comment, "id", value)

        def clone_of(comment, value):
            def step():
                copy[0] = comment.clone(True).as_comment()
                copy[0].id = value
            return step

        steps = [
            ("one placed", lambda: paragraph.append_child(a), 1),
            ("an id set", set_id(a, 10), 11),
            ("the largest lowered", set_id(a, 4), 5),
            ("a negative id", set_id(a, -3), 0),
            ("another placed", lambda: paragraph.append_child(b), 1),
            ("an id set outside the document", set_id(inner, 20), 1),
            ("placed with its paragraph", lambda: doc.first_section.body.append_child(placed), 21),
            ("a copy with a larger id, outside", clone_of(inner, 30), 21),
            ("the copy placed", lambda: paragraph.append_child(copy[0]), 31),
            ("the largest removed", lambda: copy[0].remove(), 21),
            ("the paragraph of the next removed", placed.remove, 1),
            ("a reply", lambda: b.add_reply("Bob", "B", WHEN, "Sure"), 2),
        ]
        for what, step, expected in steps:
            with self.subTest(what):
                step()
                self.assertEqual(Comment(doc).id, expected)
        # A copy of the document goes by its own comments.
        clone = doc.clone()
        self.assertEqual(Comment(clone).id, 2)
        inner.id = 40
        clone.first_section.body.append_child(clone.import_node(placed, True))
        self.assertEqual((Comment(clone).id, Comment(doc).id), (41, 2))

    def test_reply_refusals(self):
        doc, _, comment = commented()
        with self.assertRaises(TypeError) as caught:
            comment.remove_reply(5)
        self.assertEqual(str(caught.exception), "can't build Comment value from 'int'")
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
            comment.remove_reply(None)
        with self.assertRaisesRegex(RuntimeError, proxy("System.InvalidOperationException")):
            Comment(doc).add_reply("Bob", "B", WHEN, "Sure")  # not in a document yet
        with self.assertRaises(TypeError) as caught:
            comment.add_reply("Bob", "B", "now", "Sure")
        self.assertEqual(str(caught.exception), "can't build DateTime from 'str'")
        self.assertEqual(comment.replies.count, 0)

    def test_marks_of_commented_text(self):
        doc, paragraph, comment = commented()
        start = paragraph.get_child(NodeType.COMMENT_RANGE_START, 0, False)
        end = paragraph.get_child(NodeType.COMMENT_RANGE_END, 0, False)
        self.assertEqual([n.node_type for n in paragraph][:5], [NodeType.RUN, NodeType.COMMENT_RANGE_START,
                                                                 NodeType.RUN, NodeType.COMMENT_RANGE_END,
                                                                 NodeType.RUN])
        self.assertEqual((start.node_type, end.node_type), (NodeType.COMMENT_RANGE_START, NodeType.COMMENT_RANGE_END))
        mark = CommentRangeStart(doc=doc, id=7)
        mark.id = 8
        self.assertEqual((mark.id, type(mark), CommentRangeEnd(doc, 9).id), (8, CommentRangeStart, 9))
        for cls, value, kind in ((CommentRangeStart, 1.5, "float"), (CommentRangeEnd, True, "bool")):
            with self.subTest(cls.__name__):
                with self.assertRaises(TypeError) as caught:
                    cls(doc, value)
                self.assertEqual(str(caught.exception), "integer argument expected, got '%s'" % kind)
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
            CommentRangeEnd(None, 1)
        with self.assertRaises(AttributeError) as caught:
            del mark.id
        self.assertEqual(str(caught.exception),
                         "'ardvel.inkmere.CommentRangeStart' object does not support deletion of 'id' property")
        self.assertEqual(doc.get_text(), "Hello big worldLook\r\r")
        # The comment's paragraph is part of the commented one, not a line of its own.
        self.assertEqual(doc.to_string(SaveFormat.TEXT), "Hello big worldLook\r")

    def test_classes_without_constructor(self):
        for cls in (CommentCollection, EditableRange, EditableRangeStart, EditableRangeEnd):
            with self.subTest(cls.__name__):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "type has no available constructor")


class EditableRangeTest(ModelTest):
    def test_a_range_between_its_marks(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        builder.write("fixed ")
        start = builder.start_editable_range()
        builder.write("free")
        end = builder.end_editable_range()
        rng = start.editable_range
        self.assertIs(type(rng), EditableRange)
        self.assertEqual((rng.id, rng.editable_range_start.id, end.editable_range_start.id), (start.id,) * 3)
        self.assertIs(type(rng.editable_range_end), EditableRangeEnd)
        self.assertEqual((rng.editable_range_end.id, rng.editor_group, rng.single_user), (end.id,
                                                                                         EditorType.UNSPECIFIED, ""))
        rng.single_user = "ann@example.com"
        rng.editor_group = EditorType.EVERYONE
        del rng
        # What was set belongs to the range, not to one wrapper of it.
        again = start.editable_range
        self.assertEqual((again.single_user, again.editor_group), ("ann@example.com", EditorType.EVERYONE))
        self.assertIs(again.editor_group, EditorType.EVERYONE)
        again.remove()
        self.assertEqual([n.node_type for n in doc.first_section.body.first_paragraph], [NodeType.RUN] * 2)
        self.assertEqual(doc.get_text(), "fixed free\r")
        self.assertIsNone(end.editable_range_start)

    def test_refusals(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        rng = builder.start_editable_range().editable_range
        self.assertIsNone(rng.editable_range_end)  # not ended yet
        with self.assertRaises(TypeError) as caught:
            rng.editor_group = 1
        self.assertEqual(str(caught.exception), "can't build EditorType value from 'int'")
        for name in ("single_user", "editor_group"):
            with self.subTest(name):
                with self.assertRaises(AttributeError) as caught:
                    delattr(rng, name)
                self.assertEqual(str(caught.exception), "'ardvel.inkmere.EditableRange' object does not support "
                                                        "deletion of '%s' property" % name)
        with self.assertRaises(AttributeError):
            rng.id = 3
        with self.assertRaises(TypeError) as caught:
            rng.editable_range_start.accept(5)
        self.assertEqual(str(caught.exception), "can't build DocumentVisitor value from 'int'")


if __name__ == "__main__":
    unittest.main()
