"""Shapes: a filled rectangle with text inside, an image from a small PNG's
bytes, then the document's shapes with their type, size, fill and image
size."""
import struct
import zlib

import ardvel.inkmere as aw
from ardvel.inkmere import drawing


def small_png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + b"\xff\x80\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def main():
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)

    box = builder.insert_shape(drawing.ShapeType.RECTANGLE, 120.0, 60.0)
    box.name = "Greeting"
    box.fill.patterned(drawing.PatternType.CROSS)
    inside = aw.Paragraph(doc)
    inside.append_child(aw.Run(doc, "Hello from inside"))
    box.append_child(inside)

    builder.writeln()
    picture = builder.insert_image(small_png(32, 16))
    picture.name = "Logo"

    for node in doc.get_child_nodes(aw.NodeType.SHAPE, True):
        shape = node.as_shape()
        fill = shape.fill
        line = "%s: %s, %.1f x %.1f pt, %s fill" % (shape.name, shape.shape_type.name, shape.width, shape.height,
                                                     fill.fill_type.name.lower())
        if fill.fill_type == drawing.FillType.PATTERNED:
            line += " (%s)" % fill.pattern.name.lower()
        if shape.has_image:
            size = shape.image_data.image_size
            line += ", image %dx%d px" % (size.width_pixels, size.height_pixels)
        text = shape.get_text().strip()
        if text:
            line += ", text %r" % text
        print(line)


if __name__ == "__main__":
    main()
