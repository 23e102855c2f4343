"""The field kinds: their binding tables against the interop assembly's own
list, their readiness on Field's state (in child interpreters), the casts of
Field by the field's code, the kinds' properties through the field code and
the property bag, and the members of their own."""
import ctypes
import gc
import os
import unittest

import support
from test_fields import CHAINED, FIELDS, binding_text, run_child, _lib

import ardvel.inkmere as aw
from ardvel.inkmere import fields

FIELDS_NS = "WrpNs_Ardvel.WrpNs_Inkmere.WrpNs_Fields."
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "field_kind_tables.txt")

_lib.standin_force_if_outcome.argtypes = [ctypes.c_int32]
_lib.standin_dispatch_count.restype = ctypes.c_int64


def read_tables():
    """{kind: (wrapper class, [members])} in the list's order."""
    tables = {}
    with open(DATA) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            if line.startswith("  "):
                tables[last][1].append(line.strip())
            else:
                last, wrapper = line.split()
                tables[last] = (FIELDS_NS + wrapper, [])
    return tables


TABLES = read_tables()

# The word of each kind's code.
WORDS = {
    "FieldAddIn": "ADDIN", "FieldAddressBlock": "ADDRESSBLOCK", "FieldAdvance": "ADVANCE", "FieldAsk": "ASK",
    "FieldAuthor": "AUTHOR", "FieldAutoNum": "AUTONUM", "FieldAutoNumLgl": "AUTONUMLGL",
    "FieldAutoNumOut": "AUTONUMOUT", "FieldAutoText": "AUTOTEXT", "FieldAutoTextList": "AUTOTEXTLIST",
    "FieldBarcode": "BARCODE", "FieldBibliography": "BIBLIOGRAPHY", "FieldBidiOutline": "BIDIOUTLINE",
    "FieldCitation": "CITATION", "FieldComments": "COMMENTS", "FieldCompare": "COMPARE",
    "FieldCreateDate": "CREATEDATE", "FieldData": "DATA", "FieldDate": "DATE", "FieldDde": "DDE",
    "FieldDdeAuto": "DDEAUTO", "FieldDisplayBarcode": "DISPLAYBARCODE", "FieldDocProperty": "DOCPROPERTY",
    "FieldDocVariable": "DOCVARIABLE", "FieldEQ": "EQ", "FieldEditTime": "EDITTIME", "FieldEmbed": "EMBED",
    "FieldFileName": "FILENAME", "FieldFileSize": "FILESIZE", "FieldFillIn": "FILLIN",
    "FieldFootnoteRef": "FOOTNOTEREF", "FieldFormCheckBox": "FORMCHECKBOX", "FieldFormDropDown": "FORMDROPDOWN",
    "FieldFormText": "FORMTEXT", "FieldFormula": "=", "FieldGlossary": "GLOSSARY", "FieldGoToButton": "GOTOBUTTON",
    "FieldGreetingLine": "GREETINGLINE", "FieldHyperlink": "HYPERLINK", "FieldIf": "IF", "FieldImport": "IMPORT",
    "FieldInclude": "INCLUDE", "FieldIncludePicture": "INCLUDEPICTURE", "FieldIncludeText": "INCLUDETEXT",
    "FieldIndex": "INDEX", "FieldInfo": "INFO", "FieldKeywords": "KEYWORDS", "FieldLastSavedBy": "LASTSAVEDBY",
    "FieldLink": "LINK", "FieldListNum": "LISTNUM", "FieldMacroButton": "MACROBUTTON",
    "FieldMergeBarcode": "MERGEBARCODE", "FieldMergeField": "MERGEFIELD", "FieldMergeRec": "MERGEREC",
    "FieldMergeSeq": "MERGESEQ", "FieldNext": "NEXT", "FieldNextIf": "NEXTIF", "FieldNoteRef": "NOTEREF",
    "FieldNumChars": "NUMCHARS", "FieldNumPages": "NUMPAGES", "FieldNumWords": "NUMWORDS", "FieldOcx": "OCX",
    "FieldPage": "PAGE", "FieldPageRef": "PAGEREF", "FieldPrint": "PRINT", "FieldPrintDate": "PRINTDATE",
    "FieldPrivate": "PRIVATE", "FieldQuote": "QUOTE", "FieldRD": "RD", "FieldRef": "REF", "FieldRevNum": "REVNUM",
    "FieldSaveDate": "SAVEDATE", "FieldSection": "SECTION", "FieldSectionPages": "SECTIONPAGES",
    "FieldSeq": "SEQ", "FieldSet": "SET", "FieldShape": "SHAPE", "FieldSkipIf": "SKIPIF",
    "FieldStyleRef": "STYLEREF", "FieldSubject": "SUBJECT", "FieldSymbol": "SYMBOL", "FieldTA": "TA",
    "FieldTC": "TC", "FieldTemplate": "TEMPLATE", "FieldTime": "TIME", "FieldTitle": "TITLE", "FieldToa": "TOA",
    "FieldToc": "TOC", "FieldUnknown": "NOSUCHKIND", "FieldUserAddress": "USERADDRESS",
    "FieldUserInitials": "USERINITIALS", "FieldUserName": "USERNAME", "FieldXE": "XE",
}


