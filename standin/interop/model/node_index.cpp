// The document's index of a few types of nodes (model/node_index.h): one
// order-statistic tree per type in document order, which counts and finds
// by rank in O(log n) comparisons of O(depth), and for the types that are
// looked up by name, the nodes of each name in document order.

#include "model/node_index.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <array>
#include <iterator>
#include <set>
#include <string>
#include <unordered_map>

#include "model/fields.h"
#include "model/markers.h"

namespace standin::interop::model {

namespace {

constexpr int32_t kNodeFieldStart = 22;

std::u16string marker_name(const Node& node) { return static_cast<const MarkerNode&>(node).name(); }
std::u16string bag_name(const Node& node) { return node.bag().get("Name").text; }

struct IndexedType {
    int32_t node_type;
    std::u16string (*name)(const Node&);  // what look-ups by name compare; null for none
};

// The types a document indexes: a type more is a line more.
constexpr IndexedType kIndexed[] = {
    {kNodeBookmarkStart, marker_name},
    {kNodeBookmarkEnd, marker_name},
    {kNodeFieldStart, nullptr},
    {kNodeFormField, bag_name},
};

constexpr int32_t kTypesBelow = 64;  // node types are smaller
// The place of each node type in kIndexed, -1 for a type not indexed.
constexpr auto kSlots = [] {
    std::array<int8_t, kTypesBelow> slots{};
    slots.fill(-1);
    for (std::size_t i = 0; i < std::size(kIndexed); ++i) slots[kIndexed[i].node_type] = static_cast<int8_t>(i);
    return slots;
}();

int slot_of(int32_t node_type) { return node_type >= 0 && node_type < kTypesBelow ? kSlots[node_type] : -1; }

// Names that same_name takes for one (ASCII letters in any case) are one key.
std::u16string folded(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& ch : out) {
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
    }
    return out;
}

// Every node compared is in the document's tree: the hooks take a node out
// before it leaves its place and put it in after it took its new one.
struct InDocumentOrder {
    bool operator()(const Node* a, const Node* b) const { return precedes(*a, *b); }
};

// The same, knowing while the index is made that the node added comes
// after all the others: it goes to the end without a walk up the tree.
struct InDocumentOrderAdding {
    const Node* last = nullptr;
    bool operator()(const Node* a, const Node* b) const {
        if (b == last) return a != last;
        return a != last && precedes(*a, *b);
    }
};

using Ranked = __gnu_pbds::tree<const Node*, __gnu_pbds::null_type, InDocumentOrderAdding, __gnu_pbds::rb_tree_tag,
                                __gnu_pbds::tree_order_statistics_node_update>;
using Named = std::unordered_map<std::u16string, std::set<const Node*, InDocumentOrder>>;

// The last node of node's subtree in document order.
const Node& deepest_last(const Node& node) {
    const Node* last = &node;
    while (last->is_composite() && !static_cast<const CompositeNode&>(*last).children().empty()) {
        last = static_cast<const CompositeNode&>(*last).children().back().get();
    }
    return *last;
}

NodePtr held(const Node* node) {
    return std::const_pointer_cast<Node>(std::static_pointer_cast<const Node>(node->shared_from_this()));
}

template <class Visit>
void for_subtree(const Node& node, const Visit& visit) {
    visit(node);
    if (!node.is_composite()) return;
    for (const NodePtr& child : static_cast<const CompositeNode&>(node).children()) for_subtree(*child, visit);
}

}  // namespace

class NodeIndex {
public:
    // The walk meets the nodes in document order: each goes to the end.
    explicit NodeIndex(const DocumentNode& doc) {
        for (const NodePtr& child : doc.children()) {
            for_subtree(*child, [this](const Node& node) {
                const int slot = slot_of(node.node_type());
                if (slot < 0) return;
                OfType& of = types_[slot];
                of.ranked.get_cmp_fn().last = &node;
                of.ranked.insert(&node);
                if (!kIndexed[slot].name) return;
                auto& same = of.named[folded(kIndexed[slot].name(node))];
                same.emplace_hint(same.end(), &node);
            });
        }
        for (OfType& of : types_) of.ranked.get_cmp_fn().last = nullptr;
    }

    void enter(const Node& top) {
        for_subtree(top, [this](const Node& node) {
            if (const int slot = slot_of(node.node_type()); slot >= 0) add(slot, node);
        });
    }
    void leave(const Node& top) {
        for_subtree(top, [this](const Node& node) {
            if (const int slot = slot_of(node.node_type()); slot >= 0) remove(slot, node);
        });
    }

    // False for a node of a type of no name.
    bool forget_name(const Node& node) {
        const int slot = slot_of(node.node_type());
        if (slot < 0 || !kIndexed[slot].name) return false;
        unname(slot, node);
        return true;
    }
    void learn_name(const Node& node) {
        const int slot = slot_of(node.node_type());
        name(slot, node);
    }

