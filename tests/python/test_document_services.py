"""The document-service namespaces beside digital signatures: the binding
tables of all nine (each asks .NET for its members in slot order), building
blocks in a glossary, person lists read from lent Python objects, AI models,
themes, VBA projects, task panes, the internal attribute classes, and
readiness along their dependencies in child interpreters."""
import ctypes
import gc
import json
import os
import sys
import unittest
import uuid

import api_catalogue
import support

import ardvel.inkmere as m
from ardvel.inkmere import ai, bibliography as bib, buildingblocks as bb, comparing, themes, vba, xattr
from ardvel.inkmere import webextensions as we

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
lib = ctypes.PyDLL(INTEROP)
lib.standin_live_handles.restype = ctypes.c_int64
lib.standin_last_member.restype = ctypes.c_char_p
lib.standin_call_count.argtypes, lib.standin_call_count.restype = [ctypes.c_char_p], ctypes.c_longlong

MODULES = ("ai", "bibliography", "buildingblocks", "comparing", "digitalsignatures", "themes", "vba",
           "webextensions", "xattr")
CLASSES = [c for c in api_catalogue.CLASSES if c.namespace.module in MODULES]
CHAINED = "one or more refereced type is not initialized"
TAIL = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]


def last_member():
    return lib.standin_last_member().decode()


class BindOrderTest(unittest.TestCase):
    def test_every_class_asks_for_its_members_in_slot_order(self):
        results, requests = support.run_touched([support.qualified(c) for c in CLASSES])
        self.assertEqual(len(CLASSES), 67)
        for c in CLASSES:
            with self.subTest(support.qualified(c)):
                self.assertEqual(results[support.qualified(c)], [None, None])
                self.assertEqual([mb for w, mb, _ in requests if w == c.wrapper_class], c.members())
                self.assertEqual(len(c.members()), c.slots)
        enums = [e for e in api_catalogue.ENUMS if e.namespace.module in MODULES]
        self.assertEqual(len(CLASSES) + len(enums), 86)
        self.assertEqual(sum(c.slots for c in CLASSES) + 7 * len(enums), 1004)

    def test_tables_spelled_as_the_library_does(self):
        by_name = {support.qualified(c): c for c in CLASSES}
        expected = {
            "digitalsignatures.DigitalSignatureUtil": [
                "call_000_Sign", "call_001_Sign", "call_002_Sign", "call_003_Sign", "call_000_RemoveAllSignatures",
                "call_001_RemoveAllSignatures", "call_000_LoadSignatures", "call_001_LoadSignatures", "btp_TypeOf"],
            "digitalsignatures.CertificateHolder": ["call_000_Create", "call_001_Create", "call_002_Create",
                                                    "get_Certificate"] + TAIL,
            "xattr.dJ": ["ctor_000_dJ", "ctor_001_dJ", "ctor_002_dJ", "call_000_v", "call_000_c"] + TAIL,
            "xattr.nJ": ["ctor_000_nJ", "ctor_001_nJ", "get_d", "get_v"] + TAIL,
            "bibliography.PersonCollection": [
                "ctor_000_PersonCollection", "ctor_001_PersonCollection", "ctor_002_PersonCollection",
                "call_000_Add", "call_000_Remove", "call_000_RemoveAt", "call_000_Clear", "call_000_Contains",
                "get_Count", "btp_SqGetItem", "btp_SqSetItem"] + TAIL,
            "buildingblocks.GlossaryDocument": [
                "ctor_000_GlossaryDocument", "call_000_Accept", "call_000_AcceptStart", "call_000_AcceptEnd",
                "call_000_GetBuildingBlock", "get_NodeType", "get_BuildingBlocks", "get_FirstBuildingBlock",
                "get_LastBuildingBlock"] + TAIL,
            "buildingblocks.BuildingBlockCollection": ["call_000_ToArray", "btp_SqGetItem"] + TAIL,
            "webextensions.TaskPaneCollection": ["call_000_Add", "call_000_Clear", "call_000_Remove", "get_Count",
                                                 "btp_SqGetItem", "btp_SqSetItem"] + TAIL,
            "ai.AiModel": ["call_000_Summarize", "call_001_Summarize", "call_000_CheckGrammar", "call_000_Translate",
                           "call_000_WithApiKey", "call_000_Create", "call_000_AsOpenAiModel",
                           "call_000_AsGoogleAiModel", "call_000_AsAnthropicAiModel", "get_Url", "set_Url",
                           "get_Timeout", "set_Timeout"] + TAIL,
        }
        for name, members in expected.items():
            with self.subTest(name):
                self.assertEqual(by_name[name].members(), members)
        self.assertEqual(by_name["bibliography.Source"].members()[-7:-5], ["get_Doi", "set_Doi"])
        self.assertEqual(len(by_name["bibliography.Source"].members()), 111)
        self.assertEqual(by_name["themes.ThemeColors"].members()[:2], ["get_Accent1", "set_Accent1"])

    def test_python_names(self):
        properties = [k for k, v in vars(themes.ThemeColors).items() if type(v).__name__ == "getset_descriptor"]
        self.assertEqual(properties, ["accent1", "accent2", "accent3", "accent4", "accent5", "accent6", "dark1",
                                      "dark2", "followed_hyperlink", "hyperlink", "light1", "light2"])
        self.assertIn("D", xattr.nJ.__dict__)
        self.assertIn("V", xattr.nJ.__dict__)
        self.assertTrue(hasattr(ai.ArdvelLlmModel, "__enter__") and hasattr(ai.ArdvelLlmModel, "__exit__"))
        self.assertFalse(hasattr(ai.OpenAiModel, "__enter__"))


