"""The node tree from Python: documents opened with the overloads' refusals,
result typing and the 33 casts of Node, ancestors and children with their
converters' texts, a .NET visitor driven over the tree by accept, node
selection into a NodeList, and nodes imported into another document. Every
test ends with the .NET side back where it started."""
import ctypes
import io
import os
import pathlib
import tempfile
import unittest

import support

from ardvel.inkmere import (Body, CompositeNode, Document, DocumentBase, DocumentBuilder, DocumentVisitor,
                            HeaderFooterType, ImportFormatMode, ImportFormatOptions, Node, NodeImporter, NodeList,
                            NodeType, Paragraph, Run, SaveFormat, VisitorAction)

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
_lib = ctypes.PyDLL(INTEROP)
_lib.standin_last_member.restype = ctypes.c_char_p
_lib.standin_new_visitor.restype = ctypes.c_void_p
_lib.standin_new_visitor.argtypes = (ctypes.c_char_p, ctypes.c_char_p)
_lib.standin_visitor_log.restype = ctypes.c_char_p
_lib.standin_visitor_log.argtypes = (ctypes.c_void_p,)
_lib.standin_ref_to_imported_type.restype = ctypes.py_object
_lib.standin_ref_to_imported_type.argtypes = (ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int32, ctypes.c_void_p)

INDEX_RANGE = "the index (%zi) is out of the INT32 range"

# Every cast of Node and the class it gives.
CASTS = ("composite_node", "sub_document", "office_math", "comment_range_end", "comment_range_start",
         "building_block", "glossary_document", "structured_document_tag_range_end",
         "structured_document_tag_range_start", "structured_document_tag", "smart_tag", "special_char", "form_field",
         "field_end", "field_separator", "field_start", "run", "footnote", "comment", "shape", "group_shape",
         "editable_range_end", "editable_range_start", "bookmark_end", "bookmark_start", "paragraph", "cell", "row",
         "table", "header_footer", "section", "body", "document")


def last_member():
    return _lib.standin_last_member().decode()


class Visitor:
    """A .NET visitor of the stand-in and the wrapper that Python holds of it."""

    def __init__(self, skip_at=None, stop_at=None):
        self.handle = _lib.standin_new_visitor(skip_at and skip_at.encode(), stop_at and stop_at.encode())
        # The wrapper takes the handle over.
        self.wrapper = _lib.standin_ref_to_imported_type(b"ardvel.inkmere", b"DocumentVisitor", 0, self.handle)

    def log(self):
        text = _lib.standin_visitor_log(self.handle).decode()
        return text.split(",") if text else []


def built():
    """A document: a primary header "Head", then the paragraphs "One" (a run
    inside a bookmark "b") and "Two"."""
    doc = Document()
    builder = DocumentBuilder(doc)
    builder.move_to_header_footer(HeaderFooterType.HEADER_PRIMARY)
    builder.write("Head")
    builder.move_to_document_end()
    builder.start_bookmark("b")
    builder.write("One")
    builder.end_bookmark("b")
    builder.writeln()
    builder.write("Two")
    return doc


def pre_order(doc):
    node = doc
    while node is not None:
        yield node
        node = node.next_pre_order(doc)


class DocumentOverloadTest(support.NetSide):
    def test_arguments_that_no_overload_takes(self):
        with tempfile.TemporaryDirectory() as folder:
            name = os.path.join(folder, "in.txt")
            with open(name, "w") as f:
                f.write("x")
            too_many = support.parser_message([], (None,))
            cases = ((pathlib.Path(name), type(pathlib.Path(name)).__name__), (b"in.txt", "bytes"))
            for value, type_name in cases:
                with self.subTest(type_name), self.assertRaises(TypeError) as caught:
                    Document(value)
                self.assertEqual(caught.exception.args[0], [
                    too_many, "can't build String from '%s'" % type_name, "can't build String from '%s'" % type_name,
                    "can't build Stream from '%s'" % type_name, "can't build Stream from '%s'" % type_name])
            with open(name) as text_mode, self.assertRaises(TypeError) as caught:
                Document(text_mode)
            self.assertEqual(caught.exception.args[0][3], "can't build Stream from '_io.TextIOWrapper'")
            for mode, buffering in (("rb", -1), ("rb", 0)):
                with open(name, mode, buffering=buffering) as binary:
                    self.assertEqual(Document(binary).get_text(), "x\r")

    def test_save_with_none_takes_the_options_overload(self):
        with tempfile.TemporaryDirectory() as folder:
            name = os.path.join(folder, "out.txt")
            doc = built()
            doc.save(name, None)
            self.assertEqual(last_member(), "Document::call_002_Save")
            with open(name, "rb") as f:
                self.assertEqual(f.read(), doc.to_string(SaveFormat.TEXT).encode())


