// What the builder inserts whole: documents (images are shapes, in
// drawing_images.cpp).
//
// InsertDocument puts copies of the paragraphs and tables of another
// document's bodies next to the cursor's paragraph: before it when the
// cursor is at its start, else after it.

#include <string>

#include "model/copies.h"
#include "model/cursor.h"

namespace standin::interop::model {

namespace {

Result insert_document(const Call& call) {
    Cursor cursor;
    DocumentPtr source;
    if (!builder_cursor(call, cursor) || !arg_as<DocumentNode>(call[0], source, kDocumentName)) return neutral(call);
    if (!source) {
        raise_null_argument("srcDoc");
        return neutral(call);
    }
    CompositePtr story = cursor.paragraph->parent();
    const auto& siblings = cursor.paragraph->children();
    const bool at_start = !siblings.empty() ? cursor.before == siblings.front() : true;
    NodePtr before = at_start ? NodePtr(cursor.paragraph) : cursor.paragraph->next_sibling();
    NodePtr first;
    // The paragraphs and tables of the source's bodies, whole: what is in a
    // table, a note or a comment comes with it, and only there.
    const bool copied = copy_children(
        bodies_of(*source), *source, cursor.doc,
        [](const Node& block) {
            return block.node_type() == kNodeParagraph ? "source document's paragraph" : "source document's table";
        },
        [&](NodePtr copy) {
            // The story and the place in it again after the callbacks of the copy before.
            if (first && (!still_in(*story, *cursor.doc, "story of the builder's cursor") ||
                          !still_child(before, *story, "place of the builder's cursor"))) {
                return false;
            }
            if (!insert_child(story, copy, before)) return false;
            if (!first) first = std::move(copy);
            return true;
        });
    return copied ? handle_result(first) : neutral(call);
}

const Impls insert_documents{{"DocumentBuilder::call_000_InsertDocument", "DocumentBuilder::call_001_InsertDocument"},
                             insert_document};

}  // namespace

}  // namespace standin::interop::model
