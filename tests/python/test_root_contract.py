"""The root namespace against the interop assembly's own list of its binding
tables: a run that touches every root type asks for every member of every
table, each table once, in one pass, in slot order; and readiness along the
whole node tree when the base node class or the node enumerable fails."""
import os
import unittest

import support
from test_root_tables import run_child

ROOT_NS = "WrpNs_Ardvel.WrpNs_Inkmere."
CHAINED = "one or more refereced type is not initialized"
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "root_binding_tables.txt")


def read_tables():
    """[(python name, wrapper class, kind, [members])] in the list's order."""
    tables = []
    with open(DATA) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            if line.startswith("  "):
                tables[-1][3].append(line.strip())
            else:
                name, wrapper, kind = line.split()
                tables.append((name, ROOT_NS + wrapper, kind, []))
    return tables


TABLES = read_tables()


def blocks(requests):
    """The root tables' requests as [(wrapper, [members])], one block per run
    of consecutive requests of one class."""
    out = []
    for wrapper, member, _ in requests:
        if not wrapper.startswith(ROOT_NS + "WrpCs_"):
            continue
        if out and out[-1][0] == wrapper:
            out[-1][1].append(member)
        else:
            out.append((wrapper, [member]))
    return out


class ContractTest(unittest.TestCase):
    def test_every_root_table_binds_its_members_once_in_slot_order(self):
        self.assertEqual((len(TABLES), sum(len(t[3]) for t in TABLES)), (148, 2150))
        results, requests = run_child([t[0] for t in TABLES])
        self.assertEqual({n: r for n, r in results.items() if r != [None, None]}, {})
        got = blocks(requests)
        expected = {wrapper: members for _, wrapper, _, members in TABLES}
        # Each table in one pass: one block per wrapper class, none outside the list.
        self.assertEqual(sorted(w for w, _ in got), sorted(expected))
        for wrapper, members in got:
            with self.subTest(wrapper):
                self.assertEqual(members, expected[wrapper])
        self.assertEqual(sum(len(m) for _, m in got), 2150)
        # Every member was bound.
        self.assertEqual([r for r in requests if r[0].startswith(ROOT_NS) and r[2] != "0"], [])


class NodeTreeReadinessTest(unittest.TestCase):
    # Every root type whose readiness leads to the base node class, and every
    # one that leads to the node enumerable (directly or through a base).
    ON_NODE = ["AbsolutePositionTab", "Body", "BookmarkEnd", "BookmarkStart", "Comment", "CommentRangeEnd",
               "CommentRangeStart", "CompositeNode", "Document", "DocumentBase", "EditableRangeEnd",
               "EditableRangeStart", "HeaderFooter", "Inline", "InlineStory", "Paragraph", "Run", "Section",
               "SpecialChar", "Story", "SubDocument"]
    ON_ENUMERABLE = ["Body", "Comment", "CommentCollection", "CompositeNode", "Document", "DocumentBase",
                     "HeaderFooter", "HeaderFooterCollection", "InlineStory", "NodeCollection", "NodeList",
                     "Paragraph", "ParagraphCollection", "Range", "RunCollection", "Section", "SectionCollection",
                     "Story"]

    def check(self, missing, text, chained, own=()):
        names = [t[0] for t in TABLES]
        results, _ = run_child(names, missing)
        for name in names:
            with self.subTest(name):
                first, second = results[name]
                self.assertEqual(first, second)
                if name in own:
                    self.assertEqual(first[0], "TypeError")
                    self.assertRegex(first[1], "^" + text + "$")
                    self.assertIsNone(first[2])
                elif name in chained:
                    self.assertEqual(first[:2], ["TypeError", CHAINED])
                    self.assertEqual(first[2][0], "TypeError")
                    self.assertRegex(first[2][1], "^" + text + "$")
                else:
                    self.assertIsNone(first)

    def test_a_failed_node_table_chains_the_node_tree(self):
        self.assertEqual(len(self.ON_NODE), 21)
        wrapper = ROOT_NS + "WrpCs_Node_5537FA29"
        self.check("WrpCs_Node_5537FA29::btp_IsAssignable", support.binding_text(wrapper, "btp_IsAssignable"),
                   self.ON_NODE, own=["Node"])

    def test_a_failed_node_enumerable_chains_its_users(self):
        self.assertEqual(len(self.ON_ENUMERABLE), 18)
        self.check("SiApiEnumerable_9F81C906::GetEnumerator",
                   support.binding_text("Ardvel.WrpGen.Generic.SiApiEnumerable_9F81C906", "GetEnumerator"),
                   self.ON_ENUMERABLE)


if __name__ == "__main__":
    unittest.main()
