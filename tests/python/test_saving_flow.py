"""The save options of the flow formats in ardvel.inkmere.saving, the saving
callbacks' argument classes and interfaces, their dispatchers (entries 77 to
83), and documents saved with them by the stand-in's flow writers."""
import ctypes
import gc
import io
import json
import os
import re
import sys
import tempfile
import unittest

import api_catalogue
import support

import ardvel.inkmere as m
from ardvel.inkmere import saving
from ardvel.inkmere.saving import (CssSavingArgs, DocumentPartSavingArgs, DocumentSavingArgs, FontSavingArgs,
                                   HtmlSaveOptions, ImageSavingArgs, MarkdownSaveOptions, OdtSaveOptions,
                                   PageSavingArgs, ResourceSavingArgs, TxtListIndentation, TxtSaveOptions,
                                   TxtSaveOptionsBase)

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
lib = ctypes.PyDLL(INTEROP)
for _name in ("standin_model_python_refs", "standin_dispatch_count"):
    getattr(lib, _name).restype = ctypes.c_int64
lib.standin_last_member.restype = ctypes.c_char_p
lib.standin_enum_check_fails.argtypes = [ctypes.c_int32]
lib.standin_call_saving_dispatcher.argtypes = [ctypes.c_int32, ctypes.py_object, ctypes.c_int32,
                                               ctypes.POINTER(ctypes.c_int32)]

SAVING = {c.name: c for c in api_catalogue.CLASSES + api_catalogue.INTERFACES if c.namespace.module == "saving"}
HELPERS = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]
CHAINED = "one or more refereced type is not initialized"

# (interface, method, argument class, dispatch entry)
INTERFACES = [
    (saving.ICssSavingCallback, "css_saving", CssSavingArgs, 77),
    (saving.IDocumentPartSavingCallback, "document_part_saving", DocumentPartSavingArgs, 78),
    (saving.IDocumentSavingCallback, "notify", DocumentSavingArgs, 79),
    (saving.IFontSavingCallback, "font_saving", FontSavingArgs, 80),
    (saving.IImageSavingCallback, "image_saving", ImageSavingArgs, 81),
    (saving.IPageSavingCallback, "page_saving", PageSavingArgs, 82),
    (saving.IResourceSavingCallback, "resource_saving", ResourceSavingArgs, 83),
]


PNG = support.tiny_png(2, 2)


def document(sections=("one", "two", "three"), image=False):
    doc = m.Document()
    builder = m.DocumentBuilder(doc)
    for n, text in enumerate(sections):
        if n:
            builder.insert_break(m.BreakType.SECTION_BREAK_NEW_PAGE)
        builder.write(text)
        if image:
            builder.insert_image(PNG)
    return doc


def call_dispatcher(entry, impl, with_args=True):
    """(status, slots set) of dispatch entry `entry`; a failing dispatcher
    raises its error, slots in the exception's `slots`."""
    slots = ctypes.c_int32(-1)
    try:
        status = lib.standin_call_saving_dispatcher(entry, impl, 1 if with_args else 0, ctypes.byref(slots))
    except BaseException as e:
        e.slots = slots.value
        raise
    return status, slots.value


