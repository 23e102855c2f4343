"""Fields: the binding tables of the fields namespace and their readiness
(in child interpreters), the overloads, converters and collections of the
field classes, and the main road through the stand-in: fields written by a
builder, their codes and results, updating with the field callbacks."""
import ctypes
import gc
import json
import os
import sys
import unittest

import api_catalogue
import support

import ardvel.inkmere as aw
from ardvel.inkmere import fields

FIELDS = {c.name: c for c in api_catalogue.CLASSES if c.namespace.module == "fields"}
INTERFACES = {c.name: c for ns in api_catalogue.CATALOGUE.namespaces if ns.module == "fields"
              for c in ns.classes if c.is_interface}
CHAINED = "one or more refereced type is not initialized"
TAIL = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
_lib = ctypes.PyDLL(INTEROP)


# Touches every named type of the fields module through its static
# _type_of twice, then runs the extra code; prints one JSON line.
CHILD = support.CALL_OUTCOME + r"""
import json, sys
import ardvel.inkmere as aw
from ardvel.inkmere import fields

out = {n: [outcome(getattr(fields, n)._type_of), outcome(getattr(fields, n)._type_of)] for n in sys.argv[1:]}
EXTRA
print("RESULT " + json.dumps(out))
"""


def run_child(names, missing=None, extra=""):
    return support.run_logged(CHILD.replace("EXTRA", extra), names, missing)


def binding_text(cls, member):
    return support.binding_text(cls.wrapper_class, member)


class BindOrderTest(unittest.TestCase):
    def test_every_described_class_and_interface_asks_for_its_members_in_slot_order(self):
        described = [c for c in list(FIELDS.values()) + list(INTERFACES.values()) if not c.partial]
        results, requests = run_child([c.name for c in described])
        for c in described:
            with self.subTest(c.name):
                self.assertEqual(results[c.name], [None, None])
                self.assertEqual(support.asked(requests, c), c.members())
                self.assertEqual(len(c.members()), c.slots)

    def test_tables_as_the_library_spells_them(self):
        field = FIELDS["Field"].members()
        self.assertEqual(field[:8], ["call_000_GetFieldCode", "call_001_GetFieldCode", "call_000_Update",
                                     "call_001_Update", "call_000_Remove", "call_000_Unlink", "call_000_AsField",
                                     "call_000_AsFieldUnknown"])
        self.assertEqual(field[99:101], ["call_000_AsFieldXE", "call_000_AsFieldFormText"])
        self.assertEqual(field[101:115], ["get_Start", "get_Separator", "get_End", "get_Type", "get_Result",
                                          "set_Result", "get_DisplayResult", "get_IsLocked", "set_IsLocked",
                                          "get_IsDirty", "set_IsDirty", "get_Format", "get_LocaleId",
                                          "set_LocaleId"])
        expected = {
            "FieldBuilder": ["ctor_000_FieldBuilder"] + ["call_%03d_AddArgument" % i for i in range(5)]
                            + ["call_%03d_AddSwitch" % i for i in range(4)]
                            + ["call_000_BuildAndInsert", "call_001_BuildAndInsert"],
            "ToaCategories": ["ctor_000_ToaCategories", "getsa_DefaultCategories", "btp_SqGetItem", "btp_SqSetItem"],
            "DropDownItemCollection": ["call_000_Add", "call_000_Contains", "call_000_IndexOf", "call_000_Insert",
                                       "call_000_Remove", "call_000_RemoveAt", "call_000_Clear", "get_Count",
                                       "btp_SqGetItem", "btp_SqSetItem"],
            "UserInformation": ["ctor_000_UserInformation", "get_Name", "set_Name", "get_Initials", "set_Initials",
                                "get_Address", "set_Address", "getsa_DefaultUser"],
        }
        for name, members in expected.items():
            with self.subTest(name):
                self.assertEqual(FIELDS[name].members(), members + TAIL)
        self.assertEqual([FIELDS[n].slots for n in ("Field", "FieldOptions", "FormField", "BarcodeParameters")],
                         [120, 47, 49, 40])
        self.assertEqual(INTERFACES["IFieldResultFormatter"].members()[:4],
                         ["call_000_Format", "call_001_Format", "call_000_FormatNumeric", "call_000_FormatDateTime"])
        self.assertEqual(sum(c.slots for c in INTERFACES.values()), 67)


