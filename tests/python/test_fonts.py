"""Fonts: font settings and their sources, the physical fonts a folder lists,
the warning callback of a source (entry 18), memory sources, fallback
settings and substitution tables saved and loaded, a document's font infos,
the overloads of the file-or-stream methods, `default_instance`, frame
sets, and the readiness of derived and collection types (in child
interpreters)."""
import ctypes
import gc
import io
import os
import sys
import tempfile
import unittest

import support

import ardvel.inkmere as m
from ardvel.inkmere import fonts, framesets

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
lib = ctypes.PyDLL(INTEROP)
lib.standin_model_python_refs.restype = ctypes.c_int64

ST = fonts.FontSourceType


class Warnings(m.IWarningCallback):
    def __init__(self):
        self.seen = []

    def warning(self, info):
        self.seen.append(info.description)


class HandleCountTest(support.HandleCount):
    """Also holds the model's references to Python objects."""
    def setUp(self):
        super().setUp()
        self.refs = lib.standin_model_python_refs()

    def tearDown(self):
        super().tearDown()
        self.assertEqual(lib.standin_model_python_refs(), self.refs)


class SourcesTest(HandleCountTest):
    def setUp(self):
        super().setUp()
        self.tmp = tempfile.TemporaryDirectory()
        root = self.tmp.name
        os.makedirs(os.path.join(root, "sub"))
        for name in ("Beta.ttf", "Alpha.OTF", "notes.txt", os.path.join("sub", "Gamma.ttf")):
            with open(os.path.join(root, name), "wb") as f:
                f.write(b"\0")
        self.root = root

    def tearDown(self):
        self.tmp.cleanup()
        super().tearDown()

    def test_folder_lists_font_files(self):
        flat = fonts.FolderFontSource(self.root, False)
        deep = fonts.FolderFontSource(self.root, True, 3)
        found = flat.get_available_fonts()
        self.assertEqual([f.font_family_name for f in found], ["Alpha", "Beta"])
        self.assertEqual(found[1].file_path, os.path.join(self.root, "Beta.ttf"))
        self.assertIsInstance(found[0], fonts.PhysicalFontInfo)
        self.assertIs(found[0].embedding_licensing_rights.embedding_usage_permissions,
                      fonts.FontEmbeddingUsagePermissions.INSTALLABLE)
        self.assertEqual([f.font_family_name for f in deep.get_available_fonts()], ["Alpha", "Beta", "Gamma"])
        self.assertEqual((deep.priority, deep.scan_subfolders, deep.folder_path, deep.type),
                         (3, True, self.root, ST.FONTS_FOLDER))
        self.assertIs(deep.as_folder_font_source().__class__, fonts.FolderFontSource)
        self.assertIsNone(deep.as_file_font_source())

    def test_missing_folder_warns(self):
        source = fonts.FolderFontSource(os.path.join(self.root, "absent"), False)
        source.warning_callback = Warnings()  # a temporary: .NET keeps it
        gc.collect()
        self.assertEqual(len(source.get_available_fonts()), 0)
        self.assertEqual(source.warning_callback.seen,
                         ["Font folder '%s' does not exist." % os.path.join(self.root, "absent")])
        source.warning_callback = None
        self.assertEqual(len(source.get_available_fonts()), 0)

    def test_warning_callback_failure(self):
        class Broken(m.IWarningCallback):
            def warning(self, info):
                raise ValueError("no")
        source = fonts.FileFontSource(os.path.join(self.root, "absent.ttf"))
        source.warning_callback = Broken()
        with self.assertRaises(RuntimeError) as e:
            source.get_available_fonts()
        self.assertIn("no", str(e.exception))

    def test_settings_keep_sources(self):
        settings = fonts.FontSettings()
        [system] = settings.get_fonts_sources()
        self.assertIs(type(system), fonts.FontSourceBase)
        self.assertEqual(system.type, ST.SYSTEM_FONTS)
        file_source = fonts.FileFontSource(os.path.join(self.root, "Beta.ttf"), 5)
        settings.set_fonts_sources([file_source, fonts.MemoryFontSource(b"abc")])
        got = settings.get_fonts_sources()
        self.assertEqual([s.type for s in got], [ST.FONT_FILE, ST.MEMORY_FONT])
        self.assertEqual(got[0].as_file_font_source().priority, 5)
        self.assertEqual([f.font_family_name for f in got[0].get_available_fonts()], ["Beta"])
        settings.set_fonts_sources(got)  # an array object, by its handle
        settings.set_fonts_sources(sources=(file_source,), cache_input_stream=io.BytesIO())
        self.assertEqual(len(settings.get_fonts_sources()), 1)
        settings.set_fonts_folder(font_folder=self.root, recursive=True)
        [folder] = settings.get_fonts_sources()
        self.assertEqual(len(folder.get_available_fonts()), 3)
        settings.set_fonts_folders((self.root, os.path.join(self.root, "sub")), False)
        self.assertEqual([s.as_folder_font_source().folder_path for s in settings.get_fonts_sources()],
                         [self.root, os.path.join(self.root, "sub")])
        settings.reset_font_sources()
        self.assertEqual([s.type for s in settings.get_fonts_sources()], [ST.SYSTEM_FONTS])
        with self.assertRaises(TypeError) as e:
            settings.set_fonts_sources([1])
        self.assertEqual(str(e.exception), "can't build FontSourceBase value from 'int'")
        with self.assertRaises(TypeError) as e:
            settings.set_fonts_folders(1, True)
        self.assertEqual(str(e.exception), "can't build Array value from 'int'")
        with self.assertRaises(TypeError) as e:
            settings.set_fonts_folder(self.root)
        self.assertIsInstance(e.exception.args[0], str)  # one overload: the parser's own error
        self.assertIsInstance(fonts.SystemFontSource.get_system_font_folders(), m._wrpgen._generic._ArrayWrapper_B3A70401)

    def test_memory_source_copies(self):
        data = bytearray(b"font bytes")
        source = fonts.MemoryFontSource(data, 2, "key")
        data[0:4] = b"FONT"
        self.assertEqual(source.font_data, bytearray(b"font bytes"))
        self.assertEqual((source.priority, source.cache_key, source.type), (2, "key", ST.MEMORY_FONT))
        with self.assertRaises(TypeError) as e:
            fonts.MemoryFontSource("x")
        self.assertEqual(e.exception.args[0], ["can't build byte[] from 'str'"] * 3)
        with self.assertRaises(TypeError):
            fonts.MemoryFontSource(data, "x")
        data.extend(b"more")  # no buffer is held after a failed call
        self.assertIsNone(fonts.MemoryFontSource(None).font_data)  # a null byte array

    def test_constructor_overloads(self):
        with self.assertRaises(TypeError) as e:
            fonts.FileFontSource(file_path="a", cache_key="k")
        self.assertEqual(len(e.exception.args[0]), 3)
        with self.assertRaises(TypeError) as e:
            fonts.FolderFontSource("a", 1)
        self.assertEqual(e.exception.args[0], ["can't build bool from 'int'"] * 2)
        with self.assertRaises(TypeError) as e:
            fonts.SystemFontSource(True)
        self.assertEqual(e.exception.args[0][1], "integer argument expected, got 'bool'")
        self.assertEqual(fonts.SystemFontSource(priority=3).priority, 3)
        self.assertEqual(fonts.FileFontSource("a", priority=5).cache_key, "a")
        for cls in (fonts.FontSourceBase, fonts.StreamFontSource, fonts.PhysicalFontInfo, fonts.FontFallbackSettings,
                    fonts.TableSubstitutionRule, fonts.FontInfo, fonts.FontInfoCollection):
            with self.assertRaises(TypeError) as e:
                cls()
            self.assertEqual(str(e.exception), "type has no available constructor")
        with self.assertRaises(TypeError):
            class Derived(fonts.StreamFontSource):
                pass


