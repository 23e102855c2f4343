"""The binding tables of the drawing classes: each asks .NET for exactly its
members in slot order, once; and readiness along the shape family's
dependencies, each case in a child interpreter with a member the stand-in
lacks."""
import json
import os
import unittest

import api_catalogue
import support

DRAWING = {c.name: c for c in api_catalogue.CLASSES if c.namespace.module == "drawing"}
ROOT = {c.name: c for c in api_catalogue.CLASSES if c.namespace.module == ""}
CHAINED = "one or more refereced type is not initialized"
SHAPES = ["ShapeBase", "Shape", "GroupShape"]

# Touches every named drawing class through its static _type_of twice, then
# runs the extra code; prints one JSON line: name -> [outcome, outcome], an
# outcome being null or [type, text, cause as [type, text] or null].
CHILD = support.TYPE_OF_OUTCOME + r"""
from ardvel.inkmere import drawing

results = {n: [outcome(getattr(drawing, n)), outcome(getattr(drawing, n))] for n in sys.argv[1:]}
extra = {}
%s
print("RESULT " + json.dumps([results, extra]))
"""

# shape.fill while Fill cannot bind: .NET is asked, the handle it gives is
# released once, the error is the Fill table's.
FILL_READ = r"""
import ctypes, gc
import ardvel.inkmere as m
lib = ctypes.PyDLL(%r)
lib.standin_live_handles.restype = ctypes.c_int64
lib.standin_bad_frees.restype = ctypes.c_int64
lib.standin_last_member.restype = ctypes.c_char_p
shape = drawing.Shape(m.Document(), drawing.ShapeType.RECTANGLE)
gc.collect()
live, bad = lib.standin_live_handles(), lib.standin_bad_frees()
try:
    shape.fill
except TypeError as e:
    extra["fill"] = str(e)
extra["member"] = lib.standin_last_member().decode()
gc.collect()
extra["handles"] = [lib.standin_live_handles() - live, lib.standin_bad_frees() - bad]
extra["width"] = shape.width
"""


def run_child(names, missing=None, extra=""):
    """(results, extra, [(wrapper class, member, code), ...] in request order)."""
    (results, extras), requests = support.run_logged(CHILD % extra, names, missing)
    return results, extras, requests


class DrawingTablesTest(unittest.TestCase):
    def assertChained(self, outcome, text):
        self.assertEqual(outcome[0], outcome[1])  # kept, never retried
        kind, message, cause = outcome[0]
        self.assertEqual((kind, message), ("TypeError", CHAINED))
        self.assertEqual(cause[0], "TypeError")
        self.assertRegex(cause[1], "^" + text + "$")

    def test_every_drawing_class_asks_for_its_members_in_slot_order(self):
        self.assertEqual(len(DRAWING), 21)
        self.assertEqual(sum(c.slots for c in DRAWING.values()), 559)
        results, _, requests = run_child(sorted(DRAWING))
        for c in DRAWING.values():
            with self.subTest(c.name):
                self.assertEqual(results[c.name], [None, None])
                self.assertEqual(support.asked(requests, c), c.members())
                self.assertEqual(len(c.members()), c.slots)

    def test_tables_spelt_as_the_library_does(self):
        # Overload orders per class, the own node_type of the two shape classes.
        expected = {
            "Fill": ["call_000_Solid", "call_001_Solid", "call_000_Patterned", "call_001_Patterned"],
            "GroupShape": ["ctor_000_GroupShape", "call_000_Accept", "call_000_AcceptStart", "call_000_AcceptEnd",
                           "get_NodeType"],
            "GradientStopCollection": ["call_000_Insert", "call_000_Add", "call_000_RemoveAt", "call_000_Remove",
                                       "get_Count", "btp_SqGetItem", "btp_SqSetItem", "btp_TypeOf"],
            "AdjustmentCollection": ["get_Count", "btp_SqGetItem", "btp_TypeOf"],
            "ImageData": ["call_000_SetImage", "call_001_SetImage", "call_000_Save", "call_001_Save",
                          "call_000_ToStream", "call_000_ToByteArray", "call_000_FitImageToShape", "get_ImageBytes",
                          "set_ImageBytes"],
            "ShapeBase": ["call_000_GetShapeRenderer", "call_000_LocalToParent", "call_000_AdjustWithEffects",
                          "get_Fill", "get_ShadowFormat", "get_Glow", "get_Reflection", "get_SoftEdge"],
            "Shape": ["ctor_000_Shape", "call_000_Accept", "call_000_AcceptStart", "call_000_AcceptEnd",
                      "call_000_UpdateSmartArtDrawing", "get_NodeType", "get_StoryType"],
        }
        for name, members in expected.items():
            with self.subTest(name):
                self.assertEqual(DRAWING[name].members()[:len(members)], members)

    def test_a_failed_composite_node_or_node_enumerable_stops_the_shapes(self):
        composite = ROOT["CompositeNode"]
        cases = [("%s::call_000_GetText" % composite.wrapper, composite.wrapper_class, "call_000_GetText"),
                 ("SiApiEnumerable_9F81C906::GetEnumerator", "Ardvel.WrpGen.Generic.SiApiEnumerable_9F81C906",
                  "GetEnumerator")]
        for missing, wrapper, member in cases:
            with self.subTest(missing):
                results, _, requests = run_child(SHAPES + ["Fill", "TextBox", "GradientStop"], missing)
                for name in SHAPES:
                    self.assertChained(results[name], support.binding_text(wrapper, member))
                for name in ("Fill", "TextBox", "GradientStop"):
                    self.assertEqual(results[name], [None, None], name)

    def test_a_failed_fill_releases_what_shape_fill_returned(self):
        fill = DRAWING["Fill"]
        interop = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
        results, extra, requests = run_child(["Fill", "Shape", "Stroke"], "%s::get_Opacity" % fill.wrapper,
                                             FILL_READ % interop)
        text = support.binding_text(fill.wrapper_class, "get_Opacity")
        self.assertEqual(results["Fill"][0], results["Fill"][1])
        self.assertRegex(results["Fill"][0][1], "^" + text + "$")
        self.assertEqual((results["Shape"], results["Stroke"]), ([None, None], [None, None]))
        self.assertRegex(extra["fill"], "^" + text + "$")
        self.assertEqual(extra["member"], "ShapeBase::get_Fill")
        self.assertEqual(extra["handles"], [0, 0])
        self.assertEqual(extra["width"], 0.0)
        members = fill.members()
        self.assertEqual(support.asked(requests, fill), members[:members.index("get_Opacity") + 1])


if __name__ == "__main__":
    unittest.main()
