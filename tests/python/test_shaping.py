"""Text shaping over the stand-in: glyphs, clusters and variation
coordinates, a .NET text shaper and factory, a Python factory called by the
basic shaper cache through dispatch entries 84 and 85, and the namespace's
readiness in child interpreters. Every model test ends with the .NET side
back where it started."""
import ctypes
import gc
import unittest

import ardvel.sindle as sindle
from ardvel.inkmere.shaping import (BasicTextShaperCache, Cluster, Direction, FontFeature, Glyph, GlyphFlags, ITextShaper,
                                    ITextShaperFactory, UnicodeScript, VariationAxis, VariationAxisCoordinate)
from ardvel.inkmere._wrpgen import _generic as g
from dispatch_driver import lib
from test_root_model import ModelTest
from test_tables import binding_text, run_child, CHAINED
from test_enumeration_helpers import describe, fields, net_value
import api_catalogue

SHAPING = {c.name: c for c in api_catalogue.CATALOGUE.classes if c.namespace.module == "shaping"}

lib.standin_new_text_shaper.restype = ctypes.c_void_p
lib.standin_new_text_shaper_factory.restype = ctypes.c_void_p
lib.standin_shaper_cache_get.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
                                         ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(ctypes.c_void_p)]
lib.standin_shaper_cache_asks.restype = ctypes.c_int64
lib.standin_shaper_cache_asks.argtypes = [ctypes.c_void_p]
lib.standin_call_text_shaper_without.argtypes = [ctypes.py_object, ctypes.c_int32]


def handle_of(obj):
    # The inline handle right after the object header.
    return ctypes.c_void_p.from_address(id(obj) + 2 * ctypes.sizeof(ctypes.c_void_p)).value


def bound_factory():
    """A factory object bound to a new .NET factory."""
    factory = ITextShaperFactory.__new__(ITextShaperFactory)
    factory._mirvex_handle = sindle.SafeHandle(lib.standin_new_text_shaper_factory())
    return factory


def ask(cache, font_path=None, font_id=None, data=None, face=0):
    """(status, whether a shaper came back) of the cache for one face."""
    out = ctypes.c_void_p()
    status = lib.standin_shaper_cache_get(handle_of(cache), font_path and font_path.encode(),
                                          font_id and font_id.encode(), data, len(data or b""), face,
                                          ctypes.byref(out))
    if out.value:
        sindle.SafeHandle(out.value)  # frees it
    return status, bool(out.value)


class Factory(ITextShaperFactory):
    def __init__(self, answer):
        super().__init__()
        self.answer = answer
        self.calls = []

    def get_text_shaper(self, *args):
        self.calls.append(args)
        return self.answer


