"""Reporting: the bind order of the reporting tables, build_report filling
simple tags from a flat JSON object or a CSV record (read at build time, by
path or stream), its overloads, the data-source constructors' overloads,
the load options' values and the class-wide reflection flag."""
import ctypes
import gc
import io
import os
import tempfile
import unittest

import api_catalogue
import support

import ardvel.inkmere as aw
from ardvel.inkmere import reporting as rep

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
lib = ctypes.PyDLL(INTEROP)
lib.standin_model_python_refs.restype = ctypes.c_int64

CATALOGUE = {c.name: c for c in api_catalogue.CLASSES if c.namespace.module == "reporting"}
TAIL = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]
BIND_ORDER = {
    "ReportingEngine": ["ctor_000_ReportingEngine", "call_000_BuildReport", "call_001_BuildReport",
                        "call_002_BuildReport", "call_000_SetRestrictedTypes", "call_000_GetRestrictedTypes",
                        "get_Options", "set_Options", "get_MissingMemberMessage", "set_MissingMemberMessage",
                        "get_KnownTypes", "getsa_UseReflectionOptimization", "setsa_UseReflectionOptimization"] + TAIL,
    "KnownTypeSet": ["call_000_Add", "call_000_Remove", "call_000_Clear", "get_Count"] + TAIL,
    "XmlDataSource": ["ctor_%03d_XmlDataSource" % i for i in range(8)] + TAIL,
    "XmlDataLoadOptions": ["ctor_000_XmlDataLoadOptions", "get_AlwaysGenerateRootObject",
                           "set_AlwaysGenerateRootObject"] + TAIL,
    "CsvDataSource": ["ctor_%03d_CsvDataSource" % i for i in range(4)] + TAIL,
    "CsvDataLoadOptions": ["ctor_000_CsvDataLoadOptions", "ctor_001_CsvDataLoadOptions", "get_HasHeaders",
                           "set_HasHeaders", "get_Delimiter", "set_Delimiter", "get_QuoteChar", "set_QuoteChar",
                           "get_CommentChar", "set_CommentChar"] + TAIL,
    "JsonDataSource": ["ctor_%03d_JsonDataSource" % i for i in range(4)] + TAIL,
    "JsonDataLoadOptions": ["ctor_000_JsonDataLoadOptions", "get_SimpleValueParseMode", "set_SimpleValueParseMode",
                            "get_ExactDateTimeParseFormats", "set_ExactDateTimeParseFormats",
                            "get_AlwaysGenerateRootObject", "set_AlwaysGenerateRootObject", "get_PreserveSpaces",
                            "set_PreserveSpaces"] + TAIL,
}

TOUCH = r"""
import json, sys
from ardvel.inkmere import reporting
print("RESULT " + json.dumps({n: getattr(reporting, n)._type_of() is None for n in sys.argv[1:]}))
"""


def template(text):
    doc = aw.Document()
    aw.DocumentBuilder(doc).write(text)
    return doc


