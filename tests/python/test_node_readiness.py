"""The binding tables of the node, visitor and format classes as the library
spells them, and their readiness when one of their .NET members cannot be
bound: the failing class raises its
binding text at every tested entry point, a class derived from it raises the
chained error, and the helpers of a class with static members only keep
their fixed answers. Each case runs in a child interpreter, since a failed
table stays failed for the life of the process."""
import json
import os
import re
import unittest

import api_catalogue
import support

ROOT = {c.name: c for c in api_catalogue.CLASSES if c.namespace.module == ""}
TAIL = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]

ASSEMBLY = "WrpInterop.Ardvel.Inkmere"
CHAINED = "one or more refereced type is not initialized"

CHILD = support.CALL_OUTCOME + r"""
import ctypes, gc, io, json
import ardvel.inkmere as m
lib = ctypes.PyDLL(%(interop)r)
lib.standin_live_handles.restype = ctypes.c_int64
lib.standin_new_visitor.restype = ctypes.c_void_p
lib.standin_new_visitor.argtypes = (ctypes.c_char_p, ctypes.c_char_p)
lib.standin_ref_to_imported_type.restype = ctypes.py_object
lib.standin_ref_to_imported_type.argtypes = (ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int32, ctypes.c_void_p)

gc.collect()
before = lib.standin_live_handles()
doc = m.Document()
visitor = lib.standin_ref_to_imported_type(b"ardvel.inkmere._wrpgen._interop", b"_IDisposableWrapper", 0,
                                           lib.standin_new_visitor(None, None))
calls = {
    "DocumentVisitor._type_of": lambda: m.DocumentVisitor._type_of(),
    "DocumentVisitor()": lambda: m.DocumentVisitor(),
    "accept": lambda: doc.accept(visitor),
    "SpecialChar._type_of": lambda: m.SpecialChar._type_of(),
    "AbsolutePositionTab._type_of": lambda: m.AbsolutePositionTab._type_of(),
    "Run._type_of": lambda: m.Run._type_of(),
    "detect_file_format": lambda: m.FileFormatUtil.detect_file_format(io.BytesIO(b"x")),
    "FileFormatUtil._type_of": lambda: m.FileFormatUtil._type_of(),
    "FileFormatUtil._is_assignable": lambda: m.FileFormatUtil._is_assignable(None) is False or 1 / 0,
    "FileFormatUtil._cast_to": lambda: m.FileFormatUtil._cast_to(doc),
    "FileFormatInfo._type_of": lambda: m.FileFormatInfo._type_of(),
}
results = {}
for name, call in calls.items():
    results[name] = [outcome(call), outcome(call)]
del visitor, doc, calls
gc.collect()
results["leaked handles"] = lib.standin_live_handles() - before
print("RESULT " + json.dumps(results))
"""


def binding_text(wrapper, member):
    return (re.escape("While initializing the host for the 'WrpNs_Ardvel.WrpNs_Inkmere.%s (Assembly=%s)' type, an "
                      "error occurred - Method '%s' not found (error=" % (wrapper, ASSEMBLY, member)) + r"-?[1-9]\d*\)")


