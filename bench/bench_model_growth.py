"""Growth of the document model's cost per item, road by road: whether each
edit, live collection, look-up, layout question and replacement of the
stand-in's model costs the same per item in a document of 10^3, 10^4 and
10^5 items, through the bridge.

Every road builds a document of n items (paragraphs, runs, rows, bookmarks,
fields, comments, sections, pages, matches ...), then does its operation once
for each of the n items (or once over all of them, for the operations that
take a whole collection: clear, accept_all, a section break before n
paragraphs ...). Only the operation is timed, never the building; each road
then checks that the operation did what it says (the count of items
afterwards, the items read), so that a broken road cannot look fast.

For each road and size the script prints the cost per item (the best of the
rounds, each on a new document, all in one process) and, between two sizes,
the growth per decade: the ratio of the cost per item at the larger size to
that at the smaller, taken to the power 1/decades. A linear road stays near
1; a road that is linear in the document's size for every item grows about
10 times per decade. A size is not run ("-") once a run of the row took
longer than the budget, or when the growth measured so far projects it over
the budget; the note after the row says which.

Run it with a tree's environment (see README.md):
    . build/py3.12/env.sh && "$INKMERE_PYTHON" bench/bench_model_growth.py
    "$INKMERE_PYTHON" bench/bench_model_growth.py --sizes 100,1000 -k bookmark -k replace
    "$INKMERE_PYTHON" bench/bench_model_growth.py --list
The progress (every run, with its build time) goes to stderr, the table to
stdout. The exit status is 1 when a road failed or a handle was left alive.
"""

import argparse
import ctypes
import datetime
import gc
import json
import math
import os
import random
import sys
import tempfile
import time

try:
    import ardvel.inkmere as aw
    from ardvel.inkmere import fields as fl
    from ardvel.inkmere import layout
    from ardvel.inkmere.lists import ListTemplate
    from ardvel.inkmere import markup
    from ardvel.inkmere import notes
    from ardvel.inkmere import replacing as rp
    from ardvel.inkmere import reporting as rep
    from ardvel.inkmere import tables
except ImportError as e:
    sys.exit("bench_model_growth: source a tree's env.sh first (%s)" % e)

GROWING = 1.5  # per decade: above it a road is not linear
WHEN = datetime.datetime(2024, 5, 6, 7, 8, 9)

CAUSES = {
    1: "Edits near the front of a long list of children",
    2: "Live collections indexed while the document is edited",
    3: "Look-ups of the document's bookmarks, fields, comments, sections, styles ...",
    4: "Layout questions",
    5: "Replacements inside one run",
    6: "Live collections asked after edits made another way",
    7: "Small-object collections and style copies",
    8: "Loops that remove what a live view reached",
    9: "Variables and custom document properties by name",
}


class Road:
    def __init__(self, cause, name, function, params):
        self.cause, self.name, self.function, self.params = cause, name, function, params

    def steps(self, n):
        return self.function(n, **self.params)


ROADS = []


def road(cause, name, **params):
    """Registers `function(n, **params)` as a row. The function is a
    generator: it builds the document, yields, does the operation (timed),
    yields, then checks what the operation did. Rows keep the order in which
    they are written, also when several decorate one function."""
    def register(function):
        same = [i for i, r in enumerate(ROADS) if r.function is function]
        ROADS.insert(same[0] if same else len(ROADS), Road(cause, name, function, params))
        return function
    return register


class Failed(Exception):
    pass


def expect(what, got, wanted):
    if got != wanted:
        raise Failed("%s: %r, not %r" % (what, short(got), short(wanted)))


def short(value):
    text = repr(value)
    return text if len(text) <= 80 else text[:77] + "..."


# ---- documents -----------------------------------------------------------------------------------------------


def new_document():
    doc = aw.Document()
    return doc, aw.DocumentBuilder(doc)


def body_of(n):
    """A document whose body has n paragraphs, "p0", "p1" ..."""
    doc, builder = new_document()
    for i in range(n - 1):
        builder.writeln("p%d" % i)
    builder.write("p%d" % (n - 1))
    return doc, builder, doc.first_section.body


def one_paragraph(n):
    """A document whose first paragraph has n runs "r"."""
    doc, builder = new_document()
    for _ in range(n):
        builder.write("r")
    return doc, builder, doc.first_section.body.first_paragraph


def table_of(n):
    """A document with a table of n rows of one cell."""
    doc, builder = new_document()
    table = builder.start_table()
    for _ in range(n):
        builder.insert_cell()
        builder.write("c")
        builder.end_row()
    builder.end_table()
    return doc, builder, table


def sections_of(n):
    """A document of n sections, each of one paragraph "s0", "s1" ..."""
    doc, builder = new_document()
    for i in range(n - 1):
        builder.write("s%d" % i)
        builder.insert_break(aw.BreakType.SECTION_BREAK_NEW_PAGE)
    builder.write("s%d" % (n - 1))
    return doc, builder


def fields_in_one_paragraph(n, code, result):
    doc, builder = new_document()
    made = [builder.insert_field(code % i if "%" in code else code, result) for i in range(n)]
    return doc, builder, made


def bookmarked(n):
    """n paragraphs of one bookmark "b<i>" around a run "t", made of nodes (the
    builder's end_bookmark is one of the roads measured)."""
    doc = aw.Document()
    body = doc.first_section.body
    body.remove_all_children()
    names, starts = [], []
    for i in range(n):
        name = "b%d" % i
        paragraph = aw.Paragraph(doc)
        start = aw.BookmarkStart(doc, name)
        for node in (start, aw.Run(doc, "t"), aw.BookmarkEnd(doc, name)):
            paragraph.append_child(node)
        body.append_child(paragraph)
        names.append(name)
        starts.append(start)
    return doc, names, starts


def tracked(n):
    """n paragraphs "x", each an insertion tracked by Ann."""
    doc, builder = new_document()
    doc.start_track_revisions("Ann")
    for _ in range(n):
        builder.writeln("x")
    doc.stop_track_revisions()
    return doc


def paged(n):
    """n paragraphs "p" + page break, so that paragraph i starts on page i + 1."""
    doc, builder = new_document()
    for i in range(n):
        builder.write("p")
        builder.insert_break(aw.BreakType.PAGE_BREAK)
        if i < n - 1:
            builder.writeln()
    return doc, doc.first_section.body.paragraphs.to_array()


def one_run(text):
    doc, builder = new_document()
    builder.write(text)
    return doc


def count_of(doc, node_type):
    return doc.get_child_nodes(node_type, True).count


# The parents whose children the edits near the front work on: what builds
# a document whose parent has n children, and a new child of the kind.
KINDS = {
    "paragraphs": (body_of, aw.Paragraph),
    "runs": (one_paragraph, lambda doc: aw.Run(doc, "r")),
    "rows": (table_of, tables.Row),
}


