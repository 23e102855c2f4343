"""Fields through the stand-in, beyond the main road: form fields and their
collections, the database field, table-of-authorities categories, general
formats, a paragraph's own fields, flags that every view of a field shares,
and updating with the database provider, the barcode generator, the styles
provider and date-time pictures."""
import ctypes
import datetime
import io
import os
import unittest

import support

import ardvel.inkmere as aw
from ardvel.inkmere import fields

_lib = ctypes.PyDLL(os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so"))
_lib.standin_new_visitor.restype = ctypes.c_void_p
_lib.standin_new_visitor.argtypes = (ctypes.c_char_p, ctypes.c_char_p)
_lib.standin_visitor_log.restype = ctypes.c_char_p
_lib.standin_visitor_log.argtypes = (ctypes.c_void_p,)
_lib.standin_ref_to_imported_type.restype = ctypes.py_object
_lib.standin_ref_to_imported_type.argtypes = (ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int32, ctypes.c_void_p)


def index_errors(test, collection, assign=None):
    """The item slot without a length: the INT32 check, -1 reaching .NET, no len()."""
    with test.assertRaisesRegex(OverflowError, r"^the index \(2147483648\) is out of the INT32 range$"):
        collection[2 ** 31]
    with test.assertRaisesRegex(IndexError, "^list index out of range$"):
        collection[-1]
    with test.assertRaises(TypeError):
        len(collection)
    if assign is not None:
        with test.assertRaisesRegex(TypeError, r"^'ardvel\.inkmere\.fields\.%s' object does not support item deletion$"
                                    % type(collection).__name__):
            del collection[0]
        with test.assertRaisesRegex(TypeError, r"^can't build String from 'int'$"):
            collection[0] = 5
        with test.assertRaisesRegex(OverflowError, r"^the index \(2147483648\) is out of the INT32 range$"):
            collection[2 ** 31] = assign
        with test.assertRaisesRegex(IndexError, "^list index out of range$"):
            collection[-1] = assign


class FormFieldTest(support.HandleCount):
    def setUp(self):
        super().setUp()
        self.doc = aw.Document()
        builder = aw.DocumentBuilder(self.doc)
        self.text = builder.insert_text_input("who", fields.TextFormFieldType.REGULAR, "", "Ann", 20)
        builder.write(" ")
        self.box = builder.insert_check_box("agree", True, 10)
        self.pick = builder.insert_combo_box("pick", ["red", "green", "blue"], 1)

    def tearDown(self):
        del self.doc, self.text, self.box, self.pick
        super().tearDown()

    def test_builders_make_form_fields_inside_their_fields(self):
        self.assertIsInstance(self.text, fields.FormField)
        self.assertEqual([(f.get_field_code(), f.type, f.result) for f in self.doc.range.fields],
                         [("FORMTEXT", fields.FieldType.FIELD_FORM_TEXT_INPUT, "Ann"),
                          ("FORMCHECKBOX", fields.FieldType.FIELD_FORM_CHECK_BOX, ""),
                          ("FORMDROPDOWN", fields.FieldType.FIELD_FORM_DROP_DOWN, "green")])
        self.assertEqual(self.doc.get_text(), "\x13FORMTEXT\x14Ann\x15 \x13FORMCHECKBOX\x14\x15"
                                              "\x13FORMDROPDOWN\x14green\x15\r")
        self.assertEqual((self.text.node_type, self.text.type, self.text.max_length),
                         (aw.NodeType.FORM_FIELD, fields.FieldType.FIELD_FORM_TEXT_INPUT, 20))
        self.assertEqual((self.box.checked, self.box.default, self.box.check_box_size, self.box.result),
                         (True, True, 10.0, "1"))
        self.assertEqual((self.pick.drop_down_selected_index, self.pick.result), (1, "green"))

    def test_properties_are_kept_and_results_follow(self):
        self.text.status_text = "Your name"
        self.text.text_input_type = fields.TextFormFieldType.NUMBER
        self.text.text_input_format = "0"
        self.assertEqual((self.text.status_text, self.text.text_input_type, self.text.text_input_format),
                         ("Your name", fields.TextFormFieldType.NUMBER, "0"))
        with self.assertRaisesRegex(TypeError, r"^can't build TextFormFieldType value from 'int'$"):
            self.text.text_input_type = 1
        with self.assertRaisesRegex(AttributeError, r"does not support deletion of 'name' property"):
            del self.text.name
        for value, shown in ((42, "42"), ("Bo", "Bo"), (2.5, "2.5")):
            self.text.set_text_input_value(value)
            self.assertEqual((self.text.result, self.doc.range.fields[0].result), (shown, shown))
        self.box.checked = False
        self.assertEqual(self.box.result, "0")
        self.box.result = "1"
        self.assertTrue(self.box.checked)
        self.pick.drop_down_selected_index = 2
        self.assertEqual((self.pick.result, self.doc.range.fields[2].result), ("blue", "blue"))
        self.pick.result = "red"
        self.assertEqual(self.pick.drop_down_selected_index, 0)

    def test_the_form_fields_of_a_range(self):
        found = self.doc.range.form_fields
        self.assertEqual(found.count, 3)
        self.assertEqual([f.name for f in found], ["who", "agree", "pick"])
        self.assertIs(type(found[1]), fields.FormField)
        self.assertEqual(found.get_by_name("PICK").result, "green")
        self.assertIsNone(found.get_by_name("none"))
        index_errors(self, found)
        found.remove("agree")
        self.assertEqual([f.name for f in found], ["who", "pick"])
        self.assertEqual(self.doc.range.fields.count, 2)  # the field went with it
        found.remove_at(0)
        self.pick.remove_field()
        self.assertEqual((found.count, self.doc.get_text()), (0, " \r"))
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System.ArgumentOutOfRangeException\)"):
            found.remove_at(0)
        del found

    def test_a_visitor_meets_the_field_characters_and_form_fields(self):
        handle = _lib.standin_new_visitor(None, None)
        visitor = _lib.standin_ref_to_imported_type(b"ardvel.inkmere", b"DocumentVisitor", 0, handle)
        self.assertTrue(self.doc.first_section.body.first_paragraph.accept(visitor))
        visits = _lib.standin_visitor_log(handle).decode().split(",")
        self.assertEqual([v.split(":")[0] for v in visits[1:6]],
                         ["VisitFieldStart", "VisitRun", "VisitFormField", "VisitFieldSeparator", "VisitRun"])
        self.assertTrue(self.box.accept(visitor))
        self.assertEqual(_lib.standin_visitor_log(handle).decode().split(",")[-1].split(":")[0], "VisitFormField")
        del visitor

    def test_drop_down_items(self):
        items = self.pick.drop_down_items
        self.assertEqual(list(items), ["red", "green", "blue"])
        self.assertEqual((items.count, items[2], items.index_of("blue"), items.contains("pink")), (3, "blue", 2, False))
        self.assertEqual(items.add("pink"), 3)
        items.insert(0, "white")
        items[1] = "crimson"
        self.assertEqual(list(self.pick.drop_down_items), ["white", "crimson", "green", "blue", "pink"])
        self.assertIn("pink", items)
        items.remove("green")
        items.remove("absent")
        items.remove_at(0)
        self.assertEqual(list(items), ["crimson", "blue", "pink"])
        index_errors(self, items, "x")
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System.ArgumentOutOfRangeException\)"):
            items.insert(9, "x")
        items.clear()
        self.assertEqual((items.count, list(self.text.drop_down_items)), (0, []))
        copy = self.doc.clone()  # a copy's form fields have items of their own
        copy.range.form_fields.get_by_name("pick").drop_down_items.add("mine")
        self.assertEqual(items.count, 0)
        del items, copy


