"""What .NET goes on using after Python code has run: an element of a list
that a conversion empties or rewrites, a sequence item made on the fly, and a
handle out of a safe handle that an attribute read makes anew each time,
also while other threads run calls of their own in between, and when .NET
calls a callback outside any call. Each case ends with the .NET side as it
began; before these held, they read freed memory, handed .NET a released
handle or kept objects for good."""
import collections.abc
import ctypes
import io
import os
import subprocess
import sys
import threading
import unittest

import api_catalogue
import support
from dispatch_driver import NetObject
from test_fields_dispatch import drive as drive_field, handle as field_handle

import ardvel.inkmere as aw
from ardvel import sindle
from ardvel.inkmere import SaveFormat
from ardvel.inkmere import fields
from ardvel.inkmere import mailmerging as mm
from ardvel.inkmere import replacing as rp
from ardvel.inkmere.lowcode import Merger

lib = ctypes.PyDLL(os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so"))
lib.standin_new_handle_to.restype = ctypes.c_void_p
lib.standin_new_handle_to.argtypes = [ctypes.c_void_p]
lib.standin_new_handle.restype = ctypes.c_void_p
lib.standin_new_handle.argtypes = [ctypes.c_char_p]

CHANGED = "list changed while its item was read"


def inline_handle(wrapper):
    return ctypes.c_void_p.from_address(id(wrapper) + 2 * ctypes.sizeof(ctypes.c_void_p)).value


def letter(*names):
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)
    for name in names:
        builder.insert_field("MERGEFIELD %s" % name)
    return doc


class Seen(mm.IFieldMergingCallback):
    def __init__(self):
        super().__init__()
        self.values = []

    def field_merging(self, args):
        value = args.field_value
        run = aw.Run._cast_to(value).value if value is not None else None
        self.values.append((type(value).__name__, run.get_text() if run is not None else None))

    def image_field_merging(self, args):
        pass


def class_reader(events, when_read):
    """A str subclass whose __class__ (read by the variant's instance tests)
    runs `when_read` once; __del__ notes when it is freed."""
    class Sneaky(str):
        @property
        def __class__(self):
            if "read" not in events:
                events.append("read")
                when_read()
            return str

        def __del__(self):
            events.append("freed")
    return Sneaky


class OutListTest(support.NetSide):
    def test_a_value_that_empties_its_out_list_is_held_and_refused(self):
        events = []

        class Source(mm.IMailMergeDataSource):
            table_name = "T"

            def __init__(self):
                super().__init__()
                self.moved = False

            def move_next(self):
                self.moved, before = True, self.moved
                return not before

            def get_value(self, field_name, field_value):
                field_value[0] = class_reader(events, field_value.clear)("x")
                return True

            def get_child_data_source(self, table_name):
                return None

        with self.assertRaises(RuntimeError) as caught:
            letter("Name").mail_merge.execute(Source())
        self.assertIn("RuntimeError: " + CHANGED, str(caught.exception))
        self.assertEqual(events, ["read", "freed"])


class LentListTest(support.NetSide):
    def test_a_stream_that_rewrites_its_list_is_held_and_refused(self):
        events = []
        streams = []

        class Rewriting(io.BytesIO):
            @property
            def __class__(self):
                if "read" not in events:
                    events.append("read")
                    streams[0] = io.BytesIO(b"other")
                return io.BytesIO

            def __del__(self):
                events.append("freed")

        streams.append(Rewriting(b"alpha"))
        out = io.BytesIO()
        with self.assertRaises(RuntimeError) as caught:
            Merger.merge_streams(out, streams, SaveFormat.TEXT)
        self.assertIn(CHANGED, str(caught.exception))
        self.assertEqual(events, ["read", "freed"])
        self.assertEqual(out.getvalue(), b"")

    def test_a_list_that_keeps_its_streams_merges(self):
        out = io.BytesIO()
        Merger.merge_streams(out, [io.BytesIO(b"alpha"), io.BytesIO(b"beta")], SaveFormat.TEXT)
        self.assertEqual(out.getvalue(), b"alpha\x0cbeta")


