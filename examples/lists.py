"""Lists: a numbered list with a nested level written with the builder, its
labels after update_list_labels(), and the page of each paragraph once page
breaks have been inserted."""
import ardvel.inkmere as aw
from ardvel.inkmere import layout, lists


def main():
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)

    numbers = doc.lists.add(lists.ListTemplate.NUMBER_DEFAULT)
    builder.list_format.list = numbers
    builder.writeln("Gather the ingredients")
    builder.writeln("Prepare the dough")
    builder.list_format.list_indent()
    builder.writeln("Mix flour and water")
    builder.writeln("Knead for ten minutes")
    builder.list_format.list_outdent()
    builder.insert_break(aw.BreakType.PAGE_BREAK)
    builder.writeln("Bake")
    builder.list_format.remove_numbers()
    builder.insert_break(aw.BreakType.PAGE_BREAK)
    builder.write("Enjoy.")

    doc.update_list_labels()
    collector = layout.LayoutCollector(doc)
    print("pages:", doc.page_count)
    for paragraph in doc.first_section.body.paragraphs.to_array():
        text = paragraph.get_text().strip("\r\x0c")
        label = paragraph.list_label.label_string
        print("page %d  %-4s %s" % (collector.get_start_page_index(paragraph), label, text))


if __name__ == "__main__":
    main()
