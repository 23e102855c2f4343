"""Format detection and the format conversions of FileFormatUtil, the
helpers of a class with static members only, the plain text of a file or
stream without a document, and documents opened by the COM helper. Every
test ends with the .NET side back where it started."""
import ctypes
import io
import os
import tempfile
import unittest

import support

from ardvel.inkmere import (ComHelper, Document, FileFormatInfo, FileFormatUtil, LoadFormat, PlainTextDocument,
                            SaveFormat)
from ardvel.inkmere.drawing import ImageType

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
_lib = ctypes.PyDLL(INTEROP)
_lib.standin_last_member.restype = ctypes.c_char_p

TEXT = "Caf\u00e9\nline two\n".encode()
PROXY_ARGUMENT = r"^Proxy error\(System\.ArgumentException\): "


def tp_name(value):
    cls = type(value)
    return cls.__name__ if cls.__module__ == "builtins" else cls.__module__ + "." + cls.__name__


def last_member():
    return _lib.standin_last_member().decode()


class TextFileTest(support.NetSide):
    """Each test has TEXT in a file of its own, name in self.name."""
    def setUp(self):
        super().setUp()
        self.folder = tempfile.TemporaryDirectory()
        self.name = os.path.join(self.folder.name, "in.txt")
        with open(self.name, "wb") as f:
            f.write(TEXT)

    def tearDown(self):
        self.folder.cleanup()
        super().tearDown()


class DetectionTest(TextFileTest):
    def test_detection_from_a_file_name_and_a_stream(self):
        for source, member in ((self.name, "call_000"), (io.BytesIO(TEXT), "call_001"),
                               (io.BytesIO(b"\xef\xbb\xbfx"), "call_001")):
            with self.subTest(source=source):
                info = FileFormatUtil.detect_file_format(source)
                self.assertEqual(last_member(), "FileFormatUtil::%s_DetectFileFormat" % member)
                self.assertIs(type(info), FileFormatInfo)
                self.assertIs(info.load_format, LoadFormat.TEXT)
                self.assertEqual((info.is_encrypted, info.has_digital_signature, info.has_macros),
                                 (False, False, False))
                self.assertEqual(info.encoding, "utf-8")
        for data in (b"a\x00b", b"\xff\xfe", b"\xc0\x80"):
            with self.subTest(data=data):
                self.assertIs(FileFormatUtil.detect_file_format(io.BytesIO(data)).load_format, LoadFormat.UNKNOWN)
        self.assertIs(FileFormatUtil.detect_file_format(stream=io.BytesIO(TEXT)).load_format, LoadFormat.TEXT)
        self.assertIs(FileFormatUtil.__new__(FileFormatUtil).detect_file_format(file_name=self.name).load_format,
                      LoadFormat.TEXT)
        with self.assertRaises(TypeError) as caught:
            FileFormatUtil.detect_file_format(5)
        self.assertEqual(caught.exception.args[0], ["can't build String from 'int'", "can't build Stream from 'int'"])
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System\.IO\.FileNotFoundException\): "):
            FileFormatUtil.detect_file_format(self.name + ".missing")

    def test_conversions(self):
        cases = (
            (FileFormatUtil.save_format_to_extension, SaveFormat.DOCX, ".docx"),
            (FileFormatUtil.save_format_to_extension, SaveFormat.TEXT, ".txt"),
            (FileFormatUtil.load_format_to_extension, LoadFormat.TEXT, ".txt"),
            (FileFormatUtil.save_format_to_load_format, SaveFormat.TEXT, LoadFormat.TEXT),
            (FileFormatUtil.load_format_to_save_format, LoadFormat.PDF, SaveFormat.PDF),
            (FileFormatUtil.content_type_to_save_format, "text/plain", SaveFormat.TEXT),
            (FileFormatUtil.content_type_to_load_format, "Text/HTML", LoadFormat.HTML),
            (FileFormatUtil.extension_to_save_format, "DOCX", SaveFormat.DOCX),
            (FileFormatUtil.extension_to_save_format, ".htm", SaveFormat.HTML),
            (FileFormatUtil.extension_to_save_format, ".nothing", SaveFormat.UNKNOWN),
            (FileFormatUtil.image_type_to_extension, ImageType.PNG, ".png"),
        )
        for method, argument, expected in cases:
            with self.subTest(method=method.__name__, argument=argument):
                result = method(argument)
                self.assertIs(type(result), type(expected))
                self.assertEqual(result, expected)
        for method, argument in ((FileFormatUtil.save_format_to_extension, SaveFormat.UNKNOWN),
                                 (FileFormatUtil.save_format_to_load_format, SaveFormat.PNG),
                                 (FileFormatUtil.content_type_to_load_format, "image/png"),
                                 (FileFormatUtil.image_type_to_extension, ImageType.NO_IMAGE)):
            with self.subTest(method=method.__name__, argument=argument):
                with self.assertRaisesRegex(RuntimeError, PROXY_ARGUMENT):
                    method(argument)

    def test_refused_arguments(self):
        for method, value, text in (
                (FileFormatUtil.save_format_to_extension, int(SaveFormat.DOCX), "can't build SaveFormat value from '%s'"),
                (FileFormatUtil.load_format_to_save_format, 62, "can't build LoadFormat value from '%s'"),
                (FileFormatUtil.image_type_to_extension, 6, "can't build ImageType value from '%s'"),
                (FileFormatUtil.extension_to_save_format, 6, "can't build String from '%s'")):
            with self.subTest(method=method.__name__), self.assertRaises(TypeError) as caught:
                method(value)
            self.assertEqual(str(caught.exception), text % "int")
        with self.assertRaises(TypeError):
            FileFormatUtil.content_type_to_save_format(content="text/plain")

    def test_helpers_of_a_class_with_static_members_only(self):
        instance = FileFormatUtil.__new__(FileFormatUtil)
        for value in (None, 5, instance, Document()):
            with self.subTest(value=type(value).__name__):
                self.assertIs(FileFormatUtil._is_assignable(value), False)
                for cast in (FileFormatUtil._cast_to, FileFormatUtil._cast_as, instance._cast_from):
                    result = cast(value)
                    self.assertEqual((result.success, result.status, result.value), (False, 0, None))
                with self.assertRaises(TypeError) as caught:
                    FileFormatUtil._reinterpret_obj(value)
                self.assertEqual(str(caught.exception), "cannot convert from  '%s' to 'ardvel.inkmere.FileFormatUtil'"
                                 % tp_name(value))
        for cls in (FileFormatUtil, FileFormatInfo):
            with self.subTest(cls.__name__), self.assertRaises(TypeError) as caught:
                cls()
            self.assertEqual(str(caught.exception), "type has no available constructor")


