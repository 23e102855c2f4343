"""Shapes over the stand-in's document model: shapes and group shapes as
nodes, their geometry and refused values, fills and gradient stops, image
data from files, streams and bytes, text boxes with their links, and the
collections' index rules. Every test ends with the .NET side back where it
started."""
import ctypes
import io
import os
import pathlib
import sys
import tempfile
import unittest
import uuid

import support

from ardvel.inkmere import Document, DocumentBuilder, Node, NodeType, Paragraph, Run
from ardvel.inkmere import drawing as d
from test_root_model import INDEX_RANGE, INTEROP, ModelTest, last_member, proxy

LIB = ctypes.PyDLL(INTEROP)
for _name, _args, _result in (("standin_new_handle", [ctypes.c_char_p], ctypes.c_void_p),
                              ("standin_set_hash", [ctypes.c_void_p, ctypes.c_int32], ctypes.c_int),
                              ("standin_object_hash", [ctypes.c_void_p], ctypes.c_int32),
                              ("standin_ref_to_imported_type", [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int,
                                                                ctypes.c_void_p], ctypes.py_object)):
    getattr(LIB, _name).argtypes, getattr(LIB, _name).restype = _args, _result


PNG = support.tiny_png(4, 3)


def color(hash_mark):
    """A .NET colour marked by its hash: the stand-in's colours carry no value."""
    handle = LIB.standin_new_handle(b"System.Drawing.Color")
    LIB.standin_set_hash(handle, hash_mark)
    return LIB.standin_ref_to_imported_type(b"ardvel.pravik", b"Color", 0, handle)


def mark(value):
    return LIB.standin_object_hash(value._handle)


