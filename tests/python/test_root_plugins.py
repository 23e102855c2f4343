"""The document plug-in interfaces and IIndexFilter: their types, the
forwarding of a bound object's methods to a .NET implementation with the
argument kinds each converter hands over, and .NET calling Python
implementations through dispatch entries 0 to 10 and 12: argument objects,
result conversion, the out-record slots and what is released when an early
argument fails. Every test ends with the .NET side back where it started."""
import io
import os
import sys
import unittest

import support
from dispatch_driver import (HANDLE, INT, LENT, NO_RECORD, NULL_TEXT, OWNED, STREAM_HANDLE, TEXT, NetObject, dotnet, drive,
                             record)

import ardvel.inkmere as m
from ardvel.inkmere import (Document, IDocumentConverterPlugin, IDocumentMergerPlugin, IDocumentProcessorPlugin,
                            IDocumentReaderPlugin, IHyphenationCallback, IIndexFilter, ImageWatermarkOptions,
                            TextWatermarkOptions)
from ardvel.inkmere._wrpgen._generic import _ArrayWrapper_8A537DD9, _ArrayWrapper_E1453531

HELPERS = ["_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_cast_as", "_is_assignable", "get_type",
           "_mirvex_asserttp", "_mirvex_gettpextrabind"]
METHODS = {
    IDocumentConverterPlugin: ["convert", "convert_to_images"],
    IDocumentMergerPlugin: ["merge"],
    IDocumentProcessorPlugin: ["load", "append", "save", "to_pages", "set_text_watermark", "set_image_watermark",
                               "to_document"],
    IDocumentReaderPlugin: ["read"],
    IHyphenationCallback: ["request_dictionary"],
    IIndexFilter: ["should_skip_index"],
}
INSTANTIATE = "Can't directly instantiate the '{0}' abstract class. '{0}' must be subclassed."
STREAM_WRAPPER = "_StreamWrapper"


class TypeTest(unittest.TestCase):
    def test_types_and_method_tables(self):
        for cls, own in METHODS.items():
            with self.subTest(cls.__name__):
                self.assertIs(getattr(m, cls.__name__), cls)
                self.assertEqual((cls.__module__, cls.__bases__), ("ardvel.inkmere", (object,)))
                self.assertEqual([n for n in vars(cls) if n in own + HELPERS], own + HELPERS)
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), INSTANTIATE.format("ardvel.inkmere." + cls.__name__))
                self.assertIsInstance(type("Impl", (cls,), {})(), cls)

    def test_unimplemented_and_unbound_methods(self):
        class Impl(IDocumentProcessorPlugin):
            pass

        for name in METHODS[IDocumentProcessorPlugin]:
            with self.subTest(name):
                args = () if name == "to_document" else (1, 2)  # never parsed
                with self.assertRaises(NotImplementedError) as caught:
                    getattr(Impl(), name)(*args)
                self.assertEqual(str(caught.exception), "'%s' abstract method should be implemented in subclasses"
                                 % name)
        with self.assertRaises(TypeError):
            Impl().to_document(1)  # takes no arguments at all
        unbound = IIndexFilter.__new__(IIndexFilter)
        with self.assertRaises(NotImplementedError) as caught:
            unbound.should_skip_index(1)
        self.assertEqual(str(caught.exception), "the method cannot be invoked on an object that is not bound to clr object")

    def test_one_class_implements_two_interfaces(self):
        class Both(IIndexFilter, IHyphenationCallback):
            def __init__(self):
                self.asked = []

            def should_skip_index(self, index):
                return index > 1

            def request_dictionary(self, language):
                self.asked.append(language)

        both = Both()
        self.assertEqual(drive(12, both, (INT, 2)), (1, (0, 0, 1)))
        self.assertEqual(drive(11, both, (TEXT, "fr-FR")), (1, (0, 0, 0)))
        self.assertEqual(both.asked, ["fr-FR"])


