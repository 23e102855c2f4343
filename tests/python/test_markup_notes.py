"""Footnotes, content controls with their list items and XML mapping, custom
XML parts and the content-control interface (its abstract members and the
dispatch entries 50 to 75 through which .NET reads and sets a Python
implementation), over the stand-in's document model. Every test ends with
the .NET side back where it started."""
import ctypes
import sys
import unittest

import api_catalogue
import support

from ardvel.inkmere import CompositeNode, Document, DocumentBuilder, Node, NodeCollection, NodeType, StoryType
from ardvel.inkmere.markup import (CustomPart, CustomPartCollection, CustomXmlPart, CustomXmlPartCollection, CustomXmlProperty, IStructuredDocumentTag,
                                   MarkupLevel, SdtAppearance, SdtListItem, SdtType, SmartTag, StructuredDocumentTag,
                                   StructuredDocumentTagCollection, XmlMapping)
from ardvel.inkmere.notes import (EndnotePosition, Footnote, FootnoteNumberingRule, FootnotePosition,
                                  FootnoteType)
from test_root_model import ModelTest, _lib

_lib.standin_call_sdt_dispatcher.argtypes = [ctypes.c_int32, ctypes.py_object, ctypes.c_int64, ctypes.c_char_p,
                                             ctypes.c_int32, ctypes.POINTER(ctypes.c_int64),
                                             ctypes.POINTER(ctypes.c_int32)]
_lib.standin_dispatch_count.restype = ctypes.c_int64

NAMESPACES = ("markup", "math", "notes")
DESCRIBED = [c for c in api_catalogue.CATALOGUE.classes if c.namespace.module in NAMESPACES and not c.partial]

CHILD = support.TYPE_OF_OUTCOME + r"""
import ardvel.inkmere as m
import ardvel.inkmere.markup, ardvel.inkmere.math, ardvel.inkmere.notes

def find(name):
    module, _, cls = name.rpartition(".")
    return getattr(sys.modules["ardvel.inkmere." + module], cls)

print("RESULT " + json.dumps({n: outcome(find(n)) for n in sys.argv[1:]}))
"""

ABSTRACT = "'%s' abstract property should be implemented in subclasses"


def drive(entry, impl, value=0, text=None, mode=0):
    """(status, result, slots) of dispatch entry `entry` on impl; a failed
    dispatcher raises the Python error it left."""
    result, slots = ctypes.c_int64(), ctypes.c_int32()
    status = _lib.standin_call_sdt_dispatcher(entry, impl, value, None if text is None else text.encode(), mode,
                                              ctypes.byref(result), ctypes.byref(slots))
    return status, result.value, slots.value


def with_footnote():
    doc = Document()
    builder = DocumentBuilder(doc)
    builder.write("Body text")
    note = builder.insert_footnote(FootnoteType.FOOTNOTE, "A note")
    return doc, builder, note


def with_tags():
    """Two plain-text content controls "first" and "second" in one paragraph."""
    doc = Document()
    builder = DocumentBuilder(doc)
    tags = []
    for name in ("first", "second"):
        sdt = builder.insert_structured_document_tag(SdtType.PLAIN_TEXT)
        sdt.tag, sdt.title = name, name.title()
        tags.append(sdt)
    return doc, tags


