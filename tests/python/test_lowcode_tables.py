"""The binding tables of the lowcode types: each asks .NET for exactly its
members in slot order, once; and readiness along the two bases, Processor
for the operations and ProcessorContext for the contexts, each case in a
child interpreter with a member the stand-in lacks."""
import unittest

import api_catalogue
import support

LOWCODE = {c.name: c for c in api_catalogue.CLASSES if c.namespace.module == "lowcode"}
ENUMS = {e.name: e for e in api_catalogue.enums_of("lowcode")}
OPERATIONS = ["Comparer", "Converter", "MailMerger", "Merger", "Replacer", "ReportBuilder", "Splitter", "Watermarker"]
CONTEXTS = ["ComparerContext", "ConverterContext", "MailMergerContext", "MergerContext", "ReplacerContext",
            "ReportBuilderContext", "SignerContext", "SplitterContext", "WatermarkerContext"]
CHAINED = "one or more refereced type is not initialized"
ENUM_MEMBERS = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_AsUniEnum", "btp_CastAs", "btp_IsAssignable",
                "btp_GetType"]

class LowcodeTablesTest(unittest.TestCase):
    def assertFailed(self, outcome, text, chained):
        self.assertEqual(outcome[0], outcome[1])  # kept, never retried
        kind, message, cause = outcome[0]
        self.assertEqual(kind, "TypeError")
        if chained:
            self.assertEqual(message, CHAINED)
            self.assertEqual(cause[0], "TypeError")
            message = cause[1]
        else:
            self.assertIsNone(cause)
        self.assertRegex(message, "^" + text + "$")

    def test_every_type_asks_for_its_members_in_slot_order(self):
        slots = {"Processor": 17, "ProcessorContext": 10, "ConverterContext": 6, "MergerContext": 8,
                 "ComparerContext": 13, "ReplacerContext": 9, "WatermarkerContext": 12, "SignerContext": 10,
                 "SplitterContext": 7, "ReportBuilderContext": 7, "MailMergerContext": 8, "Converter": 25,
                 "Merger": 21, "Comparer": 21, "Splitter": 21, "Replacer": 32, "Watermarker": 34,
                 "ReportBuilder": 41, "MailMerger": 19, "SplitOptions": 10, "ReportBuilderOptions": 11,
                 "MailMergeOptions": 32, "MailMergeDataSource": 6}
        self.assertEqual({n: c.slots for n, c in LOWCODE.items()}, slots)
        results, requests = support.run_type_of("ardvel.inkmere.lowcode", sorted(LOWCODE) + sorted(ENUMS))
        for c in list(LOWCODE.values()) + list(ENUMS.values()):
            with self.subTest(c.name):
                self.assertEqual(results[c.name], [None, None])
                self.assertEqual(support.asked(requests, c), c.members() if c.name in LOWCODE else ENUM_MEMBERS)

    def test_tables_spelt_as_the_library_does(self):
        members = {n: c.members() for n, c in LOWCODE.items()}
        self.assertEqual(members["Processor"][:12], [
            "call_000_FromFile", "call_001_FromFile", "call_000_FromStream", "call_001_FromStream", "call_000_ToFile",
            "call_001_ToFile", "call_002_ToFile", "call_000_ToStream", "call_001_ToStream", "call_000_ToStreams",
            "call_001_ToStreams", "call_000_Execute"])
        # The mixed execute binds first, its nine static forms only.
        self.assertEqual(members["MailMerger"][:10], ["call_%03d_Execute" % k for k in range(9)] +
                         ["call_000_ExecuteToImages"])
        self.assertEqual(members["MailMerger"][13], "call_000_Create")
        self.assertEqual(members["ReportBuilder"][2:32], ["call_%03d_BuildReport" % k for k in range(30)])
        self.assertEqual(members["WatermarkerContext"][:7], [
            "ctor_000_WatermarkerContext", "get_ImageWatermark", "set_ImageWatermark", "get_TextWatermark",
            "set_TextWatermark", "get_ImageWatermarkOptions", "get_TextWatermarkOptions"])
        self.assertEqual(LOWCODE["Merger"].wrapper_class,
                         "WrpNs_Ardvel.WrpNs_Inkmere.WrpNs_LowCode.WrpCs_Merger_6F30097E")

    def test_a_failed_base_chains_its_derived_types(self):
        cases = [("Processor", "call_000_ToStreams", OPERATIONS, CONTEXTS),
                 ("ProcessorContext", "set_FontSettings", CONTEXTS, OPERATIONS)]
        for base, member, derived, others in cases:
            wrapper = LOWCODE[base].wrapper_class
            with self.subTest(base):
                results, requests = support.run_type_of("ardvel.inkmere.lowcode", [base] + derived + others,
                                                       "%s::%s" % (LOWCODE[base].wrapper, member))
                text = support.binding_text(wrapper, member)
                self.assertFailed(results[base], text, chained=False)
                for name in derived:
                    self.assertFailed(results[name], text, chained=True)
                for name in others:
                    self.assertEqual(results[name], [None, None], name)
                asked = support.asked(requests, LOWCODE[base])
                self.assertEqual(asked, LOWCODE[base].members()[:LOWCODE[base].members().index(member) + 1])

    def test_an_own_failure_is_reported_alone(self):
        # The operation's own table first; its base is then never looked at.
        merger, context = LOWCODE["Merger"], LOWCODE["SplitterContext"]
        missing = "%s::call_000_MergeDocs,%s::btp_CastTo,%s::get_SplitOptions" % (
            merger.wrapper, LOWCODE["ProcessorContext"].wrapper, context.wrapper)
        results, requests = support.run_type_of("ardvel.inkmere.lowcode", ["Merger", "SplitterContext", "Converter"], missing)
        self.assertFailed(results["Merger"], support.binding_text(merger.wrapper_class, "call_000_MergeDocs"), False)
        self.assertFailed(results["SplitterContext"], support.binding_text(context.wrapper_class, "get_SplitOptions"),
                          False)
        self.assertEqual(results["Converter"], [None, None])
        self.assertEqual(support.asked(requests, LOWCODE["ProcessorContext"]), [])


if __name__ == "__main__":
    unittest.main()
