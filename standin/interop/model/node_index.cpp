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

std::u16string marker_name(const Node& node) { return static_cast<const MarkerNode&>(node).name(); }
std::u16string bag_name(const Node& node) { return node.bag().get("Name").text; }
std::u16string bag_tag(const Node& node) { return node.bag().get("Tag").text; }
std::u16string bag_title(const Node& node) { return node.bag().get("Title").text; }
int64_t bag_id(const Node& node) { return node.bag().get("Id").as_int(); }
int64_t bag_parent_id(const Node& node) { return node.bag().get("ParentId").as_int(); }
// Footnotes and endnotes are numbered apart, and a note with its own mark not at all.
int64_t note_numbering(const Node& node) {
    return node.bag().get("IsAuto").as_int() != 0 ? static_cast<const StoryNode&>(node).story_type() : -1;
}

// The names and numbers a type is found by (null for none); a type not
// listed is found by rank only.
struct KeyedType {
    int32_t node_type;
    std::array<std::u16string (*)(const Node&), kTextKeys> texts{};
    std::array<int64_t (*)(const Node&), kNumberKeys> numbers{};
};

// A type found by a name or a number more is a line more.
constexpr KeyedType kKeyed[] = {
    {kNodeBookmarkStart, {marker_name}},
    {kNodeBookmarkEnd, {marker_name}},
    {kNodeFormField, {bag_name}},
    {kNodeEditableRangeStart, {}, {bag_id}},
    {kNodeEditableRangeEnd, {}, {bag_id}},
    {kNodeComment, {}, {bag_id, bag_parent_id}},
    {kNodeSdt, {nullptr, bag_tag, bag_title}, {bag_id}},
    {kNodeFootnote, {}, {nullptr, nullptr, note_numbering}},
};

constexpr int32_t kTypesBelow = 64;  // node types are smaller
constexpr KeyedType kNotKeyed{};
// The keys of each node type.
constexpr auto kKeysOf = [] {
    std::array<const KeyedType*, kTypesBelow> keys{};
    keys.fill(&kNotKeyed);
    for (const KeyedType& type : kKeyed) keys[type.node_type] = &type;
    return keys;
}();

// Types the index holds: all but kNodeAny and the document itself.
bool indexable(int32_t node_type) { return node_type > kNodeDocument && node_type < kTypesBelow; }

// Names are one key as same_name takes them (ASCII letters in any case);
// tags and titles are their own. Both are looked up by a view of the text.
struct TextHash {
    using is_transparent = void;
    bool fold;
    std::size_t operator()(std::u16string_view text) const noexcept {
        return fold ? FoldedHash{}(text) : std::hash<std::u16string_view>{}(text);
    }
};
struct SameText {
    using is_transparent = void;
    bool fold;
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept {
        return fold ? same_name(a, b) : a == b;
    }
};

// Every node compared (InDocumentOrder) is in the document's tree: the hooks
// take a node out before it leaves its place and put it in after it took
// its new one.

// The same, knowing while a tree of the index is made that the node added
// comes after all the others: it goes to the end without a walk up the tree.
struct InDocumentOrderAdding {
    const Node* last = nullptr;
    bool operator()(const Node* a, const Node* b) const {
        if (b == last) return a != last;
        return a != last && precedes(*a, *b);
    }
};

using Ranked = __gnu_pbds::tree<const Node*, __gnu_pbds::null_type, InDocumentOrderAdding, __gnu_pbds::rb_tree_tag,
                                __gnu_pbds::tree_order_statistics_node_update>;
using Named = std::unordered_map<std::u16string, InOrder, TextHash, SameText>;
// Ordered, so that the largest number is at hand; ranked within a number,
// for the notes' numbering.
using Numbered = std::map<int64_t, Ranked>;

// Puts a node known to come after all the others at the end.
void append(InOrder& same, const Node& node) { same.emplace_hint(same.end(), &node); }
void append(Ranked& same, const Node& node) {
    same.get_cmp_fn().last = &node;
    same.insert(&node);
    same.get_cmp_fn().last = nullptr;
}

// Files the node under key (add), or takes it out.
template <class Keyed, class Key>
void refile(Keyed& keyed, Key&& key, const Node& node, bool add) {
    if (add) {
        keyed[std::forward<Key>(key)].insert(&node);
        return;
    }
    const auto found = keyed.find(key);
    if (found == keyed.end()) return;
    found->second.erase(&node);
    if (found->second.empty()) keyed.erase(found);
}