class ShapingValuesTest(ModelTest):
    def test_glyphs(self):
        glyph = Glyph(7, 500, 1, -2)
        self.assertEqual((glyph.glyph_index, glyph.advance, glyph.additional_advance, glyph.advance_offset,
                          glyph.ascender_offset), (7, 500, 0, 1, -2))
        self.assertEqual(glyph.get_width(em=1000, font_size=12), 6.0)
        copy = glyph.clone()
        self.assertIs(type(copy), Glyph)
        self.assertEqual(copy.advance, 500)
        with self.assertRaises(OverflowError) as caught:
            Glyph(1, 2, 3, ascender_offset=40000)
        self.assertEqual(str(caught.exception), "value '40000' is out of the INT16 range")
        with self.assertRaises(AttributeError):
            glyph.glyph_index = 3

    def test_clusters(self):
        cluster = Cluster([104, 105], [Glyph(1, 300, 0, 0), Glyph(2, 200, 0, 0)])
        self.assertEqual(list(cluster.codepoints), [104, 105])
        self.assertIs(type(cluster.codepoints), g._ArrayWrapper_1C150A13)
        self.assertEqual(cluster.codepoints_length, 2)
        self.assertEqual([type(x) for x in cluster.glyphs], [Glyph, Glyph])
        self.assertEqual(cluster.get_width(1000, 10), 5.0)
        self.assertEqual(cluster.get_string(), "hi")
        other = Cluster(codepoints=[0x1F600], glyphs=None)
        self.assertEqual(Cluster.get_string(clusters=[cluster, other]), "hi\U0001F600")
        self.assertEqual(Cluster.get_string([]), "")
        with self.assertRaises(TypeError):
            cluster.get_string([cluster])
        self.assertEqual(cluster.deep_clone().get_string(), "hi")
        self.assertEqual(Cluster(None, None).codepoints_length, 0)

    def test_variation_coordinates(self):
        coordinate = VariationAxisCoordinate()
        self.assertEqual((coordinate.axis, coordinate.coordinate), (VariationAxis.WEIGHT, 0.0))
        coordinate.axis = VariationAxis.SLANT
        coordinate.coordinate = 1.5
        self.assertEqual((coordinate.axis, coordinate.coordinate), (VariationAxis.SLANT, 1.5))
        with self.assertRaises(TypeError) as caught:
            coordinate.axis = 2
        self.assertEqual(str(caught.exception), "can't build VariationAxis value from 'int'")
        with self.assertRaises(AttributeError) as caught:
            del coordinate.coordinate
        self.assertEqual(str(caught.exception), "'ardvel.inkmere.shaping.VariationAxisCoordinate' object does not "
                                                "support deletion of 'coordinate' property")
        for args, kwargs in (((1,), {}), ((), {"axis": VariationAxis.SLANT})):
            with self.assertRaises(TypeError):
                VariationAxisCoordinate(*args, **kwargs)


class GlyphFlagsTest(ModelTest):
    def test_the_helpers_pass_bytes(self):
        both = GlyphFlags.UNSAFE_TO_BREAK | GlyphFlags.UNSAFE_TO_CONCAT
        self.assertEqual(both, 3)
        self.assertIs(type(both), GlyphFlags)
        self.assertEqual(describe(both._as_uni_enum()), "Ardvel.Inkmere.Shaping.GlyphFlags=3")
        self.assertEqual(describe(GlyphFlags.SAFE_TO_INSERT_TATWEEL.get_type()), "Type:Ardvel.Inkmere.Shaping.GlyphFlags")
        self.assertEqual(fields(GlyphFlags._cast_to(net_value(GlyphFlags, 5))),
                         (True, 1, GlyphFlags.UNSAFE_TO_BREAK | GlyphFlags.SAFE_TO_INSERT_TATWEEL))
        self.assertEqual(fields(GlyphFlags.UNSAFE_TO_BREAK._cast_as(net_value(GlyphFlags, 2))),
                         (True, 1, GlyphFlags.UNSAFE_TO_CONCAT))
        # Past a byte the value would reach .NET as another set of flags.
        for value in (256, 259):
            with self.assertRaises(OverflowError) as caught:
                GlyphFlags(value)._as_uni_enum()
            self.assertEqual(str(caught.exception), "value '%d' is out of the UINT8 range" % value)
        with self.assertRaises(OverflowError):
            GlyphFlags(256).get_type()


