"""Readiness of the bound classes when a .NET member cannot be bound: the
failing class raises its binding text at every entry point, on every call;
the classes that depend on it raise the chained "not initialized" error on
top of that text; a failed table is never bound again; classes that do not
depend on it keep working. Each case runs in a child interpreter, since a
failed table stays failed for the life of the process."""
import os
import tempfile
import unittest

import api_catalogue
import support

ROOT = {c.name: c for c in api_catalogue.CLASSES if c.namespace.module == ""}
NODE = ROOT["Node"]
RUN = ROOT["Run"]
ASSEMBLY = "WrpInterop.Ardvel.Inkmere"
NODE_ENUMERABLE = "Ardvel.WrpGen.Generic.SiApiEnumerable_9F81C906"
CHAINED = "one or more refereced type is not initialized"

# Runs each named call twice; prints one JSON line: name -> [outcome, outcome],
# an outcome being null (no error) or [type, text, cause, context, cause is
# context] with cause and context as [type, text] or null.
CHILD = r"""
import ctypes, gc, json
import ardvel.inkmere as m
lib = ctypes.PyDLL(%(interop)r)
lib.standin_live_handles.restype = ctypes.c_int64

def pair(e):
    return None if e is None else [type(e).__name__, str(e)]

def outcome(call):
    try:
        call()
    except BaseException as e:
        return [type(e).__name__, str(e), pair(e.__cause__), pair(e.__context__), e.__cause__ is e.__context__]
    return None

b = m.DocumentBuilder()
b.write("x")
b.move_to_document_start()
calls = {
    "DocumentBuilder": lambda: m.DocumentBuilder().bold,
    "Node()": lambda: m.Node(),
    "Node._type_of": lambda: m.Node._type_of(),
    "Node._cast_to": lambda: m.Node._cast_to(None),
    "Node._is_assignable": lambda: m.Node._is_assignable(None),
    "Node.node_type_to_string": lambda: m.Node.node_type_to_string(m.NodeType.RUN),
    "current_node": lambda: b.current_node.get_text(),
    "as_run": lambda: b.current_node.as_run().text,
    "Inline._type_of": lambda: m.Inline._type_of(),
    "Run()": lambda: m.Run(None),
    "Run._type_of": lambda: m.Run._type_of(),
    "Run._reinterpret_obj": lambda: m.Run._reinterpret_obj(None),
    "CompositeNode._type_of": lambda: m.CompositeNode._type_of(),
    "Document()": lambda: m.Document(),
    "document": lambda: b.document,
    "current_paragraph": lambda: b.current_paragraph,
    "NodeCollection._type_of": lambda: m.NodeCollection._type_of(),
    "NodeList._type_of": lambda: m.NodeList._type_of(),
    "Body._type_of": lambda: m.Body._type_of(),
    "WarningInfo._type_of": lambda: m.WarningInfo._type_of(),
}
results = {}
gc.collect()
before = lib.standin_live_handles()
for name, call in calls.items():
    results[name] = [outcome(call), outcome(call)]
gc.collect()
results["leaked handles"] = lib.standin_live_handles() - before
print("RESULT " + json.dumps(results))
"""