class TreeTest(support.NetSide):
    def test_results_are_typed_as_declared(self):
        doc = built()
        paragraph = doc.first_section.body.first_paragraph
        self.assertIs(type(paragraph.parent_node), CompositeNode)
        self.assertIs(type(paragraph.parent_node.as_body()), Body)
        self.assertIs(type(paragraph.document), DocumentBase)
        self.assertIs(type(paragraph.document.as_document()), Document)
        self.assertIs(type(paragraph.first_child), Node)
        self.assertIsNone(doc.parent_node)

    def test_every_cast_gives_its_class_or_none(self):
        doc = built()
        # The casts that succeed, by node type; every other cast gives None.
        own = {NodeType.DOCUMENT: ("composite_node", "document"), NodeType.SECTION: ("composite_node", "section"),
               NodeType.BODY: ("composite_node", "body"),
               NodeType.HEADER_FOOTER: ("composite_node", "header_footer"),
               NodeType.PARAGRAPH: ("composite_node", "paragraph"), NodeType.RUN: ("run",),
               NodeType.BOOKMARK_START: ("bookmark_start",), NodeType.BOOKMARK_END: ("bookmark_end",)}
        seen = set()
        for node in pre_order(doc):
            kind = node.node_type
            seen.add(kind)
            for cast in CASTS:
                with self.subTest(node=kind, cast=cast):
                    result = getattr(node, "as_" + cast)()
                    if cast in own[kind]:
                        self.assertEqual(type(result).__name__.lower(), cast.replace("_", ""))
                        self.assertEqual(result, node)
                    else:
                        self.assertIsNone(result)
        self.assertEqual(seen, set(own))

    def test_ancestors(self):
        doc = built()
        run = doc.first_section.body.first_paragraph.runs[0]
        body = doc.first_section.body
        for ancestor_type in (NodeType.BODY, Body):
            with self.subTest(ancestor_type):
                found = run.get_ancestor(ancestor_type)
                self.assertIs(type(found), CompositeNode)
                self.assertEqual(found, body)
        self.assertIsNone(run.get_ancestor(NodeType.CELL))
        with self.assertRaises(TypeError) as caught:
            run.get_ancestor(3)
        self.assertEqual(caught.exception.args[0], ["can't build Type value from 'int'",
                                                    "can't build NodeType value from 'int'"])

    def test_children_refusals(self):
        body = built().first_section.body
        for call in (lambda: body.append_child(5), lambda: body.insert_before(5, None),
                     lambda: body.index_of(5)):
            with self.assertRaises(TypeError) as caught:
                call()
            self.assertEqual(str(caught.exception), "can't build Node value from 'int'")
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\("):
            body.append_child(None)  # a null node reaches .NET
        self.assertEqual(last_member(), "CompositeNode::call_000_AppendChild")


class VisitorTest(support.NetSide):
    def test_accept_drives_the_visitor_over_the_tree(self):
        doc = built()
        visitor = Visitor()
        self.assertIs(doc.accept(visitor.wrapper), True)
        self.assertEqual(visitor.log(), [
            "VisitDocumentStart:Document", "VisitSectionStart:Section",
            "VisitHeaderFooterStart:HeaderFooter", "VisitParagraphStart:Paragraph", "VisitRun:Run",
            "VisitParagraphEnd:Paragraph", "VisitHeaderFooterEnd:HeaderFooter",
            "VisitBodyStart:Body", "VisitParagraphStart:Paragraph", "VisitBookmarkStart:BookmarkStart",
            "VisitRun:Run", "VisitBookmarkEnd:BookmarkEnd", "VisitParagraphEnd:Paragraph",
            "VisitParagraphStart:Paragraph", "VisitRun:Run", "VisitParagraphEnd:Paragraph", "VisitBodyEnd:Body",
            "VisitSectionEnd:Section", "VisitDocumentEnd:Document"])

    def test_skip_and_stop(self):
        body = built().first_section.body
        skipping = Visitor(skip_at="VisitParagraphStart")
        self.assertIs(body.accept(skipping.wrapper), True)
        self.assertEqual(skipping.log(), ["VisitBodyStart:Body", "VisitParagraphStart:Paragraph",
                                          "VisitParagraphStart:Paragraph", "VisitBodyEnd:Body"])
        stopping = Visitor(stop_at="VisitRun")
        self.assertIs(body.accept(stopping.wrapper), False)
        self.assertEqual(stopping.log(), ["VisitBodyStart:Body", "VisitParagraphStart:Paragraph",
                                          "VisitBookmarkStart:BookmarkStart", "VisitRun:Run"])
        paragraph = body.first_paragraph
        self.assertIs(paragraph.accept_start(stopping.wrapper), VisitorAction.CONTINUE)
        self.assertIs(paragraph.accept_end(stopping.wrapper), VisitorAction.CONTINUE)
        self.assertEqual(stopping.log()[-2:], ["VisitParagraphStart:Paragraph", "VisitParagraphEnd:Paragraph"])

    def test_visit_methods_called_from_python(self):
        doc = built()
        visitor = Visitor(stop_at="VisitParagraphEnd")
        paragraph = doc.first_section.body.first_paragraph
        run = paragraph.runs[0]
        self.assertIs(visitor.wrapper.visit_run(run), VisitorAction.CONTINUE)
        self.assertIs(visitor.wrapper.visit_paragraph_end(paragraph=paragraph), VisitorAction.STOP)
        self.assertIs(visitor.wrapper.visit_sub_document(None), VisitorAction.CONTINUE)
        self.assertEqual(visitor.log(), ["VisitRun:Run", "VisitParagraphEnd:Paragraph", "VisitSubDocument"])
        with self.assertRaises(TypeError) as caught:
            visitor.wrapper.visit_run(paragraph)
        self.assertEqual(str(caught.exception), "can't build Run value from 'ardvel.inkmere.Paragraph'")
        unbound = DocumentVisitor.__new__(DocumentVisitor)
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\("):
            unbound.visit_run(run)

    def test_a_visitor_that_comes_as_another_object_with_a_handle(self):
        doc = built()
        visitor = Visitor()
        other = _lib.standin_ref_to_imported_type(b"ardvel.inkmere._wrpgen._interop", b"_IDisposableWrapper", 0,
                                                  _lib.standin_new_visitor(None, None))
        self.assertIs(DocumentVisitor._is_assignable(visitor.wrapper), True)
        self.assertIs(DocumentVisitor._is_assignable(other), True)
        self.assertIs(DocumentVisitor._is_assignable(doc), False)
        self.assertIs(type(DocumentVisitor._cast_as(other).value), DocumentVisitor)
        self.assertIs(DocumentVisitor._cast_as(doc).success, False)
        # The converter takes any object whose handle .NET finds to be a visitor.
        self.assertIs(doc.first_section.body.last_paragraph.accept(other), True)

    def test_objects_that_are_no_visitor(self):
        doc = built()

        class Lookalike:
            def visit_document_start(self, doc):
                return VisitorAction.CONTINUE

        for value, name in ((object(), "object"), (Lookalike(), "Lookalike"), (doc, "ardvel.inkmere.Document")):
            for call in (doc.accept, doc.accept_start, doc.first_section.body.first_paragraph.runs[0].accept):
                with self.subTest(name=name, call=call.__name__), self.assertRaises(TypeError) as caught:
                    call(value)
                self.assertEqual(str(caught.exception), "can't build DocumentVisitor value from '%s'" % name)
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System\.ArgumentNullException\)"):
            doc.accept(None)
        with self.assertRaises(TypeError) as caught:
            DocumentVisitor()
        self.assertEqual(str(caught.exception), "type has no available constructor")
        with self.assertRaises(TypeError):
            type("Derived", (DocumentVisitor,), {})


class NodeListTest(support.NetSide):
    def test_selection_indexing_and_iteration(self):
        doc = built()
        paragraphs = doc.select_nodes("//Paragraph")
        self.assertIs(type(paragraphs), NodeList)
        self.assertEqual(paragraphs.count, 3)
        self.assertEqual([type(paragraphs[i]) for i in range(3)], [Node] * 3)
        self.assertEqual([n.get_text() for n in paragraphs], ["Head\r", "One\r", "Two\r"])
        self.assertEqual([type(p) for p in paragraphs.to_array()], [Node] * 3)
        self.assertIn(doc.first_section.body.last_paragraph, paragraphs)
        for index in (3, -1, -2 ** 31):
            with self.subTest(index), self.assertRaises(IndexError):
                paragraphs[index]
        with self.assertRaises(OverflowError) as caught:
            paragraphs[2 ** 31]
        self.assertEqual(str(caught.exception), INDEX_RANGE.replace("%zi", str(2 ** 31)))
        for call in (lambda: len(paragraphs), lambda: paragraphs[0:1]):
            with self.assertRaises(TypeError):
                call()
        self.assertEqual(doc.select_nodes("Run").count, 3)
        self.assertEqual(doc.first_section.body.select_nodes("*").count, 6)
        self.assertEqual(doc.select_nodes("//Table").count, 0)
        self.assertEqual(doc.select_single_node("//Run").get_text(), "Head")
        self.assertIsNone(doc.select_single_node("//Cell"))
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System\.ArgumentNullException\)"):
            doc.select_nodes(None)
        with self.assertRaises(TypeError) as caught:
            NodeList()
        self.assertEqual(str(caught.exception), "type has no available constructor")

    def test_a_list_follows_edits_of_the_tree(self):
        doc = built()
        runs = doc.select_nodes("//Run")
        doc.first_section.body.last_paragraph.remove()
        self.assertEqual([n.get_text() for n in runs], ["Head", "One"])


