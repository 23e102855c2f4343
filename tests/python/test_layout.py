"""Layout: pages made by page breaks, the layout collector and enumerator,
layout and revision options, the page-layout callback (entry 39) that
update_page_layout calls, its lifetime, and the readiness of the layout
types (in child interpreters)."""
import ctypes
import gc
import os
import struct
import sys
import unittest

import support

import ardvel.inkmere as m
from ardvel.inkmere import drawing, layout

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
lib = ctypes.PyDLL(INTEROP)
lib.standin_model_python_refs.restype = ctypes.c_int64
lib.standin_call_page_layout.argtypes = [ctypes.py_object, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]

ET = layout.LayoutEntityType
EV = layout.PageLayoutEvent


def three_pages():
    """Paragraphs "one" (page 1), "two" (pages 1-2: a break before its
    mark), "three" (page 2), "four" (page 3)."""
    doc = m.Document()
    b = m.DocumentBuilder(doc)
    b.writeln("one")
    b.write("two")
    b.insert_break(m.BreakType.PAGE_BREAK)
    b.insert_paragraph()
    b.writeln("three")
    b.insert_break(m.BreakType.PAGE_BREAK)
    b.write("four")
    return doc


class Recorder(layout.IPageLayoutCallback):
    def __init__(self):
        self.seen = []

    def notify(self, args):
        self.seen.append(None if args is None else (args.event, args.page_index, type(args.document)))


class NoNotify(layout.IPageLayoutCallback):
    pass


class HandleCountTest(support.HandleCount):
    """Also holds the model's references to Python objects."""
    def setUp(self):
        super().setUp()
        self.refs = lib.standin_model_python_refs()

    def tearDown(self):
        super().tearDown()
        self.assertEqual(lib.standin_model_python_refs(), self.refs)


class PagesTest(HandleCountTest):
    def test_collector(self):
        doc = three_pages()
        self.assertEqual(doc.page_count, 3)
        collector = layout.LayoutCollector(doc)
        paras = list(doc.first_section.body.paragraphs.to_array())
        self.assertEqual([(collector.get_start_page_index(p), collector.get_end_page_index(p),
                           collector.get_num_pages_spanned(p)) for p in paras],
                         [(1, 1, 1), (1, 2, 2), (2, 2, 1), (3, 3, 1)])
        self.assertEqual(collector.get_end_page_index(node=doc), 3)  # a Document is a Node
        self.assertIsInstance(collector.document, m.Document)
        collector.document = None
        with self.assertRaises(RuntimeError):
            collector.get_start_page_index(paras[0])
        with self.assertRaises(AttributeError) as e:
            del collector.document
        self.assertEqual(str(e.exception),
                         "'ardvel.inkmere.layout.LayoutCollector' object does not support deletion of 'document' "
                         "property")
        with self.assertRaises(RuntimeError):
            layout.LayoutCollector(doc).get_start_page_index(m.Document().first_section)  # another document
        with self.assertRaises(TypeError) as e:
            layout.LayoutCollector(doc).get_start_page_index(1)
        self.assertEqual(str(e.exception), "can't build Node value from 'int'")
        layout.LayoutCollector(None).clear()

    def test_enumerator_walks_pages(self):
        doc = three_pages()
        e = layout.LayoutEnumerator(doc)
        with self.assertRaises(TypeError):
            iter(e)
        seen = [(e.page_index, e.type, e.text)]
        while e.move_next():
            seen.append((e.page_index, e.type, e.text))
        self.assertEqual(seen, [(1, ET.PAGE, "one\rtwo"), (2, ET.PAGE, "\rthree\r"), (3, ET.PAGE, "four\r")])
        self.assertFalse(e.move_next_logical())
        self.assertTrue(e.move_previous())
        self.assertEqual(e.page_index, 2)
        self.assertFalse(e.move_first_child())
        e.reset()
        self.assertFalse(e.move_previous_logical())
        last = list(doc.first_section.body.paragraphs.to_array())[3]
        e.set_current(node=last, collector=layout.LayoutCollector(doc))
        self.assertEqual(e.page_index, 3)
        with self.assertRaises(TypeError) as c:
            e.set_current(last, layout.LayoutCollector(doc))
        self.assertEqual(str(c.exception), "can't build LayoutCollector value from 'ardvel.inkmere.Paragraph'")
        self.assertIsInstance(e.document, m.Document)
        with self.assertRaises(AttributeError):
            e.page_index = 1

    def test_move_parent_overloads(self):
        e = layout.LayoutEnumerator(m.Document())
        self.assertFalse(e.move_parent())
        self.assertFalse(e.move_parent(ET.PAGE | ET.LINE))
        self.assertFalse(e.move_parent(types=ET.CELL))
        with self.assertRaises(TypeError) as c:
            e.move_parent(1)
        self.assertEqual(len(c.exception.args[0]), 2)
        self.assertEqual(c.exception.args[0][1], "can't build LayoutEntityType value from 'int'")

    def test_entity_type_flags(self):
        combined = ET.PAGE | ET.LINE
        self.assertIs(type(combined), ET)
        self.assertEqual(ET(33), combined)
        self.assertIs(ET(0), ET.NONE)
        self.assertEqual([(name, int(v)) for name, v in ET.__members__.items()][8:11],
                         [("ENDNOTE", 512), ("NOTE", 16384), ("HEADER_FOOTER", 1024)])


