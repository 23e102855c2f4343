"""The bound classes, on the node tree and the builder: overload selection of
constructors and methods, the shared slots (equality and hashing decided by
.NET), properties of every value kind with their refusals, item access and
iteration of node collections, held collections and sibling links that
follow every edit, the cast helpers, the class converters and a .NET
exception raised by a constructor."""
import ctypes
import io
import os
import unittest

import support

import ardvel.inkmere as inkmere
from ardvel.inkmere import (Body, BreakType, CompositeNode, Document, DocumentBuilder, DocumentBuilderOptions,
                            Font, INodeChangingCallback, IWarningCallback, Node, NodeCollection, NodeList, NodeType,
                            Paragraph, ParagraphCollection, Run, Underline, WarningInfo, WarningInfoCollection)
import ardvel.tolvane as tolvane

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
_lib = ctypes.PyDLL(INTEROP)


_parse = ctypes.pythonapi.PyArg_ParseTupleAndKeywords
_parse.restype = ctypes.c_int


def parser_message(args, kwargs):
    """What this interpreter's argument parser says when args and kwargs are
    given to a constructor without parameters (the empty format)."""
    keywords = (ctypes.c_char_p * 1)(None)
    try:
        _parse(ctypes.py_object(tuple(args)), ctypes.py_object(dict(kwargs)), b"", keywords)
    except TypeError as e:
        return str(e)
    raise AssertionError("the parser accepted %r %r" % (args, kwargs))


def built():
    """A document of two paragraphs, "One" and "Two", each one run, and a
    builder over it at the start of the first run."""
    doc = Document()
    builder = DocumentBuilder(doc)
    builder.writeln("One")
    builder.write("Two")
    builder.move_to_document_start()
    return doc, builder


