"""Cost per callback of a mail merge from a Python data source (entries 45
and 46: 1,000 records of 5 fields) and of a replace with a Python replacing
callback (entry 76) over a 10,000-paragraph document, each as a ratio to a
plain Python call of the same methods in the same run.

merge: doc.mail_merge.execute(source) over a body of five MERGEFIELDs; the
time per callback is the whole merge divided by its callbacks (one
move_next per record and one get_value per field, plus the end), so it
includes the stand-in's own merge work (copying the body per record,
replacing the fields). Python: the same move_next and get_value calls made
directly from a Python loop, with a fresh one-element list per get_value.

replace: doc.range.replace("x", "y", options) with a callback that answers
REPLACE; per callback the whole replace divided by the matches. Python:
callback.replacing(args) called directly with one kept ReplacingArgs.

Figures are medians over the rounds: microseconds per callback and the
ratio to the plain Python call.

    . build/py3.12/env.sh && "$INKMERE_PYTHON" bench/bench_mail_merge.py
"""
import argparse
import gc
import statistics
import time

import ardvel.inkmere as aw
from ardvel.inkmere import mailmerging, replacing

FIELDS = ["Title", "First", "Last", "City", "Total"]


class Records(mailmerging.IMailMergeDataSource):
    table_name = "Records"

    def __init__(self, count):
        super().__init__()
        self.count, self.index = count, -1
        self.row = {"Title": "Dr", "First": "Ada", "Last": "Lee", "City": "Oslo", "Total": 12.5}

    def move_next(self):
        self.index += 1
        return self.index < self.count

    def get_value(self, field_name, field_value):
        field_value[0] = self.row[field_name]
        return True

    def get_child_data_source(self, table_name):
        return None


class Replace(replacing.IReplacingCallback):
    def replacing(self, args):
        return replacing.ReplaceAction.REPLACE


def merge_round(records):
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)
    for name in FIELDS:
        builder.insert_field("MERGEFIELD %s" % name)
        builder.write(" ")
    source = Records(records)
    start = time.perf_counter_ns()
    doc.mail_merge.execute(source)
    merged = time.perf_counter_ns() - start
    callbacks = records * (1 + len(FIELDS)) + 1
    direct = Records(records)
    start = time.perf_counter_ns()
    while direct.move_next():
        for name in FIELDS:
            direct.get_value(name, [None])
    direct.move_next()
    plain = time.perf_counter_ns() - start
    return merged / callbacks, plain / callbacks


def replace_round(paragraphs):
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)
    for _ in range(paragraphs):
        builder.writeln("x")
    callback = Replace()
    kept = []

    class Catch(replacing.IReplacingCallback):
        def replacing(self, args):
            kept.append(args)
            return replacing.ReplaceAction.SKIP

    options = replacing.FindReplaceOptions(callback)
    start = time.perf_counter_ns()
    count = doc.range.replace("x", "y", options)
    replaced = time.perf_counter_ns() - start
    assert count == paragraphs, count
    single = aw.Document()
    aw.DocumentBuilder(single).write("x")
    single.range.replace("x", "y", replacing.FindReplaceOptions(Catch()))
    args = kept.pop()
    start = time.perf_counter_ns()
    for _ in range(paragraphs):
        callback.replacing(args)
    plain = time.perf_counter_ns() - start
    return replaced / paragraphs, plain / paragraphs


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--records", type=int, default=1000, help="merge records (default 1000)")
    p.add_argument("--paragraphs", type=int, default=10000, help="replace paragraphs (default 10000)")
    p.add_argument("-r", "--rounds", type=int, default=5, help="rounds (default 5)")
    args = p.parse_args()
    for name, run, size in (("merge", merge_round, args.records), ("replace", replace_round, args.paragraphs)):
        ours, plain = [], []
        for _ in range(args.rounds):
            gc.collect()
            a, b = run(size)
            ours.append(a)
            plain.append(b)
        ratio = statistics.median(a / b for a, b in zip(ours, plain))
        print("%-8s %8.2f us per callback, plain Python call %6.2f us, ratio %6.1f" % (
            name, statistics.median(ours) / 1000, statistics.median(plain) / 1000, ratio))


if __name__ == "__main__":
    main()
