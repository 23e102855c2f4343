"""The save options of the page-based formats in ardvel.inkmere.saving: their
binding tables, overloads, value kinds, the bookmark outline levels, the
callback-typed properties, page selection and documents saved with them
(the stand-in's fixed-page writer: one page per section or page break)."""
import ctypes
import gc
import io
import json
import os
import tempfile
import unittest

import api_catalogue
import support

import ardvel.inkmere as m
from ardvel.inkmere import saving
from ardvel.inkmere.saving import (FixedPageSaveOptions, ImageSaveOptions, MultiPageLayout, PageRange, PageSet,
                                   PdfSaveOptions, SaveOptions, XpsSaveOptions)

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
lib = ctypes.PyDLL(INTEROP)
lib.standin_last_member.restype = ctypes.c_char_p
lib.standin_bad_frees.restype = ctypes.c_int64

SAVING = {c.name: c for c in api_catalogue.CLASSES + api_catalogue.INTERFACES if c.namespace.module == "saving"}
CHAINED = "one or more refereced type is not initialized"
PREFIX = "WrpNs_Ardvel.WrpNs_Inkmere.WrpNs_Saving."
HELPERS = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]


def last_member():
    return lib.standin_last_member().decode()


def three_sections():
    doc = m.Document()
    builder = m.DocumentBuilder(doc)
    for n, text in enumerate(("one", "two", "three")):
        if n:
            builder.insert_break(m.BreakType.SECTION_BREAK_NEW_PAGE)
        builder.write(text)
    return doc


class HandleCount(support.HandleCount):
    """Also holds the count of handles freed twice."""
    def setUp(self):
        super().setUp()
        self.bad_frees = lib.standin_bad_frees()

    def tearDown(self):
        super().tearDown()
        self.assertEqual(lib.standin_bad_frees(), self.bad_frees, "no handle is freed twice")

    def texts(self, call):
        with self.assertRaises(TypeError) as caught:
            call()
        texts = caught.exception.args[0]
        self.assertIsInstance(texts, list)
        return texts


class TablesTest(unittest.TestCase):
    def test_tables_spelt_as_the_library_does(self):
        expected = {
            "SaveOutputParameters": ["get_ContentType"] + HELPERS,
            "PageSet": ["ctor_000_PageSet", "ctor_001_PageSet", "ctor_002_PageSet", "getsa_All", "getsa_Even",
                        "getsa_Odd"] + HELPERS,
            "PageRange": ["ctor_000_PageRange"] + HELPERS,
            "BookmarksOutlineLevelCollection": [
                "ctor_000_BookmarksOutlineLevelCollection", "call_000_GetByName", "call_000_Add",
                "call_000_Contains", "call_000_IndexOfKey", "call_000_Remove", "call_000_RemoveAt", "call_000_Clear",
                "get_Count", "btp_SqGetItem", "btp_SqSetItem"] + HELPERS,
            "MultiPageLayout": ["call_000_Vertical", "call_000_Horizontal", "call_000_Grid", "call_000_TiffFrames",
                                "call_000_SinglePage", "get_BackColor", "set_BackColor", "get_BorderColor",
                                "set_BorderColor", "get_BorderWidth", "set_BorderWidth"] + HELPERS,
            "XpsSaveOptions": ["ctor_000_XpsSaveOptions", "ctor_001_XpsSaveOptions", "get_SaveFormat",
                               "set_SaveFormat", "get_OutlineOptions", "get_UseBookFoldPrintingSettings",
                               "set_UseBookFoldPrintingSettings", "get_DigitalSignatureDetails",
                               "set_DigitalSignatureDetails", "get_CompressionLevel", "set_CompressionLevel"] + HELPERS,
        }
        for name, members in expected.items():
            with self.subTest(name):
                self.assertEqual(SAVING[name].members(), members)
        self.assertEqual(SAVING["SaveOptions"].members()[:4],
                         ["call_000_CreateSaveOptions", "call_001_CreateSaveOptions", "get_SaveFormat",
                          "set_SaveFormat"])
        self.assertIn("get_Dml3DEffectsRenderingMode", SAVING["SaveOptions"].members())
        counts = {"SaveOptions": 47, "SaveOutputParameters": 6, "FixedPageSaveOptions": 19, "PdfSaveOptions": 80,
                  "PdfDigitalSignatureDetails": 19, "PdfDigitalSignatureTimestampSettings": 16,
                  "PdfEncryptionDetails": 13, "OutlineOptions": 17, "BookmarksOutlineLevelCollection": 16,
                  "DownsampleOptions": 12, "ImageSaveOptions": 42, "MultiPageLayout": 16,
                  "HtmlFixedSaveOptions": 46, "SvgSaveOptions": 28, "XpsSaveOptions": 16, "PsSaveOptions": 10,
                  "PclSaveOptions": 13, "XamlFixedSaveOptions": 14, "PageSet": 11, "PageRange": 6,
                  "MetafileRenderingOptions": 20}
        for name, count in counts.items():
            with self.subTest(name):
                self.assertEqual(len(SAVING[name].members()), count)

    def test_stored_python_names(self):
        self.assertIn("dml_3d_effects_rendering_mode", dir(SaveOptions))
        self.assertIn("threshold_for_floyd_steinberg_dithering", dir(ImageSaveOptions))
        for cls in (PdfSaveOptions, ImageSaveOptions, XpsSaveOptions, saving.HtmlFixedSaveOptions):
            self.assertIn("save_format", vars(cls))
        self.assertNotIn("save_format", vars(FixedPageSaveOptions))