class ConstructorTest(unittest.TestCase):
    def test_overload_chosen_by_argument_types_and_keywords(self):
        doc = Document()
        options = DocumentBuilderOptions()
        # The constructors without a document make one of their own.
        for args, kwargs in (((), {}), ((options,), {}), ((), {"options": options})):
            with self.subTest(args=args, kwargs=kwargs):
                b = DocumentBuilder(*args, **kwargs)
                self.assertIs(type(b.document), Document)
                self.assertNotEqual(b.document, doc)
        for args, kwargs in (((doc,), {}), ((), {"doc": doc}), ((doc, options), {}),
                             ((doc,), {"options": options}), ((), {"options": options, "doc": doc})):
            with self.subTest(args=args, kwargs=kwargs):
                self.assertEqual(DocumentBuilder(*args, **kwargs).document, doc)

    def test_none_takes_the_first_overload_that_accepts_it(self):
        # (options) comes before (doc): a null options object, not a null document.
        b = DocumentBuilder(None)
        self.assertIs(type(b.document), Document)

    def test_objects_of_other_classes_are_taken_as_net_decides(self):
        # A Document parameter given a bound object of another class asks
        # .NET; each value twice, the second call deciding as the first.
        doc = built()[0]
        start = support.collected_handles()
        for make, accepted in ((lambda: doc.first_section.body.first_paragraph.document, True),
                               (lambda: Node._cast_to(doc).value, True),
                               (lambda: doc.first_section, False),
                               (lambda: inkmere.Section.__new__(inkmere.Section), False),
                               (lambda: doc.first_section.body.paragraphs.to_array(), False),
                               (lambda: Node._cast_to(doc), False)):
            value = make()
            name = type(value).__module__ + "." + type(value).__name__
            for _ in range(2):
                with self.subTest(value=name):
                    if accepted:
                        self.assertEqual(DocumentBuilder(value).document, doc)
                        continue
                    with self.assertRaises(TypeError) as caught:
                        DocumentBuilder(value)
                    self.assertEqual(caught.exception.args[0][1:],
                                     ["can't build DocumentBuilderOptions value from '%s'" % name,
                                      "can't build Document value from '%s'" % name,
                                      "can't build Document value from '%s'" % name])
            del value
        self.assertEqual(support.collected_handles(), start)

    def test_every_overload_failing_gives_the_list_of_their_messages(self):
        with self.assertRaises(TypeError) as caught:
            DocumentBuilder(1)
        self.assertIs(type(caught.exception), TypeError)
        self.assertEqual(len(caught.exception.args), 1)
        messages = caught.exception.args[0]
        self.assertIs(type(messages), list)
        self.assertEqual(messages, [parser_message((1,), {}),
                                    "can't build DocumentBuilderOptions value from 'int'",
                                    "can't build Document value from 'int'",
                                    "can't build Document value from 'int'"])
        with self.assertRaises(TypeError) as caught:
            DocumentBuilder(docs=Document())
        messages = caught.exception.args[0]
        self.assertEqual(len(messages), 4)
        self.assertEqual(messages[0], parser_message((), {"docs": 1}))

    def test_one_constructor_raises_its_own_error(self):
        with self.assertRaises(TypeError) as caught:
            Body(1)
        self.assertEqual(caught.exception.args, ("can't build DocumentBase value from 'int'",))
        for args, kwargs in (((1,), {}), ((), {"design_mode": True}), ((None, None), {})):
            with self.subTest(args=args, kwargs=kwargs):
                with self.assertRaises(TypeError) as caught:
                    DocumentBuilderOptions(*args, **kwargs)
                self.assertEqual(caught.exception.args, (parser_message(args, kwargs),))

    def test_a_class_without_constructor(self):
        for cls in (NodeList, WarningInfo, Node, CompositeNode, NodeCollection):
            with self.subTest(cls.__name__):
                before = support.collected_handles()
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(caught.exception.args, ("type has no available constructor",))
                self.assertEqual(support.collected_handles(), before)
        self.assertIs(type(NodeList.__new__(NodeList)), NodeList)

    def test_init_again_binds_the_new_object_and_releases_the_old(self):
        doc = Document()
        b = DocumentBuilder()
        before = support.collected_handles()
        b.__init__(doc)
        self.assertEqual(support.collected_handles(), before)
        self.assertEqual(b.document, doc)
        b.__init__()
        self.assertNotEqual(b.document, doc)
        self.assertEqual(support.collected_handles(), before)

    def test_net_exception_in_a_constructor(self):
        before = support.collected_handles()
        with self.assertRaises(RuntimeError) as caught:
            Document("/nonexistent")
        self.assertRegex(str(caught.exception), r"^Proxy error\(System\.[\w.]+\): .*/nonexistent")
        self.assertEqual(support.collected_handles(), before)

    def test_unbound_instance_passes_a_null_handle(self):
        unbound = Document.__new__(Document)
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\("):
            unbound.get_text()
        # As an argument it converts to a null handle, which .NET refuses.
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System\.ArgumentNullException\)"):
            DocumentBuilder(unbound)

    def test_bytes_buffer_is_released_after_failed_attempts(self):
        b = DocumentBuilder()
        data = bytearray(b"image")
        # (image_bytes, width, height) acquires the buffer, then fails on height.
        with self.assertRaises(TypeError) as caught:
            b.insert_image(data, 1.0, "tall")
        self.assertIn("numeric argument expected, got 'str'", caught.exception.args[0])
        data.extend(b"more")  # BufferError while an export is held
        b.insert_image(data)
        data.extend(b"more")


class MethodTest(unittest.TestCase):
    def test_keyword_errors(self):
        b = DocumentBuilder()
        with self.assertRaises(TypeError) as caught:
            b.write(txt="x")  # one overload: the parser's message
        self.assertIsInstance(caught.exception.args[0], str)
        self.assertIn("'text'", caught.exception.args[0])
        with self.assertRaises(TypeError) as caught:
            b.writeln(text="x", extra=1)  # two overloads: one message each
        self.assertEqual(len(caught.exception.args[0]), 2)
        b.writeln(text="kw")
        self.assertEqual(b.document.get_text(), "kw\r\r")

    def test_overloads_by_value_kind_and_static_method(self):
        doc, b = built()
        body = doc.first_section.body
        self.assertEqual(body.get_ancestor(NodeType.SECTION), doc.first_section)
        self.assertEqual(body.get_ancestor(inkmere.Section), doc.first_section)
        self.assertIs(type(body.get_ancestor(Document)), CompositeNode)
        self.assertEqual(Node.node_type_to_string(NodeType.RUN), "Run")
        self.assertEqual(b.current_node.node_type_to_string(NodeType.PARAGRAPH), "Paragraph")


