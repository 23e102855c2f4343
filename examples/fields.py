"""Fields: page, date and quote fields written by a builder, a callback that
logs each field as it is updated, then their codes, results and the text of
the document, two form fields with what they hold, then fields seen as their
kinds."""
import ardvel.inkmere as aw
from ardvel.inkmere import fields


class Log(fields.IFieldUpdatingCallback):
    def __init__(self):
        self.lines = []

    def field_updating(self, field):
        self.lines.append("updating %s" % field.get_field_code())

    def field_updated(self, field):
        self.lines.append("updated  %s -> %s" % (field.type.name, field.result))


def main():
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)
    builder.write("Page ")
    builder.insert_field("PAGE")
    builder.write(", printed on ")
    builder.insert_field("DATE")
    builder.writeln(".")
    builder.insert_field('QUOTE "Fields are updated on request."')
    builder.writeln()
    builder.insert_text_input("name", fields.TextFormFieldType.REGULAR, "", "Ann", 0)
    builder.insert_combo_box("colour", ["red", "green", "blue"], 1)

    log = Log()
    doc.field_options.field_updating_callback = log
    doc.update_fields()
    for line in log.lines:
        print(line)

    for field in doc.range.fields:
        print("%-45s %s" % (field.get_field_code(), field.result))
    for form in doc.range.form_fields:
        print("form field %-8s %s" % (form.name, form.result))
    print(doc.get_text().strip().replace("\r", " | "))
    kinds(builder)


def kinds(builder):
    link = builder.insert_field('HYPERLINK "https://example.com"').as_field_hyperlink()
    print(type(link).__name__, link.address)
    link.screen_tip = "An example"
    link.open_in_new_window = True
    print(link.screen_tip, link.open_in_new_window, "->", link.get_field_code())
    print("as a page field:", link.as_field_page())
    condition = builder.insert_field('IF 3 > 2 "more" "less"').as_field_if()
    print(condition.get_field_code(), "->", condition.evaluate_condition().name)


if __name__ == "__main__":
    main()
