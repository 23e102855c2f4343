"""The main road: a document written with the builder, its text and
formatting, saved to a file and to a Python stream and loaded back; file
names that the file system cannot take as they are; Python callbacks that
.NET calls during a save and while the tree changes, also after Python
dropped its last reference to them, and their exceptions' texts coming back
whole; and nothing left alive on the .NET side once the Python objects are
gone, also after a callback that held its document was set to None."""
import gc
import io
import os
import tempfile
import unittest
import weakref

import support

from ardvel.inkmere import (Document, DocumentBuilder, INodeChangingCallback, IWarningCallback, Node,
                            NodeChangingAction, NodeChangingArgs, NodeType, Paragraph, SaveFormat, Underline,
                            WarningInfo, WarningSource, WarningType)


TITLE, BODY, TAIL = "Quarterly report", "Sales grew by ", "twelve percent."


def write_report():
    """A document with a formatted title and a body line of two runs."""
    doc = Document()
    builder = DocumentBuilder(doc)
    builder.font.name = "Arial"
    builder.font.size = 16
    builder.bold = True
    builder.writeln(TITLE)
    builder.bold = False
    builder.font.size = 11
    builder.write(BODY)
    builder.underline = Underline.SINGLE
    builder.writeln(TAIL)
    return doc, builder


EXPECTED_TEXT = TITLE + "\r" + BODY + TAIL + "\r\r"


class Seen(IWarningCallback):
    calls = []  # outlives every instance

    def warning(self, info):
        Seen.calls.append((type(info), info.warning_type, info.source, info.description))


class RoadTest(unittest.TestCase):
    def test_text_comes_back_from_file_and_stream(self):
        doc, builder = write_report()
        self.assertEqual(doc.get_text(), EXPECTED_TEXT)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "report.txt")
            doc.save(path, SaveFormat.TEXT)
            self.assertEqual(Document(path).get_text(), EXPECTED_TEXT)
            self.assertEqual(Document(file_name=path).get_text(), EXPECTED_TEXT)
            doc.save(path)  # the format from the extension
            self.assertEqual(Document(path).get_text(), EXPECTED_TEXT)
        stream = io.BytesIO()
        doc.save(stream, SaveFormat.TEXT)
        self.assertTrue(stream.getvalue().startswith(TITLE.encode()))
        stream.seek(0)
        self.assertEqual(Document(stream).get_text(), EXPECTED_TEXT)
        # The stream stays open and Python's own after the save.
        stream.write(b"!")
        self.assertTrue(stream.getvalue().endswith(b"!"))

    def test_a_name_with_a_nul_is_refused_not_cut(self):
        doc = write_report()[0]
        with tempfile.TemporaryDirectory() as folder:
            name = os.path.join(folder, "x\0y")
            attempts = (("save", lambda: doc.save(name)), ("save as text", lambda: doc.save(name, SaveFormat.TEXT)),
                        ("load", lambda: Document(name)))
            for label, attempt in attempts:
                with self.subTest(label):
                    with self.assertRaises(RuntimeError) as caught:
                        attempt()
                    self.assertEqual(str(caught.exception), "Proxy error(System.ArgumentException): "
                                                            "Null character in path. (Parameter 'path')")
                    self.assertEqual(os.listdir(folder), [])
            # Loading never reaches the file that the name's first part names.
            with open(os.path.join(folder, "x"), "w") as f:
                f.write("not this one")
            with self.assertRaises(RuntimeError):
                Document(name)

    def test_a_missing_file_is_named_as_given(self):
        with tempfile.TemporaryDirectory() as folder:
            name = os.path.join(folder, "gone\ud800\U0001f600.txt")
            with self.assertRaises(RuntimeError) as caught:
                Document(name)
        self.assertEqual(str(caught.exception),
                         "Proxy error(System.IO.FileNotFoundException): Could not find file '%s'." % name)

    def test_formatting_is_kept_on_the_runs(self):
        doc, builder = write_report()
        runs = [n.as_run() for n in doc.get_child_nodes(NodeType.RUN, True)]
        self.assertEqual([(r.text, r.font.name, r.font.size, r.font.bold, r.font.underline) for r in runs], [
            (TITLE, "Arial", 16.0, True, Underline.NONE),
            (BODY, "Arial", 11.0, False, Underline.NONE),
            (TAIL, "Arial", 11.0, False, Underline.SINGLE),
        ])
        # The builder's later changes do not reach runs already written.
        builder.font.name = "Serif"
        self.assertEqual(runs[0].font.name, "Arial")
        first = doc.first_section.body.first_paragraph
        self.assertIs(type(first), Paragraph)
        self.assertEqual(first.runs[0], runs[0])


