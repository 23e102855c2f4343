// The children of a composite node in groups of adjacent siblings, and the
// order of nodes in a tree.

#include "model/nodes.h"

#include <algorithm>
#include <iterator>

namespace standin::interop::model {

// ---- children --------------------------------------------------------------------------------

namespace {

constexpr uint64_t kLabelEnd = uint64_t{1} << 63;   // group labels are below it
constexpr uint64_t kLabelStep = uint64_t{1} << 32;  // between the groups added at the end
// A range of 2^b labels is sparse enough to spread its groups over when it
// holds fewer than (2 / 1.5)^b of them: adding a group then costs O(log
// groups) amortized, and a group is added once per many children.
constexpr double kSparse = 2.0 / 1.5;
constexpr std::size_t kGroupLow = 32;  // neighbours that hold no more than this together become one group

}  // namespace

ChildList::~ChildList() {
    // Children that live on elsewhere leave the list; the groups go one by
    // one, not by a chain of destructors as long as the list.
    for (const ChildGroup* group = &head_; group; group = group->next.get()) {
        for (const NodePtr& node : group->nodes) node->group_ = nullptr;
    }
    while (head_.next) head_.next = std::move(head_.next->next);
}

std::size_t ChildList::slot_of(const Node& child) {
    const std::vector<NodePtr>& nodes = child.group_->nodes;
    const std::size_t size = nodes.size();
    const std::size_t hint = std::min<std::size_t>(child.slot_, size - 1);
    // An edit near the node moves it a few places: look outward from the hint.
    for (std::size_t d = 0; d < size; ++d) {
        if (hint + d < size && nodes[hint + d].get() == &child) {
            child.slot_ = static_cast<uint32_t>(hint + d);
            return hint + d;
        }
        if (d <= hint && nodes[hint - d].get() == &child) {
            child.slot_ = static_cast<uint32_t>(hint - d);
            return hint - d;
        }
    }
    return size;  // not reached: a node with a group is in it
}

NodePtr ChildList::previous_of(const Node& node) {
    const ChildGroup* group = node.group_;
    if (!group) return nullptr;
    const std::size_t slot = slot_of(node);
    if (slot > 0) return group->nodes[slot - 1];
    return group->previous ? group->previous->nodes.back() : nullptr;
}

NodePtr ChildList::next_of(const Node& node) {
    const ChildGroup* group = node.group_;
    if (!group) return nullptr;
    const std::size_t slot = slot_of(node);
    if (slot + 1 < group->nodes.size()) return group->nodes[slot + 1];
    return group->next ? group->next->nodes.front() : nullptr;
}

NodePtr ChildList::at(std::size_t index) const {
    if (index >= size_) return nullptr;
    if (index < size_ / 2) {
        for (const ChildGroup* group = &head_; group; group = group->next.get()) {
            if (index < group->nodes.size()) return group->nodes[index];
            index -= group->nodes.size();
        }
    } else {
        std::size_t from_end = size_ - 1 - index;
        for (const ChildGroup* group = tail_; group; group = group->previous) {
            if (from_end < group->nodes.size()) return group->nodes[group->nodes.size() - 1 - from_end];
            from_end -= group->nodes.size();
        }
    }
    return nullptr;
}

std::size_t ChildList::index_of(const Node& child) const {
    const ChildGroup* group = child.group_;
    for (; known_ != group && known_->label < group->label; known_ = known_->next.get()) {
        known_->next->start = known_->start + known_->nodes.size();
    }
    return group->start + slot_of(child);
}

void ChildList::changed(const ChildGroup& group) {
    if (group.label < known_->label) known_ = &group;
}

bool ChildList::in_order(const Node& a, const Node& b) {
    if (a.group_ == b.group_) return slot_of(a) < slot_of(b);
    return a.group_->label < b.group_->label;
}

void ChildList::insert(const NodePtr& child, const Node* before) {
    ChildGroup& group = before ? *before->group_ : *tail_;
    const std::size_t slot = before ? slot_of(*before) : group.nodes.size();
    group.nodes.insert(group.nodes.begin() + static_cast<std::ptrdiff_t>(slot), child);
    child->group_ = &group;
    child->slot_ = static_cast<uint32_t>(slot);
    ++size_;
    changed(group);
    if (group.nodes.size() > kGroupMax) split(group, before == nullptr);
}

// A list written from first to last gets full groups: the last group,
// overflowing at its end, gives away its last child only.
void ChildList::split(ChildGroup& group, bool at_end) {
    const std::size_t keep = at_end ? kGroupMax : group.nodes.size() / 2;
    auto added = std::make_unique<ChildGroup>();
    added->owner = group.owner;
    added->nodes.assign(std::make_move_iterator(group.nodes.begin() + static_cast<std::ptrdiff_t>(keep)),
                        std::make_move_iterator(group.nodes.end()));
    group.nodes.resize(keep);
    group.nodes.shrink_to_fit();
    for (std::size_t slot = 0; slot < added->nodes.size(); ++slot) {
        added->nodes[slot]->group_ = added.get();
        added->nodes[slot]->slot_ = static_cast<uint32_t>(slot);
    }
    added->previous = &group;
    added->next = std::move(group.next);
    if (added->next) {
        added->next->previous = added.get();
    } else {
        tail_ = added.get();
    }
    group.next = std::move(added);
    label_added(*group.next);
}

void ChildList::merge_next(ChildGroup& group) {
    changed(group);
    ChildGroup& next = *group.next;
    for (NodePtr& node : next.nodes) {
        node->group_ = &group;
        node->slot_ = static_cast<uint32_t>(group.nodes.size());
        group.nodes.push_back(std::move(node));
    }
    unlink_next(group);
}

void ChildList::unlink_next(ChildGroup& group) {
    std::unique_ptr<ChildGroup> gone = std::move(group.next);
    group.next = std::move(gone->next);
    if (group.next) {
        group.next->previous = &group;
    } else {
        tail_ = &group;
    }
}

// Groups stay few: the first is empty only in an empty list, any other is
// never empty, and two neighbours hold more than kGroupLow together.
void ChildList::erase(Node& child) {
    ChildGroup* group = child.group_;
    const std::size_t slot = slot_of(child);
    group->nodes.erase(group->nodes.begin() + static_cast<std::ptrdiff_t>(slot));
    child.group_ = nullptr;
    --size_;
    changed(*group);
    if (group->nodes.empty()) {
        if (group != &head_) {
            group = group->previous;
            changed(*group);
            unlink_next(*group);
        } else if (head_.next) {
            merge_next(head_);
        } else {
            return;
        }
    }
    if (group->next && group->nodes.size() + group->next->nodes.size() <= kGroupLow) {
        merge_next(*group);
    } else if (group->previous && group->previous->nodes.size() + group->nodes.size() <= kGroupLow) {
        merge_next(*group->previous);
    }
}

void ChildList::label_added(ChildGroup& added) {
    const uint64_t low = added.previous->label;
    const uint64_t high = added.next ? added.next->label : kLabelEnd;
    if (high - low >= 2) {
        added.label = low + (added.next ? (high - low) / 2 : std::min(kLabelStep, (high - low) / 2));
        return;
    }
    // No room: the smallest aligned range of labels around the place that
    // is sparse enough gets its groups spread evenly over it.
    ChildGroup* first = added.previous;
    ChildGroup* last = &added;
    std::size_t count = 2;
    double limit = 1;
    for (int bits = 1; bits < 64; ++bits) {
        limit *= kSparse;
        const uint64_t width = uint64_t{1} << bits;
        const uint64_t base = low & ~(width - 1);
        while (first->previous && first->previous->label >= base) {
            first = first->previous;
            ++count;
        }
        while (last->next && last->next->label - base < width) {
            last = last->next.get();
            ++count;
        }
        if (static_cast<double>(count) < limit || bits == 63) {
            const uint64_t step = width / count;
            uint64_t label = base;
            for (ChildGroup* group = first;; group = group->next.get()) {
                group->label = label;
                label += step;
                if (group == last) break;
            }
            return;
        }
    }
}

NodeKind kind_of(int32_t node_type) {
    switch (node_type) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 31: case 32:
            return kKindBlocks;
        case kNodeRun: case 26:
            return kKindRuns;
        case 9: case 10:
            return kKindBookmarks;
        case 11: case 12: case 13: case 14: case 15: case 16:
            return kKindRanges;
        case 22: case 23: case 24: case 25:
            return kKindFields;
        case 19: case 33: case 34:
            return kKindComments;
        case 20:
            return kKindNotes;
        default:
            return kKindOther;
    }
}

