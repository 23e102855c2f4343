"""The field callback entries 26 to 38 driven as .NET calls them, with
chosen arguments and nulls: the objects each hands the Python method, the
results it writes back, and the failures that leave a Python error."""
import ctypes
import datetime
import io
import unittest

import ardvel.inkmere as aw
from ardvel.inkmere import fields

import support
from dispatch_driver import NetObject, lib


class FieldDriveArg(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("i32", ctypes.c_int32), ("f64", ctypes.c_double),
                ("object", ctypes.c_void_p), ("handle", ctypes.c_void_p)]


class FieldDriveResult(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("in_slot", ctypes.c_int32), ("length", ctypes.c_int64),
                ("text", ctypes.c_char * 256)]


lib.standin_call_field_dispatcher.argtypes = [ctypes.c_int32, ctypes.py_object, ctypes.POINTER(FieldDriveArg),
                                              ctypes.c_int32, ctypes.POINTER(FieldDriveResult)]


def obj(value):
    """A Python object passed as .NET passes a text or date-time (None: a null reference)."""
    return FieldDriveArg(0, 0, 0.0, None if value is None else id(value), None)


def num(value):
    return FieldDriveArg(1, 0, value, None, None)


def i32(value):
    return FieldDriveArg(2, value, 0.0, None, None)


def handle(net):
    return FieldDriveArg(3, 0, 0.0, None, None if net is None else net.handle)


def drive(entry, impl, *args):
    array = (FieldDriveArg * len(args))(*args)
    result = FieldDriveResult()
    done = lib.standin_call_field_dispatcher(entry, impl, array, len(args), ctypes.byref(result))
    return done, result


class Recorder:
    """Records each call with the types of its arguments; returns `answer`."""

    def __init__(self, answer=None):
        self.answer = answer
        self.calls = []

    def __call__(self, *args):
        self.calls.append(args)
        if isinstance(self.answer, BaseException):
            raise self.answer
        return self.answer


def formatter(answer):
    impl = type("F", (fields.IFieldResultFormatter,), {})()
    impl.format = impl.format_numeric = impl.format_date_time = Recorder(answer)
    return impl


