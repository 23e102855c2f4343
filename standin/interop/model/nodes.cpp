// The node tree: construction, text, copies and the edits that the
// node-changing callbacks watch.

#include "model/nodes.h"

#include "model/node_index.h"

#include <algorithm>
#include <iterator>
#include <ranges>

namespace standin::interop::model {

namespace {

constexpr const char* kWrongPlace = "Cannot insert a node of this type at this location.";

bool of_type(const Node& node, int32_t node_type) { return node_type == kNodeAny || node.node_type() == node_type; }

void collect(const CompositeNode& root, int32_t node_type, bool deep, std::vector<NodePtr>& out) {
    for (const NodePtr& child : root.children()) {
        if (of_type(*child, node_type)) out.push_back(child);
        if (deep && child->is_composite()) collect(static_cast<const CompositeNode&>(*child), node_type, deep, out);
    }
}

// The first node of the type in document order (or in reverse order).
template <bool kReverse>
NodePtr find_node(const CompositeNode& root, int32_t node_type, bool deep) {
    const auto in_children = [&](const auto& children) -> NodePtr {
        for (const NodePtr& child : children) {
            // In reverse order a node comes after its descendants.
            if (!kReverse && of_type(*child, node_type)) return child;
            if (deep && child->is_composite()) {
                if (NodePtr found = find_node<kReverse>(static_cast<const CompositeNode&>(*child), node_type, deep))
                    return found;
            }
            if (kReverse && of_type(*child, node_type)) return child;
        }
        return nullptr;
    };
    if constexpr (kReverse) {
        return in_children(std::views::reverse(root.children()));
    } else {
        return in_children(root.children());
    }
}

// The last node in document order of the subtree of node (node itself when
// it has no children).
NodePtr deepest_last(NodePtr node) {
    while (node->is_composite() && !static_cast<const CompositeNode&>(*node).children().empty()) {
        node = static_cast<const CompositeNode&>(*node).children().back();
    }
    return node;
}

}  // namespace

// ---- defaults ------------------------------------------------------------------------------

bool font_defaults(std::string_view name, Value& out) {
    if (name == "Name" || name == "NameAscii" || name == "NameOther" || name == "NameFarEast" || name == "NameBi") {
        out = Value::of_text(u"Times New Roman");
        return true;
    }
    if (name == "Size" || name == "SizeBi") {
        out = Value::of_real(12.0);
        return true;
    }
    if (name == "Scaling") {
        out = Value::of_int(100);
        return true;
    }
    return false;
}

bool paragraph_format_defaults(std::string_view name, Value& out) {
    if (name == "StyleName") {
        out = Value::of_text(u"Normal");
        return true;
    }
    if (name == "LineSpacing") {
        out = Value::of_real(12.0);
        return true;
    }
    if (name == "LineSpacingRule") {
        out = Value::of_int(2);  // MULTIPLE
        return true;
    }
    return false;
}

BagPtr new_font_bag() { return std::make_shared<PropertyBag>(font_defaults); }
BagPtr new_paragraph_format_bag() { return std::make_shared<PropertyBag>(paragraph_format_defaults); }
BagPtr copy_bag(const BagPtr& bag) { return std::make_shared<PropertyBag>(*bag); }

// ---- nodes ----------------------------------------------------------------------------------------

Node::Node(std::string type_name, int32_t node_type, const DocumentPtr& owner)
    : ModelObject(std::move(type_name)), node_type_(node_type), owner_(owner) {}

DocumentPtr Node::document() const { return owner_.lock(); }

NodePtr Node::previous_sibling() const { return ChildList::previous_of(*this); }

NodePtr Node::next_sibling() const { return ChildList::next_of(*this); }

void Node::copy_into(Node& copy) const { copy.bag() = bag(); }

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

// ---- composite nodes ---------------------------------------------------------------------------

std::u16string CompositeNode::text() const {
    std::u16string out;
    for (const NodePtr& child : children_) out += child->text();
    return out;
}

int32_t CompositeNode::index_of(const Node& child) const {
    return child.parent().get() == this ? static_cast<int32_t>(children_.index_of(child)) : -1;
}

uint64_t CompositeNode::edits_of(int32_t node_type) const {
    if (!counts_) counts_ = std::make_unique<EditCounts>();
    return node_type == kNodeAny ? counts_->all : counts_->kinds[kind_of(node_type)];
}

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

bool CompositeNode::may_hold(int32_t node_type) const {
    return node_type == kNodeAny ? kinds_below_ != 0 : (kinds_below_ & (1u << kind_of(node_type))) != 0;
}

uint8_t CompositeNode::kinds_with(const Node& node) {
    uint8_t kinds = static_cast<uint8_t>(1u << kind_of(node.node_type()));
    if (node.is_composite()) kinds |= static_cast<const CompositeNode&>(node).kinds_below_;
    return kinds;
}

std::vector<NodePtr> CompositeNode::nodes(int32_t node_type, bool deep) const {
    std::vector<NodePtr> out;
    collect(*this, node_type, deep, out);
    return out;
}

NodePtr CompositeNode::first_node(int32_t node_type, bool deep) const {
    return find_node<false>(*this, node_type, deep);
}

NodePtr CompositeNode::last_node(int32_t node_type, bool deep) const { return find_node<true>(*this, node_type, deep); }

void CompositeNode::attach(const NodePtr& child, const Node* before) {
    children_.insert(child, before);
    child->parent_ = std::static_pointer_cast<CompositeNode>(shared_from_this());
    index_entered(*child);
    note_edit(*child, true);
}

void CompositeNode::detach(const NodePtr& child) {
    index_leaving(*child);
    children_.erase(*child);
    child->parent_.reset();
    note_edit(*child, false);
}

// O(depth): the edit counts here and on every ancestor, for each kind in
// the child's subtree.
void CompositeNode::note_edit(const Node& child, bool inserted) {
    ++child_edits_;
    if (DocumentPtr doc = document()) doc->count_edit();
    const uint8_t kinds = kinds_with(child);
    // The tree owns every ancestor of this node while the loop runs.
    for (auto* node = this; node; node = const_cast<CompositeNode*>(ChildList::parent_of(*node))) {
        if (inserted) node->kinds_below_ |= kinds;
        if (!node->counts_) continue;
        ++node->counts_->all;
        for (std::size_t kind = 0; kind < kNodeKinds; ++kind) {
            if ((kinds >> kind) & 1u) ++node->counts_->kinds[kind];
        }
    }
}

// The copy is new: no view of its children exists yet, nothing to count.
void CompositeNode::clone_children(CompositeNode& copy, const DocumentPtr& owner) const {
    const auto parent = std::static_pointer_cast<CompositeNode>(copy.shared_from_this());
    for (const NodePtr& child : children_) {
        NodePtr c = child->clone(true, owner);
        c->parent_ = parent;
        copy.kinds_below_ |= kinds_with(*c);
        copy.children_.insert(c, nullptr);
    }
    // A document's copy took its children without the index's hooks: its
    // index is made again on first use.
    if (auto* doc = dynamic_cast<DocumentNode*>(&copy)) doc->drop_index();
}

Run::Run(const DocumentPtr& owner, std::u16string text, BagPtr formatting)
    : Node(kRunName, kNodeRun, owner),
      text_(std::move(text)),
      formatting_(formatting ? std::move(formatting) : new_font_bag()) {}

void Run::set_text(std::u16string text) {
    text_ = std::move(text);
    if (DocumentPtr doc = document()) doc->count_text_change();
}

void Run::append_text(std::u16string_view text) {
    text_ += text;
    if (DocumentPtr doc = document()) doc->count_text_change();
}

NodePtr Run::clone(bool, const DocumentPtr& owner) const {
    auto copy = std::make_shared<Run>(owner, text_, copy_bag(formatting_));
    copy_into(*copy);
    return copy;
}

Paragraph::Paragraph(const DocumentPtr& owner)
    : CompositeNode(kParagraphName, kNodeParagraph, owner),
      format_(new_paragraph_format_bag()),
      break_font_(new_font_bag()) {}

NodePtr Paragraph::clone(bool deep, const DocumentPtr& owner) const {
    auto copy = std::make_shared<Paragraph>(owner);
    copy->format_ = copy_bag(format_);
    copy->break_font_ = copy_bag(break_font_);
    copy_into(*copy);
    if (deep) clone_children(*copy, owner);
    return copy;
}

Body::Body(const DocumentPtr& owner) : StoryNode(kBodyName, kNodeBody, owner) {}

NodePtr Body::clone(bool deep, const DocumentPtr& owner) const {
    auto copy = std::make_shared<Body>(owner);
    copy_into(*copy);
    if (deep) clone_children(*copy, owner);
    return copy;
}

Section::Section(const DocumentPtr& owner) : CompositeNode(kSectionName, kNodeSection, owner) {}

NodePtr Section::clone(bool deep, const DocumentPtr& owner) const {
    auto copy = std::make_shared<Section>(owner);
    copy_into(*copy);
    if (deep) clone_children(*copy, owner);
    return copy;
}

std::shared_ptr<Body> Section::body() const {
    for (const NodePtr& child : children()) {
        if (auto body = std::dynamic_pointer_cast<Body>(child)) return body;
    }
    return nullptr;
}

// The index of the types that collections look up follows the document
// from its start, so that no look-up walks it.
DocumentNode::DocumentNode() : CompositeNode(kDocumentName, kNodeDocument, nullptr) { index(); }

DocumentPtr DocumentNode::create_empty() { return std::make_shared<DocumentNode>(); }

DocumentPtr DocumentNode::create() {
    auto doc = create_empty();
    ensure_minimum(doc);  // nobody to tell yet: no callback is set on a new document
    return doc;
}

DocumentPtr DocumentNode::document() const {
    return std::const_pointer_cast<DocumentNode>(std::static_pointer_cast<const DocumentNode>(shared_from_this()));
}

NodePtr DocumentNode::clone(bool deep, const DocumentPtr&) const {
    auto copy = create_empty();
    copy_into(*copy);
    // The parts that the bag keeps are the copy's own, as they are now.
    std::vector<std::pair<std::string, ObjectPtr>> parts;
    for (const auto& [name, value] : copy->bag().values()) {
        if (auto part = std::dynamic_pointer_cast<const DocumentPart>(value.object)) {
            parts.emplace_back(name, part->copy_part());
        }
    }
    for (auto& [name, part] : parts) copy->bag().set(name, Value::of_object(std::move(part)));
    if (deep) clone_children(*copy, copy);
    return copy;
}

DocumentPtr DocumentNode::clone_document() const {
    return std::static_pointer_cast<DocumentNode>(clone(true, nullptr));
}

// ---- edits ------------------------------------------------------------------------------------------

namespace {

bool is_ancestor_or_self(const Node& node, const CompositePtr& of) {
    for (CompositePtr p = of; p; p = p->parent()) {
        if (p.get() == &node) return true;
    }
    return false;
}

}  // namespace

bool in_tree(const Node& node, const Node& root) {
    if (&node == &root) return true;
    for (const Node* p = ChildList::parent_of(node); p; p = ChildList::parent_of(*p)) {
        if (p == &root) return true;
    }
    return false;
}

void raise_changed(std::string_view what) {
    std::string message = "The ";
    message += what;
    message += " was moved or removed while a callback ran.";
    raise("System.InvalidOperationException", message);
}

bool still_child(const NodePtr& node, const CompositeNode& parent, std::string_view what) {
    if (!node || node->parent().get() == &parent) return true;
    raise_changed(what);
    return false;
}

bool still_in(const Node& node, const Node& root, std::string_view what) {
    if (in_tree(node, root)) return true;
    raise_changed(what);
    return false;
}

// The tree owns every ancestor: plain pointers to them hold through the call.
const Node& top_of(const Node& node) {
    const Node* top = &node;
    for (const Node* p = ChildList::parent_of(node); p; p = ChildList::parent_of(*p)) top = p;
    return *top;
}

bool ListedNodes::remove_all(const Region& region, std::string_view what) const {
    for (const NodePtr& node : nodes_) {
        const bool went_on = step_on(region.find(*node), what, [&] {
            CompositePtr parent = node->parent();
            return !parent || remove_child(std::move(parent), node, what, &region);
        });
        if (!went_on) return false;
    }
    return true;
}

// The parent is held here too: the caller's pointer may be one that the
// callback replaces (a builder's cursor).
bool insert_child(CompositePtr parent, NodePtr child, NodePtr before) {
    if (!child) {
        raise_null_argument("newChild");
        return false;
    }
    if (child->node_type() == kNodeDocument || !parent->accepts(*child)) {
        raise_argument(kWrongPlace);
        return false;
    }
    if (child->document() != parent->document()) {
        raise_argument("The newChild was created from a different document than the one that created this node.");
        return false;
    }
    if (is_ancestor_or_self(*child, parent)) {
        raise_argument("The newChild is an ancestor of this node.");
        return false;
    }
    if (before && before->parent() != parent) {
        raise_argument("The reference node is not a child of this node.");
        return false;
    }
    if (before == child) return true;
    if (CompositePtr old = child->parent()) {
        if (!remove_child(old, child)) return false;
    }
    if (!notify_node_changing(13, child, nullptr, parent, kActionInsert)) return false;
    // The callback may have edited the tree.
    if (child->parent()) {
        raise("System.InvalidOperationException", "The node was inserted elsewhere while it was being inserted.");
        return false;
    }
    if (is_ancestor_or_self(*child, parent)) {  // the parent was put into the child meanwhile: no cycle
        raise("System.InvalidOperationException",
              "The node became an ancestor of its parent while it was being inserted.");
        return false;
    }
    if (before && before->parent() != parent) {
        raise_argument("The reference node is not a child of this node.");
        return false;
    }
    parent->attach(child, before.get());
    return notify_node_changing(14, child, nullptr, parent, kActionInsert);
}

Removal take_child(CompositePtr parent, NodePtr child, std::string_view what, const Region* region) {
    if (!child) {
        raise_null_argument("oldChild");
        return Removal::kFailed;
    }
    if (child->parent() != parent) {
        raise_argument("The node to be removed is not a child of this node.");
        return Removal::kFailed;
    }
    if (!notify_node_changing(15, child, parent, nullptr, kActionRemove)) return Removal::kFailed;
    if (child->parent() != parent) {
        if (!child->parent()) return Removal::kLeft;  // the callback removed it already
        raise_changed(what);                          // and put it elsewhere
        return Removal::kFailed;
    }
    if (region) {
        if (const Found found = region->find(*child); found != Found::kAsListed) {
            return step_on(found, region->what(what), [] { return true; }) ? Removal::kLeft : Removal::kFailed;
        }
    }
    parent->detach(child);
    return notify_node_changing(16, child, parent, nullptr, kActionRemove) ? Removal::kRemoved : Removal::kFailed;
}

bool remove_child(CompositePtr parent, NodePtr child, std::string_view what, const Region* region) {
    return take_child(std::move(parent), std::move(child), what, region) != Removal::kFailed;
}

// The children as they are now, the last first; a child that a callback
// adds meanwhile stays.
bool remove_all_children(CompositePtr parent) {
    const std::vector<NodePtr> all = parent->children().snapshot();
    ListedNodes children;
    for (auto child = all.rbegin(); child != all.rend(); ++child) children.add(*child);
    return children.remove_all(Region(*parent, [&](const Node& n) { return n.parent() == parent; }), "child node");
}

// Each level checks, once what it added is complete, that its child is
// still where it put or found it: the callbacks of the levels below may
// have taken it away.
bool ensure_minimum(CompositePtr node) {
    DocumentPtr doc = node->document();
    if (!doc) return true;
    switch (node->node_type()) {
        case kNodeDocument: {
            NodePtr section = node->children().empty() ? nullptr : node->children().back();
            if (!section) {
                section = std::make_shared<Section>(doc);
                if (!insert_child(node, section, nullptr) || !still_child(section, *node, "new section")) return false;
            }
            return ensure_minimum(std::static_pointer_cast<CompositeNode>(section)) &&
                   still_child(section, *node, "section");
        }
        case kNodeSection: {
            std::shared_ptr<Body> body = static_cast<const Section&>(*node).body();
            if (!body) {
                body = std::make_shared<Body>(doc);
                if (!insert_child(node, body, nullptr) || !still_child(body, *node, "new body")) return false;
            }
            return ensure_minimum(body) && still_child(body, *node, "body");
        }
        default:  // a story: at least one paragraph
            if (!dynamic_cast<const StoryNode*>(node.get()) || node->first_node(kNodeParagraph, false)) return true;
            if (!insert_child(node, std::make_shared<Paragraph>(doc), nullptr)) return false;
            if (node->first_node(kNodeParagraph, false)) return true;
            raise_changed("new paragraph");
            return false;
    }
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

const char* node_type_name(int32_t node_type) {
    static constexpr const char* kNames[] = {
        "Any",
        "Document",
        "Section",
        "Body",
        "HeaderFooter",
        "Table",
        "Row",
        "Cell",
        "Paragraph",
        "BookmarkStart",
        "BookmarkEnd",
        "EditableRangeStart",
        "EditableRangeEnd",
        "MoveFromRangeStart",
        "MoveFromRangeEnd",
        "MoveToRangeStart",
        "MoveToRangeEnd",
        "GroupShape",
        "Shape",
        "Comment",
        "Footnote",
        "Run",
        "FieldStart",
        "FieldSeparator",
        "FieldEnd",
        "FormField",
        "SpecialChar",
        "SmartTag",
        "StructuredDocumentTag",
        "StructuredDocumentTagRangeStart",
        "StructuredDocumentTagRangeEnd",
        "GlossaryDocument",
        "BuildingBlock",
        "CommentRangeStart",
        "CommentRangeEnd",
        "OfficeMath",
        "SubDocument",
        "System",
        "Null",
    };
    if (node_type < 0 || node_type >= static_cast<int32_t>(std::size(kNames))) return nullptr;
    return kNames[node_type];
}

}  // namespace standin::interop::model

namespace standin::interop::model {

std::u16string plain_text(const Node& node) {
    if (node.node_type() == kNodeParagraph) return static_cast<const CompositeNode&>(node).CompositeNode::text();
    if (!node.is_composite()) return node.text();
    std::u16string out;
    bool first = true;
    bool new_section = false;
    for (const NodePtr& n : static_cast<const CompositeNode&>(node).nodes(kNodeAny, true)) {
        if (n->node_type() == kNodeSection) {
            new_section = !first;
        } else if (n->node_type() == kNodeParagraph) {
            // A paragraph of an inline story (a comment) is part of the
            // paragraph that holds the story, not a line of its own.
            if (ancestor_of(*n, [](const CompositeNode& p) { return p.node_type() == kNodeParagraph; })) continue;
            if (!first) out += new_section ? u"\f" : u"\r\n";
            out += static_cast<const CompositeNode&>(*n).CompositeNode::text();
            first = false;
            new_section = false;
        }
    }
    return out;
}

}  // namespace standin::interop::model