class BuildingBlocksTest(support.HandleCount):
    def test_found_by_gallery_category_and_name(self):
        glossary = bb.GlossaryDocument()
        blocks = []
        for name, category, gallery in (("Greeting", "Letters", bb.BuildingBlockGallery.AUTO_TEXT),
                                        ("Greeting", "Memos", bb.BuildingBlockGallery.AUTO_TEXT),
                                        ("Cover", "Letters", bb.BuildingBlockGallery.COVER_PAGE)):
            block = bb.BuildingBlock(glossary_doc=glossary)
            block.name, block.category, block.gallery = name, category, gallery
            glossary.append_child(block)
            blocks.append(block)
        found = glossary.get_building_block(bb.BuildingBlockGallery.AUTO_TEXT, "Memos", "greeting")
        self.assertIs(type(found), bb.BuildingBlock)
        self.assertEqual(found, blocks[1])
        self.assertIs(found.gallery, bb.BuildingBlockGallery.AUTO_TEXT)
        self.assertIsNone(glossary.get_building_block(bb.BuildingBlockGallery.COVER_PAGE, "Memos", "Cover"))
        with self.assertRaises(TypeError):
            glossary.get_building_block(3, "Letters", "Cover")
        self.assertEqual((glossary.node_type, found.node_type), (m.NodeType.GLOSSARY_DOCUMENT, m.NodeType.BUILDING_BLOCK))

        collection = glossary.building_blocks
        self.assertIs(type(collection), bb.BuildingBlockCollection)
        self.assertEqual(collection.count, 3)
        self.assertIs(type(collection[2]), bb.BuildingBlock)
        self.assertEqual([type(n) for n in collection], [m.Node] * 3)  # node iteration
        self.assertEqual([type(n) for n in glossary], [m.Node] * 3)
        self.assertEqual([b.name for b in collection.to_array()], ["Greeting", "Greeting", "Cover"])
        self.assertEqual(glossary.first_building_block, blocks[0])
        self.assertEqual(glossary.last_building_block, blocks[2])

    def test_a_block_belongs_to_its_glossary(self):
        block = bb.BuildingBlock(bb.GlossaryDocument())
        with self.assertRaises(RuntimeError):
            bb.GlossaryDocument().append_child(block)
        with self.assertRaises(TypeError) as caught:
            bb.BuildingBlock(m.Document())
        self.assertEqual(str(caught.exception), "can't build GlossaryDocument value from 'ardvel.inkmere.Document'")
        guid = uuid.uuid4()
        block.guid = guid
        self.assertEqual(block.guid, guid)