def cast_name(kind):
    return FIELDS["Field"].methods[[m.net_name for m in FIELDS["Field"].methods].index("As" + kind)].python_name


class ContractTest(unittest.TestCase):
    def test_every_kind_table_binds_its_members_once_in_slot_order(self):
        self.assertEqual((len(TABLES), sum(len(m) for _, m in TABLES.values())), (93, 1140))
        results, requests = run_child(list(TABLES))
        self.assertEqual({n: r for n, r in results.items() if r != [None, None]}, {})
        got = {}
        for wrapper, member, code in requests:
            got.setdefault(wrapper, []).append(member)
            self.assertEqual(code, "0")
        for kind, (wrapper, members) in TABLES.items():
            with self.subTest(kind):
                self.assertEqual(got.get(wrapper), members)
                self.assertEqual(FIELDS[kind].wrapper_class, wrapper)

    def test_shared_properties_keep_each_kind_s_own_order(self):
        self.assertEqual(TABLES["FieldAsk"][1][1:9:2], ["get_BookmarkName", "get_PromptText", "get_DefaultResponse",
                                                         "get_PromptOnceOnMailMerge"])
        self.assertEqual(TABLES["FieldFillIn"][1][1:7:2], ["get_PromptText", "get_PromptOnceOnMailMerge",
                                                            "get_DefaultResponse"])
        self.assertEqual(len(TABLES["FieldIf"][1]), 17)
        self.assertEqual(TABLES["FieldMergeField"][1][0], "get_Type")
        self.assertEqual(TABLES["FieldAddIn"][1], ["ctor_000_FieldAddIn", "btp_TypeOf", "btp_CastTo",
                                                    "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"])


class ReadinessTest(unittest.TestCase):
    EXTRA = r"""
for name in ("FieldQuote", "FieldInclude", "FieldToc"):
    out[name + "()"] = [outcome(getattr(fields, name)), outcome(getattr(fields, name))]
out["dimension"] = outcome(lambda: fields.MergeFieldImageDimension(1.0))
"""

    def test_a_failed_field_table_chains_into_every_kind(self):
        field = FIELDS["Field"]
        results, requests = run_child(["FieldQuote", "FieldInclude"], "%s::get_LocaleId" % field.wrapper, self.EXTRA)
        text = "^" + binding_text(field, "get_LocaleId") + "$"
        for key in ("FieldQuote", "FieldQuote()", "FieldInclude()"):
            with self.subTest(key):
                first, second = results[key]
                self.assertEqual(first, second)
                self.assertEqual((first[0], first[1], first[2][0]), ("TypeError", CHAINED, "TypeError"))
                self.assertRegex(first[2][1], text)
        self.assertIsNone(results["dimension"])
        self.assertEqual(support.asked(requests, field).count("get_LocaleId"), 1)

    def test_a_kind_s_own_member_fails_that_kind_alone(self):
        include = FIELDS["FieldInclude"]
        extra = self.EXTRA + r"""
import ctypes, gc, os
lib = ctypes.PyDLL(os.path.join(os.environ["INKMERE_STANDIN_ROOT"], "assemblies", "inkmere",
                                "WrpInterop.Ardvel.Inkmere.so"))
lib.standin_live_handles.restype = ctypes.c_int64
doc = aw.Document()
field = aw.DocumentBuilder(doc).insert_field("INCLUDE name")
gc.collect()
before = lib.standin_live_handles()
out["cast"] = [outcome(field.as_field_include), outcome(field.as_field_include)]
out["other cast"] = outcome(field.as_field_quote)
gc.collect()
out["handles"] = lib.standin_live_handles() - before
"""
        results, requests = run_child(["FieldInclude", "FieldQuote"], "%s::get_LockFields" % include.wrapper, extra)
        text = "^" + binding_text(include, "get_LockFields") + "$"
        for key in ("FieldInclude", "FieldInclude()", "cast"):
            with self.subTest(key):
                first, second = results[key]
                self.assertEqual(first, second)
                self.assertEqual((first[0], first[2]), ("TypeError", None))
                self.assertRegex(first[1], text)
        self.assertEqual(results["FieldQuote"], [None, None])
        self.assertEqual(results["FieldQuote()"], [None, None])
        self.assertEqual(results["FieldToc()"], [None, None])
        self.assertIsNone(results["dimension"])
        # The cast reached .NET, then its handle was freed once.
        self.assertEqual((results["other cast"], results["handles"]), (None, 0))
        # Bound up to the missing member, which was asked once.
        self.assertEqual(support.asked(requests, include), TABLES["FieldInclude"][1][:6])