# Touches every named saving type through its static _type_of; prints what
# each raised (null when nothing).
TOUCH = r"""
import json, sys
from ardvel.inkmere import saving
def outcome(cls):
    try:
        cls._type_of()
    except BaseException as e:
        return str(e)
    return None
print("RESULT " + json.dumps({n: outcome(getattr(saving, n)) for n in sys.argv[1:]}))
"""


class BindOrderTest(unittest.TestCase):
    def test_every_described_type_asks_for_its_members_in_slot_order(self):
        described = [c for c in SAVING.values() if not c.partial]
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "delegates.log")
            child = os.path.join(folder, "child.py")
            with open(child, "w") as f:
                f.write(TOUCH)
            result = support.run_python("import runpy, sys; sys.argv = %r; runpy.run_path(%r)" % (
                ["child"] + [c.name for c in described], child), env=support.child_env(INKMERE_STANDIN_LOG=log))
            with open(log) as f:
                requests = [tuple(line.rstrip("\n").split("|")[1:]) for line in f]
        lines = [l for l in result.stdout.splitlines() if l.startswith("RESULT ")]
        self.assertEqual(len(lines), 1, result)
        outcomes = json.loads(lines[0][len("RESULT "):])
        self.assertEqual(len(described), 49)  # the 42 classes and the 7 interfaces: the whole namespace
        for c in described:
            with self.subTest(c.name):
                self.assertIsNone(outcomes[c.name])
                self.assertEqual([m for w, m, _ in requests if w == c.wrapper_class], c.members())
                self.assertEqual(len(c.members()), c.slots)

    def test_interface_tables(self):
        for name, method in (("ICssSavingCallback", "CssSaving"), ("IDocumentSavingCallback", "Notify"),
                             ("IResourceSavingCallback", "ResourceSaving")):
            with self.subTest(name):
                self.assertEqual(SAVING[name].members(),
                                 ["call_000_" + method, "btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable",
                                  "btp_GetType", "btp_GetTpExtraBind"])
        with self.assertRaises(TypeError) as caught:
            saving.IPageSavingCallback()
        self.assertEqual(str(caught.exception),
                         "Can't directly instantiate the 'ardvel.inkmere.saving.IPageSavingCallback' abstract class. "
                         "'ardvel.inkmere.saving.IPageSavingCallback' must be subclassed.")


