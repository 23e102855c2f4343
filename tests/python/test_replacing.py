"""Find and replace: the bind order of the replacing tables, Range.replace
with options (plain, regular expression, match case, whole words) and the
replacing callback (entry 76) with its REPLACE, SKIP and STOP answers and
refusals, the options' overloads and values, and the callback's lifetime."""
import ctypes
import gc
import os
import sys
import unittest

import api_catalogue
import support

import ardvel.inkmere as aw
from ardvel.inkmere import replacing as rp

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
lib = ctypes.PyDLL(INTEROP)
lib.standin_model_python_refs.restype = ctypes.c_int64

CATALOGUE = {c.name: c for c in api_catalogue.CLASSES + api_catalogue.INTERFACES if c.namespace.module == "replacing"}
TAIL = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]
FLAGS = ["Direction", "MatchCase", "FindWholeWordsOnly", "ReplacingCallback", "UseLegacyOrder", "IgnoreDeleted",
         "IgnoreInserted", "IgnoreFields", "IgnoreFieldCodes", "IgnoreFootnotes", "UseSubstitutions", "LegacyMode",
         "IgnoreStructuredDocumentTags", "SmartParagraphBreakReplacement", "IgnoreShapes", "ReplacementFormat",
         "IgnoreOfficeMath"]
BIND_ORDER = {
    "FindReplaceOptions": ["ctor_%03d_FindReplaceOptions" % i for i in range(4)]
                          + ["get_ApplyFont", "get_ApplyParagraphFormat"]
                          + [p + n for n in FLAGS for p in ("get_", "set_")] + TAIL,
    "ReplacingArgs": ["get_MatchNode", "get_MatchEndNode", "get_MatchOffset", "get_Replacement", "set_Replacement",
                      "get_GroupName", "set_GroupName", "get_GroupIndex", "set_GroupIndex"] + TAIL,
    "IReplacingCallback": ["call_000_Replacing", "btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable",
                           "btp_GetType", "btp_GetTpExtraBind"],
}

TOUCH = r"""
import json, sys
from ardvel.inkmere import replacing
print("RESULT " + json.dumps({n: getattr(replacing, n)._type_of() is None for n in sys.argv[1:]}))
"""


def document(text):
    doc = aw.Document()
    aw.DocumentBuilder(doc).write(text)
    return doc


class Answers(rp.IReplacingCallback):
    """Answers from a list in turn, recording what it was shown."""

    def __init__(self, *answers, replacement=None):
        super().__init__()
        self.answers, self.replacement, self.seen = list(answers), replacement, []

    def replacing(self, args):
        self.seen.append((args.match_offset, args.replacement, type(args.match_node).__name__))
        if self.replacement is not None:
            args.replacement = self.replacement
        return self.answers.pop(0) if self.answers else rp.ReplaceAction.REPLACE


class Counted(support.HandleCount):
    """Also holds the model's references to Python objects."""
    def setUp(self):
        super().setUp()
        self.refs = lib.standin_model_python_refs()

    def tearDown(self):
        super().tearDown()
        self.assertEqual(lib.standin_model_python_refs(), self.refs)


class BindOrderTest(unittest.TestCase):
    def test_tables_ask_for_their_members_in_order(self):
        results, requests = support.run_logged(TOUCH, list(BIND_ORDER))
        for name, members in BIND_ORDER.items():
            self.assertEqual(support.asked(requests, CATALOGUE[name]), members, name)
        self.assertEqual((len(BIND_ORDER["FindReplaceOptions"]), len(BIND_ORDER["ReplacingArgs"])), (45, 14))