class SharedSlotsTest(unittest.TestCase):
    def test_equality_and_hash_come_from_net(self):
        doc, b = built()
        first, again = doc.first_section, doc.first_section
        self.assertIsNot(first, again)
        self.assertTrue(first == again)
        self.assertFalse(first != again)
        self.assertEqual(hash(first), hash(again))
        other = b.current_paragraph
        self.assertFalse(first == other)
        self.assertTrue(first != other)
        # Different Python types, one .NET object.
        self.assertTrue(other.parent_node.parent_node == first)

    def test_a_net_hash_of_minus_one_becomes_minus_two(self):
        set_hash = _lib.standin_set_hash
        set_hash.argtypes, set_hash.restype = [ctypes.c_void_p, ctypes.c_int32], ctypes.c_int
        doc = Document()
        handle = ctypes.c_void_p.from_address(id(doc) + 2 * ctypes.sizeof(ctypes.c_void_p)).value
        for net, python in ((-1, -2), (-2, -2), (7, 7)):
            with self.subTest(net=net):
                self.assertEqual(set_hash(handle, net), 1)
                self.assertEqual(hash(doc), python)

    def test_orderings_are_refused_and_other_objects_are_unequal(self):
        doc = Document()
        for op in ("__lt__", "__le__", "__gt__", "__ge__"):
            with self.subTest(op):
                self.assertIs(getattr(doc, op)(doc), NotImplemented)
        with self.assertRaises(TypeError):
            doc < doc
        with self.assertRaises(TypeError):
            doc >= Document()
        self.assertFalse(doc == 1)
        self.assertTrue(doc != 1)
        self.assertIs(doc.__eq__(object()), NotImplemented)

    def test_repr_is_the_net_text(self):
        doc, b = built()
        self.assertEqual(repr(doc), "Ardvel.Inkmere.Document")
        self.assertEqual(str(b.current_node), "Ardvel.Inkmere.Run")


class Warnings(IWarningCallback):
    def warning(self, info):
        pass


