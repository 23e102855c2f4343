"""Lowcode: one-call operations on plain-text files (convert, merge, replace,
watermark) and the same conversion as a processor chain."""
import io
import os
import tempfile

from ardvel.inkmere import SaveFormat, lowcode


def main():
    with tempfile.TemporaryDirectory() as folder:
        def path(name):
            return os.path.join(folder, name)

        def text(name):
            with open(path(name), encoding="utf-8") as f:
                return f.read().replace("\x0c", " | ").replace("\n", " / ")

        with open(path("a.txt"), "w", encoding="utf-8") as f:
            f.write("The first letter.\nIt has two lines.")
        with open(path("b.txt"), "w", encoding="utf-8") as f:
            f.write("The second letter.")

        lowcode.Converter.convert(path("a.txt"), path("copy.txt"))
        print("converted:", text("copy.txt"))

        lowcode.Merger.merge(path("merged.txt"), [path("a.txt"), path("b.txt")])
        print("merged:", text("merged.txt"))

        count = lowcode.Replacer.replace(path("merged.txt"), path("replaced.txt"), "letter", "note")
        print("replaced %d:" % count, text("replaced.txt"))

        lowcode.Watermarker.set_text(path("b.txt"), path("marked.txt"), "DRAFT")
        print("watermarked:", text("marked.txt"))

        out = io.BytesIO()
        chain = lowcode.Converter.create(lowcode.ConverterContext()).from_file(path("b.txt"))
        chain.to_stream(out, SaveFormat.TEXT).execute()
        print("chain:", out.getvalue().decode())


if __name__ == "__main__":
    main()
