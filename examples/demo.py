"""The main road: build a document with the builder, format some text, mark
a bookmark, save it to a file and to a Python stream, load it back and show
its text and its node tree."""
import io
import os
import tempfile

import ardvel.inkmere as inkmere
from ardvel.inkmere import Document, DocumentBuilder, NodeType, SaveFormat, Underline

print("ardvel.inkmere", inkmere.VERSION)

doc = Document()
builder = DocumentBuilder(doc)
builder.font.name = "Arial"
builder.font.size = 16
builder.bold = True
builder.writeln("Quarterly report")
builder.bold = False
builder.font.size = 11
builder.write("Sales grew by ")
builder.start_bookmark("growth")
builder.underline = Underline.SINGLE
builder.write("twelve percent")
builder.underline = Underline.NONE
builder.end_bookmark("growth")
builder.writeln(".")
builder.insert_paragraph()
builder.writeln("Prepared by the finance team.")

print("text of the built document:")
print(doc.get_text().replace("\r", "\n").rstrip())
print("bookmark 'growth' marks", repr(doc.range.bookmarks.get_by_name("growth").text))
print("styles:", ", ".join(style.name for style in doc.styles))


class Warnings(inkmere.IWarningCallback):
    def __init__(self):
        self.seen = []

    def warning(self, info):
        self.seen.append(info.description)


doc.warning_callback = warnings = Warnings()
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "report.txt")
    doc.save(path, SaveFormat.TEXT)
    print("saved to a file:", os.path.getsize(path), "bytes")
    stream = io.BytesIO()
    doc.save(stream, SaveFormat.TEXT)
    print("saved to a stream:", len(stream.getvalue()), "bytes")
    print("warnings during save:", len(warnings.seen))

    from_file = Document(path)
    stream.seek(0)
    from_stream = Document(stream)
    assert from_file.get_text() == from_stream.get_text()
    print("loaded back:", repr(from_file.get_text()))


def show(node, depth=0):
    text = node.get_text().strip() if node.node_type == NodeType.RUN else ""
    print("  " * depth + node.node_type.name + (": " + repr(text) if text else ""))
    if node.is_composite:
        for child in node.as_composite_node():
            show(child, depth + 1)


print("node tree:")
show(from_file)