def children(kind, n):
    doc, _, parent = KINDS[kind][0](n)
    return doc, parent, parent.get_child_nodes(aw.NodeType.ANY, False).to_array()


# ---- 1. edits near the front -----------------------------------------------------------------------------


@road(1, "body.insert_before(new, first paragraph)", kind="paragraphs", how="insert_before")
@road(1, "body.insert_after(new, first paragraph)", kind="paragraphs", how="insert_after")
@road(1, "body.prepend_child(new paragraph)", kind="paragraphs", how="prepend_child")
@road(1, "paragraph.insert_before(new, first run)", kind="runs", how="insert_before")
@road(1, "paragraph.insert_after(new, first run)", kind="runs", how="insert_after")
@road(1, "paragraph.prepend_child(new run)", kind="runs", how="prepend_child")
def insert_near_front(n, kind, how):
    doc, parent, kids = children(kind, n)
    first = kids[0]
    new = [KINDS[kind][1](doc) for _ in range(n)]
    edit = getattr(parent, how)
    yield
    if how == "prepend_child":
        for node in new:
            edit(node)
    else:
        for node in new:
            edit(node, first)
    yield
    expect("children", parent.count, 2 * n)
    where = 0 if how == "insert_after" else n
    expect("the first child's place", parent.index_of(first), where)


@road(1, "first paragraph.remove()", kind="paragraphs", how="remove")
@road(1, "first run.remove()", kind="runs", how="remove")
@road(1, "first row.remove()", kind="rows", how="remove")
@road(1, "body.remove_child(first paragraph)", kind="paragraphs", how="remove_child")
@road(1, "paragraph.remove_child(first run)", kind="runs", how="remove_child")
@road(1, "table.remove_child(first row)", kind="rows", how="remove_child")
def remove_from_front(n, kind, how):
    doc, parent, kids = children(kind, n)
    expect("children built", len(kids), n)
    yield
    if how == "remove":
        for node in kids:
            node.remove()
    else:
        remove_child = parent.remove_child
        for node in kids:
            remove_child(node)
    yield
    expect("children left", parent.count, 0)
    expect("parent of a removed child", kids[-1].parent_node, None)


@road(1, "body.paragraphs.clear()")
def clear_paragraphs(n):
    doc, _, body = body_of(n)
    paragraphs = body.paragraphs
    yield
    paragraphs.clear()
    yield
    expect("paragraphs left", body.count, 0)


@road(1, "builder.writeln(text) at the start of the body")
def writeln_at_start(n):
    doc, builder, body = body_of(n)
    builder.move_to_document_start()
    writeln = builder.writeln
    yield
    for _ in range(n):
        writeln("w")
    yield
    expect("paragraphs", body.paragraphs.count, 2 * n)
    expect("last paragraph", body.last_paragraph.get_text(), "p%d\r" % (n - 1))


@road(1, "builder.insert_break(section break) before n paragraphs (one call)")
def section_break_before_tail(n):
    doc, builder, body = body_of(n)
    builder.move_to_document_start()
    yield
    builder.insert_break(aw.BreakType.SECTION_BREAK_NEW_PAGE)
    yield
    expect("sections", doc.sections.count, 2)
    expect("paragraphs of the new section", doc.last_section.body.paragraphs.count, n)


@road(1, "builder.insert_paragraph() before n runs (one call)")
def split_before_tail(n):
    doc, builder, paragraph = one_paragraph(n)
    builder.move_to_document_start()
    yield
    builder.insert_paragraph()
    yield
    body = doc.first_section.body
    expect("paragraphs", body.paragraphs.count, 2)
    expect("runs of the new paragraph", body.last_paragraph.runs.count, n)


@road(1, "paragraph.join_runs_with_same_formatting() of n runs (one call)")
def join_runs(n):
    doc, _, paragraph = one_paragraph(n)
    yield
    joined = paragraph.join_runs_with_same_formatting()
    yield
    expect("runs left", paragraph.runs.count, 1)
    expect("text", paragraph.get_text(), "r" * n + "\r")
    expect("joins", joined, n - 1)


@road(1, "doc.update_fields(), n fields in one paragraph (one call)")
def update_fields_in_one_paragraph(n):
    doc, _, made = fields_in_one_paragraph(n, 'QUOTE "abc"', "old")
    yield
    doc.update_fields()
    yield
    expect("results in the text", doc.get_text().count("\x14abc\x15"), n)


@road(1, "field.remove(), n fields in one paragraph, first to last")
def remove_fields_in_one_paragraph(n):
    doc, _, made = fields_in_one_paragraph(n, 'QUOTE "abc"', "abc")
    yield
    for field in made:
        field.remove()
    yield
    expect("fields left", doc.range.fields.count, 0)
    expect("text", doc.get_text(), "\r")


@road(1, "mail_merge.execute(names, values), n merge fields in one paragraph (one call)")
def merge_one_paragraph(n):
    doc, _, _ = fields_in_one_paragraph(n, "MERGEFIELD f%d", "")
    names = ["f%d" % i for i in range(n)]
    values = ["v"] * n
    yield
    doc.mail_merge.execute(names, values)
    yield
    expect("fields left", doc.range.fields.count, 0)
    expect("text", doc.get_text(), "v" * n + "\r")


@road(1, "mail_merge.delete_fields(), n merge fields in one paragraph (one call)")
def delete_merge_fields(n):
    doc, _, _ = fields_in_one_paragraph(n, "MERGEFIELD f%d", "")
    yield
    doc.mail_merge.delete_fields()
    yield
    expect("fields left", doc.range.fields.count, 0)


# ---- 2. live collections indexed while edited ----------------------------------------------------------


@road(2, "paragraphs[i].append_child(run)")
def append_through_collection(n):
    doc, _, body = body_of(n)
    paragraphs = body.paragraphs
    new = [aw.Run(doc, "x") for _ in range(n)]
    yield
    for i in range(n):
        paragraphs[i].append_child(new[i])
    yield
    expect("runs", count_of(doc, aw.NodeType.RUN), 2 * n)
    expect("last paragraph", body.last_paragraph.get_text(), "p%dx\r" % (n - 1))


@road(2, "paragraphs.remove_at(0)", at="first")
@road(2, "paragraphs.remove_at(last)", at="last")
def remove_at(n, at):
    doc, _, body = body_of(n)
    paragraphs = body.paragraphs
    indexes = [0] * n if at == "first" else range(n - 1, -1, -1)
    yield
    for i in indexes:
        paragraphs.remove_at(i)
    yield
    expect("paragraphs left", body.count, 0)


