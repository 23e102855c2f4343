"""The generator against its golden output, and the catalogues it refuses.

Run with tools/ on the path (ctest does). To accept a deliberate change of
the output: python3 -B -m bindgen --api tests/bindgen/fixture --out tests/bindgen/expected --unit-weight 20
(and bindgen.standin into tests/bindgen/expected_standin). The small bound
cuts the fixture's package classes into two units that name each other.
"""
import difflib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
FIXTURE = os.path.join(HERE, "fixture")
EXPECTED = os.path.join(HERE, "expected")


EXPECTED_STANDIN = os.path.join(HERE, "expected_standin")


GOLDEN_OPTIONS = {"bindgen": ["--unit-weight", "20"], "bindgen.standin": []}


def run_bindgen(api, out, module="bindgen", options=()):
    env = dict(os.environ, PYTHONPATH=TOOLS, PYTHONDONTWRITEBYTECODE="1")
    where = ["--list"] if out is None else ["--out", out]
    return subprocess.run([sys.executable, "-m", module, "--api", api] + where + list(options), env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)


class GoldenTest(unittest.TestCase):
    def test_fixture_output_is_unchanged(self):
        self.check_golden("bindgen", EXPECTED)

    def test_standin_output_is_unchanged(self):
        # python3 -B -m bindgen.standin --api tests/bindgen/fixture --out tests/bindgen/expected_standin
        self.check_golden("bindgen.standin", EXPECTED_STANDIN)

    def check_golden(self, module, expected_dir):
        out = tempfile.mkdtemp(prefix="bindgen-")
        self.addCleanup(shutil.rmtree, out)
        result = run_bindgen(FIXTURE, out, module, GOLDEN_OPTIONS[module])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(out)), sorted(os.listdir(expected_dir)))
        for name in sorted(os.listdir(expected_dir)):
            with open(os.path.join(expected_dir, name), encoding="utf-8") as f:
                expected = f.read()
            with open(os.path.join(out, name), encoding="utf-8") as f:
                actual = f.read()
            if actual != expected:
                diff = "".join(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                                    "expected/" + name, "generated/" + name))
                self.fail("the generator's output changed:\n" + diff)


class RewriteTest(unittest.TestCase):
    """The build relies on these: --list names exactly the files a run
    writes, a second run leaves unchanged files untouched (so nothing is
    recompiled), and the files of units that no longer exist go away."""

    def test_outputs_follow_the_catalogue(self):
        for module in ("bindgen", "bindgen.standin"):
            with self.subTest(module=module):
                work = tempfile.mkdtemp(prefix="bindgen-")
                self.addCleanup(shutil.rmtree, work)
                api, out = os.path.join(work, "api"), os.path.join(work, "out")
                shutil.copytree(FIXTURE, api)
                options = GOLDEN_OPTIONS[module]
                listed = run_bindgen(api, None, module, options)
                self.assertEqual(listed.returncode, 0, listed.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertEqual(run_bindgen(api, out, module, options).returncode, 0)
                self.assertEqual(sorted(os.listdir(out)), listed.stdout.split())
                # Stamps far in the past: a rewrite would show.
                for name in os.listdir(out):
                    os.utime(os.path.join(out, name), (1000000000, 1000000000))
                with open(os.path.join(out, "notes.txt"), "w") as f:
                    f.write("not the generator's\n")
                self.assertEqual(run_bindgen(api, out, module, options).returncode, 0)
                self.assertEqual([n for n in os.listdir(out) if os.stat(os.path.join(out, n)).st_mtime != 1000000000],
                                 ["notes.txt"])

    def test_an_edit_rewrites_only_what_it_changes(self):
        work = tempfile.mkdtemp(prefix="bindgen-")
        self.addCleanup(shutil.rmtree, work)
        api, out = os.path.join(work, "api"), os.path.join(work, "out")
        shutil.copytree(FIXTURE, api)
        options = GOLDEN_OPTIONS["bindgen"]
        self.assertEqual(run_bindgen(api, out, "bindgen", options).returncode, 0)
        for name in os.listdir(out):
            os.utime(os.path.join(out, name), (1000000000, 1000000000))
        # One member more for the interface, and a new class in a unit of its own. The
        # unit of Document names the interface, but only through its traits header.
        path = os.path.join(api, "root.api")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        text = text.replace("interface IWarningCallback WrpCs_IWarning_0F7060BE 12\n",
                            "class Margin class - WrpCs_Margin_1F2E3D4C 5\n\n"
                            "interface IWarningCallback WrpCs_IWarning_0F7060BE 13\n"
                            "  method Hint (info: Document) -> None dispatch 19\n")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        path = os.path.join(api, "order.api")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("module ardvel.inkmere 1 1 3\n", text)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace("module ardvel.inkmere 1 1 3\n", "module ardvel.inkmere 2 1 3\n  Margin C\n"))
        result = run_bindgen(api, out, "bindgen", options)
        self.assertEqual(result.returncode, 0, result.stderr)
        changed = sorted(n for n in os.listdir(out) if os.stat(os.path.join(out, n)).st_mtime != 1000000000)
        self.assertEqual(changed, ["class_IWarningCallback.h", "class_Margin.h", "classes.h",
                                   "classes_root_IWarningCallback.cpp", "classes_root_Margin.cpp", "names.h", "types.cpp"])


