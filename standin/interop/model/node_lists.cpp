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

// The nodes of the type in node's subtree, node included.
std::size_t of_type_in(const Node& node, int32_t node_type) {
    const auto kinds = static_cast<uint8_t>(node_type == kNodeAny ? 0xFF : 1u << kind_of(node_type));
    std::size_t found = 0;
    for_kinds_in_subtree(node, kinds, [&](const Node& n) { found += of_type(n, node_type) ? 1 : 0; });
    return found;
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
    const std::size_t moved =
        kept.deep ? of_type_in(child, kept.node_type) : (of_type(child, kept.node_type) ? 1 : 0);
    if (moved == 0) return;
    if (place.count != Place::kUnknown) place.count = inserted ? place.count + moved : place.count - moved;
    const NodePtr reached = place.node.lock();
    if (!reached) return;
    // A node that enters was not in the root's tree, so it holds no node of the view.
    if (!inserted && (kept.deep ? in_tree(*reached, child) : reached.get() == &child)) {
        place.node.reset();
    } else if (kept.deep ? precedes(child, *reached) : ChildList::in_order(child, *reached)) {
        place.index = inserted ? place.index + moved : place.index - moved;
    }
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
    NodePtr node = from;
    do {
        if (!deep_) {
            const ChildList& children = root_->children();
            if (node) {
                node = forward ? node->next_sibling() : node->previous_sibling();
            } else if (!children.empty()) {
                node = forward ? children.front() : children.back();
            }
        } else if (forward) {
            node = next_pre_order(node ? node : root_, root_.get());
        } else if (node) {
            node = previous_pre_order(node, root_.get());
            if (node == root_) node = nullptr;
        } else if (!root_->children().empty()) {
            node = deepest_last(root_->children().back());
        }
    } while (node && !matches(*node));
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