@road(2, "paragraphs.remove(p), last to first")
def remove_by_node(n):
    doc, _, body = body_of(n)
    paragraphs = body.paragraphs
    items = list(reversed(paragraphs.to_array()))
    yield
    for p in items:
        paragraphs.remove(p)
    yield
    expect("paragraphs left", body.count, 0)


@road(2, "paragraphs.insert(0, p)")
def insert_at_front(n):
    doc, _, body = body_of(n)
    paragraphs = body.paragraphs
    new = [aw.Paragraph(doc) for _ in range(n)]
    yield
    for p in new:
        paragraphs.insert(0, p)
    yield
    expect("paragraphs", body.count, 2 * n)
    expect("first paragraph", body.first_paragraph, new[-1])


@road(2, "table.rows.remove_at(0)")
def remove_rows_at_front(n):
    doc, _, table = table_of(n)
    rows = table.rows
    yield
    for _ in range(n):
        rows.remove_at(0)
    yield
    expect("rows left", table.count, 0)


@road(2, "paragraphs.index_of(p)", how="index_of")
@road(2, "paragraphs.contains(p)", how="contains")
def search_collection(n, how):
    doc, _, body = body_of(n)
    paragraphs = body.paragraphs
    items = paragraphs.to_array()
    search = getattr(paragraphs, how)
    yield
    got = [search(p) for p in items]
    yield
    expect("answers", got, list(range(n)) if how == "index_of" else [True] * n)


# ---- 3. look-ups of the whole document ------------------------------------------------------------------


@road(3, "range.bookmarks[i]", how="index")
@road(3, "range.bookmarks.get_by_name(name)", how="name")
@road(3, "range.bookmarks.count", how="count")
def bookmark_lookup(n, how):
    doc, names, _ = bookmarked(n)
    bookmarks = doc.range.bookmarks
    yield
    if how == "index":
        got = [bookmarks[i] for i in range(n)]
    elif how == "name":
        got = [bookmarks.get_by_name(name) for name in names]
    else:
        got = [bookmarks.count for _ in range(n)]
    yield
    if how == "count":
        expect("counts", got, [n] * n)
    else:
        expect("names", [b.name for b in got], names)


@road(3, "builder.end_bookmark(name), n bookmarks open")
def end_bookmarks(n):
    doc, names, starts = bookmarked(n)
    for start in starts:  # only the starts stay
        start.parent_node.last_child.remove()
    builder = aw.DocumentBuilder(doc)
    builder.move_to_document_end()
    yield
    for name in names:
        builder.end_bookmark(name)
    yield
    expect("bookmark ends", count_of(doc, aw.NodeType.BOOKMARK_END), n)
    expect("end of the last bookmark", starts[-1].bookmark.bookmark_end.name, names[-1])


@road(3, "builder.move_to_bookmark(name)")
def move_to_bookmarks(n):
    doc, names, _ = bookmarked(n)
    builder = aw.DocumentBuilder(doc)
    yield
    got = [builder.move_to_bookmark(name) for name in names]
    yield
    expect("moves", got, [True] * n)
    expect("paragraph at the cursor", builder.current_paragraph, doc.first_section.body.last_paragraph)


@road(3, "bookmark.text", read="text")
@road(3, "bookmark.bookmark_end", read="bookmark_end")
def bookmark_reads(n, read):
    doc, names, starts = bookmarked(n)
    held = [s.bookmark for s in starts]
    yield
    got = [getattr(b, read) for b in held]
    yield
    if read == "text":
        expect("texts", got, ["t"] * n)
    else:
        expect("names of the ends", [e.name for e in got], names)


@road(3, "bookmark.remove(), first to last", how="each")
@road(3, "range.bookmarks.clear() (one call)", how="clear")
def remove_bookmarks(n, how):
    doc, _, starts = bookmarked(n)
    held = [s.bookmark for s in starts]
    bookmarks = doc.range.bookmarks
    yield
    if how == "each":
        for b in held:
            b.remove()
    else:
        bookmarks.clear()
    yield
    expect("bookmarks left", bookmarks.count, 0)
    expect("text", doc.range.text, "t\r" * n)


@road(3, "builder.start_editable_range() + end_editable_range()")
def editable_ranges(n):
    doc, builder = new_document()
    yield
    for _ in range(n):
        builder.start_editable_range()
        builder.end_editable_range()
    yield
    expect("range ends", count_of(doc, aw.NodeType.EDITABLE_RANGE_END), n)
    expect("ids", len({s.as_editable_range_start().id
                       for s in doc.get_child_nodes(aw.NodeType.EDITABLE_RANGE_START, True)}), n)


def fields_per_paragraph(n):
    doc, builder = new_document()
    for i in range(n):
        builder.insert_field('QUOTE "%d"' % i, str(i))
        if i < n - 1:
            builder.writeln()
    return doc, builder


@road(3, "range.fields[i]", how="index")
@road(3, "range.fields.count", how="count")
def field_lookup(n, how):
    doc, _ = fields_per_paragraph(n)
    found = doc.range.fields
    yield
    got = [found[i] for i in range(n)] if how == "index" else [found.count for _ in range(n)]
    yield
    if how == "count":
        expect("counts", got, [n] * n)
    else:
        expect("results", [f.result for f in got], [str(i) for i in range(n)])


def form_fields(n):
    doc, builder = new_document()
    for i in range(n):
        builder.insert_text_input("t%d" % i, fl.TextFormFieldType.REGULAR, "", "v", 0)
        if i < n - 1:
            builder.writeln()
    return doc, ["t%d" % i for i in range(n)]


@road(3, "range.form_fields[i]", how="index")
@road(3, "range.form_fields.get_by_name(name)", how="name")
def form_field_lookup(n, how):
    doc, names = form_fields(n)
    found = doc.range.form_fields
    yield
    got = [found[i] for i in range(n)] if how == "index" else [found.get_by_name(name) for name in names]
    yield
    expect("names", [f.name for f in got], names)


@road(3, "range.structured_document_tags[i]", how="index")
@road(3, "range.structured_document_tags.get_by_tag(tag)", how="tag")
def content_control_lookup(n, how):
    doc, builder = new_document()
    tags = ["c%d" % i for i in range(n)]
    for tag in tags:
        builder.insert_structured_document_tag(markup.SdtType.PLAIN_TEXT).tag = tag
    found = doc.range.structured_document_tags
    yield
    got = [found[i] for i in range(n)] if how == "index" else [found.get_by_tag(tag) for tag in tags]
    yield
    expect("tags", [t.tag for t in got], tags)


@road(3, "revisions[i]")
def revision_by_index(n):
    doc = tracked(n)
    revisions = doc.revisions
    yield
    got = [revisions[i] for i in range(n)]
    yield
    expect("revisions", [r.revision_type for r in got], [aw.RevisionType.INSERTION] * n)