class RefusedCatalogueTest(unittest.TestCase):
    """Each case edits one file of a copy of the fixture; the generator must
    exit non-zero, write nothing, and name what is wrong."""

    CASES = (
        ("root.api", "enum BorderType IntEnum WrpCs_BorderType_0C2B6E11 2",
         "enum BorderType IntEnum WrpCs_BorderType_0C2B6E11 3",
         "enumeration ardvel.inkmere.BorderType lists 2 names, its count says 3"),
        ("order.api", "module ardvel.inkmere 1 1 3", "module ardvel.inkmere 1 1 4",
         "module ardvel.inkmere lists 3 enumerations, its count says 4"),
        ("order.api", "  BorderType E\n", "",
         "enumeration ardvel.inkmere.BorderType is not in the order of module ardvel.inkmere"),
        ("order.api", "  uCv E", "  uCv E\n  Missing E",
         "module ardvel.inkmere.xattr lists enumeration ardvel.inkmere.xattr.Missing, which its namespace"),
        ("drawing.charts.api", "  BAR 2", "  AREA 2", "enumeration ardvel.inkmere.drawing.charts.ChartType names AREA twice"),
        ("shaping.api", "  LEFT_TO_RIGHT 4", "  LEFT_TO_RIGHT 4294967296",
         "enumeration ardvel.inkmere.shaping.Direction: LEFT_TO_RIGHT = 4294967296 is outside 32 bits"),
        ("xattr.api", "namespace xattr", "namespace xattrs", "namespace ardvel.inkmere.xattrs is not a module"),
        ("root.api", "WrpCs_Document_52BF96C5 11", "WrpCs_Document_52BF96C5 12",
         "ardvel.inkmere.Document expands to 11 members, its count says 12"),
        ("root.api", "(stream: Stream, border: BorderType)", "(stream: Stream, border: Bordertype)",
         "ardvel.inkmere.Document uses the kind Bordertype, which names no type of the catalogue"),
        ("root.api", "  prop WarningCallback", "  method Other () -> None\n  method Save () -> None\n  prop WarningCallback",
         "the overloads of Save are not next to each other"),
        ("order.api", "  Document C\n", "", "ardvel.inkmere.Document is not in the order of its module as a class"),
        ("root.api", "  name WarningCallback", "  iter 9F81C906\n  name WarningCallback",
         "ardvel.inkmere.Document iterates the element suffix 9F81C906, which the catalogue does not describe"),
        ("root.api", "  name WarningCallback", "  iter enumerable\n  name WarningCallback",
         "unknown member line 'iter enumerable'"),
        ("_wrpgen._generic.api", "suffix 44444444 Stream E", "suffix 44444444 Stream E X",
         "families are A Ap L Li Lp E Ep It, each once: 'E X'"),
        ("_wrpgen._generic.api", "suffix 44444444 Stream E", "suffix 11111111 Stream E",
         "suffix 11111111 is described twice"),
        ("_wrpgen._generic.api", "suffix 44444444 Stream E", "suffix 44444444 Stream It",
         "suffix 44444444 has Ep or It without E"),
        ("_wrpgen._generic.api", "suffix 55555555 drawing.charts.Chart E", "suffix 55555555 charts.Chart E",
         "the element of suffix 55555555 names no type of the catalogue"),
        ("drawing.charts.api", "-> IEnumerable[str]:33333333", "-> IEnumerable[str]:44444444",
         "IEnumerable[str]:44444444: no It type exists for the suffix"),
        ("drawing.charts.api", "Names IEnumerable[str]:33333333", "Names IEnumerable[Stream]:44444444",
         "IEnumerable[Stream]:44444444: no enumerable converter exists for the suffix"),
        ("_wrpgen._generic.api", "value RectangleF WrpQr_Rectangl_7A8BAB0F", "value RectangleF WrpQr_Rectangle_7A8BAB0F",
         "the class of RectangleF is named after its first eight characters, not Rectangle"),
        ("_wrpgen._generic.api", "value RectangleF WrpQr_Rectangl_7A8BAB0F", "value Color WrpQr_Color_0000000A",
         "Color is described twice"),
        ("root.api", "  name WarningCallback", "  iter 88888888\n  deps table:SiApiEnumerable_AAAAAAAA\n  name WarningCallback",
         "depends on the generic class SiApiEnumerable_AAAAAAAA, which the suffix entries do not give"),
        ("root.api", "-> BorderType dispatch 41", "-> timedelta dispatch 41", "timedelta names no type of the catalogue"),
        ("shaping.api", "WrpCs_GlyphFlags_0F0E0D0C 2", "WrpCs_GlyphFlags_0F0E0D0C 2 short",
         "expected 'enum <Name> <IntEnum|IntFlag> <wrapper> <count> [byte]'"),
        ("root.api", "  prop WarningCallback", "  static Load (file_name: str) -> Document\n  method Load () -> Document\n"
         "  method Load (stream: Stream) -> Document\n  prop WarningCallback",
         "a mixed method has one static and one instance overload"),
        ("shaping.api", "  inherit Go", "  inherit Walk", "'inherit Walk' follows the static overloads of that method"),
        ("shaping.api", "  method Go () -> None", "  method Stop () -> None",
         "no base class of Walk has an instance method Go"),
    )

    # Abstract properties of an interface: a writable one names both entries;
    # a class has none.
    CASES += (
        ("root.api", "-> BorderType dispatch 41", "-> BorderType dispatch 41\n  property Level int rw dispatch 42",
         "expected 'property <NetName> <kind> [rw] dispatch <get entry> [<set entry>]'"),
        ("root.api", "-> BorderType dispatch 41", "-> BorderType dispatch 41\n  property Level int dispatch 42 43",
         "expected 'property <NetName> <kind> [rw] dispatch <get entry> [<set entry>]'"),
        ("root.api", "  name WarningCallback", "  property Level int dispatch 42\n  name WarningCallback",
         "unknown member line 'property Level int dispatch 42'"),
    )

    def test_refused(self):
        for name, old, new, message in self.CASES:
            with self.subTest(message=message):
                work = tempfile.mkdtemp(prefix="bindgen-")
                self.addCleanup(shutil.rmtree, work)
                api = os.path.join(work, "api")
                shutil.copytree(FIXTURE, api)
                path = os.path.join(api, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                self.assertIn(old, text)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text.replace(old, new, 1))
                out = os.path.join(work, "out")
                result = run_bindgen(api, out)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertTrue(result.stderr.startswith("bindgen: catalogue refused:"), result.stderr)
                self.assertFalse(os.path.exists(out))


