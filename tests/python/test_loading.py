"""The load options of ardvel.inkmere.loading: their constructors, values and
converters, and documents loaded with them: the format, the encoding, the
password of a protected text and the blanks of text lines (the stand-in's
text conventions are those of its loader)."""
import ctypes
import io
import os
import tempfile
import unittest

import support

import ardvel.inkmere as m
from ardvel.inkmere import loading
from ardvel.inkmere._wrpgen import _generic as g

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
lib = ctypes.PyDLL(INTEROP)
lib.standin_last_member.restype = ctypes.c_char_p
lib.standin_new_handle_to.argtypes, lib.standin_new_handle_to.restype = [ctypes.c_void_p], ctypes.c_void_p
lib.standin_ref_to_imported_type.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p]
lib.standin_ref_to_imported_type.restype = ctypes.py_object
lib.standin_new_generic.argtypes = [ctypes.py_object, ctypes.c_char_p, ctypes.c_char_p]
lib.standin_new_generic.restype = ctypes.c_void_p
lib.standin_box_handle.argtypes, lib.standin_box_handle.restype = [ctypes.c_void_p], ctypes.py_object

FORMAT_OPTIONS = [loading.TxtLoadOptions, loading.ChmLoadOptions, loading.HtmlLoadOptions,
                  loading.MarkdownLoadOptions, loading.PdfLoadOptions, loading.RtfLoadOptions]
INCORRECT_PASSWORD = "Proxy error(Ardvel.Inkmere.IncorrectPasswordException): The document password is incorrect."


def last_member():
    return lib.standin_last_member().decode()


def paragraphs(doc):
    return [p.get_text().rstrip("\r\x0c") for p in doc.first_section.body.paragraphs]


class HandleCount(support.HandleCount):
    def setUp(self):
        super().setUp()
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def file(self, data, name="in.txt"):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
        return path


class ConstructorTest(HandleCount):
    def test_overloads(self):
        for cls in (loading.LoadOptions, loading.HtmlLoadOptions):
            name = cls.__name__
            with self.subTest(name):
                cls()
                self.assertEqual(last_member(), "%s::ctor_000_%s" % (name, name))
                self.assertEqual(cls("pw").password, "pw")
                self.assertEqual(cls(password="pw").password, "pw")
                cls(password=None)
                self.assertEqual(last_member(), "%s::ctor_001_%s" % (name, name))
                o = cls(m.LoadFormat.TEXT, "pw", "http://base/")
                self.assertEqual(last_member(), "%s::ctor_002_%s" % (name, name))
                self.assertEqual((o.load_format, o.password, o.base_uri), (m.LoadFormat.TEXT, "pw", "http://base/"))
                self.assertIs(type(o.load_format), m.LoadFormat)

    def test_no_overload_parses(self):
        with self.assertRaises(TypeError) as caught:
            loading.LoadOptions(1, None, None)
        texts = caught.exception.args[0]
        self.assertIsInstance(texts, list)
        self.assertEqual(len(texts), 3)
        self.assertEqual(texts[2], "can't build LoadFormat value from 'int'")

    def test_format_options(self):
        for cls in FORMAT_OPTIONS + [loading.LanguagePreferences]:
            with self.subTest(cls.__name__):
                o = cls()
                self.assertIs(type(o), cls)
                if cls is not loading.LanguagePreferences:
                    self.assertIsInstance(o, loading.LoadOptions)
                    o.encoding = "utf-16"  # inherited, through the LoadOptions table
                    self.assertEqual(o.encoding, "utf-16")
                if cls not in (loading.HtmlLoadOptions,):
                    self.assertRaises(TypeError, cls, None)
                    self.assertRaises(TypeError, cls, password="x")

    def test_no_constructor(self):
        for cls in (loading.DocumentLoadingArgs, loading.ResourceLoadingArgs):
            with self.subTest(cls.__name__), self.assertRaisesRegex(TypeError, "^type has no available constructor$"):
                cls()

    def test_second_init_releases_the_first_handle(self):
        o = loading.LoadOptions()
        before = support.live_handles()
        for _ in range(3):
            o.__init__("pw")
        self.assertEqual(support.live_handles(), before)
        self.assertEqual(o.password, "pw")


