"""Saving flow formats: a document with an image saved as HTML, a callback
putting the image into a Python stream, and a plain-text save with its own
paragraph break."""
import io
import os
import struct
import tempfile
import zlib

import ardvel.inkmere as aw
from ardvel.inkmere import saving


def tiny_png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + b"\x00\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class KeepImages(saving.IImageSavingCallback):
    def __init__(self):
        self.images = {}

    def image_saving(self, args):
        stream = io.BytesIO()
        args.image_file_name = "picture-%d.png" % (len(self.images) + 1)
        args.image_stream = stream
        args.keep_image_stream_open = True
        self.images[args.image_file_name] = stream


class Progress(saving.IDocumentSavingCallback):
    def __init__(self):
        self.seen = []

    def notify(self, args):
        self.seen.append(args.estimated_progress)


def main():
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)
    builder.writeln("A title")
    builder.write("A picture: ")
    builder.insert_image(tiny_png(2, 2))

    options = saving.HtmlSaveOptions()
    images = KeepImages()
    options.image_saving_callback = images
    progress = Progress()
    options.progress_callback = progress
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "page.html")
        result = doc.save(path, options)
        with open(path, encoding="utf-8") as f:
            body = [line for line in f.read().splitlines() if line.startswith("<p>")]
        print("saved", result.content_type)
        print("\n".join(body))
        print("files beside it:", sorted(os.listdir(folder)))
    for name, stream in images.images.items():
        print(name, "kept in a stream:", stream.getvalue()[:4])
    print("progress:", progress.seen)

    text = saving.TxtSaveOptions()
    text.paragraph_break = " / "
    out = io.BytesIO()
    doc.save(out, text)
    print("text:", out.getvalue().decode())


if __name__ == "__main__":
    main()