class ShapeNodeTest(ModelTest):
    def test_shapes_are_nodes_of_the_document(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        builder.write("Before ")
        rectangle = builder.insert_shape(d.ShapeType.RECTANGLE, 100, 50.5)
        image = builder.insert_image(PNG)
        loose = d.Shape(doc, d.ShapeType.ELLIPSE)
        self.assertIsNone(loose.parent_node)
        doc.first_section.body.first_paragraph.append_child(loose)
        shapes = doc.get_child_nodes(NodeType.SHAPE, True)
        self.assertEqual(shapes.count, 3)
        self.assertEqual([n.as_shape().shape_type for n in shapes],
                         [d.ShapeType.RECTANGLE, d.ShapeType.IMAGE, d.ShapeType.ELLIPSE])
        self.assertEqual((rectangle.width, rectangle.height, rectangle.node_type), (100.0, 50.5, NodeType.SHAPE))
        self.assertEqual(rectangle.parent_paragraph, doc.first_section.body.first_paragraph)
        self.assertTrue(rectangle.is_inline and rectangle.is_top_level and image.is_image)
        self.assertFalse(rectangle.is_image or rectangle.is_group)
        # The image takes its size in points from its header, at 96 dpi.
        self.assertEqual((image.width, image.height), (3.0, 2.25))
        self.assertTrue(image.has_image)
        del shapes, rectangle, image, loose

    def test_positioned_shape_keeps_geometry_wrap_and_names(self):
        builder = DocumentBuilder()
        shape = builder.insert_shape(d.ShapeType.TEXT_BOX, d.RelativeHorizontalPosition.PAGE, 10.0,
                                     d.RelativeVerticalPosition.MARGIN, 20.0, 30.0, 40.0, d.WrapType.SQUARE)
        self.assertEqual((shape.left, shape.top, shape.width, shape.height, shape.right, shape.bottom),
                         (10.0, 20.0, 30.0, 40.0, 40.0, 60.0))
        self.assertEqual((shape.wrap_type, shape.relative_horizontal_position, shape.relative_vertical_position),
                         (d.WrapType.SQUARE, d.RelativeHorizontalPosition.PAGE, d.RelativeVerticalPosition.MARGIN))
        self.assertFalse(shape.is_inline)
        shape.name, shape.title, shape.href, shape.alternative_text = "Box", "A box", "https://x.test/", None
        shape.z_order, shape.rotation, shape.is_decorative = 3, 45.0, True
        shape.flip_orientation = d.FlipOrientation.HORIZONTAL | d.FlipOrientation.VERTICAL
        self.assertEqual((shape.name, shape.title, shape.href, shape.alternative_text),
                         ("Box", "A box", "https://x.test/", None))
        self.assertEqual((shape.z_order, shape.rotation, shape.is_decorative), (3, 45.0, True))
        self.assertIs(shape.flip_orientation, d.FlipOrientation.BOTH)
        self.assertEqual(list(d.FlipOrientation.__members__), ["NONE", "HORIZONTAL", "VERTICAL", "BOTH"])

    def test_construction(self):
        doc = Document()
        shape = d.Shape(doc, d.ShapeType.OLE_OBJECT)
        self.assertIs(shape.shape_type, d.ShapeType.OLE_OBJECT)
        self.assertIs(shape.shape_type, d.ShapeType.MIN_VALUE)
        # Made on its own, a shape is of the older markup; the builder's are not.
        self.assertIs(shape.markup_language, d.ShapeMarkupLanguage.VML)
        self.assertIs(DocumentBuilder(doc).insert_shape(d.ShapeType.RECTANGLE, 1, 1).markup_language,
                      d.ShapeMarkupLanguage.DML)
        self.assertIs(type(d.GroupShape(doc)), d.GroupShape)
        with self.assertRaises(TypeError) as caught:
            d.Shape(doc, 1)
        self.assertEqual(str(caught.exception), "can't build ShapeType value from 'int'")
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
            d.Shape(None, d.ShapeType.RECTANGLE)
        for cls in (d.ShapeBase, d.Fill, d.ImageData, d.TextBox, d.GradientStopCollection):
            with self.subTest(cls.__name__), self.assertRaises(TypeError) as caught:
                cls()
            self.assertEqual(str(caught.exception), "type has no available constructor")

    def test_markup_language_crosses_as_an_unsigned_byte(self):
        from test_enumeration_helpers import describe, net_value
        cls = d.ShapeMarkupLanguage
        for value, member in ((0, cls.DML), (1, cls.VML)):
            with self.subTest(value=value):
                self.assertIs(cls._reinterpret_obj(net_value(cls, value, bound=False)), member)
                for cast in (cls._cast_to, cls._cast_as):
                    result = cast(net_value(cls, value))
                    self.assertEqual((result.success, result.value), (True, member))
                self.assertEqual(describe(member._as_uni_enum()), "Ardvel.Inkmere.Drawing.ShapeMarkupLanguage=%d"
                                 % value)

    def test_group_children_iterate_as_nodes(self):
        doc = Document()
        group = d.GroupShape(doc)
        first, second = d.Shape(doc, d.ShapeType.RECTANGLE), d.Shape(doc, d.ShapeType.ELLIPSE)
        group.append_child(first)
        group.append_child(second)
        self.assertEqual([type(n) for n in group], [Node, Node])
        self.assertEqual([n.as_shape().shape_type for n in group], [d.ShapeType.RECTANGLE, d.ShapeType.ELLIPSE])
        self.assertIs(group.shape_type, d.ShapeType.GROUP)
        self.assertEqual((group.node_type, group.is_group, first.is_top_level), (NodeType.GROUP_SHAPE, True, False))
        del first, second

    def test_refused_property_values(self):
        shape = d.Shape(Document(), d.ShapeType.RECTANGLE)
        shape.width = 7  # an int passes
        self.assertEqual(shape.width, 7.0)
        cases = [
            ("width", None, "numeric argument expected, got 'NoneType'"),
            ("z_order", 1.5, "integer argument expected, got 'float'"),
            ("is_decorative", 1, "can't build bool from 'int'"),
            ("wrap_type", 3, "can't build WrapType value from 'int'"),
            ("bounds", None, "can't build RectangleF value from 'NoneType'"),
            ("flip_orientation", 1, "can't build FlipOrientation value from 'int'"),
        ]
        for name, value, message in cases:
            with self.subTest(name), self.assertRaises(TypeError) as caught:
                setattr(shape, name, value)
            self.assertEqual(str(caught.exception), message)
        with self.assertRaises(OverflowError):
            shape.z_order = 2 ** 31
        self.assertEqual(shape.z_order, 0)
        with self.assertRaises(AttributeError) as caught:
            del shape.name
        self.assertEqual(str(caught.exception),
                         "'ardvel.inkmere.drawing.Shape' object does not support deletion of 'name' property")
        with self.assertRaises(AttributeError):
            shape.right = 1.0

    def test_object_getters_make_new_wrappers_of_the_declared_class(self):
        shape = d.Shape(Document(), d.ShapeType.RECTANGLE)
        for name, cls in (("fill", d.Fill), ("shadow_format", d.ShadowFormat), ("glow", d.GlowFormat),
                          ("reflection", d.ReflectionFormat), ("soft_edge", d.SoftEdgeFormat), ("stroke", d.Stroke),
                          ("text_box", d.TextBox), ("text_path", d.TextPath), ("image_data", d.ImageData),
                          ("adjustments", d.AdjustmentCollection), ("signature_line", d.SignatureLine),
                          ("horizontal_rule_format", d.HorizontalRuleFormat)):
            with self.subTest(name):
                first, second = getattr(shape, name), getattr(shape, name)
                self.assertIs(type(first), cls)
                self.assertIsNot(first, second)
        self.assertIsNone(shape.ole_format)  # not an OLE object
        self.assertIsNone(shape.chart)

    def test_null_self_is_refused_by_net(self):
        for cls, name in ((d.Shape, "width"), (d.Fill, "fill_type"), (d.TextBox, "next")):
            with self.subTest(cls.__name__), self.assertRaisesRegex(RuntimeError, proxy("System.NullReferenceException")):
                getattr(cls.__new__(cls), name)
        with self.assertRaisesRegex(RuntimeError, proxy("System.NullReferenceException")):
            d.Fill.__new__(d.Fill).solid()


class FillTest(ModelTest):
    def setUp(self):
        super().setUp()
        self.shape = d.Shape(Document(), d.ShapeType.RECTANGLE)
        self.fill = self.shape.fill

    def tearDown(self):
        del self.shape, self.fill
        super().tearDown()

    def test_kinds_and_colours_read_back(self):
        fill = self.fill
        self.assertIs(fill.fill_type, d.FillType.SOLID)
        fill.solid(color(0x112233))
        self.assertEqual((mark(fill.color), mark(fill.fore_color), mark(self.shape.fill_color)),
                         (0x112233,) * 3)
        fill.patterned(d.PatternType.CROSS, color(0x1), color(0x2))
        self.assertEqual((fill.fill_type, fill.pattern), (d.FillType.PATTERNED, d.PatternType.CROSS))
        self.assertEqual(mark(fill.back_color), 0x2)
        fill.preset_textured(d.PresetTexture.CANVAS)
        self.assertEqual((fill.fill_type, fill.preset_texture), (d.FillType.TEXTURED, d.PresetTexture.CANVAS))
        fill.one_color_gradient(color(0xFF), d.GradientStyle.VERTICAL, d.GradientVariant.VARIANT2, 0.5)
        self.assertEqual((fill.fill_type, fill.gradient_style, fill.gradient_variant),
                         (d.FillType.GRADIENT, d.GradientStyle.VERTICAL, d.GradientVariant.VARIANT2))
        fill.two_color_gradient(color(0x10), color(0x20), d.GradientStyle.HORIZONTAL,
                                d.GradientVariant.VARIANT1)
        self.assertEqual([mark(s.color) for s in fill.gradient_stops], [0x10, 0x20])
        self.assertEqual([s.position for s in fill.gradient_stops], [0.0, 1.0])
        fill.solid()
        self.assertEqual(last_member(), "Fill::call_000_Solid")
        self.assertIs(fill.fill_type, d.FillType.SOLID)

    def test_overloads(self):
        with self.assertRaises(TypeError) as caught:
            self.fill.solid(None)
        self.assertEqual(caught.exception.args[0], [support.parser_message([], (None,)),
                                                    "can't build Color value from 'NoneType'"])
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "image.png")
            with open(path, "wb") as f:
                f.write(PNG)
            stream = io.BytesIO(PNG)
            for arg, overload in ((path, 0), (stream, 1), (PNG, 2)):
                with self.subTest(overload=overload):
                    self.fill.set_image(arg)
                    self.assertEqual(last_member(), "Fill::call_%03d_SetImage" % overload)
                    self.assertEqual(bytes(self.fill.image_bytes), PNG)
                    self.assertIs(self.fill.fill_type, d.FillType.PICTURE)
            self.assertEqual(stream.tell(), len(PNG))  # read whole during the call
            with self.assertRaises(TypeError) as caught:
                self.fill.set_image(pathlib.Path(path))
            self.assertEqual(caught.exception.args[0], ["can't build String from 'PosixPath'",
                                                        "can't build Stream from 'PosixPath'",
                                                        "can't build byte[] from 'PosixPath'"])

    def test_gradient_stops(self):
        stops = self.fill.gradient_stops
        first = stops.add(d.GradientStop(color(0x1), 0.0))
        self.assertIs(type(first), d.GradientStop)
        stops.add(d.GradientStop(color(0x3), 1.0, 0.25))
        stops.insert(1, d.GradientStop(color=color(0x2), position=0.5, transparency=0.0))
        self.assertEqual(stops.count, 3)
        self.assertEqual([s.position for s in stops], [0.0, 0.5, 1.0])
        self.assertEqual(stops[2].transparency, 0.25)
        stops[0] = d.GradientStop(color(0x9), 0.1)
        self.assertEqual(stops[0].position, 0.1)
        self.assertEqual(stops.remove_at(1).position, 0.5)
        self.assertTrue(stops.remove(stops[0]))
        self.assertEqual([s.position for s in stops], [1.0])
        stops[0].remove()
        self.assertEqual(stops.count, 0)
        with self.assertRaises(TypeError) as caught:
            d.GradientStop(None, 0.5)
        self.assertEqual(len(caught.exception.args[0]), 2)
        # A None stop reaches .NET, which refuses it; nothing is stored.
        for call in (lambda: stops.add(None), lambda: stops.insert(0, None)):
            with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
                call()
        self.assertEqual(stops.count, 0)
        del first

    def test_gradient_stop_collection_indexing(self):
        stops = self.fill.gradient_stops
        stops.add(d.GradientStop(color(0x1), 0.0))
        self.assertIs(type(stops[0]), d.GradientStop)
        for index in (2 ** 31, -2 ** 31 - 1):
            with self.subTest(index=index):
                for access in (lambda: stops[index], lambda: stops.__setitem__(index, None)):
                    with self.assertRaises(OverflowError) as caught:
                        access()
                    self.assertEqual(str(caught.exception), INDEX_RANGE.replace("%zi", str(index)))
        for index in (-1, -2 ** 31, 1):  # sent on to .NET, which answers status 2
            with self.subTest(index=index), self.assertRaises(IndexError) as caught:
                stops[index]
            self.assertEqual(str(caught.exception), "list index out of range")
            self.assertEqual(last_member(), "GradientStopCollection::btp_SqGetItem")
        with self.assertRaises(IndexError):
            stops[5] = d.GradientStop(color(0x1), 0.0)
        last = last_member()
        with self.assertRaises(TypeError) as caught:
            del stops[0]
        self.assertEqual(str(caught.exception), "'ardvel.inkmere.drawing.GradientStopCollection' object does not "
                                                "support item deletion")
        self.assertEqual(last_member(), last)  # no .NET call
        with self.assertRaises(TypeError) as caught:
            stops[0] = 5
        self.assertEqual(str(caught.exception), "can't build GradientStop value from 'int'")
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
            stops[0] = None
        with self.assertRaises(TypeError):
            len(stops)