class PersonsTest(support.HandleCount):
    def test_constructors(self):
        p = bib.Person("Last", "First", "Middle")
        self.assertEqual((p.last, p.first, p.middle), ("Last", "First", "Middle"))
        cases = [
            ((), 0, "ctor_000"),
            (([p, p],), 2, "ctor_001"),
            (((p, None),), 2, "ctor_001"),
            (((x for x in [p]),), 1, "ctor_001"),
        ]
        for args, count, member in cases:
            with self.subTest(member=member, args=repr(args)):
                persons = bib.PersonCollection(*args)
                self.assertEqual(last_member(), "PersonCollection::%s_PersonCollection" % member)
                self.assertEqual(persons.count, count)
        self.assertEqual(bib.PersonCollection(persons=(p,))[0].last, "Last")
        with self.assertRaises(TypeError) as caught:
            bib.PersonCollection(5)
        texts = caught.exception.args[0]
        self.assertEqual(texts[1:], ["can't build IEnumerable value from 'int'", "can't build Array value from 'int'"])

    def test_lent_list_is_read_during_the_call(self):
        p = bib.Person("A", "B", "C")
        good, bad = [p, p], [p, 5]
        refs = sys.getrefcount(good), sys.getrefcount(bad), sys.getrefcount(p)
        bib.PersonCollection(good)
        with self.assertRaises(TypeError) as caught:
            bib.PersonCollection(bad)
        self.assertEqual(str(caught.exception), "can't build Person value from 'int'")
        self.assertEqual((sys.getrefcount(good), sys.getrefcount(bad), sys.getrefcount(p)), refs)

    def test_list_members(self):
        a, b = bib.Person("A", "", ""), bib.Person("B", "", "")
        persons = bib.PersonCollection()
        persons.add(a)
        persons.add(b)
        self.assertIs(persons.contains(b), True)
        self.assertIs(type(persons[1]), bib.Person)
        persons[0] = b
        self.assertEqual([x.last for x in persons], ["B", "B"])
        self.assertIs(persons.remove(a), False)
        persons.remove_at(0)
        self.assertEqual(persons.count, 1)
        with self.assertRaises(OverflowError):
            persons[2 ** 31]
        with self.assertRaises(IndexError):
            persons[-1]
        with self.assertRaises(TypeError) as caught:
            del persons[0]
        self.assertEqual(str(caught.exception),
                         "'ardvel.inkmere.bibliography.PersonCollection' object does not support item deletion")
        persons.clear()
        self.assertEqual(persons.count, 0)
        self.assertIs(type(persons.as_person_collection()), bib.PersonCollection)

    def test_sources(self):
        source = bib.Source("tag", bib.SourceType.BOOK)
        self.assertIs(source.source_type, bib.SourceType.BOOK)
        with self.assertRaises(TypeError) as caught:
            bib.Source("tag", 1)
        self.assertEqual(str(caught.exception), "can't build SourceType value from 'int'")
        source.doi = "10.1000/1"
        self.assertEqual(source.doi, "10.1000/1")
        with self.assertRaises(TypeError):
            source.year = 2026
        # A role holds any contributor and reads back as the base type.
        persons = bib.PersonCollection([bib.Person("A", "B", "C")])
        source.contributors.author = persons
        author = source.contributors.author
        self.assertIs(type(author), bib.Contributor)
        self.assertEqual(author.as_person_collection().count, 1)
        self.assertIsNone(author.as_corporate())
        source.contributors.editor = bib.Corporate("Press")
        self.assertEqual(source.contributors.editor.as_corporate().name, "Press")
        roles = list(source.contributors)
        self.assertEqual([type(c) for c in roles], [bib.Contributor, bib.Contributor])  # author, then editor
        self.assertEqual(roles[1].as_corporate().name, "Press")

    def test_bibliography_of_a_document(self):
        doc = m.Document()
        sources = doc.bibliography.sources
        self.assertEqual(type(sources).__name__, "_IListWrapper_AAEB820F")
        self.assertIsNot(doc.bibliography.sources, sources)  # every read makes a new wrapper
        sources.append(bib.Source("tag", bib.SourceType.FILM))
        self.assertEqual([s.tag for s in doc.bibliography.sources], ["tag"])
        self.assertIs(type(doc.bibliography.sources[0]), bib.Source)
        with self.assertRaises(TypeError) as caught:
            sources.append(5)
        self.assertEqual(str(caught.exception), "can't build Source value from 'int'")