class SettingsTest(HandleCountTest):
    def test_fallback_save_and_load(self):
        settings = fonts.FontSettings().fallback_settings
        settings.load_noto_fallback_settings()
        out = io.BytesIO()
        settings.save(out)  # a stream: the first overload
        self.assertIn(b"Noto", out.getvalue())
        other = fonts.FontSettings().fallback_settings
        other.load(io.BytesIO(out.getvalue()))
        again = io.BytesIO()
        other.save(output_stream=again)
        self.assertEqual(again.getvalue(), out.getvalue())
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "x")
            settings.build_automatic()
            settings.save(path)  # a str fails the stream converter and reaches the file overload
            with open(path, "rb") as f:
                self.assertIn(b"Automatic", f.read())
            other.load(file_name=path)
            other.save(again)
        with self.assertRaises(TypeError) as e:
            settings.load(1)
        self.assertEqual(e.exception.args[0], ["can't build String from 'int'", "can't build Stream from 'int'"])
        with self.assertRaises(RuntimeError):
            settings.save(None)  # a null stream

    def test_table_rule(self):
        rule = fonts.FontSettings().substitution_settings.table_substitution
        self.assertIs(type(rule), fonts.TableSubstitutionRule)
        rule.set_substitutes("Foo", ["Bar", "Baz"])
        rule.add_substitutes(original_font_name="foo", substitute_font_names=("Qux",))
        self.assertEqual(list(rule.get_substitutes("FOO")), ["Bar", "Baz", "Qux"])
        self.assertIsNone(rule.get_substitutes("Other"))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "x")
            rule.save(path)  # a str: the first overload
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"Foo: Bar, Baz, Qux\n")
            out = io.BytesIO()
            rule.save(output_stream=out)
            self.assertEqual(out.getvalue(), b"Foo: Bar, Baz, Qux\n")
            other = fonts.FontSettings().substitution_settings.table_substitution
            other.load(io.BytesIO(b"A: B\n"))
            self.assertEqual(list(other.get_substitutes("a")), ["B"])
            other.load(path)
            self.assertEqual(list(other.get_substitutes("Foo")), ["Bar", "Baz", "Qux"])
        with self.assertRaises(RuntimeError):
            rule.save(None)  # a null file name
        rule.load_linux_settings()
        self.assertEqual(list(rule.get_substitutes("Arial")), ["Liberation Sans"])

    def test_rules(self):
        subst = fonts.FontSettings().substitution_settings
        rules = [subst.font_info_substitution, subst.default_font_substitution, subst.font_config_substitution,
                 subst.font_name_substitution, subst.table_substitution]
        self.assertEqual([type(r).__name__ for r in rules],
                         ["FontInfoSubstitutionRule", "DefaultFontSubstitutionRule", "FontConfigSubstitutionRule",
                          "FontNameSubstitutionRule", "TableSubstitutionRule"])
        for rule in rules:
            with self.subTest(type(rule).__name__):
                self.assertIs(rule.enabled, True)
                rule.enabled = False
                self.assertIs(rule.enabled, False)
                with self.assertRaises(TypeError) as e:
                    rule.enabled = None
                self.assertEqual(str(e.exception), "can't build bool from 'NoneType'")
        self.assertIsNot(fonts.FontConfigSubstitutionRule.enabled, fonts.FontSubstitutionRule.enabled)
        self.assertFalse(subst.font_config_substitution.is_font_config_available())
        self.assertEqual(subst.default_font_substitution.default_font_name, "Times New Roman")

    def test_default_instance(self):
        first = fonts.FontSettings.default_instance
        second = fonts.FontSettings().default_instance
        self.assertIs(type(first), fonts.FontSettings)
        self.assertIsNot(first, second)
        self.assertEqual(first, second)  # one .NET object
        with self.assertRaises((AttributeError, TypeError)):
            fonts.FontSettings().default_instance = first
        doc = m.Document()
        doc.font_settings = first
        self.assertEqual(doc.font_settings, first)
        with self.assertRaises(TypeError):
            fonts.FontSettings(1)
        del first, second, doc

    def test_font_infos(self):
        doc = m.Document()
        b = m.DocumentBuilder(doc)
        b.font.name = "Arial"
        b.write("a")
        b.font.name = "Courier New"
        b.write("b")
        b.font.name = "arial"
        b.write("c")
        infos = doc.font_infos
        self.assertEqual([f.name for f in infos], ["Arial", "Courier New"])
        self.assertEqual(infos.count, 2)
        self.assertTrue(infos.contains("COURIER NEW"))
        self.assertNotIn("Arial", infos)  # `in` compares FontInfo objects, never names
        self.assertEqual(infos.get_by_name("arial").name, "Arial")
        self.assertIsNone(infos.get_by_name("Symbol"))
        self.assertEqual(infos[1].name, "Courier New")
        with self.assertRaises(IndexError):
            infos[-1]
        with self.assertRaises(TypeError):
            infos["Arial"]
        with self.assertRaises(OverflowError):
            infos[-2 ** 31 - 1]
        font = infos[0]
        font.alt_name = None
        font.charset = 2
        self.assertEqual(font.charset, 2)
        self.assertIs(font.pitch, fonts.FontPitch.VARIABLE)
        cases = [("pitch", fonts.FontFamily.ROMAN, "can't build FontPitch value from 'FontFamily'"),
                 ("family", 2, "can't build FontFamily value from 'int'"),
                 ("charset", True, "integer argument expected, got 'bool'"),
                 ("is_true_type", 1, "can't build bool from 'int'"),
                 ("panose", "x", "can't build byte[] from 'str'")]
        for name, value, text in cases:
            with self.subTest(name):
                with self.assertRaises(TypeError) as e:
                    setattr(font, name, value)
                self.assertEqual(str(e.exception), text)
        font.panose = bytes(10)
        with self.assertRaises(TypeError) as e:
            font.get_embedded_font(1, 1)
        self.assertEqual(str(e.exception), "can't build EmbeddedFontFormat value from 'int'")
        style = fonts.EmbeddedFontStyle
        self.assertEqual(int(style.BOLD | style.ITALIC), 3)
        self.assertEqual(list(style.__members__), ["REGULAR", "BOLD", "ITALIC", "BOLD_ITALIC"])
        font.get_embedded_font_as_open_type(style.BOLD | style.ITALIC)
        self.assertEqual(doc.font_infos.count, 2)  # the infos stay: a second read lists the same fonts

    def test_framesets(self):
        frameset = framesets.Frameset()
        frameset.frame_default_url = None
        frameset.frame_default_url = "a.html"
        frameset.is_frame_link_to_file = True
        self.assertEqual((frameset.frame_default_url, frameset.is_frame_link_to_file), ("a.html", True))
        with self.assertRaises(TypeError) as e:
            frameset.is_frame_link_to_file = 1
        self.assertEqual(str(e.exception), "can't build bool from 'int'")
        collection = framesets.FramesetCollection()
        self.assertEqual((collection.count, list(collection)), (0, []))
        with self.assertRaises(OverflowError) as e:
            collection[2 ** 31]
        self.assertEqual(str(e.exception), "the index (2147483648) is out of the INT32 range")
        with self.assertRaises(TypeError):
            framesets.Frameset(1)


