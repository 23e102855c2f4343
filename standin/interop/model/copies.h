// Deep copies of the nodes of another document (or of the same one), made
// one by one as an edit that lists first and then steps (nodes.h):
// Document.AppendDocument copies the sections, DocumentBuilder.InsertDocument
// the paragraphs and tables of their bodies (document.cpp).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "model/nodes.h"

namespace standin::interop::model {

// Copies the children of `parents`, nodes of source, deep for `into`, in
// order, listing them all first: source may be `into`. Each is copied while
// it is still a child of the parent it was listed under, in source; one
// taken out of source is skipped, one moved within it stops the edit with
// raise_changed(what_of(child)). `put` inserts a copy. False, with the
// exception raised, when the edit stopped.
bool copy_children(const std::vector<CompositePtr>& parents, const DocumentNode& source, const DocumentPtr& into,
                   const std::function<std::string_view(const Node&)>& what_of,
                   const std::function<bool(NodePtr)>& put);

// The bodies of the sections of a document, in order.
std::vector<CompositePtr> bodies_of(const DocumentNode& doc);

}  // namespace standin::interop::model