class ForwardingTest(support.NetSide):
    """Bound objects of exactly the interface over the stand-in's .NET
    implementations, which record the arguments' kinds."""

    def test_merge_lends_lists_and_sequences(self):
        plugin, handle = dotnet(IDocumentMergerPlugin)
        out, s1, s2 = io.BytesIO(), io.BytesIO(), io.BytesIO()
        cases = [(([s1, s2], []), "Merge(k2,k2,k2)"), (((s1, s2), None), "Merge(k2,k3,k0:null)"),
                 ((None, [None]), "Merge(k2,k0:null,k2)")]
        for args, expected in cases:
            with self.subTest(expected):
                self.assertIsNone(plugin.merge(out, *args))
                self.assertEqual(record(handle), expected)
        self.assertIsNone(plugin.merge(output_stream=None, input_streams=[], load_options=[]))
        self.assertEqual(record(handle), "Merge(k0:null,k2,k2)")
        for value, name in ((5, "int"), ("ab", "str"), (b"ab", "bytes")):
            with self.subTest(value=value):
                with self.assertRaises(TypeError) as caught:
                    plugin.merge(out, value, None)
                self.assertEqual(str(caught.exception), "can't build Array value from '%s'" % name)

    def test_converter_and_reader(self):
        converter, handle = dotnet(IDocumentConverterPlugin)
        self.assertIsNone(converter.convert(io.BytesIO(), None, io.BytesIO(), None))
        self.assertEqual(record(handle), "Convert(k2,null,k2,null)")
        self.assertIsNone(converter.convert_to_images(io.BytesIO(), None, None))  # a null array
        with self.assertRaises(TypeError) as caught:
            converter.convert(io.StringIO(), None, io.BytesIO(), None)
        self.assertEqual(str(caught.exception), "can't build Stream from '_io.StringIO'")
        with self.assertRaises(TypeError) as caught:
            converter.convert(io.BytesIO(), 1, io.BytesIO(), None)
        self.assertEqual(str(caught.exception), "can't build LoadOptions value from 'int'")
        reader, handle = dotnet(IDocumentReaderPlugin)
        self.assertIsNone(reader.read(io.BytesIO(), None, Document()))
        self.assertEqual(record(handle), "Read(k2,null,h)")
        with self.assertRaises(TypeError) as caught:
            reader.read(io.BytesIO(), None, "doc")
        self.assertEqual(str(caught.exception), "can't build Document value from 'str'")

    def test_processor(self):
        plugin, handle = dotnet(IDocumentProcessorPlugin)
        plugin.set_text_watermark(None, TextWatermarkOptions())
        self.assertEqual(record(handle), "SetTextWatermark(null,h)")
        plugin.set_text_watermark(text_watermark="draft", text_watermark_options=None)
        self.assertEqual(record(handle), 'SetTextWatermark("draft",null)')
        plugin.set_image_watermark(io.BytesIO(), ImageWatermarkOptions())
        self.assertEqual(record(handle), "SetImageWatermark(k2,h)")
        self.assertIsNone(plugin.to_pages(None))
        self.assertEqual(record(handle), "ToPages(null)")
        self.assertIs(type(plugin.to_document()), Document)
        self.assertEqual(record(handle), "ToDocument()")
        with self.assertRaises(TypeError) as caught:
            plugin.save(io.BytesIO(), Document())
        self.assertEqual(str(caught.exception), "can't build SaveOptions value from 'ardvel.inkmere.Document'")

    def test_index_filter(self):
        flt, handle = dotnet(IIndexFilter)
        self.assertIs(flt.should_skip_index(index=3), True)
        self.assertEqual(record(handle), "ShouldSkipIndex(3)")
        self.assertIs(flt.should_skip_index(4), False)
        for value, text in ((True, "integer argument expected, got 'bool'"), (2 ** 31, None)):
            with self.subTest(value=value):
                with self.assertRaises((TypeError, OverflowError)) as caught:
                    flt.should_skip_index(value)
                if text:
                    self.assertEqual(str(caught.exception), text)
        self.assertEqual(repr(flt), "Ardvel.Inkmere.IIndexFilter")


class Processor(IDocumentProcessorPlugin):
    """Keeps what it was called with; answers with `answer`."""

    def __init__(self, answer=None):
        self.answer = answer
        self.calls = []

    def _keep(self, name, *args):
        self.calls.append((name,) + args)
        return self.answer

    def load(self, input_stream, load_options):
        return self._keep("load", input_stream, load_options)

    def save(self, output_stream, save_options):
        return self._keep("save", output_stream, save_options)

    def to_pages(self, save_options):
        return self._keep("to_pages", save_options)

    def to_document(self):
        return self._keep("to_document")

    def set_text_watermark(self, text_watermark, text_watermark_options):
        return self._keep("set_text_watermark", text_watermark, text_watermark_options)

    def set_image_watermark(self, image_watermark, image_watermark_options):
        return self._keep("set_image_watermark", image_watermark, image_watermark_options)


