"""The one-call operations of ardvel.inkmere.lowcode and the processor chain:
what the stand-in's operations do with files, streams and lent lists, which
overload a call selects, the chain's links and what they keep, the mixed
execute of MailMerger, the values of the contexts and options, and the byte
buffers of the watermarks. Every test ends with the .NET side as it began."""
import ctypes
import gc
import io
import os
import sys
import tempfile
import unittest

import support

import ardvel.inkmere as m
from ardvel.inkmere import Document, SaveFormat, lowcode, loading
from ardvel.inkmere._wrpgen._generic import _ArrayWrapper_8A537DD9, _ListWrapper_1C150A13
from ardvel.inkmere.lowcode import (Comparer, ComparerContext, Converter, ConverterContext, MailMerger,
                                    MailMergerContext, MailMergeOptions, Merger, MergerContext, MergeFormatMode,
                                    Processor, ProcessorContext, Replacer, ReplacerContext, ReportBuilder, SplitCriteria,
                                    SplitOptions, Splitter, SplitterContext, Watermarker, WatermarkerContext)
from ardvel.inkmere.saving import ImageSaveOptions

lib = ctypes.PyDLL(os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so"))
lib.standin_last_member.restype = ctypes.c_char_p

MODE = MergeFormatMode.KEEP_SOURCE_FORMATTING
NO_CONSTRUCTOR = "type has no available constructor"
LIST_REFUSED = "can't build List value from 'int'"


def last_member():
    return lib.standin_last_member().decode()


def page_texts(array):
    """The text of every stream of an array of image streams."""
    out = []
    for stream in array:
        stream.seek(0)
        out.append(stream.read().decode())
    return out


class Warnings(m.IWarningCallback):
    def __init__(self):
        self.seen = []

    def warning(self, info):
        self.seen.append(info.description)


class Progress(loading.IDocumentLoadingCallback):
    def __init__(self):
        self.seen = 0

    def notify(self, args):
        self.seen += 1


class LowcodeTest(support.NetSide):
    def setUp(self):
        super().setUp()
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def path(self, name):
        return os.path.join(self.folder, name)

    def file(self, text, name="in.txt"):
        with open(self.path(name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return self.path(name)

    def read(self, name="out.txt"):
        with open(self.path(name), encoding="utf-8", newline="") as f:
            return f.read()

    def errors(self, call, *args, **kwargs):
        """The list of a TypeError that no overload parsed."""
        with self.assertRaises(TypeError) as caught:
            call(*args, **kwargs)
        self.assertIsInstance(caught.exception.args[0], list)
        return caught.exception.args[0]


class OperationTest(LowcodeTest):
    def test_convert_files_and_streams(self):
        source = self.file("one\ntwo")
        Converter.convert(source, self.path("out.txt"))
        self.assertEqual(self.read(), "one\r\ntwo")
        out = io.BytesIO()
        with open(source, "rb") as f:
            Converter.convert(f, out, SaveFormat.TEXT)
        self.assertEqual(out.getvalue(), b"one\r\ntwo")
        # With load options: their warning callback hears the load warnings.
        options, warnings = loading.LoadOptions(), Warnings()
        options.warning_callback = warnings
        Converter.convert(self.file("%%warning odd\nthree"), options, self.path("out.txt"), None)
        self.assertEqual((self.read(), warnings.seen), ("three", ["odd"]))
        # Another format is the stand-in's marked text of that format.
        Converter.convert(source, self.path("out.docx"))
        self.assertTrue(self.read("out.docx").startswith("%%flow DOCX"), self.read("out.docx"))

    def test_convert_to_images(self):
        source = self.file("page one\fpage two")
        pages = Converter.convert_to_images(source, SaveFormat.PNG)
        self.assertIs(type(pages), _ArrayWrapper_8A537DD9)
        texts = page_texts(pages)
        self.assertEqual(len(texts), 2)
        self.assertIn("page one", texts[0])
        self.assertIn("page two", texts[1])
        self.assertEqual(len(Converter.convert_to_images(Document(source), ImageSaveOptions(SaveFormat.PNG))), 2)
        self.assertIsNone(Converter.convert_to_images(source, self.path("out.png")))
        self.assertIn("page two", self.read("out.png"))

    def test_merge_in_order(self):
        a, b = self.file("alpha", "a.txt"), self.file("beta", "b.txt")
        self.assertIsNone(Merger.merge(self.path("out.txt"), [b, a]))
        self.assertEqual(self.read(), "beta\falpha")
        doc = Merger.merge((a, b), MODE)
        self.assertIs(type(doc), Document)
        self.assertEqual(doc.get_text(), "alpha\rbeta\r")
        out = io.BytesIO()
        with open(a, "rb") as fa, open(b, "rb") as fb:
            Merger.merge_streams(out, [fa, fb], SaveFormat.TEXT)
        self.assertEqual(out.getvalue(), b"alpha\x0cbeta")
        merged = Merger.merge_docs([Document(b), Document(a)], MODE)
        self.assertEqual(merged.get_text(), "beta\ralpha\r")
        self.assertEqual(len(Merger.merge_to_images([a, b], ImageSaveOptions(SaveFormat.PNG), MODE)), 2)

    def test_lent_items_are_read_by_net(self):
        # A wrong element fails as .NET reads it, not in the converter.
        with self.assertRaisesRegex(TypeError, r"^can't build String from 'int'$"):
            Merger.merge(self.path("out.txt"), [self.file("x"), 5])
        with self.assertRaisesRegex(TypeError, r"^can't build Document value from 'str'$"):
            Merger.merge_docs([Document(), "doc"], MODE)
        self.assertFalse(os.path.exists(self.path("out.txt")))

    def test_replace(self):
        source = self.file("a cat, a hat\nno match")
        self.assertEqual(Replacer.replace(source, self.path("out.txt"), "at", "og"), 3)
        self.assertEqual(self.read(), "a cog, a hog\r\nno mogch")
        self.assertEqual(Replacer.replace_regex(source, self.path("out.txt"), "[ch]at", "X"), 2)
        self.assertEqual(self.read(), "a X, a X\r\nno match")
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System.ArgumentException\): Invalid pattern"):
            Replacer.replace_regex(source, self.path("out.txt"), "(", "X")
        pages = Replacer.replace_to_images(source, ImageSaveOptions(SaveFormat.PNG), "cat", "dog")
        self.assertIn("a dog", page_texts(pages)[0])

    def test_split_extract_and_blank_pages(self):
        source = self.file("one\f \ftwo\fthree")
        removed = Splitter.remove_blank_pages(source, self.path("out.txt"))
        self.assertIs(type(removed), _ListWrapper_1C150A13)
        self.assertEqual(list(removed), [1])
        self.assertEqual(self.read(), "one\ftwo\fthree")
        Splitter.extract_pages(source, self.path("out.txt"), 2, 2)
        self.assertEqual(self.read(), "two\fthree")
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System.ArgumentOutOfRangeException\)"):
            Splitter.extract_pages(source, self.path("out.txt"), 3, 2)
        Splitter.split(source, self.path("part.txt"), SplitOptions())
        self.assertEqual([self.read("part_%d.txt" % k) for k in (1, 3, 4)], ["one", "two", "three"])
        with open(source, "rb") as f:
            parts = Splitter.split(f, SaveFormat.TEXT, None)
        self.assertEqual(page_texts(parts), ["one", " ", "two", "three"])

    def test_watermark_and_compare_mark_their_input(self):
        source = self.file("body")
        Watermarker.set_text(source, self.path("out.txt"), "DRAFT", None)
        self.assertEqual(self.read(), "[watermark: DRAFT]\r\nbody")
        image = self.file("12345", "image.png")
        Watermarker.set_image(source, self.path("out.txt"), SaveFormat.TEXT, image)
        self.assertEqual(self.read(), "[image watermark: 5 bytes]\r\nbody")
        pages = Watermarker.set_watermark_to_images(source, ImageSaveOptions(SaveFormat.PNG), b"abc")
        self.assertIn("[image watermark: 3 bytes]", page_texts(pages)[0])
        import datetime
        Comparer.compare(source, self.file("other", "other.txt"), self.path("out.txt"), "ann", datetime.date(2024, 1, 2))
        self.assertEqual(self.read(), "[compared by ann: 1 changed paragraphs]\r\nbody")

    def test_report_and_mail_merge_read_every_item(self):
        template = self.file("Dear {name}")
        ReportBuilder.build_report(template, self.path("out.txt"), (1.5, "two"), ["a", "b"])
        self.assertEqual(self.read(), "Dear {name}")
        with self.assertRaisesRegex(TypeError, "^unknown variant type$"):
            ReportBuilder.build_report(template, self.path("bad.txt"), [1, object()], ["a", "b"])
        # A data object itself is converted at the call: no overload takes it.
        self.assertEqual(len(self.errors(ReportBuilder.build_report, template, self.path("bad.txt"), object())), 30)
        MailMerger.execute(template, self.path("out.txt"), ["name"], ["Ann"])
        self.assertEqual(self.read(), "Dear {name}")
        with self.assertRaisesRegex(TypeError, r"^can't build String from 'int'$"):
            MailMerger.execute(template, self.path("bad.txt"), [1], ["Ann"])
        with self.assertRaisesRegex(TypeError, "^unknown variant type$"):
            MailMerger.execute(template, self.path("bad.txt"), ["name"], [object()])
        self.assertFalse(os.path.exists(self.path("bad.txt")))
        source = lowcode.MailMergeDataSource.create(["name"], ("Ann",))
        self.assertIs(type(source), lowcode.MailMergeDataSource)
        ReportBuilder.build_report(template, self.path("out.txt"), source, "ds")


class SelectionTest(LowcodeTest):
    def test_error_lists_hold_one_text_per_overload(self):
        source = self.file("x")
        cases = [(Converter.convert, (source, io.BytesIO()), 7),
                 (ReportBuilder.build_report, (io.BytesIO(), io.BytesIO(), 1), 30),
                 (MailMerger.execute, (), 9),
                 (MailMerger.execute, (source, source, ["n"], ["v"], MailMergeOptions()), 9),
                 (Converter.convert_to_images, (1,), 11),
                 (Replacer.replace_regex, (), 9)]
        for call, args, count in cases:
            with self.subTest(call.__name__, count=count):
                self.assertEqual(len(self.errors(call, *args)), count)
        listed = self.errors(Converter.create().to_streams, 1, SaveFormat.TEXT)
        self.assertEqual(listed, [LIST_REFUSED, LIST_REFUSED])
        # A single overload keeps its own error.
        for call, args in ((Merger.merge_docs, ("x", MODE)), (Splitter.create, ()), (Replacer.create, ())):
            with self.subTest(call.__name__), self.assertRaises(TypeError) as caught:
                call(*args)
            self.assertIsInstance(caught.exception.args[0], str)

    def test_selected_members(self):
        a, b = self.file("a", "a.txt"), self.file("b", "b.txt")
        out = self.path("out.txt")
        cases = [(Merger.merge, (out, [a, b], None, MODE), {}, "Merger::call_002_Merge"),
                 (Merger.merge, (), {"input_files": [a], "load_options": None, "merge_format_mode": MODE},
                  "Merger::call_005_Merge"),
                 (ReportBuilder.build_report, (a, out, None, "n"), {}, "ReportBuilder::call_004_BuildReport"),
                 (ReportBuilder.build_report, (a, out), {"data": None, "data_source_name": "n"},
                  "ReportBuilder::call_010_BuildReport"),
                 (ReportBuilder.build_report, (a, out, [1], "n"), {}, "ReportBuilder::call_010_BuildReport"),
                 (ReportBuilder.build_report, (a, out, [1], ["n"]), {}, "ReportBuilder::call_020_BuildReport"),
                 (Converter.convert, (a, out, m.saving.PdfSaveOptions()), {}, "Converter::call_002_Convert"),
                 (Replacer.replace, (a, out, None, "a", "b"), {}, "Replacer::call_003_Replace"),
                 (Splitter.split, (a, out, None, None), {}, "Splitter::call_002_Split"),
                 (Comparer.create, (None,), {}, "Comparer::call_001_Create")]
        for call, args, kwargs, member in cases:
            with self.subTest(member, args=repr(args)):
                try:
                    call(*args, **kwargs)
                except RuntimeError:
                    pass  # the stand-in's refusal of a format still tells the member
                self.assertEqual(last_member(), member)
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System.ArgumentNullException\)"):
            Converter.convert_to_images(None, SaveFormat.PNG)
        self.assertEqual(last_member(), "Converter::call_004_ConvertToImages")

    def test_a_str_is_never_a_list(self):
        errors = self.errors(Merger.merge, "out.txt", "in.txt")
        self.assertEqual(len(errors), 6)
        self.assertIn("can't build Array value from 'str'", errors)
        self.assertEqual(len(self.errors(MailMerger.execute, "a", "b", "names", ["v"])), 9)
        with self.assertRaisesRegex(TypeError, r"^can't build Array value from 'str'$"):
            MailMergerContext().set_simple_data_source("names", ["v"])