class ShaperTest(ModelTest):
    def test_a_dotnet_factory_and_shaper(self):
        factory = bound_factory()
        shaper = factory.get_text_shaper("font.ttf", 0)
        self.assertIs(type(shaper), ITextShaper)
        self.assertIs(type(factory.get_text_shaper(font_id="f", font_blob=b"\0\1", face_index=1)), ITextShaper)
        with self.assertRaises(TypeError) as caught:
            factory.get_text_shaper("font.ttf")
        self.assertIsInstance(caught.exception.args[0], list)
        self.assertEqual(len(caught.exception.args[0]), 2)
        with shaper as entered:
            self.assertIs(entered, shaper)
            shaped = shaper.shape_text(["ab", "c\U0001F600"], Direction.LTR, UnicodeScript.LATIN,
                                       [FontFeature.KERNING], [VariationAxisCoordinate()])
        self.assertIs(type(shaped), g._ArrayWrapper_5736B8E5)
        self.assertEqual([type(run) for run in shaped], [g._ArrayWrapper_E946AECB] * 2)
        self.assertEqual([[c.get_string() for c in run] for run in shaped], [["a", "b"], ["c", "\U0001F600"]])
        first = shaped[0][0]
        self.assertEqual([(gl.glyph_index, gl.advance) for gl in first.glyphs], [(0, 500)])
        self.assertEqual(Cluster.get_string(shaped[1]), "c\U0001F600")
        self.assertEqual(list(shaper.shape_text(None, Direction.RTL, UnicodeScript.ARABIC, None, None)), [])

    def test_shaper_refusals(self):
        shaper = bound_factory().get_text_shaper("font.ttf", 0)
        with self.assertRaises(TypeError) as caught:
            shaper.shape_text(["a"], 0, UnicodeScript.LATIN, [], [])
        self.assertEqual(str(caught.exception), "can't build Direction value from 'int'")
        with self.assertRaises(TypeError) as caught:
            shaper.shape_text("ab", Direction.LTR, UnicodeScript.LATIN, [], [])
        self.assertEqual(str(caught.exception), "can't build Array value from 'str'")
        with self.assertRaises(TypeError) as caught:
            ITextShaper()
        self.assertEqual(str(caught.exception), "type has no available constructor")
        with self.assertRaises(TypeError) as caught:
            ITextShaper._reinterpret_obj(5)
        self.assertEqual(str(caught.exception),
                         "cannot convert from  'int' to 'ardvel.inkmere.shaping.ITextShaper'")
        self.assertIs(ITextShaper._is_assignable(shaper), True)
        self.assertIs(ITextShaper._is_assignable(Glyph(1, 1, 1, 1)), False)
        self.assertEqual(type(ITextShaper._mirvex_gettpextrabind()).__name__, "SafeHandle")
        with self.assertRaises(TypeError) as caught:
            ITextShaperFactory()
        self.assertEqual(str(caught.exception),
                         "Can't directly instantiate the 'ardvel.inkmere.shaping.ITextShaperFactory' abstract class. "
                         "'ardvel.inkmere.shaping.ITextShaperFactory' must be subclassed.")

    def test_the_factory_interface(self):
        self.assertIs(ITextShaperFactory._mirvex_asserttp(), True)
        self.assertIs(Factory._mirvex_asserttp(), False)
        implementation = Factory(None)
        self.assertEqual(implementation.calls, [])  # its own __init__ ran
        with self.assertRaises(NotImplementedError) as caught:
            implementation.get_type()
        self.assertEqual(str(caught.exception), "get_type method should be implemented in subclasses")
        implementation.__dict__ = {"calls": [1]}
        self.assertEqual(implementation.calls, [1])
        bound = bound_factory()
        with self.assertRaises(AttributeError) as caught:
            bound.__dict__ = {}
        self.assertEqual(str(caught.exception), "the __dict__ attribute is read-only")
        self.assertEqual(type(bound.get_type()).__name__, "Type")
        cast = ITextShaperFactory._cast_as(bound)
        self.assertIs(type(cast.value), ITextShaperFactory)

    def test_the_cache_calls_a_python_factory_per_face(self):
        dotnet = bound_factory().get_text_shaper("font.ttf", 0)
        factory = Factory(dotnet)
        cache = BasicTextShaperCache(factory)
        calls = factory.calls
        del factory  # the cache keeps it
        gc.collect()
        self.assertEqual(ask(cache, font_path="a.ttf"), (1, True))
        self.assertEqual(ask(cache, font_path="a.ttf"), (1, True))
        self.assertEqual(ask(cache, font_id="id", data=b"\0font\xff", face=2), (1, True))
        self.assertEqual(calls, [("a.ttf", 0), ("id", b"\0font\xff", 2)])
        self.assertIs(type(calls[1][1]), bytearray)  # what .NET's byte-array builder makes
        self.assertEqual(lib.standin_shaper_cache_asks(handle_of(cache)), 2)
        with cache:
            pass
        none = BasicTextShaperCache(Factory(None))
        self.assertEqual(ask(none, font_path="b.ttf", face=1), (1, False))
        self.assertEqual(ask(BasicTextShaperCache(bound_factory()), font_path="c.ttf"), (1, True))
        self.assertEqual(ask(BasicTextShaperCache(None), font_path="c.ttf"), (1, False))

    def test_a_factory_that_fails(self):
        with self.assertRaises(TypeError) as caught:
            ask(BasicTextShaperCache(Factory(5)), font_path="a.ttf")
        self.assertEqual(str(caught.exception), "can't build ITextShaper value from 'int'")

        class Lacking(ITextShaperFactory):
            pass

        for kwargs in ({"font_path": "a.ttf"}, {"font_id": "i", "data": b"d"}):
            with self.assertRaises(NotImplementedError) as caught:
                ask(BasicTextShaperCache(Lacking()), **kwargs)
            self.assertEqual(str(caught.exception), "'get_text_shaper' abstract method should be implemented in "
                                                    "subclasses")
        # .NET handing over no font path, id or data without an error fails the entry with one.
        factory = Factory(None)
        for missing, text in ((0, "text"), (1, "text"), (2, "bytes")):
            with self.assertRaises(RuntimeError) as caught:
                lib.standin_call_text_shaper_without(factory, missing)
            self.assertEqual(str(caught.exception), "a %s argument of the callback is missing" % text)
        self.assertEqual(factory.calls, [])
        with self.assertRaises(TypeError) as caught:
            BasicTextShaperCache(object())
        self.assertEqual(str(caught.exception), "can't build ITextShaperFactory value from 'object'")


