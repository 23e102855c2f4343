"""Mail merge: a letter merged from two arrays, then from a data source
written in Python with a callback that formats one field, and a replace
whose callback skips one match."""
import ardvel.inkmere as aw
from ardvel.inkmere import mailmerging, replacing


def letter():
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)
    builder.write("Dear ")
    builder.insert_field("MERGEFIELD Name")
    builder.write(", your order of ")
    builder.insert_field("MERGEFIELD Total")
    builder.writeln(" has shipped.")
    return doc


class Customers(mailmerging.IMailMergeDataSource):
    table_name = "Customers"

    def __init__(self, rows):
        super().__init__()
        self.rows = rows
        self.index = -1

    def move_next(self):
        self.index += 1
        return self.index < len(self.rows)

    def get_value(self, field_name, field_value):
        row = self.rows[self.index]
        if field_name not in row:
            return False
        field_value[0] = row[field_name]
        return True

    def get_child_data_source(self, table_name):
        return None


class Money(mailmerging.IFieldMergingCallback):
    def field_merging(self, args):
        if args.field_name == "Total":
            args.text = "%.2f EUR" % args.field_value

    def image_field_merging(self, args):
        pass


class SkipFirst(replacing.IReplacingCallback):
    def __init__(self):
        self.seen = 0

    def replacing(self, args):
        self.seen += 1
        return replacing.ReplaceAction.SKIP if self.seen == 1 else replacing.ReplaceAction.REPLACE


def main():
    doc = letter()
    doc.mail_merge.execute(["Name", "Total"], ["Ada", "12.50 EUR"])
    print("arrays:", doc.get_text().strip())

    doc = letter()
    doc.mail_merge.field_merging_callback = Money()
    doc.mail_merge.execute(Customers([{"Name": "Ada", "Total": 12.5}, {"Name": "Brian", "Total": 7.0}]))
    for line in doc.get_text().split("\r"):
        if line:
            print("data source:", line)

    options = replacing.FindReplaceOptions(SkipFirst())
    count = doc.range.replace("EUR", "euro", options)
    print("replaced %d:" % count, doc.get_text().replace("\r", " ").strip())


if __name__ == "__main__":
    main()