class BindOrderTest(unittest.TestCase):
    def test_every_class_asks_for_its_members_in_slot_order(self):
        names = ["%s.%s" % (c.namespace.module, c.name) for c in DESCRIBED]
        results, requests = support.run_logged(CHILD, names)
        for c in DESCRIBED:
            with self.subTest(c.name):
                self.assertIsNone(results["%s.%s" % (c.namespace.module, c.name)])
                self.assertEqual(support.asked(requests, c), c.members())
                self.assertEqual(len(c.members()), c.slots)

    def test_tables_spelled_as_the_library_does(self):
        by_name = {c.name: c for c in DESCRIBED}
        iface = by_name["IStructuredDocumentTag"].members()
        self.assertEqual(iface[:8], ["call_000_RemoveSelfOnly", "call_000_GetChildNodes", "get_IsMultiSection",
                                     "get_Node", "get_Id", "get_Tag", "set_Tag", "get_Title"])
        self.assertEqual(iface[22:], ["get_Color", "set_Color", "get_XmlMapping", "get_WordOpenXML", "btp_TypeOf",
                                      "btp_CastTo", "btp_CastAs", "btp_IsAssignable", "btp_GetType",
                                      "btp_GetTpExtraBind"])
        self.assertEqual(len(iface), 32)
        self.assertEqual(by_name["XmlMapping"].members()[:7], [
            "call_000_SetMapping", "call_000_Delete", "get_PrefixMappings", "get_XPath", "get_CustomXmlPart",
            "get_IsMapped", "get_StoreItemId"])
        self.assertEqual(by_name["CustomXmlPartCollection"].members()[:3],
                         ["ctor_000_CustomXmlPartCollection", "call_000_Add", "call_001_Add"])
        self.assertEqual([c.slots for c in (by_name["StructuredDocumentTag"], by_name["Footnote"],
                                            by_name["OfficeMath"], by_name["StructuredDocumentTagRangeStart"])],
                         [64, 17, 16, 37])

    def test_names(self):
        self.assertIn("xpath", dir(XmlMapping))
        self.assertIn("word_open_xml_minimal", dir(StructuredDocumentTag))
        # Own members shadow the base's.
        self.assertIsNot(Footnote.story_type, Footnote.__mro__[1].story_type)
        self.assertIsNot(StructuredDocumentTag.node_type, Node.node_type)


class ReadinessTest(unittest.TestCase):
    def test_a_failed_composite_node_chains_the_node_types(self):
        missing = "WrpCs_Composit_D09FE0DE::btp_IsAssignable"
        text = support.binding_text("WrpNs_Ardvel.WrpNs_Inkmere.WrpCs_Composit_D09FE0DE", "btp_IsAssignable")
        names = ["markup.StructuredDocumentTag", "markup.SmartTag", "math.OfficeMath", "notes.Footnote",
                 "markup.SdtListItem"]
        results, _ = support.run_logged(CHILD, names, missing)
        for name in names[:4]:
            with self.subTest(name):
                kind, message, cause = results[name]
                self.assertEqual((kind, message), ("TypeError", "one or more refereced type is not initialized"))
                self.assertEqual(cause[0], "TypeError")
                self.assertRegex(cause[1], "^" + text + "$")
        self.assertIsNone(results["markup.SdtListItem"])


class FootnoteTest(ModelTest):
    def test_inserted_footnote_is_found_as_a_node_with_its_text(self):
        doc, builder, note = with_footnote()
        self.assertIs(type(note), Footnote)
        found = doc.get_child_nodes(NodeType.FOOTNOTE, True)
        self.assertEqual(found.count, 1)
        again = found[0].as_footnote()
        self.assertEqual(again, note)
        self.assertEqual(again.first_paragraph.get_text().strip(), "A note")
        self.assertEqual((note.node_type, note.story_type, note.footnote_type, note.is_auto,
                          note.actual_reference_mark), (NodeType.FOOTNOTE, StoryType.FOOTNOTES,
                                                        FootnoteType.FOOTNOTE, True, "1"))
        # Iteration yields plain nodes.
        self.assertEqual([type(n) for n in note], [Node])
        end = builder.insert_footnote(FootnoteType.ENDNOTE, "Later", "*")
        self.assertEqual((end.story_type, end.is_auto, end.actual_reference_mark, end.reference_mark),
                         (StoryType.ENDNOTES, False, "*", "*"))
        del doc, builder, note, found, again, end

    def test_construction_and_refusals(self):
        doc = Document()
        note = Footnote(doc, FootnoteType.ENDNOTE)
        self.assertEqual(note.footnote_type, FootnoteType.ENDNOTE)
        with self.assertRaises(TypeError) as caught:
            Footnote(doc, 1)
        self.assertEqual(str(caught.exception), "can't build FootnoteType value from 'int'")
        with self.assertRaises(TypeError) as caught:
            note.is_auto = 1
        self.assertEqual(str(caught.exception), "can't build bool from 'int'")
        with self.assertRaises(AttributeError) as caught:
            del note.reference_mark
        self.assertEqual(str(caught.exception),
                         "'ardvel.inkmere.notes.Footnote' object does not support deletion of 'reference_mark' property")
        del doc, note


