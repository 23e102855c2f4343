"""Cost per item of the node tree's edits and live collections at scale:
edits near the front of a big body or a long paragraph (children that a
parent holds), the builder's splits before a long tail, the field roads of
one paragraph with many fields, and loops that edit through a live
collection while they index it. Each road runs at every size (default 10^3,
10^4, 10^5 items) in one process, best of the rounds; the table gives ns per
item and the growth per decade (the ratio of the cost per item to the one
at the size ten times smaller; about 1 means linear).

--memory prints the resident size per node of a document of 10^5 paragraphs
of two runs, then of one with a field in each paragraph too, before and
after the document's index of its fields and paragraphs is made (each
measured in a child process of its own).

    . build/py3.12/env.sh && "$INKMERE_PYTHON" bench/bench_nodes.py [-s SIZES] [-r ROUNDS] [-k SUBSTRING]
    . build/py3.12/env.sh && "$INKMERE_PYTHON" bench/bench_nodes.py --memory
"""

import argparse
import gc
import os
import subprocess
import sys
import time

from ardvel.inkmere import BreakType, Document, DocumentBuilder, NodeType, Paragraph, Run


def body_of(n):
    """A document whose body has n paragraphs "p", and the body."""
    doc = Document()
    builder = DocumentBuilder(doc)
    for _ in range(n - 1):
        builder.writeln("p")
    builder.write("p")
    return doc, doc.first_section.body


def paragraph_of(n, write=lambda b, i: b.write("r")):
    """A document whose first paragraph has n runs, the builder and the paragraph."""
    doc = Document()
    builder = DocumentBuilder(doc)
    for i in range(n):
        write(builder, i)
    return doc, builder, doc.first_section.body.first_paragraph


def fields_of(n, code):
    """A document with n fields in its one paragraph."""
    doc, builder, paragraph = paragraph_of(n, lambda b, i: b.insert_field(code % i))
    return doc, builder, paragraph


def table_of(n):
    doc = Document()
    builder = DocumentBuilder(doc)
    table = builder.start_table()
    for _ in range(n):
        builder.insert_cell()
        builder.write("c")
        builder.end_row()
    builder.end_table()
    return doc, table


# Each road: its name and a function of n that makes what it needs and
# returns the document (held while the step runs) and the timed step (a
# callable that does n items).
def insert_before_first(n):
    doc, body = body_of(n)
    first = body.first_paragraph
    return doc, lambda: [body.insert_before(Paragraph(doc), first) for _ in range(n)]


def insert_after_first(n):
    doc, body = body_of(n)
    first = body.first_paragraph
    return doc, lambda: [body.insert_after(Paragraph(doc), first) for _ in range(n)]


def prepend_child(n):
    doc, body = body_of(n)
    return doc, lambda: [body.prepend_child(Paragraph(doc)) for _ in range(n)]


def remove_first_paragraph(n):
    doc, body = body_of(n + 1)
    return doc, lambda: [body.first_paragraph.remove() for _ in range(n)]


def remove_child_first_run(n):
    doc, builder, paragraph = paragraph_of(n)
    return doc, lambda: [paragraph.remove_child(paragraph.first_child) for _ in range(n)]


def remove_first_row(n):
    doc, table = table_of(n + 1)
    return doc, lambda: [table.first_row.remove() for _ in range(n)]


def clear_children(n):
    doc, body = body_of(n)
    children = body.get_child_nodes(NodeType.ANY, False)
    return doc, children.clear


def writeln_at_start(n):
    doc, body = body_of(n)
    builder = DocumentBuilder(doc)
    builder.move_to_document_start()
    return doc, lambda: [builder.writeln("x") for _ in range(n)]


def section_break_before_tail(n):
    doc, body = body_of(n)
    builder = DocumentBuilder(doc)
    builder.move_to_document_start()
    return doc, lambda: builder.insert_break(BreakType.SECTION_BREAK_NEW_PAGE)


def split_before_tail(n):
    doc, builder, paragraph = paragraph_of(n)
    builder.move_to(paragraph.first_child)
    return doc, builder.insert_paragraph


def join_runs(n):
    doc, builder, paragraph = paragraph_of(n)
    return doc, paragraph.join_runs_with_same_formatting


def update_fields(n):
    doc, builder, paragraph = fields_of(n, 'QUOTE "q%d"')
    return doc, doc.update_fields


def field_remove(n):
    doc, builder, paragraph = fields_of(n, "MERGEFIELD f%d")
    fields = list(doc.range.fields)
    return doc, lambda: [f.remove() for f in fields]


def merge_arrays(n):
    doc, builder, paragraph = fields_of(n, "MERGEFIELD f%d")
    names = ["f%d" % i for i in range(n)]
    values = ["v%d" % i for i in range(n)]
    return doc, lambda: doc.mail_merge.execute(names, values)


def delete_fields(n):
    doc, builder, paragraph = fields_of(n, "MERGEFIELD f%d")
    return doc, doc.mail_merge.delete_fields


def append_through_paragraphs(n):
    doc, body = body_of(n)
    paragraphs = body.paragraphs
    return doc, lambda: [paragraphs[i].append_child(Run(doc, "x")) for i in range(paragraphs.count)]


def remove_at_first(n):
    doc, body = body_of(n + 1)
    paragraphs = body.paragraphs
    return doc, lambda: [paragraphs.remove_at(0) for _ in range(n)]


def remove_at_last(n):
    doc, body = body_of(n + 1)
    paragraphs = body.paragraphs
    return doc, lambda: [paragraphs.remove_at(paragraphs.count - 1) for _ in range(n)]