class CastTest(support.HandleCount):
    def setUp(self):
        super().setUp()
        self.doc = aw.Document()
        self.builder = aw.DocumentBuilder(self.doc)

    def tearDown(self):
        del self.doc, self.builder
        super().tearDown()

    def test_a_field_casts_to_its_kind_alone(self):
        self.assertEqual(set(WORDS), set(TABLES))
        for kind, word in sorted(WORDS.items()):
            with self.subTest(kind):
                field = self.builder.insert_field(word + " x")
                cast = getattr(field, cast_name(kind))()
                self.assertIs(type(cast), getattr(fields, kind))
                self.assertEqual(cast.get_field_code(), word + " x")
                other = "FieldPage" if kind != "FieldPage" else "FieldQuote"
                self.assertIsNone(getattr(field, cast_name(other))())
                self.assertIsNone(cast.as_field_database())
                del field, cast

    def test_a_kind_casts_back_to_a_plain_field(self):
        toc = self.builder.insert_field("TOC \\o").as_field_toc()
        self.assertIs(type(toc), fields.FieldToc)
        self.assertIs(type(toc.as_field()), fields.Field)
        self.assertIs(type(toc.as_field().as_field_toc()), fields.FieldToc)

    def test_every_kind_made_and_cast_leaves_no_handle(self):
        made = []
        for kind in TABLES:
            if kind == "FieldMergeField":
                continue
            obj = getattr(fields, kind)()
            made.append(obj)
            self.assertIs(type(obj), getattr(fields, kind))
            self.assertIs(type(getattr(obj, cast_name(kind))()), getattr(fields, kind))
            self.assertIs(type(obj.as_field()), fields.Field)
        del made, obj
        gc.collect()