class ContentControlTest(ModelTest):
    def test_tags_are_found_by_tag_title_and_id(self):
        doc, tags = with_tags()
        found = doc.range.structured_document_tags
        self.assertIs(type(found), StructuredDocumentTagCollection)
        self.assertEqual(found.count, 2)
        by_tag = found.get_by_tag("second")
        self.assertIs(type(by_tag), IStructuredDocumentTag)
        self.assertNotIsInstance(by_tag, StructuredDocumentTag)
        self.assertEqual((by_tag.tag, by_tag.title, by_tag.sdt_type, by_tag.level),
                         ("second", "Second", SdtType.PLAIN_TEXT, MarkupLevel.INLINE))
        self.assertEqual(found.get_by_title("First").id, tags[0].id)
        self.assertEqual(found.get_by_id(tags[1].id).tag, "second")
        self.assertNotEqual(tags[0].id, tags[1].id)
        for missing in (found.get_by_tag("none"), found.get_by_title("None"), found.get_by_id(-5)):
            self.assertIsNone(missing)
        self.assertEqual([found[i].tag for i in range(2)], ["first", "second"])
        self.assertEqual([(type(t), t.tag) for t in found], [(IStructuredDocumentTag, "first"),
                                                             (IStructuredDocumentTag, "second")])
        for index in (2, -1):
            with self.assertRaises(IndexError):
                found[index]
        with self.assertRaises(OverflowError):
            found[2 ** 31]
        with self.assertRaises(TypeError):
            len(found)
        # The interface forwards to the tag it is bound to.
        by_tag.tag = None
        self.assertIsNone(tags[1].tag)
        with self.assertRaises(TypeError) as caught:
            by_tag.appearance = 1
        self.assertEqual(str(caught.exception), "can't build SdtAppearance value from 'int'")
        by_tag.appearance = SdtAppearance.HIDDEN
        self.assertEqual(tags[1].appearance, SdtAppearance.HIDDEN)
        self.assertIsInstance(by_tag.get_child_nodes(NodeType.RUN, True), NodeCollection)
        with self.assertRaises(AttributeError) as caught:
            del by_tag.tag
        self.assertEqual(str(caught.exception), "'ardvel.inkmere.markup.IStructuredDocumentTag' object does not "
                                                "support deletion of 'tag' property")
        found.remove_at(0)
        self.assertEqual(doc.range.structured_document_tags.count, 1)
        del doc, tags, found, by_tag, caught

    def test_list_items_and_their_overloads(self):
        doc, tags = with_tags()
        items = tags[0].list_items
        pair, single = SdtListItem("Shown", "kept"), SdtListItem("a")
        self.assertEqual((pair.display_text, pair.value, single.display_text, single.value),
                         ("Shown", "kept", "a", "a"))
        self.assertEqual(SdtListItem(value="v").value, "v")
        with self.assertRaises(TypeError) as caught:
            SdtListItem(display_text="only")
        self.assertEqual(len(caught.exception.args[0]), 2)
        items.add(pair)
        items.add(single)
        items.selected_value = single
        self.assertEqual((items.count, items[1].value, items.selected_value.value), (2, "a", "a"))
        self.assertEqual([i.display_text for i in items], ["Shown", "a"])
        with self.assertRaises(TypeError) as caught:
            items.add("x")
        self.assertEqual(str(caught.exception), "can't build SdtListItem value from 'str'")
        del doc, tags, items, pair, single, caught

    def test_xml_mapping_to_a_custom_xml_part(self):
        doc, tags = with_tags()
        parts = CustomXmlPartCollection()
        part = parts.add("store-1", "<root><name>Ann</name></root>")
        self.assertEqual((type(part), part.id, bytes(part.data)), (CustomXmlPart, "store-1",
                                                                 b"<root><name>Ann</name></root>"))
        mapping = tags[0].xml_mapping
        self.assertFalse(mapping.is_mapped)
        self.assertTrue(mapping.set_mapping(part, x_path="/root/name", prefix_mapping=""))
        with self.assertRaises(TypeError):
            mapping.set_mapping(part, xpath="/root/name", prefix_mapping="")
        again = doc.range.structured_document_tags.get_by_tag("first").xml_mapping
        self.assertEqual((again.is_mapped, again.xpath, again.store_item_id, again.custom_xml_part.id),
                         (True, "/root/name", "store-1", "store-1"))
        again.delete()
        self.assertFalse(mapping.is_mapped)
        del doc, tags, parts, part, mapping, again

    def test_construction_and_enumeration_values(self):
        doc = Document()
        sdt = StructuredDocumentTag(doc, SdtType.CHECKBOX, MarkupLevel.BLOCK)
        self.assertEqual((sdt.sdt_type, sdt.level, sdt.node_type), (SdtType.CHECKBOX, MarkupLevel.BLOCK,
                                                                    NodeType.STRUCTURED_DOCUMENT_TAG))
        with self.assertRaises(TypeError) as caught:
            StructuredDocumentTag(doc, 12, 1)
        self.assertEqual(str(caught.exception), "can't build SdtType value from 'int'")
        with self.assertRaises(TypeError) as caught:
            sdt.appearance = 1
        self.assertEqual(str(caught.exception), "can't build SdtAppearance value from 'int'")
        with self.assertRaises(AttributeError):
            del sdt.title
        del doc, sdt, caught


