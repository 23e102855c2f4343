"""Mail merge: the bind order of the mail-merge tables, merges from arrays,
from a data source and with regions implemented in Python (entries 42 to
49), the dispatchers' refusals, the engine's values, and readiness when a
member of the field-merging arguments cannot be bound (child interpreter)."""
import ctypes
import gc
import io
import math
import os
import sys
import unittest

import api_catalogue
import support

import ardvel.inkmere as aw
from ardvel import sindle
from ardvel.inkmere import mailmerging as mm

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
lib = ctypes.PyDLL(INTEROP)
lib.standin_model_python_refs.restype = ctypes.c_int64
lib.standin_new_handle.restype = ctypes.c_void_p
lib.standin_new_handle.argtypes = [ctypes.c_char_p]

CATALOGUE = {c.name: c for c in api_catalogue.CLASSES + api_catalogue.INTERFACES
             if c.namespace.module == "mailmerging"}
CHAINED = "one or more refereced type is not initialized"
TAIL = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]
IFACE_TAIL = ["btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable", "btp_GetType", "btp_GetTpExtraBind"]


def both(*names):
    return [p + n for n in names for p in ("get_", "set_")]


BIND_ORDER = {
    "MailMerge": ["call_000_Execute", "call_001_Execute", "call_000_ExecuteWithRegions", "call_001_ExecuteWithRegions",
                  "call_000_GetFieldNamesForRegion", "call_001_GetFieldNamesForRegion", "call_000_GetFieldNames",
                  "call_000_GetRegionsByName", "call_000_GetRegionsHierarchy", "call_000_DeleteFields"]
                 + both("RegionStartTag", "RegionEndTag", "CleanupOptions", "CleanupParagraphsWithPunctuationMarks",
                        "UseNonMergeFields", "PreserveUnusedTags", "MergeDuplicateRegions", "MergeWholeDocument",
                        "UseWholeParagraphAsRegion", "RestartListsAtEachSection")
                 + ["get_MappedDataFields"] + both("FieldMergingCallback", "MailMergeCallback", "TrimWhitespaces",
                                                   "UnconditionalMergeFieldsAndRegions", "RetainFirstSectionStart")
                 + TAIL,
    "MailMergeRegionInfo": ["get_ParentRegion", "get_Regions", "get_Fields", "get_MustacheTags", "get_Name",
                            "get_StartField", "get_StartMustacheTag", "get_EndField", "get_EndMustacheTag",
                            "get_Level"] + TAIL,
    "MappedDataFieldCollection": ["call_000_Add", "call_000_ContainsKey", "call_000_ContainsValue", "call_000_Remove",
                                  "call_000_Clear", "get_Count"] + TAIL,
    "MustacheTag": ["get_ReferenceRun", "get_ReferenceOffset", "get_Text"] + TAIL,
    "FieldMergingArgsBase": ["get_Document", "get_TableName", "get_RecordIndex", "get_FieldName",
                             "get_DocumentFieldName", "get_FieldValue", "set_FieldValue", "get_Field"] + TAIL,
    "FieldMergingArgs": ["get_Text", "set_Text"] + TAIL,
    "ImageFieldMergingArgs": both("ImageFileName", "ImageStream", "Shape", "ImageWidth", "ImageHeight") + TAIL,
    "IFieldMergingCallback": ["call_000_FieldMerging", "call_000_ImageFieldMerging"] + IFACE_TAIL,
    "IMailMergeCallback": ["call_000_TagsReplaced"] + IFACE_TAIL,
    "IMailMergeDataSource": ["call_000_MoveNext", "call_000_GetValue", "call_000_GetChildDataSource",
                             "get_TableName"] + IFACE_TAIL,
    "IMailMergeDataSourceRoot": ["call_000_GetDataSource"] + IFACE_TAIL,
}

# Touches each named class (module.Class) through _type_of; prints name -> outcome.
TOUCH = r"""
import importlib, json, sys
import ardvel.inkmere

def outcome(cls):
    try:
        cls._type_of()
    except BaseException as e:
        return [type(e).__name__, str(e)]
    return None

out = {}
for name in sys.argv[1:]:
    module, _, cls = name.rpartition(".")
    out[name] = outcome(getattr(importlib.import_module("ardvel.inkmere." + module), cls))
print("RESULT " + json.dumps(out))
"""

# A merge whose field callback cannot get its arguments: prints the error of execute.
MERGE_CHILD = r"""
import json
import ardvel.inkmere as aw
from ardvel.inkmere import mailmerging as mm

class Callback(mm.IFieldMergingCallback):
    def field_merging(self, args):
        pass
    def image_field_merging(self, args):
        pass

doc = aw.Document()
aw.DocumentBuilder(doc).insert_field("MERGEFIELD Name")
doc.mail_merge.field_merging_callback = Callback()
try:
    doc.mail_merge.execute(["Name"], ["Ann"])
    out = None
except BaseException as e:
    out = [type(e).__name__, str(e)]
print("RESULT " + json.dumps(out))
"""