def remove_listed(n):
    doc, body = body_of(n + 1)
    paragraphs = body.paragraphs
    listed = list(paragraphs)[:n]
    return doc, lambda: [paragraphs.remove(p) for p in listed]


def insert_at_first(n):
    doc, body = body_of(n)
    paragraphs = body.get_child_nodes(NodeType.PARAGRAPH, False)
    return doc, lambda: [paragraphs.insert(0, Paragraph(doc)) for _ in range(n)]


def rows_remove_at_first(n):
    doc, table = table_of(n + 1)
    rows = table.rows
    return doc, lambda: [rows.remove_at(0) for _ in range(n)]


def index_of_each(n):
    doc, body = body_of(n)
    paragraphs = body.get_child_nodes(NodeType.PARAGRAPH, False)
    listed = list(paragraphs)
    return doc, lambda: [paragraphs.index_of(p) for p in listed]


def contains_each(n):
    doc, body = body_of(n)
    paragraphs = body.get_child_nodes(NodeType.PARAGRAPH, True)
    listed = list(paragraphs)
    return doc, lambda: [paragraphs.contains(p) for p in listed]


def child_index_of_each(n):
    doc, body = body_of(n)
    listed = list(body)
    return doc, lambda: [body.index_of(p) for p in listed]


def deep_index_after_run_edits(n):
    doc, body = body_of(n)
    paragraphs = doc.get_child_nodes(NodeType.PARAGRAPH, True)
    return doc, lambda: [paragraphs[i].as_paragraph().append_child(Run(doc, "x")) for i in range(n)]


ROADS = (
    ("insert_before first", insert_before_first),
    ("insert_after first", insert_after_first),
    ("prepend_child", prepend_child),
    ("remove() first paragraph", remove_first_paragraph),
    ("remove_child first run", remove_child_first_run),
    ("remove() first row", remove_first_row),
    ("children clear()", clear_children),
    ("writeln at start", writeln_at_start),
    ("section break before tail", section_break_before_tail),
    ("paragraph split before tail", split_before_tail),
    ("join_runs_with_same_formatting", join_runs),
    ("update_fields, one paragraph", update_fields),
    ("Field.remove, one paragraph", field_remove),
    ("execute(names, values)", merge_arrays),
    ("delete_fields, one paragraph", delete_fields),
    ("paragraphs[i].append_child", append_through_paragraphs),
    ("paragraphs.remove_at(0)", remove_at_first),
    ("paragraphs.remove_at(last)", remove_at_last),
    ("paragraphs.remove(p)", remove_listed),
    ("nodes.insert(0, p)", insert_at_first),
    ("rows.remove_at(0)", rows_remove_at_first),
    ("nodes.index_of(p)", index_of_each),
    ("deep nodes.contains(p)", contains_each),
    ("deep paragraphs[i].append_child", deep_index_after_run_edits),
    ("body.index_of(child)", child_index_of_each),
)


def one_road(make, n, rounds):
    """The best ns per item over the rounds, each on new nodes."""
    best = None
    for _ in range(rounds):
        doc, step = make(n)
        gc.collect()
        start = time.perf_counter_ns()
        step()
        elapsed = time.perf_counter_ns() - start
        del doc, step
        gc.collect()
        best = elapsed if best is None else min(best, elapsed)
    return best / n


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def memory_child(with_fields):
    """Bytes per node of 10^5 paragraphs of two runs (and a field), resident growth over the build."""
    n = 100000
    before = resident_bytes()
    doc = Document()
    builder = DocumentBuilder(doc)
    for i in range(n):
        builder.write("a")
        builder.bold = True
        builder.write("b")
        builder.bold = False
        if with_fields:
            builder.insert_field('QUOTE "%d"' % i, str(i))
        builder.writeln()
    del builder
    gc.collect()
    nodes = doc.get_child_nodes(NodeType.ANY, True).count

    def per_node(what):
        print("%-44s %d nodes, %.0f bytes per node" % (what, nodes, (resident_bytes() - before) / nodes))

    if not with_fields:
        per_node("paragraphs of two runs:")
        return
    per_node("paragraphs of two runs and a field:")
    doc.range.fields.count, doc.get_child(NodeType.PARAGRAPH, 0, True)
    gc.collect()
    per_node("the same, fields and paragraphs indexed:")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-s", "--sizes", default="1000,10000,100000", help="comma-separated item counts")
    parser.add_argument("-r", "--rounds", type=int, default=3, help="rounds per size, best taken (default 3)")
    parser.add_argument("-k", "--only", default="", help="only the roads whose name contains one of these texts "
                        "(comma-separated)")
    parser.add_argument("--memory", action="store_true", help="resident bytes per node instead")
    parser.add_argument("--memory-child", choices=("runs", "fields"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.memory_child:
        memory_child(args.memory_child == "fields")
        return 0
    if args.memory:
        return max(subprocess.call([sys.executable, os.path.abspath(__file__), "--memory-child", kind])
                   for kind in ("runs", "fields"))
    sizes = [int(s) for s in args.sizes.split(",")]
    head = "%-32s" % "ns per item" + "".join("%11d" % s for s in sizes) + "".join(
        "%9s" % ("x%d" % (i + 1)) for i in range(len(sizes) - 1))
    print(head)
    for name, make in ROADS:
        if not any(part in name for part in args.only.split(",")):
            continue
        costs = [one_road(make, n, args.rounds) for n in sizes]
        growth = [costs[i + 1] / costs[i] for i in range(len(costs) - 1)]
        print("%-32s" % name + "".join("%11.0f" % c for c in costs) + "".join("%9.2f" % g for g in growth),
              flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