class ValueTest(HandleCount):
    # (class, property, value set and read back)
    VALUES = [
        (loading.LoadOptions, "password", "secret"),
        (loading.LoadOptions, "base_uri", "file:///docs/"),
        (loading.LoadOptions, "temp_folder", "/tmp"),
        (loading.LoadOptions, "preserve_include_picture_field", True),
        (loading.LoadOptions, "update_dirty_fields", True),
        (loading.LoadOptions, "msw_version", m.settings.MsWordVersion.WORD2003),
        (loading.LoadOptions, "recovery_mode", loading.DocumentRecoveryMode.TRY_RECOVER),
        (loading.TxtLoadOptions, "leading_spaces_options", loading.TxtLeadingSpacesOptions.PRESERVE),
        (loading.TxtLoadOptions, "trailing_spaces_options", loading.TxtTrailingSpacesOptions.PRESERVE),
        (loading.TxtLoadOptions, "document_direction", loading.DocumentDirection.AUTO),
        (loading.TxtLoadOptions, "detect_hyperlinks", True),
        (loading.HtmlLoadOptions, "web_request_timeout", 2500),
        (loading.HtmlLoadOptions, "preferred_control_type", loading.HtmlControlType.STRUCTURED_DOCUMENT_TAG),
        (loading.HtmlLoadOptions, "block_import_mode", loading.BlockImportMode.PRESERVE),
        (loading.MarkdownLoadOptions, "soft_line_break_character", "\u2028"),
        (loading.PdfLoadOptions, "page_count", -7),
        (loading.RtfLoadOptions, "recognize_utf8_text", True),
        (loading.ChmLoadOptions, "original_file_name", "help.chm"),
        (loading.LanguagePreferences, "default_editing_language", loading.EditingLanguage.KICHE),
    ]

    def test_round_trip(self):
        for cls, name, value in self.VALUES:
            with self.subTest(cls=cls.__name__, property=name):
                o = cls()
                setattr(o, name, value)
                got = getattr(o, name)
                self.assertEqual(got, value)
                self.assertIs(type(got), type(value))

    def test_refused_values(self):
        cases = [
            (loading.LoadOptions, "recovery_mode", 1, TypeError, "can't build DocumentRecoveryMode value from 'int'"),
            (loading.TxtLoadOptions, "leading_spaces_options", loading.TxtTrailingSpacesOptions.TRIM, TypeError,
             "can't build TxtLeadingSpacesOptions value from 'TxtTrailingSpacesOptions'"),
            (loading.HtmlLoadOptions, "block_import_mode", None, TypeError,
             "can't build BlockImportMode value from 'NoneType'"),
            (loading.MarkdownLoadOptions, "soft_line_break_character", "ab", TypeError,
             "string must contain one UTF-16 code unit"),
            (loading.MarkdownLoadOptions, "soft_line_break_character", "\U0001F600", TypeError,
             "string must contain one UTF-16 code unit"),
            (loading.PdfLoadOptions, "page_index", 2 ** 31, OverflowError, None),
            (loading.LoadOptions, "update_dirty_fields", 1, TypeError, None),
            (loading.LoadOptions, "font_settings", "x", TypeError, "can't build FontSettings value from 'str'"),
            (loading.LoadOptions, "msw_version", m.LoadFormat.DOC, TypeError, None),
        ]
        for cls, name, value, error, text in cases:
            with self.subTest(cls=cls.__name__, property=name, value=value):
                o = cls()
                before = getattr(o, name)
                with self.assertRaises(error) as caught:
                    setattr(o, name, value)
                if text is not None:
                    self.assertEqual(str(caught.exception), text)
                self.assertEqual(getattr(o, name), before)

    def test_deletion(self):
        for o, name in ((loading.TxtLoadOptions(), "password"), (loading.TxtLoadOptions(), "detect_hyperlinks"),
                        (loading.LanguagePreferences(), "default_editing_language")):
            with self.subTest(name), self.assertRaises(AttributeError) as caught:
                delattr(o, name)
            self.assertEqual(str(caught.exception), "'%s.%s' object does not support deletion of '%s' property"
                             % (type(o).__module__, type(o).__name__, name))

    def test_language_preferences(self):
        o = loading.LoadOptions()
        with self.assertRaises(AttributeError):
            o.language_preferences = loading.LanguagePreferences()
        first, second = o.language_preferences, o.language_preferences
        self.assertIs(type(first), loading.LanguagePreferences)
        self.assertIsNot(first, second)
        # Both wrap the options' one object, which keeps what it was given.
        first.default_editing_language = loading.EditingLanguage.ENGLISH_UK
        self.assertIs(second.default_editing_language, loading.EditingLanguage.ENGLISH_UK)

    def test_editing_languages(self):
        prefs = loading.LanguagePreferences()
        E = loading.EditingLanguage
        prefs.add_editing_language(E.FRENCH_FRANCE)
        prefs.add_editing_language(language=E.FRENCH_CANADA)
        for value in ([E.ENGLISH_US, E.FAEROESE], (E.TIBETAN_BUTAN,), [], None):
            with self.subTest(value=value):
                prefs.add_editing_languages(value)
        prefs.add_editing_languages(languages=[E.YORUBA])
        for value in (1033, "ab", b"ab"):
            with self.subTest(value=value), self.assertRaises(TypeError) as caught:
                prefs.add_editing_languages(value)
            self.assertEqual(str(caught.exception), "can't build Array value from '%s'" % type(value).__name__)
        with self.assertRaises(TypeError) as caught:
            prefs.add_editing_languages([E.FRENCH_FRANCE, 1033])
        self.assertIn("can't build EditingLanguage value from 'int'", str(caught.exception))
        for value in (1033, None, loading.HtmlControlType.FORM_FIELD):
            with self.subTest(value=value), self.assertRaises(TypeError) as caught:
                prefs.add_editing_language(value)
            self.assertEqual(str(caught.exception),
                             "can't build EditingLanguage value from '%s'" % type(value).__name__)