bool keyed(const KeyedType& type) {
    const auto any = [](const auto& keys) { return std::any_of(keys.begin(), keys.end(), [](auto key) { return key; }); };
    return any(type.texts) || any(type.numbers);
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

uint8_t kind_bit(int32_t node_type) { return static_cast<uint8_t>(1u << kind_of(node_type)); }

// The types whose nodes a document indexes from its start: those the
// collections look up.
constexpr uint64_t kFromStart = [] {
    uint64_t types = uint64_t{1} << kNodeFieldStart;
    for (const KeyedType& type : kKeyed) types |= uint64_t{1} << type.node_type;
    return types;
}();

// A map of the texts by `key`, which compares them as that key does.
Named named_by(std::size_t key) {
    const bool fold = key == kByName;
    return Named(0, TextHash{fold}, SameText{fold});
}

}  // namespace

// The nodes of one type: in document order, and by their keys.
struct OfType {
    Ranked ranked;
    std::array<Named, kTextKeys> named{named_by(kByName), named_by(kByTag), named_by(kByTitle)};
    std::array<Numbered, kNumberKeys> numbered;
    Ranked open;  // editable range starts: those that no end of their Id closes
};

class NodeIndex {
public:
    explicit NodeIndex(const DocumentNode& doc) : doc_(doc) { make(kFromStart); }

    // The nodes of the type, made on first use.
    const OfType& of(int32_t node_type) const {
        if (!types_[node_type]) make(uint64_t{1} << node_type);
        return *types_[node_type];
    }

    void enter(const Node& top) { refile_subtree(top, true); }
    void leave(const Node& top) { refile_subtree(top, false); }

    // False for a node whose type is found by no name nor number, or not
    // held yet.
    bool forget_name(const Node& node) {
        const int32_t type = node.node_type();
        if (!holds(type) || !keyed(*kKeysOf[type])) return false;
        keys(*types_[type], node, false);
        return true;
    }
    void learn_name(const Node& node) {
        if (holds(node.node_type())) keys(*types_[node.node_type()], node, true);
    }

private:
    bool holds(int32_t node_type) const { return indexable(node_type) && (made_ >> node_type & 1) != 0; }

    // Makes the nodes of the types (bits by node type): one walk of the
    // document meets them in document order, so each goes to the end.
    void make(uint64_t types) const {
        std::array<std::unique_ptr<OfType>, kTypesBelow> made;
        uint8_t kinds = 0;
        for (int32_t type = 0; type < kTypesBelow; ++type) {
            if ((types >> type & 1) == 0 || types_[type]) continue;
            made[type] = std::make_unique<OfType>();
            kinds |= kind_bit(type);
        }
        for (const NodePtr& child : doc_.children()) {
            for_kinds_in_subtree(*child, kinds, [&](const Node& node) {
                const int32_t node_type = node.node_type();
                if (!indexable(node_type) || !made[node_type]) return;
                OfType& of = *made[node_type];
                const KeyedType& type = *kKeysOf[node_type];
                append(of.ranked, node);
                for (std::size_t key = 0; key < kTextKeys; ++key) {
                    if (type.texts[key]) append(of.named[key][type.texts[key](node)], node);
                }
                for (std::size_t key = 0; key < kNumberKeys; ++key) {
                    if (type.numbers[key]) append(of.numbered[key][type.numbers[key](node)], node);
                }
            });
        }
        for (int32_t type = 0; type < kTypesBelow; ++type) {
            if (!made[type]) continue;
            types_[type] = std::move(made[type]);
            made_ |= uint64_t{1} << type;
            made_kinds_ |= kind_bit(type);
        }
        if ((types & kRangeMarkers) != 0 && (made_ & kRangeMarkers) == kRangeMarkers) {
            OfType& starts = *types_[kNodeEditableRangeStart];
            starts.open.clear();
            for (const Node* start : starts.ranked) {
                if (!types_[kNodeEditableRangeEnd]->numbered[kById].contains(bag_id(*start))) append(starts.open, *start);
            }
        }
    }

    static constexpr uint64_t kRangeMarkers =
        uint64_t{1} << kNodeEditableRangeStart | uint64_t{1} << kNodeEditableRangeEnd;

    // After a range marker was filed under its Id (add) or taken out: a
    // start is open while no end of its Id is in the document.
    void follow_range(const Node& node, bool add) {
        if ((made_ & kRangeMarkers) != kRangeMarkers) return;
        OfType& starts = *types_[kNodeEditableRangeStart];
        const Numbered& ends = types_[kNodeEditableRangeEnd]->numbered[kById];
        const int64_t id = bag_id(node);
        if (node.node_type() == kNodeEditableRangeStart) {
            if (!add) {
                starts.open.erase(&node);
            } else if (!ends.contains(id)) {
                starts.open.insert(&node);
            }
            return;
        }
        const auto same = starts.numbered[kById].find(id);
        if (same == starts.numbered[kById].end()) return;
        const bool closed = ends.contains(id);
        for (const Node* start : same->second) closed ? (void)starts.open.erase(start) : (void)starts.open.insert(start);
    }