class EveryRevision(aw.IRevisionCriteria):
    def is_match(self, revision):
        return True


@road(3, "revisions.accept_all() (one call)", how="accept_all")
@road(3, "revisions.reject_all() (one call)", how="reject_all")
@road(3, "revisions.reject(criteria) (one call)", how="reject")
def settle_revisions(n, how):
    doc = tracked(n)
    revisions = doc.revisions
    expect("revisions built", revisions.count, n)
    criteria = EveryRevision()
    yield
    answer = revisions.reject(criteria) if how == "reject" else getattr(revisions, how)()
    yield
    expect("revisions left", doc.revisions.count, 0)
    expect("text", doc.get_text(), "x\r" * n + "\r" if how == "accept_all" else "\r" * (n + 1))
    if how == "reject":
        expect("rejected", answer, n)


@road(3, "comment.replies[i]")
def reply_by_index(n):
    doc = aw.Document()
    comment = aw.Comment(doc, "Ann", "A", WHEN)
    made = []
    for i in range(n):  # made before any is in the document: ids given here
        reply = aw.Comment(doc, "Bob", "B", WHEN)
        reply.id, reply.parent_id = i + 1, comment.id
        made.append(reply)
    paragraph = doc.first_section.body.first_paragraph
    for node in [comment] + made:
        paragraph.append_child(node)
    replies = comment.replies
    yield
    got = [replies[i] for i in range(n)]
    yield
    expect("ids", [r.id for r in got], list(range(1, n + 1)))


@road(3, "comment.replies.count, n comments of one reply")
def replies_of_many(n):
    doc, _, body = body_of(n)
    comments = []
    for p in body.paragraphs.to_array():
        comment = aw.Comment(doc, "Ann", "A", WHEN)
        p.append_child(comment)
        comment.add_reply("Bob", "B", WHEN, "r")
        comments.append(comment)
    yield
    got = [c.replies.count for c in comments]
    yield
    expect("replies", got, [1] * n)


@road(3, "Comment(doc, ...) appended to paragraph i")
def add_comments(n):
    doc, _, body = body_of(n)
    paragraphs = body.paragraphs.to_array()
    Comment = aw.Comment
    made = []
    yield
    for p in paragraphs:
        comment = Comment(doc, "Ann", "A", WHEN)
        p.append_child(comment)
        made.append(comment)
    yield
    expect("comments", count_of(doc, aw.NodeType.COMMENT), n)
    expect("ids", len({c.id for c in made}), n)


@road(3, "comment.add_reply(...)")
def add_replies(n):
    doc = aw.Document()
    comment = aw.Comment(doc, "Ann", "A", WHEN)
    doc.first_section.body.first_paragraph.append_child(comment)
    add_reply = comment.add_reply
    yield
    for _ in range(n):
        add_reply("Bob", "B", WHEN, "r")
    yield
    expect("replies", comment.replies.count, n)


@road(3, "footnote.actual_reference_mark")
def footnote_marks(n):
    doc, builder = new_document()
    made = []
    for i in range(n):
        made.append(builder.insert_footnote(notes.FootnoteType.FOOTNOTE, "n"))
        if i < n - 1:
            builder.writeln()
    yield
    got = [f.actual_reference_mark for f in made]
    yield
    expect("marks", got, [str(i + 1) for i in range(n)])


@road(3, "doc.get_child(PARAGRAPH, i, True)", deep=True)
@road(3, "body.get_child(PARAGRAPH, i, False)", deep=False)
def child_by_index(n, deep):
    doc, _, body = body_of(n)
    items = body.paragraphs.to_array()
    get_child, paragraph = (doc if deep else body).get_child, aw.NodeType.PARAGRAPH
    yield
    got = [get_child(paragraph, i, deep) for i in range(n)]
    yield
    expect("paragraphs", [g.get_text() for g in got], [p.get_text() for p in items])


@road(3, "builder.move_to_paragraph(i, 0)")
def move_to_paragraphs(n):
    doc, builder, body = body_of(n)
    move = builder.move_to_paragraph
    seen = []
    yield
    for i in range(n):
        move(i, 0)
        if i % 97 == 0:
            seen.append(builder.current_paragraph)
    yield
    items = body.paragraphs.to_array()
    expect("paragraphs at the cursor", seen, [items[i] for i in range(0, n, 97)])


@road(3, "builder.move_to_section(i)")
def move_to_sections(n):
    doc, builder = sections_of(n)
    move = builder.move_to_section
    seen = []
    yield
    for i in range(n):
        move(i)
        if i % 97 == 0:
            seen.append(builder.current_section)
    yield
    sections = doc.sections.to_array()
    expect("sections at the cursor", seen, [sections[i] for i in range(0, n, 97)])


@road(3, "doc.first_section, n sections", read="first_section")
@road(3, "doc.last_section, n sections", read="last_section")
def end_sections(n, read):
    doc, _ = sections_of(n)
    yield
    got = [getattr(doc, read) for _ in range(n)]
    yield
    sections = doc.sections.to_array()
    expect("sections", got, [sections[0 if read == "first_section" else -1]] * n)


@road(3, "styles.add(PARAGRAPH, name)")
def add_styles(n):
    doc = aw.Document()
    styles = doc.styles
    before = styles.count
    names = ["s%d" % i for i in range(n)]
    yield
    for name in names:
        styles.add(aw.StyleType.PARAGRAPH, name)
    yield
    expect("styles", styles.count, before + n)


@road(3, "styles.get_by_name(name)")
def style_by_name(n):
    doc = aw.Document()
    styles = doc.styles
    names = ["s%d" % i for i in range(n)]
    for name in names:
        styles.add(aw.StyleType.PARAGRAPH, name)
    yield
    got = [styles.get_by_name(name) for name in names]
    yield
    expect("names", [s.name for s in got], names)


# ---- 4. layout ---------------------------------------------------------------------------------------


@road(4, "collector.get_start_page_index(paragraph)", ask="get_start_page_index", first=1)
@road(4, "collector.get_end_page_index(paragraph)", ask="get_end_page_index", first=2)
@road(4, "collector.get_num_pages_spanned(paragraph)", ask="get_num_pages_spanned", first=None)
def page_of(n, ask, first):
    doc, items = paged(n)
    collector = layout.LayoutCollector(doc)
    question = getattr(collector, ask)
    yield
    got = [question(p) for p in items]
    yield
    expect("pages", got, [2] * n if first is None else list(range(first, first + n)))