READINESS = support.CALL_OUTCOME + r"""
import json
import ardvel.inkmere as m
from ardvel.inkmere import fonts, framesets

calls = {
    "FileFontSource": lambda: fonts.FileFontSource("a"),
    "SystemFontSource.get_system_font_folders": lambda: fonts.SystemFontSource.get_system_font_folders(),
    "PhysicalFontInfo._type_of": lambda: fonts.PhysicalFontInfo._type_of(),
    "table_substitution": lambda: fonts.FontSettings().substitution_settings.table_substitution,
    "FontSettings": lambda: fonts.FontSettings(),
    "default_instance": lambda: fonts.FontSettings.default_instance,
    "FramesetCollection": lambda: framesets.FramesetCollection(),
    "Frameset": lambda: framesets.Frameset(),
    "font_infos": lambda: m.Document().font_infos,
    "FontInfo._type_of": lambda: fonts.FontInfo._type_of(),
}
print("RESULT " + json.dumps({name: outcome(call) for name, call in calls.items()}))
"""

FONTS = "WrpNs_Ardvel.WrpNs_Inkmere.WrpNs_Fonts.WrpCs_"
REFERENCED = "one or more refereced type is not initialized"


class ReadinessTest(unittest.TestCase):
    def run_child(self, missing, log=None):
        env = support.child_env(INKMERE_STANDIN_MISSING=missing, INKMERE_STANDIN_LOG=log)
        return support.child_result(self, support.run_python(READINESS, env=env))

    def assertReferenced(self, outcome, member):
        kind, text, cause = outcome
        self.assertEqual((kind, text), ("TypeError", REFERENCED))
        self.assertIn("Method '%s' not found" % member, cause[1])

    def test_source_base_failed(self):
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "delegates.log")
            r = self.run_child(FONTS + "FontSour_26B14B4C::get_Priority", log)
            with open(log) as f:
                asked = [line.rstrip("\n").split("|")[2] for line in f if "FontSour_26B14B4C" in line]
        self.assertReferenced(r["FileFontSource"], "get_Priority")
        self.assertReferenced(r["SystemFontSource.get_system_font_folders"], "get_Priority")
        self.assertIsNone(r["PhysicalFontInfo._type_of"])
        self.assertEqual(asked, ["call_000_GetAvailableFonts", "call_000_AsFileFontSource",
                                 "call_000_AsFolderFontSource", "call_000_AsMemoryFontSource",
                                 "call_000_AsStreamFontSource", "call_000_AsSystemFontSource", "get_Type",
                                 "get_Priority"])

    def test_rule_base_failed(self):
        r = self.run_child(FONTS + "FontSubs_0F214EA1::set_Enabled")
        self.assertReferenced(r["table_substitution"], "set_Enabled")
        self.assertIsNone(r["FontSettings"])

    def test_settings_failed(self):
        r = self.run_child(FONTS + "FontSett_5B6EED4D::getsa_DefaultInstance")
        for name in ("FontSettings", "default_instance"):
            kind, text, cause = r[name]
            self.assertEqual(kind, "TypeError")
            self.assertIn("Method 'getsa_DefaultInstance' not found", text)
            self.assertIsNone(cause)

    def test_generic_enumerables_failed(self):
        r = self.run_child("Ardvel.WrpGen.Generic.SiApiEnumerable_42D95082::GetEnumerator,"
                           "Ardvel.WrpGen.Generic.SiApiEnumerable_F44D02D0::GetEnumerator")
        self.assertReferenced(r["FramesetCollection"], "GetEnumerator")
        self.assertReferenced(r["font_infos"], "GetEnumerator")
        self.assertIsNone(r["Frameset"])
        self.assertIsNone(r["FontInfo._type_of"])


if __name__ == "__main__":
    unittest.main()