class AiTest(support.HandleCount):
    def setUp(self):
        self.doc = m.Document()
        builder = m.DocumentBuilder(self.doc)
        builder.writeln("First paragraph.")
        builder.writeln("Second paragraph.")
        del builder
        super().setUp()

    def test_create_gives_the_base_type(self):
        for model_type in (ai.AiModelType.GPT_4O, ai.AiModelType.CLAUDE_3_OPUS):
            model = ai.AiModel.create(model_type)
            self.assertIs(type(model), ai.AiModel)
        self.assertIs(type(ai.AiModel.create(ai.AiModelType.GPT_4O).as_open_ai_model()), ai.OpenAiModel)
        self.assertIsNone(ai.AiModel.create(ai.AiModelType.GPT_4O).as_google_ai_model())
        self.assertIs(type(ai.OpenAiModel("gpt", "key").with_api_key("k")), ai.AiModel)
        self.assertIs(type(ai.OpenAiModel("gpt").with_organization("org")), ai.OpenAiModel)
        for cls in (ai.AiModel, ai.AnthropicAiModel):
            with self.assertRaises(TypeError):
                cls()

    def test_constructor_orders(self):
        ai.OpenAiModel("gpt")
        self.assertEqual(last_member(), "OpenAiModel::ctor_001_OpenAiModel")
        ai.OpenAiModel("gpt", None)
        self.assertEqual(last_member(), "OpenAiModel::ctor_000_OpenAiModel")
        ai.GoogleAiModel(name="gemini", api_key="key")
        self.assertEqual(last_member(), "GoogleAiModel::ctor_001_GoogleAiModel")

    def test_summarize(self):
        model = ai.OpenAiModel("gpt", "key")
        summary = model.summarize(self.doc, ai.SummarizeOptions())
        self.assertEqual(last_member(), "OpenAiModel::call_000_Summarize")
        self.assertIs(type(summary), m.Document)
        self.assertEqual(summary.get_text().strip(), "First paragraph.")
        for docs, kind in (([self.doc, self.doc], 2), ((self.doc,), 3)):
            with self.subTest(kind=type(docs).__name__):
                refs = sys.getrefcount(docs)
                result = model.summarize(docs, None)
                self.assertEqual(last_member(), "OpenAiModel::call_001_Summarize")
                self.assertEqual(lib.standin_last_documents_kind(), kind)
                text = result.get_text()
                self.assertEqual(text.split(), ["First", "paragraph."] * len(docs))
                self.assertEqual(sys.getrefcount(docs), refs)
        with self.assertRaises(TypeError) as caught:
            model.summarize(3, None)
        self.assertEqual(caught.exception.args[0], ["can't build Document value from 'int'",
                                                    "can't build Array value from 'int'"])
        google = ai.GoogleAiModel("gemini")
        google.summarize(doc=self.doc, options=None)
        self.assertEqual(last_member(), "GoogleAiModel::call_000_Summarize")
        with self.assertRaises(TypeError):
            google.summarize(source_document=self.doc, options=None)
        translated = google.translate(self.doc, ai.Language.GERMAN)
        self.assertEqual(translated.get_text(), self.doc.get_text())
        with self.assertRaises(TypeError) as caught:
            google.translate(self.doc, 1033)
        self.assertEqual(str(caught.exception), "can't build Language value from 'int'")

    def test_context_manager_disposes(self):
        before = lib.standin_call_count(b"Dispose")
        with ai.ArdvelLlmModel("preset") as model:
            self.assertIs(type(model), ai.ArdvelLlmModel)
            self.assertEqual(model.check_grammar(self.doc, ai.CheckGrammarOptions()).get_text(), self.doc.get_text())
        self.assertEqual(lib.standin_call_count(b"Dispose"), before + 1)

    def test_options(self):
        options = ai.SummarizeOptions()
        options.summary_length = ai.SummaryLength.LONG
        self.assertIs(options.summary_length, ai.SummaryLength.LONG)
        with self.assertRaises(TypeError) as caught:
            options.summary_length = 2
        self.assertEqual(str(caught.exception), "can't build SummaryLength value from 'int'")
        grammar = ai.CheckGrammarOptions()
        with self.assertRaises(TypeError):
            grammar.make_revisions = 1
        with self.assertRaises(TypeError) as caught:
            ai.OpenAiModel("gpt").timeout = True
        self.assertEqual(str(caught.exception), "integer argument expected, got 'bool'")