class ReadinessTest(unittest.TestCase):
    def test_a_failed_field_table_stops_every_kind_and_a_field_result(self):
        field = FIELDS["Field"]
        extra = r"""
import ctypes, gc, os
lib = ctypes.PyDLL(os.path.join(os.environ["INKMERE_STANDIN_ROOT"], "assemblies", "inkmere",
                                "WrpInterop.Ardvel.Inkmere.so"))
lib.standin_live_handles.restype = ctypes.c_int64
doc = aw.Document()
builder = aw.DocumentBuilder(doc)
gc.collect()
before = lib.standin_live_handles()
out["insert"] = outcome(lambda: builder.insert_field("PAGE"))
gc.collect()
out["handles"] = lib.standin_live_handles() - before
out["text"] = doc.get_text()
out["database"] = outcome(fields.FieldDatabase)
out["dimension"] = outcome(lambda: fields.MergeFieldImageDimension(1.0))
"""
        results, requests = run_child(["Field", "FieldToc", "FieldPage", "FieldDatabase"],
                                      "%s::get_LocaleId" % field.wrapper, extra)
        text = binding_text(field, "get_LocaleId")
        kind, message, cause = results["Field"][0]
        self.assertEqual((kind, cause), ("TypeError", None))
        self.assertRegex(message, "^" + text + "$")
        self.assertIn("WrpNs_Ardvel.WrpNs_Inkmere.WrpNs_Fields.WrpCs_Field_67D056F0", message)
        results["FieldDatabase()"] = [results["database"]]
        self.assertIsNone(results["dimension"])  # no field: still made
        for kind_name in ("FieldToc", "FieldPage", "FieldDatabase", "FieldDatabase()"):
            kind, message, cause = results[kind_name][0]
            self.assertEqual((kind, message, cause[0]), ("TypeError", CHAINED, "TypeError"))
            self.assertRegex(cause[1], "^" + text + "$")
        # The .NET call was made (the field is in the text), then the result refused.
        self.assertEqual(results["insert"][0], "TypeError")
        self.assertRegex(results["insert"][1], "^" + text + "$")
        self.assertIn("\x13PAGE\x14", results["text"])
        self.assertEqual(results["handles"], 0)  # the returned handle freed once
        members = support.asked(requests, field)
        self.assertEqual(members[-1], "get_LocaleId")
        self.assertEqual(members.count("get_LocaleId"), 1)  # never retried

    def test_a_failed_special_char_chains_into_the_field_characters_and_form_fields(self):
        special = next(c for c in api_catalogue.CLASSES if c.name == "SpecialChar" and c.namespace.module == "")
        results, _ = run_child(["FieldChar", "FieldStart", "FieldEnd", "FormField", "Field"],
                               "%s::btp_CastAs" % special.wrapper)
        text = binding_text(special, "btp_CastAs")
        for name in ("FieldChar", "FieldStart", "FieldEnd", "FormField"):
            with self.subTest(name):
                kind, message, cause = results[name][0]
                self.assertEqual(results[name][0], results[name][1])
                self.assertEqual((kind, message), ("TypeError", CHAINED))
                self.assertRegex(cause[1], "^" + text + "$")
        self.assertEqual(results["Field"], [None, None])


