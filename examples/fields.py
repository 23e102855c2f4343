"""Fields: page, date and quote fields written by a builder, a callback that
logs each field as it is updated, then their codes, results and the text of
the document, and two form fields with what they hold."""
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


if __name__ == "__main__":
    main()