class ConverterTest(HandleCount):
    def test_document_takes_every_options_class(self):
        path = self.file("one\r\ntwo")
        for cls in [loading.LoadOptions] + FORMAT_OPTIONS:
            with self.subTest(cls.__name__):
                self.assertEqual(paragraphs(m.Document(path, cls())), ["one", "two"])
                with open(path, "rb") as f:
                    self.assertEqual(paragraphs(m.Document(f, cls())), ["one", "two"])
        self.assertEqual(paragraphs(m.Document(path, None)), ["one", "two"])

    def test_refused(self):
        path = self.file("x")
        for value, name in (("options", "str"), (m.DocumentBuilder(), "ardvel.inkmere.DocumentBuilder"),
                            (loading.LanguagePreferences(), "ardvel.inkmere.loading.LanguagePreferences")):
            with self.subTest(name), self.assertRaises(TypeError) as caught:
                m.Document(path, value)
            self.assertIn("can't build LoadOptions value from '%s'" % name, str(caught.exception))


    def foreign(self, wrapper):
        """A bound object of the runtime's disposable type over the .NET object behind a wrapper."""
        handle = ctypes.c_void_p.from_address(id(wrapper) + 2 * ctypes.sizeof(ctypes.c_void_p)).value
        return lib.standin_ref_to_imported_type(b"ardvel.inkmere._wrpgen._interop", b"_IDisposableWrapper", 0,
                                                lib.standin_new_handle_to(handle))

    def test_other_bound_objects_ask_net(self):
        options = loading.TxtLoadOptions()
        options.leading_spaces_options = loading.TxtLeadingSpacesOptions.TRIM
        path = self.file("  x")
        self.assertEqual(paragraphs(m.Document(path, self.foreign(options))), ["x"])
        with self.assertRaises(TypeError) as caught:
            m.Document(path, self.foreign(m.DocumentBuilder()))
        self.assertEqual(last_member(), "LoadOptions::btp_IsAssignable")
        self.assertIn("can't build LoadOptions value from 'ardvel.inkmere._wrpgen._interop._IDisposableWrapper'",
                      str(caught.exception))

    def test_array_of_load_options(self):
        # Items of the generic array come back through the LoadOptions result
        # builder: always of the declared type, over the same .NET object.
        html = loading.HtmlLoadOptions()
        html.support_vml = True
        handle = lib.standin_new_generic([html, None], b"E1453531", b"array")
        ok, array = g._ArrayWrapper_E1453531._cast_to(lib.standin_box_handle(handle))
        self.assertTrue(ok)
        item = array[0]
        self.assertIs(type(item), loading.LoadOptions)
        self.assertIsNot(item, array[0])
        self.assertIs(loading.HtmlLoadOptions._cast_to(item).value.support_vml, True)
        self.assertIsNone(array[1])
        array[1] = loading.TxtLoadOptions()
        self.assertIs(type(array[1]), loading.LoadOptions)
        with self.assertRaises(TypeError) as caught:
            array[1] = "x"
        self.assertIn("can't build LoadOptions value from 'str'", str(caught.exception))
        del array, item