@road(4, "enumerator.move_next() over every page", how="move_next")
@road(4, "enumerator.move_previous() over every page", how="move_previous")
def walk_pages(n, how):
    doc, items = paged(n)
    enumerator = layout.LayoutEnumerator(doc)
    if how == "move_previous":
        enumerator.set_current(layout.LayoutCollector(doc), doc.first_section.body.last_paragraph)
        expect("page of the last paragraph", enumerator.page_index, n)
    move = getattr(enumerator, how)
    yield
    moves = [move() for _ in range(n)]
    yield
    expect("moves", moves, [True] * (n - 1) + [how == "move_next"])
    expect("page", enumerator.page_index, n + 1 if how == "move_next" else 1)


@road(4, "doc.get_page_info(i)")
def page_infos(n):
    doc, _ = paged(n)
    yield
    got = [doc.get_page_info(i) for i in range(n)]
    yield
    expect("page infos", sum(1 for g in got if g is not None), n)
    expect("pages", doc.page_count, n + 1)


# ---- 5. replacements in one run ---------------------------------------------------------------------------


class Offsets(rp.IReplacingCallback):
    def __init__(self):
        super().__init__()
        self.seen = []

    def replacing(self, args):
        self.seen.append(args.match_offset)
        return rp.ReplaceAction.REPLACE


@road(5, "range.replace(text, other length)", how="plain")
@road(5, "range.replace(text, other length, options)", how="options")
@road(5, "range.replace_regex(pattern, other length)", how="regex")
@road(5, "range.replace(text, other length, callback)", how="callback")
def replace_in_one_run(n, how):
    doc = one_run("a" * n)
    rng = doc.range
    callback = Offsets()
    options = rp.FindReplaceOptions(callback) if how == "callback" else rp.FindReplaceOptions()
    yield
    if how == "plain":
        count = rng.replace("a", "bb")
    elif how == "regex":
        count = rng.replace_regex("a", "bb")
    else:
        count = rng.replace("a", "bb", options)
    yield
    expect("replaced", count, n)
    expect("text", doc.get_text(), "bb" * n + "\r")
    if how == "callback":
        expect("offsets seen", len(callback.seen), n)
        expect("offsets ascend", callback.seen == sorted(callback.seen) and len(set(callback.seen)) == n, True)


@road(5, "ReportingEngine.build_report, n tags in one run (one call)")
def report_tags_in_one_run(n):
    folder = tempfile.mkdtemp(prefix="inkmere-growth-")
    path = os.path.join(folder, "data.json")
    try:
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"v": "xy"}, f)
        doc = one_run("<<[v]>>" * n)
        source = rep.JsonDataSource(path)
        engine = rep.ReportingEngine()
        yield
        engine.build_report(doc, source)
        yield
        expect("text", doc.get_text(), "xy" * n + "\r")
    finally:
        os.remove(path)
        os.rmdir(folder)


# ---- 6. live collections asked after edits made another way ------------------------------------------


@road(6, "ps[i].remove(), last to first")
def remove_by_node_from_last(n):
    doc, _, body = body_of(n)
    paragraphs = body.paragraphs
    yield
    for i in range(paragraphs.count - 1, -1, -1):
        paragraphs[i].remove()
    yield
    expect("paragraphs left", body.count, 0)


@road(6, "while ps.count > 1: ps[0].remove()")
def remove_by_node_from_first(n):
    doc, _, body = body_of(n + 1)
    paragraphs = body.paragraphs
    yield
    while paragraphs.count > 1:
        paragraphs[0].remove()
    yield
    expect("paragraph left", body.first_paragraph.get_text(), "p%d\r" % n)


@road(6, "body.append_child(p), then ps.count and ps[i]", how="append")
@road(6, "body.insert_before(p, first), then ps.count and ps[i]", how="front")
def parent_edit_then_ask(n, how):
    doc, _, body = body_of(n)
    paragraphs = body.paragraphs
    new = [aw.Paragraph(doc) for _ in range(n)]
    yield
    counted = 0
    for i, p in enumerate(new):
        if how == "append":
            body.append_child(p)
        else:
            body.insert_before(p, body.first_paragraph)
        counted = paragraphs.count
        paragraphs[i]
    yield
    expect("paragraphs", counted, 2 * n)


@road(6, "builder.writeln(text), then ps.count")
def writeln_then_count(n):
    doc, builder, body = body_of(n)
    paragraphs = body.paragraphs
    yield
    for _ in range(n):
        builder.writeln("w")
        counted = paragraphs.count
    yield
    expect("paragraphs", counted, 2 * n)


@road(6, "builder.insert_break(section break), then doc.sections.count")
def section_break_then_count(n):
    doc, builder = new_document()
    yield
    for _ in range(n):
        builder.insert_break(aw.BreakType.SECTION_BREAK_NEW_PAGE)
        counted = doc.sections.count
    yield
    expect("sections", counted, n + 1)


@road(6, "builder.start_table() ... end_table(), then body.tables.count")
def table_then_count(n):
    doc, builder = new_document()
    body = doc.first_section.body
    yield
    for _ in range(n):
        builder.start_table()
        builder.insert_cell()
        builder.end_row()
        builder.end_table()
        counted = body.tables.count
    yield
    expect("tables", counted, n)


@road(6, "paragraph.append_child(run), then runs.count (deep)")
def append_run_then_count(n):
    doc, _, body = body_of(n)
    runs = doc.get_child_nodes(aw.NodeType.RUN, True)
    paragraphs = body.paragraphs.to_array()
    new = [aw.Run(doc, "x") for _ in range(n)]
    yield
    for p, run in zip(paragraphs, new):
        p.append_child(run)
        counted = runs.count
    yield
    expect("runs", counted, 2 * n)


@road(6, "Comment(doc, ...) appended, then comments.count (deep)")
def add_comment_then_count(n):
    doc, _, body = body_of(n)
    comments = doc.get_child_nodes(aw.NodeType.COMMENT, True)
    paragraphs = body.paragraphs.to_array()
    yield
    for p in paragraphs:
        p.append_child(aw.Comment(doc, "Ann", "A", WHEN))
        counted = comments.count
    yield
    expect("comments", counted, n)


# ---- 7. small-object collections and style copies -----------------------------------------------------


def indexed(collection, n):
    """collection[i] for every i, then the items read (in order)."""
    return [collection[i] for i in range(n)]


@road(7, "doc.lists[i]")
def lists_by_index(n):
    doc = aw.Document()
    made = [doc.lists.add(ListTemplate.NUMBER_DEFAULT) for _ in range(n)]
    yield
    got = indexed(doc.lists, n)
    yield
    expect("list ids", [l.list_id for l in got], [l.list_id for l in made])