class ImageDataTest(ModelTest):
    def test_set_image_keeps_the_bytes(self):
        shape = DocumentBuilder().insert_shape(d.ShapeType.RECTANGLE, 10, 10)
        data = shape.image_data
        self.assertFalse(data.has_image)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "image.png")
            with open(path, "wb") as f:
                f.write(PNG)
            stream = io.BytesIO(PNG)
            for arg, member in ((stream, "call_000_SetImage"), (path, "call_001_SetImage")):
                with self.subTest(member):
                    data.image_bytes = None
                    data.set_image(arg)
                    self.assertEqual(last_member(), "ImageData::" + member)
                    self.assertEqual((bytes(data.image_bytes), bytes(data.to_byte_array())), (PNG, PNG))
                    self.assertTrue(data.has_image and shape.has_image)
                    self.assertIs(data.image_type, d.ImageType.PNG)
            self.assertEqual(stream.tell(), len(PNG))
            stream.close()  # not touched after the call
            size = data.image_size
            self.assertEqual((size.width_pixels, size.height_pixels, size.horizontal_resolution), (4, 3, 96.0))
            self.assertEqual((size.width_points, size.height_points), (3.0, 2.25))
            out = os.path.join(folder, "out.png")
            data.save(file_name=out)
            self.assertEqual(last_member(), "ImageData::call_001_Save")
            with open(out, "rb") as f:
                self.assertEqual(f.read(), PNG)
        target = io.BytesIO()
        data.save(target)
        self.assertEqual(target.getvalue(), PNG)
        copy = data.to_stream()
        self.assertEqual(copy.read(), PNG)
        copy.close()
        data.image_bytes = bytearray(b"GIF89a\x05\x00\x07\x00")
        self.assertEqual((data.image_type, data.image_size.width_pixels, data.image_size.height_pixels),
                         (d.ImageType.GIF, 5, 7))
        del shape, data, size, copy

    def test_a_lent_stream_is_left_alone_after_the_call(self):
        class Counting(io.BytesIO):
            calls = 0

            def readinto(self, b):
                Counting.calls += 1
                return super().readinto(b)

        stream = Counting(PNG)
        refs = sys.getrefcount(stream)
        data = d.Shape(Document(), d.ShapeType.IMAGE).image_data
        data.set_image(stream)
        calls = Counting.calls
        self.assertGreater(calls, 0)
        self.assertEqual(sys.getrefcount(stream), refs)  # not kept
        stream.seek(0)
        stream.truncate()
        self.assertEqual((bytes(data.image_bytes), data.image_size.width_pixels), (PNG, 4))
        data.save(io.BytesIO())
        self.assertEqual(Counting.calls, calls)
        del data

    def test_save_overloads_and_image_size(self):
        data = d.Shape(Document(), d.ShapeType.IMAGE).image_data
        with self.assertRaises(TypeError) as caught:
            data.save(5)
        self.assertEqual(caught.exception.args[0], ["can't build Stream from 'int'", "can't build String from 'int'"])
        for call in (data.set_image, data.save):  # None takes the stream overload: a null stream
            with self.subTest(call.__name__), self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentNullException")):
                call(None)
            self.assertTrue(last_member().endswith("call_000_" + ("SetImage" if call == data.set_image else "Save")))
        with self.assertRaises(TypeError) as caught:
            d.ImageSize(1)
        self.assertEqual(len(caught.exception.args[0]), 2)
        size = d.ImageSize(100, 50, 144.0, 72.0)
        self.assertEqual((size.width_pixels, size.height_pixels, size.width_points, size.height_points),
                         (100, 50, 50.0, 50.0))
        self.assertEqual(d.ImageSize(100, 50).horizontal_resolution, 96.0)
        del data


