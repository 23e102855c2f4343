// The nodes of a document by type, kept in document order, and for a few
// types (bookmark starts and ends, form fields, editable range starts and
// ends, comments, content controls, footnotes) by name or number too, so
// that their look-ups cost O(log n) instead of a walk of the document.
//
// A document holds the types its collections look up from its start, and
// any other type from when its nodes are first asked for; it keeps them
// right from then on:
// CompositeNode::attach and detach (nodes.cpp) tell it of each subtree
// that enters or leaves the document's tree, after it took its place and
// before it leaves it, so that the order of the nodes it holds never
// changes under it; a change of a name or number a node is found by goes
// through rename_indexed. Only the nodes of a document's own tree are
// indexed: not those of a detached subtree, nor of a copy that is not
// inserted yet.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "model/nodes.h"

namespace standin::interop::model {

// The numbers of its bag that an indexed type may be found by: its Id, for
// comments the ParentId too, and for a note that is numbered automatically
// its story type (-1 for a note with its own mark).
enum NumberKey : std::size_t { kById, kByParentId, kByNumbering, kNumberKeys };
// The texts a type may be found by: a name as same_name compares it, a
// content control's tag and title exactly.
enum TextKey : std::size_t { kByName, kByTag, kByTitle, kTextKeys };

// Nodes of one tree in document order.
struct InDocumentOrder {
    bool operator()(const Node* a, const Node* b) const { return precedes(*a, *b); }
};
using InOrder = std::set<const Node*, InDocumentOrder>;

// The nodes of one type in root's subtree (root included), in document
// order, as they are when the view is made; root outlives the view. Over
// a tree that is in no document, or for kNodeAny, the view lists them by
// walking the subtree, once.
class IndexedNodes {
public:
    IndexedNodes(const Node& root, int32_t node_type);
    std::size_t size() const { return end_ - begin_; }
    NodePtr at(std::size_t index) const;  // null past the end
    std::vector<NodePtr> all() const;
    // The first whose text by `key` is `text`, or null; a type not found
    // by that key has none.
    NodePtr first_named(std::u16string_view text, TextKey key = kByName) const;
    // Those whose number by `key` is `number`: the first (or null), all of
    // them; and the largest such number, none for a type not found by it.
    NodePtr first_numbered(std::size_t key, int64_t number) const;
    std::vector<NodePtr> all_numbered(std::size_t key, int64_t number) const;
    // The one after (before) `from` in document order, the first (last)
    // for null; null when there is none. `from` is in root's subtree.
    NodePtr next_numbered(std::size_t key, int64_t number, const Node* from, bool forward) const;
    std::optional<int64_t> largest_number(std::size_t key) const;
    // Of editable range starts: the last that no end of its Id closes (an
    // end in the document; in root's tree when that is in none); null when
    // none is open, and for other types.
    NodePtr last_open() const;
    // How many of those numbered `number` come before node, node included;
    // all of them when node is not one of them.
    std::size_t rank_numbered(std::size_t key, int64_t number, const Node& node) const;
    // Visits them in document order, or from the last, while visit is true.
    using Visit = std::function<bool(const NodePtr&)>;
    void numbered(std::size_t key, int64_t number, bool backward, const Visit& visit) const;

private:
    template <class Same>
    void within_root(const Same& same, bool backward, const Visit& visit) const;
    // The ranks of root's nodes in `same`: from, past the last.
    template <class Same>
    std::pair<std::size_t, std::size_t> ranks_within_root(const Same& same) const;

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
// Each counts as a key change of the node's document (key_changes).
bool forget_name(const Node& node) noexcept;  // whether the node was indexed by name
void learn_name(const Node& node) noexcept;
void count_key_change(const Node& node) noexcept;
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
    count_key_change(node);
}

// The generic setter's work for a property of its bag that the index finds
// the node by (an Id): the index learns the new value.
Result set_indexed_property(const Call& call, std::string_view property);

}  // namespace standin::interop::model