class TablesTest(unittest.TestCase):
    def test_tables_spelt_as_the_library_does(self):
        expected = {
            "TxtSaveOptionsBase": ["get_Encoding", "set_Encoding", "get_ParagraphBreak", "set_ParagraphBreak",
                                   "get_ForcePageBreaks", "set_ForcePageBreaks", "get_ExportHeadersFootersMode",
                                   "set_ExportHeadersFootersMode"] + HELPERS,
            "TxtSaveOptions": ["ctor_000_TxtSaveOptions", "get_SaveFormat", "set_SaveFormat",
                               "get_SimplifyListLabels", "set_SimplifyListLabels", "get_AddBidiMarks",
                               "set_AddBidiMarks", "get_ListIndentation", "get_PreserveTableLayout",
                               "set_PreserveTableLayout", "get_MaxCharactersPerLine", "set_MaxCharactersPerLine",
                               "get_OfficeMathExportMode", "set_OfficeMathExportMode"] + HELPERS,
            "TxtListIndentation": ["ctor_000_TxtListIndentation", "get_Count", "set_Count", "get_Character",
                                   "set_Character"] + HELPERS,
            "OdtSaveOptions": ["ctor_000_OdtSaveOptions", "ctor_001_OdtSaveOptions", "ctor_002_OdtSaveOptions",
                               "get_SaveFormat", "set_SaveFormat", "get_IsStrictSchema11", "set_IsStrictSchema11",
                               "get_MeasureUnit", "set_MeasureUnit", "get_Password", "set_Password",
                               "get_DigitalSignatureDetails", "set_DigitalSignatureDetails"] + HELPERS,
            "WordML2003SaveOptions": ["ctor_000_WordML2003SaveOptions", "get_SaveFormat", "set_SaveFormat"] + HELPERS,
            "DigitalSignatureDetails": ["ctor_000_DigitalSignatureDetails", "get_CertificateHolder",
                                        "set_CertificateHolder", "get_SignOptions", "set_SignOptions"] + HELPERS,
            "DocumentSavingArgs": ["get_EstimatedProgress"] + HELPERS,
            "PageSavingArgs": ["ctor_000_PageSavingArgs", "get_PageStream", "set_PageStream",
                               "get_KeepPageStreamOpen", "set_KeepPageStreamOpen", "get_PageFileName",
                               "set_PageFileName", "get_PageIndex"] + HELPERS,
            "ImageSavingArgs": ["get_Document", "get_CurrentShape", "get_IsImageAvailable", "get_ImageFileName",
                                "set_ImageFileName", "get_KeepImageStreamOpen", "set_KeepImageStreamOpen",
                                "get_ImageStream", "set_ImageStream"] + HELPERS,
        }
        for name, members in expected.items():
            with self.subTest(name):
                self.assertEqual(SAVING[name].members(), members)
        html = SAVING["HtmlSaveOptions"].members()
        self.assertEqual(html[:4], ["ctor_000_HtmlSaveOptions", "ctor_001_HtmlSaveOptions", "get_SaveFormat",
                                    "set_SaveFormat"])
        self.assertEqual(html[-7:], ["get_RemoveJavaScriptFromLinks", "set_RemoveJavaScriptFromLinks"] + HELPERS)
        counts = {"HtmlSaveOptions": 101, "MarkdownSaveOptions": 34, "TxtSaveOptionsBase": 13, "TxtSaveOptions": 19,
                  "TxtListIndentation": 10, "DocSaveOptions": 19, "OoxmlSaveOptions": 21, "RtfSaveOptions": 14,
                  "OdtSaveOptions": 18, "WordML2003SaveOptions": 8, "XamlFlowSaveOptions": 17,
                  "XlsxSaveOptions": 14, "DoclingSaveOptions": 10, "DigitalSignatureDetails": 10,
                  "CssSavingArgs": 12, "DocumentPartSavingArgs": 12, "DocumentSavingArgs": 6, "FontSavingArgs": 21,
                  "ImageSavingArgs": 14, "PageSavingArgs": 13, "ResourceSavingArgs": 14}
        for name, count in counts.items():
            with self.subTest(name):
                self.assertEqual(len(SAVING[name].members()), count)

    def test_stored_python_names_and_declared_again(self):
        self.assertIn("export_fonts_as_base64", dir(HtmlSaveOptions))
        self.assertIn("is_strict_schema11", dir(OdtSaveOptions))
        self.assertIn("zip_64_mode", dir(saving.OoxmlSaveOptions))
        self.assertNotIn("save_format", vars(TxtSaveOptionsBase))
        for cls in (HtmlSaveOptions, MarkdownSaveOptions, TxtSaveOptions, saving.DoclingSaveOptions):
            self.assertIn("save_format", vars(cls))
        self.assertNotIn("encoding", vars(TxtSaveOptions))

    def test_inherited_text_properties_go_through_the_base_table(self):
        # The two text tables never share slots: encoding is the base's member,
        # save_format the derived class's own.
        script = r"""
import json
from ardvel.inkmere import saving
o = saving.TxtSaveOptions()
o.encoding, o.save_format
md = saving.MarkdownSaveOptions()
md.paragraph_break
print("RESULT " + json.dumps(None))
"""
        _, requests = support.run_logged(script, [])
        base, txt = SAVING["TxtSaveOptionsBase"], SAVING["TxtSaveOptions"]
        self.assertEqual(support.asked(requests, base), base.members())
        self.assertEqual(support.asked(requests, txt), txt.members())
        self.assertNotEqual(base.wrapper_class, txt.wrapper_class)
        self.assertTrue(base.wrapper_class.endswith("WrpCs_TxtSaveO_59F45D1A"))
        self.assertTrue(txt.wrapper_class.endswith("WrpCs_TxtSaveO_9C6E1D74"))


READINESS = r"""
import json
from ardvel.inkmere import saving
def outcome(call):
    try:
        call()
    except TypeError as e:
        return [str(e), str(e.__cause__) if e.__cause__ is not None else None]
    return None
calls = {
    "TxtSaveOptionsBase": lambda: saving.TxtSaveOptionsBase._type_of(),
    "TxtSaveOptions": lambda: saving.TxtSaveOptions(),
    "MarkdownSaveOptions": lambda: saving.MarkdownSaveOptions._type_of(),
    "HtmlSaveOptions": lambda: saving.HtmlSaveOptions(),
    "TxtListIndentation": lambda: saving.TxtListIndentation(),
}
print("RESULT " + json.dumps({name: outcome(call) for name, call in calls.items()}))
"""