    void refile_subtree(const Node& top, bool add) {
        for_kinds_in_subtree(top, made_kinds_, [&](const Node& node) {
            if (!holds(node.node_type())) return;
            OfType& of = *types_[node.node_type()];
            add ? (void)of.ranked.insert(&node) : (void)of.ranked.erase(&node);
            keys(of, node, add);
        });
    }

    // Files the node under its names and numbers (add), or takes it out.
    void keys(OfType& of, const Node& node, bool add) {
        const KeyedType& type = *kKeysOf[node.node_type()];
        for (std::size_t k = 0; k < kTextKeys; ++k) {
            if (type.texts[k]) refile(of.named[k], type.texts[k](node), node, add);
        }
        for (std::size_t k = 0; k < kNumberKeys; ++k) {
            if (type.numbers[k]) refile(of.numbered[k], type.numbers[k](node), node, add);
        }
        if ((uint64_t{1} << node.node_type() & kRangeMarkers) != 0) follow_range(node, add);
    }

    const DocumentNode& doc_;
    mutable std::array<std::unique_ptr<OfType>, kTypesBelow> types_;
    mutable uint64_t made_ = 0;       // a bit per type held
    mutable uint8_t made_kinds_ = 0;  // the kinds of those types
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

void count_key_change(const Node& node) noexcept {
    if (DocumentPtr doc = node.document()) doc->count_key_change();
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
    : root_(root), node_type_(node_type), index_(indexable(node_type) ? index_of_tree(root) : nullptr) {
    if (!index_) {
        for_subtree(root, [this](const Node& node) {
            if (node_type_ == kNodeAny || node.node_type() == node_type_) walked_.push_back(held(&node));
        });
        end_ = walked_.size();
        return;
    }
    std::tie(begin_, end_) = ranks_within_root(index_->of(node_type).ranked);
}

template <class Same>
std::pair<std::size_t, std::size_t> IndexedNodes::ranks_within_root(const Same& same) const {
    if (root_.node_type() == kNodeDocument) return {0, same.size()};
    const Node* last = &deepest_last(root_);
    return {same.order_of_key(&root_), same.order_of_key(last) + (same.find(last) != same.end() ? 1 : 0)};
}

NodePtr IndexedNodes::at(std::size_t index) const {
    if (index >= size()) return nullptr;
    if (!index_) return walked_[index];
    return held(*index_->of(node_type_).ranked.find_by_order(begin_ + index));
}

std::vector<NodePtr> IndexedNodes::all() const {
    if (!index_) return walked_;
    std::vector<NodePtr> out;
    out.reserve(size());
    auto node = index_->of(node_type_).ranked.find_by_order(begin_);
    for (std::size_t i = begin_; i < end_; ++i, ++node) out.push_back(held(*node));
    return out;
}

NodePtr IndexedNodes::first_named(std::u16string_view text, TextKey key) const {
    const auto text_of = indexable(node_type_) ? kKeysOf[node_type_]->texts[key] : nullptr;
    if (!text_of) return nullptr;
    NodePtr first;
    const auto take = [&](const NodePtr& node) {
        first = node;
        return false;
    };
    if (!index_) {
        const auto same = [&](const Node& node) {
            return key == kByName ? same_name(text_of(node), text) : text_of(node) == text;
        };
        for (const NodePtr& node : walked_) {
            if (same(*node) && !take(node)) break;
        }
        return first;
    }
    const Named& named = index_->of(node_type_).named[key];
    if (const auto found = named.find(text); found != named.end()) {
        within_root(found->second, false, take);
    }
    return first;
}

// The nodes of `same` in root's subtree follow each other, from the first
// at or after root to the last at or before root's last node.
template <class Same>
void IndexedNodes::within_root(const Same& same, bool backward, const Visit& visit) const {
    // The index holds the document's nodes only: all are in its tree.
    const bool whole = root_.node_type() == kNodeDocument;
    const auto within = [&](const Node* node) { return whole || in_tree(*node, root_); };
    if (!backward) {
        for (auto node = whole ? same.begin() : same.lower_bound(&root_);
             node != same.end() && within(*node) && visit(held(*node)); ++node) {
        }
        return;
    }
    for (auto node = whole ? same.end() : same.upper_bound(&deepest_last(root_));
         node != same.begin() && within(*std::prev(node)) && visit(held(*std::prev(node))); --node) {
    }
}

namespace {

auto number_of(int32_t node_type, std::size_t key) {
    return indexable(node_type) ? kKeysOf[node_type]->numbers[key] : nullptr;
}

}  // namespace

void IndexedNodes::numbered(std::size_t key, int64_t number, bool backward, const Visit& visit) const {
    const auto number_of_node = number_of(node_type_, key);
    if (!number_of_node) return;
    if (!index_) {
        const auto visit_walked = [&](auto begin, auto end) {
            for (auto node = begin; node != end; ++node) {
                if (number_of_node(**node) == number && !visit(*node)) return;
            }
        };
        backward ? visit_walked(walked_.rbegin(), walked_.rend()) : visit_walked(walked_.begin(), walked_.end());
        return;
    }
    const Numbered& numbered = index_->of(node_type_).numbered[key];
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

NodePtr IndexedNodes::next_numbered(std::size_t key, int64_t number, const Node* from, bool forward) const {
    const auto number_of_node = number_of(node_type_, key);
    if (!number_of_node) return nullptr;
    if (!index_) {
        const auto next_walked = [&](auto begin, auto end) -> NodePtr {
            auto node = begin;
            if (from) {
                node = std::find_if(begin, end, [&](const NodePtr& n) { return n.get() == from; });
                if (node == end) return nullptr;
                ++node;
            }
            for (; node != end; ++node) {
                if (number_of_node(**node) == number) return *node;
            }
            return nullptr;
        };
        return forward ? next_walked(walked_.begin(), walked_.end()) : next_walked(walked_.rbegin(), walked_.rend());
    }
    const Numbered& numbered = index_->of(node_type_).numbered[key];
    const auto same = numbered.find(number);
    if (same == numbered.end()) return nullptr;
    const Ranked& group = same->second;
    auto node = group.end();
    if (forward) {
        node = from ? group.upper_bound(from) : (root_.node_type() == kNodeDocument ? group.begin() : group.lower_bound(&root_));
    } else {
        auto past = from ? group.lower_bound(from)
                         : (root_.node_type() == kNodeDocument ? group.end() : group.upper_bound(&deepest_last(root_)));
        if (past != group.begin()) node = std::prev(past);
    }
    return node != group.end() && (root_.node_type() == kNodeDocument || in_tree(**node, root_)) ? held(*node)
                                                                                                 : nullptr;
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
    const auto number_of_node = number_of(node_type_, key);
    if (!number_of_node) return std::nullopt;
    if (index_ && root_.node_type() == kNodeDocument) {
        const Numbered& numbered = index_->of(node_type_).numbered[key];
        return numbered.empty() ? std::nullopt : std::optional<int64_t>(numbered.rbegin()->first);
    }
    std::optional<int64_t> largest;
    for (const NodePtr& node : all()) largest = std::max(largest.value_or(number_of_node(*node)), number_of_node(*node));
    return largest;
}

NodePtr IndexedNodes::last_open() const {
    if (node_type_ != kNodeEditableRangeStart) return nullptr;
    if (index_) {
        NodePtr last;
        within_root(index_->of(node_type_).open, true, [&](const NodePtr& node) {
            last = node;
            return false;
        });
        return last;
    }
    std::set<int64_t> closed;
    for_subtree(root_, [&](const Node& node) {
        if (node.node_type() == kNodeEditableRangeEnd) closed.insert(bag_id(node));
    });
    for (auto start = walked_.rbegin(); start != walked_.rend(); ++start) {
        if (!closed.contains(bag_id(**start))) return *start;
    }
    return nullptr;
}

std::size_t IndexedNodes::rank_numbered(std::size_t key, int64_t number, const Node& node) const {
    const auto number_of_node = number_of(node_type_, key);
    if (!number_of_node) return 0;
    if (!index_) {
        std::size_t rank = 0;
        for (const NodePtr& other : walked_) {
            if (number_of_node(*other) != number) continue;
            ++rank;
            if (other.get() == &node) break;
        }
        return rank;
    }
    const Numbered& numbered = index_->of(node_type_).numbered[key];
    const auto same = numbered.find(number);
    if (same == numbered.end()) return 0;
    const auto [from, past] = ranks_within_root(same->second);
    if (in_tree(node, root_) && same->second.find(&node) != same->second.end()) {
        return same->second.order_of_key(&node) - from + 1;
    }
    return past - from;
}

}  // namespace standin::interop::model