class FreshRuns(collections.abc.Sequence):
    """A sequence whose every item is a bound object made on the fly."""
    def __init__(self, texts):
        self.texts = texts

    def __len__(self):
        return len(self.texts)

    def __getitem__(self, index):
        return aw.Run(aw.Document(), self.texts[index])


class SequenceItemTest(support.NetSide):
    def test_a_sequence_of_fresh_objects_merges_as_a_tuple_of_them(self):
        texts = ["Ann", "Bob"]
        seen = {}
        for name, values in (("tuple", tuple(FreshRuns(texts))), ("sequence", FreshRuns(texts))):
            callback = Seen()
            doc = letter("First", "Second")
            doc.mail_merge.field_merging_callback = callback
            doc.mail_merge.execute(["First", "Second"], values)
            doc.mail_merge.field_merging_callback = None
            seen[name] = callback.values
        self.assertEqual(seen["sequence"], seen["tuple"])
        self.assertEqual([text for _, text in seen["sequence"]], texts)


class Proxy:
    """Carries the handle of a node through `_mirvex_handle`: one safe handle
    it keeps, or a new one (with a handle of its own) at every read."""
    def __init__(self, node, kept):
        self.node = node
        self.kept = sindle.SafeHandle(lib.standin_new_handle_to(inline_handle(node))) if kept else None

    @property
    def _mirvex_handle(self):
        if self.kept is not None:
            return self.kept
        return sindle.SafeHandle(lib.standin_new_handle_to(inline_handle(self.node)))


class BoundSource(mm.IMailMergeDataSource):
    """A callback-interface object bound to a .NET data source through a
    handle computed anew at every read."""
    def __init__(self):
        super().__init__()
        name = next(c.net_name for c in api_catalogue.INTERFACES if c.name == "IMailMergeDataSource")
        self.net_source = sindle.SafeHandle(lib.standin_new_handle(name.encode()))

    @property
    def _mirvex_handle(self):
        return sindle.SafeHandle(lib.standin_new_handle_to(self.net_source.handle))


class TemporaryHandleTest(support.NetSide):
    def outcomes(self, kept):
        doc = aw.Document()
        run = aw.Run(doc, "text")
        proxy = Proxy(run, kept)
        paragraph = doc.first_section.body.first_paragraph
        added = paragraph.append_child(proxy)
        return {
            "append_child": (type(added).__name__, paragraph.get_text()),
            "is_assignable": aw.Node._is_assignable(proxy),
            "cast_as": bool(aw.Run._cast_as(proxy)),
            "not a paragraph": aw.Paragraph._is_assignable(proxy),
            "refused": self.refusal(lambda: aw.DocumentBuilder(proxy)),
            "equal": run == proxy,
        }

    def refusal(self, call):
        with self.assertRaises(TypeError) as caught:
            call()
        return str(caught.exception)

    def test_a_computed_handle_is_judged_as_a_kept_one(self):
        kept, temporary = self.outcomes(True), self.outcomes(False)
        self.assertEqual(temporary, kept)
        self.assertEqual(kept["append_child"], ("Node", "text\r"))
        self.assertIs(kept["is_assignable"], True)
        self.assertIs(kept["not a paragraph"], False)

    def test_an_interface_object_calls_through_a_computed_handle(self):
        source = BoundSource()
        self.assertIs(source.move_next(), False)
        self.assertEqual(source.table_name, "")
        values = [1]
        self.assertIs(source.get_value("x", values), False)
        self.assertEqual(values, [None])
        self.assertNotEqual(source, aw.Document())
        self.assertIsInstance(hash(source), int)