def letter(*names):
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)
    for name in names:
        builder.write("[")
        builder.insert_field("MERGEFIELD %s" % name)
        builder.write("]")
    return doc


def text(doc):
    return doc.get_text().replace("\r", "|")


class Rows(mm.IMailMergeDataSource):
    table_name = "Rows"

    def __init__(self, rows, children=None):
        super().__init__()
        self.rows, self.children, self.index, self.asked = rows, children or {}, -1, []

    def move_next(self):
        self.index += 1
        return self.index < len(self.rows)

    def get_value(self, field_name, field_value):
        self.asked.append(field_name)
        row = self.rows[self.index]
        if field_name in row:
            field_value[0] = row[field_name]
            return True
        return False

    def get_child_data_source(self, table_name):
        return self.children.get((table_name, self.index))


class Root(mm.IMailMergeDataSourceRoot):
    def __init__(self, tables):
        super().__init__()
        self.tables, self.asked = tables, []

    def get_data_source(self, table_name):
        self.asked.append(table_name)
        return self.tables.get(table_name)


class Merging(mm.IFieldMergingCallback):
    def __init__(self):
        super().__init__()
        self.seen = []

    def field_merging(self, args):
        self.seen.append((type(args).__name__, args.table_name, args.record_index, args.field_name,
                          args.document_field_name, args.field_value, type(args.field).__name__))
        if args.field_name == "Total":
            args.text = "%.2f" % args.field_value

    def image_field_merging(self, args):
        self.seen.append((type(args).__name__, args.field_name))
        args.image_stream = io.BytesIO(b"\x89PNG\r\n\x1a\n")


class Done(mm.IMailMergeCallback):
    calls = 0

    def tags_replaced(self):
        Done.calls += 1


class Counted(support.HandleCount):
    """Also holds the model's references to Python objects."""
    def setUp(self):
        super().setUp()
        self.refs = lib.standin_model_python_refs()

    def tearDown(self):
        super().tearDown()
        self.assertEqual(lib.standin_model_python_refs(), self.refs)


class BindOrderTest(unittest.TestCase):
    def test_tables_ask_for_their_members_in_order(self):
        names = ["mailmerging." + n for n in BIND_ORDER]
        results, requests = support.run_logged(TOUCH, names)
        for name, members in BIND_ORDER.items():
            cls = CATALOGUE[name]
            self.assertIsNone(results["mailmerging." + name], name)
            self.assertEqual(support.asked(requests, cls), members, name)
        self.assertEqual(len(BIND_ORDER["MailMerge"]), 46)

    def test_a_failed_base_fails_the_field_merging_dispatch(self):
        base = CATALOGUE["FieldMergingArgsBase"].wrapper_class
        out, _ = support.run_logged(MERGE_CHILD, [], "%s::get_FieldName" % base)
        self.assertEqual(out[0], "RuntimeError")
        self.assertIn(CHAINED, out[1])