def answers(doc, collector, walker):
    """The page count, the pages' texts as the enumerator walks them forth
    and back, and each paragraph's (start, end, spanned) pages."""
    walker.reset()
    texts = [walker.text]
    while walker.move_next():
        texts.append(walker.text)
    back = 1
    while walker.move_previous():
        back += 1
    spans = [(collector.get_start_page_index(p), collector.get_end_page_index(p),
              collector.get_num_pages_spanned(p)) for p in doc.first_section.body.paragraphs.to_array()]
    return doc.page_count, texts, back, spans


class Breaking(layout.IPageLayoutCallback):
    """Ends the document with a page break and a paragraph at the first
    reflow it hears of."""
    def __init__(self, doc):
        self.builder = m.DocumentBuilder(doc)
        self.seen = 0

    def notify(self, args):
        if self.seen == 0:
            self.builder.move_to_document_end()
            self.builder.insert_break(m.BreakType.PAGE_BREAK)
            self.builder.write("five")
        self.seen += 1


def paragraph(doc, i):
    return doc.first_section.body.paragraphs[i]


def append_page(doc):
    b = m.DocumentBuilder(doc)
    b.move_to_document_end()
    b.insert_break(m.BreakType.PAGE_BREAK)
    b.write("five")


class KeptLayoutTest(HandleCountTest):
    def update_with_breaking_callback(self, doc):
        callback = Breaking(doc)
        doc.layout_options.callback = callback
        doc.update_page_layout()
        doc.layout_options.callback = None
        self.assertEqual(callback.seen, 6)  # the three pages there were when it began

    def test_answers_follow_the_document(self):
        """The collector and enumerator made before a change answer for the
        document as it is after it, whatever the change was."""
        cases = [
            ("page appended", append_page, (4, ["one\rtwo", "\rthree\r", "four", "five\r"],
                                            [(1, 1, 1), (1, 2, 2), (2, 2, 1), (3, 4, 2)])),
            ("paragraph with a break removed", lambda doc: paragraph(doc, 1).remove(),
             (2, ["one\rthree\r", "four\r"], [(1, 1, 1), (1, 1, 1), (2, 2, 1)])),
            ("run's text gains a form feed", lambda doc: setattr(paragraph(doc, 0).runs[0], "text", "o\fne"),
             (4, ["o", "ne\rtwo", "\rthree\r", "four\r"], [(1, 2, 2), (2, 3, 2), (3, 3, 1), (4, 4, 1)])),
            ("run's form feed taken out", lambda doc: setattr(paragraph(doc, 1).runs[1], "text", ""),
             (2, ["one\rtwo\rthree\r", "four\r"], [(1, 1, 1), (1, 1, 1), (1, 1, 1), (2, 2, 1)])),
            ("callback edited it during update_page_layout", self.update_with_breaking_callback,
             (4, ["one\rtwo", "\rthree\r", "four", "five\r"], [(1, 1, 1), (1, 2, 2), (2, 2, 1), (3, 4, 2)])),
        ]
        for name, change, (count, texts, spans) in cases:
            with self.subTest(name):
                doc = three_pages()
                collector, walker = layout.LayoutCollector(doc), layout.LayoutEnumerator(doc)
                self.assertEqual(answers(doc, collector, walker)[0], 3)
                walker.move_next()
                walker.move_next()  # on the last page
                change(doc)
                self.assertEqual(walker.move_next(), count > 3)
                self.assertEqual(answers(doc, collector, walker), (count, texts, count, spans))
                doc.get_page_info(count - 1)
                with self.assertRaisesRegex(RuntimeError, r"ArgumentOutOfRangeException"):
                    doc.get_page_info(count)

    def test_removed_node_has_no_pages(self):
        doc = three_pages()
        collector = layout.LayoutCollector(doc)
        gone = paragraph(doc, 3)
        self.assertEqual(collector.get_start_page_index(gone), 3)
        gone.remove()
        self.assertEqual((collector.get_start_page_index(gone), collector.get_num_pages_spanned(gone)), (0, 0))
        self.assertEqual(collector.get_end_page_index(doc), 2)