class PropertyTest(support.HandleCount):
    def setUp(self):
        super().setUp()
        self.doc = aw.Document()
        self.builder = aw.DocumentBuilder(self.doc)

    def tearDown(self):
        del self.doc, self.builder
        super().tearDown()

    # code, kind, property, value, the code afterwards
    ROUND_TRIPS = [
        ('HYPERLINK "http://a"', "FieldHyperlink", "address", "http://b", 'HYPERLINK "http://b"'),
        ('HYPERLINK "http://a"', "FieldHyperlink", "screen_tip", "tip here", 'HYPERLINK "http://a" \\o "tip here"'),
        ('HYPERLINK "http://a" \\o "x"', "FieldHyperlink", "screen_tip", None, 'HYPERLINK "http://a"'),
        ("HYPERLINK", "FieldHyperlink", "open_in_new_window", True, "HYPERLINK \\n"),
        ("HYPERLINK x \\n \\l y", "FieldHyperlink", "open_in_new_window", False, "HYPERLINK x \\l y"),
        ("HYPERLINK \\l y", "FieldHyperlink", "address", "z", 'HYPERLINK "z" \\l y'),
        ("REF mark \\h", "FieldRef", "bookmark_name", "other", 'REF "other" \\h'),
        ("SET", "FieldSet", "bookmark_text", "two", 'SET "" "two"'),
        ("IF 1 = 2 yes no", "FieldIf", "comparison_operator", "<>", 'IF 1 "<>" 2 yes no'),
        ("MERGEFIELD Name", "FieldMergeField", "text_before", "Dear ", 'MERGEFIELD Name \\b "Dear "'),
        ("ASK mark prompt \\d yes", "FieldAsk", "default_response", "no", 'ASK mark prompt \\d "no"'),
        ("SYMBOL 65 \\f Arial", "FieldSymbol", "font_name", "Wingdings", 'SYMBOL 65 \\f "Wingdings"'),
        ("TOC \\o 1-3", "FieldToc", "insert_hyperlinks", True, "TOC \\o 1-3 \\h"),
    ]

    def test_properties_read_and_write_the_field_code(self):
        for code, kind, name, value, after in self.ROUND_TRIPS:
            with self.subTest(code=code, property=name):
                field = self.builder.insert_field(code)
                cast = getattr(field, cast_name(kind))()
                setattr(cast, name, value)
                self.assertEqual(field.get_field_code(), after)
                if value is not None:
                    self.assertEqual(getattr(cast, name), value)
                del field, cast

    def test_reading_the_code(self):
        link = self.builder.insert_field('HYPERLINK "http://a" \\l "part two" \\n').as_field_hyperlink()
        self.assertEqual((link.address, link.sub_address, link.open_in_new_window, link.is_image_map),
                         ("http://a", "part two", True, False))
        iff = self.builder.insert_field('IF 1 = 2 "yes" "no"').as_field_if()
        self.assertEqual((iff.left_expression, iff.comparison_operator, iff.right_expression, iff.true_text,
                          iff.false_text), ("1", "=", "2", "yes", "no"))
        del link, iff

    def test_other_properties_live_in_the_field_s_bag(self):
        self.builder.insert_field("TOC \\o")
        first = self.doc.range.fields[0].as_field_toc()
        second = self.doc.range.fields[0].as_field_toc()
        first.preserve_tabs = True
        first.custom_styles = "Heading,1"
        self.assertIs(second.preserve_tabs, True)
        self.assertEqual(second.custom_styles, "Heading,1")
        made = fields.FieldCitation()
        made.suffix = "p. 4"
        made.suppress_year = True
        self.assertEqual((made.suffix, made.suppress_year), ("p. 4", True))
        del first, second, made

    def test_values_are_refused_before_net(self):
        link = fields.FieldHyperlink()
        symbol = fields.FieldSymbol()
        advance = fields.FieldAdvance()
        cases = [
            (link, "address", 5, TypeError, "can't build String from 'int'"),
            (link, "open_in_new_window", 0, TypeError, "can't build bool from 'int'"),
            (symbol, "character_code", 65, TypeError, "can't build String from 'int'"),
            (advance, "down_offset", 1.5, TypeError, "can't build String from 'float'"),
        ]
        for obj, name, value, error, text in cases:
            with self.subTest(property=name):
                before = support.live_handles()
                with self.assertRaises(error) as caught:
                    setattr(obj, name, value)
                self.assertEqual(str(caught.exception), text)
                self.assertEqual(support.live_handles(), before)
        link.address = None  # a null string
        with self.assertRaises(AttributeError) as caught:
            del fields.FieldStyleRef().style_name
        self.assertEqual(str(caught.exception), "'ardvel.inkmere.fields.FieldStyleRef' object does not support "
                                                "deletion of 'style_name' property")
        index = fields.FieldIndex()
        self.assertIs(index.has_sequence_name, False)
        for obj, name in ((index, "has_sequence_name"), (index, "has_page_number_separator"),
                          (fields.FieldListNum(), "has_list_name")):
            with self.subTest(read_only=name), self.assertRaises(AttributeError):
                setattr(obj, name, True)
        self.assertTrue(hasattr(fields.FieldIncludeText, "xpath"))
        self.assertTrue(hasattr(fields.FieldBarcode, "is_us_postal_address"))
        self.assertTrue(hasattr(fields.FieldSymbol, "dont_affects_line_spacing"))
        del link, symbol, advance, index, obj

    def test_go_to_and_macro_buttons_each_bind_display_text(self):
        go = self.builder.insert_field("GOTOBUTTON target Click").as_field_go_to_button()
        macro = self.builder.insert_field("MACROBUTTON Run Press").as_field_macro_button()
        self.assertEqual((go.display_text, macro.display_text), ("Click", "Press"))
        macro.display_text = "Go"
        self.assertEqual(macro.get_field_code(), 'MACROBUTTON Run "Go"')
        self.assertEqual(fields.FieldDisplayBarcode().display_text, False)
        del go, macro