class ReplaceTest(Counted):
    def test_options_select_what_matches(self):
        cases = [
            # (text, pattern, replacement, regex, match_case, whole words, count, result)
            ("Cat cat scatter", "cat", "dog", False, False, False, 3, "dog dog sdogter"),
            ("Cat cat scatter", "cat", "dog", False, True, False, 2, "Cat dog sdogter"),
            ("Cat cat scatter", "cat", "dog", False, False, True, 2, "dog dog scatter"),
            ("a1 b22 c333", r"[a-z](\d+)", "<$1>", True, True, False, 3, "<1> <22> <333>"),
            ("AB ab", "a(b)", "$1", True, False, False, 2, "B b"),
        ]
        for text, pattern, replacement, regex, case, whole, count, result in cases:
            with self.subTest(pattern=pattern, case=case, whole=whole):
                doc = document(text)
                options = rp.FindReplaceOptions()
                options.match_case, options.find_whole_words_only = case, whole
                replace = doc.range.replace_regex if regex else doc.range.replace
                self.assertEqual(replace(pattern, replacement, options), count)
                self.assertEqual(doc.get_text().rstrip("\r"), result)

    def test_callback_replaces_skips_and_stops(self):
        A = rp.ReplaceAction
        cases = [((A.REPLACE, A.SKIP, A.REPLACE), None, 2, "x-o-x"), ((A.SKIP, A.STOP), None, 0, "o-o-o"),
                 ((), "yy", 3, "yy-yy-yy")]
        for answers, replacement, count, result in cases:
            with self.subTest(answers=repr(answers), replacement=replacement):
                doc = document("o-o-o")
                callback = Answers(*answers, replacement=replacement)
                self.assertEqual(doc.range.replace("o", "x", rp.FindReplaceOptions(callback)), count)
                self.assertEqual(doc.get_text().rstrip("\r"), result)
                self.assertEqual(callback.seen[0], (0, "x", "Node"))

    def test_many_matches_in_one_run(self):
        # Each match is looked for after the previous replacement, in the run's text as it was; a whole word is
        # bounded by the text as replaced so far.
        cases = [
            # (text, pattern, replacement, regex, whole words, count, result)
            ("aaa", "a", "aa", False, False, 3, "aaaaaa"),
            ("aaaaa", "aa", "b", False, False, 2, "bba"),
            ("ab-ab-ab", "ab", "", False, False, 3, "--"),
            (" -a-a ", "-a", "", False, True, 2, "  "),
            (" -a-a ", "-a", "b", False, True, 1, " b-a "),
            (" -a-a ", "-a", ".", False, True, 2, " .. "),
            ("aaa", "^a", "b", True, False, 3, "bbb"),
            ("abxc", "x*", "-", True, False, 1, "ab-c"),
            ("a1b22", r"\d", "$&$&", True, False, 3, "a11b2222"),
        ]
        for text, pattern, replacement, regex, whole, count, result in cases:
            with self.subTest(text=text, pattern=pattern, replacement=replacement, whole=whole):
                options = rp.FindReplaceOptions()
                options.find_whole_words_only = whole
                roads = [(options,)] if regex or whole else [(), (options,)]
                for extra in roads:
                    doc = document(text)
                    replace = doc.range.replace_regex if regex else doc.range.replace
                    self.assertEqual(replace(pattern, replacement, *extra), count)
                    self.assertEqual(doc.get_text().rstrip("\r"), result)

    def test_callback_offsets_follow_the_replacements(self):
        A = rp.ReplaceAction

        class Varying(rp.IReplacingCallback):
            """Replaces with each of its answers in turn (a string), or skips or stops; records the offset, the
            replacement offered and the matched run's text."""

            def __init__(self, answers):
                super().__init__()
                self.answers, self.seen = list(answers), []

            def replacing(self, args):
                self.seen.append((args.match_offset, args.replacement, args.match_node.get_text()))
                answer = self.answers.pop(0) if self.answers else A.REPLACE
                if isinstance(answer, str):
                    args.replacement = answer
                    return A.REPLACE
                return answer

        cases = [
            # (text, pattern, regex, answers, offsets, count, result): offsets in UTF-16 units
            ("o\U0001F600oo-o", "o", False, ["", "xyz", A.SKIP, "\U0001F600\U0001F600"], [0, 2, 5, 7], 3,
             "\U0001F600xyzo-\U0001F600\U0001F600"),
            ("1 22 333 4444", r"\d+", True, [], [0, 4, 9, 15], 4, "<1> <22> <333> <4444>"),
            ("o-o-o", "o", False, ["xx", A.STOP], [0, 3], 1, "xx-o-o"),
        ]
        for text, pattern, regex, answers, offsets, count, result in cases:
            with self.subTest(text=text, answers=repr(answers)):
                doc = document(text)
                callback = Varying(answers)
                options = rp.FindReplaceOptions(callback)
                if regex:
                    self.assertEqual(doc.range.replace_regex(pattern, "<$0>", options), count)
                else:
                    self.assertEqual(doc.range.replace(pattern, "x", options), count)
                self.assertEqual(doc.get_text().rstrip("\r"), result)
                self.assertEqual([offset for offset, _, _ in callback.seen], offsets)
                # The run holds its text until all its matches are answered.
                self.assertEqual({seen for _, _, seen in callback.seen}, {text})
                if regex:
                    self.assertEqual([r for _, r, _ in callback.seen], ["<1>", "<22>", "<333>", "<4444>"])

    def test_refused_answers_fail_the_replace(self):
        class Bad(rp.IReplacingCallback):
            def __init__(self, answer):
                super().__init__()
                self.answer = answer

            def replacing(self, args):
                return self.answer

        class Missing(rp.IReplacingCallback):
            pass

        cases = [(Bad(1), "can't build ReplaceAction value from 'int'"), (Bad(None), "from 'NoneType'"),
                 (Missing(), "'replacing' abstract method should be implemented in subclasses")]
        for callback, expected in cases:
            with self.subTest(expected):
                doc = document("o")
                before = sys.getrefcount(callback)
                with self.assertRaises(RuntimeError) as caught:
                    doc.range.replace("o", "x", rp.FindReplaceOptions(callback))
                self.assertTrue(str(caught.exception).startswith("Proxy error("))
                self.assertIn(expected, str(caught.exception))
                self.assertEqual(doc.get_text(), "o\r")
                del caught
                self.assertEqual(sys.getrefcount(callback), before)