class PropertyTest(unittest.TestCase):
    def test_round_trip_per_value_kind(self):
        doc, b = built()
        font = b.font
        other = Document()
        impl = Warnings()
        cases = [  # (object, property, value, expected type)
            (b, "bold", True, bool), (b, "bold", False, bool),
            (font, "scaling", 150, int), (font, "scaling", -2 ** 31, int),
            (font, "size", 12.5, float), (font, "name", "Arial", str), (font, "name", "\u00e9\U0001f600", str),
            (b, "underline", Underline.DOUBLE, Underline), (b, "document", other, Document),
        ]
        for obj, name, value, kind in cases:
            with self.subTest(name=name, value=value):
                setattr(obj, name, value)
                got = getattr(obj, name)
                self.assertIs(type(got), kind)
                self.assertEqual(got, value)
        font.size = 11  # an int for a double
        self.assertEqual((font.size, type(font.size)), (11.0, float))
        self.assertEqual(b.underline, int(Underline.DOUBLE))
        doc.warning_callback = impl
        self.assertIs(doc.warning_callback, impl)  # a Python implementation comes back itself
        collection = WarningInfoCollection()
        doc.warning_callback = collection
        self.assertIs(type(doc.warning_callback), IWarningCallback)  # a .NET one as the interface
        for obj, name in ((doc, "warning_callback"), (b, "document")):
            setattr(obj, name, None)
            self.assertIsNone(getattr(obj, name))

    def test_refused_values_leave_the_property_unchanged(self):
        doc, b = built()
        run = b.current_node
        font = b.font
        b.bold, b.underline, font.scaling, font.size, font.name = True, Underline.SINGLE, 100, 10.0, "Serif"
        cases = [
            (b, "bold", 1, TypeError, "can't build bool from 'int'"),
            (b, "bold", None, TypeError, "can't build bool from 'NoneType'"),
            (b, "underline", 1, TypeError, "can't build Underline value from 'int'"),
            (b, "underline", NodeType.RUN, TypeError, "can't build Underline value from 'NodeType'"),
            (b, "underline", None, TypeError, "can't build Underline value from 'NoneType'"),
            (font, "scaling", True, TypeError, "integer argument expected, got 'bool'"),
            (font, "scaling", 1.5, TypeError, "integer argument expected, got 'float'"),
            (font, "scaling", 2 ** 31, OverflowError, None),
            (font, "size", "x", TypeError, "numeric argument expected, got 'str'"),
            (font, "name", 5, TypeError, "can't build String from 'int'"),
            (b, "document", run, TypeError, "can't build Document value from 'ardvel.inkmere.Node'"),
            (doc, "warning_callback", doc, TypeError,
             "can't build IWarningCallback value from 'ardvel.inkmere.Document'"),
            (doc, "warning_callback", 5, TypeError, "can't build IWarningCallback value from 'int'"),
        ]
        for obj, name, value, error, text in cases:
            with self.subTest(name=name, value=value):
                before = getattr(obj, name)
                with self.assertRaises(error) as caught:
                    setattr(obj, name, value)
                if text is not None:
                    self.assertEqual(caught.exception.args, (text,))
                after = getattr(obj, name)
                self.assertTrue(after is before or after == before, (before, after))

    def test_deletion_and_read_only_properties(self):
        doc, b = built()
        for obj, name in ((b, "bold"), (b, "underline"), (b, "document"), (b.font, "name")):
            with self.subTest(name):
                with self.assertRaises(AttributeError) as caught:
                    delattr(obj, name)
                self.assertEqual(str(caught.exception), "'%s' object does not support deletion of '%s' property"
                                 % (type(obj).__module__ + "." + type(obj).__name__, name))
        with self.assertRaises(AttributeError) as caught:
            del b.bold
        self.assertEqual(str(caught.exception),
                         "'ardvel.inkmere.DocumentBuilder' object does not support deletion of 'bold' property")
        for obj, name in ((b, "is_at_start_of_paragraph"), (b, "current_node"), (b, "font"), (doc, "node_type"),
                          (doc, "first_section")):
            with self.subTest(name):
                with self.assertRaises(AttributeError):
                    setattr(obj, name, getattr(obj, name))

    def test_results_are_of_the_declared_class(self):
        doc, b = built()
        node = b.current_node  # the .NET object is a run
        self.assertIs(type(node), Node)
        self.assertIs(type(b.current_paragraph), Paragraph)
        self.assertIs(type(node.parent_node), CompositeNode)
        self.assertIs(type(b.font), Font)
        self.assertIs(type(doc.node_type), NodeType)
        self.assertEqual(doc.node_type, NodeType.DOCUMENT)
        b.move_to_document_end()
        self.assertIsNone(b.current_node)  # at the end of a paragraph: no node
        self.assertIsNone(b.font.style)