class ReadinessTest(unittest.TestCase):
    def test_text_base_failing_stops_both_subclasses(self):
        base = SAVING["TxtSaveOptionsBase"].wrapper_class
        result, _ = support.run_logged(READINESS, [], missing="%s::get_ParagraphBreak" % base)
        own, cause = result["TxtSaveOptionsBase"]
        self.assertRegex(own, "^" + support.binding_text(base, "get_ParagraphBreak"))
        self.assertIsNone(cause)
        for name in ("TxtSaveOptions", "MarkdownSaveOptions"):
            with self.subTest(name):
                self.assertEqual(result[name], [CHAINED, own])
        self.assertIsNone(result["HtmlSaveOptions"])
        self.assertIsNone(result["TxtListIndentation"])

    def test_passwords_never_reach_the_log(self):
        script = r"""
import io, json
import ardvel.inkmere as m
from ardvel.inkmere import saving
doc = m.Document()
m.DocumentBuilder(doc).write("text")
out = {}
for cls in (saving.DocSaveOptions, saving.OoxmlSaveOptions, saving.OdtSaveOptions):
    o = cls()
    o.password = "pw-" + cls.__name__
    stream = io.BytesIO()
    doc.save(stream, o)
    out[cls.__name__] = stream.getvalue().decode()
stream = io.BytesIO()
doc.save(stream, saving.OdtSaveOptions("pw-ctor"))
out["ctor"] = stream.getvalue().decode()
print("RESULT " + json.dumps(out))
"""
        result, requests = support.run_logged(script, [])
        self.assertEqual(result["OdtSaveOptions"], "%%flow ODT\ntext\n")
        for text in list(result.values()) + ["|".join(r) for r in requests]:
            self.assertNotIn("pw-", text)


class InterfacesTest(support.NetSide):
    def test_template_texts(self):
        for interface, method, _, entry in INTERFACES:
            full = "ardvel.inkmere.saving." + interface.__name__
            with self.subTest(interface.__name__):
                with self.assertRaises(TypeError) as caught:
                    interface()
                self.assertEqual(str(caught.exception), "Can't directly instantiate the '%s' abstract class. '%s' "
                                                        "must be subclassed." % (full, full))
                empty = type("Empty", (interface,), {})()
                text = "'%s' abstract method should be implemented in subclasses" % method
                # Before any argument is looked at: a wrong one and none alike.
                for args in ((object(),), ()):
                    with self.assertRaisesRegex(NotImplementedError, "^%s$" % re.escape(text)):
                        getattr(empty, method)(*args)
                with self.assertRaisesRegex(NotImplementedError, "^%s$" % re.escape(text)) as caught:
                    call_dispatcher(entry, empty)
                self.assertEqual(caught.exception.slots, 1)

    def test_wrong_argument_to_a_method(self):
        for interface, method, arg_class, _ in INTERFACES:
            with self.subTest(interface.__name__):
                bound = interface.__new__(interface)
                with self.assertRaises(NotImplementedError):
                    getattr(bound, method)(None)  # unbound: not looked at either