class OptionsTest(Counted):
    def test_overloads(self):
        self.assertIsNone(rp.FindReplaceOptions(None).replacing_callback)
        self.assertEqual(rp.FindReplaceOptions(rp.FindReplaceDirection.BACKWARD).direction,
                         rp.FindReplaceDirection.BACKWARD)
        with self.assertRaises(TypeError) as caught:
            rp.FindReplaceOptions(1)
        texts = caught.exception.args[0]
        self.assertEqual(len(texts), 4)
        self.assertEqual(texts[1:3], ["can't build FindReplaceDirection value from 'int'",
                                      "can't build IReplacingCallback value from 'int'"])

    def test_values(self):
        options = rp.FindReplaceOptions()
        for name, value, text in [("match_case", 1, "can't build bool from 'int'"),
                                  ("direction", 1, "can't build FindReplaceDirection value from 'int'")]:
            with self.subTest(name):
                with self.assertRaises(TypeError) as caught:
                    setattr(options, name, value)
                self.assertEqual(str(caught.exception), text)
        with self.assertRaises(AttributeError):
            del options.match_case

    def test_callback_set_from_a_temporary_reads_back(self):
        options = rp.FindReplaceOptions()
        options.replacing_callback = Answers(rp.ReplaceAction.SKIP)
        gc.collect()
        kept = options.replacing_callback
        self.assertIsInstance(kept, Answers)
        self.assertIs(options.replacing_callback, kept)
        doc = document("o")
        self.assertEqual(doc.range.replace("o", "x", options), 0)
        self.assertEqual(kept.seen, [(0, "x", "Node")])
        options.replacing_callback = None
        self.assertIsNone(options.replacing_callback)


if __name__ == "__main__":
    unittest.main()