class DispatchTest(HandleCount):
    def test_create_save_options(self):
        self.assertEqual(self.texts(lambda: SaveOptions.create_save_options(42)),
                         ["can't build SaveFormat value from 'int'", "can't build String from 'int'"])
        options = SaveOptions.create_save_options(m.SaveFormat.PDF)
        self.assertIs(type(options), SaveOptions)
        pdf = PdfSaveOptions._cast_to(options)
        self.assertTrue(pdf.success)
        self.assertIs(type(pdf.value), PdfSaveOptions)
        self.assertEqual(pdf.value.save_format, m.SaveFormat.PDF)
        by_name = SaveOptions.create_save_options(file_name="out.xps")
        self.assertEqual(last_member(), "SaveOptions::call_001_CreateSaveOptions")
        self.assertEqual(by_name.save_format, m.SaveFormat.XPS)
        self.assertFalse(PdfSaveOptions._cast_to(by_name).success)

    def test_constructors(self):
        XpsSaveOptions()
        self.assertEqual(last_member(), "XpsSaveOptions::ctor_000_XpsSaveOptions")
        self.assertEqual(XpsSaveOptions(save_format=m.SaveFormat.OPEN_XPS).save_format, m.SaveFormat.OPEN_XPS)
        texts = self.texts(lambda: XpsSaveOptions(1))
        self.assertEqual(len(texts), 2)
        self.assertEqual(texts[1], "can't build SaveFormat value from 'int'")
        for cls in (SaveOptions, FixedPageSaveOptions, saving.SaveOutputParameters, MultiPageLayout):
            with self.assertRaises(TypeError) as caught:
                cls()
            self.assertEqual(str(caught.exception), "type has no available constructor")
        with self.assertRaises(TypeError) as caught:
            saving.PsSaveOptions(m.SaveFormat.PS)
        self.assertNotIsInstance(caught.exception.args[0], list)
        self.assertEqual(ImageSaveOptions(m.SaveFormat.PNG).save_format, m.SaveFormat.PNG)

    def test_page_set_overloads(self):
        cases = [((3,), {}, 0), (([1, 2],), {}, 1), (((0, 2),), {}, 1), ((range(2),), {}, 1),
                 ((), {"pages": [4]}, 1), ((), {"ranges": [PageRange(1, 5)]}, 2), (([PageRange(0, 1)],), {}, 1)]
        for args, kwargs, overload in cases:
            with self.subTest(args=repr(args), kwargs=repr(kwargs)):
                try:
                    PageSet(*args, **kwargs)
                except TypeError as e:  # PageRange items read as ints by the pages overload
                    self.assertEqual(str(e), "integer argument expected, got 'ardvel.inkmere.saving.PageRange'")
                self.assertIn("PageSet::ctor_00%d_PageSet" % overload, last_member())
        for value, name in ((1.5, "float"), (True, "bool"), ("12", "str")):
            with self.subTest(value=value):
                texts = self.texts(lambda: PageSet(value))
                first = "integer argument expected, got '%s'" % name
                self.assertEqual(texts, [first] + ["can't build Array value from '%s'" % name] * 2)

    def test_page_set_reads_lent_items(self):
        self.assertEqual(list(PageSet([2, 0, 5])), [2, 0, 5])
        self.assertEqual(list(PageSet((1,))), [1])
        self.assertEqual(list(PageSet(ranges=[PageRange(1, 3), PageRange(from_address=7, to=7)])), [1, 2, 3, 7])
        self.assertEqual(list(PageSet(4)), [4])
        self.assertEqual(list(PageSet(ranges=(PageRange(5, 6),))), [5, 6])
        self.assertEqual(list(PageSet.odd), [])  # the ready-made sets depend on the document
        with self.assertRaises(TypeError) as caught:
            PageSet(ranges=[PageRange(0, 1), 1])
        self.assertEqual(str(caught.exception), "can't build PageRange value from 'int'")
        with self.assertRaises(RuntimeError) as caught:
            PageSet(-1)
        self.assertTrue(str(caught.exception).startswith("Proxy error(System.ArgumentOutOfRangeException): "))
        with self.assertRaises(TypeError):
            PageSet([1, "x"])
        with self.assertRaises(TypeError):
            PageRange(**{"from": 1, "to": 2})

    def test_class_values(self):
        a, b = PageSet.all, PageSet.all
        self.assertIsNot(a, b)
        self.assertIs(type(a), PageSet)
        self.assertIs(type(PageSet(1).odd), PageSet)


