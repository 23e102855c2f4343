// Live views of a root's children or descendants of a type.

#include "model/nodes.h"

#include <algorithm>
#include <iterator>

namespace standin::interop::model {

void NodeListDeleter::operator()(NodeListObject* view) const noexcept { delete view; }

const NodeListObject& CompositeNode::kept_view(int32_t node_type, bool deep) const {
    if (!counts_) counts_ = std::make_unique<EditCounts>();
    auto& view = counts_->view;
    if (!view || view->node_type() != node_type || view->deep() != deep) {
        // The view lives inside the node: it holds it without owning it.
        CompositePtr self(CompositePtr(), const_cast<CompositeNode*>(this));
        view.reset(new NodeListObject("Ardvel.Inkmere.NodeCollection", std::move(self), node_type, deep));
    }
    return *view;
}

// ---- live node lists -------------------------------------------------------------------------

bool NodeListObject::Place::operator==(const Place& other) const {
    return known == other.known && stamp == other.stamp && count == other.count && index == other.index &&
           !node.owner_before(other.node) && !other.node.owner_before(node);
}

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

uint64_t NodeListObject::stamp() const { return deep_ ? root_->edits_of(node_type_) : root_->child_edits(); }

const NodeListObject::Place& NodeListObject::current() const {
    const uint64_t now = stamp();
    if (!place_.known || place_.stamp != now) place_ = Place{true, now};
    return place_;
}

std::size_t NodeListObject::count() const {
    current();
    if (place_.count == kUnknown) {
        NodePtr node = place_.node.lock();
        std::size_t counted = node ? place_.index + 1 : 0;
        for (node = step(node, true); node; node = step(node, true)) ++counted;
        place_.count = counted;
    }
    return place_.count;
}

NodePtr NodeListObject::at(std::size_t index) const {
    const Place& place = current();
    if (place.count != kUnknown && index >= place.count) return nullptr;
    // From the nearest of the first node, the node last reached and the last.
    NodePtr node = place.node.lock();
    std::size_t at = place.index;
    const std::size_t from_reached = at > index ? at - index : index - at;
    if (!node || from_reached > index) {
        node = nullptr;
        at = 0;
    }
    if (place.count != kUnknown && place.count - 1 - index < (node ? from_reached : index)) {
        node = step(nullptr, false);
        at = place.count - 1;
    } else if (!node) {
        node = step(nullptr, true);
    }
    if (!node) {
        place_.count = 0;
        return nullptr;
    }
    for (; at < index; ++at) {
        node = step(node, true);
        if (!node) {
            place_.count = at + 1;
            return nullptr;
        }
    }
    for (; at > index; --at) {
        node = step(node, false);
        if (!node) {  // what the view admits changed without an edit: start again from the first
            place_ = Place{true, place_.stamp};
            return this->at(index);
        }
    }
    place_.index = index;
    place_.node = node;
    return node;
}

std::vector<NodePtr> NodeListObject::items() const {
    current();
    std::vector<NodePtr> out;
    for (NodePtr node = step(nullptr, true); node; node = step(node, true)) out.push_back(node);
    place_.count = out.size();
    return out;
}

bool NodeListObject::contains(const Node& node) const {
    if (!matches(node)) return false;
    if (!deep_) return node.parent() == root_;
    return &node != root_.get() && in_tree(node, *root_);
}

int32_t NodeListObject::index_of(const Node& node) const {
    if (!contains(node)) return -1;
    const Place& place = current();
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
    place_.index = index;
    place_.node = n;
    return static_cast<int32_t>(index);
}

bool NodeListObject::alone(const Node& node) const {
    return matches(node) &&
           (!deep_ || !node.is_composite() || !static_cast<const CompositeNode&>(node).may_hold(node_type_));
}

void NodeListObject::settle(const Place& was, int delta, bool shift, bool forget) const {
    if (!was.known || !(place_ == was) || stamp() != was.stamp + 1) return;
    place_.stamp = was.stamp + 1;
    if (place_.count != kUnknown) place_.count = delta > 0 ? place_.count + 1 : place_.count - 1;
    if (forget) {
        place_.node.reset();
    } else if (shift) {
        place_.index = delta > 0 ? place_.index + 1 : place_.index - 1;
    }
}

bool NodeListObject::insert(std::size_t index, const NodePtr& node) {
    const NodePtr at = this->at(index);
    return put(node, at, at ? index : kUnknown);
}

bool NodeListObject::add(const NodePtr& node) { return put(node, nullptr, kUnknown); }

bool NodeListObject::put(const NodePtr& node, const NodePtr& before, std::size_t index) {
    const Place was = current();
    const CompositePtr parent = before ? before->parent() : root_;
    const bool done = insert_child(parent, node, before);
    // Where it was asked to go, by one edit: the node that was at the index follows it.
    if (node && node->parent() == parent && node->next_sibling() == before && alone(*node)) {
        settle(was, +1, index != kUnknown && !was.node.expired() && was.index >= index, false);
    }
    return done;
}

bool NodeListObject::remove(const NodePtr& node, std::size_t index) {
    const Place was = current();
    const NodePtr reached = was.node.lock();
    const bool at_reached = reached == node;
    const bool before_reached =
        reached && !at_reached && (index != kUnknown ? index < was.index : precedes(*node, *reached));
    const bool done = remove_child(node->parent(), node);
    const bool gone = deep_ ? !in_tree(*node, *root_) : node->parent() != root_;
    if (gone && alone(*node)) settle(was, -1, before_reached, at_reached);
    return done;
}

}  // namespace standin::interop::model