class CustomXmlTest(ModelTest):
    def test_parts_keep_data_and_schemas(self):
        parts = CustomXmlPartCollection()
        part = CustomXmlPart()
        part.id = "p"
        part.data = b"<a/>"
        part.schemas.add("urn:one")
        part.schemas.add("urn:two")
        parts.add(part)
        copy = parts.clone()
        self.assertEqual((copy.count, copy[0].id, bytes(copy[0].data), copy[0].schemas.count,
                          copy[0].schemas[1]), (1, "p", b"<a/>", 2, "urn:two"))
        schemas = part.schemas
        schemas[0] = None  # a null string
        self.assertEqual((schemas[0], schemas.index_of("urn:two")), ("", 1))
        schemas.remove(name="urn:two")
        self.assertEqual(schemas.count, 1)
        self.assertEqual(parts.get_by_id("p").id, "p")
        self.assertIsNone(parts.get_by_id("q"))
        self.assertEqual([p.id for p in parts], ["p"])
        with self.assertRaises(TypeError) as caught:
            parts.add("lonely")
        self.assertEqual(caught.exception.args[0][0], "can't build CustomXmlPart value from 'str'")
        del parts, part, copy, schemas, caught

    def test_a_refused_buffer_holds_nothing(self):
        part = CustomXmlPart()
        source = bytearray(b"abcdef")
        view = memoryview(source)[::2]
        with self.assertRaises(BufferError) as caught:
            part.data = view
        self.assertEqual(str(caught.exception), "can't get internal buffer")
        del caught
        view.release()
        source.extend(b"g")  # no export is left on it
        part.data = memoryview(source)
        self.assertEqual(bytes(part.data), b"abcdefg")
        del part