class OptionsTest(HandleCountTest):
    def test_values(self):
        o = m.Document().layout_options
        with self.assertRaises(TypeError) as e:
            o.comment_display_mode = 1
        self.assertEqual(str(e.exception), "can't build CommentDisplayMode value from 'int'")
        o.comment_display_mode = layout.CommentDisplayMode.SHOW_IN_ANNOTATIONS
        self.assertIs(o.comment_display_mode, layout.CommentDisplayMode.SHOW_IN_ANNOTATIONS)
        o.show_hidden_text = True
        self.assertIs(m.Document().layout_options.show_hidden_text, False)
        with self.assertRaises(AttributeError) as e:
            del o.show_hidden_text
        self.assertEqual(str(e.exception), "'ardvel.inkmere.layout.LayoutOptions' object does not support deletion "
                                           "of 'show_hidden_text' property")
        r = o.revision_options
        r.revision_bars_width = 0.1
        self.assertEqual(r.revision_bars_width, struct.unpack("f", struct.pack("f", 0.1))[0])
        self.assertNotEqual(r.revision_bars_width, 0.1)
        r.revision_bars_width = 2
        self.assertEqual(r.revision_bars_width, 2.0)
        r.revision_bars_width = 1e300  # beyond the float32 range
        self.assertEqual(r.revision_bars_width, float("inf"))
        r.revision_bars_position = drawing.HorizontalAlignment.RIGHT
        self.assertIs(r.revision_bars_position, drawing.HorizontalAlignment.RIGHT)
        r.measurement_unit = m.MeasurementUnits.CENTIMETERS
        self.assertIs(r.measurement_unit, m.MeasurementUnits.CENTIMETERS)
        for name, value, text in [("inserted_text_color", 1, "can't build RevisionColor value from 'int'"),
                                  ("inserted_text_effect", layout.RevisionColor.RED,
                                   "can't build RevisionTextEffect value from 'RevisionColor'"),
                                  ("show_in_balloons", None, "can't build ShowInBalloons value from 'NoneType'")]:
            with self.subTest(name):
                with self.assertRaises(TypeError) as e:
                    setattr(r, name, value)
                self.assertEqual(str(e.exception), text)
        self.assertIs(r.deleted_text_effect, layout.RevisionTextEffect.STRIKE_THROUGH)
        with self.assertRaises(TypeError):
            layout.LayoutOptions(1)
        self.assertIs(layout.LayoutOptions().show_paragraph_marks, False)
        for cls in (layout.RevisionOptions, layout.PageLayoutCallbackArgs):
            with self.assertRaises(TypeError) as e:
                cls()
            self.assertEqual(str(e.exception), "type has no available constructor")

    def test_callback_property(self):
        o = layout.LayoutOptions()
        impl = Recorder()
        o.callback = impl
        self.assertIs(o.callback, impl)
        o.callback = None
        self.assertIsNone(o.callback)
        with self.assertRaises(TypeError) as e:
            o.callback = object()
        self.assertEqual(str(e.exception), "can't build IPageLayoutCallback value from 'object'")
        with self.assertRaises(TypeError) as e:
            layout.IPageLayoutCallback()
        self.assertEqual(str(e.exception), "Can't directly instantiate the 'ardvel.inkmere.layout.IPageLayoutCallback'"
                                           " abstract class. 'ardvel.inkmere.layout.IPageLayoutCallback' must be "
                                           "subclassed.")
        with self.assertRaises(TypeError) as e:
            layout.IPageLayoutCallback._reinterpret_obj(None)
        self.assertEqual(str(e.exception), "cannot convert from  'NoneType' to "
                                           "'ardvel.inkmere.layout.IPageLayoutCallback'")


