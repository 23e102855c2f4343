"""The binding tables of the fonts, layout, lists and framesets classes: each
asks .NET for exactly its members in slot order, once; and the tables whose
spelling the catalogue must get exactly as the library has it."""
import json
import os
import tempfile
import unittest

import api_catalogue
import support

MODULES = ("fonts", "layout", "lists", "framesets")
CLASSES = [c for c in api_catalogue.CLASSES if c.namespace.module in MODULES]
BY_NAME = {c.name: c for c in CLASSES}
TAIL = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]

CHILD = r"""
import importlib, json, sys

def outcome(cls):
    try:
        cls._type_of()
    except BaseException as e:
        return [type(e).__name__, str(e)]
    return None

found = {}
for arg in sys.argv[1:]:
    module, name = arg.split(":")
    found[name] = outcome(getattr(importlib.import_module("ardvel.inkmere." + module), name))
print("RESULT " + json.dumps(found))
"""


class BindOrderTest(unittest.TestCase):
    def test_every_class_asks_for_its_members_in_slot_order(self):
        described = [c for c in CLASSES if not c.partial]
        self.assertEqual(len(described), 32)  # fonts 19, layout 5, lists 6, framesets 2
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "delegates.log")
            script = os.path.join(folder, "child.py")
            with open(script, "w") as f:
                f.write(CHILD)
            args = ["%s:%s" % (c.namespace.module, c.name) for c in described]
            result = support.run_python("import runpy, sys; sys.argv = %r; runpy.run_path(%r)" % (
                ["child"] + args, script), env=support.child_env(INKMERE_STANDIN_LOG=log))
            with open(log) as f:
                requests = [line.rstrip("\n").split("|")[1:3] for line in f]
        lines = [l for l in result.stdout.splitlines() if l.startswith("RESULT ")]
        self.assertEqual((result.returncode, len(lines)), (0, 1), result)
        outcomes = json.loads(lines[0][len("RESULT "):])
        for c in described:
            with self.subTest(c.name):
                self.assertIsNone(outcomes[c.name])
                self.assertEqual([m for w, m in requests if w == c.wrapper_class], c.members())
                self.assertEqual(len(c.members()), c.slots)

    def test_tables_spelled_as_the_library_has_them(self):
        expected = {
            "FontSourceBase": ["call_000_GetAvailableFonts", "call_000_AsFileFontSource", "call_000_AsFolderFontSource",
                               "call_000_AsMemoryFontSource", "call_000_AsStreamFontSource",
                               "call_000_AsSystemFontSource", "get_Type", "get_Priority", "get_WarningCallback",
                               "set_WarningCallback"],
            "SystemFontSource": ["ctor_000_SystemFontSource", "ctor_001_SystemFontSource",
                                 "call_000_GetSystemFontFolders", "get_Type"],
            "FontSettings": ["ctor_000_FontSettings", "call_000_SetFontsSources", "call_001_SetFontsSources",
                             "call_000_SetFontsFolder", "call_000_SetFontsFolders", "call_000_GetFontsSources",
                             "call_000_ResetFontSources", "call_000_SaveSearchCache", "get_FallbackSettings",
                             "get_SubstitutionSettings", "getsa_DefaultInstance"],
            "FontInfoCollection": ["call_000_GetByName", "call_000_Contains", "get_Count", "get_EmbedTrueTypeFonts",
                                   "set_EmbedTrueTypeFonts", "get_EmbedSystemFonts", "set_EmbedSystemFonts",
                                   "get_SaveSubsetFonts", "set_SaveSubsetFonts", "btp_SqGetItem"],
            "FontConfigSubstitutionRule": ["call_000_IsFontConfigAvailable", "call_000_ResetCache", "get_Enabled",
                                           "set_Enabled"],
            "FontInfoSubstitutionRule": [],
            "LayoutEnumerator": ["ctor_000_LayoutEnumerator", "call_000_MoveParent", "call_001_MoveParent",
                                 "call_000_Reset", "call_000_MoveNext", "call_000_MoveNextLogical",
                                 "call_000_MovePrevious", "call_000_MovePreviousLogical", "call_000_MoveFirstChild",
                                 "call_000_MoveLastChild", "call_000_SetCurrent", "get_Type", "get_Rectangle",
                                 "get_Kind", "get_Text", "get_PageIndex", "get_Document"],
            "PageLayoutCallbackArgs": ["get_Event", "get_Document", "get_PageIndex"],
            "List": ["call_000_CompareTo", "call_001_CompareTo", "call_000_Equals", "call_000_HasSameTemplate",
                     "get_ListId", "get_Document", "get_IsMultiLevel", "get_ListLevels", "get_IsRestartAtEachSection",
                     "set_IsRestartAtEachSection", "get_IsListStyleDefinition", "get_IsListStyleReference",
                     "get_Style"],
            "ListLevelCollection": ["get_Count", "btp_SqGetItem", "btp_SqSetItem"],
            "FramesetCollection": ["ctor_000_FramesetCollection", "get_Count", "btp_SqGetItem"],
        }
        for name, members in expected.items():
            with self.subTest(name):
                self.assertEqual(BY_NAME[name].members(), members + TAIL)
        level = BY_NAME["ListLevel"].members()
        self.assertEqual((len(level), level[:5], level[-6]),
                         (36, ["call_000_CreatePictureBullet", "call_000_DeletePictureBullet", "call_000_RemoveTabStop",
                               "call_000_GetEffectiveValue", "call_000_Equals"], "get_ImageData"))
        revision = BY_NAME["RevisionOptions"].members()
        self.assertEqual((len(revision), revision[32:34], revision[-7:-5]),
                         (47, ["get_RevisionBarsWidth", "set_RevisionBarsWidth"],
                          ["get_MeasurementUnit", "set_MeasurementUnit"]))
        self.assertEqual(len(BY_NAME["LayoutOptions"].members()), 23)


if __name__ == "__main__":
    unittest.main()
