"""Readiness of the visitor, the special characters and the format utility
when one of their .NET members cannot be bound: the failing class raises its
binding text at every tested entry point, a class derived from it raises the
chained error, and the helpers of a class with static members only keep
their fixed answers. Each case runs in a child interpreter, since a failed
table stays failed for the life of the process."""
import json
import os
import re
import unittest

import support

ASSEMBLY = "WrpInterop.Ardvel.Inkmere"
CHAINED = "one or more refereced type is not initialized"

CHILD = r"""
import ctypes, gc, io, json
import ardvel.inkmere as m
lib = ctypes.PyDLL(%(interop)r)
lib.standin_live_handles.restype = ctypes.c_int64
lib.standin_new_visitor.restype = ctypes.c_void_p
lib.standin_new_visitor.argtypes = (ctypes.c_char_p, ctypes.c_char_p)
lib.standin_ref_to_imported_type.restype = ctypes.py_object
lib.standin_ref_to_imported_type.argtypes = (ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int32, ctypes.c_void_p)

def outcome(call):
    try:
        call()
    except BaseException as e:
        cause = e.__cause__
        return [type(e).__name__, str(e), None if cause is None else [type(cause).__name__, str(cause)]]
    return None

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
