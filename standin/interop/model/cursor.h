// The cursor of a DocumentBuilder, for the members that other parts of the
// model implement on it (bookmarks, editable ranges, headers and footers).
#pragma once

#include <memory>

#include "model/nodes.h"

namespace standin::interop::model {

struct Cursor {
    DocumentPtr doc;
    std::shared_ptr<Paragraph> paragraph;
    NodePtr before;  // the child of the paragraph the cursor stands before; null at its end
};

// The valid cursor of the builder of the call; false, with a .NET exception
// raised when the builder has no document, or without one when the object
// is not a builder of the model.
bool builder_cursor(const Call& call, Cursor& out);
// Puts the cursor of the builder of the call before `before` in `paragraph`
// (at its end for null).
void builder_move(const Call& call, const std::shared_ptr<Paragraph>& paragraph, const NodePtr& before);

}  // namespace standin::interop::model