class ValueTest(HandleCount):
    def test_refusals(self):
        pdf, image = PdfSaveOptions(), ImageSaveOptions(m.SaveFormat.PNG)
        html = saving.HtmlFixedSaveOptions()
        cases = [
            (pdf, "dml_rendering_mode", 1, TypeError, "can't build DmlRenderingMode value from 'int'"),
            (pdf, "embed_full_fonts", 1, TypeError, "can't build bool from 'int'"),
            (pdf, "save_format", None, TypeError, "can't build SaveFormat value from 'NoneType'"),
            (pdf, "encryption_details", 5, TypeError, "can't build PdfEncryptionDetails value from 'int'"),
            (image, "threshold_for_floyd_steinberg_dithering", 256, OverflowError,
             "value '256' is out of the UINT8 range"),
            (image, "threshold_for_floyd_steinberg_dithering", 1.0, TypeError,
             "integer argument expected, got 'float'"),
            (image, "horizontal_resolution", True, TypeError, "numeric argument expected, got 'bool'"),
            (image, "paper_color", None, TypeError, "can't build Color value from 'NoneType'"),
            (image, "page_layout", 3, TypeError, "can't build MultiPageLayout value from 'int'"),
            (image, "page_set", 3, TypeError, "can't build PageSet value from 'int'"),
            (html, "page_margins", True, TypeError, "numeric argument expected, got 'bool'"),
            (html, "id_prefix", 5, TypeError, "can't build String from 'int'"),
            (XpsSaveOptions(), "digital_signature_details", 5, TypeError,
             "can't build DigitalSignatureDetails value from 'int'"),
        ]
        for obj, name, value, error, text in cases:
            with self.subTest(name=name, value=value):
                with self.assertRaises(error) as caught:
                    setattr(obj, name, value)
                self.assertEqual(str(caught.exception), text)
        with self.assertRaises(OverflowError):
            image.threshold_for_floyd_steinberg_dithering = -1
        for value in (2 ** 31, -2 ** 31 - 1):
            with self.assertRaises(OverflowError):
                pdf.zoom_factor = value
        pdf.zoom_factor = -2 ** 31
        with self.assertRaises(AttributeError) as caught:
            del pdf.temp_folder
        self.assertEqual(str(caught.exception),
                         "'ardvel.inkmere.saving.PdfSaveOptions' object does not support deletion of "
                         "'temp_folder' property")
        for obj, name in ((pdf, "outline_options"), (image, "metafile_rendering_options")):
            with self.assertRaises(AttributeError):
                setattr(obj, name, None)

    def test_round_trips(self):
        image, html = ImageSaveOptions(m.SaveFormat.PNG), saving.HtmlFixedSaveOptions()
        image.image_contrast = 0.1
        self.assertEqual(image.image_contrast, 0.10000000149011612)
        image.horizontal_resolution = 96
        self.assertEqual(image.horizontal_resolution, 96.0)
        html.page_margins = 0.1
        self.assertEqual(html.page_margins, 0.1)
        image.threshold_for_floyd_steinberg_dithering = 255
        self.assertEqual(image.threshold_for_floyd_steinberg_dithering, 255)
        pdf = PdfSaveOptions()
        pdf.dml_rendering_mode = saving.DmlRenderingMode.DRAWING_ML
        self.assertIs(pdf.dml_rendering_mode, saving.DmlRenderingMode.DRAWING_ML)
        pdf.temp_folder = None
        pdf.page_set = None
        self.assertIsNone(pdf.page_set)
        image.page_layout = MultiPageLayout.grid(2, 10, 10)
        self.assertIs(type(image.page_layout), MultiPageLayout)
        self.assertIs(type(image.metafile_rendering_options), saving.MetafileRenderingOptions)
        self.assertIs(type(pdf.clone()), PdfSaveOptions)
        pdf.__init__()  # a second construction releases the first object
        self.assertEqual(pdf.save_format, m.SaveFormat.PDF)
        self.assertIsNot(pdf.clone(), pdf)

    def test_encryption_and_signature_details(self):
        P = saving.PdfPermissions
        details = saving.PdfEncryptionDetails("user", "owner", P.PRINTING | P.FILL_IN)
        self.assertEqual(details.permissions, P.PRINTING | P.FILL_IN)
        details.permissions = P.PRINTING
        with self.assertRaises(TypeError) as caught:
            details.permissions = 4
        self.assertEqual(str(caught.exception), "can't build PdfPermissions value from 'int'")
        self.assertEqual(len(self.texts(lambda: saving.PdfEncryptionDetails())), 2)
        pdf = PdfSaveOptions()
        pdf.encryption_details = details
        self.assertEqual(pdf.encryption_details.owner_password, "owner")
        self.assertNotIn("owner", repr(details))
        stamp = saving.PdfDigitalSignatureTimestampSettings("https://tsa.invalid/", "u", "p")
        self.assertEqual(last_member(),
                         "PdfDigitalSignatureTimestampSettings::ctor_001_PdfDigitalSignatureTimestampSettings")
        import datetime
        saving.PdfDigitalSignatureTimestampSettings("https://tsa.invalid/", "u", "p", datetime.timedelta(seconds=5))
        self.assertIn("ctor_002_", last_member())
        signature = saving.PdfDigitalSignatureDetails()
        signature.timestamp_settings = stamp
        self.assertEqual(signature.timestamp_settings.server_url, "https://tsa.invalid/")
        texts = self.texts(lambda: saving.PdfDigitalSignatureDetails(None, "r", "l", 5))
        self.assertEqual(texts[1], "can't build DateTime from 'int'")