class WarningCallbackTest(unittest.TestCase):
    def setUp(self):
        Seen.calls.clear()

    def test_a_save_reports_its_warnings(self):
        doc = write_report()[0]
        doc.warning_callback = Seen()
        doc.save(io.BytesIO(), SaveFormat.TEXT)
        self.assertEqual(len(Seen.calls), 1)
        kind, warning_type, source, description = Seen.calls[0]
        self.assertIs(kind, WarningInfo)
        self.assertIs(type(warning_type), WarningType)
        self.assertEqual(warning_type, WarningType.MINOR_FORMATTING_LOSS)
        self.assertEqual(source, WarningSource.TEXT)
        self.assertIsInstance(description, str)
        self.assertTrue(description)

    def test_callback_called_after_the_last_python_reference_is_gone(self):
        doc = write_report()[0]
        impl = Seen()
        alive = weakref.ref(impl)
        doc.warning_callback = impl
        del impl
        gc.collect()
        self.assertIsNotNone(alive())  # .NET keeps it
        doc.save(io.BytesIO(), SaveFormat.TEXT)
        doc.save(io.BytesIO(), SaveFormat.TEXT)
        self.assertEqual(len(Seen.calls), 2)
        del doc
        gc.collect()
        self.assertIsNone(alive())  # and lets it go with the document

    def test_replaced_callback_is_released(self):
        doc = write_report()[0]
        impl = Seen()
        alive = weakref.ref(impl)
        doc.warning_callback = impl
        del impl
        doc.warning_callback = None
        gc.collect()
        self.assertIsNone(alive())
        doc.save(io.BytesIO(), SaveFormat.TEXT)
        self.assertEqual(Seen.calls, [])

    def test_a_raising_callback_fails_the_save(self):
        class Raising(IWarningCallback):
            def warning(self, info):
                raise ValueError("no warnings today")

        doc = write_report()[0]
        doc.warning_callback = Raising()
        with self.assertRaises(RuntimeError) as caught:
            doc.save(io.BytesIO(), SaveFormat.TEXT)
        text = str(caught.exception)
        self.assertRegex(text, r"^Proxy error\(")
        self.assertIn("ValueError: no warnings today", text)
        doc.warning_callback = Seen()  # the document is still usable
        doc.save(io.BytesIO(), SaveFormat.TEXT)
        self.assertEqual(len(Seen.calls), 1)

    def test_the_error_text_comes_back_whole(self):
        class Raising(IWarningCallback):
            def warning(self, info):
                raise ValueError(message)

        doc = write_report()[0]
        doc.warning_callback = Raising()
        # Two storage widths of str; a NUL, lone surrogates and a pair.
        for message in ("a\0b\ud800c", "\0\U0001f600\udfff\0"):
            with self.subTest(ascii(message)):
                with self.assertRaises(RuntimeError) as caught:
                    doc.save(io.BytesIO(), SaveFormat.TEXT)
                text = str(caught.exception)
                self.assertTrue(text.startswith("Proxy error(System.InvalidOperationException): "), ascii(text))
                self.assertIn("ValueError: " + message, text)

    def test_an_unimplemented_method(self):
        class Nothing(IWarningCallback):
            pass

        text = "'warning' abstract method should be implemented in subclasses"
        with self.assertRaises(NotImplementedError) as caught:
            Nothing().warning(None)
        self.assertEqual(str(caught.exception), text)
        doc = write_report()[0]
        doc.warning_callback = Nothing()
        with self.assertRaises(RuntimeError) as caught:
            doc.save(io.BytesIO(), SaveFormat.TEXT)
        self.assertIn("NotImplementedError: " + text, str(caught.exception))