class ProjectsAndPanesTest(support.HandleCount):
    def test_theme(self):
        theme = themes.Theme()
        self.assertIs(type(theme.colors), themes.ThemeColors)
        fonts = theme.major_fonts
        fonts.latin = "Calibri Light"
        self.assertEqual(theme.major_fonts.latin, "Calibri Light")
        self.assertEqual(theme.minor_fonts.latin, "")
        with self.assertRaises(AttributeError) as caught:
            del theme.colors.accent1
        self.assertIn("'accent1' property", str(caught.exception))

    def test_parts_of_a_document(self):
        doc = m.Document()
        doc.theme.minor_fonts.east_asian = "MS Mincho"
        self.assertEqual(doc.theme.minor_fonts.east_asian, "MS Mincho")
        panes = doc.web_extension_task_panes
        self.assertIs(type(panes), we.TaskPaneCollection)
        panes.add(we.TaskPane())
        self.assertEqual(doc.web_extension_task_panes.count, 1)
        self.assertEqual([type(p) for p in panes], [we.TaskPane])
        self.assertIs(type(panes[0].web_extension.reference), we.WebExtensionReference)
        project = vba.VbaProject()
        project.name = "Macros"
        doc.vba_project = project
        self.assertEqual(doc.vba_project.name, "Macros")

    def test_vba_project(self):
        project = vba.VbaProject()
        module = vba.VbaModule()
        module.name, module.source_code, module.type = "Main", "Sub A()\nEnd Sub", vba.VbaModuleType.PROCEDURAL_MODULE
        project.modules.add(module)
        self.assertEqual(project.modules.count, 1)
        self.assertEqual(project.modules.get_by_name("MAIN").source_code, "Sub A()\nEnd Sub")
        self.assertIsNone(project.modules.get_by_name("Other"))
        self.assertEqual([type(x) for x in project.modules], [vba.VbaModule])
        clone = project.clone()
        self.assertEqual(clone.modules.count, 1)
        project.modules.remove(module)
        self.assertEqual((project.modules.count, clone.modules.count), (0, 1))
        self.assertEqual(module.clone().name, "Main")
        self.assertEqual(project.references.count, 0)
        with self.assertRaises(TypeError) as caught:
            module.type = 1
        self.assertEqual(str(caught.exception), "can't build VbaModuleType value from 'int'")

    def test_task_pane(self):
        pane = we.TaskPane()
        pane.row = we.TaskPaneDockState.LEFT  # an int subclass passes the int converter
        self.assertEqual(pane.row, 1)
        pane.width = 3
        self.assertEqual(pane.width, 3.0)
        extension = pane.web_extension
        self.assertIs(type(extension), we.WebExtension)
        properties = extension.properties
        properties.add(item=we.WebExtensionProperty("name", "value"))
        properties.add(we.WebExtensionProperty(name="other", value="x"))
        self.assertEqual([p.name for p in properties], ["name", "other"])
        properties[1] = we.WebExtensionProperty("third", "y")
        properties.remove(index=0)
        self.assertEqual([p.value for p in extension.properties], ["y"])
        binding = we.WebExtensionBinding("id", we.WebExtensionBindingType.TEXT, "ref")
        self.assertIs(binding.binding_type, we.WebExtensionBindingType.TEXT)
        with self.assertRaises(TypeError):
            extension.bindings.add(we.WebExtensionProperty("a", "b"))
        extension.reference.store_type = we.WebExtensionStoreType.OMEX
        self.assertIs(extension.reference.store_type, we.WebExtensionStoreType.OMEX)

    def test_compare_options(self):
        options = comparing.CompareOptions()
        options.granularity = comparing.Granularity.WORD_LEVEL
        self.assertIs(options.granularity, comparing.Granularity.WORD_LEVEL)
        with self.assertRaises(TypeError) as caught:
            options.target = comparing.Granularity.WORD_LEVEL
        self.assertEqual(str(caught.exception), "can't build ComparisonTargetType value from 'Granularity'")


class InternalAttributesTest(support.HandleCount):
    def test_overloads(self):
        for args, member in (((True,), "nJ::ctor_000_nJ"), (("x",), "nJ::ctor_001_nJ"), ((None,), "nJ::ctor_001_nJ")):
            with self.subTest(args=args):
                xattr.nJ(*args)
                self.assertEqual(last_member(), member)
        with self.assertRaises(TypeError) as caught:
            xattr.nJ(1)
        self.assertEqual(caught.exception.args[0], ["can't build bool from 'int'", "can't build String from 'int'"])
        xattr.dJ("a", "b")
        self.assertEqual(last_member(), "dJ::ctor_001_dJ")
        with self.assertRaises(TypeError) as caught:
            xattr.dJ(d="a", c="b")
        self.assertEqual(len(caught.exception.args[0]), 3)
        with self.assertRaises(TypeError) as caught:
            xattr.jCl(1)
        self.assertEqual(caught.exception.args[0][1:], ["can't build uCv value from 'int'"] * 2)
        with self.assertRaises(TypeError) as caught:
            xattr.WCl(1)
        self.assertEqual(str(caught.exception), "can't build bool from 'int'")
        self.assertIs(xattr.WCl(True).c(), False)

    def test_values(self):
        # uCv has no members, so no value from .NET names one.
        with self.assertRaises((ValueError, TypeError)):
            xattr.jCl().n()
        self.assertEqual(list(xattr.uCv), [])
        array = xattr.dJ("a").v()
        self.assertTrue(array is None or type(array).__name__ == "_ArrayWrapper_B3A70401")
        for value in (None, ["a"], ("a",)):
            xattr.dJ("a").c(value)
        with self.assertRaises(TypeError) as caught:
            xattr.dJ("a").c(1)
        self.assertEqual(str(caught.exception), "can't build Array value from 'int'")
        with self.assertRaises(AttributeError):
            xattr.nJ(True).D = True
        xattr.qi(xattr.XCl)
        self.assertEqual(last_member(), "qi::ctor_000_qi")


