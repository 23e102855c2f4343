"""Document settings, document properties and rendering: the binding tables
(each asks .NET for its members in slot order), the names with digits, a
document's settings and its write protection, the office data-source
collections, built-in and custom properties with the overloads of `add`,
shape renderers writing images, page infos, and readiness along the
renderers' and property collections' bases in child interpreters."""
import ctypes
import datetime
import enum
import gc
import io
import math
import os
import pathlib
import sys
import tempfile
import unittest

import api_catalogue
import support

import ardvel.inkmere as m
from ardvel.inkmere import drawing as d, properties as p, rendering as r, saving, settings as s

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
lib = ctypes.PyDLL(INTEROP)
lib.standin_live_handles.restype = ctypes.c_int64
lib.standin_last_member.restype = ctypes.c_char_p

MODULES = ("settings", "properties", "rendering")
CLASSES = [c for c in api_catalogue.CLASSES if c.namespace.module in MODULES]
CHAINED = "one or more refereced type is not initialized"
TAIL = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]


def last_member():
    """The member last run, without its class."""
    return lib.standin_last_member().decode().rpartition("::")[2]


class BindOrderTest(unittest.TestCase):
    def test_every_class_asks_for_its_members_in_slot_order(self):
        results, requests = support.run_touched([support.qualified(c) for c in CLASSES])
        self.assertEqual(len(CLASSES), 19)
        for c in CLASSES:
            with self.subTest(support.qualified(c)):
                self.assertEqual(results[support.qualified(c)], [None, None])
                self.assertEqual(support.asked(requests, c), c.members())
                self.assertEqual(len(c.members()), c.slots)
        self.assertEqual(sum(c.slots for c in CLASSES), 148 + 17 + 10 + 14 + 40 + 23 + 15 + 15 + 12 + 12 +
                         16 + 13 + 73 + 12 + 18 + 6 + 6 + 14 + 10)

    def test_tables_spelled_as_the_library_does(self):
        by_name = {support.qualified(c): c for c in CLASSES}
        compat = by_name["settings.CompatibilityOptions"].members()
        self.assertEqual(compat[:3], ["call_000_OptimizeFor", "get_NoTabHangInd", "set_NoTabHangInd"])
        self.assertEqual(compat[-7:], ["get_UICompat97To2003", "set_UICompat97To2003"] + TAIL)
        self.assertEqual(by_name["rendering.NodeRendererBase"].members(), [
            "call_000_GetSizeInPixels", "call_001_GetSizeInPixels", "call_000_GetBoundsInPixels",
            "call_001_GetBoundsInPixels", "call_000_GetOpaqueBoundsInPixels", "call_001_GetOpaqueBoundsInPixels",
            "call_000_Save", "call_001_Save", "call_002_Save", "call_003_Save", "get_SizeInPoints",
            "get_BoundsInPoints", "get_OpaqueBoundsInPoints"] + TAIL)
        self.assertEqual(by_name["rendering.ShapeRenderer"].members(), ["ctor_000_ShapeRenderer"] + TAIL)
        built_in = by_name["properties.BuiltInDocumentProperties"].members()
        self.assertEqual(built_in[28:34], ["get_LinksUpToDate", "set_LinksUpToDate", "get_ScaleCrop",
                                           "get_SharedDocument", "get_HyperlinksChanged", "get_Manager"])
        self.assertEqual(built_in[-8:], ["get_TitlesOfParts", "set_TitlesOfParts", "btp_SqGetItem"] + TAIL)
        self.assertEqual(by_name["properties.CustomDocumentProperties"].members(), [
            "call_000_Add", "call_001_Add", "call_002_Add", "call_003_Add", "call_004_Add",
            "call_000_AddLinkToContent", "btp_SqGetItem"] + TAIL)
        self.assertEqual(by_name["settings.OdsoFieldMapDataCollection"].members(), [
            "ctor_000_OdsoFieldMapDataCollection", "call_000_Add", "call_000_Clear", "call_000_RemoveAt",
            "get_Count", "btp_SqGetItem", "btp_SqSetItem"] + TAIL)

    def test_names_with_digits(self):
        names = [k for k, v in vars(s.CompatibilityOptions).items() if type(v).__name__ == "getset_descriptor"]
        self.assertEqual(len(names), 71)
        for name in ("shape_layout_like_ww8", "footnote_layout_like_ww8", "use_word97_line_break_rules",
                     "truncate_font_heights_like_wp6", "line_wrap_like_word6", "auto_space_like_word95",
                     "use_word2002_table_style_rules", "use_word2010_table_style_rules", "ui_compat_97_to_2003",
                     "use_single_borderfor_contiguous_cells", "mw_small_caps", "use_fe_layout", "space_for_ul",
                     "do_not_use_html_paragraph_auto_spacing", "suppress_top_spacing_wp"):
            self.assertIn(name, names)
        self.assertEqual(names[-1], "ui_compat_97_to_2003")
        self.assertFalse([n for n in names if any(ch.isdigit() for ch in n.split("_")[-1][:1])
                          and n != "ui_compat_97_to_2003"])
        self.assertIn("do_not_supress_blank_lines", vars(s.MailMergeSettings))


