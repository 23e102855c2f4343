"""Cost of field updating's callbacks: update_fields() over a document of n
fields with an updating callback (entries 35 and 36, two dispatches per
field), beside the same update without a callback and a plain Python call of
the callback's method in the same run.

Figures are medians over the rounds: ns per dispatch, taken as (update with
callback - update without) / (2 n), and its ratio to a plain Python method
call with one argument.

    . build/py3.12/env.sh && "$INKMERE_PYTHON" bench/bench_fields.py [-n FIELDS] [-r ROUNDS]
"""

import argparse
import statistics
import time

import ardvel.inkmere as aw
from ardvel.inkmere import fields


class Counting(fields.IFieldUpdatingCallback):
    def __init__(self):
        self.seen = 0

    def field_updating(self, field):
        self.seen += 1

    def field_updated(self, field):
        self.seen += 1


def document(n):
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)
    for _ in range(n):
        builder.insert_field("NOTHING", "x")  # no kind the model computes
    return doc


def timed(fn):
    start = time.perf_counter_ns()
    fn()
    return time.perf_counter_ns() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-n", type=int, default=1000, help="fields in the document")
    parser.add_argument("-r", type=int, default=15, help="rounds")
    args = parser.parse_args()
    doc = document(args.n)
    options = doc.field_options
    callback = Counting()
    field = doc.range.fields[0]
    per_dispatch, plain = [], []
    for _ in range(args.r):
        options.field_updating_callback = None
        bare = timed(doc.update_fields)
        options.field_updating_callback = callback
        full = timed(doc.update_fields)
        method = callback.field_updating
        loops = 2 * args.n

        def calls():
            for _ in range(loops):
                method(field)

        per_dispatch.append((full - bare) / loops)
        plain.append(timed(calls) / loops)
    assert callback.seen == 2 * args.n * args.r + 2 * args.n * args.r  # the plain calls count as well
    d, p = statistics.median(per_dispatch), statistics.median(plain)
    print("fields %d, rounds %d" % (args.n, args.r))
    print("dispatch      %8.1f ns" % d)
    print("python call   %8.1f ns" % p)
    print("ratio         %8.2f" % (d / p))


if __name__ == "__main__":
    main()