class DatabaseFieldTest(support.HandleCount):
    def test_a_new_database_field_keeps_what_is_set(self):
        field = fields.FieldDatabase()
        field.query = "SELECT *"
        field.insert_headings = True
        self.assertEqual((field.query, field.insert_headings, field.connection), ("SELECT *", True, ""))
        field.query = None  # a null string
        self.assertIsNone(field.query)
        with self.assertRaisesRegex(TypeError, r"^can't build bool from 'int'$"):
            field.insert_headings = 1
        with self.assertRaises(TypeError):
            fields.FieldDatabase(None)
        del field

    def test_update_asks_the_provider_and_shows_its_table(self):
        seen = []

        class Provider(fields.IFieldDatabaseProvider):
            answer = None

            def get_query_result(self, file_name, connection, query, field):
                seen.append((file_name, connection, query, type(field), field.insert_headings))
                return self.answer

        table = fields.FieldDatabaseDataTable(["Name", "City"])
        table.rows.append(fields.FieldDatabaseDataRow(["Ann", "Oslo"]))
        table.rows.append(fields.FieldDatabaseDataRow(("Bo", "Rome")))
        self.assertEqual((list(table.column_names), [list(r.values) for r in table.rows]),
                         (["Name", "City"], [["Ann", "Oslo"], ["Bo", "Rome"]]))
        doc = aw.Document()
        builder = aw.DocumentBuilder(doc)
        code = 'DATABASE \\d "people.db" \\c "DSN=x" \\s "SELECT * FROM p" \\h'
        field = builder.insert_field(code, "old")
        self.assertEqual(field.as_field_database().query, "SELECT * FROM p")  # from the code
        field.update()  # no provider: the result stays
        self.assertEqual(field.result, "old")
        provider = Provider()
        doc.field_options.field_database_provider = provider
        provider.answer = table
        field.update()
        self.assertEqual(field.result, "Name\tCity\vAnn\tOslo\vBo\tRome")
        self.assertEqual(seen, [("people.db", "DSN=x", "SELECT * FROM p", fields.FieldDatabase, True)])
        field.as_field_database().query = "SELECT 1"  # set on the field: every view sees it
        field.as_field_database().insert_headings = False
        provider.answer = None
        field.update()
        self.assertEqual((seen[-1][2], seen[-1][4], field.result), ("SELECT 1", False, ""))
        provider.answer = [["Name"]]
        with self.assertRaisesRegex(RuntimeError, r"can't build FieldDatabaseDataTable value from 'list'"):
            field.update()
        del doc, builder, field, provider, table


