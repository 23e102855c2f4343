"""Cost per item of the layout's questions at scale: the layout collector's
start page, end page and pages spanned of every paragraph, the layout
enumerator's move_next over every page and move_previous back, and
get_page_info of every page, on documents of 10^3, 10^4 and 10^5 paragraphs
with a page break every 10 paragraphs. Beside them, as a control,
DocumentBuilder.move_to of every paragraph: a call that takes a paragraph
and asks nothing of the layout, whose growth is what the calls about a
paragraph pay at these sizes anyway.

Figures are the best of the rounds (a new document each; the sizes take
turns), in ns per item, with the growth of the cost per item per decade of
size. A growth near 1 means that a question does not cost more in a bigger
document.

    . build/py3.12/env.sh && "$INKMERE_PYTHON" bench/bench_layout.py [-s SIZES] [-r ROUNDS] [-k LIMIT]

A limit times only that many items of each road, spread over the document
(for a layout that costs the whole document per question).
"""

import argparse
import sys
import time

import ardvel.inkmere as m
from ardvel.inkmere import layout

ROADS = ("start_page", "end_page", "pages_spanned", "move_next", "move_previous", "page_info", "move_to")
PAGE_EVERY = 10


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("-s", "--sizes", default="1000,10000,100000", help="comma-separated paragraph counts")
    p.add_argument("-r", "--rounds", type=int, default=5, help="rounds per size (default 5)")
    p.add_argument("-k", "--limit", type=int, default=0, help="items timed per road (default 0: all)")
    return p.parse_args()


def document(size):
    doc = m.Document()
    b = m.DocumentBuilder(doc)
    for i in range(size):
        b.writeln("Paragraph %d of the layout" % i)
        if i % PAGE_EVERY == PAGE_EVERY - 1:
            b.insert_break(m.BreakType.PAGE_BREAK)
    return doc


def spread(items, limit):
    if not limit or len(items) <= limit:
        return items
    step = len(items) / limit
    return [items[int(k * step)] for k in range(limit)]


def per_item(fn, items):
    clock = time.perf_counter_ns
    start = clock()
    for item in items:
        fn(item)
    return (clock() - start) / max(1, len(items))


def one_round(size, limit):
    doc = document(size)
    paragraphs = spread(list(doc.first_section.body.paragraphs.to_array()), limit)
    collector = layout.LayoutCollector(doc)
    figures = {
        "start_page": per_item(collector.get_start_page_index, paragraphs),
        "end_page": per_item(collector.get_end_page_index, paragraphs),
        "pages_spanned": per_item(collector.get_num_pages_spanned, paragraphs),
    }
    pages = doc.page_count
    steps = min(pages - 1, limit) if limit else pages - 1
    walker = layout.LayoutEnumerator(doc)
    figures["move_next"] = per_item(lambda _: walker.move_next(), range(steps))
    assert walker.page_index == steps + 1, walker.page_index
    figures["move_previous"] = per_item(lambda _: walker.move_previous(), range(steps))
    assert walker.page_index == 1, walker.page_index
    figures["page_info"] = per_item(doc.get_page_info, spread(list(range(pages)), limit))
    figures["move_to"] = per_item(m.DocumentBuilder(doc).move_to, paragraphs)
    return figures


def main():
    args = parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    # The sizes take turns, so that a busier spell of the machine weighs on all of them.
    best = {size: dict.fromkeys(ROADS, float("inf")) for size in sizes}
    for turn in range(args.rounds):
        for size in sizes:
            for road, figure in one_round(size, args.limit).items():
                best[size][road] = min(best[size][road], figure)
        print("round %d done" % (turn + 1), file=sys.stderr)

    print("ns per item, best of %d rounds%s; growth per decade" %
          (args.rounds, " (%d items per road)" % args.limit if args.limit else ""))
    print("%-14s" % "" + "".join("%12d" % s for s in sizes) +
          "".join("%10s" % ("%d>%d" % (len(str(a)) - 1, len(str(b)) - 1)) for a, b in zip(sizes, sizes[1:])))
    for road in ROADS:
        row = "%-14s" % road + "".join("%12.0f" % best[s][road] for s in sizes)
        row += "".join("%10.2f" % (best[b][road] / best[a][road]) for a, b in zip(sizes, sizes[1:]))
        print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