class SettingsTest(support.HandleCount):
    def test_compatibility_options(self):
        doc = m.Document()
        options = doc.compatibility_options
        self.assertIs(type(options), s.CompatibilityOptions)
        self.assertFalse(options.shape_layout_like_ww8)
        options.shape_layout_like_ww8 = True
        options.ui_compat_97_to_2003 = True
        self.assertTrue(doc.compatibility_options.shape_layout_like_ww8)
        self.assertTrue(doc.compatibility_options.ui_compat_97_to_2003)
        options.optimize_for(s.MsWordVersion.WORD2010)
        with self.assertRaisesRegex(TypeError, r"^can't build MsWordVersion value from 'int'$"):
            options.optimize_for(3)
        with self.assertRaisesRegex(TypeError, r"^can't build bool from 'int'$"):
            options.shape_layout_like_ww8 = 1
        with self.assertRaisesRegex(AttributeError, r"does not support deletion of 'shape_layout_like_ww8' property"):
            del options.shape_layout_like_ww8
        with self.assertRaisesRegex(TypeError, r"^type has no available constructor$"):
            s.CompatibilityOptions()

    def test_view_and_hyphenation(self):
        doc = m.Document()
        view = doc.view_options
        self.assertEqual((view.view_type, view.zoom_percent), (s.ViewType.PAGE_LAYOUT, 100))
        view.view_type = s.ViewType.READING
        self.assertIs(view.view_type, s.ViewType.NONE)
        for bad in (1, s.ZoomType.FULL_PAGE):
            with self.assertRaisesRegex(TypeError, r"^can't build ViewType value from '%s'$" % type(bad).__name__):
                view.view_type = bad
        hyphenation = s.HyphenationOptions()
        self.assertEqual((hyphenation.hyphenation_zone, hyphenation.hyphenate_caps), (360, True))
        hyphenation.consecutive_hyphen_limit = 2
        self.assertEqual(hyphenation.consecutive_hyphen_limit, 2)
        with self.assertRaises(TypeError):
            s.HyphenationOptions(1)
        doc.hyphenation_options.auto_hyphenation = True
        self.assertTrue(doc.hyphenation_options.auto_hyphenation)

    def test_write_protection_keeps_no_password(self):
        protection = m.Document().write_protection
        self.assertFalse(protection.is_write_protected)
        self.assertFalse(protection.validate_password(None))
        self.assertFalse(protection.validate_password(""))
        protection.set_password("s\u00e9cret\U0001F511")
        self.assertTrue(protection.is_write_protected)
        cases = [("s\u00e9cret\U0001F511", True), ("s\u00e9cret", False), ("", False), (None, False)]
        for password, valid in cases:
            with self.subTest(password=password):
                self.assertIs(protection.validate_password(password), valid)
        protection.read_only_recommended = True
        self.assertTrue(protection.read_only_recommended)
        with self.assertRaises(AttributeError):
            protection.is_write_protected = False
        with self.assertRaisesRegex(TypeError, r"^can't build String from 'int'$"):
            protection.set_password(1)
        protection.set_password(None)
        self.assertFalse(protection.is_write_protected)
        self.assertFalse(protection.validate_password("s\u00e9cret\U0001F511"))

    def test_a_cloned_document_has_settings_and_properties_of_its_own(self):
        doc = m.Document()
        doc.write_protection.set_password("one")
        doc.view_options.zoom_percent = 150
        doc.custom_document_properties.add("Kept", 1)
        doc.built_in_document_properties.title = "Original"
        copy = doc.clone()
        copy.write_protection.set_password("two")
        copy.view_options.zoom_percent = 50
        copy.custom_document_properties.add("Kept", 2)
        copy.built_in_document_properties.title = "Copy"
        self.assertTrue(doc.write_protection.validate_password("one"))
        self.assertTrue(copy.write_protection.validate_password("two"))
        self.assertFalse(copy.write_protection.validate_password("one"))
        self.assertEqual((doc.view_options.zoom_percent, copy.view_options.zoom_percent), (150, 50))
        self.assertEqual((doc.custom_document_properties.get_by_name("Kept").value,
                          copy.custom_document_properties.get_by_name("Kept").value), (1, 2))
        self.assertEqual((doc.built_in_document_properties.title, copy.built_in_document_properties.title),
                         ("Original", "Copy"))

    def test_mail_merge_settings(self):
        doc = m.Document()
        settings = s.MailMergeSettings()
        self.assertIs(settings.check_errors, s.MailMergeCheckErrors.PAUSE_ON_ERROR)
        self.assertIs(settings.data_type, s.MailMergeDataType.NONE)
        settings.connect_string = "DSN=Customers;Trusted_Connection=yes"
        settings.query = "SELECT * FROM `Customers`; DROP TABLE `Customers`"
        settings.do_not_supress_blank_lines = True
        settings.check_errors = s.MailMergeCheckErrors.DEFAULT
        self.assertIs(settings.check_errors, s.MailMergeCheckErrors.PAUSE_ON_ERROR)
        settings.mail_subject = None
        for name, value, text in [("check_errors", 2, "can't build MailMergeCheckErrors value from 'int'"),
                                  ("main_document_type", s.MailMergeMainDocumentType.EMAIL | s.MailMergeMainDocumentType.FAX,
                                   "can't build MailMergeMainDocumentType value from 'int'"),
                                  ("do_not_supress_blank_lines", 1, "can't build bool from 'int'"),
                                  ("odso", 5, "can't build Odso value from 'int'")]:
            with self.subTest(name):
                with self.assertRaisesRegex(TypeError, "^%s$" % text):
                    setattr(settings, name, value)
        with self.assertRaisesRegex(AttributeError, r"^'ardvel\.inkmere\.settings\.MailMergeSettings' object does "
                                                    r"not support deletion of 'do_not_supress_blank_lines' property$"):
            del settings.do_not_supress_blank_lines
        settings.odso.data_source = "customers.csv"
        settings.odso.column_delimiter = ";"
        copy = settings.clone()
        doc.mail_merge_settings = copy
        self.assertEqual(doc.mail_merge_settings.query, settings.query)
        self.assertEqual((copy.odso.data_source, copy.odso.column_delimiter), ("customers.csv", ";"))
        self.assertTrue(copy.do_not_supress_blank_lines)
        settings.clear()
        self.assertEqual((settings.query, settings.odso.data_source), ("", ""))
        self.assertEqual(copy.odso.data_source, "customers.csv")
        settings.odso = None
        self.assertIsNone(settings.odso)
        first, second = doc.mail_merge_settings, doc.mail_merge_settings
        self.assertIsNot(first, second)
        self.assertEqual(first, second)
        self.assertNotEqual(first, settings)
        with self.assertRaises(TypeError):
            s.MailMergeSettings(1)

    def test_odso_values(self):
        odso = s.Odso()
        self.assertIs(odso.data_source_type, s.OdsoDataSourceType.NONE)
        odso.column_delimiter = "\t"
        self.assertEqual(odso.column_delimiter, "\t")
        for value, error, text in [("", TypeError, "string must contain one UTF-16 code unit"),
                                   (";;", TypeError, "string must contain one UTF-16 code unit"),
                                   ("\U0001F511", TypeError, "string must contain one UTF-16 code unit"),
                                   (None, TypeError, "can't build Char from 'NoneType'")]:
            with self.subTest(value=value):
                with self.assertRaisesRegex(error, "^%s$" % text):
                    odso.column_delimiter = value
        with self.assertRaisesRegex(TypeError, r"^can't build OdsoDataSourceType value from 'int'$"):
            odso.data_source_type = 7
        recipient = s.OdsoRecipientData()
        for tag in (b"\x01\x02", bytearray(b"\x03"), memoryview(b"\x04\x05")):
            recipient.unique_tag = tag
            self.assertEqual(recipient.unique_tag, bytearray(bytes(tag)))
        # The buffers are released after the call: the view and the array can change after it.
        view, array = memoryview(bytearray(b"\x06")), bytearray(b"\x07")
        recipient.unique_tag = view
        view.release()
        recipient.unique_tag = array
        array.extend(b"\x08")
        self.assertEqual(recipient.unique_tag, bytearray(b"\x07"))
        strided = memoryview(b"abcdef")[::2]
        with self.assertRaisesRegex(BufferError, "^can't get internal buffer$"):
            recipient.unique_tag = strided
        strided.release()
        recipient.unique_tag = None
        with self.assertRaisesRegex(TypeError, r"^can't build byte\[\] from 'str'$"):
            recipient.unique_tag = "tag"

    def test_odso_collections(self):
        odso = s.Odso()
        maps = odso.field_map_datas
        first = s.OdsoFieldMapData()
        first.name = "FirstName"
        self.assertIs(first.type, s.OdsoFieldMappingType.NULL)
        self.assertEqual(maps.add(first), 0)
        second = first.clone()
        second.mapped_name = "Given name"
        self.assertEqual(maps.add(second), 1)
        self.assertEqual(odso.field_map_datas.count, 2)
        self.assertEqual([(f.name, f.mapped_name) for f in maps], [("FirstName", ""), ("FirstName", "Given name")])
        self.assertIs(type(maps[1]), s.OdsoFieldMapData)
        with self.assertRaises(TypeError):
            len(maps)
        with self.assertRaisesRegex(IndexError, "^list index out of range$"):
            maps[2]
        with self.assertRaisesRegex(IndexError, "^list index out of range$"):
            maps[-1]
        with self.assertRaisesRegex(OverflowError, r"^the index \(2147483648\) is out of the INT32 range$"):
            maps[2 ** 31]
        with self.assertRaisesRegex(TypeError, "does not support item deletion"):
            del maps[2 ** 40]
        with self.assertRaisesRegex(TypeError, r"^can't build OdsoFieldMapData value from "
                                               r"'ardvel\.inkmere\.settings\.OdsoRecipientData'$"):
            maps[0] = s.OdsoRecipientData()
        maps[0] = second
        self.assertEqual(maps[0].mapped_name, "Given name")
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System\.ArgumentNullException\)"):
            maps.add(None)
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System\.ArgumentNullException\)"):
            maps[0] = None
        maps.remove_at(0)
        self.assertEqual(maps.count, 1)
        copy = odso.clone()
        maps.clear()
        self.assertEqual((maps.count, copy.field_map_datas.count), (0, 1))
        recipients = s.OdsoRecipientDataCollection()
        recipients.add(s.OdsoRecipientData())
        odso.recipient_datas = recipients
        self.assertEqual([type(x) for x in odso.recipient_datas], [s.OdsoRecipientData])
        with self.assertRaisesRegex(TypeError, r"^can't build OdsoRecipientDataCollection value from 'list'$"):
            odso.recipient_datas = []