class ChainTest(LowcodeTest):
    def test_links_are_new_processors(self):
        source = self.file("chain")
        first = Converter.create(ConverterContext())
        self.assertIs(type(first), Converter)
        link = first.from_file(source)
        self.assertIs(type(link), Processor)
        last = link.to_file(self.path("out.txt"), SaveFormat.TEXT)
        self.assertIs(type(last), Processor)
        self.assertIsNot(last, link)
        self.assertIsNone(last.execute())
        self.assertEqual(self.read(), "chain")
        with self.assertRaises(TypeError):
            last.execute(1)
        # The earlier links are untouched: no output yet.
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System.InvalidOperationException\)"):
            link.execute()

    def test_a_stream_is_kept_until_execute(self):
        # The chain holds the only reference to the stream it was given.
        chain = Converter.create().from_stream(io.BytesIO(b"kept")).to_file(self.path("out.txt"))
        self.assertFalse(os.path.exists(self.path("out.txt")))
        chain.to_file(self.path("copy.txt"), SaveFormat.TEXT).execute()
        self.assertEqual((self.read(), self.read("copy.txt")), ("kept", "kept"))

    def test_to_streams_appends_to_the_callers_list(self):
        streams = []
        Converter.create().from_file(self.file("abc")).to_streams(streams, SaveFormat.TEXT).execute()
        self.assertEqual(len(streams), 1)
        with self.assertRaisesRegex(RuntimeError, r"fixed size"):
            Converter.create().from_file(self.file("abc")).to_streams((), SaveFormat.TEXT).execute()

    def test_kept_references_come_back(self):
        streams, source = [], io.BytesIO(b"x")
        before = (sys.getrefcount(streams), sys.getrefcount(source))
        chain = Converter.create().from_stream(source).to_streams(streams, SaveFormat.TEXT)
        self.assertEqual((sys.getrefcount(streams), sys.getrefcount(source)), (before[0] + 1, before[1] + 1))
        chain.execute()
        del chain
        gc.collect()
        self.assertEqual(len(streams), 1)
        streams.clear()
        self.assertEqual((sys.getrefcount(streams), sys.getrefcount(source)), before)

    def test_operations_of_the_chain(self):
        a, b = self.file("alpha", "a.txt"), self.file("beta", "b.txt")
        Merger.create(MergerContext()).from_file(a).from_file(b).to_file(self.path("out.txt"), SaveFormat.TEXT).execute()
        self.assertEqual(self.read(), "alpha\fbeta")
        context = ReplacerContext()
        context.set_replacement_regex("a$", "A")
        Replacer.create(context).from_file(a).to_file(self.path("out.txt"), SaveFormat.TEXT).execute()
        self.assertEqual(self.read(), "alphA")
        context = WatermarkerContext()
        context.text_watermark = "W"
        Watermarker.create(context).from_file(a).to_file(self.path("out.txt"), SaveFormat.TEXT).execute()
        self.assertEqual(self.read(), "[watermark: W]\r\nalpha")
        context = ComparerContext()
        context.author = "bo"
        Comparer.create(context).from_file(a).from_file(b).to_file(self.path("out.txt"), SaveFormat.TEXT).execute()
        self.assertEqual(self.read(), "[compared by bo: 1 changed paragraphs]\r\nalpha")

    def test_callbacks_reach_python_at_execute(self):
        source = self.file("%%warning late\nbody")
        context, warnings = ConverterContext(), Warnings()
        context.warning_callback = warnings
        self.assertIs(context.warning_callback, warnings)
        chain = Converter.create(context).from_file(source).to_file(self.path("out.txt"), SaveFormat.TEXT)
        self.assertEqual(warnings.seen, [])
        chain.execute()
        self.assertEqual(warnings.seen, ["late"])
        options, progress = loading.LoadOptions(), Progress()
        options.progress_callback = progress
        chain = Converter.create().from_file(source, options).to_file(self.path("out.txt"), SaveFormat.TEXT)
        del options
        self.assertEqual(progress.seen, 0)
        chain.execute()
        self.assertGreater(progress.seen, 0)

    def test_construction(self):
        for cls in (Processor, ProcessorContext, Converter, Merger, MailMerger, lowcode.MailMergeDataSource):
            with self.subTest(cls.__name__), self.assertRaisesRegex(TypeError, "^%s$" % NO_CONSTRUCTOR):
                cls()
        for cls in (ConverterContext, MergerContext, SplitterContext, SplitOptions, MailMergeOptions):
            with self.subTest(cls.__name__):
                self.assertIs(type(cls()), cls)
                with self.assertRaises(TypeError):
                    cls(1)
                with self.assertRaises(TypeError):
                    cls(x=1)