class ImporterTest(support.NetSide):
    def test_constructor_overloads(self):
        src, dst = built(), Document()
        NodeImporter(src, dst, ImportFormatMode.KEEP_SOURCE_FORMATTING)
        self.assertEqual(last_member(), "NodeImporter::ctor_000_NodeImporter")
        NodeImporter(src, dst, ImportFormatMode.USE_DESTINATION_STYLES, import_format_options=ImportFormatOptions())
        self.assertEqual(last_member(), "NodeImporter::ctor_001_NodeImporter")
        keywords = ("src_doc", "dst_doc", "import_format_mode")
        with self.assertRaises(TypeError) as caught:
            NodeImporter(src, dst)
        self.assertEqual(caught.exception.args[0], [
            support.parser_message(keywords, (src, dst)),
            support.parser_message(keywords + ("import_format_options",), (src, dst))])
        with self.assertRaises(TypeError) as caught:
            NodeImporter(src, dst, 1)
        self.assertEqual(caught.exception.args[0], ["can't build ImportFormatMode value from 'int'"] * 2)
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System\.ArgumentNullException\)"):
            NodeImporter(None, dst, ImportFormatMode.KEEP_SOURCE_FORMATTING)

    def test_import_node_copies_into_the_destination(self):
        src, dst = built(), Document()
        importer = NodeImporter(src, dst, ImportFormatMode.KEEP_SOURCE_FORMATTING)
        paragraph = src.first_section.body.last_paragraph
        copy = importer.import_node(paragraph, True)
        self.assertIs(type(copy), Node)
        self.assertEqual(copy.document, dst)
        self.assertIsNone(copy.parent_node)
        self.assertEqual(copy.get_text(), "Two\r")
        self.assertEqual(importer.import_node(paragraph, False).get_text(), "\r")
        dst.first_section.body.append_child(copy)
        self.assertEqual(dst.to_string(SaveFormat.TEXT), "\r\nTwo")
        self.assertEqual(paragraph.parent_node, src.first_section.body)  # the source keeps its node
        for node in (dst.first_section.body.first_paragraph, src):
            with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System\.ArgumentException\)"):
                importer.import_node(node, True)
        with self.assertRaises(TypeError) as caught:
            importer.import_node(paragraph, 1)
        self.assertEqual(str(caught.exception), "can't build bool from 'int'")


if __name__ == "__main__":
    unittest.main()
