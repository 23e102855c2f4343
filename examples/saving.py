"""Saving: a document of three sections saved as PDF pages, first all of
them, then only the odd pages, to a file and to a Python stream."""
import io
import os
import tempfile

import ardvel.inkmere as aw
from ardvel.inkmere import saving


def main():
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)
    for n, text in enumerate(("Chapter one", "Chapter two", "Chapter three")):
        if n:
            builder.insert_break(aw.BreakType.SECTION_BREAK_NEW_PAGE)
        builder.write(text)

    options = saving.PdfSaveOptions()
    options.outline_options.headings_outline_levels = 2
    options.encryption_details = saving.PdfEncryptionDetails("reader", "owner", saving.PdfPermissions.PRINTING)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "book.pdf")
        result = doc.save(path, options)
        with open(path, encoding="utf-8") as f:
            pages = [line for line in f.read().splitlines() if line.startswith("%%page")]
        print("saved", result.content_type, "pages:", len(pages))

    options.page_set = saving.PageSet.odd
    stream = io.BytesIO()
    doc.save(stream, options)
    print(stream.getvalue().decode().strip().replace("\n", " | "))

    png = saving.SaveOptions.create_save_options(aw.SaveFormat.PNG)
    print("create_save_options gives", type(png).__name__, "for", png.save_format.name)


if __name__ == "__main__":
    main()