class ToaAndFormatsTest(support.HandleCount):
    def test_toa_categories_items(self):
        categories = fields.ToaCategories()
        self.assertEqual((categories[0], categories[15]), ("Cases", "Category 16"))
        self.assertEqual(len(list(categories)), 16)  # through the item slot: no iterator of its own
        categories[1] = "Laws"
        self.assertEqual(categories[1], "Laws")
        with self.assertRaisesRegex(IndexError, "^list index out of range$"):
            categories[16]
        index_errors(self, categories, "x")
        defaults = fields.ToaCategories.default_categories
        defaults[7] = "Mine"
        self.assertEqual(fields.ToaCategories.default_categories[7], "Mine")
        defaults[7] = "Category 8"
        del categories, defaults

    def test_general_formats_of_a_field(self):
        calls = []

        class Formatter(fields.IFieldResultFormatter):
            def format(self, value, format):
                calls.append((value, format))
                return value.upper()

        doc = aw.Document()
        builder = aw.DocumentBuilder(doc)
        field = builder.insert_field('QUOTE "abc"')
        formats = field.format.general_formats
        formats.add(fields.GeneralFormat.UPPER)
        formats.add(fields.GeneralFormat.ARABIC)
        with self.assertRaisesRegex(TypeError, r"^can't build GeneralFormat value from 'int'$"):
            formats.add(4)
        view = doc.range.fields[0].format  # the same format through another view
        self.assertEqual((view.general_formats.count, view.general_formats[1]), (2, fields.GeneralFormat.ARABIC))
        self.assertIs(type(view.general_formats[0]), fields.GeneralFormat)
        self.assertEqual(list(view.general_formats), [fields.GeneralFormat.UPPER, fields.GeneralFormat.ARABIC])
        index_errors(self, formats)
        doc.field_options.result_formatter = Formatter()
        field.update()
        self.assertEqual((field.result, calls), ("ABC", [("abc", fields.GeneralFormat.UPPER)]))
        formats.remove(fields.GeneralFormat.UPPER)
        formats.remove_at(0)
        self.assertEqual(formats.count, 0)
        field.format.numeric_format = "0.0"
        self.assertEqual(doc.range.fields[0].format.numeric_format, "0.0")
        del doc, builder, field, formats, view