class OptionsAndPartsTest(ModelTest):
    def test_note_options_keep_their_values(self):
        doc = Document()
        options = doc.footnote_options
        self.assertEqual((options.position, options.start_number), (FootnotePosition.BOTTOM_OF_PAGE, 1))
        options.position = FootnotePosition.BENEATH_TEXT
        options.restart_rule = FootnoteNumberingRule.DEFAULT  # an alias of CONTINUOUS
        options.columns = 2
        again = doc.footnote_options
        self.assertEqual((again.position, again.restart_rule, again.columns),
                         (FootnotePosition.BENEATH_TEXT, FootnoteNumberingRule.CONTINUOUS, 2))
        endnotes = doc.endnote_options
        self.assertEqual(endnotes.position, EndnotePosition.END_OF_DOCUMENT)
        refusals = [("position", FootnotePosition.BOTTOM_OF_PAGE, "can't build EndnotePosition value from "
                                                                  "'FootnotePosition'"),
                    ("start_number", True, "integer argument expected, got 'bool'")]
        for name, value, text in refusals:
            with self.subTest(name):
                with self.assertRaises(TypeError) as caught:
                    setattr(endnotes, name, value)
                self.assertEqual(str(caught.exception), text)
        with self.assertRaises(AttributeError):
            del options.columns
        del doc, options, again, endnotes, caught

    def test_custom_parts(self):
        parts = CustomPartCollection()
        part = CustomPart()
        part.name, part.content_type, part.is_external, part.data = "/x.bin", "application/x", True, b"\x00\x01"
        parts.add(part)
        copy = parts.clone()
        self.assertEqual((copy.count, copy[0].name, copy[0].is_external, bytes(copy[0].data)),
                         (1, "/x.bin", True, b"\x00\x01"))
        parts[0] = CustomPart()
        self.assertEqual([p.name for p in parts], [""])
        with self.assertRaises(TypeError) as caught:
            del parts[0]
        with self.assertRaises(TypeError) as caught:
            part.is_external = 1
        self.assertEqual(str(caught.exception), "can't build bool from 'int'")
        del parts, part, copy, caught


class SmartTagTest(ModelTest):
    def test_properties_of_a_smart_tag(self):
        doc = Document()
        tag = SmartTag(doc)
        tag.element, tag.uri = "place", "urn:places"
        self.assertIsInstance(tag, CompositeNode)
        props = tag.properties
        props.add(CustomXmlProperty("city", "", "Oslo"))
        props.add(CustomXmlProperty(name="country", uri="urn:x", value="Norway"))
        again = tag.properties
        self.assertEqual((again.count, again.contains("city"), again.index_of_key("country"), again.contains("x")),
                         (2, True, 1, False))
        self.assertEqual((again.get_by_name("country").value, again[0].name), ("Norway", "city"))
        self.assertIsNone(again.get_by_name("street"))
        self.assertEqual([p.name for p in again], ["city", "country"])
        again.remove("city")
        self.assertEqual((props.count, tag.element, tag.uri), (1, "place", "urn:places"))
        with self.assertRaises(AttributeError):
            tag.properties = props
        del doc, tag, props, again


class InterfaceTest(ModelTest):
    def test_abstract_members_of_an_implementation(self):
        class Bare(IStructuredDocumentTag):
            pass

        bare = Bare()
        for name in ("tag", "id", "xml_mapping", "word_open_xml"):
            with self.assertRaises(NotImplementedError) as caught:
                getattr(bare, name)
            self.assertEqual(str(caught.exception), ABSTRACT % name)
        with self.assertRaises(NotImplementedError) as caught:
            bare.get_child_nodes("not", "checked")
        self.assertEqual(str(caught.exception), "'get_child_nodes' abstract method should be implemented in subclasses")
        with self.assertRaises(AttributeError):
            del bare.appearance  # refused before the handle test
        with self.assertRaises(TypeError) as caught:
            IStructuredDocumentTag()
        self.assertEqual(str(caught.exception), "Can't directly instantiate the 'ardvel.inkmere.markup."
                                                "IStructuredDocumentTag' abstract class. 'ardvel.inkmere.markup."
                                                "IStructuredDocumentTag' must be subclassed.")
        self.assertEqual((IStructuredDocumentTag._mirvex_asserttp(), Bare._mirvex_asserttp()), (True, False))
        unbound = IStructuredDocumentTag.__new__(IStructuredDocumentTag)
        with self.assertRaises(NotImplementedError) as caught:
            unbound.title = "x"
        self.assertEqual(str(caught.exception),
                         "the property cannot be get/set on an object that is not bound to clr object")
        with self.assertRaises(NotImplementedError) as caught:
            unbound.remove_self_only()
        self.assertEqual(str(caught.exception),
                         "the method cannot be invoked on an object that is not bound to clr object")
        del bare, unbound, caught


