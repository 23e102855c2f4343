// Live views of a root's children or descendants of a type, and the places
// they share on the root, which every edit below it moves.

#include "model/nodes.h"

#include <algorithm>
#include <iterator>

namespace standin::interop::model {

namespace {

using Place = NodeListObject::Place;

uint64_t stamp_of(const CompositeNode& root, int32_t node_type, bool deep) {
    return deep ? root.edits_of(node_type) : root.child_edits();
}

uint8_t kinds_of_type(int32_t node_type) {
    return static_cast<uint8_t>(node_type == kNodeAny ? 0xFF : 1u << kind_of(node_type));
}

// Whether a walk for the kinds goes into node's children.
bool goes_into(const Node& node, uint8_t kinds) {
    if (!node.is_composite()) return false;
    const auto& composite = static_cast<const CompositeNode&>(node);
    return (composite.kinds_below() & kinds) != 0 && !composite.children().empty();
}

// The node after node's subtree in document order within root's subtree,
// or null. The tree owns every ancestor of node while it walks up.
NodePtr after_subtree(const Node& node, const Node& root) {
    for (const Node* n = &node; n && n != &root; n = ChildList::parent_of(*n)) {
        if (NodePtr next = ChildList::next_of(*n)) return next;
    }
    return nullptr;
}

// Document order within root's subtree, passing over every subtree that
// holds no node of the kinds: the next node, root's first for null; the
// previous one, the last for null, null before root's first.
NodePtr next_of_kinds(const Node* node, const CompositeNode& root, uint8_t kinds) {
    const Node& from = node ? *node : root;
    if (goes_into(from, kinds)) return static_cast<const CompositeNode&>(from).children().front();
    return node ? after_subtree(*node, root) : nullptr;
}

NodePtr previous_of_kinds(const Node* node, const CompositeNode& root, uint8_t kinds) {
    NodePtr last;
    if (!node) {
        if (!goes_into(root, kinds)) return nullptr;
        last = root.children().back();
    } else if (!(last = ChildList::previous_of(*node))) {
        const CompositeNode* parent = ChildList::parent_of(*node);
        return parent == &root ? nullptr : node->parent();
    }
    while (goes_into(*last, kinds)) last = static_cast<const CompositeNode&>(*last).children().back();
    return last;
}

// The node after (before) `at` among root's children or, deep, its
// descendants, of any type; the first (last) for null.
NodePtr next_in_view(const CompositeNode& root, bool deep, uint8_t kinds, const Node* at, bool forward) {
    if (deep) return forward ? next_of_kinds(at, root, kinds) : previous_of_kinds(at, root, kinds);
    if (at) return forward ? ChildList::next_of(*at) : ChildList::previous_of(*at);
    if (root.children().empty()) return nullptr;
    return forward ? root.children().front() : root.children().back();
}

// The same, of the type.
NodePtr step_of_type(const CompositeNode& root, int32_t node_type, bool deep, const Node* from, bool forward) {
    const uint8_t kinds = kinds_of_type(node_type);
    NodePtr node = next_in_view(root, deep, kinds, from, forward);
    while (node && !of_type(*node, node_type)) node = next_in_view(root, deep, kinds, node.get(), forward);
    return node;
}

// What the edit of a subtree adds to a view or takes away: its nodes of the
// view, and whether the node a place last reached is one of them, after
// how many others (counted only then).
struct InSubtree {
    std::size_t of_view = 0;
    bool holds_reached = false;
    std::size_t before_reached = 0;
};

InSubtree in_subtree(const Node& child, const KeptPlace& kept, const Node* reached) {
    InSubtree found;
    const auto visit = [&](const Node& n) {
        if (&n == reached) found.holds_reached = true;
        if (!of_type(n, kept.node_type)) return;
        ++found.of_view;
        if (!found.holds_reached) ++found.before_reached;
    };
    if (kept.deep) {
        for_kinds_in_subtree(child, kinds_of_type(kept.node_type), visit);
    } else {
        visit(child);
    }
    return found;
}

// The place whose node goes with the removed subtree of child (still in
// its place) stays beside it: at the view's node just before the subtree
// or the first after it, whichever is nearer. Both ways are walked at once,
// a node at a time, so that a loop that removes what it finds, going either
// way, does not walk again what it left behind.
void keep_beside(const CompositeNode& root, const KeptPlace& kept, Place& place, const Node& child,
                 const InSubtree& removed) {
    const std::size_t first = place.index - removed.before_reached;  // the index of the first that goes
    const uint8_t kinds = kinds_of_type(kept.node_type);
    NodePtr before = first > 0 ? next_in_view(root, kept.deep, kinds, &child, false) : nullptr;
    NodePtr after;
    if (place.count == Place::kUnknown || place.count > first + removed.of_view)
        after = kept.deep ? after_subtree(child, root) : ChildList::next_of(child);
    place.node.reset();
    place.index = 0;
    while (before || after) {
        if (before && of_type(*before, kept.node_type)) {
            place.node = before;
            place.index = first - 1;
            return;
        }
        if (after && of_type(*after, kept.node_type)) {
            place.node = after;
            place.index = first;
            return;
        }
        if (before) before = next_in_view(root, kept.deep, kinds, before.get(), false);
        if (after) after = next_in_view(root, kept.deep, kinds, after.get(), true);
    }
}

// A place known at the stamp before the edit of child is moved by the
// nodes of the view that the edit adds or takes away, and known again at
// the stamp after it (note_edit). Child has entered (inserted), or is still
// in its place (removed): either way, it and the place's node compare in
// the tree. A place that was not known stays unknown.
void follow(const CompositeNode& root, KeptPlace& kept, const Node& child, bool inserted) {
    Place& place = kept.place;
    place.following = false;
    if (!place.known || place.stamp != stamp_of(root, kept.node_type, kept.deep)) return;
    place.following = true;
    const NodePtr reached = place.node.lock();
    // A node that enters was not in the root's tree, so it holds no node of the view.
    const InSubtree moved = in_subtree(child, kept, inserted ? nullptr : reached.get());
    if (moved.of_view == 0) return;
    if (moved.holds_reached) {
        keep_beside(root, kept, place, child, moved);
    } else if (reached && (kept.deep ? precedes(child, *reached) : ChildList::in_order(child, *reached))) {
        place.index = inserted ? place.index + moved.of_view : place.index - moved.of_view;
    }
    if (place.count != Place::kUnknown)
        place.count = inserted ? place.count + moved.of_view : place.count - moved.of_view;
}

}  // namespace

void KeptPlaceDeleter::operator()(KeptPlace* place) const noexcept { delete place; }
void NodeListDeleter::operator()(NodeListObject* view) const noexcept { delete view; }

KeptPlace& CompositeNode::kept_place(int32_t node_type, bool deep) const {
    if (!counts_) counts_ = std::make_unique<EditCounts>();
    for (const auto& kept : counts_->places) {
        if (kept->node_type == node_type && kept->deep == deep) return *kept;
    }
    counts_->places.emplace_back(new KeptPlace{node_type, deep, {}, nullptr});
    return *counts_->places.back();
}

const NodeListObject& CompositeNode::kept_view(int32_t node_type, bool deep) const {
    KeptPlace& kept = kept_place(node_type, deep);
    if (!kept.view) {
        // The view lives inside the node: it holds it without owning it.
        CompositePtr self(CompositePtr(), const_cast<CompositeNode*>(this));
        kept.view.reset(new NodeListObject("Ardvel.Inkmere.NodeCollection", std::move(self), node_type, deep));
    }
    return *kept.view;
}

void CompositeNode::places_follow(const Node& child, bool inserted) const {
    // The tree owns every ancestor of this node while the loop runs.
    for (const CompositeNode* node = this; node; node = ChildList::parent_of(*node)) {
        if (!node->counts_) continue;
        for (const auto& kept : node->counts_->places) {
            if (kept->deep || node == this) follow(*node, *kept, child, inserted);
        }
    }
}

// ---- live node lists -------------------------------------------------------------------------

NodeListObject::NodeListObject(std::string type_name, CompositePtr root, int32_t node_type, bool deep)
    : ModelObject(std::move(type_name)),
      root_(std::move(root)),
      node_type_(node_type),
      deep_(deep),
      place_(&root_->kept_place(node_type, deep).place) {}

NodeListObject::NodeListObject(std::string type_name, CompositePtr root, int32_t node_type, bool deep, OwnPlace)
    : ModelObject(std::move(type_name)), root_(std::move(root)), node_type_(node_type), deep_(deep), place_(&own_) {}

bool NodeListObject::matches(const Node& node) const { return of_type(node, node_type_) && admits(node); }

NodePtr NodeListObject::step(const NodePtr& from, bool forward) const {
    NodePtr node = step_of_type(*root_, node_type_, deep_, from.get(), forward);
    while (node && !admits(*node)) node = step_of_type(*root_, node_type_, deep_, node.get(), forward);
    return node;
}

uint64_t NodeListObject::stamp() const { return stamp_of(*root_, node_type_, deep_); }

NodeListObject::Place& NodeListObject::current() const {
    const uint64_t now = stamp();
    if (!place_->known || place_->stamp != now) *place_ = Place{true, now};
    return *place_;
}

std::size_t NodeListObject::count() const {
    Place& place = current();
    if (place.count == Place::kUnknown) {
        NodePtr node = place.node.lock();
        std::size_t counted = node ? place.index + 1 : 0;
        for (node = step(node, true); node; node = step(node, true)) ++counted;
        place.count = counted;
    }
    return place.count;
}

NodePtr NodeListObject::at(std::size_t index) const {
    Place& place = current();
    if (place.count != Place::kUnknown && index >= place.count) return nullptr;
    // From the nearest of the first node, the node last reached and the last.
    NodePtr node = place.node.lock();
    std::size_t at = place.index;
    const std::size_t from_reached = at > index ? at - index : index - at;
    if (!node || from_reached > index) {
        node = nullptr;
        at = 0;
    }
    if (place.count != Place::kUnknown && place.count - 1 - index < (node ? from_reached : index)) {
        node = step(nullptr, false);
        at = place.count - 1;
    } else if (!node) {
        node = step(nullptr, true);
    }
    if (!node) {
        place.count = 0;
        return nullptr;
    }
    for (; at < index; ++at) {
        node = step(node, true);
        if (!node) {
            place.count = at + 1;
            return nullptr;
        }
    }
    for (; at > index; --at) {
        node = step(node, false);
        if (!node) {  // what the view admits changed without an edit: start again from the first
            place = Place{true, place.stamp};
            return this->at(index);
        }
    }
    place.index = index;
    place.node = node;
    return node;
}

std::vector<NodePtr> NodeListObject::items() const {
    Place& place = current();
    std::vector<NodePtr> out;
    for (NodePtr node = step(nullptr, true); node; node = step(node, true)) out.push_back(node);
    place.count = out.size();
    return out;
}

bool NodeListObject::contains(const Node& node) const {
    if (!matches(node)) return false;
    if (!deep_) return node.parent() == root_;
    return &node != root_.get() && in_tree(node, *root_);
}

int32_t NodeListObject::index_of(const Node& node) const {
    if (!contains(node)) return -1;
    Place& place = current();
    // From the node last reached, the way document order says; else from the first.
    NodePtr n = place.node.lock();
    std::size_t index = place.index;
    const bool back = n && precedes(node, *n);
    if (!n) {
        n = step(nullptr, true);
        index = 0;
    }
    for (; n && n.get() != &node; back ? --index : ++index) n = step(n, !back);
    if (!n) return -1;  // not reached: a node the view contains is on the way
    place.index = index;
    place.node = n;
    return static_cast<int32_t>(index);
}

// The shared place follows these edits as it follows any other.
bool NodeListObject::insert(std::size_t index, const NodePtr& node) {
    const NodePtr before = at(index);
    return insert_child(before ? before->parent() : root_, node, before);
}

bool NodeListObject::add(const NodePtr& node) { return insert_child(root_, node, nullptr); }

bool NodeListObject::remove(const NodePtr& node) { return remove_child(node->parent(), node); }

}  // namespace standin::interop::model