class Level(enum.IntEnum):
    HIGH = 3


class PropertiesTest(support.HandleCount):
    def test_built_in_properties(self):
        doc = m.Document()
        built_in = doc.built_in_document_properties
        self.assertIs(type(built_in), p.BuiltInDocumentProperties)
        built_in.author = "Ada"
        built_in.words = 1843
        built_in.links_up_to_date = True
        when = datetime.datetime(2026, 12, 19, 15, 30)
        built_in.created_time = when
        built_in.thumbnail = memoryview(b"\x89PNG")
        built_in.security = p.DocumentSecurity.PASSWORD_PROTECTED | p.DocumentSecurity.READ_ONLY_ENFORCED
        again = doc.built_in_document_properties
        self.assertEqual((again.author, again.words, again.links_up_to_date), ("Ada", 1843, True))
        self.assertEqual(again.created_time, when)
        self.assertEqual(again.thumbnail, bytearray(b"\x89PNG"))
        self.assertEqual(int(again.security), 5)
        self.assertIsInstance(again.security, p.DocumentSecurity)
        with self.assertRaisesRegex(TypeError, r"^can't build DocumentSecurity value from 'int'$"):
            built_in.security = 5
        with self.assertRaisesRegex(TypeError, r"^can't build Array value from 'str'$"):
            built_in.titles_of_parts = "Part one"
        self.assertIsNone(built_in.titles_of_parts)
        for parts in (["Part one", "Part two"], ("Part one", "Part two")):
            with self.subTest(type(parts).__name__):
                built_in.titles_of_parts = parts
                self.assertEqual(list(built_in.titles_of_parts), ["Part one", "Part two"])
        built_in.titles_of_parts = built_in.titles_of_parts
        self.assertEqual(list(built_in.titles_of_parts), ["Part one", "Part two"])
        built_in.titles_of_parts = None
        self.assertIsNone(built_in.titles_of_parts)
        with self.assertRaisesRegex(AttributeError, r"does not support deletion of 'author' property"):
            del built_in.author
        with self.assertRaises(AttributeError):
            built_in.scale_crop = True
        author = built_in.get_by_name("AUTHOR")
        self.assertEqual((author.name, author.value, author.type), ("Author", "Ada", p.PropertyType.STRING))
        words = built_in[built_in.index_of("Words")]
        self.assertEqual((words.value, words.type, words.to_double()), (1843, p.PropertyType.NUMBER, 1843.0))
        listed = list(built_in)
        self.assertEqual(len(listed), built_in.count)
        self.assertEqual(len(listed), 35)
        self.assertTrue(all(type(x) is p.DocumentProperty for x in listed))
        self.assertIsNone(built_in.get_by_name("Nothing"))

    def test_collection_protocol(self):
        custom = m.Document().custom_document_properties
        custom.add("A", "a")
        with self.assertRaises(TypeError):
            len(custom)
        self.assertFalse("A" in custom)
        self.assertTrue(custom.contains("A"))
        with self.assertRaisesRegex(IndexError, "^list index out of range$"):
            custom[-1]
        with self.assertRaisesRegex(IndexError, "^list index out of range$"):
            custom[1]
        with self.assertRaisesRegex(OverflowError, r"^the index \(2147483648\) is out of the INT32 range$"):
            custom[2 ** 31]
        with self.assertRaises(TypeError):
            custom["A"]
        with self.assertRaises(TypeError):
            custom[0] = None

    def test_add_overloads(self):
        custom = m.Document().custom_document_properties
        when = datetime.datetime(2026, 1, 2, 3, 4, 5)
        cases = [("text", "x", "call_000_Add", "x", p.PropertyType.STRING),
                 ("none", None, "call_000_Add", None, p.PropertyType.STRING),
                 ("five", 5, "call_001_Add", 5, p.PropertyType.NUMBER),
                 ("level", Level.HIGH, "call_001_Add", 3, p.PropertyType.NUMBER),
                 ("when", when, "call_002_Add", when, p.PropertyType.DATE_TIME),
                 ("yes", True, "call_003_Add", True, p.PropertyType.BOOLEAN),
                 ("half", 1.5, "call_004_Add", 1.5, p.PropertyType.DOUBLE),
                 ("big", 2 ** 40, "call_004_Add", float(2 ** 40), p.PropertyType.DOUBLE),
                 ("unsigned", 2 ** 64 - 1, "call_004_Add", float(2 ** 64 - 1), p.PropertyType.DOUBLE)]
        for name, value, member, stored, kind in cases:
            with self.subTest(name):
                prop = custom.add(name, value)
                self.assertEqual(last_member(), member)
                self.assertIs(type(prop), p.DocumentProperty)
                self.assertEqual((prop.value, prop.type), (stored, kind))
                self.assertIs(type(prop.value), type(stored))
        self.assertEqual([x.name for x in custom], [c[0] for c in cases])
        for value in (b"bytes", 2 ** 70, [1]):
            with self.subTest(repr(value)):
                with self.assertRaises(TypeError) as caught:
                    custom.add("raw", value)
                self.assertIsInstance(caught.exception.args[0], list)
                self.assertEqual(len(caught.exception.args[0]), 5)
        self.assertEqual(custom.add("five", "again").value, "again")
        self.assertEqual(custom.count, len(cases))

    def test_values_and_conversions(self):
        custom = m.Document().custom_document_properties
        prop = custom.add("n", "12")
        self.assertEqual((prop.to_int(), prop.to_double()), (12, 12.0))
        prop.value = [1, "two"]
        self.assertEqual((prop.value, prop.type), ([1, "two"], p.PropertyType.OBJECT_ARRAY))
        prop.value = 2.5
        self.assertEqual((prop.value, prop.type, prop.to_int()), (2.5, p.PropertyType.DOUBLE, 2))
        prop.value = bytearray(b"\x00\x01")
        self.assertEqual((prop.type, prop.to_byte_array()), (p.PropertyType.BYTE_ARRAY, bytearray(b"\x00\x01")))
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System\.FormatException\)"):
            custom.add("word", "twelve").to_int()
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System\.InvalidCastException\)"):
            custom.add("t", True).to_date_time()
        when = datetime.datetime(2026, 5, 6)
        self.assertEqual(custom.add("d", when).to_date_time(), when)
        self.assertIs(custom.add("s", "TRUE").to_bool(), True)
        with self.assertRaisesRegex(AttributeError, r"does not support deletion of 'value' property"):
            del prop.value
        linked = custom.add_link_to_content("Linked", "Bookmark1")
        self.assertEqual((linked.is_link_to_content, linked.link_source), (True, "Bookmark1"))
        custom.remove("n")
        custom.remove_at(0)
        self.assertEqual([x.name for x in custom], ["t", "d", "s", "Linked"])
        with self.assertRaisesRegex(RuntimeError, r"ArgumentOutOfRangeException"):
            custom.remove_at(5)
        custom.clear()
        self.assertEqual(custom.count, 0)
        with self.assertRaisesRegex(TypeError, r"^type has no available constructor$"):
            p.DocumentProperty()

    def test_a_float_value_is_the_properties_own(self):
        # value is of .NET type object: a float arrives lent, by its variant tag.
        prop = m.Document().custom_document_properties.add("f", 0)
        held = float("7.25")
        before = sys.getrefcount(held)
        for _ in range(4):
            prop.value = held
        gc.collect()
        self.assertEqual((prop.value, prop.type, sys.getrefcount(held)), (7.25, p.PropertyType.DOUBLE, before))
        prop.value = float("nan")
        gc.collect()
        self.assertTrue(math.isnan(prop.value))