class ItemAccessTest(unittest.TestCase):
    def setUp(self):
        self.doc, self.builder = built()
        self.nodes = self.doc.get_child_nodes(NodeType.PARAGRAPH, True)

    def test_index_reaches_net_unchanged(self):
        nodes = self.nodes
        self.assertIs(type(nodes[0]), Node)
        self.assertEqual(nodes[0], self.builder.current_paragraph)
        self.assertEqual(nodes[1].get_text(), "Two\r")
        for index in (2, -1, -2, -2 ** 31, 2 ** 31 - 1):  # negative indexes are not counted from the end
            with self.subTest(index):
                with self.assertRaises(IndexError) as caught:
                    nodes[index]
                self.assertEqual(caught.exception.args, ("list index out of range",))
        for index in (2 ** 31, -2 ** 31 - 1, 2 ** 62):
            with self.subTest(index):
                with self.assertRaises(OverflowError) as caught:
                    nodes[index]
                self.assertEqual(caught.exception.args, ("the index (%d) is out of the INT32 range" % index,))

    def test_no_length_slices_or_assignment(self):
        nodes = self.nodes
        with self.assertRaises(TypeError):
            len(nodes)
        with self.assertRaises(TypeError):
            nodes[0:1]
        with self.assertRaises(TypeError):
            nodes[0] = nodes[1]
        with self.assertRaises(TypeError):
            del nodes[0]
        self.assertTrue(self.builder.current_paragraph in nodes)  # through iteration and .NET equality
        self.assertFalse(self.builder.current_node in nodes)

    def test_collection_item_is_its_element_class_but_iteration_yields_node(self):
        paragraphs = self.doc.first_section.body.paragraphs
        self.assertIs(type(paragraphs), ParagraphCollection)
        self.assertIs(type(paragraphs[1]), Paragraph)
        items = list(paragraphs)
        self.assertEqual([type(p) for p in items], [Node, Node])
        self.assertEqual(items[1], paragraphs[1])

    def test_iteration_yields_node_in_order(self):
        body = self.doc.first_section.body
        for iterable in (body, self.nodes, body.first_paragraph):
            with self.subTest(type(iterable).__name__):
                items = list(iterable)
                self.assertTrue(items)
                self.assertEqual({type(n) for n in items}, {Node})
        self.assertEqual([n.get_text() for n in body], ["One\r", "Two\r"])
        self.assertEqual([n.node_type for n in self.doc], [NodeType.SECTION])
        it = iter(body)
        self.assertIs(iter(it), it)
        next(it), next(it)
        with self.assertRaises(StopIteration):
            next(it)


def chain(node):
    """The children of a composite node as its sibling links give them; the
    links back give them too."""
    forward, child = [], node.first_child
    while child is not None:
        forward.append(child)
        child = child.next_sibling
    backward, child = [], node.last_child
    while child is not None:
        backward.append(child)
        child = child.previous_sibling
    assert backward[::-1] == forward, (forward, backward)
    return forward


class LiveCollectionTest(unittest.TestCase):
    def setUp(self):
        self.doc = Document()
        self.builder = DocumentBuilder(self.doc)
        for text in "abcd":
            self.builder.writeln(text)
        self.body = self.doc.first_section.body

    def test_held_collections_and_links_follow_every_edit(self):
        doc, body, builder = self.doc, self.body, self.builder
        paragraphs = body.paragraphs
        children = body.get_child_nodes(NodeType.ANY, False)
        deep = doc.get_child_nodes(NodeType.PARAGRAPH, True)

        def second():
            return body.first_child.next_sibling

        def move_into_middle():
            builder.move_to(second())
            builder.writeln("m")

        edits = (
            ("writeln at the end", lambda: builder.writeln("e")),
            ("insert before the first", lambda: body.insert_before(Paragraph(doc), body.first_child)),
            ("insert after the second", lambda: body.insert_after(Paragraph(doc), second())),
            ("remove one in the middle", lambda: second().next_sibling.remove()),
            ("move the last to the front", lambda: body.prepend_child(body.last_child)),
            ("add to the collection", lambda: paragraphs.add(Paragraph(doc))),
            ("insert into the collection", lambda: paragraphs.insert(1, Paragraph(doc))),
            ("remove from the collection", lambda: paragraphs.remove_at(2)),
            ("writeln in the middle", move_into_middle),
            ("section break", lambda: builder.insert_break(BreakType.SECTION_BREAK_NEW_PAGE)),
            ("remove every child", body.remove_all_children),
        )
        for label, edit in edits:
            edit()
            with self.subTest(label):
                expected = chain(body)
                self.assertEqual([body.index_of(n) for n in expected], list(range(len(expected))))
                every = [p for section in chain(doc) for p in chain(section.as_section().body)]
                for collection, nodes in ((paragraphs, expected), (children, expected), (deep, every)):
                    self.assertEqual([collection[i] for i in range(collection.count)], nodes)
                    self.assertEqual(list(collection), nodes)
                    self.assertEqual([collection.index_of(n) for n in nodes], list(range(len(nodes))))
        self.assertEqual(paragraphs.count, 0)
        self.assertGreater(deep.count, 0)

    def test_a_callback_sees_the_edit_it_is_told_of(self):
        paragraphs = self.body.paragraphs
        seen = []

        class Watch(INodeChangingCallback):
            def node_inserting(self, args):
                seen.append(("inserting", paragraphs.count, args.node in paragraphs))

            def node_inserted(self, args):
                seen.append(("inserted", paragraphs.count, paragraphs[paragraphs.count - 1] == args.node))

            def node_removing(self, args):
                seen.append(("removing", paragraphs.count, args.node in paragraphs))

            def node_removed(self, args):
                seen.append(("removed", paragraphs.count, args.node in paragraphs))

        count = paragraphs.count
        self.doc.node_changing_callback = Watch()
        self.body.append_child(Paragraph(self.doc))
        self.body.last_child.remove()
        self.doc.node_changing_callback = None
        self.assertEqual(seen, [("inserting", count, False), ("inserted", count + 1, True),
                                ("removing", count + 1, True), ("removed", count, False)])