class MergeTest(Counted):
    def test_arrays_fill_the_fields_through_the_callback(self):
        doc = letter("Name", "Total", "Other")
        callback = Merging()
        doc.mail_merge.field_merging_callback = callback
        self.assertIs(doc.mail_merge.field_merging_callback, callback)
        doc.mail_merge.execute(["name", "Total"], ("Ann", 12.5))
        self.assertTrue(text(doc).startswith("[Ann][12.50][\x13MERGEFIELD Other"), text(doc))
        self.assertEqual(callback.seen, [("FieldMergingArgs", "", 0, "Name", "Name", "Ann", "FieldMergeField"),
                                         ("FieldMergingArgs", "", 0, "Total", "Total", 12.5, "FieldMergeField")])
        doc.mail_merge.field_merging_callback = None
        self.assertIsNone(doc.mail_merge.field_merging_callback)

    def test_image_field_becomes_a_shape(self):
        doc = letter("Image:Logo")
        callback = Merging()
        doc.mail_merge.field_merging_callback = callback
        doc.mail_merge.execute(["Logo"], [b"ignored"])
        self.assertEqual(callback.seen, [("ImageFieldMergingArgs", "Logo")])
        shapes = doc.get_child_nodes(aw.NodeType.SHAPE, True)
        self.assertEqual(shapes.count, 1)

    def test_data_source_repeats_the_body_per_record(self):
        doc = letter("Name", "Missing")
        source = Rows([{"Name": "Ann"}, {"Name": "Bob"}])
        done = Done()
        Done.calls = 0
        doc.mail_merge.mail_merge_callback = done
        doc.mail_merge.execute(source)
        self.assertEqual(text(doc).count("[Ann]") + text(doc).count("[Bob]"), 2, text(doc))
        self.assertEqual(source.asked, ["Name", "Missing"] * 2)
        self.assertEqual(Done.calls, 1)
        doc.mail_merge.mail_merge_callback = None

    def test_mapped_fields_rename_what_the_source_is_asked(self):
        doc = letter("Name")
        mapped = doc.mail_merge.mapped_data_fields
        mapped.add("Name", "FullName")
        self.assertEqual((mapped.count, list(mapped), mapped.contains_key("name"), mapped.contains_value("FullName")),
                         (1, ["Name"], True, True))
        with self.assertRaises(TypeError):
            len(mapped)
        source = Rows([{"FullName": "Ann Lee"}])
        doc.mail_merge.execute(source)
        self.assertEqual(source.asked, ["FullName"])
        self.assertTrue(text(doc).startswith("[Ann Lee]"))

    def test_regions_with_a_root_and_a_nested_child(self):
        doc = aw.Document()
        b = aw.DocumentBuilder(doc)
        for line in ("TableStart:Orders", "Id", "TableStart:Items", "Item", "TableEnd:Items", "TableEnd:Orders"):
            b.insert_field("MERGEFIELD %s" % line)
            b.writeln()
        items = {("Items", 0): Rows([{"Item": "pen"}, {"Item": "ink"}]), ("Items", 1): Rows([{"Item": "cap"}])}
        orders = Rows([{"Id": 1}, {"Id": 2}], items)
        root = Root({"Orders": orders})
        doc.mail_merge.execute_with_regions(root)
        self.assertEqual(root.asked, ["Orders"])
        self.assertEqual([p for p in text(doc).split("|") if p], ["1", "pen", "ink", "2", "cap"])

    def test_a_data_source_fills_the_region_of_its_table_name(self):
        doc = aw.Document()
        b = aw.DocumentBuilder(doc)
        b.writeln("head")
        for line in ("TableStart:Rows", "Id", "TableEnd:Rows"):
            b.insert_field("MERGEFIELD %s" % line)
        b.writeln()
        b.insert_field("MERGEFIELD TableStart:Other")
        b.insert_field("MERGEFIELD TableEnd:Other")
        doc.mail_merge.execute_with_regions(Rows([{"Id": 1}, {"Id": 2}]))
        self.assertEqual([p for p in text(doc).split("|") if p][:3], ["head", "1", "2"])
        self.assertIn("TableStart:Other", text(doc))

    def test_overloads(self):
        doc = letter("Name")
        with self.assertRaises(TypeError) as caught:
            doc.mail_merge.execute(5)
        messages = caught.exception.args[0]
        self.assertEqual(len(messages), 2)
        self.assertEqual(messages[0], "can't build IMailMergeDataSource value from 'int'")
        with self.assertRaises(RuntimeError):
            doc.mail_merge.execute(None)  # attempt 1 with a null data source


class DispatchFailureTest(Counted):
    def run_source(self, source):
        doc = letter("Name")
        with self.assertRaises(RuntimeError) as caught:
            doc.mail_merge.execute(source)
        return str(caught.exception)

    def test_refusals_reach_the_outer_call(self):
        class BadMove(Rows):
            def move_next(self):
                return 1

        class SetValue(Rows):
            def get_value(self, field_name, field_value):
                field_value[0] = {1}
                return True

        class Emptied(Rows):
            def get_value(self, field_name, field_value):
                field_value.clear()
                return True

        class NoTable(mm.IMailMergeDataSource):
            def move_next(self):
                return False

        cases = [(BadMove, "TypeError: can't build bool from 'int'"), (SetValue, "TypeError: unknown variant type"),
                 (Emptied, "IndexError"), (NoTable, "'table_name' abstract property should be implemented in subclasses")]
        for cls, expected in cases:
            with self.subTest(cls.__name__):
                source = cls([{"Name": "x"}]) if cls is not NoTable else cls()
                before = (sys_refcount(source),)
                message = self.run_source(source)
                self.assertTrue(message.startswith("Proxy error("), message)
                self.assertIn(expected, message)
                self.assertEqual((sys_refcount(source),), before)

    def test_child_source_must_be_a_data_source(self):
        class Bad(Rows):
            def get_child_data_source(self, table_name):
                return "nope"

        doc = aw.Document()
        b = aw.DocumentBuilder(doc)
        for line in ("TableStart:A", "TableStart:B", "TableEnd:B", "TableEnd:A"):
            b.insert_field("MERGEFIELD %s" % line)
            b.writeln()
        with self.assertRaises(RuntimeError) as caught:
            doc.mail_merge.execute_with_regions(Root({"A": Bad([{}])}))
        self.assertIn("can't build IMailMergeDataSource value from 'str'", str(caught.exception))