class DispatchTest(support.NetSide):
    def test_each_entry_hands_a_new_argument_object(self):
        for interface, method, arg_class, entry in INTERFACES:
            with self.subTest(interface.__name__):
                seen = []
                impl = type("Impl", (interface,), {method: lambda self, args: seen.append(args)})()
                before = lib.standin_dispatch_count(entry)
                self.assertEqual(call_dispatcher(entry, impl), (1, 3))
                self.assertEqual(call_dispatcher(entry, impl, with_args=False), (1, 3))
                self.assertIs(type(seen[0]), arg_class)
                self.assertIsNone(seen[1])
                self.assertEqual(lib.standin_dispatch_count(entry), before + 2)
                del seen[:]

    def test_notify_reads_its_progress_and_its_result_is_ignored(self):
        kept = []

        class Keep(saving.IDocumentSavingCallback):
            def notify(self, args):
                kept.append(args)
                return "anything"

        self.assertEqual(call_dispatcher(79, Keep()), (1, 3))
        self.assertEqual(kept[0].estimated_progress, 0.5)
        with self.assertRaises(AttributeError):
            kept[0].estimated_progress = 1.0
        del kept[:]

    def test_raising_method(self):
        class Failing(saving.IPageSavingCallback):
            def page_saving(self, args):
                raise ValueError("stop here")

        with self.assertRaisesRegex(ValueError, "^stop here$") as caught:
            call_dispatcher(82, Failing())
        self.assertEqual(caught.exception.slots, 1, "the argument is in its slot, no result")
        # During a save the error fails it with its text and traceback.
        options = saving.PdfSaveOptions()
        options.page_saving_callback = Failing()
        with self.assertRaises(RuntimeError) as caught:
            document().save(io.BytesIO(), options)
        text = str(caught.exception)
        self.assertTrue(text.startswith("Proxy error(System.InvalidOperationException): "), text)
        self.assertIn("ValueError: stop here", text)
        self.assertIn("Traceback", text)
        self.assertIn("in page_saving", text)

    def test_non_callable_method(self):
        impl = type("NotCallable", (saving.IImageSavingCallback,), {"image_saving": 5})()
        with self.assertRaisesRegex(TypeError, "'int' object is not callable") as caught:
            call_dispatcher(81, impl)
        self.assertEqual(caught.exception.slots, 1)

    def test_argument_class_not_ready(self):
        script = r"""
import ctypes, json, os, sys
import support
from ardvel.inkmere import saving
lib = ctypes.PyDLL(os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so"))
lib.standin_call_saving_dispatcher.argtypes = [ctypes.c_int32, ctypes.py_object, ctypes.c_int32,
                                               ctypes.POINTER(ctypes.c_int32)]
ran = []
class Impl(saving.IImageSavingCallback):
    def image_saving(self, args):
        ran.append(args)
out = []
for _ in range(2):
    try:
        lib.standin_call_saving_dispatcher(81, Impl(), 1, None)
        out.append(None)
    except TypeError as e:
        out.append([str(e), str(e.__cause__) if e.__cause__ else None])
print("RESULT " + json.dumps({"calls": out, "ran": len(ran)}))
"""
        wrapper = SAVING["ImageSavingArgs"].wrapper_class
        here = os.path.dirname(os.path.abspath(__file__))
        result, _ = support.run_logged("import sys; sys.path[:0] = [%r]\n" % here + script, [],
                                       missing="%s::get_ImageStream" % wrapper)
        self.assertEqual(result["ran"], 0, "the method never runs")
        self.assertEqual(len(result["calls"]), 2)
        for text, cause in result["calls"]:
            self.assertRegex(text, "^" + support.binding_text(wrapper, "get_ImageStream"))
            self.assertIsNone(cause)


class ArgumentsTest(support.NetSide):
    def test_no_constructor_but_page_saving_args(self):
        for cls in (CssSavingArgs, DocumentSavingArgs, FontSavingArgs, ImageSavingArgs, ResourceSavingArgs,
                    DocumentPartSavingArgs, TxtSaveOptionsBase):
            with self.subTest(cls.__name__):
                for args in ((), (1,)):
                    with self.assertRaisesRegex(TypeError, "^type has no available constructor$"):
                        cls(*args)
        page = PageSavingArgs()
        self.assertEqual((page.page_index, page.keep_page_stream_open, page.page_stream), (0, False, None))
        last = lib.standin_last_member()
        for call in (lambda: PageSavingArgs(1), lambda: PageSavingArgs(x=1)):
            with self.assertRaises(TypeError) as caught:
                call()
            self.assertNotIsInstance(caught.exception.args[0], list)
        self.assertEqual(lib.standin_last_member(), last, "no .NET call")
        with self.assertRaises(AttributeError):
            page.page_index = 2

    def test_stream_property(self):
        page = PageSavingArgs()
        stream = io.BytesIO()
        refs = sys.getrefcount(stream)
        page.page_stream = stream
        self.assertIs(page.page_stream, stream)
        self.assertIs(page.page_stream, stream)  # a reference of its own each time
        self.assertEqual(sys.getrefcount(stream), refs + 1, "the .NET object keeps one")
        page.page_stream = None
        self.assertIsNone(page.page_stream)
        self.assertEqual(sys.getrefcount(stream), refs)
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "t.txt"), "w") as text:
                with self.assertRaises(TypeError) as caught:
                    page.page_stream = text
            self.assertEqual(str(caught.exception), "can't build Stream from '_io.TextIOWrapper'")
        with self.assertRaises(AttributeError) as caught:
            del page.page_stream
        self.assertIn("does not support deletion of 'page_stream' property", str(caught.exception))
        with self.assertRaises(TypeError) as caught:
            page.keep_page_stream_open = 1
        self.assertEqual(str(caught.exception), "can't build bool from 'int'")
        page.page_file_name = None
        self.assertIsNone(page.page_file_name)

    def test_image_stream_receives_the_image(self):
        seen = {}

        class Images(saving.IImageSavingCallback):
            def image_saving(self, args):
                stream = io.BytesIO()
                args.image_stream = stream
                args.keep_image_stream_open = True
                seen["same"] = args.image_stream is stream
                seen["name"] = args.image_file_name
                seen["shape"] = type(args.current_shape).__name__
                seen["available"] = args.is_image_available
                seen["document"] = type(args.document).__name__
                seen["stream"] = stream

        options = HtmlSaveOptions()
        options.image_saving_callback = Images()
        out = io.BytesIO()
        result = document(("x",), image=True).save(out, options)
        self.assertEqual(result.content_type, "text/html")
        self.assertEqual(seen.pop("stream").getvalue(), PNG)
        self.assertEqual(seen, {"same": True, "name": "document.001.png", "shape": "ShapeBase", "available": True,
                                "document": "Document"})
        self.assertIn(b'<p>x<img src="document.001.png" /></p>', out.getvalue())


