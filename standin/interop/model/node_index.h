// The nodes of a few types of a document (bookmark starts and ends, field
// starts, form fields, editable range starts and ends, comments), kept in
// document order and by name or number, so that the
// look-ups of them cost O(log n) instead of a walk of the document.
//
// A document makes its index on first use and keeps it right from then
// on: CompositeNode::attach and detach (nodes.cpp) tell it of each subtree
// that enters or leaves the document's tree, after it took its place and
// before it leaves it, so that the order of the nodes it holds never
// changes under it; a rename of a node of a named type, or a change of a
// number it is found by, goes through rename_indexed. Only the nodes of a document's own tree are indexed: not
// those of a detached subtree, nor of a copy that is not inserted yet.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "model/nodes.h"

namespace standin::interop::model {

// The numbers of its bag that an indexed type may be found by: its Id, and
// for comments the ParentId too.
enum NumberKey : std::size_t { kById, kByParentId, kNumberKeys };

// Nodes of one tree in document order.
struct InDocumentOrder {
    bool operator()(const Node* a, const Node* b) const { return precedes(*a, *b); }
};
using InOrder = std::set<const Node*, InDocumentOrder>;

// The nodes of one type in root's subtree (root included), in document
// order, as they are when the view is made; root outlives the view. Over
// a tree that is in no document, or for a type not indexed, the view lists
// them by walking the subtree, once.
class IndexedNodes {
public:
    IndexedNodes(const Node& root, int32_t node_type);
    std::size_t size() const { return end_ - begin_; }
    NodePtr at(std::size_t index) const;  // null past the end
    std::vector<NodePtr> all() const;
    // The first whose name is `name` (same_name), or null; a type of no
    // name has none.
    NodePtr first_named(std::u16string_view name) const;
    // Those whose number by `key` is `number`: the first (or null), all of
    // them; and the largest such number, none for a type not found by it.
    NodePtr first_numbered(std::size_t key, int64_t number) const;
    std::vector<NodePtr> all_numbered(std::size_t key, int64_t number) const;
    std::optional<int64_t> largest_number(std::size_t key) const;
    // Visits them in document order, or from the last, while visit is true.
    using Visit = std::function<bool(const NodePtr&)>;
    void numbered(std::size_t key, int64_t number, bool backward, const Visit& visit) const;

private:
    void within_root(const InOrder& same, bool backward, const Visit& visit) const;

    const Node& root_;
    int32_t node_type_;
    const NodeIndex* index_;    // null: root is in no document's tree
    std::vector<NodePtr> walked_;  // without an index
    std::size_t begin_ = 0, end_ = 0;  // the ranks of root's nodes in the index, or in walked_
};

// The hooks of attach and detach: the subtree of node has just entered the
// tree of a document, or is about to leave it.
// Neither fails: an index that cannot follow (out of memory) is dropped,
// to be made again on next use.
void index_entered(const Node& node) noexcept;
void index_leaving(const Node& node) noexcept;

// What a rename of a node of a named type goes through: `rename` changes
// the name that the document's index finds it by.
bool forget_name(const Node& node) noexcept;  // whether the node was indexed by name
void learn_name(const Node& node) noexcept;
template <class Rename>
void rename_indexed(const Node& node, Rename&& rename) {
    const bool indexed = forget_name(node);
    try {
        rename();
    } catch (...) {
        if (indexed) learn_name(node);  // under the name it kept
        throw;
    }
    if (indexed) learn_name(node);
}

// The generic setter's work for a property of its bag that the index finds
// the node by (an Id): the index learns the new value.
Result set_indexed_property(const Call& call, std::string_view property);

}  // namespace standin::interop::model