class DispatchTest(support.NetSide):
    def test_stream_arguments_by_kind(self):
        lent, owned = io.BytesIO(), io.BytesIO()
        refs = (sys.getrefcount(lent), sys.getrefcount(owned))
        impl = Processor(answer=5)  # no-result methods may return anything
        net_stream = NetObject("System.IO.MemoryStream")
        for kind, value in ((LENT, lent), (OWNED, owned), (STREAM_HANDLE, None), (STREAM_HANDLE, net_stream)):
            self.assertEqual(drive(3, impl, (kind, value), (HANDLE, None)), (1, (0, 0, 0)))
        got = [call[1] for call in impl.calls]
        self.assertIs(got[0], lent)
        self.assertIs(got[1], owned)
        self.assertIsNone(got[2])
        self.assertEqual(type(got[3]).__name__, STREAM_WRAPPER)
        self.assertEqual([call[2] for call in impl.calls], [None] * 4)  # null load options
        del impl, got
        self.assertEqual((sys.getrefcount(lent), sys.getrefcount(owned)), refs)

    def test_object_arguments_are_wrapped_as_declared(self):
        impl = Processor()
        options = NetObject("Ardvel.Inkmere.ImageWatermarkOptions")
        self.assertEqual(drive(8, impl, (LENT, io.BytesIO()), (HANDLE, options))[0], 1)
        self.assertIs(type(impl.calls[-1][2]), ImageWatermarkOptions)
        self.assertEqual(drive(7, impl, (TEXT, "caf\u00e9 \U0001F600"), (HANDLE, None))[0], 1)
        self.assertEqual(impl.calls[-1][1:], ("caf\u00e9 \U0001F600", None))

        class Merger(IDocumentMergerPlugin):
            def merge(self, output_stream, input_streams, load_options):
                self.got = (output_stream, input_streams, load_options)

        merger = Merger()
        arrays = (NetObject("Ardvel.WrpGen.Generic.SiApiArray_8A537DD9"),
                  NetObject("Ardvel.WrpGen.Generic.SiApiArray_E1453531"))
        self.assertEqual(drive(2, merger, (STREAM_HANDLE, None), (HANDLE, arrays[0]), (HANDLE, arrays[1]))[0], 1)
        self.assertEqual([type(x) for x in merger.got], [type(None), _ArrayWrapper_8A537DD9, _ArrayWrapper_E1453531])
        self.assertEqual(drive(2, merger, (STREAM_HANDLE, None), (HANDLE, None), (HANDLE, None))[0], 1)
        self.assertEqual(merger.got, (None, None, None))
        del merger.got

    def test_bool_results_must_be_bools(self):
        class Filter(IIndexFilter):
            def should_skip_index(self, index):
                return answer

        for answer in (True, False):
            self.assertEqual(drive(12, Filter(), (INT, -7)), (1, (0, 0, int(answer))))
        for answer, name in ((None, "NoneType"), (1, "int"), (0, "int")):
            with self.subTest(answer=answer):
                with self.assertRaises(TypeError) as caught:
                    drive(12, Filter(), (INT, 1))
                self.assertEqual(str(caught.exception), "can't build bool from '%s'" % name)

    def test_failures_of_the_implementation(self):
        class Raising(IIndexFilter):
            def should_skip_index(self, index):
                raise KeyError(index)

        with self.assertRaises(KeyError):
            drive(12, Raising(), (INT, 9))
        with self.assertRaises(NotImplementedError) as caught:
            drive(12, type("Bare", (IIndexFilter,), {})(), (INT, 9))
        self.assertEqual(str(caught.exception), "'should_skip_index' abstract method should be implemented in subclasses")
        with self.assertRaises(AttributeError):
            drive(12, object(), (INT, 9))

    def test_array_results_stay_alive_in_their_slot(self):
        impl = Processor()
        wrapper = NetObject("Ardvel.WrpGen.Generic.SiApiArray_8A537DD9")
        cases = [(lambda: [io.BytesIO()], (2, 1, 1)), (lambda: (io.BytesIO(),), (3, 1, 1)), (lambda: None, (0, 0, 0))]
        for make, expected in cases:
            with self.subTest(expected=expected):
                impl.answer = make()
                self.assertEqual(drive(6, impl, (HANDLE, None)), (1, expected))
        impl.answer = None
        for answer, name in ((5, "int"), ("pages", "str")):
            impl.answer = answer
            with self.assertRaises(TypeError) as caught:
                drive(6, impl, (HANDLE, wrapper))
            self.assertEqual(str(caught.exception), "can't build Array value from '%s'" % name)
        # convert_to_images hands its result back the same way.
        class Converter(IDocumentConverterPlugin):
            def convert_to_images(self, input_stream, load_options, save_options):
                return [input_stream]

        self.assertEqual(drive(1, Converter(), (LENT, io.BytesIO()), (HANDLE, None), (HANDLE, None)), (1, (2, 1, 1)))
        del impl

    def test_document_result(self):
        impl = Processor(answer=Document())
        self.assertEqual(drive(9, impl), (1, (0, 0, 2)))
        impl.answer = None
        self.assertEqual(drive(9, impl), (1, (0, 0, 0)))
        impl.answer = 5
        with self.assertRaises(TypeError) as caught:
            drive(9, impl)
        self.assertEqual(str(caught.exception), "can't build Document value from 'int'")
        del impl

    def test_convert_receives_its_four_arguments_in_order(self):
        class Converter(IDocumentConverterPlugin):
            def convert(self, *args):
                self.args = args

        impl = Converter()
        a, b = io.BytesIO(), io.BytesIO()
        self.assertEqual(drive(0, impl, (LENT, a), (HANDLE, None), (OWNED, b), (HANDLE, None))[0], 1)
        self.assertEqual(impl.args, (a, None, b, None))

    def test_a_missing_text_fails_and_releases_the_options(self):
        impl = Processor()
        options = NetObject("Ardvel.Inkmere.TextWatermarkOptions")
        with self.assertRaises(RuntimeError) as caught:
            drive(7, impl, (NULL_TEXT, None), (HANDLE, options))  # and no error pending
        self.assertEqual(str(caught.exception), "a text argument of the callback is missing")
        with self.assertRaises(RuntimeError) as caught:
            drive(7, impl, (TEXT, None), (HANDLE, options))
        self.assertRegex(str(caught.exception), r"^Proxy error\(System\.OutOfMemoryException\)")
        self.assertEqual(impl.calls, [])

    def test_a_missing_stream_record_fails_and_releases_the_options(self):
        impl = Processor()
        options = NetObject("Ardvel.Inkmere.Loading.LoadOptions")
        with self.assertRaises(RuntimeError) as caught:
            drive(3, impl, (NO_RECORD, None), (HANDLE, options))
        self.assertEqual(str(caught.exception), "a stream argument of the callback is missing")
        self.assertEqual(impl.calls, [])