class ReadinessTest(unittest.TestCase):
    def run_child(self, missing):
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "delegates.log")
            result = support.run_python(
                CHILD % {"interop": os.path.join(support.ASSEMBLY_DIR, "inkmere", ASSEMBLY + ".so")},
                env=support.child_env(INKMERE_STANDIN_MISSING=missing, INKMERE_STANDIN_LOG=log))
            results = support.child_result(self, result)
            requests = []
            if os.path.exists(log):
                with open(log) as f:
                    requests = [line.rstrip("\n").split("|") for line in f]
        # Results that could not be wrapped released their handles.
        self.assertEqual(results.pop("leaked handles"), 0)
        return results, requests

    def assertWorks(self, results, names):
        for name in names:
            self.assertEqual(results[name], [None, None], name)

    def assertOwnFailure(self, results, names, text):
        for name in names:
            with self.subTest(name):
                first, second = results[name]
                self.assertEqual(first, second)  # the same error on every call
                kind, message, cause, context, _ = first
                self.assertEqual(kind, "TypeError")
                self.assertRegex(message, "^" + text + "$")
                self.assertIsNone(cause)
                self.assertIsNone(context)

    def assertChained(self, results, names, text):
        for name in names:
            with self.subTest(name):
                first, second = results[name]
                self.assertEqual(first, second)
                kind, message, cause, context, same = first
                self.assertEqual((kind, message), ("TypeError", CHAINED))
                self.assertEqual(cause[0], "TypeError")
                self.assertRegex(cause[1], "^" + text + "$")
                self.assertTrue(same, "__cause__ is __context__")

    def requests_of(self, requests, wrapper):
        return [(member, int(code)) for assembly, cls, member, code in requests if cls == wrapper]

    def test_node_table_failing_at_its_first_or_last_member(self):
        members = NODE.members()
        for failing in (members[0], members[-1]):
            with self.subTest(failing):
                results, requests = self.run_child("%s::%s" % (NODE.wrapper, failing))
                text = support.binding_text(NODE.wrapper_class, failing)
                self.assertOwnFailure(results, ["Node()", "Node._type_of", "Node._cast_to", "Node._is_assignable",
                                                "Node.node_type_to_string", "current_node", "as_run"], text)
                self.assertChained(results, ["Inline._type_of", "Run()", "Run._type_of", "Run._reinterpret_obj",
                                             "CompositeNode._type_of", "Document()", "document", "current_paragraph",
                                             "Body._type_of"], text)
                self.assertWorks(results, ["DocumentBuilder", "NodeCollection._type_of", "NodeList._type_of",
                                           "WarningInfo._type_of"])
                # One pass in slot order up to the failing member, then never again.
                bound = self.requests_of(requests, NODE.wrapper_class)
                upto = members[:members.index(failing) + 1]
                self.assertEqual([m for m, _ in bound], upto)
                self.assertTrue(all(code == 0 for _, code in bound[:-1]), bound)
                self.assertNotEqual(bound[-1][1], 0)

    def test_own_failure_wins_over_a_failed_dependency(self):
        run_member = RUN.members()[-1]
        results, requests = self.run_child("%s::%s,%s::%s" % (NODE.wrapper, NODE.members()[0], RUN.wrapper,
                                                              run_member))
        self.assertOwnFailure(results, ["Run()", "Run._type_of", "Run._reinterpret_obj"],
                              support.binding_text(RUN.wrapper_class, run_member))
        self.assertChained(results, ["Inline._type_of"], support.binding_text(NODE.wrapper_class, NODE.members()[0]))
        self.assertEqual([m for m, _ in self.requests_of(requests, RUN.wrapper_class)], RUN.members())

    def test_failed_node_enumerable(self):
        results, requests = self.run_child("SiApiEnumerable_9F81C906::GetEnumerator")
        text = support.binding_text(NODE_ENUMERABLE, "GetEnumerator")
        self.assertWorks(results, ["DocumentBuilder", "Node._type_of", "Node._cast_to", "Node.node_type_to_string",
                                   "current_node", "as_run", "Inline._type_of", "Run._type_of", "WarningInfo._type_of"])
        self.assertChained(results, ["CompositeNode._type_of", "Document()", "document", "current_paragraph",
                                     "NodeCollection._type_of", "NodeList._type_of", "Body._type_of"], text)
        self.assertEqual([m for m, _ in self.requests_of(requests, NODE_ENUMERABLE)], ["GetEnumerator"])
        # Node's own table is complete.
        self.assertEqual([m for m, _ in self.requests_of(requests, NODE.wrapper_class)], NODE.members())


if __name__ == "__main__":
    unittest.main()
