// What the builder inserts whole: documents (images are shapes, in
// drawing_images.cpp).
//
// InsertDocument puts copies of the paragraphs of another document next to
// the cursor's paragraph: before it when the cursor is at its start, else
// after it.

#include <string>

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
    for (const NodePtr& paragraph : source->nodes(kNodeParagraph, true)) {
        // The story and the place in it again after each insertion's
        // callbacks; a copy only of a paragraph still in the source.
        if (first && (!still_in(*story, *cursor.doc, "story of the builder's cursor") ||
                      !still_child(before, *story, "place of the builder's cursor"))) {
            return neutral(call);
        }
        const bool went_on = step_on(tree_of(*source).find(*paragraph), "source document's paragraph", [&] {
            NodePtr copy = paragraph->clone(true, cursor.doc);
            if (!insert_child(story, copy, before)) return false;
            if (!first) first = copy;
            return true;
        });
        if (!went_on) return neutral(call);
    }
    return handle_result(first);
}

const Impls insert_documents{{"DocumentBuilder::call_000_InsertDocument", "DocumentBuilder::call_001_InsertDocument"},
                             insert_document};

}  // namespace

}  // namespace standin::interop::model
