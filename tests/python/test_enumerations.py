"""The submodules and the enumerations, compared with the API catalogue they
are generated from: every enumeration is an IntEnum or IntFlag of its
submodule with the catalogue's names, values, order and aliases."""
import ctypes
import enum
import importlib
import os
import pickle
import sys
import unittest

import api_catalogue
import support
from api_catalogue import ENUMS, SUBMODULES, enums_of, full_name

import ardvel.inkmere as inkmere


def resolve(module):
    obj = inkmere
    for part in module.split(".") if module else ():
        obj = getattr(obj, part)
    return obj


class SubmoduleTest(unittest.TestCase):
    def test_the_34_submodules(self):
        self.assertEqual(len(SUBMODULES), 34)
        for name, package, has_path in SUBMODULES:
            full = full_name(name)
            with self.subTest(module=full):
                module = resolve(name)
                self.assertEqual(module.__name__, full)
                self.assertEqual(module.__package__, full_name(package))
                self.assertIs(sys.modules[full], module)
                self.assertIs(importlib.import_module(full), module)
                if has_path:
                    self.assertEqual(module.__path__, [])
                else:
                    self.assertFalse(hasattr(module, "__path__"))
        self.assertEqual([n for n, _, p in SUBMODULES if p], ["drawing"])

    def test_import_statements(self):
        # The import system finds the submodules in sys.modules.
        namespace = {}
        exec("import ardvel.inkmere.drawing.charts\nimport ardvel.inkmere.saving as s", namespace)
        self.assertIs(namespace["s"], inkmere.saving)
        self.assertIs(namespace["ardvel"].inkmere.drawing.charts, inkmere.drawing.charts)
        for module in sorted(set(e.namespace.module for e in ENUMS if e.namespace.module)):
            first = enums_of(module)[0].name
            with self.subTest(module=module):
                exec("from %s import %s as found" % (full_name(module), first), namespace)
                self.assertIs(namespace["found"], getattr(resolve(module), first))


@unittest.skipUnless(ENUMS, "the catalogue has no enumerations yet")
class EnumerationTest(unittest.TestCase):
    def test_every_enumeration_of_the_catalogue(self):
        for e in ENUMS:
            with self.subTest(enum=e.full_name):
                module = resolve(e.namespace.module)
                cls = getattr(module, e.name)
                base = enum.IntFlag if e.flags else enum.IntEnum
                self.assertTrue(issubclass(cls, base))
                if not e.flags:
                    self.assertFalse(issubclass(cls, enum.Flag))
                self.assertEqual((cls.__name__, cls.__qualname__, cls.__module__),
                                 (e.name, e.name, full_name(e.namespace.module)))
                # Names and values in .NET order, aliases included.
                self.assertEqual([(n, int(m)) for n, m in cls.__members__.items()], e.members)
                first = {}
                for name, value in e.members:
                    member = cls[name]
                    self.assertIs(type(member), cls)
                    self.assertIsInstance(member, int)
                    self.assertEqual(member, value)
                    # A repeated value makes the later name an alias of the first.
                    self.assertIs(member, cls[first.setdefault(value, name)])
                    self.assertIs(cls(value), member)
                if not e.flags:  # flag iteration differs between versions
                    self.assertEqual([m.name for m in cls], list(first.values()))

    def test_module_dictionaries_keep_registration_order(self):
        for module in sorted(set(e.namespace.module for e in ENUMS)):
            names = [e.name for e in enums_of(module)]
            with self.subTest(module=full_name(module)):
                found = [k for k in vars(resolve(module)) if k in set(names)]
                self.assertEqual(found, names)

    def test_members_pickle_to_themselves(self):
        for e in ENUMS:
            if not e.members:
                continue
            member = getattr(resolve(e.namespace.module), e.name)[e.members[-1][0]]
            for protocol in (0, pickle.HIGHEST_PROTOCOL):
                with self.subTest(enum=e.full_name, protocol=protocol):
                    self.assertIs(pickle.loads(pickle.dumps(member, protocol)), member)

    def test_helpers(self):
        for e in ENUMS:
            cls = getattr(resolve(e.namespace.module), e.name)
            with self.subTest(enum=e.full_name):
                own = [k for k in vars(cls) if k in ("_cast_from", "_mirvex_asserttp")]
                self.assertEqual(own, ["_cast_from", "_mirvex_asserttp"])
                self.assertIs(cls._mirvex_asserttp(), Ellipsis)
                if e.members:
                    member = cls[e.members[0][0]]
                    self.assertIs(member._mirvex_asserttp(), Ellipsis)
                    self.assertEqual(tuple(member._cast_from(member)), (False, None))
                    self.assertEqual(tuple(cls._cast_from(member, None)), (False, None))
                with self.assertRaises(TypeError):
                    cls._cast_from(42, None)  # needs a member of the class

    def test_a_subclass_is_not_the_class(self):
        empty = [e for e in ENUMS if not e.members]
        if not empty:
            self.skipTest("no enumeration without names")
        cls = getattr(resolve(empty[0].namespace.module), empty[0].name)
        self.assertEqual(len(cls), 0)
        class Sub(cls):
            pass
        self.assertIs(Sub._mirvex_asserttp(), False)
        self.assertIs(cls._mirvex_asserttp(), Ellipsis)


