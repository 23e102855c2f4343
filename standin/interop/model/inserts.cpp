// What the builder inserts whole: images and documents.
//
// InsertImage reads the image whole during the call, from a file, a stream
// or a byte array, and answers with a shape that knows its size. Shapes are
// not put into the tree: the drawing namespace's nodes stay neutral.
// InsertDocument puts copies of the paragraphs of another document next to
// the cursor's paragraph: before it when the cursor is at its start, else
// after it.

#include <string>

#include "model/cursor.h"
#include "model/sources.h"

namespace standin::interop::model {

namespace {

constexpr const char* kShapeName = "Ardvel.Inkmere.Drawing.Shape";

Result neutral(const Call& call) { return neutral_result(call.member); }

bool read_image(const Arg& source, std::string& out) {
    switch (source.kind) {
        case ArgKind::kStr:
            return read_whole_file(source.str, out);
        case ArgKind::kBytes:
            if (source.bytes == nullptr || source.bytes->data == nullptr) {
                raise_null_argument("imageBytes");
                return false;
            }
            out.assign(reinterpret_cast<const char*>(source.bytes->data), static_cast<std::size_t>(source.bytes->length));
            return true;
        default:
            return read_whole_stream(source, out);
    }
}

// The image, then its width and height where the overload gives them (at
// the end, or before the wrap type of the positioned forms).
Result insert_image(const Call& call) {
    std::string image;
    if (!read_image(call[0], image)) return neutral(call);
    if (image.empty()) {
        raise_argument("The image data is empty.");
        return neutral(call);
    }
    auto shape = std::make_shared<ModelObject>(kShapeName);
    shape->bag().set("ImageSize", Value::of_int(static_cast<int64_t>(image.size())));
    if (call.count == 3 || call.count == 8) {
        const std::size_t at = call.count == 3 ? 1 : 5;
        shape->bag().set("Width", Value::of_real(call[at].f64));
        shape->bag().set("Height", Value::of_real(call[at + 1].f64));
    }
    return handle_result(std::move(shape));
}

const Impls insert_images{{"DocumentBuilder::call_000_InsertImage", "DocumentBuilder::call_001_InsertImage",
                           "DocumentBuilder::call_002_InsertImage", "DocumentBuilder::call_003_InsertImage",
                           "DocumentBuilder::call_004_InsertImage", "DocumentBuilder::call_005_InsertImage",
                           "DocumentBuilder::call_006_InsertImage", "DocumentBuilder::call_007_InsertImage",
                           "DocumentBuilder::call_008_InsertImage"},
                          insert_image};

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
        NodePtr copy = paragraph->clone(true, cursor.doc);
        if (!insert_child(story, copy, before)) return neutral(call);
        if (!first) first = copy;
    }
    return handle_result(first);
}

const Impls insert_documents{{"DocumentBuilder::call_000_InsertDocument", "DocumentBuilder::call_001_InsertDocument"},
                             insert_document};

}  // namespace

}  // namespace standin::interop::model