class ShapingBindingTest(ModelTest.__base__):
    def test_every_table_asks_for_its_members_in_slot_order(self):
        described = [c for c in SHAPING.values() if not c.partial]
        snippets = {c.name: "shaping.%s._type_of()" % c.name for c in described}
        results, requests = run_child(list(snippets.values()))
        for c in described:
            with self.subTest(c.name):
                self.assertEqual(results[snippets[c.name]], [None, None])
                self.assertEqual([m for w, m, _ in requests if w == c.wrapper_class], c.members())
                self.assertEqual(len(c.members()), c.slots)
        self.assertEqual(SHAPING["ITextShaperFactory"].members(),
                         ["call_000_GetTextShaper", "call_001_GetTextShaper", "btp_TypeOf", "btp_CastTo",
                          "btp_CastAs", "btp_IsAssignable", "btp_GetType", "btp_GetTpExtraBind"])
        self.assertEqual(SHAPING["ITextShaper"].members(),
                         ["call_000_ShapeText", "btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable",
                          "btp_GetTpExtraBind"])

    def test_a_cluster_without_glyphs(self):
        cluster = SHAPING["Cluster"]
        snippets = ["shaping.Cluster(None, None)", "shaping.Cluster._cast_to(None)",
                    "shaping.Cluster.get_string(clusters=[])", "shaping.Glyph(1, 1, 1, 1)"]
        results, requests = run_child(snippets, "%s::get_Glyphs" % cluster.wrapper)
        text = binding_text(cluster, "get_Glyphs")
        for snippet in snippets[:3]:
            kind, message, cause = results[snippet][0]
            self.assertEqual((kind, cause), ("TypeError", None))
            self.assertRegex(message, "^" + text + "$")
        self.assertIsNone(results[snippets[3]][0])

    def test_a_failed_disposable_stops_the_two_disposables(self):
        snippets = ["shaping.BasicTextShaperCache(None)", "shaping.ITextShaper._type_of()",
                    "shaping.Cluster(None, None)", "shaping.VariationAxisCoordinate()"]
        results, _ = run_child(snippets, "SiApiDisposable::btp_CastTo")
        for snippet in snippets[:2]:
            kind, message, cause = results[snippet][0]
            self.assertEqual((kind, message, cause[0]), ("TypeError", CHAINED, "TypeError"), snippet)
            self.assertIn("btp_CastTo", cause[1])
        for snippet in snippets[2:]:
            self.assertEqual(results[snippet], [None, None])


if __name__ == "__main__":
    unittest.main()