class ResultOwnerTest(support.NetSide):
    """A callback's result carrying a computed handle: its safe handle lives
    as long as the record that hands the result to .NET."""

    def evaluator(self, answer):
        class Evaluator(fields.IComparisonExpressionEvaluator):
            def evaluate(self, field, expression):
                return Proxy(answer, False)
        return Evaluator()

    def test_inside_a_call(self):
        doc = aw.Document()
        builder = aw.DocumentBuilder(doc)
        doc.field_options.comparison_expression_evaluator = self.evaluator(fields.ComparisonEvaluationResult(True))
        self.assertEqual(builder.insert_field('IF 2 > 1 "more" "less"').result, "more")
        doc.field_options.comparison_expression_evaluator = None

    def test_outside_any_call(self):
        field = NetObject("Ardvel.Inkmere.Fields.Field")
        expression = NetObject("Ardvel.Inkmere.Fields.ComparisonExpression")
        right, wrong = fields.ComparisonEvaluationResult(True), aw.Document()
        handles = support.live_handles()
        for _ in range(20):
            done, result = drive_field(29, self.evaluator(right), field_handle(field), field_handle(expression))
            self.assertEqual((done, result.length, result.kind), (1, 1, 1))  # live while the record holds it
            with self.assertRaises(TypeError):  # kept while refused, then released
                drive_field(29, self.evaluator(wrong), field_handle(field), field_handle(expression))
        self.assertEqual(support.live_handles(), handles)
        del field, expression


WAIT = 30  # seconds an ordered step waits for the other thread


def wait(event):
    if not event.wait(WAIT):
        raise AssertionError("the other thread did not get there")


def run_threads(*targets):
    """Runs each target on a thread of its own; raises the first failure."""
    errors = []

    def guarded(target):
        try:
            target()
        except BaseException as error:
            errors.append(error)
    threads = [threading.Thread(target=guarded, args=(target,)) for target in targets]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if errors:
        raise errors[0]


class ThreadsTest(support.NetSide):
    """Two threads whose calls interleave, ordered by events inside the Python
    code the calls run."""

    def test_a_call_releases_only_what_its_own_thread_kept(self):
        doc = aw.Document()
        aw.DocumentBuilder(doc).write("abc")
        paragraph = doc.first_section.body.first_paragraph
        reference = paragraph.first_child
        replacing, first_kept, replaced = threading.Event(), threading.Event(), threading.Event()

        class Holding(rp.IReplacingCallback):
            def replacing(self, args):
                replacing.set()
                wait(first_kept)
                return rp.ReplaceAction.SKIP

        class Late(Proxy):
            """Its handle is read once the other thread's call has returned."""
            @property
            def _mirvex_handle(self):
                first_kept.set()
                wait(replaced)
                return Proxy._mirvex_handle.fget(self)

        def replace():
            doc.range.replace("abc", "x", rp.FindReplaceOptions(Holding()))
            replaced.set()

        def insert():
            wait(replacing)
            paragraph.insert_before(Proxy(aw.Run(doc, "new"), False), Late(reference, False))

        run_threads(replace, insert)
        self.assertEqual(paragraph.get_text(), "newabc\r")

    def test_interleaved_calls_leave_nothing_kept(self):
        first_kept, second_open, first_done = threading.Event(), threading.Event(), threading.Event()

        class Stepping(FreshRuns):
            def __init__(self, texts, step):
                super().__init__(texts)
                self.step = step

            def __getitem__(self, index):
                self.step(index)
                return super().__getitem__(index)

        def first_step(index):
            if index == 1:  # item 0 is kept by now
                first_kept.set()
                wait(second_open)

        def second_step(index):
            second_open.set()
            wait(first_done)

        merged = {}

        def merge(names, values):
            doc = letter(*names)
            doc.mail_merge.field_merging_callback = merged[names[0]] = Seen()
            doc.mail_merge.execute(names, values)
            doc.mail_merge.field_merging_callback = None

        def merge_first():
            merge(["A", "B"], Stepping(["Ann", "Bob"], first_step))
            first_done.set()

        def merge_second():
            wait(first_kept)
            merge(["C"], Stepping(["Cid"], second_step))

        run_threads(merge_first, merge_second)
        self.assertEqual({name: [text for _, text in seen.values] for name, seen in merged.items()},
                         {"A": ["Ann", "Bob"], "C": ["Cid"]})


class StressTest(unittest.TestCase):
    def test_calls_that_interleave_hard_fail_nothing_and_leave_nothing(self):
        # In a child: it sets the switch interval to a microsecond.
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "stress_threads.py")
        proc = subprocess.run([sys.executable, script, "-s", "1"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              universal_newlines=True, timeout=300)
        self.assertEqual(proc.returncode, 0, proc.stdout)
        self.assertIn("failures: none", proc.stdout)


if __name__ == "__main__":
    unittest.main()