    const Ranked& ranked(int slot) const { return types_[slot].ranked; }
    // The nodes named `name`, in document order; null when there is none.
    const std::set<const Node*, InDocumentOrder>* named(int slot, std::u16string_view name) const {
        const auto found = types_[slot].named.find(folded(name));
        return found == types_[slot].named.end() ? nullptr : &found->second;
    }

private:
    struct OfType {
        Ranked ranked;
        Named named;
    };

    void add(int slot, const Node& node) {
        types_[slot].ranked.insert(&node);
        if (kIndexed[slot].name) name(slot, node);
    }
    void remove(int slot, const Node& node) {
        types_[slot].ranked.erase(&node);
        if (kIndexed[slot].name) unname(slot, node);
    }
    void name(int slot, const Node& node) { types_[slot].named[folded(kIndexed[slot].name(node))].insert(&node); }
    void unname(int slot, const Node& node) {
        Named& named = types_[slot].named;
        const auto found = named.find(folded(kIndexed[slot].name(node)));
        if (found == named.end()) return;
        found->second.erase(&node);
        if (found->second.empty()) named.erase(found);
    }

    std::array<OfType, std::size(kIndexed)> types_;
};

void NodeIndexDeleter::operator()(NodeIndex* index) const noexcept { delete index; }

const NodeIndex& DocumentNode::index() const {
    if (!index_) index_.reset(new NodeIndex(*this));
    return *index_;
}

namespace {

// The index that holds node's subtree: its document's, while the node is
// in the document's tree and the document has made one.
NodeIndex* index_holding(const Node& node, DocumentPtr& doc) {
    doc = node.document();
    if (!doc || !doc->kept_index() || &top_of(node) != doc.get()) return nullptr;
    return doc->kept_index();
}

// An edit of an index that cannot be finished leaves it wrong: it goes.
template <class Edit>
void edit_index(const Node& node, const Edit& edit) noexcept {
    DocumentPtr doc;
    NodeIndex* index = index_holding(node, doc);
    if (!index) return;
    try {
        edit(*index);
    } catch (...) {
        doc->drop_index();
    }
}

}  // namespace

void index_entered(const Node& node) noexcept {
    edit_index(node, [&](NodeIndex& index) { index.enter(node); });
}

void index_leaving(const Node& node) noexcept {
    edit_index(node, [&](NodeIndex& index) { index.leave(node); });
}

bool forget_name(const Node& node) noexcept {
    bool indexed = false;
    edit_index(node, [&](NodeIndex& index) { indexed = index.forget_name(node); });
    return indexed;
}

void learn_name(const Node& node) noexcept {
    edit_index(node, [&](NodeIndex& index) { index.learn_name(node); });
}

// ---- views ---------------------------------------------------------------------------------------

namespace {

const NodeIndex* index_of_tree(const Node& root) {
    DocumentPtr doc = root.document();
    return doc && &top_of(root) == doc.get() ? &doc->index() : nullptr;
}

}  // namespace

IndexedNodes::IndexedNodes(const Node& root, int32_t node_type)
    : root_(root), node_type_(node_type), index_(slot_of(node_type) >= 0 ? index_of_tree(root) : nullptr) {
    if (!index_) {
        for_subtree(root, [this](const Node& node) {
            if (node.node_type() == node_type_) walked_.push_back(held(&node));
        });
        end_ = walked_.size();
        return;
    }
    const Ranked& ranked = index_->ranked(slot_of(node_type));
    if (root.node_type() == kNodeDocument) {
        end_ = ranked.size();
        return;
    }
    const Node* last = &deepest_last(root);
    begin_ = ranked.order_of_key(&root);
    end_ = ranked.order_of_key(last) + (ranked.find(last) != ranked.end() ? 1 : 0);
}

NodePtr IndexedNodes::at(std::size_t index) const {
    if (index >= size()) return nullptr;
    if (!index_) return walked_[index];
    return held(*index_->ranked(slot_of(node_type_)).find_by_order(begin_ + index));
}

std::vector<NodePtr> IndexedNodes::all() const {
    if (!index_) return walked_;
    std::vector<NodePtr> out;
    out.reserve(size());
    auto node = index_->ranked(slot_of(node_type_)).find_by_order(begin_);
    for (std::size_t i = begin_; i < end_; ++i, ++node) out.push_back(held(*node));
    return out;
}

NodePtr IndexedNodes::first_named(std::u16string_view name) const {
    const int slot = slot_of(node_type_);
    const auto name_of = slot >= 0 ? kIndexed[slot].name : nullptr;
    if (!name_of) return nullptr;
    if (!index_) {
        for (const NodePtr& node : walked_) {
            if (same_name(name_of(*node), name)) return node;
        }
        return nullptr;
    }
    const auto* named = index_->named(slot, name);
    if (!named) return nullptr;
    // The first at or after root, when it is in root's subtree.
    const auto first = root_.node_type() == kNodeDocument ? named->begin() : named->lower_bound(&root_);
    return first != named->end() && in_tree(**first, root_) ? held(*first) : nullptr;
}

}  // namespace standin::interop::model