class CompactLinesTest(unittest.TestCase):
    """kind, props and propkind lines expand to what the long lines say."""

    def read(self, text):
        sys.path.insert(0, TOOLS)
        self.addCleanup(sys.path.remove, TOOLS)
        from bindgen import catalogue
        work = tempfile.mkdtemp(prefix="bindgen-")
        self.addCleanup(shutil.rmtree, work)
        path = os.path.join(work, "fields.api")
        with open(path, "w", encoding="utf-8") as f:
            f.write("namespace fields WrpNs_Fields\n" + text)
        return catalogue, path

    def test_a_kind_line_expands_to_a_class_entry(self):
        catalogue, path = self.read(
            "propkind str Address Location\npropkind bool IsBold\n"
            "class Field class - WrpCs_Field_00000001 5\n"
            "kind FieldHyperlink Field 09C17E28 14\n  method Evaluate () -> bool\n"
            "  props Address IsBold:ro\n  props Location:bool Target:str\n  name Target the_target\n")
        ns = catalogue.read_namespace(path)
        kind = ns.classes[1]
        self.assertEqual((kind.kind, kind.base, kind.wrapper, kind.deps), ("class", "Field",
                                                                          "WrpCs_FieldHyp_09C17E28", [("state", "Field")]))
        self.assertEqual(kind.members(), ["ctor_000_FieldHyperlink", "call_000_Evaluate", "get_Address", "set_Address",
                                          "get_IsBold", "get_Location", "set_Location", "get_Target", "set_Target",
                                          "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs",
                                          "btp_IsAssignable"])
        self.assertEqual([(p.python_name, p.kind.text, p.writable) for p in kind.properties],
                         [("address", "str", True), ("is_bold", "bool", False), ("location", "bool", True),
                          ("the_target", "str", True)])
        self.assertEqual([len(o.params) for o in kind.ctors], [0])

    def test_refused_compact_lines(self):
        for text, message in (
                ("class A class - WrpCs_A_00000001 7\n  props Address\n", "props names Address, which no propkind"),
                ("propkind str A\npropkind bool A\n", "propkind names A twice"),
                ("kind A Field 1234 6\n", "expected 'kind <Name> <Base> <8 hexadecimal digits> <slots>'"),
                ("class A class - WrpCs_A_00000001 7\n  props address\n", "a props entry is <NetName>")):
            with self.subTest(message=message):
                catalogue, path = self.read(text)
                with self.assertRaises(catalogue.CatalogueError) as caught:
                    catalogue.read_namespace(path)
                self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