class NodeChangingTest(unittest.TestCase):
    def test_inserts_and_removals_are_reported(self):
        events = []

        class Watch(INodeChangingCallback):
            def record(self, name, args):
                events.append((name, type(args), args.action, type(args.node), args.node.node_type,
                               args.old_parent, args.new_parent))

            def node_inserting(self, args):
                self.record("inserting", args)

            def node_inserted(self, args):
                self.record("inserted", args)

            def node_removing(self, args):
                self.record("removing", args)

            def node_removed(self, args):
                self.record("removed", args)

        doc, builder = write_report()
        doc.node_changing_callback = Watch()
        builder.write("more")
        paragraph = builder.current_paragraph
        run = paragraph.last_child
        run.remove()
        names = [e[0] for e in events]
        self.assertEqual(names, ["inserting", "inserted", "removing", "removed"])
        for name, kind, action, node_kind, node_type, old_parent, new_parent in events:
            with self.subTest(name):
                self.assertIs(kind, NodeChangingArgs)
                self.assertIs(node_kind, Node)
                self.assertEqual(node_type, NodeType.RUN)
                if name.startswith("insert"):
                    self.assertEqual(action, NodeChangingAction.INSERT)
                    self.assertIsNone(old_parent)
                    self.assertEqual(new_parent, paragraph)
                else:
                    self.assertEqual(action, NodeChangingAction.REMOVE)
                    self.assertEqual(old_parent, paragraph)
                    self.assertIsNone(new_parent)
        self.assertIsNone(run.parent_node)
        doc.node_changing_callback = None
        builder.write("quiet")
        self.assertEqual(len(events), 4)


class LeakTest(unittest.TestCase):
    def test_nothing_stays_alive_on_the_net_side(self):
        start = support.net_side()
        doc, builder = write_report()
        doc.warning_callback = Seen()
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "report.txt")
            doc.save(path, SaveFormat.TEXT)
            stream = io.BytesIO()
            doc.save(stream, SaveFormat.TEXT)
            stream.seek(0)
            loaded = [Document(path), Document(stream)]
        nodes = list(doc.first_section.body) + [builder.current_paragraph, builder.font, doc.first_section]
        texts = [n.get_text() for n in loaded]
        self.assertNotEqual(support.net_side(), start)
        del doc, builder, stream, loaded, nodes
        self.assertEqual(support.net_side(), start)
        self.assertEqual(texts, [EXPECTED_TEXT] * 2)

    def test_a_callback_that_holds_its_document(self):
        class Holding(IWarningCallback):
            def __init__(self, doc):
                self.doc = doc

            def warning(self, info):
                pass

        def held_document():
            doc = write_report()[0]
            callback = Holding(doc)
            doc.warning_callback = callback
            doc.save(io.BytesIO(), SaveFormat.TEXT)  # .NET calls it
            return doc, weakref.ref(callback)

        with self.assertRaises(TypeError):
            weakref.ref(Document())  # no way out through a weak reference
        start = support.net_side()
        # Kept: the collector cannot see the reference that .NET holds.
        callback = held_document()[1]
        self.assertIsNotNone(callback())
        self.assertNotEqual(support.net_side(), start)
        callback().doc.warning_callback = None
        self.assertEqual(support.net_side(), start)
        self.assertIsNone(callback())
        # The remedy: the callback set to None before the document is dropped.
        for _ in range(200):
            doc = held_document()[0]
            doc.warning_callback = None
        del doc
        self.assertEqual(support.net_side(), start)


if __name__ == "__main__":
    unittest.main()