class OleFormatTest(ModelTest):
    def test_overloads_and_neutral_answers(self):
        ole = d.Shape(Document(), d.ShapeType.OLE_OBJECT).ole_format
        self.assertIs(type(ole), d.OleFormat)
        with self.assertRaises(TypeError) as caught:
            ole.save(5)
        self.assertEqual(caught.exception.args[0], ["can't build Stream from 'int'", "can't build String from 'int'"])
        with tempfile.TemporaryDirectory() as folder:
            ole.save(file_name=os.path.join(folder, "ole.bin"))
            self.assertEqual(last_member(), "OleFormat::call_001_Save")
        self.assertIsNone(ole.get_ole_entry("Contents"))  # a zeroed out-record: no stream
        with self.assertRaises(TypeError) as caught:
            ole.get_ole_entry(5)
        self.assertEqual(str(caught.exception), "can't build String from 'int'")
        ole.prog_id = "Package"
        self.assertEqual(ole.prog_id, "Package")
        with self.assertRaises(AttributeError) as caught:
            del ole.prog_id
        self.assertEqual(str(caught.exception),
                         "'ardvel.inkmere.drawing.OleFormat' object does not support deletion of 'prog_id' property")
        self.assertEqual(bytes(ole.get_raw_data()), b"")
        del ole