class ConstructorTest(unittest.TestCase):
    def test_constructors(self):
        before = support.collected_handles()
        with self.assertRaises(TypeError) as caught:
            fields.FieldHyperlink(1)
        self.assertEqual(str(caught.exception), support.parser_message([], (1,)))
        with self.assertRaises(TypeError):
            fields.FieldHyperlink(x=1)
        self.assertEqual(support.collected_handles(), before)
        with self.assertRaises(TypeError) as caught:
            fields.FieldMergeField()
        self.assertEqual(str(caught.exception), "type has no available constructor")
        self.assertEqual(support.collected_handles(), before)


class OwnMemberTest(support.HandleCount):
    def setUp(self):
        super().setUp()
        self.doc = aw.Document()
        self.builder = aw.DocumentBuilder(self.doc)

    def tearDown(self):
        _lib.standin_force_if_outcome(-1)
        del self.doc, self.builder
        super().tearDown()

    def condition(self, code):
        field = self.builder.insert_field(code).as_field_if()
        try:
            return field.evaluate_condition()
        finally:
            del field

    def test_evaluate_condition(self):
        R = fields.FieldIfComparisonResult
        cases = [("IF 1 = 1 a b", R.TRUE), ("IF 2 < 10 a b", R.TRUE), ("IF abc > abd a b", R.FALSE),
                 ('IF "x" <> "x" a b', R.FALSE), ("IF 1 ~ 2 a b", R.ERROR), ("IF 1", R.ERROR)]
        for code, expected in cases:
            with self.subTest(code):
                got = self.condition(code)
                self.assertIs(type(got), R)
                self.assertEqual(got, expected)
        field = self.builder.insert_field("IF 1 = 1").as_field_if()
        with self.assertRaises(TypeError):
            field.evaluate_condition(1)
        _lib.standin_force_if_outcome(7)
        with self.assertRaises(ValueError):
            field.evaluate_condition()
        _lib.standin_force_if_outcome(2)
        self.assertIs(field.evaluate_condition(), R.FALSE)
        del field

    def test_evaluate_condition_asks_the_evaluator(self):
        seen = []

        class Evaluator(fields.IComparisonExpressionEvaluator):
            def evaluate(self, field, expression):
                seen.append((type(field).__name__, expression.left_expression, expression.comparison_operator,
                             expression.right_expression))
                if expression.comparison_operator == "?":
                    return fields.ComparisonEvaluationResult("no idea")
                return fields.ComparisonEvaluationResult(expression.left_expression == "yes")

        self.doc.field_options.comparison_expression_evaluator = Evaluator()
        conditions = [self.builder.insert_field(c).as_field_if() for c in ("IF yes = 1", "IF no = 1", "IF a ? b")]
        del seen[:]  # inserting updated them
        before = _lib.standin_dispatch_count(29)
        R = fields.FieldIfComparisonResult
        self.assertEqual([c.evaluate_condition() for c in conditions], [R.TRUE, R.FALSE, R.ERROR])
        del conditions
        self.assertEqual(seen, [("Field", "yes", "=", "1"), ("Field", "no", "=", "1"), ("Field", "a", "?", "b")])
        self.assertEqual(_lib.standin_dispatch_count(29) - before, 3)

    def test_field_names_and_list_num_remove(self):
        block = self.builder.insert_field("ADDRESSBLOCK \\f \"<<_FIRST0_>> <<_LAST0_>>\"").as_field_address_block()
        names = block.get_field_names()
        self.assertEqual(list(names), ["_FIRST0_", "_LAST0_"])
        self.assertEqual(list(self.builder.insert_field("GREETINGLINE").as_field_greeting_line().get_field_names()),
                         [])
        self.builder.write("after")
        num = self.builder.insert_field("LISTNUM").as_field_list_num()
        self.builder.write("tail")
        after = num.remove()
        self.assertIsInstance(after, aw.Node)
        self.assertNotIn("LISTNUM", self.doc.get_text())
        self.assertIn("tail", self.doc.get_text())
        merge = self.builder.insert_field("MERGEFIELD Image:Logo").as_field_merge_field()
        self.assertIs(merge.type, fields.FieldType.FIELD_MERGE_FIELD)
        self.assertEqual((merge.field_name, merge.field_name_no_prefix), ("Image:Logo", "Logo"))
        with self.assertRaises(AttributeError):
            merge.field_name_no_prefix = "x"
        del merge
        toc = self.builder.insert_field("TOC").as_field_toc()
        self.assertIs(toc.update_page_numbers(), False)
        self.assertIsNone(fields.FieldEQ().as_office_math())
        del block, names, num, after, toc


if __name__ == "__main__":
    unittest.main()