class ParagraphFieldsTest(support.HandleCount):
    def test_append_and_insert(self):
        doc = aw.Document()
        aw.DocumentBuilder(doc).write("mid")
        paragraph = doc.first_section.body.first_paragraph
        run = paragraph.runs[0]
        page = paragraph.append_field(fields.FieldType.FIELD_PAGE, True)
        self.assertEqual((page.get_field_code(), page.result), ("PAGE", "1"))
        self.assertEqual(paragraph.append_field('QUOTE "q"').result, "q")
        self.assertEqual(paragraph.append_field("AUTHOR", "me").result, "me")  # kept, not updated
        paragraph.insert_field("QUOTE a", run, False)
        paragraph.insert_field("QUOTE b", "shown", run, True)
        paragraph.insert_field(fields.FieldType.FIELD_PAGE, False, None, False)
        self.assertEqual(doc.get_text(), "\x13PAGE\x14\x15\x13QUOTE a\x14a\x15mid\x13QUOTE b\x14shown\x15"
                                         "\x13PAGE\x141\x15\x13QUOTE \"q\"\x14q\x15\x13AUTHOR\x14me\x15\r")
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System.ArgumentException\)"):
            paragraph.insert_field("PAGE", doc.first_section, False)
        del doc, paragraph, run, page

    def test_flags_belong_to_the_field(self):
        doc = aw.Document()
        aw.DocumentBuilder(doc).insert_field("PAGE")
        first = doc.range.fields[0]
        first.is_locked = True
        first.locale_id = 1031
        again = doc.range.fields[0]
        self.assertEqual((again.is_locked, again.is_dirty, again.locale_id), (True, False, 1031))
        self.assertTrue(again.start.is_locked)
        self.assertTrue(again.end.is_locked)
        again.separator.is_dirty = True
        self.assertTrue(first.is_dirty)
        first.result = "9"
        doc.update_fields()  # a locked field keeps its result
        self.assertEqual((first.result, first.is_dirty), ("9", True))
        first.is_locked = False
        doc.update_fields()
        self.assertEqual((first.result, first.is_dirty), ("1", False))
        del doc, first, again


class CallbackResultsTest(support.HandleCount):
    def test_barcodes_ask_the_generator(self):
        seen = []

        class Generator(fields.IBarcodeGenerator):
            image = None

            def get_barcode_image(self, parameters):
                seen.append(("new", parameters.barcode_value, parameters.barcode_type, parameters.symbol_height))
                return self.image

            def get_old_barcode_image(self, parameters):
                seen.append(("old", parameters.postal_address, parameters.is_us_postal_address))
                return self.image

        doc = aw.Document()
        builder = aw.DocumentBuilder(doc)
        generator = Generator()
        doc.field_options.barcode_generator = generator
        generator.image = io.BytesIO(b"PNG image")
        builder.insert_field('DISPLAYBARCODE "12345" QR \\h 720')
        self.assertEqual(generator.image.tell(), 9)  # read whole
        builder.insert_field('BARCODE "1 Main St" \\u')
        self.assertEqual(seen, [("new", "12345", "QR", "720"), ("old", "1 Main St", True)])
        generator.image = b"PNG"
        with self.assertRaisesRegex(RuntimeError, r"can't build Stream from 'bytes'"):
            builder.insert_field('MERGEBARCODE "x" QR')
        del doc, builder, generator

    def test_bibliography_asks_the_styles_provider(self):
        names = []

        class Styles(fields.IBibliographyStylesProvider):
            def get_style(self, style_file_name):
                names.append(style_file_name)
                return io.BytesIO("Sources \u00e9".encode())

        doc = aw.Document()
        builder = aw.DocumentBuilder(doc)
        self.assertEqual(builder.insert_field("BIBLIOGRAPHY", "kept").result, "kept")
        doc.field_options.bibliography_styles_provider = Styles()
        self.assertEqual(builder.insert_field("BIBLIOGRAPHY").result, "Sources \u00e9")
        doc.bibliography.bibliography_style = "Chicago.xsl"
        builder.insert_field("BIBLIOGRAPHY")
        self.assertEqual(names, ["APA.XSL", "Chicago.xsl"])
        del doc, builder

    def test_date_time_pictures(self):
        doc = aw.Document()
        builder = aw.DocumentBuilder(doc)
        before = datetime.datetime.now()
        year = builder.insert_field('DATE \\@ "yyyy"').result
        self.assertIn(int(year), (before.year, datetime.datetime.now().year))
        self.assertRegex(builder.insert_field("TIME \\@ \"HH:mm 'h'\"").result, r"^\d\d:\d\d h$")
        calls = []

        class Formatter(fields.IFieldResultFormatter):
            def format_date_time(self, value, format, calendar_type):
                calls.append((type(value), format, calendar_type))
                return "%d!" % value.year

        doc.field_options.result_formatter = Formatter()
        self.assertRegex(builder.insert_field('DATE \\@ "dddd" \\h').result, r"^\d{4}!$")
        self.assertEqual(calls, [(datetime.datetime, "dddd", aw.CalendarType.HIJRI)])
        field = builder.insert_field("DATE")
        field.format.date_time_format = "MMMM"
        field.update()
        self.assertEqual(calls[-1][1:], ("MMMM", aw.CalendarType.GREGORIAN))
        del doc, builder, field


if __name__ == "__main__":
    unittest.main()