class DispatcherTest(support.NetSide):
    def test_formatter_entries_hand_over_values_and_write_texts(self):
        when = datetime.datetime(2024, 5, 6, 7, 8)
        cases = [
            (31, [num(2.5), obj("0.00")], (2.5, "0.00")),
            (32, [obj(when), obj("d"), i32(0)], (when, "d", aw.CalendarType(0))),
            (33, [obj("x"), i32(2)], ("x", fields.GeneralFormat.UPPERCASE_ALPHABETIC)),
            (34, [num(3.0), i32(4)], (3.0, fields.GeneralFormat.ARABIC)),
        ]
        for entry, args, seen in cases:
            with self.subTest(entry=entry):
                impl = formatter("done")
                self.assertEqual(drive(entry, impl, *args)[0], 1)
                (call,) = impl.format.calls
                self.assertEqual(call, seen)
                self.assertEqual([type(a) for a in call], [type(a) for a in seen])
                done, result = drive(entry, impl, *args)
                self.assertEqual((result.length, result.text), (4, b"done"))
        # None is the null string; an int is no text.
        done, result = drive(33, formatter(None), obj("x"), i32(2))
        self.assertEqual((done, result.length), (1, -1))
        with self.assertRaisesRegex(TypeError, r"^can't build String from 'int'$"):
            done, _ = drive(33, formatter(5), obj("x"), i32(2))
        # A value without a member of the enumeration.
        with self.assertRaises(ValueError):
            drive(33, formatter("x"), obj("x"), i32(56))

    def test_a_null_text_fails_and_releases_the_later_arguments(self):
        impl = formatter("x")
        with self.assertRaisesRegex(RuntimeError, "text argument of the callback is missing"):
            drive(38, type("R", (fields.IFieldUserPromptRespondent,), {"respond": Recorder("x")})(),
                  obj(None), obj("default"))
        with self.assertRaisesRegex(RuntimeError, "date-time argument of the callback is missing"):
            drive(32, impl, obj(None), obj("d"), i32(0))
        self.assertEqual(impl.format.calls, [])

    def test_respondent_and_progress(self):
        respondent = type("R", (fields.IFieldUserPromptRespondent,), {"respond": Recorder("yes")})()
        done, result = drive(38, respondent, obj("Continue?"), obj("no"))
        self.assertEqual((done, result.text), (1, b"yes"))
        self.assertEqual(respondent.respond.calls, [("Continue?", "no")])
        progress = type("P", (fields.IFieldUpdatingProgressCallback,), {"notify": Recorder()})()
        args = NetObject("Ardvel.Inkmere.Fields.FieldUpdatingProgressArgs")
        self.assertEqual(drive(37, progress, handle(args))[0], 1)
        self.assertIs(type(progress.notify.calls[0][0]), fields.FieldUpdatingProgressArgs)
        del args

    def test_streams_from_barcode_and_bibliography_callbacks(self):
        params = NetObject("Ardvel.Inkmere.Fields.BarcodeParameters")
        buffer = io.BytesIO(b"PNG")
        generator = type("G", (fields.IBarcodeGenerator,), {"get_barcode_image": Recorder(buffer),
                                                             "get_old_barcode_image": Recorder(None)})()
        done, result = drive(26, generator, handle(params))
        self.assertEqual((done, result.kind, result.in_slot), (1, 2, 1))  # lent: the object itself
        self.assertIs(type(generator.get_barcode_image.calls[0][0]), fields.BarcodeParameters)
        done, result = drive(27, generator, handle(params))
        self.assertEqual((done, result.kind, result.length), (1, 0, 0))
        generator.get_barcode_image.answer = b"PNG"
        with self.assertRaisesRegex(TypeError, r"^can't build Stream from 'bytes'$"):
            drive(26, generator, handle(params))
        styles = type("S", (fields.IBibliographyStylesProvider,), {"get_style": Recorder(buffer)})()
        self.assertEqual(drive(28, styles, obj("APA.xsl"))[0], 1)
        self.assertEqual(styles.get_style.calls, [("APA.xsl",)])
        del params, buffer, generator, styles

    def test_class_results_of_provider_and_evaluator(self):
        field = NetObject("Ardvel.Inkmere.Fields.FieldDatabase")
        table = fields.FieldDatabaseDataTable(["Name"])

        provider = type("D", (fields.IFieldDatabaseProvider,), {"get_query_result": Recorder(table)})()
        done, result = drive(30, provider, obj("f.mdb"), obj("c"), obj("q"), handle(field))
        self.assertEqual((done, result.length), (1, 1))
        (call,) = provider.get_query_result.calls
        self.assertEqual(call[:3], ("f.mdb", "c", "q"))
        self.assertIs(type(call[3]), fields.FieldDatabase)
        provider.get_query_result.answer = None
        self.assertEqual(drive(30, provider, obj("f"), obj("c"), obj("q"), handle(field))[1].length, 0)
        provider.get_query_result.answer = [["Name"]]
        with self.assertRaisesRegex(TypeError, r"^can't build FieldDatabaseDataTable value from 'list'$"):
            drive(30, provider, obj("f"), obj("c"), obj("q"), handle(field))
        # A null file name: the later texts and the field's handle are released.
        with self.assertRaises(RuntimeError):
            drive(30, provider, obj(None), obj("c"), obj("q"), handle(field))
        del field, table, provider

    def test_evaluator_releases_the_expression_when_the_field_fails(self):
        expression = NetObject("Ardvel.Inkmere.Fields.ComparisonExpression")
        field = NetObject("Ardvel.Inkmere.Fields.Field")
        answer = fields.ComparisonEvaluationResult(True)
        evaluator = type("E", (fields.IComparisonExpressionEvaluator,), {"evaluate": Recorder(answer)})()
        done, result = drive(29, evaluator, handle(field), handle(expression))
        self.assertEqual((done, result.length), (1, 1))
        self.assertEqual([type(a) for a in evaluator.evaluate.calls[0]], [fields.Field, fields.ComparisonExpression])
        evaluator.evaluate.answer = "yes"
        with self.assertRaisesRegex(TypeError, r"^can't build ComparisonEvaluationResult value from 'str'$"):
            drive(29, evaluator, handle(field), handle(expression))
        del expression, field, answer, evaluator

    def test_a_method_left_out_is_reported(self):
        impl = type("U", (fields.IFieldUpdatingCallback,), {"field_updating": Recorder()})()
        field = NetObject("Ardvel.Inkmere.Fields.Field")
        self.assertEqual(drive(35, impl, handle(field))[0], 1)
        with self.assertRaisesRegex(NotImplementedError,
                                    r"^'field_updated' abstract method should be implemented in subclasses$"):
            drive(36, impl, handle(field))
        del field, impl


if __name__ == "__main__":
    unittest.main()