class ValuesTest(support.NetSide):
    def test_odt_overloads(self):
        self.assertEqual(OdtSaveOptions(None).save_format, m.SaveFormat.ODT)
        self.assertIsNone(OdtSaveOptions(None).password, "the password overload, a null string")
        self.assertEqual(OdtSaveOptions("secret").password, "secret")
        self.assertEqual(OdtSaveOptions(m.SaveFormat.OTT).save_format, m.SaveFormat.OTT)
        self.assertEqual(OdtSaveOptions(save_format=m.SaveFormat.OTT).save_format, m.SaveFormat.OTT)
        with self.assertRaises(TypeError) as caught:
            OdtSaveOptions(5)
        texts = caught.exception.args[0]
        self.assertEqual(len(texts), 3)
        self.assertEqual(texts[1:], ["can't build String from 'int'", "can't build SaveFormat value from 'int'"])
        with self.assertRaises(TypeError) as caught:
            HtmlSaveOptions(5)
        self.assertEqual(caught.exception.args[0][1:], ["can't build SaveFormat value from 'int'"])
        with self.assertRaises(TypeError) as caught:
            MarkdownSaveOptions(1)
        self.assertNotIsInstance(caught.exception.args[0], list)

    def test_character(self):
        indentation = TxtListIndentation()
        self.assertEqual((indentation.count, indentation.character), (0, " "))
        indentation.character = "\u00e9"
        self.assertEqual(indentation.character, "\u00e9")
        for value in ("ab", "", "\U0001F600"):
            with self.subTest(repr(value)):
                with self.assertRaisesRegex(TypeError, "^string must contain one UTF-16 code unit$"):
                    indentation.character = value
        with self.assertRaisesRegex(TypeError, "^can't build Char from 'NoneType'$"):
            indentation.character = None
        with self.assertRaises(TypeError):
            indentation.count = True
        self.assertEqual(indentation.character, "\u00e9")

    def test_list_indentation_is_read_only_and_new_each_read(self):
        options = TxtSaveOptions()
        first, second = options.list_indentation, options.list_indentation
        self.assertIsNot(first, second)
        first.count = 2
        self.assertEqual(second.count, 2)
        with self.assertRaises(AttributeError):
            options.list_indentation = first
        with self.assertRaises(AttributeError):
            del options.list_indentation

    def test_callback_values(self):
        options = HtmlSaveOptions()
        last = lib.standin_last_member()
        for prop, interface in (("css_saving_callback", "ICssSavingCallback"),
                                ("document_part_saving_callback", "IDocumentPartSavingCallback"),
                                ("font_saving_callback", "IFontSavingCallback"),
                                ("image_saving_callback", "IImageSavingCallback")):
            with self.subTest(prop):
                with self.assertRaises(TypeError) as caught:
                    setattr(options, prop, 1)
                self.assertEqual(str(caught.exception), "can't build %s value from 'int'" % interface)
        self.assertEqual(lib.standin_last_member(), last, "no .NET call")
        impl = type("Css", (saving.ICssSavingCallback,), {"css_saving": lambda self, args: None})()
        options.css_saving_callback = impl
        self.assertIs(options.css_saving_callback, impl)
        options.css_saving_callback = None
        self.assertIsNone(options.css_saving_callback)

    def test_flags_and_enumerations(self):
        options = HtmlSaveOptions()
        both = saving.DocumentSplitCriteria.PAGE_BREAK | saving.DocumentSplitCriteria.SECTION_BREAK
        options.document_split_criteria = both
        self.assertEqual(options.document_split_criteria, both)
        with self.assertRaisesRegex(TypeError, "^can't build HtmlVersion value from 'int'$"):
            options.html_version = 1
        md = MarkdownSaveOptions()
        md.export_as_html = saving.MarkdownExportAsHtml.TABLES | saving.MarkdownExportAsHtml.NON_COMPATIBLE_TABLES
        self.assertEqual(int(md.export_as_html), 3)
        self.assertEqual(md.save_format, m.SaveFormat.MARKDOWN)
        with self.assertRaises(AttributeError) as caught:
            del options.encoding
        self.assertEqual(str(caught.exception), "'ardvel.inkmere.saving.HtmlSaveOptions' object does not support "
                                                "deletion of 'encoding' property")

    def test_signature_details(self):
        details = saving.DigitalSignatureDetails(sign_options=None, certificate_holder=None)
        self.assertIsNone(details.certificate_holder)
        options = saving.DocSaveOptions()
        options.digital_signature_details = details
        self.assertIsNot(options.digital_signature_details, details)
        with self.assertRaisesRegex(TypeError, "^can't build DigitalSignatureDetails value from 'int'$"):
            options.digital_signature_details = 5
        with self.assertRaises(TypeError):
            saving.DigitalSignatureDetails(None)


