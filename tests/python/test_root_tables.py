"""The binding tables of the root classes: each asks .NET for exactly its
members in slot order, once; and readiness along the dependencies of the
formatting, style, bookmark and warning classes, each case in a child
interpreter with a member the stand-in lacks."""
import json
import re
import unittest

import api_catalogue
import support

ROOT = {c.name: c for c in api_catalogue.CLASSES if c.namespace.module == ""}
ASSEMBLY = "WrpInterop.Ardvel.Inkmere"
CHAINED = "one or more refereced type is not initialized"

def run_child(names, missing=None):
    """(results, [(wrapper class, member, code), ...] in request order)."""
    return support.run_type_of("ardvel.inkmere", names, missing)


def binding_text(cls, member):
    return support.binding_text(cls.wrapper_class, member)


class BindOrderTest(unittest.TestCase):
    def test_every_described_root_class_asks_for_its_members_in_slot_order(self):
        described = [c for c in ROOT.values() if not c.partial and not c.is_interface]
        results, requests = run_child([c.name for c in described])
        for c in described:
            with self.subTest(c.name):
                self.assertEqual(results[c.name], [None, None])
                self.assertEqual(support.asked(requests, c), c.members())
                self.assertEqual(len(c.members()), c.slots)

    def test_tables_that_the_catalogue_must_spell_as_the_library_does(self):
        # Overload numbering, setters after getters, the item member before the tail.
        expected = {
            "TabStop": ["ctor_000_TabStop", "ctor_001_TabStop", "call_000_Equals", "get_Position", "get_Alignment",
                        "set_Alignment", "get_Leader", "set_Leader", "get_IsClear"],
            "TabStopCollection": ["call_000_Add", "call_001_Add", "call_000_Equals", "call_000_Clear",
                                  "call_000_GetPositionByIndex", "call_000_GetIndexByPosition",
                                  "call_000_RemoveByPosition", "call_000_RemoveByIndex", "call_000_After",
                                  "call_000_Before", "get_Count", "btp_SqGetItem"],
            "BookmarkCollection": ["call_000_Remove", "call_001_Remove", "call_000_GetByName", "call_000_RemoveAt",
                                   "call_000_Clear", "get_Count", "btp_SqGetItem"],
            "TextWatermarkOptions": ["ctor_000_TextWatermarkOptions", "get_FontFamily", "set_FontFamily",
                                     "get_Color", "set_Color", "get_FontSize", "set_FontSize",
                                     "get_IsSemitrasparent", "set_IsSemitrasparent", "get_Layout", "set_Layout"],
            "FontSubstitutionWarningInfo": ["get_Reason", "get_RequestedFamilyName", "get_RequestedBold",
                                            "get_RequestedItalic", "get_ResolvedFont"],
            "HeaderFooterCollection": ["call_000_LinkToPrevious", "call_001_LinkToPrevious",
                                       "call_000_GetByHeaderFooterType", "call_000_ToArray", "get_HeaderEven",
                                       "get_HeaderPrimary", "get_FooterEven", "get_FooterPrimary", "get_HeaderFirst",
                                       "get_FooterFirst", "btp_SqGetItem"],
            "VariableCollection": ["call_000_GetByName", "call_000_Add", "call_000_Contains", "call_000_IndexOfKey",
                                   "call_000_Remove", "call_000_RemoveAt", "call_000_Clear", "get_Count",
                                   "btp_SqGetItem", "btp_SqSetItem"],
            "CommentCollection": ["btp_SqGetItem"],
            "EditableRangeEnd": ["call_000_Accept", "get_EditableRangeStart", "get_Id", "set_Id", "get_NodeType"],
            "Watermark": ["call_000_SetText", "call_001_SetText", "call_000_SetImage", "call_001_SetImage",
                          "call_000_Remove", "get_Type"],
            "InternableComplexAttr": [],
            "FileCorruptedException": [],
        }
        tail = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]
        for name, members in expected.items():
            with self.subTest(name):
                self.assertEqual(ROOT[name].members(), members + tail)
        page_setup = ROOT["PageSetup"].members()
        self.assertEqual((len(page_setup), page_setup[0], page_setup[-7:-5]),
                         (92, "call_000_ClearFormatting", ["get_TextOrientation", "set_TextOrientation"]))
        self.assertEqual(ROOT["Comment"].members()[:3], ["ctor_000_Comment", "ctor_001_Comment", "call_000_Accept"])
        self.assertEqual(ROOT["Style"].members()[:4], ["call_000_Remove", "call_000_Equals", "call_000_AsTableStyle",
                                                       "get_Name"])


