"""Cost per paragraph of the document model at scale, through the bridge:
writing with the builder, indexing every paragraph of a held live
collection, iterating it, get_text, save and load, at 10^4, 10^5 and 10^6
paragraphs, each as a ratio to its figure at the smallest size. Beside them,
at each size, a trivial bridged property (builder.bold), whose cost must not
depend on the document's.

Every size runs in rounds (a new document each); figures are medians over
the rounds. A ratio near 1 means the operation's cost per paragraph does not
grow with the document.

Run it with a tree's environment (see README.md):
    . build/py3.11/env.sh && "$INKMERE_PYTHON" bench/bench_model.py
"""

import argparse
import ctypes
import gc
import os
import statistics
import sys
import tempfile
import time

OPERATIONS = ("writeln", "index", "iterate", "get_text", "save", "load")
PROPERTY = "builder.bold"
PROPERTY_CALLS = 200000


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("-s", "--sizes", default="10000,100000,1000000",
                   help="comma-separated paragraph counts, the first the baseline (default 10000,100000,1000000)")
    p.add_argument("-r", "--rounds", type=int, default=3, help="rounds per size (default 3)")
    return p.parse_args()


def live_handles():
    """The stand-in's count of live .NET handles."""
    root = os.environ.get("INKMERE_STANDIN_ROOT")
    if not root:
        sys.exit("bench_model: source a tree's env.sh first (INKMERE_STANDIN_ROOT is not set)")
    assembly = ctypes.PyDLL(os.path.join(root, "assemblies", "inkmere", "WrpInterop.Ardvel.Inkmere.so"))
    count = assembly.standin_live_handles
    count.restype = ctypes.c_int64
    gc.collect()
    return count()


def one_round(size, folder):
    """ns per paragraph of each operation, and ns per property read, on a
    new document of `size` paragraphs."""
    from ardvel.inkmere import Document, DocumentBuilder, SaveFormat

    figures = {}
    clock = time.perf_counter_ns

    doc = Document()
    builder = DocumentBuilder(doc)
    writeln = builder.writeln
    start = clock()
    for _ in range(size):
        writeln("p")
    figures["writeln"] = clock() - start

    paragraphs = doc.first_section.body.paragraphs
    start = clock()
    for i in range(paragraphs.count):
        paragraphs[i]
    figures["index"] = clock() - start

    start = clock()
    for _ in paragraphs:
        pass
    figures["iterate"] = clock() - start

    start = clock()
    text = doc.get_text()
    figures["get_text"] = clock() - start
    assert len(text) == 2 * size + 1, len(text)  # "p\r" each, and the last, empty paragraph
    del text

    path = os.path.join(folder, "model.txt")
    start = clock()
    doc.save(path, SaveFormat.TEXT)
    figures["save"] = clock() - start

    start = clock()
    for _ in range(PROPERTY_CALLS):
        builder.bold
    figures[PROPERTY] = (clock() - start) / PROPERTY_CALLS

    del doc, builder, writeln, paragraphs
    gc.collect()
    start = clock()
    loaded = Document(path)
    figures["load"] = clock() - start
    del loaded
    os.remove(path)

    for name in OPERATIONS:
        figures[name] /= size + 1  # the paragraphs the document has
    return figures


def main():
    args = parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    names = OPERATIONS + (PROPERTY,)
    medians = {}
    import ardvel.inkmere  # noqa: F401  (the host starts before the counters are read)
    handles_before = live_handles()
    with tempfile.TemporaryDirectory(prefix="inkmere-bench-") as folder:
        for size in sizes:
            rounds = [one_round(size, folder) for _ in range(args.rounds)]
            medians[size] = {name: statistics.median(r[name] for r in rounds) for name in names}
            print("%9d paragraphs: %s" % (size, ", ".join("%s %.0f ns" % (n, medians[size][n]) for n in names)),
                  file=sys.stderr)

    base = sizes[0]
    print("ns per paragraph (%s: per read), median of %d rounds, and the ratio to %d paragraphs"
          % (PROPERTY, args.rounds, base))
    head = "%-14s" % "" + "".join("%12d" % s for s in sizes) + "".join("%10s" % ("x%d" % s) for s in sizes[1:])
    print(head)
    for name in names:
        row = "%-14s" % name + "".join("%12.0f" % medians[s][name] for s in sizes)
        row += "".join("%10.2f" % (medians[s][name] / medians[base][name]) for s in sizes[1:])
        print(row)

    left = live_handles() - handles_before
    if left:
        print("bench_model: %d handles left alive" % left, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