class Tag(IStructuredDocumentTag):
    """A Python implementation with plain attributes."""
    tag, title, placeholder_name, word_open_xml = "t", None, "p", "<w/>"
    appearance, level = SdtAppearance.TAGS, MarkupLevel.INLINE
    is_multi_section, id, lock_contents, xml_mapping, color = False, 7, True, None, None

    def __init__(self):
        self.calls = []

    def remove_self_only(self):
        self.calls.append("remove")

    def get_child_nodes(self, node_type, is_deep):
        self.calls.append((node_type, is_deep))
        return None


class DispatchTest(ModelTest):
    def test_getters_hand_back_values(self):
        impl = Tag()
        cases = [(54, 7), (52, 0), (70, 1), (62, int(SdtAppearance.TAGS)), (66, int(MarkupLevel.INLINE)),
                 (55, 1), (57, -1), (75, 4), (74, 0)]
        for entry, expected in cases:
            with self.subTest(entry=entry):
                self.assertEqual(drive(entry, impl), (1, expected, 1))
        self.assertEqual(drive(50, impl), (1, 0, 1))
        self.assertEqual(drive(51, impl, int(NodeType.RUN), mode=1), (1, 0, 3))
        self.assertEqual(impl.calls, ["remove", (NodeType.RUN, True)])
        self.assertIs(type(impl.calls[1][0]), NodeType)

    def test_each_slot_is_released_once(self):
        impl = Tag()
        impl.tag = "".join(["un", "ique"])  # an object of its own
        before = sys.getrefcount(impl.tag)
        for _ in range(3):
            self.assertEqual(drive(55, impl), (1, 6, 1))
        self.assertEqual(sys.getrefcount(impl.tag), before)
        appearance = SdtAppearance.HIDDEN
        before = sys.getrefcount(appearance)
        drive(63, impl, int(appearance))
        self.assertEqual(sys.getrefcount(appearance), before + 1)  # the attribute's reference alone

    def test_values_of_the_wrong_kind_fail(self):
        impl = Tag()
        impl.id, impl.is_multi_section = True, 1
        with self.assertRaises(TypeError) as caught:
            drive(54, impl)
        self.assertEqual(str(caught.exception), "integer argument expected, got 'bool'")
        with self.assertRaises(TypeError) as caught:
            drive(52, impl)
        self.assertEqual(str(caught.exception), "can't build bool from 'int'")

        class Bare(IStructuredDocumentTag):
            pass

        with self.assertRaises(NotImplementedError) as caught:
            drive(55, Bare())
        self.assertEqual(str(caught.exception), ABSTRACT % "tag")
        del caught

    def test_setters(self):
        impl = Tag()
        self.assertEqual(drive(56, impl, text="new"), (1, 0, 1))
        self.assertEqual(impl.tag, "new")
        self.assertEqual(drive(58, impl, mode=1), (1, 0, 1))  # a null .NET string sets None
        self.assertIsNone(impl.title)
        self.assertEqual(drive(63, impl, int(SdtAppearance.HIDDEN)), (1, 0, 1))
        self.assertIs(impl.appearance, SdtAppearance.HIDDEN)
        self.assertEqual(drive(71, impl, 0), (1, 0, 1))
        self.assertIs(impl.lock_contents, False)
        with self.assertRaises(ValueError):
            drive(63, impl, 9)
        impl.color = "unchanged"
        self.assertEqual(drive(73, impl), (1, 0, 1))  # a null colour handle
        self.assertIsNone(impl.color)
        with self.assertRaises(TypeError) as caught:
            drive(72, impl)  # None is no Color
        self.assertEqual(str(caught.exception), "can't build Color value from 'NoneType'")
        del caught

    def test_a_missing_text_keeps_the_attribute(self):
        impl = Tag()
        with self.assertRaises(RuntimeError):
            drive(61, impl, mode=2)
        self.assertEqual(impl.placeholder_name, "p")


if __name__ == "__main__":
    unittest.main()