bool precedes(const Node& a, const Node& b) {
    if (&a == &b) return false;
    const auto depth_of = [](const Node& node) {
        std::size_t depth = 0;
        for (const Node* p = ChildList::parent_of(node); p; p = ChildList::parent_of(*p)) ++depth;
        return depth;
    };
    const Node* x = &a;
    const Node* y = &b;
    std::size_t dx = depth_of(a);
    std::size_t dy = depth_of(b);
    for (; dx > dy; --dx) x = ChildList::parent_of(*x);
    for (; dy > dx; --dy) y = ChildList::parent_of(*y);
    if (x == y) return x == &a;  // one is the other's ancestor
    for (;;) {
        const Node* px = ChildList::parent_of(*x);
        const Node* py = ChildList::parent_of(*y);
        if (!px || !py) return false;
        if (px == py) return ChildList::in_order(*x, *y);
        x = px;
        y = py;
    }
}

NodePtr next_pre_order(const NodePtr& node, const Node* root) {
    if (node->is_composite()) {
        const auto& children = static_cast<const CompositeNode&>(*node).children();
        if (!children.empty()) return children.front();
    }
    for (NodePtr n = node; n && n.get() != root; n = n->parent()) {
        if (NodePtr next = n->next_sibling()) return next;
    }
    return nullptr;
}

NodePtr previous_pre_order(const NodePtr& node, const Node* root) {
    if (node.get() == root) return nullptr;
    NodePtr previous = node->previous_sibling();
    return previous ? deepest_last(std::move(previous)) : node->parent();
}

}  // namespace standin::interop::model