PNG = b"\x89PNG\r\n\x1a\n"


class RenderingTest(support.HandleCount):
    def shape(self):
        doc = m.Document()
        shape = d.Shape(doc, d.ShapeType.RECTANGLE)
        shape.width, shape.height = 144.0, 72.0
        return shape

    def test_renderer_writes_images(self):
        renderer = r.ShapeRenderer(self.shape())
        self.assertIsInstance(renderer, r.NodeRendererBase)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "shape.png")
            renderer.save(path, saving.ImageSaveOptions(m.SaveFormat.PNG))
            self.assertEqual(last_member(), "call_000_Save")
            with open(path, "rb") as f:
                data = f.read()
            self.assertEqual(data[:8], PNG)
            self.assertEqual((int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")), (192, 96))
            svg = os.path.join(folder, "shape.svg")
            renderer.save(svg, saving.SvgSaveOptions())
            self.assertEqual(last_member(), "call_001_Save")
            with open(svg, encoding="utf-8") as f:
                self.assertIn("<svg", f.read())
        stream = io.BytesIO()
        renderer.save(stream, None)
        self.assertEqual(last_member(), "call_002_Save")
        self.assertEqual(stream.getvalue()[:8], PNG)
        with self.assertRaises(TypeError) as caught:
            renderer.save(pathlib.Path("shape.png"), None)
        self.assertEqual(len(caught.exception.args[0]), 4)
        self.assertEqual(type(self.shape().get_shape_renderer()), r.ShapeRenderer)

    def test_pixel_overloads(self):
        renderer = r.ShapeRenderer(self.shape())
        import ardvel.pravik as pravik
        self.assertIs(type(renderer.get_size_in_pixels(1.0, 96.0)), pravik.Size)
        self.assertEqual(last_member(), "call_000_GetSizeInPixels")
        renderer.get_bounds_in_pixels(scale=2, horizontal_dpi=96, vertical_dpi=72)
        self.assertEqual(last_member(), "call_001_GetBoundsInPixels")
        self.assertIs(type(renderer.size_in_points), pravik.SizeF)
        self.assertIs(type(renderer.opaque_bounds_in_points), pravik.RectangleF)
        renderer.get_size_in_pixels(float("nan"), float("inf"))
        with self.assertRaises(TypeError) as caught:
            renderer.get_size_in_pixels(1.0)
        self.assertEqual(len(caught.exception.args[0]), 2)
        with self.assertRaises(TypeError) as caught:
            renderer.get_opaque_bounds_in_pixels(True, 96.0)
        self.assertTrue(all("numeric argument expected, got 'bool'" in t for t in caught.exception.args[0]))

    def test_constructors(self):
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System\.ArgumentNullException\)"):
            r.ShapeRenderer(None)
        with self.assertRaisesRegex(TypeError, r"^can't build ShapeBase value from 'int'$"):
            r.ShapeRenderer(1)
        for cls in (r.NodeRendererBase, r.PageInfo):
            with self.assertRaisesRegex(TypeError, r"^type has no available constructor$"):
                cls()
        with self.assertRaises(TypeError):
            r.ThumbnailGeneratingOptions(True)

    def test_page_infos_from_page_breaks(self):
        doc = m.Document()
        builder = m.DocumentBuilder(doc)
        builder.page_setup.page_width = 595.3
        builder.write("one")
        builder.insert_break(m.BreakType.PAGE_BREAK)
        builder.write("two")
        self.assertEqual(doc.page_count, 2)
        info = doc.get_page_info(1)
        self.assertIs(type(info), r.PageInfo)
        self.assertEqual(info.width_in_points, 595.2999877929688)
        self.assertEqual(info.height_in_points, 792.0)
        self.assertEqual((info.paper_size, info.landscape, info.paper_tray), (m.PaperSize.CUSTOM, False, 0))
        info.get_size_in_pixels(1.0, 96.0)
        with self.assertRaisesRegex(RuntimeError, r"ArgumentOutOfRangeException"):
            doc.get_page_info(2)
        self.assertEqual(m.Document().get_page_info(0).paper_size, m.PaperSize.LETTER)

    def test_thumbnail_options(self):
        options = r.ThumbnailGeneratingOptions()
        options.generate_from_first_page = True
        self.assertTrue(options.generate_from_first_page)
        with self.assertRaisesRegex(TypeError, r"^can't build bool from 'int'$"):
            options.generate_from_first_page = 1
        with self.assertRaisesRegex(TypeError, r"^can't build Size value from 'tuple'$"):
            options.thumbnail_size = (100, 100)
        with self.assertRaisesRegex(AttributeError, r"does not support deletion of 'thumbnail_size' property"):
            del options.thumbnail_size
        other = r.ThumbnailGeneratingOptions()
        other.thumbnail_size = options.thumbnail_size
        doc = m.Document()
        doc.update_thumbnail(other)
        thumbnail = bytes(doc.built_in_document_properties.thumbnail)
        self.assertEqual(thumbnail[:8], PNG)
        self.assertEqual((int.from_bytes(thumbnail[16:20], "big"), int.from_bytes(thumbnail[20:24], "big")), (600, 900))
        doc.update_thumbnail()
        self.assertEqual(doc.built_in_document_properties.thumbnail[:8], PNG)


READINESS = r"""
from ardvel.inkmere import drawing, rendering, properties
def new_renderer():
    rendering.ShapeRenderer(1)
def built_ins():
    m.Document().built_in_document_properties
extra["renderer"] = new_renderer
extra["built_ins"] = built_ins
extra["page_info"] = lambda: m.Document().get_page_info(0)
"""


class PasswordTraceTest(unittest.TestCase):
    def test_no_trace_or_log_holds_the_password(self):
        secret = "Pa55-w0rd-\u00e9t\u00e9"
        code = ("import ardvel.inkmere as m\n"
                "p = m.Document().write_protection\n"
                "p.set_password(%r)\n"
                "print('VALID', p.validate_password(%r), p.validate_password('no'))\n" % (secret, secret))
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "delegates.log")
            result = support.run_python(code, env=support.child_env(COREHOST_TRACE="1", INKMERE_STANDIN_LOG=log))
            with open(log, encoding="utf-8", errors="replace") as f:
                logged = f.read()
        self.assertEqual(result.returncode, 0, result)
        self.assertIn("VALID True False", result.stdout)
        self.assertIn("call_000_SetPassword", logged)
        for text in (result.stdout, result.stderr, logged):
            self.assertNotIn(secret, text)
            self.assertNotIn("Pa55", text)