class TableTest(unittest.TestCase):
    def test_members_in_slot_order(self):
        expected = {
            "PhoneticGuide": ["get_BaseText", "get_RubyText"] + TAIL,
            "NodeList": ["call_000_ToArray", "get_Count", "btp_SqGetItem"] + TAIL,
            "SubDocument": ["call_000_Accept", "get_NodeType"] + TAIL,
            "SpecialChar": ["call_000_Accept", "call_000_GetText", "get_NodeType"] + TAIL,
            "AbsolutePositionTab": ["call_000_Accept"] + TAIL,
            "NodeImporter": ["ctor_000_NodeImporter", "ctor_001_NodeImporter", "call_000_ImportNode"] + TAIL,
            "FileFormatInfo": ["get_LoadFormat", "get_IsEncrypted", "get_HasDigitalSignature", "get_HasMacros",
                               "get_Encoding"] + TAIL,
            "PlainTextDocument": ["ctor_%03d_PlainTextDocument" % i for i in range(4)] + [
                "get_Text", "get_BuiltInDocumentProperties", "get_CustomDocumentProperties"] + TAIL,
            "ComHelper": ["ctor_000_ComHelper", "call_000_Open", "call_001_Open"] + TAIL,
            "FileFormatUtil": ["call_000_DetectFileFormat", "call_001_DetectFileFormat",
                               "call_000_ContentTypeToLoadFormat", "call_000_ContentTypeToSaveFormat",
                               "call_000_LoadFormatToExtension", "call_000_SaveFormatToLoadFormat",
                               "call_000_LoadFormatToSaveFormat", "call_000_SaveFormatToExtension",
                               "call_000_ExtensionToSaveFormat", "call_000_ImageTypeToExtension", "btp_TypeOf"],
        }
        for name, members in expected.items():
            with self.subTest(name):
                self.assertEqual(ROOT[name].members(), members)
        visitor = ROOT["DocumentVisitor"].members()
        self.assertEqual((len(visitor), visitor[0], visitor[16], visitor[49], visitor[50:]),
                         (55, "call_000_VisitDocumentStart", "call_000_VisitRun",
                          "call_000_VisitStructuredDocumentTagRangeEnd", TAIL))
        self.assertEqual([(kind, name) for kind, name in ROOT["AbsolutePositionTab"].deps], [("state", "SpecialChar")])
        self.assertEqual([(kind, name) for kind, name in ROOT["NodeList"].deps],
                         [("table", "SiApiEnumerable_9F81C906")])


class NodeReadinessTest(unittest.TestCase):
    def run_child(self, missing):
        result = support.run_python(
            CHILD % {"interop": os.path.join(support.ASSEMBLY_DIR, "inkmere", ASSEMBLY + ".so")},
            env=support.child_env(INKMERE_STANDIN_MISSING=missing))
        self.assertEqual(result.returncode, 0, result)
        lines = [l for l in result.stdout.splitlines() if l.startswith("RESULT ")]
        self.assertEqual(len(lines), 1, result)
        results = json.loads(lines[0][len("RESULT "):])
        self.assertEqual(results.pop("leaked handles"), 0)
        return results

    def check(self, results, own, chained, working, text):
        for name, outcomes in results.items():
            with self.subTest(name):
                first, second = outcomes
                self.assertEqual(first, second)  # the same on every call
                if name in own:
                    self.assertEqual(first[0], "TypeError")
                    self.assertRegex(first[1], "^" + text + "$")
                    self.assertIsNone(first[2])
                elif name in chained:
                    self.assertEqual(first[:2], ["TypeError", CHAINED])
                    self.assertRegex(first[2][1], "^" + text + "$")
                elif name in working:
                    self.assertIsNone(first)

    def test_a_visitor_that_cannot_bind(self):
        results = self.run_child("WrpCs_Document_96DBB308::call_000_VisitRun")
        self.check(results, ("DocumentVisitor._type_of", "DocumentVisitor()", "accept"), (),
                   ("SpecialChar._type_of", "detect_file_format"),
                   binding_text("WrpCs_Document_96DBB308", "call_000_VisitRun"))

    def test_special_characters_that_cannot_bind(self):
        results = self.run_child("WrpCs_SpecialC_9CE0B400::btp_IsAssignable")
        self.check(results, ("SpecialChar._type_of",), ("AbsolutePositionTab._type_of",),
                   ("Run._type_of", "accept", "DocumentVisitor._type_of"),
                   binding_text("WrpCs_SpecialC_9CE0B400", "btp_IsAssignable"))

    def test_a_format_utility_that_cannot_bind(self):
        results = self.run_child("WrpCs_FileForm_84AAB969::call_001_DetectFileFormat")
        self.check(results, ("detect_file_format", "FileFormatUtil._type_of"), (),
                   ("FileFormatUtil._is_assignable", "FileFormatUtil._cast_to", "FileFormatInfo._type_of", "accept"),
                   binding_text("WrpCs_FileForm_84AAB969", "call_001_DetectFileFormat"))


if __name__ == "__main__":
    unittest.main()
