"""Notes, content controls and document properties."""
import datetime

import ardvel.inkmere as aw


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


properties_part()