class CastTest(unittest.TestCase):
    def setUp(self):
        self.doc, self.builder = built()
        self.node = self.builder.current_node  # a Node over a run

    def cast(self, result):
        return result.success, result.status, type(result.value)

    def test_cast_to_and_cast_as(self):
        node = self.node
        ok = Run._cast_to(node)
        self.assertEqual(self.cast(ok), (True, 1, Run))
        self.assertEqual(ok.value, node)
        self.assertEqual(ok.value.text, "One")
        self.assertIs(type(node), Node)  # the argument keeps its own type and handle
        self.assertEqual(node.get_text(), "One")
        self.assertEqual(self.cast(Run._cast_as(node)), (True, 1, Run))
        failed = (False, 0, type(None))
        for result in (Paragraph._cast_to(node), Paragraph._cast_as(node), Run._cast_to(object()),
                       Run._cast_as(None), Run._cast_as(5), Run._cast_to(Warnings())):
            self.assertEqual(self.cast(result), failed)
        # A null reference is cast by .NET: (Run)null succeeds with None.
        self.assertEqual(self.cast(Run._cast_to(None)), (True, 1, type(None)))
        self.assertEqual(self.cast(node._cast_from(node)), failed)
        self.assertEqual(self.cast(self.doc._cast_from(None)), failed)

    def test_is_assignable(self):
        node = self.node
        for cls, obj, expected in ((Run, node, True), (Node, node, True), (Paragraph, node, False),
                                   (Run, None, False), (Run, 5, False), (Document, self.doc, True),
                                   (CompositeNode, self.doc, True), (Run, self.doc, False)):
            with self.subTest(cls=cls.__name__, obj=type(obj).__name__):
                self.assertIs(cls._is_assignable(obj), expected)

    def test_reinterpret_obj(self):
        self.assertIsNone(Run._reinterpret_obj(None))
        for value, name in ((5, "int"), (self.node, "ardvel.inkmere.Node"), (Run, "type")):
            with self.subTest(name):
                with self.assertRaises(TypeError) as caught:
                    Run._reinterpret_obj(value)
                self.assertEqual(str(caught.exception),
                                 "_reinterpret_obj() expects a .Net Object argument, got a %s object" % name)

    def test_type_helpers(self):
        self.assertIs(type(Run._type_of()), tolvane.Type)
        self.assertIs(type(self.node.get_type()), tolvane.Type)
        self.assertIs(Run._mirvex_asserttp(), True)
        self.assertIs(self.node._mirvex_asserttp(), True)

    def test_as_casts(self):
        node = self.node
        run = node.as_run()
        self.assertIs(type(run), Run)
        self.assertEqual(run, node)
        self.assertIsNone(node.as_paragraph())
        paragraph = node.parent_node.as_paragraph()
        self.assertIs(type(paragraph), Paragraph)
        self.assertEqual(paragraph, self.builder.current_paragraph)
        self.assertIs(type(self.doc.as_document()), Document)
        self.assertIsNone(self.doc.as_section())