class OutlineLevelsTest(HandleCount):
    def test_items(self):
        levels = PdfSaveOptions().outline_options.bookmarks_outline_levels
        self.assertIs(type(levels), saving.BookmarksOutlineLevelCollection)
        levels.add(outline_level=2, name="intro")
        levels.add("body", 3)
        self.assertEqual((levels.count, levels[0], levels[1], levels.get_by_name("BODY")), (2, 2, 3, 3))
        levels[1] = 4
        self.assertEqual(levels[1], 4)
        self.assertEqual(list(levels), ["intro", "body"])
        self.assertEqual(levels.count, 2)
        with self.assertRaises(OverflowError) as caught:
            levels[2 ** 31]
        self.assertEqual(str(caught.exception), "the index (2147483648) is out of the INT32 range")
        self.assertNotEqual(last_member(), "BookmarksOutlineLevelCollection::btp_SqGetItem")
        with self.assertRaises(IndexError):
            levels[-1]
        self.assertEqual(last_member(), "BookmarksOutlineLevelCollection::btp_SqGetItem")
        for value in ("x", True):
            with self.assertRaises(TypeError) as caught:
                levels[0] = value
            self.assertEqual(str(caught.exception), "integer argument expected, got '%s'" % type(value).__name__)
        with self.assertRaises(TypeError) as caught:
            del levels[0]
        self.assertEqual(str(caught.exception), "'ardvel.inkmere.saving.BookmarksOutlineLevelCollection' object "
                                                "does not support item deletion")
        with self.assertRaises(TypeError):
            len(levels)
        levels.remove_at(0)
        self.assertEqual((levels.count, levels.index_of_key("body"), levels.contains("intro")), (1, 0, False))


class ProgressCallback(saving.IDocumentSavingCallback):
    def notify(self, args):
        pass


class PageCallback(saving.IPageSavingCallback):
    def page_saving(self, args):
        pass


class ResourceCallback(saving.IResourceSavingCallback):
    def resource_saving(self, args):
        pass


class CallbackPropertyTest(HandleCount):
    def test_implementations_are_kept(self):
        cases = [(PdfSaveOptions(), "progress_callback", ProgressCallback, "IDocumentSavingCallback"),
                 (PdfSaveOptions(), "page_saving_callback", PageCallback, "IPageSavingCallback"),
                 (saving.SvgSaveOptions(), "resource_saving_callback", ResourceCallback, "IResourceSavingCallback")]
        for options, name, cls, interface in cases:
            with self.subTest(name):
                setattr(options, name, None)
                self.assertIsNone(getattr(options, name))
                impl = cls()
                setattr(options, name, impl)
                self.assertIs(getattr(options, name), impl)
                gc.collect()
                alive = impl.__class__
                del impl
                gc.collect()
                self.assertIs(type(getattr(options, name)), alive)
                with self.assertRaises(TypeError) as caught:
                    setattr(options, name, 1)
                self.assertEqual(str(caught.exception), "can't build %s value from 'int'" % interface)
                setattr(options, name, None)