@road(7, "custom_document_properties[i]")
def custom_properties_by_index(n):
    properties = aw.Document().custom_document_properties
    names = ["p%d" % i for i in range(n)]
    for i, name in enumerate(names):
        properties.add(name, i)
    yield
    got = indexed(properties, n)
    yield
    expect("names", [p.name for p in got], names)


@road(7, "content control list_items[i]")
def list_items_by_index(n):
    doc, builder = new_document()
    items = builder.insert_structured_document_tag(markup.SdtType.DROP_DOWN_LIST).list_items
    values = ["v%d" % i for i in range(n)]
    for value in values:
        items.add(markup.SdtListItem(value))
    yield
    got = indexed(items, n)
    yield
    expect("values", [item.value for item in got], values)


@road(7, "paragraph_format.tab_stops[i]")
def tab_stops_by_index(n):
    doc, builder = new_document()
    stops = builder.paragraph_format.tab_stops
    for i in range(n):
        stops.add(aw.TabStop(i + 1.0))
    yield
    got = indexed(stops, n)
    yield
    expect("positions", [s.position for s in got], [i + 1.0 for i in range(n)])


@road(7, "styles.add_copy(style), n copies of one style")
def style_copies(n):
    styles = aw.Document().styles
    source = styles.add(aw.StyleType.PARAGRAPH, "Mine")
    yield
    got = [styles.add_copy(source) for _ in range(n)]
    yield
    expect("names", [s.name for s in got], ["Mine_%d" % i for i in range(n)])


# ---- 8. loops that remove what a live view reached ----------------------------------------------------------