class LoadTest(HandleCount):
    def load(self, data, options, name="in.txt"):
        return paragraphs(m.Document(self.file(data, name), options))

    def test_load_format(self):
        for fmt in (m.LoadFormat.AUTO, m.LoadFormat.TEXT):
            with self.subTest(fmt):
                o = loading.LoadOptions()
                o.load_format = fmt
                self.assertEqual(self.load("a\nb", o), ["a", "b"])
        o = loading.LoadOptions(m.LoadFormat.DOCX, None, None)
        with self.assertRaises(RuntimeError) as caught:
            self.load("a", o)
        self.assertEqual(str(caught.exception), "Proxy error(System.NotSupportedException): The stand-in document "
                         "model loads plain text only (LoadFormat.TEXT); DOCX is not supported.")

    def test_encoding(self):
        text = "Gr\u00fc\u00dfe \u20ac"
        cases = [(None, text.encode("utf-8"), text), ("UTF-8", b"\xef\xbb\xbf" + text.encode("utf-8"), text),
                 ("utf-16", text.encode("utf-16"), text), ("utf-16be", text.encode("utf-16-be"), text),
                 ("latin-1", "Gr\u00fc\u00dfe".encode("latin-1"), "Gr\u00fc\u00dfe"),
                 ("us-ascii", b"caf\xe9", "caf?")]
        for encoding, data, expected in cases:
            with self.subTest(encoding):
                o = loading.TxtLoadOptions()
                o.encoding = encoding
                self.assertEqual(self.load(data, o), [expected])
        o = loading.LoadOptions()
        o.encoding = "klingon"
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System.ArgumentException\): 'klingon' is not a "
                                                  r"supported encoding name\."):
            self.load("x", o)

    def test_password(self):
        data = "%%password s\u00e9same\U0001F600\nsecret text\nline 2"
        self.assertEqual(self.load(data, loading.LoadOptions("s\u00e9same\U0001F600")), ["secret text", "line 2"])
        with open(self.file(data), "rb") as f:
            self.assertEqual(paragraphs(m.Document(f, loading.LoadOptions("s\u00e9same\U0001F600"))),
                             ["secret text", "line 2"])
        for options in (loading.LoadOptions("wrong"), loading.LoadOptions(), loading.HtmlLoadOptions("S\u00c9SAME"),
                        None):
            with self.subTest(options=repr(options)), self.assertRaises(RuntimeError) as caught:
                self.load(data, options)
            self.assertEqual(str(caught.exception), INCORRECT_PASSWORD)
        with self.assertRaises(RuntimeError) as caught:
            m.Document(self.file(data))
        self.assertEqual(str(caught.exception), INCORRECT_PASSWORD)
        # A password for a text that is not protected is not needed.
        self.assertEqual(self.load("open", loading.LoadOptions("any")), ["open"])

    def test_spaces(self):
        L, T = loading.TxtLeadingSpacesOptions, loading.TxtTrailingSpacesOptions
        data = "  \tindented  \n plain\t\n\n"
        cases = [
            (None, None, ["indented", "plain", "", ""]),  # the defaults: CONVERT_TO_INDENT and TRIM
            (L.TRIM, T.TRIM, ["indented", "plain", "", ""]),
            (L.PRESERVE, T.TRIM, ["  \tindented", " plain", "", ""]),
            (L.CONVERT_TO_INDENT, T.PRESERVE, ["indented  ", "plain\t", "", ""]),
            (L.PRESERVE, T.PRESERVE, ["  \tindented  ", " plain\t", "", ""]),
        ]
        for leading, trailing, expected in cases:
            with self.subTest(leading=leading, trailing=trailing):
                o = loading.TxtLoadOptions()
                if leading is not None:
                    o.leading_spaces_options = leading
                if trailing is not None:
                    o.trailing_spaces_options = trailing
                self.assertEqual(self.load(data, o), expected)
        # Other options keep the lines as they stand.
        self.assertEqual(self.load(data, loading.LoadOptions()), ["  \tindented  ", " plain\t", "", ""])

    def test_stream(self):
        o = loading.TxtLoadOptions()
        o.leading_spaces_options = loading.TxtLeadingSpacesOptions.TRIM
        self.assertEqual(paragraphs(m.Document(io.BytesIO(b"  a\r  b"), o)), ["a", "b"])


if __name__ == "__main__":
    unittest.main()