class MixedMethodTest(LowcodeTest):
    def test_execute_on_the_class_and_on_an_instance(self):
        descriptor = MailMerger.__dict__["execute"]
        self.assertEqual(type(descriptor).__name__, "_MixMethodDescrType")
        self.assertNotIn("execute", Processor.__dict__["execute"].__class__.__name__)
        instance = MailMerger.create(MailMergerContext())
        self.assertIs(type(instance), MailMerger)
        template = self.file("merge me")
        with self.assertRaises(TypeError):
            instance.execute(template, self.path("out.txt"), ["n"], ["v"])
        instance.from_file(template).to_file(self.path("out.txt"), SaveFormat.TEXT).execute()
        with self.assertRaisesRegex(RuntimeError, "no input"):
            instance.execute()
        self.assertEqual(last_member(), "Processor::call_000_Execute")
        foreign = Converter.create()
        with self.assertRaisesRegex(TypeError, "^descriptor 'execute' for 'ardvel.inkmere.lowcode.MailMerger' objects "
                                               "doesn't apply to a 'ardvel.inkmere.lowcode.Converter' object$"):
            descriptor.__get__(foreign, MailMerger)
        self.assertEqual(self.read(), "merge me")


class ValueTest(LowcodeTest):
    def test_refused_values(self):
        cases = [(ComparerContext(), "accept_revisions", 1, "can't build bool from 'int'"),
                 (SplitOptions(), "split_criteria", 1, "can't build SplitCriteria value from 'int'"),
                 (MergerContext(), "merge_format_mode", SplitCriteria.STYLE,
                  "can't build MergeFormatMode value from 'SplitCriteria'"),
                 (MailMergeOptions(), "cleanup_options", 0, "can't build MailMergeCleanupOptions value from 'int'"),
                 (MailMergeOptions(), "trim_whitespaces", None, "can't build bool from 'NoneType'"),
                 (lowcode.ReportBuilderOptions(), "options", 1, "can't build ReportBuildOptions value from 'int'")]
        for obj, name, value, text in cases:
            with self.subTest(name):
                with self.assertRaises(TypeError) as caught:
                    setattr(obj, name, value)
                self.assertEqual(str(caught.exception), text)
        del obj, cases

    def test_round_trips_and_deletion(self):
        options = SplitOptions()
        options.split_criteria = SplitCriteria.STYLE
        options.split_style = None
        self.assertIs(options.split_criteria, SplitCriteria.STYLE)
        context = ComparerContext()
        context.accept_revisions = True
        self.assertIs(context.accept_revisions, True)
        for obj, name in ((ComparerContext(), "author"), (SplitOptions(), "split_style"),
                          (MergerContext(), "merge_format_mode"), (MailMergeOptions(), "region_start_tag")):
            with self.subTest(name), self.assertRaises(AttributeError) as caught:
                delattr(obj, name)
            self.assertEqual(str(caught.exception), "'%s.%s' object does not support deletion of '%s' property"
                             % (type(obj).__module__, type(obj).__name__, name))
        self.assertIs(type(SplitterContext().split_options), SplitOptions)
        self.assertIs(type(lowcode.ReportBuilderOptions().known_types), m.reporting.KnownTypeSet)
        self.assertIs(type(ComparerContext().compare_options), m.comparing.CompareOptions)
        kept = ReplacerContext()
        self.assertEqual(kept.find_replace_options, kept.find_replace_options)  # one object, kept
        self.assertIs(type(MailMergerContext().mail_merge_options), MailMergeOptions)
        with self.assertRaises(AttributeError):
            SplitterContext().split_options = SplitOptions()