def marks_of(n, block=False):
    """Which of n items a loop removes: about half, in runs of any length,
    or the first half (block)."""
    if block:
        return [i < n // 2 for i in range(n)]
    rnd = random.Random(n)
    return [rnd.random() < 0.5 for _ in range(n)]


def label(mark, i):
    return ("draft%d" if mark else "keep%d") % i


def marked_paragraphs(marks, per_paragraph=1):
    """A body of a paragraph per mark, each of `per_paragraph` runs, the
    first starting "draft" or "keep" as the mark says."""
    doc = aw.Document()
    body = doc.first_section.body
    body.remove_all_children()
    for i, mark in enumerate(marks):
        paragraph = aw.Paragraph(doc)
        paragraph.append_child(aw.Run(doc, label(mark, i)))
        for _ in range(per_paragraph - 1):
            paragraph.append_child(aw.Run(doc, "r"))
        body.append_child(paragraph)
    return doc, body


def marked_runs(marks):
    doc, builder = new_document()
    for i, mark in enumerate(marks):
        builder.write(label(mark, i))
    return doc, doc.first_section.body.first_paragraph


def marked_rows(marks):
    doc, builder = new_document()
    table = builder.start_table()
    for i, mark in enumerate(marks):
        builder.insert_cell()
        builder.write(label(mark, i))
        builder.end_row()
    builder.end_table()
    return doc, table


def marked_tables(marks):
    doc, builder = new_document()
    for i, mark in enumerate(marks):
        builder.start_table()
        builder.insert_cell()
        builder.write(label(mark, i))
        builder.end_row()
        builder.end_table()
    return doc, doc.first_section.body


def marked_sections(marks):
    doc, builder = new_document()
    for i, mark in enumerate(marks):
        if i:
            builder.insert_break(aw.BreakType.SECTION_BREAK_NEW_PAGE)
        builder.write(label(mark, i))
    return doc


def marked_comments(marks):
    """A paragraph per mark, each with a comment whose text the mark says."""
    doc, body = marked_paragraphs([False] * len(marks))
    for i, (paragraph, mark) in enumerate(zip(body.paragraphs.to_array(), marks)):
        comment = aw.Comment(doc, "Ann", "A", WHEN)
        comment.set_text(label(mark, i))
        paragraph.append_child(comment)
    return doc


def any_deep(marks):
    _, body = marked_paragraphs(marks)
    return body.get_child_nodes(aw.NodeType.ANY, True)


# Each view: what makes it over the marked items, whether a node is one of
# those marked (the paragraph of each pair, for the view of any node that
# holds a paragraph and its run), and how many of its nodes go with each.
def drafted(node):
    return node.get_text().startswith("draft")


def drafted_paragraph(node):
    return node.node_type == aw.NodeType.PARAGRAPH and drafted(node)


VIEWS = {
    "body.paragraphs": (lambda marks: marked_paragraphs(marks)[1].paragraphs, drafted, 1),
    "paragraph.runs": (lambda marks: marked_runs(marks)[1].runs, drafted, 1),
    "table.rows": (lambda marks: marked_rows(marks)[1].rows, drafted, 1),
    "body.tables": (lambda marks: marked_tables(marks)[1].tables, drafted, 1),
    "doc.sections": (lambda marks: marked_sections(marks).sections, drafted, 1),
    "get_child_nodes(ANY, False)":
        (lambda marks: marked_paragraphs(marks)[1].get_child_nodes(aw.NodeType.ANY, False), drafted, 1),
    "paragraphs (deep)":
        (lambda marks: marked_paragraphs(marks)[0].get_child_nodes(aw.NodeType.PARAGRAPH, True), drafted, 1),
    "runs (deep)": (lambda marks: marked_paragraphs(marks)[0].get_child_nodes(aw.NodeType.RUN, True), drafted, 1),
    "tables (deep)": (lambda marks: marked_tables(marks)[0].get_child_nodes(aw.NodeType.TABLE, True), drafted, 1),
    "comments (deep)": (lambda marks: marked_comments(marks).get_child_nodes(aw.NodeType.COMMENT, True), drafted, 1),
    "any (deep)": (any_deep, drafted_paragraph, 2),
}


def from_the_back(view, test):
    for i in reversed(range(view.count)):
        if test(view[i]):
            view[i].remove()


def from_the_front(view, test):
    i = 0
    while i < view.count:
        if test(view[i]):
            view[i].remove()
        else:
            i += 1


def removing_loop(n, view, loop, block=False):
    make, test, per_item = VIEWS[view]
    marks = marks_of(n, block)
    collection = make(marks)
    yield
    loop(collection, test)
    yield
    expect("nodes left", collection.count, marks.count(False) * per_item)


# A row of its own for each view and loop, in the order written; the views
# whose removals leave their parents behind once more with the first half
# removed, so that what a loop leaves behind lies between it and the end.
for view in VIEWS:
    for where, loop in (("back", from_the_back), ("front", from_the_front)):
        road(8, "%s: v[i].remove() of those that match, from the %s" % (view, where), view=view, loop=loop)(
            lambda n, **params: removing_loop(n, **params))
for view in ("runs (deep)", "comments (deep)"):
    for where, loop in (("back", from_the_back), ("front", from_the_front)):
        road(8, "%s: v[i].remove() of the first half, from the %s" % (view, where), view=view, loop=loop,
             block=True)(lambda n, **params: removing_loop(n, **params))


PARAGRAPH_VIEWS = {
    "body.paragraphs": lambda doc, body: body.paragraphs,
    "paragraphs (deep)": lambda doc, body: doc.get_child_nodes(aw.NodeType.PARAGRAPH, True),
}


@road(8, "body.paragraphs: while ps.count > 2: ps[ps.count // 2].remove()", view="body.paragraphs")
@road(8, "paragraphs (deep): while ps.count > 2: ps[ps.count // 2].remove()", view="paragraphs (deep)")
def remove_the_middle(n, view):
    doc, body = marked_paragraphs(marks_of(n))
    ps = PARAGRAPH_VIEWS[view](doc, body)
    yield
    while ps.count > 2:
        ps[ps.count // 2].remove()
    yield
    marks = marks_of(n)
    expect("paragraphs left", [p.get_text() for p in body.paragraphs],
           [label(marks[0], 0) + "\r", label(marks[-1], n - 1) + "\r"])


@road(8, "body.paragraphs: old = ps[i]; body.insert_before(new, old); old.remove()", view="body.paragraphs")
@road(8, "paragraphs (deep): old = ps[i]; body.insert_before(new, old); old.remove()", view="paragraphs (deep)")
def replace_each(n, view):
    doc, body = marked_paragraphs(marks_of(n))
    ps = PARAGRAPH_VIEWS[view](doc, body)
    new = [aw.Paragraph(doc) for _ in range(n)]
    yield
    for i in range(ps.count):
        old = ps[i]
        if drafted(old):
            body.insert_before(new[i], old)
            old.remove()
    yield
    expect("paragraphs", ps.count, n)
    expect("emptied", sum(1 for p in body.paragraphs if p.get_text() == "\r"), marks_of(n).count(True))


@road(8, "body.paragraphs: dest.prepend_child(dest.import_node(ps[i], True)), ps[i].remove()")
def move_to_another_document(n):
    doc, body = marked_paragraphs(marks_of(n))
    ps = body.paragraphs
    dest = aw.Document()
    dest_body = dest.first_section.body
    yield
    for i in reversed(range(ps.count)):
        if drafted(ps[i]):
            dest_body.prepend_child(dest.import_node(ps[i], True))
            ps[i].remove()
    yield
    moved = marks_of(n).count(True)
    expect("paragraphs", (ps.count, dest_body.paragraphs.count), (n - moved, moved + 1))


@road(8, "runs (deep) read in a paragraph then removed whole, from the back")
def remove_read_paragraphs(n):
    doc, body = marked_paragraphs(marks_of(n), per_paragraph=2)
    ps = body.paragraphs
    runs = doc.get_child_nodes(aw.NodeType.RUN, True)
    yield
    for i in reversed(range(ps.count)):
        if drafted(runs[2 * i]) and runs[2 * i + 1].get_text() == "r":
            ps[i].remove()
    yield
    expect("runs", runs.count, 2 * marks_of(n).count(False))


@road(8, "body.paragraphs: index_of the node beside the one removed", view="body.paragraphs")
@road(8, "paragraphs (deep): index_of the node beside the one removed", view="paragraphs (deep)")
def index_beside_removed(n, view):
    marks = marks_of(n + 1)
    doc, body = marked_paragraphs(marks)
    ps = PARAGRAPH_VIEWS[view](doc, body)
    yield
    i = 0
    for mark in marks[:-1]:
        p = ps[i]
        if mark:
            after = p.next_sibling
            p.remove()
            if ps.index_of(after) != i:
                raise Failed("index_of the node after %d" % i)
        else:
            i += 1
    yield
    expect("paragraphs", ps.count, marks[:-1].count(False) + 1)


# ---- 9. variables and custom document properties by name ---------------------------------------------


def named(which, n):
    """doc.variables or doc.custom_document_properties of a new document
    (which), holding n names "n0", "n1" ... of the values "0", "1" ..., and
    the names."""
    collection = getattr(aw.Document(), which)
    names = ["n%d" % i for i in range(n)]
    for i, name in enumerate(names):
        collection.add(name, str(i))
    return collection, names


def name_of(item):
    """The name of an item iterated: a variable's is the item."""
    return item if isinstance(item, str) else item.name


def value_of(found):
    """What get_by_name found: a variable's value, or a property's."""
    return found if isinstance(found, str) else found.value


@road(9, "doc.variables.add(name, value)", which="variables")
@road(9, "doc.custom_document_properties.add(name, value)", which="custom_document_properties")
def add_named(n, which):
    collection = getattr(aw.Document(), which)
    names = ["n%d" % i for i in range(n)]
    values = [str(i) for i in range(n)]
    yield
    for name, value in zip(names, values):
        collection.add(name, value)
    yield
    expect("count", collection.count, n)
    expect("names in order", [name_of(item) for item in collection], names)
    expect("last value", value_of(collection[n - 1]), values[-1])


@road(9, "doc.variables.get_by_name(name.upper())", which="variables", how="get_by_name")
@road(9, "doc.variables.contains(name.upper())", which="variables", how="contains")
@road(9, "doc.variables.index_of_key(name.upper())", which="variables", how="index_of_key")
@road(9, "doc.custom_document_properties.get_by_name(name.upper())", which="custom_document_properties",
      how="get_by_name")
@road(9, "doc.custom_document_properties.contains(name.upper())", which="custom_document_properties",
      how="contains")
@road(9, "doc.custom_document_properties.index_of(name.upper())", which="custom_document_properties",
      how="index_of")
def named_lookup(n, which, how):
    collection, names = named(which, n)
    ask = getattr(collection, how)
    upper = [name.upper() for name in names]  # names compare without regard to the case of ASCII letters
    yield
    got = [ask(name) for name in upper]
    yield
    if how == "get_by_name":
        expect("values", [value_of(g) for g in got], [str(i) for i in range(n)])
    else:
        expect("answers", got, [True] * n if how == "contains" else list(range(n)))


@road(9, "doc.variables.remove(name), first to last", which="variables", order="first")
@road(9, "doc.variables.remove(name), last to first", which="variables", order="last")
@road(9, "doc.custom_document_properties.remove(name), first to last", which="custom_document_properties",
      order="first")
@road(9, "doc.custom_document_properties.remove(name), last to first", which="custom_document_properties",
      order="last")
def remove_named(n, which, order):
    collection, names = named(which, n + 1)
    kept = names.pop(n // 2)
    if order == "last":
        names.reverse()
    yield
    for name in names:
        collection.remove(name)
    yield
    expect("count", collection.count, 1)
    expect("left", [name_of(item) for item in collection], [kept])
    expect("its value", value_of(collection.get_by_name(kept)), str(n // 2))
    expect("removed", collection.contains(names[0]), False)


# ---- running ------------------------------------------------------------------------------------------


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("-s", "--sizes", default="1000,10000,100000",
                   help="comma-separated item counts, ascending (default 1000,10000,100000)")
    p.add_argument("-r", "--rounds", type=int, default=2, help="rounds per size, the best kept (default 2)")
    p.add_argument("-b", "--budget", type=float, default=20.0,
                   help="seconds a single run of a row may take before its larger sizes are left out (default 20)")
    p.add_argument("-k", dest="select", action="append", default=[], metavar="SUBSTR",
                   help="only the rows whose name contains SUBSTR (repeatable)")
    p.add_argument("-l", "--list", action="store_true", help="list the rows and exit")
    args = p.parse_args()
    args.sizes = [int(s) for s in args.sizes.split(",")]
    if args.sizes != sorted(set(args.sizes)) or args.sizes[0] < 2:
        p.error("--sizes: ascending counts of at least 2")
    return args


def live_handles():
    """The stand-in's count of live .NET handles."""
    root = os.environ.get("INKMERE_STANDIN_ROOT")
    if not root:
        sys.exit("bench_model_growth: source a tree's env.sh first (INKMERE_STANDIN_ROOT is not set)")
    assembly = ctypes.PyDLL(os.path.join(root, "assemblies", "inkmere", "WrpInterop.Ardvel.Inkmere.so"))
    count = assembly.standin_live_handles
    count.restype = ctypes.c_int64
    gc.collect()
    return count()


def run_once(road, n):
    """(seconds of the operation, seconds of the build) of one run on a new
    document."""
    clock = time.perf_counter
    steps = road.steps(n)
    try:
        start = clock()
        next(steps)
        built = clock() - start
        gc.collect()
        gc.disable()
        try:
            start = clock()
            next(steps)
            elapsed = clock() - start
        finally:
            gc.enable()
        for _ in steps:
            raise Failed("the road yields more than twice")
    finally:
        steps.close()
    return elapsed, built


class Row:
    def __init__(self, road):
        self.road = road
        self.per_item = {}   # size: best seconds per item
        self.note = ""
        self.failed = None


def growth(sizes, per_item):
    """Growth per decade between consecutive sizes that both ran."""
    out = []
    for small, large in zip(sizes, sizes[1:]):
        if small in per_item and large in per_item and per_item[small] > 0:
            out.append((per_item[large] / per_item[small]) ** (1 / math.log10(large / small)))
        else:
            out.append(None)
    return out


def measure(road, sizes, rounds, budget):
    row = Row(road)
    last = None  # (size, seconds of its best run)
    for size in sizes:
        if last is not None:
            known = [g for g in growth(sizes, row.per_item) if g is not None]
            ratio = size / last[0]
            projected = last[1] * ratio * max(1.0, known[-1] if known else 1.0) ** math.log10(ratio)
            if projected > budget:
                row.note = "from n=%d on not run: projected %.3g s" % (size, projected)
                break
        best = None
        for _ in range(rounds):
            try:
                elapsed, built = run_once(road, size)
            except Exception as e:  # a broken road is reported in its row, the others go on
                row.failed = "n=%d: %s: %s" % (size, type(e).__name__, e)
                return row
            best = elapsed if best is None else min(best, elapsed)
            print("  %-70s n=%-7d %9.3f s  (build %.2f s)" % (road.name[:70], size, elapsed, built),
                  file=sys.stderr, flush=True)
            if elapsed > budget:
                break
        row.per_item[size] = best / size
        last = (size, best)
        if best > budget:
            following = [s for s in sizes if s > size]
            if following:
                row.note = "from n=%d on not run: n=%d took %.3g s" % (following[0], size, best)
            break
    return row


def microseconds(seconds):
    us = seconds * 1e6
    return "%.3g" % us if us < 1000 else "%.0f" % us


def report(rows, sizes, rounds, budget):
    name_width = max(len(r.road.name) for r in rows) + 2
    print("Cost per item in microseconds (best of %d rounds, one process), and its growth per decade "
          "(linear: about 1)." % rounds)
    print("-: not run, since a run of the row took over the budget (%.3g s) or the growth so far projects "
          "it over the budget." % budget)
    head = "%-*s" % (name_width, "road") + "".join("%11s" % ("n=%d" % s) for s in sizes)
    head += "".join("%11s" % ("%s-%s" % (short_size(a), short_size(b))) for a, b in zip(sizes, sizes[1:]))
    print(head)
    cause = None
    for row in rows:
        if row.road.cause != cause:
            cause = row.road.cause
            print("\n%d. %s" % (cause, CAUSES[cause]))
        line = "%-*s" % (name_width, "  " + row.road.name)
        if row.failed:
            print(line + "FAILED " + row.failed)
            continue
        line += "".join("%11s" % (microseconds(row.per_item[s]) if s in row.per_item else "-") for s in sizes)
        line += "".join("%11s" % ("-" if g is None else "%.2f" % g) for g in growth(sizes, row.per_item))
        if row.note:
            line += "   " + row.note
        print(line)
    growing = [r for r in rows if not r.failed and any(g is not None and g > GROWING
                                                       for g in growth(sizes, r.per_item))]
    print("\n%d of %d rows grow more than %.1f times per decade:" % (len(growing), len(rows), GROWING))
    for r in growing:
        print("  %d. %s" % (r.road.cause, r.road.name))
    failed = [r for r in rows if r.failed]
    if failed:
        print("\n%d rows failed:" % len(failed))
        for r in failed:
            print("  %s: %s" % (r.road.name, r.failed))
    return not failed


def short_size(size):
    exponent = math.log10(size)
    return "10^%d" % round(exponent) if abs(exponent - round(exponent)) < 1e-9 else str(size)


def main():
    args = parse_args()
    roads = [r for r in ROADS if not args.select or any(s in r.name for s in args.select)]
    roads.sort(key=lambda r: r.cause)  # stable: in each cause, the order of the file
    if args.list:
        for r in roads:
            print("%d. %s" % (r.cause, r.name))
        return 0
    if not roads:
        sys.exit("bench_model_growth: no row matches %s" % ", ".join(args.select))
    handles_before = live_handles()
    started = time.perf_counter()
    rows = [measure(r, args.sizes, args.rounds, args.budget) for r in roads]
    print("(%d rows in %.0f s)" % (len(rows), time.perf_counter() - started), file=sys.stderr)
    ok = report(rows, args.sizes, args.rounds, args.budget)
    left = live_handles() - handles_before
    if left:
        print("bench_model_growth: %d handles left alive" % left, file=sys.stderr)
        return 1
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