class Counted(support.HandleCount):
    """Also holds the model's references to Python objects."""
    def setUp(self):
        super().setUp()
        self.refs = lib.standin_model_python_refs()
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()
        super().tearDown()
        self.assertEqual(lib.standin_model_python_refs(), self.refs)

    def file(self, name, data):
        path = os.path.join(self.folder.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(data)
        return path


class BindOrderTest(unittest.TestCase):
    def test_tables_ask_for_their_members_in_order(self):
        _, requests = support.run_logged(TOUCH, list(BIND_ORDER))
        for name, members in BIND_ORDER.items():
            self.assertEqual(support.asked(requests, CATALOGUE[name]), members, name)


class BuildReportTest(Counted):
    def test_tags_take_the_values_read_at_build_time(self):
        path = self.file("a.json", '{"name": "Ann", "age": 31, "tags": [1, {"x": 2}], "none": null}')
        source = rep.JsonDataSource(path)
        self.file("a.json", '{"name": "Bea", "age": 7}')  # rewritten after the source was made
        doc = template("<<[name]>> (<<[person.age]>>)")
        self.assertIs(rep.ReportingEngine().build_report(doc, source, "person"), True)
        self.assertEqual(doc.get_text(), "Bea (7)\r")

    def test_csv_by_stream_with_options(self):
        options = rep.CsvDataLoadOptions(True)
        options.delimiter = ";"
        source = rep.CsvDataSource(io.BytesIO(b"# comment\nCity;Zip\n\"Par;is\";75001\nLyon;69001\n"), options)
        gc.collect()
        doc = template("<<[City]>>/<<[Zip]>>")
        rep.ReportingEngine().build_report(doc, source)
        self.assertEqual(doc.get_text(), "Par;is/75001\r")
        doc = template("<<[Column2]>>")
        rep.ReportingEngine().build_report(doc, rep.CsvDataSource(io.BytesIO(b"a,b\n")))
        self.assertEqual(doc.get_text(), "b\r")

    def test_many_tags_in_one_run(self):
        source = rep.JsonDataSource(self.file("t.json", '{"a": "", "b": "<<[a]>>!", "long": "0123456789"}'))
        cases = [
            # A value is not searched for tags again; a tag left open stays.
            ("<<[a]>><<[b]>>-<<[person.a]>>", "<<[a]>>!-"),
            ("<<[long]>><<[a]>><<[person.long]>> <<[b", "01234567890123456789 <<[b"),
            ("x" + "<<[long]>>-<<[a]>>" * 50, "x" + "0123456789-" * 50),
        ]
        for text, result in cases:
            with self.subTest(text=text[:40]):
                doc = template(text)
                rep.ReportingEngine().build_report(doc, source, "person")
                self.assertEqual(doc.get_text(), result + "\r")
        doc = template("<<[long]>>-<<[missing]>>")  # the run is left as it was
        with self.assertRaises(RuntimeError):
            rep.ReportingEngine().build_report(doc, source)
        self.assertEqual(doc.get_text(), "<<[long]>>-<<[missing]>>\r")

    def test_missing_members(self):
        path = self.file("a.json", '{"a": 1}')
        engine = rep.ReportingEngine()
        with self.assertRaises(RuntimeError) as caught:
            engine.build_report(template("<<[b]>>"), rep.JsonDataSource(path))
        self.assertIn("Cannot get the value of member 'b'", str(caught.exception))
        engine.options = rep.ReportBuildOptions.ALLOW_MISSING_MEMBERS | rep.ReportBuildOptions.REMOVE_EMPTY_PARAGRAPHS
        self.assertEqual(engine.options, 3)
        engine.missing_member_message = "?"
        doc = template("<<[b]>>")
        engine.build_report(doc, rep.JsonDataSource(path))
        self.assertEqual(doc.get_text(), "?\r")
        with self.assertRaises(TypeError) as caught:
            engine.options = 3
        self.assertEqual(str(caught.exception), "can't build ReportBuildOptions value from 'int'")

    def test_sources_that_cannot_be_read(self):
        cases = [(rep.JsonDataSource(self.file("bad.json", "[1, 2]")), "not a flat object"),
                 (rep.JsonDataSource(os.path.join(self.folder.name, "none.json")), "Could not find file"),
                 (rep.JsonDataSource("//server/share/a.json"), "Only local data files")]
        for source, expected in cases:
            with self.subTest(expected):
                with self.assertRaises(RuntimeError) as caught:
                    rep.ReportingEngine().build_report(template("x"), source)
                self.assertIn(expected, str(caught.exception))

    def test_overloads(self):
        engine, doc = rep.ReportingEngine(), template("<<[a]>>")
        self.assertTrue(engine.build_report(doc, [1, 2], ["one", "two"]))   # overload 3: tags stay
        self.assertTrue(engine.build_report(doc, [1, 2], "one"))            # overload 2, the list as one source
        self.assertEqual(doc.get_text(), "<<[a]>>\r")
        with self.assertRaises(TypeError) as caught:
            engine.build_report(doc, {})
        self.assertEqual(len(caught.exception.args[0]), 3)


class DataSourceTest(Counted):
    def test_constructor_overloads(self):
        with self.assertRaises(TypeError) as caught:
            rep.JsonDataSource("a.json", rep.CsvDataLoadOptions())
        texts = caught.exception.args[0]
        self.assertEqual(len(texts), 4)
        self.assertIn("can't build JsonDataLoadOptions value from", texts[2])
        self.assertEqual(texts[3], "can't build Stream from 'str'")
        with self.assertRaises(TypeError) as caught:
            rep.XmlDataSource(1)
        self.assertEqual(len(caught.exception.args[0]), 8)

    def test_char_options(self):
        options = rep.CsvDataLoadOptions()
        unit = "string must contain one UTF-16 code unit"
        for value, text in [("", unit), ("ab", unit), ("\U0001F600", unit), (59, "can't build Char from 'int'"),
                            (None, "can't build Char from 'NoneType'")]:
            with self.subTest(value=repr(value)):
                with self.assertRaises(TypeError) as caught:
                    options.delimiter = value
                self.assertEqual(str(caught.exception), text)
        options.delimiter = ";"
        self.assertEqual(options.delimiter, ";")

    def test_parse_formats_set_from_a_temporary_read_back(self):
        options = rep.JsonDataLoadOptions()
        options.exact_date_time_parse_formats = ["yyyy-MM-dd"]
        gc.collect()
        formats = options.exact_date_time_parse_formats
        self.assertEqual(list(formats), ["yyyy-MM-dd"])
        self.assertIs(options.exact_date_time_parse_formats, formats)
        with self.assertRaises(TypeError) as caught:
            options.exact_date_time_parse_formats = 5
        self.assertEqual(str(caught.exception), "can't build IEnumerable value from 'int'")
        options.exact_date_time_parse_formats = None
        self.assertIsNone(options.exact_date_time_parse_formats)


class ReflectionFlagTest(unittest.TestCase):
    def test_the_flag_is_set_only_through_its_method(self):
        start = rep.ReportingEngine.use_reflection_optimization
        try:
            rep.ReportingEngine.set_use_reflection_optimization(not start)
            self.assertIs(rep.ReportingEngine().use_reflection_optimization, not start)
            for call in (lambda: rep.ReportingEngine.set_use_reflection_optimization(1),
                         lambda: rep.ReportingEngine.set_use_reflection_optimization(value=True)):
                with self.assertRaises(TypeError):
                    call()
            with self.assertRaises((TypeError, AttributeError)):
                rep.ReportingEngine.use_reflection_optimization = True
        finally:
            rep.ReportingEngine.set_use_reflection_optimization(start)


if __name__ == "__main__":
    unittest.main()