class DependencyTest(unittest.TestCase):
    def assertChained(self, outcome, text):
        self.assertEqual(outcome[0], outcome[1])
        kind, message, cause = outcome[0]
        self.assertEqual((kind, message), ("TypeError", CHAINED))
        self.assertEqual(cause[0], "TypeError")
        self.assertRegex(cause[1], "^" + text + "$")

    def assertOwn(self, outcome, text):
        self.assertEqual(outcome[0], outcome[1])
        kind, message, cause = outcome[0]
        self.assertEqual((kind, cause), ("TypeError", None))
        self.assertRegex(message, "^" + text + "$")

    def test_a_failed_base_stops_its_derived_classes(self):
        cases = [
            ("InternableComplexAttr", "btp_CastAs", ["Border", "TabStopCollection", "Shading"],
             ["BorderCollection", "TabStop", "ParagraphFormat"]),
            ("Style", "get_Styles", ["TableStyle"], ["StyleCollection", "ConditionalStyle"]),
            ("WarningInfo", "get_Description", ["FontSubstitutionWarningInfo"], ["WarningInfoCollection"]),
            ("InlineStory", "get_Font", ["Comment"], ["CommentCollection", "CommentRangeStart", "EditableRange"]),
        ]
        for failing, member, chained, working in cases:
            with self.subTest(failing):
                c = ROOT[failing]
                results, requests = run_child([failing] + chained + working, "%s::%s" % (c.wrapper, member))
                text = binding_text(c, member)
                self.assertOwn(results[failing], text)
                for name in chained:
                    self.assertChained(results[name], text)
                    self.assertEqual(support.asked(requests, ROOT[name]), ROOT[name].members())
                for name in working:
                    self.assertEqual(results[name], [None, None], name)
                # Bound once, up to the member that failed, and never again.
                members = c.members()
                self.assertEqual(support.asked(requests, c), members[:members.index(member) + 1])

    def test_a_failed_interop_enumerable_stops_the_variables(self):
        wrapper = "Ardvel.WrpGen.Interop.SiApiEnumerable"
        results, requests = run_child(["VariableCollection", "Watermark"], "SiApiEnumerable::GetEnumerator")
        self.assertChained(results["VariableCollection"],
                           re.escape("While initializing the host for the '%s (Assembly=%s)' type, an error occurred "
                                     "- Method 'GetEnumerator' not found (error=" % (wrapper, ASSEMBLY))
                           + r"-?[1-9]\d*\)")
        self.assertEqual(results["Watermark"], [None, None])
        self.assertEqual(support.asked(requests, ROOT["VariableCollection"]), ROOT["VariableCollection"].members())

    def test_a_failed_enumerable_stops_its_collection(self):
        wrapper = "Ardvel.WrpGen.Generic.SiApiEnumerable_C38E70EB"
        results, requests = run_child(["BookmarkCollection", "Bookmark", "RevisionCollection"],
                                      "SiApiEnumerable_C38E70EB::GetEnumerator")
        self.assertChained(results["BookmarkCollection"],
                           re.escape("While initializing the host for the '%s (Assembly=%s)' type, an error occurred "
                                     "- Method 'GetEnumerator' not found (error=" % (wrapper, ASSEMBLY))
                           + r"-?[1-9]\d*\)")
        self.assertEqual(results["Bookmark"], [None, None])
        self.assertEqual(results["RevisionCollection"], [None, None])
        self.assertEqual([m for w, m, _ in requests if w == wrapper], ["GetEnumerator"])


if __name__ == "__main__":
    unittest.main()