class TextBoxTest(ModelTest):
    def test_text_box_holds_paragraphs(self):
        doc = Document()
        shape = DocumentBuilder(doc).insert_shape(d.ShapeType.TEXT_BOX, 100, 40)
        paragraph = Paragraph(doc)
        paragraph.append_child(Run(doc, "Inside"))
        shape.append_child(paragraph)
        self.assertEqual(shape.get_text(), "Inside\r")
        self.assertEqual(shape.first_paragraph.get_text(), "Inside\r")
        self.assertEqual(shape.last_paragraph, shape.first_paragraph)
        self.assertIs(type(shape.text_box.parent), d.Shape)
        self.assertEqual(shape.text_box.parent, shape)
        del shape, paragraph

    def test_links(self):
        doc = Document()
        one, two, three = (d.Shape(doc, d.ShapeType.TEXT_BOX).text_box for _ in range(3))
        self.assertTrue(one.is_valid_link_target(two))
        self.assertFalse(one.is_valid_link_target(one))
        one.next = two
        two.next = three
        with self.assertRaisesRegex(RuntimeError, proxy("System.ArgumentException")):
            three.next = one  # a loop
        self.assertIsNone(three.next)
        self.assertEqual((one.next, two.previous, three.previous), (two, one, two))
        self.assertFalse(three.is_valid_link_target(one) or one.is_valid_link_target(three))
        with self.assertRaises(TypeError) as caught:
            one.is_valid_link_target(5)
        self.assertEqual(str(caught.exception), "can't build TextBox value from 'int'")
        one.break_forward_link()
        self.assertEqual((one.next, two.previous), (None, None))
        two.next = None
        self.assertIsNone(three.previous)
        del one, two, three