class OverloadTest(unittest.TestCase):
    def setUp(self):
        self.doc = aw.Document()
        self.builder = aw.DocumentBuilder(self.doc)
        self.field = self.builder.insert_field("PAGE")

    def test_field_code_and_update_take_nothing_or_a_bool(self):
        self.assertEqual(self.field.get_field_code(), "PAGE")
        self.assertEqual(self.field.get_field_code(True), "PAGE")
        self.assertEqual(self.field.get_field_code(include_child_field_codes=False), "PAGE")
        self.assertIsNone(self.field.update(ignore_merge_format=True))
        for bad in (1, None):
            with self.subTest(bad=bad), self.assertRaises(TypeError) as caught:
                self.field.get_field_code(bad)
            messages = caught.exception.args[0]
            self.assertEqual(len(messages), 2)
            self.assertEqual(messages[0], support.parser_message([], (bad,)))
            self.assertEqual(messages[1], "can't build bool from '%s'" % type(bad).__name__)

    def test_builder_overloads(self):
        builder = fields.FieldBuilder(fields.FieldType.FIELD_IF)
        with self.assertRaises(TypeError) as caught:
            builder.add_argument(True)
        self.assertEqual(caught.exception.args[0], [
            "can't build String from 'bool'", "integer argument expected, got 'bool'",
            "numeric argument expected, got 'bool'", "can't build FieldBuilder value from 'bool'",
            "can't build FieldArgumentBuilder value from 'bool'"])
        # A wide int falls to the double overload; an IntEnum member is an int.
        for argument in ("x", None, 3, 2 ** 40, 2.5, fields.FieldType.FIELD_PAGE, builder,
                         fields.FieldArgumentBuilder()):
            with self.subTest(argument=argument):
                builder.add_argument(argument)
        builder.add_switch("x")
        builder.add_switch("x", 3)
        builder.add_switch("x", "y")
        builder.add_switch("x", 1.5)
        paragraph = self.doc.first_section.body.first_paragraph
        builder.build_and_insert(paragraph)
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System.ArgumentException\)"):
            builder.build_and_insert(None)  # overload 1 with a null node reaches .NET
        with self.assertRaises(TypeError) as caught:
            builder.build_and_insert(5)
        self.assertEqual(len(caught.exception.args[0]), 2)
        with self.assertRaisesRegex(TypeError, r"^can't build FieldType value from 'int'$"):
            fields.FieldBuilder(33)


class ConverterTest(unittest.TestCase):
    def setUp(self):
        self.options = aw.Document().field_options

    def test_callback_properties_take_only_their_interface(self):
        with self.assertRaisesRegex(TypeError, r"^can't build IFieldUpdatingCallback value from 'object'$"):
            self.options.field_updating_callback = object()

        class Duck:
            def field_updating(self, field):
                pass

        with self.assertRaisesRegex(TypeError, r"^can't build IFieldUpdatingCallback value from 'Duck'$"):
            self.options.field_updating_callback = Duck()
        with self.assertRaisesRegex(AttributeError, r"does not support deletion of 'field_updating_callback' property"):
            del self.options.field_updating_callback
        with self.assertRaisesRegex(TypeError, r"^can't build UserInformation value from 'int'$"):
            self.options.current_user = 5
        self.options.current_user = None

    def test_a_string_is_no_array_of_column_names(self):
        with self.assertRaisesRegex(TypeError, r"^can't build Array value from 'str'$"):
            fields.FieldDatabaseDataTable("Name")
        fields.FieldDatabaseDataTable(["Name", "City"])


class UpdateLog(fields.IFieldUpdatingCallback):
    def __init__(self, log):
        self.log = log

    def field_updating(self, field):
        self.log.append(("updating", type(field).__name__, field.get_field_code()))

    def field_updated(self, field):
        self.log.append(("updated", field.result))


class Progress(fields.IFieldUpdatingProgressCallback):
    def __init__(self, log):
        self.log = log

    def notify(self, args):
        self.log.append((args.updated_fields_count, args.total_fields_count, args.update_completed))


