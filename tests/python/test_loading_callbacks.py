"""The loading callbacks: IDocumentLoadingCallback (entry 40) and
IResourceLoadingCallback (entry 41) implemented in Python, called by .NET
during a load and through the stand-in's control surface, their argument
classes, the callback properties of LoadOptions, the lifetime of a callback
that .NET keeps, and the readiness of the loading types when a member cannot
be bound (in child interpreters)."""
import ctypes
import gc
import os
import re
import sys
import tempfile
import unittest

import support

import ardvel.inkmere as m
from ardvel.inkmere import loading

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
lib = ctypes.PyDLL(INTEROP)
lib.standin_model_python_refs.restype = ctypes.c_int64
lib.standin_dispatch_count.restype = ctypes.c_int64
lib.standin_call_resource_loading.argtypes = [ctypes.py_object, ctypes.c_int32, ctypes.c_int32, ctypes.c_char_p,
                                              ctypes.POINTER(ctypes.c_int32)]
lib.standin_call_document_loading.argtypes = [ctypes.py_object, ctypes.c_int32, ctypes.c_double]

Action = loading.ResourceLoadingAction
RT = loading.ResourceType


def paragraphs(doc):
    return [p.get_text().rstrip("\r\x0c") for p in doc.first_section.body.paragraphs]


def call_resource(impl, with_args=True, type=0, uri=b"a.png"):
    action = ctypes.c_int32(-1)
    status = lib.standin_call_resource_loading(impl, 1 if with_args else 0, type, uri, ctypes.byref(action))
    return status, action.value


class Progress(loading.IDocumentLoadingCallback):
    def __init__(self):
        self.seen = []

    def notify(self, args):
        self.seen.append(args.estimated_progress if args is not None else None)


class Resources(loading.IResourceLoadingCallback):
    def __init__(self, answer=Action.DEFAULT, data=None, uri=None):
        self.answer, self.data, self.uri = answer, data, uri
        self.seen = []

    def resource_loading(self, args):
        if args is None:
            self.seen.append(None)
            return self.answer
        self.seen.append((args.resource_type, args.uri, args.original_uri))
        if self.uri is not None:
            args.uri = self.uri
        if self.data is not None:
            args.set_data(self.data)
        return self.answer


class Warnings(m.IWarningCallback):
    def __init__(self):
        self.seen = []

    def warning(self, info):
        self.seen.append((info.warning_type, info.source, info.description))


