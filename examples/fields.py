"""Fields: page, date and quote fields written by a builder, a callback that
logs each field as it is updated, then their codes, results and the text of
the document."""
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

    log = Log()
    doc.field_options.field_updating_callback = log
    doc.update_fields()
    for line in log.lines:
        print(line)

    for field in doc.range.fields:
        print("%-45s %s" % (field.get_field_code(), field.result))
    print(doc.get_text().strip().replace("\r", " | "))


if __name__ == "__main__":
    main()
