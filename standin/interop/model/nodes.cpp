// The node tree: construction, text, copies and the edits that the
// node-changing callbacks watch.

#include "model/nodes.h"

#include "model/node_index.h"

#include <algorithm>
#include <iterator>
#include <ranges>

namespace standin::interop::model {

namespace {

// insert_child raises this both for a document passed as a child and for a child that the parent's
// accepts() turns down.
constexpr const char* kWrongPlace = "Cannot insert a node of this type at this location.";

// Appends matches in document order, a node before its descendants. The root itself is not tested,
// and a matching composite is still searched when deep is set. The list holds shared pointers, so
// its nodes outlive later edits of the tree.
void collect(const CompositeNode& root, int32_t node_type, bool deep, std::vector<NodePtr>& out) {
    for (const NodePtr& child : root.children()) {
        if (of_type(*child, node_type)) out.push_back(child);
        if (deep && child->is_composite()) collect(static_cast<const CompositeNode&>(*child), node_type, deep, out);
    }
}

// The first node of the type in document order (or in reverse order).
template <bool kReverse>
NodePtr find_node(const CompositeNode& root, int32_t node_type, bool deep) {
    // Generic over the range, because the reversed view and the plain child list are different
    // types.
    const auto in_children = [&](const auto& children) -> NodePtr {
        for (const NodePtr& child : children) {
            // In reverse order a node comes after its descendants.
            if (!kReverse && of_type(*child, node_type)) return child;
            // For a child A that holds B, both of the wanted type, the forward search returns A
            // and the reverse search returns B, so the two stay exact mirrors.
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

}  // namespace

// Follows the last child down until it meets a leaf or an empty composite, which may be the given
// node itself. That is the end of the subtree in document order. The node must not be null.
NodePtr deepest_last(NodePtr node) {
    while (node->is_composite() && !static_cast<const CompositeNode&>(*node).children().empty()) {
        node = static_cast<const CompositeNode&>(*node).children().back();
    }
    return node;
}

// ---- defaults ------------------------------------------------------------------------------

bool font_defaults(std::string_view name, Value& out) {
    // A false return means the name has no default here, and out is left as it was. The function
    // is handed to each new font bag by new_font_bag.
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
// Gives a clone formatting of its own, so that changing the copy's bag does not change the
// original's. The bag must not be null.
BagPtr copy_bag(const BagPtr& bag) { return std::make_shared<PropertyBag>(*bag); }

// ---- nodes ----------------------------------------------------------------------------------------

Node::Node(std::string type_name, int32_t node_type, const DocumentPtr& owner)
    : ModelObject(std::move(type_name)), node_type_(node_type), owner_(owner) {}

// The link to the document does not keep it alive: once the document is gone this returns null,
// which is why callers test the result before counting edits.
DocumentPtr Node::document() const { return owner_.lock(); }

NodePtr Node::previous_sibling() const { return ChildList::previous_of(*this); }

NodePtr Node::next_sibling() const { return ChildList::next_of(*this); }

// The part of a copy that node classes share. The parent is not copied, so a clone starts outside
// any tree; each clone() adds its own fields and children.
void Node::copy_into(Node& copy) const { copy.bag() = bag(); }

// ---- composite nodes ---------------------------------------------------------------------------

std::u16string CompositeNode::text() const {
    std::u16string out;
    for (const NodePtr& child : children_) out += child->text();
    return out;
}

int32_t CompositeNode::index_of(const Node& child) const {
    // The parent test comes first so that a grandchild or a foreign node gives -1 and the child
    // list is asked just about its own nodes.
    return child.parent().get() == this ? static_cast<int32_t>(children_.index_of(child)) : -1;
}

uint64_t CompositeNode::edits_of(int32_t node_type) const {
    // Counters are made on the first question, and note_edit skips a node without them. A count
    // therefore means something only when compared with an earlier answer from the same node.
    if (!counts_) counts_ = std::make_unique<EditCounts>();
    return node_type == kNodeAny ? counts_->all : counts_->kinds[kind_of(node_type)];
}

uint8_t CompositeNode::kinds_with(const Node& node) {
    // One bit per kind: kind 2 gives the mask 4. A composite adds the mask kept for its subtree,
    // so nothing below it has to be walked.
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

// The places kept above the child see it where it is: after it entered,
// before it leaves.
void CompositeNode::attach(const NodePtr& child, const Node* before) {
    // Makes no checks and raises no callbacks: insert_child has already ruled out a wrong owner, a
    // cycle or a child that still has a parent.
    children_.insert(child, before);
    // shared_from_this needs a node already held by a shared pointer, so children cannot be
    // attached from a constructor.
    child->parent_ = std::static_pointer_cast<CompositeNode>(shared_from_this());
    index_entered(*child);
    places_follow(*child, true);
    // Runs last because it clears the following flag of the kept places and stamps them with the
    // new count.
    note_edit(*child, true);
}

void CompositeNode::detach(const NodePtr& child) {
    index_leaving(*child);
    places_follow(*child, false);
    // Drops the list's share of the child. The caller must hold its own pointer, not a reference
    // into this list, or the lines below would use a dead node; take_child holds one by value.
    children_.erase(*child);
    child->parent_.reset();
    note_edit(*child, false);
}

// O(depth): the edit counts here and on every ancestor, for each kind in
// the child's subtree; a place that followed the edit is right at the new
// count.
void CompositeNode::note_edit(const Node& child, bool inserted) {
    // Counts edits of this node's direct children. Ancestors do not raise theirs, since their own
    // child lists are unchanged.
    ++child_edits_;
    if (DocumentPtr doc = document()) doc->count_edit();
    const uint8_t kinds = kinds_with(child);
    // The tree owns every ancestor of this node while the loop runs.
    for (auto* node = this; node; node = const_cast<CompositeNode*>(ChildList::parent_of(*node))) {
        // The mask is widened before the test for counters, because it must be right on nodes
        // nobody has asked yet. A removal leaves its bits set, so the mask may name a kind that is
        // gone: that costs a needless count but misses no edit.
        if (inserted) node->kinds_below_ |= kinds;
        if (!node->counts_) continue;
        ++node->counts_->all;
        for (std::size_t kind = 0; kind < kNodeKinds; ++kind) {
            // Each kind goes up once per edit, however many nodes came along. A child with the
            // mask 5 raises kinds[0] and kinds[2] by one each, and the total by one.
            if ((kinds >> kind) & 1u) ++node->counts_->kinds[kind];
        }
        for (const auto& kept : node->counts_->places) {
            // A place that did not follow keeps its old stamp, which then falls behind the count
            // it is compared with.
            if (!kept->place.following) continue;
            kept->place.following = false;
            // The stamp must come from the counter that matches the place's reach: the subtree's
            // count for its type when deep, the direct child count otherwise.
            kept->place.stamp = kept->deep ? node->edits_of(kept->node_type) : node->child_edits_;
        }
    }
}

// The copy is new: no view of its children exists yet, nothing to count.
void CompositeNode::clone_children(CompositeNode& copy, const DocumentPtr& owner) const {
    const auto parent = std::static_pointer_cast<CompositeNode>(copy.shared_from_this());
    for (const NodePtr& child : children_) {
        NodePtr c = child->clone(true, owner);
        c->parent_ = parent;
        // attach is bypassed here, so the mask must be kept by hand. The clone already has its own
        // children, so its mask is complete.
        copy.kinds_below_ |= kinds_with(*c);
        copy.children_.insert(c, nullptr);
    }
    // A document's copy took its children without the index's hooks: its
    // index is made again on first use.
    if (auto* doc = dynamic_cast<DocumentNode*>(&copy)) doc->drop_index();
}

// A given bag is shared with the caller, not copied, which is why clone passes a copy. A null one
// is replaced by a fresh bag with the font defaults.
Run::Run(const DocumentPtr& owner, std::u16string text, BagPtr formatting)
    : Node(kRunName, kNodeRun, owner),
      text_(std::move(text)),
      formatting_(formatting ? std::move(formatting) : new_font_bag()) {}

// Reported to the document as a text change, not an edit: no node enters or leaves, so the
// ancestors' edit counts stay as they are.
void Run::set_text(std::u16string text) {
    text_ = std::move(text);
    if (DocumentPtr doc = document()) doc->count_text_change();
}

void Run::append_text(std::u16string_view text) {
    text_ += text;
    if (DocumentPtr doc = document()) doc->count_text_change();
}

// The deep flag is ignored because a run has no children to copy.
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
    // Replaces the bags that the constructor just made; sharing the original's would tie the two
    // paragraphs' formatting together.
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

// Returns the first body among the direct children, or null. ensure_minimum takes null as the sign
// to create one.
std::shared_ptr<Body> Section::body() const {
    for (const NodePtr& child : children()) {
        if (auto body = std::dynamic_pointer_cast<Body>(child)) return body;
    }
    return nullptr;
}

// The index of the types that collections look up follows the document
// from its start, so that no look-up walks it.
DocumentNode::DocumentNode() : CompositeNode(kDocumentName, kNodeDocument, nullptr) { index(); }

// Has no section yet. clone starts from this, so that the copied sections do not land behind a
// ready-made one.
DocumentPtr DocumentNode::create_empty() { return std::make_shared<DocumentNode>(); }

// The minimum is added after construction because attaching children needs the document to be held
// by a shared pointer. The result is a section with a body with one empty paragraph.
DocumentPtr DocumentNode::create() {
    auto doc = create_empty();
    ensure_minimum(doc);  // nobody to tell yet: no callback is set on a new document
    return doc;
}

DocumentPtr DocumentNode::document() const {
    // A document is its own owner. The constructor passes a null owner to the base, so the
    // inherited version would find nothing.
    return std::const_pointer_cast<DocumentNode>(std::static_pointer_cast<const DocumentNode>(shared_from_this()));
}

NodePtr DocumentNode::clone(bool deep, const DocumentPtr&) const {
    auto copy = create_empty();
    copy_into(*copy);
    // The parts that the bag keeps are the copy's own, as they are now.
    std::vector<std::pair<std::string, ObjectPtr>> parts;
    // New parts are gathered first and stored after the loop, since setting values while walking
    // the bag would change what is being walked.
    for (const auto& [name, value] : copy->bag().values()) {
        if (auto part = std::dynamic_pointer_cast<const DocumentPart>(value.object)) {
            parts.emplace_back(name, part->copy_part());
        }
    }
    for (auto& [name, part] : parts) copy->bag().set(name, Value::of_object(std::move(part)));
    // The copy is passed as the owner, so the cloned nodes belong to it and not to the original
    // document.
    if (deep) clone_children(*copy, copy);
    return copy;
}

DocumentPtr DocumentNode::clone_document() const {
    return std::static_pointer_cast<DocumentNode>(clone(true, nullptr));
}

// ---- edits ------------------------------------------------------------------------------------------

namespace {

// Walks up from the prospective parent. A hit means that inserting the node there would close a
// loop in the tree.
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

// A null node passes, as there is nothing that could have moved. Otherwise it must still be a
// direct child; still_in accepts any depth.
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
    // A node without a parent is its own top.
    const Node* top = &node;
    for (const Node* p = ChildList::parent_of(node); p; p = ChildList::parent_of(*p)) top = p;
    return *top;
}

bool ListedNodes::remove_all(const Region& region, std::string_view what) const {
    for (const NodePtr& node : nodes_) {
        // The list is fixed but the tree is not, so each node is looked up again before its turn.
        // The region is also handed down, because take_child's first callback can move the node
        // after this look-up. On failure the nodes already removed stay removed.
        const bool went_on = step_on(region.find(*node), what, [&] {
            CompositePtr parent = node->parent();
            // A listed node that has no parent counts as done.
            return !parent || remove_child(std::move(parent), node, what, &region);
        });
        if (!went_on) return false;
    }
    return true;
}

// The parent is held here too: the caller's pointer may be one that the
// callback replaces (a builder's cursor).
bool insert_child(CompositePtr parent, NodePtr child, NodePtr before) {
    // The checks down to the reference node run before any callback, so a refused call leaves the
    // tree untouched.
    if (!child) {
        raise_null_argument("newChild");
        return false;
    }
    if (child->node_type() == kNodeDocument || !parent->accepts(*child)) {
        raise_argument(kWrongPlace);
        return false;
    }
    // A node's owner is not changed by an insertion. A node for another document has to be made by
    // clone with that owner.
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
    // The node is already in place. This must come before the removal below, which would leave the
    // reference node without a parent.
    if (before == child) return true;
    // A move is a full removal and then an insertion, so the callbacks run in the order 15, 16,
    // 13, 14. If 13 fails, the child is left without a parent.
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
    // Checked again because the callbacks may have moved the reference node, and attach looks for
    // its position in this parent's list.
    if (before && before->parent() != parent) {
        raise_argument("The reference node is not a child of this node.");
        return false;
    }
    // With no reference node the child goes to the end.
    parent->attach(child, before.get());
    // The child is already attached here, so false reports a failed callback and does not mean
    // that the tree is unchanged.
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
    // Raised while the child is still in place, so the callback can see where it was. Everything
    // checked above has to be checked again afterwards.
    if (!notify_node_changing(15, child, parent, nullptr, kActionRemove)) return Removal::kFailed;
    if (child->parent() != parent) {
        if (!child->parent()) return Removal::kLeft;  // the callback removed it already
        raise_changed(what);                          // and put it elsewhere
        return Removal::kFailed;
    }
    // The parent may be the same and yet have been carried out of the region along with the child.
    // Such a node is either passed over or reported, as step_on decides, and is not detached.
    if (region) {
        if (const Found found = region->find(*child); found != Found::kAsListed) {
            return step_on(found, region->what(what), [] { return true; }) ? Removal::kLeft : Removal::kFailed;
        }
    }
    parent->detach(child);
    // A failure here comes after the child has left; it is not put back.
    return notify_node_changing(16, child, parent, nullptr, kActionRemove) ? Removal::kRemoved : Removal::kFailed;
}

bool remove_child(CompositePtr parent, NodePtr child, std::string_view what, const Region* region) {
    // True means that the child is no longer under the parent, whether this call or a callback
    // took it out.
    return take_child(std::move(parent), std::move(child), what, region) != Removal::kFailed;
}

// The children as they are now, the last first; a child that a callback
// adds meanwhile stays.
bool remove_all_children(CompositePtr parent) {
    // The snapshot keeps the walk independent of the live list, which shrinks with each removal.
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
    // New nodes need an owner, so without a document there is nothing to add, and that is no
    // failure.
    if (!doc) return true;
    switch (node->node_type()) {
        case kNodeDocument: {
            // The last section is the one completed; earlier ones are left as they are.
            NodePtr section = node->children().empty() ? nullptr : node->children().back();
            if (!section) {
                section = std::make_shared<Section>(doc);
                if (!insert_child(node, section, nullptr) || !still_child(section, *node, "new section")) return false;
            }
            // The section is checked after the lower levels have finished, because their
            // insertions raise callbacks too.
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
            // Nodes that are not stories need nothing. The search is shallow, so a paragraph
            // nested inside another child does not count.
            if (!dynamic_cast<const StoryNode*>(node.get()) || node->first_node(kNodeParagraph, false)) return true;
            if (!insert_child(node, std::make_shared<Paragraph>(doc), nullptr)) return false;
            // Any direct paragraph will do: a callback may have swapped the new one for another.
            if (node->first_node(kNodeParagraph, false)) return true;
            raise_changed("new paragraph");
            return false;
    }
}

const char* node_type_name(int32_t node_type) {
    // The position is the node type's number: 0 gives Any, 8 Paragraph, 21 Run. A name added in
    // the middle would shift all those behind it.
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
    // Numbers outside the table give null, so callers must test the result before using it as a
    // string.
    if (node_type < 0 || node_type >= static_cast<int32_t>(std::size(kNames))) return nullptr;
    return kNames[node_type];
}

}  // namespace standin::interop::model

namespace standin::interop::model {

std::u16string plain_text(const Node& node) {
    // The qualified call joins the children's text directly and bypasses any override in the
    // paragraph class.
    if (node.node_type() == kNodeParagraph) return static_cast<const CompositeNode&>(node).CompositeNode::text();
    if (!node.is_composite()) return node.text();
    std::u16string out;
    bool first = true;
    bool new_section = false;
    // Text is taken from paragraphs alone; runs reach the result through the paragraph that holds
    // them. Sections with the paragraphs A, B and then C give A, a line break, B, a form feed, C.
    for (const NodePtr& n : static_cast<const CompositeNode&>(node).nodes(kNodeAny, true)) {
        if (n->node_type() == kNodeSection) {
            // The break is remembered until the next paragraph. Empty sections at the start add
            // nothing, and several empty ones in a row end in a single form feed.
            new_section = !first;
        } else if (n->node_type() == kNodeParagraph) {
            // A paragraph of an inline story (a comment) is part of the
            // paragraph that holds the story, not a line of its own.
            if (ancestor_of(*n, [](const CompositeNode& p) { return p.node_type() == kNodeParagraph; })) continue;
            // Separators go before a paragraph, so the text does not end with one.
            if (!first) out += new_section ? u"\f" : u"\r\n";
            out += static_cast<const CompositeNode&>(*n).CompositeNode::text();
            first = false;
            new_section = false;
        }
    }
    return out;
}

}  // namespace standin::interop::model