class ConverterTest(unittest.TestCase):
    def test_foreign_wrapper_is_accepted_when_net_agrees(self):
        doc, b = built()
        paragraph = b.current_paragraph
        top = paragraph.parent_node.parent_node.parent_node  # a CompositeNode over the document
        self.assertIs(type(top), CompositeNode)
        self.assertEqual(Body(top).document, doc)
        self.assertEqual(DocumentBuilder(doc=top.as_document()).document, doc)
        self.assertEqual(Run(top, "x").text, "x")

    def test_foreign_wrapper_refused_by_net(self):
        doc, b = built()
        cases = ((lambda: Body(b.current_paragraph), "can't build DocumentBase value from 'ardvel.inkmere.Paragraph'"),
                 (lambda: Body(b.current_node.as_run()), "can't build DocumentBase value from 'ardvel.inkmere.Run'"),
                 (lambda: b.insert_node(b), "can't build Node value from 'ardvel.inkmere.DocumentBuilder'"))
        for call, text in cases:
            with self.subTest(text):
                with self.assertRaises(TypeError) as caught:
                    call()
                self.assertEqual(caught.exception.args, (text,))
        with self.assertRaises(TypeError) as caught:
            DocumentBuilder(b.current_paragraph)
        self.assertEqual(caught.exception.args[0][2],
                         "can't build Document value from 'ardvel.inkmere.Paragraph'")

    def test_which_refusals_ask_net(self):
        # An instance of an unrelated bound class is refused by the class
        # hierarchy; one behind a base class's wrapper, and every instance
        # once any has been reinterpreted as a bound class, is .NET's to
        # judge. A child process: reinterpretation is remembered for good.
        code = """
            import ctypes, json
            import ardvel.inkmere as m
            lib = ctypes.PyDLL(%r)
            lib.standin_last_member.restype = ctypes.c_char_p
            lib.standin_new_handle_to.argtypes = [ctypes.c_void_p]
            lib.standin_new_handle_to.restype = ctypes.c_void_p
            lib.standin_ref_to_imported_type.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p]
            lib.standin_ref_to_imported_type.restype = ctypes.py_object
            doc = m.Document()
            b = m.DocumentBuilder(doc)
            paragraph = b.current_paragraph
            body = paragraph.parent_node

            def asked(call):
                b.bold  # asks nothing of another class
                try:
                    outcome = type(call()).__name__
                except TypeError as e:
                    outcome = e.args[0]
                return [lib.standin_last_member().decode(), outcome]

            out = [asked(lambda: m.Body(paragraph)), asked(lambda: m.Body(body)),
                   asked(lambda: m.DocumentBuilder(paragraph))]
            inline = ctypes.c_void_p.from_address(id(doc) + 2 * ctypes.sizeof(ctypes.c_void_p)).value
            net_doc = lib.standin_ref_to_imported_type(b"ardvel.tolvane", b"Object", 0, lib.standin_new_handle_to(inline))
            as_run = m.Run._reinterpret_obj(net_doc)
            out += [asked(lambda: m.Body(as_run)), asked(lambda: m.Body(paragraph))]
            print("RESULT " + json.dumps(out))
        """ % INTEROP
        out = support.child_result(self, support.run_python(code))
        refused = "can't build %s value from 'ardvel.inkmere.%s'"
        messages = out[2][1]
        self.assertEqual(messages[1:3], [refused % ("DocumentBuilderOptions", "Paragraph"),
                                         refused % ("Document", "Paragraph")])
        self.assertEqual([out[0], out[1], out[2][0], out[3], out[4]], [
            ["DocumentBuilder::get_Bold", refused % ("DocumentBase", "Paragraph")],
            ["DocumentBase::btp_IsAssignable", refused % ("DocumentBase", "CompositeNode")],
            "DocumentBuilder::get_Bold",
            ["Body::ctor_000_Body", "Body"],
            ["DocumentBase::btp_IsAssignable", refused % ("DocumentBase", "Paragraph")]])

    def test_stream_result_and_argument(self):
        doc, b = built()
        stream = io.BytesIO()
        doc.save(stream, inkmere.SaveFormat.TEXT)
        stream.seek(0)
        self.assertEqual(Document(stream=stream).get_text(), doc.get_text())
        with self.assertRaises(TypeError) as caught:
            doc.save(b"x", inkmere.SaveFormat.TEXT)
        self.assertIn("can't build Stream from 'bytes'", caught.exception.args[0])