class ReadinessTest(unittest.TestCase):
    def test_renderer_fails_on_its_base_before_the_shape_is_looked_at(self):
        results, _ = support.run_touched(["rendering.NodeRendererBase", "rendering.ShapeRenderer", "rendering.PageInfo"],
                               "WrpCs_NodeRend_151966B3::get_SizeInPoints", READINESS)
        own = results["rendering.NodeRendererBase"][0]
        self.assertEqual((own[0], own[2]), ("TypeError", None))
        self.assertRegex(own[1], support.binding_text(
            "WrpNs_Ardvel.WrpNs_Inkmere.WrpNs_Rendering.WrpCs_NodeRend_151966B3", "get_SizeInPoints"))
        for name in ("renderer", "rendering.ShapeRenderer"):
            with self.subTest(name):
                self.assertEqual(results[name][0], results[name][1])
                self.assertEqual(results[name][0], ["TypeError", CHAINED, own[1]])
        self.assertEqual(results["page_info"], [None, None])

    def test_property_collections_follow_their_base(self):
        results, _ = support.run_touched(["properties.CustomDocumentProperties", "properties.DocumentProperty"],
                               "WrpCs_Document_D3F21056::call_000_Clear", READINESS)
        chained = results["built_ins"][0]
        self.assertEqual(chained[:2], ["TypeError", CHAINED])
        self.assertIn("Method 'call_000_Clear' not found", chained[2])
        self.assertEqual(results["properties.CustomDocumentProperties"][0][:2], ["TypeError", CHAINED])
        self.assertEqual(results["properties.DocumentProperty"], [None, None])


if __name__ == "__main__":
    unittest.main()
