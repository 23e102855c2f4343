// Bookmarks, editable ranges and ranges of the model: the marker nodes that
// paragraphs hold between their runs, the bookmarks they delimit and the
// range of a node.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/items.h"
#include "model/nodes.h"

namespace standin::interop::model {

enum MarkerNodeType : int32_t {
    kNodeBookmarkStart = 9,
    kNodeBookmarkEnd = 10,
    kNodeEditableRangeStart = 11,
    kNodeEditableRangeEnd = 12,
};

// A node that marks a place in a paragraph, by name (bookmarks) or by id
// (editable ranges).
class MarkerNode : public Node {
public:
    MarkerNode(std::string type_name, int32_t node_type, const DocumentPtr& owner, std::u16string name)
        : Node(std::move(type_name), node_type, owner), name_(std::move(name)) {}
    NodePtr clone(bool deep, const DocumentPtr& owner) const override;
    const std::u16string& name() const { return name_; }
    // The document's index finds a bookmark's nodes by name: it follows.
    void rename(std::u16string name);
    std::weak_ptr<ModelObject> bookmark;  // of a bookmark start: its bookmark object, while one lives

private:
    std::u16string name_;
};

// The range of a node: its text, the bookmarks and revisions in it; it
// iterates the node's children.
class RangeObject : public ItemList {
public:
    explicit RangeObject(NodePtr node) : ItemList("Ardvel.Inkmere.Range"), node(std::move(node)) {}
    std::vector<ObjectPtr> items() const override;
    const NodePtr node;
};

// The nodes of `root` and its descendants in document order, root first.
std::vector<NodePtr> nodes_from(const NodePtr& root);

}  // namespace standin::interop::model