class CallbackTest(support.HandleCount):
    """Also holds the model's references to Python objects."""
    def setUp(self):
        super().setUp()
        self.refs = lib.standin_model_python_refs()
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def tearDown(self):
        super().tearDown()
        self.assertEqual(lib.standin_model_python_refs(), self.refs)

    def load(self, text, options):
        path = os.path.join(self.folder.name, "in.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return paragraphs(m.Document(path, options))


class PropertyTest(CallbackTest):
    def test_read_back(self):
        o = loading.HtmlLoadOptions()
        for name, impl in (("resource_loading_callback", Resources()), ("progress_callback", Progress()),
                           ("warning_callback", Warnings())):
            with self.subTest(name):
                self.assertIsNone(getattr(o, name))
                setattr(o, name, impl)
                self.assertIs(getattr(o, name), impl)
                setattr(o, name, None)
                self.assertIsNone(getattr(o, name))

    def test_refused(self):
        o = loading.LoadOptions()
        for name, interface in (("resource_loading_callback", "IResourceLoadingCallback"),
                                ("progress_callback", "IDocumentLoadingCallback")):
            other = Progress() if "resource" in name else Resources()
            for value, type_name in ((object(), "object"), (other, type(other).__name__),
                                     (m.DocumentBuilder(), "ardvel.inkmere.DocumentBuilder")):
                with self.subTest(name=name, value=type_name), self.assertRaises(TypeError) as caught:
                    setattr(o, name, value)
                self.assertEqual(str(caught.exception), "can't build %s value from '%s'" % (interface, type_name))
            with self.assertRaises(AttributeError):
                delattr(o, name)

    def test_document_resource_callback(self):
        doc = m.Document()
        impl = Resources()
        doc.resource_loading_callback = impl
        self.assertIs(doc.resource_loading_callback, impl)
        doc.resource_loading_callback = None
        self.assertIsNone(doc.resource_loading_callback)


class InterfaceTypeTest(unittest.TestCase):
    def test_types(self):
        for interface, sub in ((loading.IDocumentLoadingCallback, Progress),
                               (loading.IResourceLoadingCallback, Resources)):
            full = "ardvel.inkmere.loading." + interface.__name__
            with self.subTest(interface.__name__):
                with self.assertRaises(TypeError) as caught:
                    interface()
                self.assertEqual(str(caught.exception), "Can't directly instantiate the '%s' abstract class. '%s' "
                                 "must be subclassed." % (full, full))
                self.assertIs(interface._mirvex_asserttp(), True)
                self.assertIs(sub._mirvex_asserttp(), False)
                for value, name in ((None, "NoneType"), (sub(), sub.__name__), (loading.LoadOptions(),
                                                                              "ardvel.inkmere.loading.LoadOptions")):
                    with self.assertRaises(TypeError) as caught:
                        interface._reinterpret_obj(value)
                    self.assertEqual(str(caught.exception), "cannot convert from  '%s' to '%s'" % (name, full))
                self.assertIs(interface._is_assignable(sub()), False)
                with self.assertRaises(NotImplementedError) as caught:
                    sub().get_type()
                self.assertEqual(str(caught.exception), "get_type method should be implemented in subclasses")


class ProgressTest(CallbackTest):
    def test_rising_progress(self):
        impl = Progress()
        o = loading.TxtLoadOptions()
        o.progress_callback = impl
        before = lib.standin_dispatch_count(40)
        self.assertEqual(self.load("a\nb\nc\nd", o), ["a", "b", "c", "d"])
        self.assertEqual(lib.standin_dispatch_count(40) - before, 4)
        self.assertEqual(impl.seen, [0.25, 0.5, 0.75, 1.0])
        self.assertTrue(all(type(v) is float for v in impl.seen))

    def test_arguments(self):
        kept = []

        class Keep(loading.IDocumentLoadingCallback):
            def notify(self, args):
                kept.append(args)
                return "anything"

        impl = Keep()
        self.assertEqual(lib.standin_call_document_loading(impl, 1, 0.5), 1)
        self.assertEqual(lib.standin_call_document_loading(impl, 0, 0.0), 1)
        self.assertIs(type(kept[0]), loading.DocumentLoadingArgs)
        self.assertEqual(kept[0].estimated_progress, 0.5)
        with self.assertRaises(AttributeError):
            kept[0].estimated_progress = 1.0
        self.assertIsNone(kept[1])
        del kept[:]

    def test_not_implemented(self):
        class Empty(loading.IDocumentLoadingCallback):
            pass

        text = "'notify' abstract method should be implemented in subclasses"
        with self.assertRaisesRegex(NotImplementedError, "^%s$" % re.escape(text)):
            Empty().notify(None)
        with self.assertRaisesRegex(NotImplementedError, "^%s$" % re.escape(text)):
            lib.standin_call_document_loading(Empty(), 1, 0.5)
        o = loading.LoadOptions()
        o.progress_callback = Empty()
        with self.assertRaises(RuntimeError) as caught:
            self.load("x", o)
        self.assertIn(text, str(caught.exception))

    def test_raising_callback_fails_the_load(self):
        class Failing(loading.IDocumentLoadingCallback):
            def notify(self, args):
                raise ValueError("stop loading here")

        o = loading.LoadOptions()
        o.progress_callback = Failing()
        with self.assertRaises(RuntimeError) as caught:
            self.load("x\ny", o)
        text = str(caught.exception)
        self.assertTrue(text.startswith("Proxy error(System.InvalidOperationException): Traceback"), text)
        self.assertIn("ValueError: stop loading here", text)
        self.assertIn("in notify", text)


class ResourceTest(CallbackTest):
    TEXT = "before\n%%resource image pics/a.png\n%%resource document http://host/part.txt\nafter"

    def test_calls_and_placeholders(self):
        impl = Resources()
        o = loading.HtmlLoadOptions(m.LoadFormat.AUTO, None, "file:///base")
        o.resource_loading_callback = impl
        before = lib.standin_dispatch_count(41)
        self.assertEqual(self.load(self.TEXT, o), ["before", "[image file:///base/pics/a.png]",
                                                   "[document http://host/part.txt]", "after"])
        self.assertEqual(lib.standin_dispatch_count(41) - before, 2)
        self.assertEqual(impl.seen, [(RT.IMAGE, "file:///base/pics/a.png", "pics/a.png"),
                                     (RT.DOCUMENT, "http://host/part.txt", "http://host/part.txt")])
        self.assertIs(type(impl.seen[0][0]), RT)
        # Without a callback the resources keep their placeholders too.
        self.assertEqual(self.load("%%resource css s.css", loading.LoadOptions()), ["[css s.css]"])

    def test_actions(self):
        data = bytearray(b"one\r\ntwo")
        cases = [
            (Resources(Action.SKIP), ["before", "after"]),
            (Resources(Action.SKIP, data=b"ignored"), ["before", "after"]),
            (Resources(Action.DEFAULT, data=b"not asked for"), ["before", "[image pics/a.png]",
                                                                 "[document http://host/part.txt]", "after"]),
            (Resources(Action.USER_PROVIDED, data=data), ["before", "[image pics/a.png: 8 bytes]", "one", "two",
                                                          "after"]),
            (Resources(Action.USER_PROVIDED, data=memoryview(b"xyz")), ["before", "[image pics/a.png: 3 bytes]",
                                                                       "xyz", "after"]),
            (Resources(Action.USER_PROVIDED), ["before", "[image pics/a.png]", "[document http://host/part.txt]",
                                               "after"]),
            (Resources(Action.USER_PROVIDED, uri="mem:1"), ["before", "[image mem:1]", "[document mem:1]", "after"]),
        ]
        for impl, expected in cases:
            with self.subTest(answer=impl.answer, data=impl.data, uri=impl.uri):
                o = loading.LoadOptions()
                o.resource_loading_callback = impl
                self.assertEqual(self.load(self.TEXT, o), expected)

    def test_data_is_copied_and_none_clears_it(self):
        class Changing(loading.IResourceLoadingCallback):
            def resource_loading(self, args):
                data = bytearray(b"kept")
                args.set_data(data)
                data[:] = b"changed after the call"
                return Action.USER_PROVIDED

        class Cleared(loading.IResourceLoadingCallback):
            def resource_loading(self, args):
                args.set_data(b"dropped")
                args.set_data(None)
                return Action.USER_PROVIDED

        o = loading.LoadOptions()
        o.resource_loading_callback = Changing()
        self.assertEqual(self.load("%%resource document d", o), ["kept"])
        o.resource_loading_callback = Cleared()
        self.assertEqual(self.load("%%resource document d", o), ["[document d]"])

    def test_set_data_refuses(self):
        seen = []

        class Refusing(loading.IResourceLoadingCallback):
            def resource_loading(self, args):
                for value in (memoryview(b"abcdef")[::2], "text", 5):
                    try:
                        args.set_data(value)
                    except Exception as e:
                        seen.append((type(e), str(e)))
                try:
                    del args.uri
                except AttributeError as e:
                    seen.append((AttributeError, str(e)))
                return Action.DEFAULT

        o = loading.LoadOptions()
        o.resource_loading_callback = Refusing()
        self.assertEqual(self.load("%%resource font f.ttf", o), ["[font f.ttf]"])
        # CPython refuses a simple buffer of strided memory: the acquisition fails.
        self.assertEqual(seen[0], (BufferError, "can't get internal buffer"))
        self.assertEqual([t for t, _ in seen[1:3]], [TypeError, TypeError])
        self.assertEqual(seen[3], (AttributeError, "'ardvel.inkmere.loading.ResourceLoadingArgs' object does not "
                                                   "support deletion of 'uri' property"))

    def test_result_must_be_an_action(self):
        for answer, name in ((1, "int"), (None, "NoneType"), (RT.FONT, "ResourceType")):
            with self.subTest(name):
                text = "can't build ResourceLoadingAction value from '%s'" % name
                with self.assertRaisesRegex(TypeError, "^%s$" % re.escape(text)):
                    call_resource(Resources(answer))
                o = loading.LoadOptions()
                o.resource_loading_callback = Resources(answer)
                with self.assertRaises(RuntimeError) as caught:
                    self.load(self.TEXT, o)
                self.assertIn("TypeError: " + text, str(caught.exception))

    def test_control_calls(self):
        impl = Resources(Action.SKIP)
        self.assertEqual(call_resource(impl, type=2, uri=b"s.css"), (1, 1))
        self.assertEqual(impl.seen, [(RT.CSS_STYLE_SHEET, "s.css", "s.css")])
        self.assertEqual(call_resource(impl, with_args=False), (1, 1))
        self.assertIsNone(impl.seen[1])

        self.assertEqual(call_resource(Resources(Action.USER_PROVIDED)), (1, 2))

    def test_not_implemented(self):
        class Empty(loading.IResourceLoadingCallback):
            pass

        text = "'resource_loading' abstract method should be implemented in subclasses"
        with self.assertRaisesRegex(NotImplementedError, "^%s$" % re.escape(text)):
            call_resource(Empty())


class WarningTest(CallbackTest):
    def test_load_warning(self):
        impl = Warnings()
        o = loading.TxtLoadOptions()
        o.warning_callback = impl
        before = lib.standin_dispatch_count(18)
        self.assertEqual(self.load("a\n%%warning odd bytes\nb", o), ["a", "b"])
        self.assertEqual(lib.standin_dispatch_count(18) - before, 1)
        self.assertEqual(impl.seen, [(m.WarningType.UNEXPECTED_CONTENT, m.WarningSource.TEXT, "odd bytes")])

    def test_net_warning_collection(self):
        warnings = m.WarningInfoCollection()
        o = loading.LoadOptions()
        o.warning_callback = warnings
        self.assertEqual(self.load("%%warning first\nx\n%%warning second", o), ["x"])
        self.assertEqual([w.description for w in warnings], ["first", "second"])


class LifetimeTest(CallbackTest):
    def test_dropped_callback_is_still_called(self):
        seen = []

        class Keep(loading.IResourceLoadingCallback):
            def resource_loading(self, args):
                seen.append(args.original_uri)
                return Action.SKIP

        o = loading.LoadOptions()
        impl = Keep()
        o.resource_loading_callback = impl
        o.progress_callback = Progress()
        count = sys.getrefcount(impl)
        self.assertEqual(self.load("%%resource image i.png\nx", o), ["x"])
        self.assertEqual(sys.getrefcount(impl), count)
        del impl
        gc.collect()
        self.assertEqual(self.load("%%resource image j.png\ny", o), ["y"])
        self.assertEqual(seen, ["i.png", "j.png"])
        self.assertEqual(o.progress_callback.seen, [0.5, 1.0, 0.5, 1.0])
        del o
        gc.collect()

    def test_callback_replaced_during_the_load(self):
        o = loading.LoadOptions()

        class Replacing(loading.IDocumentLoadingCallback):
            calls = 0

            def notify(self, args):
                Replacing.calls += 1
                o.progress_callback = None

        o.progress_callback = Replacing()
        self.assertEqual(self.load("a\nb\nc", o), ["a", "b", "c"])
        self.assertEqual(Replacing.calls, 3)  # the load keeps the callback it started with
        self.assertIsNone(o.progress_callback)

    def test_dict(self):
        impl = Progress()
        impl.__dict__ = {"seen": [1]}
        self.assertEqual(impl.seen, [1])


READINESS = support.CALL_OUTCOME + r"""
import json
import ardvel.inkmere as m
from ardvel.inkmere import loading

calls = {
    "LoadOptions()": lambda: loading.LoadOptions(),
    "RtfLoadOptions()": lambda: loading.RtfLoadOptions(),
    "TxtLoadOptions._type_of": lambda: loading.TxtLoadOptions._type_of(),
    "LanguagePreferences()": lambda: loading.LanguagePreferences(),
    "EditingLanguage._type_of": lambda: loading.EditingLanguage._type_of(),
    "IResourceLoadingCallback._type_of": lambda: loading.IResourceLoadingCallback._type_of(),
}
print("RESULT " + json.dumps({name: [outcome(call), outcome(call)] for name, call in calls.items()}))
"""

ASSEMBLY = "WrpInterop.Ardvel.Inkmere"
WRAPPER = "WrpNs_Ardvel.WrpNs_Inkmere.WrpNs_Loading.WrpCs_"
LOAD_OPTIONS = WRAPPER + "LoadOpti_DB1688B5"
RTF = WRAPPER + "RtfLoadO_13BC5535"


def binding_text(wrapper, member):
    return ("While initializing the host for the '%s (Assembly=%s)' type, an error occurred - Method '%s' not found "
            "(error=" % (wrapper, ASSEMBLY, member))


class ReadinessTest(unittest.TestCase):
    def run_child(self, missing):
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "delegates.log")
            result = support.run_python(READINESS, env=support.child_env(INKMERE_STANDIN_MISSING=missing,
                                                                         INKMERE_STANDIN_LOG=log))
            self.requests = []
            if os.path.exists(log):
                with open(log) as f:
                    self.requests = [line.rstrip("\n").split("|") for line in f]
        results = support.child_result(self, result)
        for name, (first, second) in results.items():
            self.assertEqual(first, second, name)  # every call raises the same
        return {name: pair[0] for name, pair in results.items()}

    def assertBinding(self, outcome, wrapper, member):
        self.assertEqual(outcome[0], "TypeError")
        self.assertTrue(outcome[1].startswith(binding_text(wrapper, member)), outcome[1])

    def test_load_options_constructor_missing(self):
        r = self.run_child("%s::ctor_000_LoadOptions" % LOAD_OPTIONS)
        self.assertBinding(r["LoadOptions()"], LOAD_OPTIONS, "ctor_000_LoadOptions")
        self.assertIsNone(r["LoadOptions()"][2])
        for name in ("RtfLoadOptions()", "TxtLoadOptions._type_of"):
            kind, text, cause = r[name]
            self.assertEqual((kind, text), ("TypeError", "one or more refereced type is not initialized"))
            self.assertBinding(cause, LOAD_OPTIONS, "ctor_000_LoadOptions")
        for name in ("LanguagePreferences()", "EditingLanguage._type_of", "IResourceLoadingCallback._type_of"):
            self.assertIsNone(r[name], name)

    def test_property_missing(self):
        r = self.run_child("%s::get_LoadFormat" % LOAD_OPTIONS)
        self.assertBinding(r["LoadOptions()"], LOAD_OPTIONS, "get_LoadFormat")
        # The constructors bound (slots 0 to 2); binding stopped at the property, once.
        asked = [(member, code != "0") for _, cls, member, code in self.requests if cls == LOAD_OPTIONS]
        self.assertEqual(asked, [("ctor_000_LoadOptions", False), ("ctor_001_LoadOptions", False),
                                 ("ctor_002_LoadOptions", False), ("get_LoadFormat", True)])

    def test_own_table_reported_first(self):
        r = self.run_child("%s::ctor_000_LoadOptions,%s::set_RecognizeUtf8Text" % (LOAD_OPTIONS, RTF))
        self.assertBinding(r["RtfLoadOptions()"], RTF, "set_RecognizeUtf8Text")
        self.assertIsNone(r["RtfLoadOptions()"][2])
        self.assertBinding(r["LoadOptions()"], LOAD_OPTIONS, "ctor_000_LoadOptions")


if __name__ == "__main__":
    unittest.main()