class CallbackTest(HandleCountTest):
    def test_update_page_layout_calls_notify(self):
        doc = three_pages()
        impl = Recorder()
        doc.layout_options.callback = impl
        doc.update_page_layout()
        expected = []
        for page in range(3):
            expected += [(EV.PART_REFLOW_STARTED, page, m.Document), (EV.PART_REFLOW_FINISHED, page, m.Document)]
        self.assertEqual(impl.seen, expected)

    def test_notify_not_implemented(self):
        doc = m.Document()
        doc.layout_options.callback = NoNotify()
        with self.assertRaises(RuntimeError) as e:
            doc.update_page_layout()
        self.assertIn("'notify' abstract method should be implemented in subclasses", str(e.exception))
        with self.assertRaises(NotImplementedError):
            NoNotify().notify(None)

    def test_control_calls(self):
        impl = Recorder()
        self.assertEqual(lib.standin_call_page_layout(impl, 0, 0, 1), 1)
        self.assertEqual(lib.standin_call_page_layout(impl, int(EV.BUILD_FINISHED), 4, 0), 1)
        self.assertEqual(impl.seen, [None, (EV.BUILD_FINISHED, 4, type(None))])
        with self.assertRaises(NotImplementedError) as e:  # the dispatcher left it pending
            lib.standin_call_page_layout(NoNotify(), 0, 0, 0)
        self.assertEqual(str(e.exception), "'notify' abstract method should be implemented in subclasses")

    def test_callback_from_temporary(self):
        doc = three_pages()
        before = sys.getrefcount(Recorder)
        doc.layout_options.callback = Recorder()
        gc.collect()
        doc.update_page_layout()
        kept = doc.layout_options.callback
        self.assertEqual(len(kept.seen), 6)
        del kept
        del doc
        gc.collect()
        self.assertEqual(sys.getrefcount(Recorder), before)


READINESS = support.CALL_OUTCOME + r"""
import json
import ardvel.inkmere as m
from ardvel.inkmere import layout

class Impl(layout.IPageLayoutCallback):
    def notify(self, args):
        pass

calls = {
    "LayoutOptions()": lambda: layout.LayoutOptions(),
    "callback": lambda: setattr(m.Document().layout_options, "callback", Impl()),
    "IPageLayoutCallback._type_of": lambda: layout.IPageLayoutCallback._type_of(),
    "LayoutCollector()": lambda: layout.LayoutCollector(None),
}
print("RESULT " + json.dumps({name: outcome(call) for name, call in calls.items()}))
"""


class ReadinessTest(unittest.TestCase):
    def test_interface_table_failed(self):
        missing = "WrpNs_Ardvel.WrpNs_Inkmere.WrpNs_Layout.WrpCs_IPageLay_14315EFB::btp_GetTpExtraBind"
        result = support.run_python(READINESS, env=support.child_env(INKMERE_STANDIN_MISSING=missing))
        r = support.child_result(self, result)
        kind, text, cause = r["IPageLayoutCallback._type_of"]
        self.assertEqual(kind, "TypeError")
        self.assertIn("Method 'btp_GetTpExtraBind' not found", text)
        self.assertIsNone(cause)  # the layout types depend on their own tables only
        self.assertIsNone(r["callback"])  # an instance is lent without asking the table
        self.assertIsNone(r["LayoutOptions()"])
        self.assertIsNone(r["LayoutCollector()"])


if __name__ == "__main__":
    unittest.main()