class KnownValuesTest(unittest.TestCase):
    """Values of the library that the catalogue must carry exactly."""

    def enum(self, name):
        module, _, short = name.rpartition(".")
        if not any(e.name == short and e.namespace.module == module for e in ENUMS):
            self.skipTest("%s is not in the catalogue yet" % name)
        return getattr(resolve(module), short)

    def test_values(self):
        cases = (
            ("BorderType", "NONE", -1), ("ProtectionType", "NO_PROTECTION", -1), ("SaveFormat", "PDF", 40),
            ("LoadFormat", "UNKNOWN", 255), ("SaveFormat", "UNKNOWN", 0), ("NodeType", "NULL", 38),
            ("WarningType", "MINOR_FORMATTING_LOSS_CATEGORY", 16711680), ("WarningType", "HINT", 268435456),
            ("StyleIdentifier", "USER", 4094), ("StyleIdentifier", "NIL", 12287),
            ("TextureIndex", "TEXTURE_NIL", 65535), ("NumberStyle", "CUSTOM", 65280),
            ("WatermarkLayout", "DIAGONAL", 315),
        )
        for enum_name, member, value in cases:
            with self.subTest(member="%s.%s" % (enum_name, member)):
                self.assertEqual(self.enum(enum_name)[member], value)

    def test_aliases_order_and_flags(self):
        editor = self.enum("EditorType")
        self.assertIs(editor.DEFAULT, editor.UNSPECIFIED)
        self.assertEqual((len(editor), len(editor.__members__), editor(0).name), (8, 9, "UNSPECIFIED"))
        self.assertEqual([(m.name, int(m)) for m in self.enum("PageVerticalAlignment")],
                         [("BOTTOM", 3), ("CENTER", 1), ("JUSTIFY", 2), ("TOP", 0)])
        html = self.enum("HtmlInsertOptions")
        both = html.USE_BUILDER_FORMATTING | html.PRESERVE_BLOCKS
        self.assertEqual((type(both), int(both), int(html.NONE)), (html, 5, 0))


REFUSING_BASE = """
import enum
real = enum.{base}
class Refuse:
    def __new__(cls, *args, **kwargs):
        raise ValueError("refused " + args[0])
enum.{base} = Refuse
"""

FAILED_IMPORT = """
import sys
try:
    import ardvel.inkmere
    print("OK")
except ImportError as e:
    print("ERR", e)
    print("CAUSE", type(e.__cause__).__name__, e.__cause__)
print("LEFT", sorted(m for m in sys.modules if m.startswith("ardvel.inkmere")))
enum.{base} = real
import ardvel.inkmere
e = ardvel.inkmere{path}
print("AGAIN", e.__module__, e.__name__, e._mirvex_asserttp())
"""


@unittest.skipUnless(ENUMS, "the catalogue has no enumerations yet")
class CreationFailureTest(unittest.TestCase):
    def test_a_refused_class_ends_start_up_with_minus_1013(self):
        for flags in (False, True):
            kind = [e for e in ENUMS if e.flags == flags]
            if not kind:
                continue
            first = kind[0]
            base = "IntFlag" if flags else "IntEnum"
            path = "".join("." + p for p in (first.namespace.module, first.name) if p)
            with self.subTest(base=base):
                code = REFUSING_BASE.format(base=base) + FAILED_IMPORT.format(base=base, path=path)
                result = support.run_python(code)
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(result.stdout.splitlines(), [
                    "ERR Type initialization internal error (-1013) <%s>" % first.full_name,
                    "CAUSE ValueError refused %s" % first.name,
                    "LEFT []",
                    "AGAIN %s %s Ellipsis" % (full_name(first.namespace.module), first.name),
                ], result)



INTEROP = ctypes.PyDLL(os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so"))
INTEROP.standin_new_handle.argtypes, INTEROP.standin_new_handle.restype = [ctypes.c_char_p], ctypes.c_void_p
INTEROP.standin_box_handle.argtypes, INTEROP.standin_box_handle.restype = [ctypes.c_void_p], ctypes.py_object


class UnsetGetterTest(support.HandleCount):
    """An enumeration getter that the .NET side answers without a value of
    its own answers a member of the enumeration, also where 0 is none."""

    def test_every_enumeration_getter_over_an_object_that_holds_nothing(self):
        # A plain .NET object of each class: nothing set, no model behind it.
        index = api_catalogue.catalogue.TypeIndex(api_catalogue.CATALOGUE)
        checked, failures = 0, []
        for c in api_catalogue.CLASSES:
            if c.kind not in ("class", "collection", "settable") or c.partial:
                continue
            for p in c.properties:
                kind = None if p.static or p.kind.is_list or p.kind.is_scalar else index.resolve(p.kind.text, c.namespace)
                if not isinstance(kind, api_catalogue.catalogue.Enum) or not kind.members:
                    continue
                cls = getattr(resolve(c.namespace.module), c.name)
                obj = cls._reinterpret_obj(INTEROP.standin_box_handle(INTEROP.standin_new_handle(c.net_name.encode())))
                try:
                    value = getattr(obj, p.python_name)
                except ValueError as e:
                    failures.append((c.qualified, p.python_name, str(e)))
                    continue
                checked += 1
                if type(value) is not getattr(resolve(kind.namespace.module), kind.name):
                    failures.append((c.qualified, p.python_name, repr(value)))
        self.assertEqual(failures, [])
        self.assertGreater(checked, 300)

    def test_model_objects_without_a_value(self):
        from ardvel.inkmere import drawing, loading
        shadow = drawing.Shape(inkmere.Document(), drawing.ShapeType.RECTANGLE).shadow_format
        self.assertIsInstance(shadow.type, drawing.ShadowType)
        shadow.type = drawing.ShadowType.SHADOW7
        self.assertIs(shadow.type, drawing.ShadowType.SHADOW7)
        preferences = loading.LoadOptions().language_preferences
        self.assertIsInstance(preferences.default_editing_language, loading.EditingLanguage)


if __name__ == "__main__":
    unittest.main()
