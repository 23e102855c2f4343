// The document's index of a few types of nodes (model/node_index.h): one
// order-statistic tree per type in document order, which counts and finds
// by rank in O(log n) comparisons of O(depth), and for the types that are
// looked up by name or by a number (an Id), the nodes of each name or
// number in document order.

#include "model/node_index.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "model/fields.h"
#include "model/markers.h"

namespace standin::interop::model {

namespace {

constexpr int32_t kNodeFieldStart = 22;
constexpr int32_t kNodeComment = 19;

std::u16string marker_name(const Node& node) { return static_cast<const MarkerNode&>(node).name(); }
std::u16string bag_name(const Node& node) { return node.bag().get("Name").text; }
int64_t bag_id(const Node& node) { return node.bag().get("Id").as_int(); }
int64_t bag_parent_id(const Node& node) { return node.bag().get("ParentId").as_int(); }

struct IndexedType {
    int32_t node_type;
    std::u16string (*name)(const Node&);  // what look-ups by name compare; null for none
    std::array<int64_t (*)(const Node&), kNumberKeys> numbers{};  // the numbers it is found by; null for none
};

// The types a document indexes: a type more is a line more.
constexpr IndexedType kIndexed[] = {
    {kNodeBookmarkStart, marker_name},
    {kNodeBookmarkEnd, marker_name},
    {kNodeFieldStart, nullptr},
    {kNodeFormField, bag_name},
    {kNodeEditableRangeStart, nullptr, {bag_id}},
    {kNodeEditableRangeEnd, nullptr, {bag_id}},
    {kNodeComment, nullptr, {bag_id, bag_parent_id}},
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

// Every node compared (InDocumentOrder) is in the document's tree: the hooks
// take a node out before it leaves its place and put it in after it took
// its new one.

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
using Named = std::unordered_map<std::u16string, InOrder>;
using Numbered = std::map<int64_t, InOrder>;  // ordered: the largest number is at hand

// Files the node under key (add), or takes it out.
template <class Keyed, class Key>
void refile(Keyed& keyed, const Key& key, const Node& node, bool add) {
    if (add) {
        keyed[key].insert(&node);
        return;
    }
    const auto found = keyed.find(key);
    if (found == keyed.end()) return;
    found->second.erase(&node);
    if (found->second.empty()) keyed.erase(found);
}

bool keyed(const IndexedType& type) {
    return type.name || std::any_of(type.numbers.begin(), type.numbers.end(), [](auto number) { return number; });
}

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
                const IndexedType& type = kIndexed[slot];
                if (type.name) {
                    auto& same = of.named[folded(type.name(node))];
                    same.emplace_hint(same.end(), &node);
                }
                for (std::size_t key = 0; key < kNumberKeys; ++key) {
                    if (!type.numbers[key]) continue;
                    auto& same = of.numbered[key][type.numbers[key](node)];
                    same.emplace_hint(same.end(), &node);
                }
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

    // False for a node of a type found by no name nor number.
    bool forget_name(const Node& node) {
        const int slot = slot_of(node.node_type());
        if (slot < 0 || !keyed(kIndexed[slot])) return false;
        unkey(slot, node);
        return true;
    }
    void learn_name(const Node& node) { key(slot_of(node.node_type()), node); }

    const Ranked& ranked(int slot) const { return types_[slot].ranked; }
    // The nodes named `name`, in document order; null when there is none.
    const InOrder* named(int slot, std::u16string_view name) const {
        const auto found = types_[slot].named.find(folded(name));
        return found == types_[slot].named.end() ? nullptr : &found->second;
    }
    const Numbered& numbered(int slot, std::size_t key) const { return types_[slot].numbered[key]; }

private:
    struct OfType {
        Ranked ranked;
        Named named;
        std::array<Numbered, kNumberKeys> numbered;
    };

    void add(int slot, const Node& node) {
        types_[slot].ranked.insert(&node);
        key(slot, node);
    }
    void remove(int slot, const Node& node) {
        types_[slot].ranked.erase(&node);
        unkey(slot, node);
    }
    void key(int slot, const Node& node) { keys(slot, node, true); }
    void unkey(int slot, const Node& node) { keys(slot, node, false); }
    // Files the node under its name and numbers (add), or takes it out.
    void keys(int slot, const Node& node, bool add) {
        const IndexedType& type = kIndexed[slot];
        OfType& of = types_[slot];
        if (type.name) refile(of.named, folded(type.name(node)), node, add);
        for (std::size_t k = 0; k < kNumberKeys; ++k) {
            if (type.numbers[k]) refile(of.numbered[k], type.numbers[k](node), node, add);
        }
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

Result set_indexed_property(const Call& call, std::string_view property) {
    ObjectPtr self = self_object(call.self);
    PropertyBag* bag = self && call.count == 1 ? properties_of(self) : nullptr;
    if (bag == nullptr) return neutral(call);
    const auto set = [&] { bag->set(property, Value::of_arg(call[0])); };
    if (auto node = std::dynamic_pointer_cast<Node>(self)) {
        rename_indexed(*node, set);
    } else {
        set();
    }
    return void_result();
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
    NodePtr first;
    const auto take = [&](const NodePtr& node) {
        first = node;
        return false;
    };
    if (!index_) {
        for (const NodePtr& node : walked_) {
            if (same_name(name_of(*node), name) && !take(node)) break;
        }
    } else if (const auto* named = index_->named(slot, name)) {
        within_root(*named, false, take);
    }
    return first;
}

// The nodes of `same` in root's subtree follow each other, from the first
// at or after root to the last at or before root's last node.
void IndexedNodes::within_root(const InOrder& same, bool backward, const Visit& visit) const {
    const bool whole = root_.node_type() == kNodeDocument;
    if (!backward) {
        for (auto node = whole ? same.begin() : same.lower_bound(&root_);
             node != same.end() && in_tree(**node, root_) && visit(held(*node)); ++node) {
        }
        return;
    }
    for (auto node = whole ? same.end() : same.upper_bound(&deepest_last(root_));
         node != same.begin() && in_tree(**std::prev(node), root_) && visit(held(*std::prev(node))); --node) {
    }
}

void IndexedNodes::numbered(std::size_t key, int64_t number, bool backward, const Visit& visit) const {
    const int slot = slot_of(node_type_);
    const auto number_of = slot >= 0 ? kIndexed[slot].numbers[key] : nullptr;
    if (!number_of) return;
    if (!index_) {
        const auto visit_walked = [&](auto begin, auto end) {
            for (auto node = begin; node != end; ++node) {
                if (number_of(**node) == number && !visit(*node)) return;
            }
        };
        backward ? visit_walked(walked_.rbegin(), walked_.rend()) : visit_walked(walked_.begin(), walked_.end());
        return;
    }
    const Numbered& numbered = index_->numbered(slot, key);
    if (const auto same = numbered.find(number); same != numbered.end()) within_root(same->second, backward, visit);
}

std::vector<NodePtr> IndexedNodes::all_numbered(std::size_t key, int64_t number) const {
    std::vector<NodePtr> out;
    numbered(key, number, false, [&](const NodePtr& node) {
        out.push_back(node);
        return true;
    });
    return out;
}

NodePtr IndexedNodes::first_numbered(std::size_t key, int64_t number) const {
    NodePtr first;
    numbered(key, number, false, [&](const NodePtr& node) {
        first = node;
        return false;
    });
    return first;
}

std::optional<int64_t> IndexedNodes::largest_number(std::size_t key) const {
    const int slot = slot_of(node_type_);
    const auto number_of = slot >= 0 ? kIndexed[slot].numbers[key] : nullptr;
    if (!number_of) return std::nullopt;
    if (index_ && root_.node_type() == kNodeDocument) {
        const Numbered& numbered = index_->numbered(slot, key);
        return numbered.empty() ? std::nullopt : std::optional<int64_t>(numbered.rbegin()->first);
    }
    std::optional<int64_t> largest;
    for (const NodePtr& node : all()) largest = std::max(largest.value_or(number_of(*node)), number_of(*node));
    return largest;
}

}  // namespace standin::interop::model