class SmallPartsTest(ModelTest):
    def test_adjustments_iterate_by_position(self):
        adjustments = d.Shape(Document(), d.ShapeType.RECTANGLE).adjustments
        self.assertEqual((adjustments.count, list(adjustments)), (0, []))
        for index in (2 ** 31, -2 ** 31 - 1):
            with self.assertRaises(OverflowError):
                adjustments[index]
        with self.assertRaises(IndexError):
            adjustments[-1]
        with self.assertRaises(TypeError):
            len(adjustments)
        del adjustments

    def test_guid_round_trip_and_refusals(self):
        line = d.Shape(Document(), d.ShapeType.RECTANGLE).signature_line
        value = uuid.UUID("00112233-4455-6677-8899-aabbccddeeff")
        line.id = value
        self.assertEqual(line.id, value)
        self.assertEqual(line.id.bytes_le, value.bytes_le)
        for bad in ("00112233-4455-6677-8899-aabbccddeeff", None):
            with self.assertRaises(TypeError) as caught:
                line.id = bad
            self.assertEqual(str(caught.exception), "can't build Guid from '%s'" % type(bad).__name__)
        line.signer = "Ann"
        self.assertEqual(line.signer, "Ann")
        del line

    def test_stroke_and_effects_keep_values(self):
        shape = d.Shape(Document(), d.ShapeType.RECTANGLE)
        stroke = shape.stroke
        stroke.color2 = color(0x5)
        stroke.dash_style = d.DashStyle.DASH
        stroke.weight = 2
        shape.stroke_color = color(0x6)
        self.assertEqual((mark(stroke.color2), stroke.dash_style, stroke.weight, mark(stroke.color)),
                         (0x5, d.DashStyle.DASH, 2.0, 0x6))
        self.assertIs(type(stroke.fill), d.Fill)
        with self.assertRaises(TypeError) as caught:
            stroke.dash_style = 1
        self.assertEqual(str(caught.exception), "can't build DashStyle value from 'int'")
        shape.glow.radius = 3.5
        self.assertEqual(shape.glow.radius, 3.5)
        del shape, stroke

    def test_dropped_document_releases_everything(self):
        doc = Document()
        builder = DocumentBuilder(doc)
        shape = builder.insert_shape(d.ShapeType.TEXT_BOX, 10, 10)
        shape.fill.two_color_gradient(color(0x1), color(0x2), d.GradientStyle.HORIZONTAL,
                                      d.GradientVariant.VARIANT1)
        builder.insert_image(io.BytesIO(PNG)).image_data.image_size
        other = d.Shape(doc, d.ShapeType.TEXT_BOX)
        shape.text_box.next = other.text_box
        del doc, builder, shape, other


if __name__ == "__main__":
    unittest.main()