EARLY_FAILURE = """
import gc, io, sys
sys.path.insert(0, {here!r})
from dispatch_driver import HANDLE, LENT, OWNED, NetObject, drive
from support import net_side
from ardvel.inkmere import IDocumentConverterPlugin

class Converter(IDocumentConverterPlugin):
    def convert(self, *args):
        print("CALLED")

before = net_side()
options = [NetObject("Ardvel.Inkmere.Loading.LoadOptions"), NetObject("Ardvel.Inkmere.Saving.SaveOptions")]
for kind in (OWNED, LENT):
    first, out = io.BytesIO(), io.BytesIO()
    refs = sys.getrefcount(out)
    try:
        drive(0, Converter(), (LENT, first), (HANDLE, options[0]), (kind, out), (HANDLE, options[1]))
    except TypeError as e:
        print("FAILED", kind, type(e).__name__)
    print("REFS", kind, sys.getrefcount(out) - refs)
del options
print("NET", net_side() == before)
"""


class EarlyFailureTest(unittest.TestCase):
    def test_later_arguments_are_released_by_kind(self):
        # LoadOptions cannot bind: wrapping the second argument fails.
        env = support.child_env(INKMERE_STANDIN_MISSING="WrpCs_LoadOpti_DB1688B5::*")
        here = os.path.dirname(os.path.abspath(__file__))
        result = support.run_python(EARLY_FAILURE.format(here=here), env=env)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stdout.split("\n")[:-1],
                         ["FAILED 6 TypeError", "REFS 6 0", "FAILED 2 TypeError", "REFS 2 0", "NET True"], result)


if __name__ == "__main__":
    unittest.main()