class BoundSourceTest(Counted):
    def test_get_value_fills_element_0_of_its_list(self):
        source = mm.IMailMergeDataSource.__new__(mm.IMailMergeDataSource)
        source._mirvex_handle = sindle.SafeHandle(
            lib.standin_new_handle(CATALOGUE["IMailMergeDataSource"].net_name.encode()))
        with self.assertRaises(TypeError) as caught:
            source.get_value("x", ())
        self.assertEqual(str(caught.exception), "argument should be empty list, not 'tuple'")
        values = [1, 2]
        self.assertIs(source.get_value("x", values), False)  # the stand-in's .NET source knows no field
        self.assertEqual(values, [None, 2])
        empty = []
        source.get_value(field_name="x", field_value=empty)
        self.assertEqual(empty, [None])
        self.assertIs(source.move_next(), False)
        self.assertEqual(source.table_name, "")
        del source


def sys_refcount(obj):
    import sys
    return sys.getrefcount(obj)


class ValuesTest(Counted):
    def test_cleanup_options_are_flags_only(self):
        engine = aw.Document().mail_merge
        flags = mm.MailMergeCleanupOptions.REMOVE_EMPTY_PARAGRAPHS | mm.MailMergeCleanupOptions.REMOVE_UNUSED_FIELDS
        engine.cleanup_options = flags
        self.assertEqual((engine.cleanup_options, type(engine.cleanup_options)), (5, mm.MailMergeCleanupOptions))
        with self.assertRaises(TypeError) as caught:
            engine.cleanup_options = 5
        self.assertEqual(str(caught.exception), "can't build MailMergeCleanupOptions value from 'int'")
        with self.assertRaises(AttributeError):
            del engine.trim_whitespaces

    def test_settings_outlive_the_engine_wrapper(self):
        doc = aw.Document()
        doc.mail_merge.region_start_tag = "Begin"
        self.assertEqual(doc.mail_merge.region_start_tag, "Begin")
        self.assertEqual(list(letter("A", "B").mail_merge.get_field_names()), ["A", "B"])

    def test_image_stream_set_from_a_temporary_reads_back(self):
        seen = []

        class Keep(Merging):
            def image_field_merging(self, args):
                args.image_stream = io.BytesIO(b"data")
                gc.collect()
                seen.append(type(args.image_stream).__name__)
                args.image_stream = None

        doc = letter("Image:X")
        doc.mail_merge.field_merging_callback = Keep()
        doc.mail_merge.execute(["X"], [None])
        self.assertEqual(seen, ["BytesIO"])



class Setting(mm.IFieldMergingCallback):
    """Sets field_value from `make` three times in every field merge, reading
    it back after each set and once more at the end."""
    def __init__(self, make):
        super().__init__()
        self.make, self.read = make, []

    def field_merging(self, args):
        self.set(args)

    def image_field_merging(self, args):
        self.set(args)

    def set(self, args):
        for _ in range(3):
            args.field_value = self.make()
            self.read.append(args.field_value)
        gc.collect()
        self.read.append(args.field_value)


class FieldValueTest(Counted):
    """field_value is a property of .NET type object: what a callback sets is
    the .NET side's own, never a reference taken over from Python."""

    def merge(self, make):
        doc = letter("Name", "Image:Logo")
        callback = Setting(make)
        doc.mail_merge.field_merging_callback = callback
        doc.mail_merge.execute(["Name", "Logo"], ["Ann", None])
        return callback.read

    def test_floats_read_back_as_set(self):
        held = float("2.5")
        for name, make, expected in (("fresh", lambda: float("1.25"), 1.25), ("nan", lambda: float("nan"), None),
                                     ("held", lambda: held, 2.5), ("int", lambda: 10 ** 20, 10 ** 20)):
            with self.subTest(name):
                read = self.merge(make)
                self.assertEqual(len(read), 8)  # both the text and the image field
                for value in read:
                    if expected is None:
                        self.assertTrue(isinstance(value, float) and math.isnan(value), value)
                    else:
                        self.assertEqual((type(value), value), (type(expected), expected))

    def test_a_float_held_elsewhere_keeps_its_references_over_merges(self):
        held = float("6.75")
        before = sys.getrefcount(held)
        for merge in range(4):
            read = self.merge(lambda: held)
            self.assertEqual(read, [6.75] * 8)
            del read
            gc.collect()
            self.assertEqual(sys.getrefcount(held), before, "merge %d" % merge)


if __name__ == "__main__":
    unittest.main()