class BufferTest(LowcodeTest):
    def assertReleased(self, buffer):
        buffer.append(0)  # a held export refuses the resize
        buffer.pop()

    def test_bytes_released_after_the_call_a_failure_and_a_later_parameter(self):
        source, options = self.file("x"), ImageSaveOptions(SaveFormat.PNG)
        data = bytearray(b"img")
        Watermarker.set_watermark_to_images(source, options, data)
        self.assertReleased(data)
        with self.assertRaisesRegex(RuntimeError, "FileNotFoundException"):
            Watermarker.set_watermark_to_images(self.path("missing.txt"), options, data)
        self.assertReleased(data)
        self.assertEqual(len(self.errors(Watermarker.set_watermark_to_images, source, options, data, 1)), 8)
        self.assertReleased(data)
        context = WatermarkerContext()
        context.image_watermark = data
        self.assertReleased(data)
        self.assertEqual(bytes(context.image_watermark), b"img")

    def test_a_non_contiguous_buffer_leaves_its_error_in_the_list(self):
        view = memoryview(b"abcdef")[::2]
        errors = self.errors(Watermarker.set_watermark_to_images, self.file("x"), None, view)
        self.assertEqual(errors.count("can't get internal buffer"), 2)  # the two bytes forms


if __name__ == "__main__":
    unittest.main()