def recording(interface, method, act=None, log=None):
    def run(self, args):
        log.append((method, args))
        if act is not None:
            act(args)
    return type("Rec", (interface,), {method: run})()


class SavingRoadTest(support.NetSide):
    def setUp(self):
        super().setUp()
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()
        super().tearDown()

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def test_text_options(self):
        doc = document(("a", "b"))
        options = TxtSaveOptions()
        self.assertEqual(options.paragraph_break, "\r\n")
        options.paragraph_break = "\n\n"
        self.assertEqual(options.paragraph_break, "\n\n")
        out = io.BytesIO()
        doc.save(out, options)
        self.assertEqual(out.getvalue(), b"a\x0cb")
        builder = m.DocumentBuilder(doc)
        builder.move_to_document_end()
        builder.writeln()
        builder.list_format.apply_bullet_default()
        builder.writeln("first")
        builder.list_format.list_indent()
        builder.write("second")
        options.list_indentation.count = 2
        options.list_indentation.character = "-"
        options.encoding = "utf-16"
        out = io.BytesIO()
        doc.save(out, options)
        self.assertEqual(out.getvalue().decode("utf-16"), "a\x0cb\n\nfirst\n\n--second")
        options.encoding = "no-such"
        with self.assertRaises(RuntimeError) as caught:
            doc.save(io.BytesIO(), options)
        self.assertIn("System.ArgumentException", str(caught.exception))

    def test_progress_on_every_save(self):
        log = []
        progress = recording(saving.IDocumentSavingCallback, "notify", log=log)
        for options, target in ((TxtSaveOptions(), io.BytesIO()), (HtmlSaveOptions(), self.path("p.html")),
                                (saving.PdfSaveOptions(), io.BytesIO()), (saving.DocSaveOptions(), self.path("p.doc"))):
            with self.subTest(type(options).__name__):
                options.progress_callback = progress
                document().save(target, options)
                self.assertEqual([args.estimated_progress for _, args in log], [1 / 3, 2 / 3, 1.0])
                self.assertEqual({type(args) for _, args in log}, {DocumentSavingArgs})
                del log[:]

    def test_html_side_outputs_beside_the_file(self):
        doc = document(("one", "two"), image=True)
        options = HtmlSaveOptions()
        options.css_style_sheet_type = saving.CssStyleSheetType.EXTERNAL
        options.export_font_resources = True
        log = []
        options.font_saving_callback = recording(saving.IFontSavingCallback, "font_saving", log=log)
        options.css_saving_callback = recording(saving.ICssSavingCallback, "css_saving", log=log)
        options.image_saving_callback = recording(
            saving.IImageSavingCallback, "image_saving", log=log,
            act=lambda a: setattr(a, "image_file_name", a.image_file_name.replace("page", "pic")))
        doc.save(self.path("page.html"), options)
        self.assertEqual([name for name, _ in log], ["font_saving", "css_saving", "image_saving", "image_saving"])
        font = log[0][1]
        self.assertEqual((font.font_family_name, font.bold, font.italic, font.font_file_name),
                         ("Times New Roman", False, False, "page.Times_New_Roman.ttf"))
        del log[:], font
        self.assertEqual(sorted(os.listdir(self.folder.name)),
                         ["page.Times_New_Roman.ttf", "page.css", "page.html", "pic.001.png", "pic.002.png"])
        with open(self.path("page.html"), encoding="utf-8") as f:
            html = f.read()
        self.assertIn('<link rel="stylesheet" type="text/css" href="page.css" />', html)
        self.assertIn('<p>one<img src="pic.001.png" /></p>', html)
        with open(self.path("page.css"), encoding="utf-8") as f:
            self.assertIn('src: url("page.Times_New_Roman.ttf")', f.read())
        with open(self.path("pic.002.png"), "rb") as f:
            self.assertEqual(f.read(), PNG)

    def test_callbacks_say_where_and_whether(self):
        css, font = io.BytesIO(), io.BytesIO()
        options = HtmlSaveOptions()
        options.css_style_sheet_type = saving.CssStyleSheetType.EXTERNAL
        options.export_font_resources = True

        def css_to_stream(a):
            a.css_stream = css  # closed afterwards: keep_css_stream_open stays False

        def no_font(a):
            a.font_stream = font
            a.is_export_needed = False

        options.css_saving_callback = recording(saving.ICssSavingCallback, "css_saving", css_to_stream, [])
        options.font_saving_callback = recording(saving.IFontSavingCallback, "font_saving", no_font, [])
        out = io.BytesIO()
        document(("x",)).save(out, options)
        self.assertTrue(css.closed)
        self.assertFalse(font.closed, "a font not exported is not written")
        self.assertEqual(font.getvalue(), b"")
        self.assertNotIn(b"@font-face", out.getvalue())
        self.assertEqual(os.listdir(self.folder.name), [], "a stream save writes no files of its own")

        skipped = HtmlSaveOptions()
        skipped.css_style_sheet_type = saving.CssStyleSheetType.EXTERNAL
        skipped.css_saving_callback = recording(saving.ICssSavingCallback, "css_saving",
                                                lambda a: setattr(a, "is_export_needed", False), [])
        document(("x",)).save(self.path("s.html"), skipped)
        self.assertEqual(os.listdir(self.folder.name), ["s.html"])

    def test_parts(self):
        parts = {}

        def to_stream(a):
            if a.document_part_file_name.endswith("-2.html"):
                a.document_part_stream = parts.setdefault("two", io.BytesIO())
                a.keep_document_part_stream_open = True

        log = []
        options = HtmlSaveOptions()
        options.document_split_criteria = saving.DocumentSplitCriteria.SECTION_BREAK
        options.document_part_saving_callback = recording(saving.IDocumentPartSavingCallback,
                                                          "document_part_saving", to_stream, log)
        document().save(self.path("book.html"), options)
        self.assertEqual([a.document_part_file_name for _, a in log], ["book.html", "book-1.html", "book-2.html"])
        del log[:]
        self.assertEqual(sorted(os.listdir(self.folder.name)), ["book-1.html", "book.html"])
        with open(self.path("book-1.html"), encoding="utf-8") as f:
            self.assertIn("<p>two</p>", f.read())
        self.assertIn(b"<p>three</p>", parts["two"].getvalue())

    def test_markdown_images_and_resources(self):
        log = []
        options = MarkdownSaveOptions()
        options.images_folder = self.folder.name
        options.image_saving_callback = recording(saving.IImageSavingCallback, "image_saving", log=log)
        options.resource_saving_callback = recording(
            saving.IResourceSavingCallback, "resource_saving", log=log,
            act=lambda a: setattr(a, "resource_file_uri", "images/" + a.resource_file_name))
        out = io.BytesIO()
        document(("a", "b"), image=True).save(out, options)
        self.assertEqual([name for name, _ in log], ["image_saving", "resource_saving"] * 2)
        del log[:]
        self.assertEqual(out.getvalue().decode(), "a![](images/document.001.png)\n\nb![](images/document.002.png)\n")
        self.assertEqual(sorted(os.listdir(self.folder.name)), ["document.001.png", "document.002.png"])

    def test_fixed_pages_and_resources(self):
        pages = {}

        def page_apart(a):
            if a.page_index == 2:
                a.page_stream = pages.setdefault(a.page_index, io.BytesIO())
                a.keep_page_stream_open = True

        log = []
        options = saving.SvgSaveOptions()
        options.page_saving_callback = recording(saving.IPageSavingCallback, "page_saving", page_apart, log)
        options.resource_saving_callback = recording(saving.IResourceSavingCallback, "resource_saving", log=log)
        options.page_set = saving.PageSet([0, 2])
        out = io.BytesIO()
        document(image=True).save(out, options)
        self.assertEqual([(name, getattr(a, "page_index", None)) for name, a in log],
                         [("page_saving", 0), ("page_saving", 2)] + [("resource_saving", None)] * 3)
        del log[:]
        self.assertEqual(pages[2].getvalue(), b"%%page 3\nthree\n")
        self.assertEqual(out.getvalue().decode(), "%%fixed-page SVG\n%%page 1\none\n%%resource document.001.png\n"
                                                  "%%resource document.002.png\n%%resource document.003.png\n")

    def test_other_flow_formats_keep_their_options(self):
        options = saving.DocSaveOptions()
        options.password = "do-not-print"
        path = self.path("x.doc")
        document(("a",)).save(path, options)
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(data, b"%%flow DOC\na\n")
        self.assertEqual(options.password, "do-not-print")
        for cls, name in ((saving.RtfSaveOptions, "RTF"), (saving.OoxmlSaveOptions, "DOCX"),
                          (saving.XlsxSaveOptions, "XLSX"), (saving.DoclingSaveOptions, "DOCLING"),
                          (saving.WordML2003SaveOptions, "WORD_ML"), (saving.XamlFlowSaveOptions, "XAML_FLOW")):
            with self.subTest(name):
                out = io.BytesIO()
                document(("a",)).save(out, cls())
                self.assertEqual(out.getvalue(), ("%%flow " + name + "\na\n").encode())

    def test_images_of_flow_xaml_and_base64_html(self):
        log = []
        xaml = saving.XamlFlowSaveOptions()
        xaml.images_folder_alias = "img"
        xaml.image_saving_callback = recording(saving.IImageSavingCallback, "image_saving", log=log)
        path = self.path("doc.xaml")
        document(("a",), image=True).save(path, xaml)
        self.assertEqual(len(log), 1)
        del log[:]
        with open(path, encoding="utf-8") as f:
            self.assertEqual(f.read(), "%%flow XAML_FLOW\na\n%%image img/doc.001.png\n")
        self.assertEqual(sorted(os.listdir(self.folder.name)), ["doc.001.png", "doc.xaml"])
        html = HtmlSaveOptions()
        html.export_images_as_base64 = True
        out = io.BytesIO()
        document(("a",), image=True).save(out, html)
        self.assertIn(b'<img src="data:image/png;base64,iVBORw0KGgo', out.getvalue())

    def test_implementations_come_back_to_their_reference_counts(self):
        log = []
        impls = {method: recording(interface, method, log=log) for interface, method, _, _ in INTERFACES}
        counts = {method: sys.getrefcount(impl) for method, impl in impls.items()}
        for _ in range(2):
            html = HtmlSaveOptions()
            html.css_saving_callback = impls["css_saving"]
            html.document_part_saving_callback = impls["document_part_saving"]
            html.progress_callback = impls["notify"]
            html.font_saving_callback = impls["font_saving"]
            html.image_saving_callback = impls["image_saving"]
            html.document_split_criteria = saving.DocumentSplitCriteria.SECTION_BREAK
            html.css_style_sheet_type = saving.CssStyleSheetType.EXTERNAL
            html.export_font_resources = True
            document(image=True).save(self.path("all.html"), html)
            fixed = saving.HtmlFixedSaveOptions()
            fixed.page_saving_callback = impls["page_saving"]
            fixed.resource_saving_callback = impls["resource_saving"]
            document(image=True).save(io.BytesIO(), fixed)
            del html, fixed
        self.assertEqual(sorted({name for name, _ in log}), sorted(impls))
        del log[:]
        gc.collect()
        self.assertEqual({method: sys.getrefcount(impl) for method, impl in impls.items()}, counts)

    def test_callbacks_outlive_their_last_python_reference(self):
        log = []
        options = HtmlSaveOptions()
        for interface, method, _, _ in INTERFACES:
            prop = {"notify": "progress_callback", "page_saving": None, "resource_saving": None}.get(
                method, method + "_callback")
            if prop:
                setattr(options, prop, recording(interface, method, log=log))
        options.document_split_criteria = saving.DocumentSplitCriteria.SECTION_BREAK
        options.css_style_sheet_type = saving.CssStyleSheetType.EXTERNAL
        options.export_font_resources = True
        refs = lib.standin_model_python_refs()
        gc.collect()
        document(("a", "b"), image=True).save(self.path("all.html"), options)
        self.assertEqual(sorted({name for name, _ in log}),
                         ["css_saving", "document_part_saving", "font_saving", "image_saving", "notify"])
        del log[:]
        del options
        gc.collect()
        self.assertLess(lib.standin_model_python_refs(), refs)


class EnumerationCheckTest(support.NetSide):
    def test_a_failed_type_check_raises_its_error(self):
        # .NET leaves an answer beside the exception it raised: the error
        # wins, not the answer.
        doc = m.Document()
        lib.standin_enum_check_fails(1)
        try:
            with self.assertRaisesRegex(RuntimeError, r"InvalidOperationException.*The type check failed"):
                saving.PdfCompliance._is_assignable(doc)
        finally:
            lib.standin_enum_check_fails(0)
        self.assertIs(saving.PdfCompliance._is_assignable(doc), False)


if __name__ == "__main__":
    unittest.main()
