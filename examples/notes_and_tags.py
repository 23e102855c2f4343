"""Notes, content controls and document properties: a footnote and a content
control with a drop-down list are written with the builder, then found again
as nodes of the document with their text; built-in and custom properties are
set and listed."""
import datetime

import ardvel.inkmere as aw
from ardvel.inkmere import markup, notes


def main():
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)
    builder.write("The river is long")
    builder.insert_footnote(notes.FootnoteType.FOOTNOTE, "Measured in 2024.")

    sdt = builder.insert_structured_document_tag(markup.SdtType.DROP_DOWN_LIST)
    sdt.tag, sdt.title = "unit", "Unit"
    for shown, value in (("Kilometres", "km"), ("Miles", "mi")):
        sdt.list_items.add(markup.SdtListItem(shown, value))

    for node in doc.get_child_nodes(aw.NodeType.FOOTNOTE, True):
        note = node.as_footnote()
        print("footnote %s: %s" % (note.actual_reference_mark, note.first_paragraph.get_text().strip()))

    found = doc.range.structured_document_tags.get_by_tag("unit")
    print("content control %r (%s), %d choices" % (found.title, found.sdt_type.name, sdt.list_items.count))
    for item in sdt.list_items:
        print("  %s = %s" % (item.value, item.display_text))


# ---- properties: built-in and custom document properties, set and listed ----

def properties_part():
    doc = aw.Document()
    built_in = doc.built_in_document_properties
    built_in.author = "Ada Lovelace"
    built_in.title = "Notes on the engine"
    built_in.words = 1843
    print("built-in:", built_in.author, "/", built_in.title, "/", built_in.words, "words")

    custom = doc.custom_document_properties
    custom.add("Reviewed", True)
    custom.add("Revision", 7)
    custom.add("Weight", 2.5)
    custom.add("Due", datetime.datetime(2026, 12, 24, 9, 30))
    custom.add("Department", "Engines")
    for prop in custom:
        print("custom: %s = %r (%s)" % (prop.name, prop.value, prop.type.name))
    print("custom count:", custom.count, "contains 'Weight':", custom.contains("Weight"))



if __name__ == "__main__":
    main()
    properties_part()