class SaveTest(HandleCount):
    def pages(self, options):
        stream = io.BytesIO()
        out = three_sections().save(stream, options)
        return stream.getvalue().decode().splitlines(), out

    def test_page_selection(self):
        cases = [(None, ["1", "2", "3"]), (PageSet.odd, ["1", "3"]), (PageSet.even, ["2"]), (PageSet.all, ["1", "2", "3"]),
                 (PageSet(1), ["2"]), (PageSet([2, 0]), ["1", "3"]), (PageSet(ranges=[PageRange(1, 9)]), ["2", "3"])]
        for page_set, numbers in cases:
            with self.subTest(numbers=numbers):
                options = PdfSaveOptions()
                options.page_set = page_set
                lines, out = self.pages(options)
                self.assertEqual(lines[0], "%%fixed-page PDF")
                self.assertEqual([l.split()[1] for l in lines if l.startswith("%%page ")], numbers)
                self.assertEqual(out.content_type, "application/pdf")
        lines, _ = self.pages(PdfSaveOptions())
        self.assertEqual(lines, ["%%fixed-page PDF", "%%page 1", "one", "%%page 2", "two", "%%page 3", "three"])

    def test_every_format_class(self):
        cases = [(PdfSaveOptions(), "application/pdf"), (XpsSaveOptions(), "application/vnd.ms-xpsdocument"),
                 (ImageSaveOptions(m.SaveFormat.PNG), "image/png"), (saving.SvgSaveOptions(), "image/svg+xml"),
                 (saving.HtmlFixedSaveOptions(), "text/html"), (saving.PsSaveOptions(), "application/postscript"),
                 (saving.PclSaveOptions(), "application/vnd.hp-pcl"),
                 (saving.XamlFixedSaveOptions(), "application/xaml+xml"),
                 (SaveOptions.create_save_options(m.SaveFormat.TIFF), "image/tiff")]
        with tempfile.TemporaryDirectory() as folder:
            for options, content_type in cases:
                with self.subTest(type(options).__name__):
                    if type(options) is SaveOptions:
                        options = ImageSaveOptions._cast_to(options).value
                    options.page_set = PageSet(0)
                    path = os.path.join(folder, "out.bin")
                    self.assertEqual(three_sections().save(path, options).content_type, content_type)
                    with open(path, encoding="utf-8") as f:
                        self.assertIn("%%page 1\n", f.read())
                    self.assertEqual(three_sections().save(io.BytesIO(), options).content_type, content_type)
            path = os.path.join(folder, "by-name.pdf")
            self.assertEqual(three_sections().save(path).content_type, "application/pdf")
            self.assertEqual(three_sections().save(io.BytesIO(), m.SaveFormat.PNG).content_type, "image/png")
            with open(path, encoding="utf-8") as f:
                self.assertEqual(f.read().count("%%page "), 3)


READINESS = r"""
import ardvel.inkmere as m
from ardvel.inkmere import saving
def outcome(call):
    try:
        call()
    except TypeError as e:
        cause = e.__cause__
        return "%s|%s" % (e, cause)
    return "ok"
for name, call in (("SaveOptions", lambda: saving.SaveOptions._type_of()),
                   ("PdfSaveOptions", lambda: saving.PdfSaveOptions()),
                   ("ImageSaveOptions", lambda: saving.ImageSaveOptions._type_of()),
                   ("XpsSaveOptions", lambda: saving.XpsSaveOptions()),
                   ("PageSet", lambda: saving.PageSet.all),
                   ("PageRange", lambda: saving.PageRange(1, 2))):
    print(name, outcome(call))
"""


class ReadinessTest(unittest.TestCase):
    def run_missing(self, missing):
        result = support.run_python(READINESS, env=support.child_env(INKMERE_STANDIN_MISSING=missing))
        self.assertEqual(result.returncode, 0, result)
        return dict(line.split(" ", 1) for line in result.stdout.splitlines())

    def test_a_failed_base_stops_the_derived_classes(self):
        lines = self.run_missing(PREFIX + "WrpCs_SaveOpti_BC7E48C7::get_TempFolder")
        own = lines["SaveOptions"]
        self.assertTrue(own.startswith("While initializing the host for the '%sWrpCs_SaveOpti_BC7E48C7 " % PREFIX))
        self.assertIn("Method 'get_TempFolder' not found", own)
        self.assertTrue(own.endswith("|None"))
        for name in ("PdfSaveOptions", "ImageSaveOptions"):
            self.assertEqual(lines[name], "%s|%s" % (CHAINED, own[:-len("|None")]))
        self.assertEqual(lines["PageSet"], "ok")

    def test_one_failed_class_leaves_the_others(self):
        lines = self.run_missing(PREFIX + "WrpCs_PdfSaveO_06C05D7F::btp_IsAssignable")
        self.assertIn("Method 'btp_IsAssignable' not found", lines["PdfSaveOptions"])
        for name in ("SaveOptions", "ImageSaveOptions", "XpsSaveOptions", "PageSet"):
            self.assertEqual(lines[name], "ok")

    def test_a_failed_enumerable_stops_the_page_set(self):
        lines = self.run_missing("Ardvel.WrpGen.Generic.SiApiEnumerable_1C150A13::GetEnumerator")
        self.assertTrue(lines["PageSet"].startswith(CHAINED + "|While initializing the host"), lines["PageSet"])
        self.assertEqual(lines["PageRange"], "ok")


if __name__ == "__main__":
    unittest.main()