if __name__ == "__main__":
    unittest.main()


class StaticClassTest(unittest.TestCase):
    """Classes with static members only: static properties read from .NET on
    every access, static methods with overloads, the static-class helpers."""

    def test_static_properties(self):
        from ardvel.inkmere import BuildVersionInfo, ControlChar
        cases = (("CELL_CHAR", "\x07"), ("PARAGRAPH_BREAK_CHAR", "\r"), ("DEFAULT_TEXT_INPUT_CHAR", "\u2002"),
                 ("CR_LF", "\r\n"), ("LF", "\n"), ("NON_BREAKING_SPACE", "\xa0"))
        for name, value in cases:
            with self.subTest(name):
                self.assertEqual(getattr(ControlChar, name), value)
                self.assertIsInstance(vars(ControlChar)[name], inkmere._FieldDescrType)
        # Readable through an (unbound) instance as well; never assignable.
        self.assertEqual(ControlChar.__new__(ControlChar).CR, "\r")
        with self.assertRaises(TypeError):
            ControlChar.CR = "x"
        self.assertEqual(BuildVersionInfo.version, "26.10.0.0")
        self.assertNotIn("set_version", vars(BuildVersionInfo))

    def test_static_methods_dispatch_their_overloads(self):
        from ardvel.inkmere import ConvertUtil
        self.assertEqual(ConvertUtil.point_to_pixel(72), 96.0)
        self.assertEqual(ConvertUtil.point_to_pixel(points=72, resolution=300), 300.0)
        self.assertEqual(ConvertUtil.pixel_to_new_dpi(100, 96, 192), 200)
        self.assertEqual(ConvertUtil.inch_to_point(inches=2), 144.0)
        with self.assertRaises(TypeError) as caught:
            ConvertUtil.point_to_pixel(1, 2, 3)
        self.assertIsInstance(caught.exception.args[0], list)
        self.assertEqual(len(caught.exception.args[0]), 2)
        with self.assertRaises(TypeError) as caught:
            ConvertUtil.inch_to_point("2")
        self.assertEqual(str(caught.exception), "numeric argument expected, got 'str'")

    def test_static_class_helpers(self):
        from ardvel.inkmere import ControlChar, ConvertUtil
        failed = ControlChar._cast_to(None)
        for cls in (ControlChar, ConvertUtil):
            with self.subTest(cls.__name__):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "type has no available constructor")
                self.assertIsInstance(cls._type_of(), tolvane.Type)
                for x in (None, 1, Document()):
                    self.assertEqual(cls._cast_to(x), failed)
                    self.assertEqual(cls._cast_as(x), failed)
                    self.assertIs(cls._is_assignable(x), False)
                with self.assertRaises(TypeError) as caught:
                    cls._reinterpret_obj(5)
                self.assertEqual(str(caught.exception),
                                 "cannot convert from  'int' to 'ardvel.inkmere.%s'" % cls.__name__)
                self.assertIs(cls._mirvex_asserttp(), True)

    def test_failed_static_class(self):
        # A static property of a class whose table failed raises on every
        # read; the helpers that do not check still answer.
        code = (
            "import ardvel.inkmere as m\n"
            "for _ in range(2):\n"
            "    try:\n"
            "        m.ControlChar.CR\n"
            "    except TypeError as e:\n"
            "        print('CR', e)\n"
            "print('cast', m.ControlChar._cast_to(1).success, m.ControlChar._is_assignable(1))\n")
        wrapper = "WrpNs_Ardvel.WrpNs_Inkmere.WrpCs_ControlC_8AA6C971"
        result = support.run_python(code, env=support.child_env(INKMERE_STANDIN_MISSING=wrapper + "::getsa_Cr"))
        self.assertEqual(result.returncode, 0, result)
        lines = result.stdout.splitlines()
        self.assertEqual(len([l for l in lines if l.startswith("CR While initializing the host for the '%s " % wrapper)
                              and "Method 'getsa_Cr' not found" in l]), 2, result)
        self.assertIn("cast False False", lines)
