"""Tables: a table built with the document builder, formatted, then
navigated and read back row by row."""
import ardvel.inkmere as aw
from ardvel.inkmere import tables


def main():
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)
    table = builder.start_table()
    for row in (("Fruit", "Count"), ("apples", "3"), ("pears", "5")):
        for text in row:
            builder.insert_cell()
            builder.write(text)
        builder.end_row()
    builder.end_table()
    builder.writeln("Counted in spring.")

    table.alignment = tables.TableAlignment.CENTER
    table.preferred_width = tables.PreferredWidth.from_percent(80)
    table.first_row.row_format.heading_format = True
    table.first_row.first_cell.cell_format.set_paddings(2, 1, 2, 1)

    print("rows:", table.rows.count, "alignment:", table.alignment.name)
    print("width:", table.preferred_width.type.name, table.preferred_width.value)
    for row in table.rows.to_array():
        cells = [cell.get_text().rstrip("\x07") for cell in row.cells.to_array()]
        print("heading" if row.row_format.heading_format else "row    ", " | ".join(cells))
    print("after:", table.next_sibling.get_text().strip())


if __name__ == "__main__":
    main()