class MainRoadTest(support.HandleCount):
    def test_fields_written_updated_and_read_back(self):
        doc = aw.Document()
        builder = aw.DocumentBuilder(doc)
        log = []
        doc.field_options.field_updating_callback = UpdateLog(log)  # a temporary: .NET keeps it
        doc.field_options.field_updating_progress_callback = Progress(log)
        gc.collect()
        self.assertIsInstance(doc.field_options.field_updating_callback, UpdateLog)
        self.assertIs(doc.field_options.field_updating_callback, doc.field_options.field_updating_callback)
        page = builder.insert_field("PAGE")
        builder.write(" / ")
        builder.insert_field('QUOTE "a quote"')
        builder.insert_field("UNKNOWNWORD x", "kept")
        self.assertEqual(log[:2], [("updating", "Field", "PAGE"), ("updated", "1")])
        del log[:]
        doc.update_fields()
        self.assertEqual(log, [("updating", "Field", "PAGE"), ("updated", "1"), (1, 3, False),
                               ("updating", "Field", 'QUOTE "a quote"'), ("updated", "a quote"), (2, 3, False),
                               ("updating", "Field", "UNKNOWNWORD x"), ("updated", "kept"), (3, 3, True)])
        self.assertEqual(page.type, fields.FieldType.FIELD_PAGE)
        self.assertIsInstance(page.start, fields.FieldStart)
        self.assertIsInstance(page.separator, fields.FieldSeparator)
        self.assertIsInstance(page.end, fields.FieldEnd)
        self.assertTrue(page.end.has_separator)
        self.assertEqual(page.start.get_field().get_field_code(), "PAGE")
        self.assertIsInstance(page.as_field_page(), fields.FieldPage)
        self.assertIs(type(page.as_field_page().as_field()), fields.Field)
        found = doc.range.fields
        self.assertEqual(found.count, 3)
        self.assertEqual([(f.get_field_code(), f.result) for f in found],
                         [("PAGE", "1"), ('QUOTE "a quote"', "a quote"), ("UNKNOWNWORD x", "kept")])
        self.assertEqual(found[2].type, fields.FieldType.FIELD_NONE)
        found[1].result = "changed"
        self.assertEqual(found[1].result, "changed")
        self.assertTrue(page.unlink())
        self.assertEqual(doc.range.fields.count, 2)
        found.remove(found[0])
        self.assertEqual(doc.get_text(), "1 / \x13UNKNOWNWORD x\x14kept\x15\r")
        found.clear()
        self.assertEqual(found.count, 0)
        callback = doc.field_options.field_updating_callback
        held = sys.getrefcount(callback)
        del doc, builder, page, found
        gc.collect()
        self.assertEqual(sys.getrefcount(callback), held - 1)  # .NET let its reference go with the document

    def test_builders_make_the_code_and_insert_the_field(self):
        doc = aw.Document()
        aw.DocumentBuilder(doc).write("tail")
        paragraph = doc.first_section.body.first_paragraph
        run = paragraph.runs[0]
        quote = fields.FieldBuilder(fields.FieldType.FIELD_QUOTE).add_argument("two words").add_switch("\\*", "Upper")
        at_end = quote.build_and_insert(paragraph)  # a paragraph takes overload 2
        self.assertEqual((at_end.get_field_code(), at_end.result), ('QUOTE "two words" \\* Upper', "two words"))
        page = fields.FieldBuilder(fields.FieldType.FIELD_PAGE).add_argument(3).add_argument(2.5).add_switch("\\#", 2)
        before = page.build_and_insert(run)
        self.assertEqual(before.get_field_code(), "PAGE 3 2.5 \\# 2")
        self.assertTrue(doc.get_text().startswith("\x13PAGE 3 2.5 \\# 2\x141\x15tail\x13QUOTE"))
        self.assertEqual(doc.range.fields.count, 2)
        del doc, paragraph, run, quote, at_end, page, before

    def test_update_asks_the_formatter_and_the_prompt_respondent(self):
        calls = []

        class Formatter(fields.IFieldResultFormatter):
            def format_numeric(self, value, format):
                calls.append((value, format))
                return "N%s" % value

            def format(self, value, format):
                calls.append((value, format))
                return None if value == "none" else value.upper()

        class Respondent(fields.IFieldUserPromptRespondent):
            def respond(self, prompt_text, default_response):
                calls.append((prompt_text, default_response))
                return None if prompt_text == "skip" else "answer to " + prompt_text

        doc = aw.Document()
        builder = aw.DocumentBuilder(doc)
        doc.field_options.result_formatter = Formatter()
        doc.field_options.user_prompt_respondent = Respondent()
        codes = ['QUOTE "12" \\# 0.00', 'QUOTE "abc" \\* Upper', 'QUOTE "none" \\* Lower',
                 'FILLIN "Name?" \\d "nobody"', 'FILLIN "skip" \\d "nobody"', 'ASK mark "Age?"']
        results = [builder.insert_field(code).result for code in codes]
        self.assertEqual(results, ["N12.0", "ABC", "", "answer to Name?", "nobody", "answer to Age?"])
        self.assertEqual(calls, [(12.0, "0.00"), ("abc", fields.GeneralFormat.UPPER),
                                 ("none", fields.GeneralFormat.LOWER), ("Name?", "nobody"), ("skip", "nobody"),
                                 ("Age?", "")])
        self.assertIs(type(calls[1][1]), fields.GeneralFormat)

        class Wrong(fields.IFieldResultFormatter):
            def format(self, value, format):
                return 5

        doc.field_options.result_formatter = Wrong()
        with self.assertRaisesRegex(RuntimeError, r"can't build String from 'int'"):
            builder.insert_field('QUOTE "abc" \\* Upper')
        del doc, builder

    def test_if_fields_ask_the_comparison_evaluator(self):
        doc = aw.Document()
        builder = aw.DocumentBuilder(doc)
        self.assertEqual([builder.insert_field(code).result for code in ('IF 1 = 1 "same" "other"',
                                                                          'IF a <> a "same" "other"')],
                         ["same", "other"])
        seen = []

        class Evaluator(fields.IComparisonExpressionEvaluator):
            def evaluate(self, field, expression):
                seen.append((type(field), expression.left_expression, expression.comparison_operator,
                             expression.right_expression))
                return {">": fields.ComparisonEvaluationResult(True),
                        "<": fields.ComparisonEvaluationResult("no order")}.get(expression.comparison_operator)

        doc.field_options.comparison_expression_evaluator = Evaluator()
        codes = ['IF 2 > 1 "more" "less"', 'IF 2 < 1 "more" "less"', 'IF 2 = 1 "eq" "ne"']
        self.assertEqual([builder.insert_field(code).result for code in codes], ["more", "no order", ""])
        self.assertEqual(seen, [(fields.Field, "2", ">", "1"), (fields.Field, "2", "<", "1"),
                                (fields.Field, "2", "=", "1")])
        del doc, builder

    def test_collection_indexes(self):
        doc = aw.Document()
        aw.DocumentBuilder(doc).insert_field("PAGE")
        found = doc.range.fields
        with self.assertRaisesRegex(OverflowError, r"^the index \(2147483648\) is out of the INT32 range$"):
            found[2 ** 31]
        for index in (-1, 1):
            with self.subTest(index=index), self.assertRaisesRegex(IndexError, "^list index out of range$"):
                found[index]
        with self.assertRaises(TypeError):
            len(found)
        self.assertEqual(found[0].get_field_code(), "PAGE")
        del doc, found

    def test_a_failing_callback_fails_the_update(self):
        doc = aw.Document()
        builder = aw.DocumentBuilder(doc)
        builder.insert_field("PAGE")

        class Half(fields.IFieldUpdatingCallback):
            def field_updating(self, field):
                pass

        class Broken(fields.IFieldUpdatingCallback):
            def field_updating(self, field):
                raise KeyError("broken")

        cases = [(Half, "'field_updated' abstract method should be implemented in subclasses"),
                 (Broken, "KeyError: 'broken'")]
        for cls, text in cases:
            with self.subTest(cls.__name__):
                doc.field_options.field_updating_callback = cls()
                with self.assertRaises(RuntimeError) as caught:
                    doc.update_fields()
                self.assertTrue(str(caught.exception).startswith("Proxy error("))
                self.assertIn(text, str(caught.exception))
        doc.field_options.field_updating_callback = None
        doc.update_fields()
        del doc, builder


if __name__ == "__main__":
    unittest.main()