class PlainTextTest(TextFileTest):
    def test_plain_text_by_each_overload(self):
        expected = "Caf\u00e9\r\nline two\r\n"
        for args, member in (((self.name,), "ctor_000"), ((self.name, None), "ctor_001"),
                             ((io.BytesIO(TEXT),), "ctor_002"), ((io.BytesIO(TEXT), None), "ctor_003")):
            with self.subTest(member):
                doc = PlainTextDocument(*args)
                self.assertEqual(last_member(), "PlainTextDocument::%s_PlainTextDocument" % member)
                self.assertEqual(doc.text, expected)
        with self.assertRaises(TypeError) as caught:
            PlainTextDocument()
        self.assertEqual(len(caught.exception.args[0]), 4)
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System\.IO\.FileNotFoundException\): "):
            PlainTextDocument(self.name + ".missing")

    def test_the_com_helper_opens_documents(self):
        helper = ComHelper()
        for source in (self.name, io.BytesIO(TEXT)):
            with self.subTest(source=source):
                doc = helper.open(source)
                self.assertIs(type(doc), Document)
                self.assertEqual(doc.get_text(), "Caf\u00e9\rline two\r\r")
        self.assertEqual(helper.open(self.name).original_file_name, self.name)
        with self.assertRaises(TypeError) as caught:
            ComHelper(1)
        self.assertIsInstance(caught.exception.args[0], str)  # one overload: the parser's own error
        with self.assertRaises(TypeError) as caught:
            helper.open(1)
        self.assertEqual(caught.exception.args[0], ["can't build String from 'int'", "can't build Stream from 'int'"])


class HookDirectoryTest(unittest.TestCase):
    def test_without_module_state_the_function_raises(self):
        # The interpreter's module state forgets the module: the function
        # cannot find its file and says so, never a SystemError.
        result = support.run_python(r"""
import ctypes
import ardvel.inkmere as m
api = ctypes.pythonapi
api.PyModule_GetDef.restype = ctypes.c_void_p
api.PyModule_GetDef.argtypes = (ctypes.py_object,)
api.PyState_RemoveModule.argtypes = (ctypes.c_void_p,)
assert api.PyState_RemoveModule(api.PyModule_GetDef(m)) == 0
try:
    m.get_pyinstaller_hook_dirs()
except Exception as e:
    print("RESULT", type(e).__name__, e)
""")
        self.assertEqual(result.returncode, 0, result)
        self.assertIn("RESULT RuntimeError the module 'ardvel.inkmere' is not initialized", result.stdout, result)


if __name__ == "__main__":
    unittest.main()