DEPENDENTS = r"""
import ardvel.inkmere.bibliography as bib
extra["new PersonCollection"] = bib.PersonCollection
extra["new Corporate"] = lambda: bib.Corporate("x")
extra["new Person"] = lambda: bib.Person("a", "b", "c")
extra["new Source"] = lambda: bib.Source("t", bib.SourceType.BOOK)
"""

DJ = r"""
import ardvel.inkmere.xattr as x
extra["dJ one"] = lambda: x.dJ("a")
extra["dJ three"] = lambda: x.dJ("a", "b", "c")
extra["XCl"] = x.XCl
"""

THEME_COLOR = r"""
import ardvel.inkmere as m
from ardvel.inkmere import themes
font = m.DocumentBuilder(m.Document()).font
def round_trip():
    font.theme_color = themes.ThemeColor.ACCENT1
    assert type(font.theme_color) is themes.ThemeColor
extra["builder"] = round_trip
extra["helper"] = themes.ThemeColor._type_of
"""


class ReadinessTest(unittest.TestCase):
    def test_contributor_stops_its_derived_classes_only(self):
        results, _ = support.run_touched(["bibliography.Contributor", "bibliography.ContributorCollection"],
                               "WrpCs_Contribu_0610AAA1::call_000_AsCorporate", DEPENDENTS)
        own = results["bibliography.Contributor"][0]
        self.assertEqual((own[0], own[2]), ("TypeError", None))
        self.assertIn("Method 'call_000_AsCorporate' not found", own[1])
        for name in ("new PersonCollection", "new Corporate"):
            with self.subTest(name):
                self.assertEqual(results[name][0], results[name][1])
                self.assertEqual(results[name][0][:2], ["TypeError", CHAINED])
                self.assertEqual(results[name][0][2], own[1])
        for name in ("new Person", "new Source", "bibliography.ContributorCollection"):
            self.assertEqual(results[name], [None, None], name)

    def test_the_disposable_table_stops_the_context_manager_model_only(self):
        names = ["ai.ArdvelLlmModel", "ai.OpenAiModel", "ai.AiModel"]
        results, _ = support.run_touched(names, "SiApiDisposable::btp_IsAssignable")
        chained = results["ai.ArdvelLlmModel"][0]
        self.assertEqual(chained[:2], ["TypeError", CHAINED])
        self.assertIn("Ardvel.WrpGen.Interop.SiApiDisposable", chained[2])
        self.assertEqual((results["ai.OpenAiModel"], results["ai.AiModel"]), ([None, None], [None, None]))

    def test_a_failed_dj_table_stays_failed(self):
        results, requests = support.run_touched([], "WrpCs_dJ_7BD2ECA1::call_000_v", DJ)
        self.assertEqual(results["XCl"], [None, None])
        texts = set()
        for name in ("dJ one", "dJ three"):
            for outcome in results[name]:
                self.assertEqual((outcome[0], outcome[2]), ("TypeError", None))
                texts.add(outcome[1])
        self.assertEqual(len(texts), 1)
        text = texts.pop()
        self.assertIn("WrpNs_Ardvel.WrpNs_Inkmere.WrpNs_XAttr.WrpCs_dJ_7BD2ECA1", text)
        self.assertIn("Method 'call_000_v' not found", text)
        asked = [mb for w, mb, _ in requests if w.endswith("WrpCs_dJ_7BD2ECA1")]
        self.assertEqual(asked, ["ctor_000_dJ", "ctor_001_dJ", "ctor_002_dJ", "call_000_v"])

    def test_theme_color_builder_needs_no_table(self):
        results, _ = support.run_touched([], "WrpCs_ThemeCol_891D56F0::btp_TypeOf", THEME_COLOR)
        self.assertEqual(results["builder"], [None, None])
        self.assertEqual(results["helper"][0][0], "TypeError")


if __name__ == "__main__":
    unittest.main()
