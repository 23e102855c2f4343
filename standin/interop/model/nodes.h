// The node tree of the model: Document > Section > Body > Paragraph > Run.
// Parents own their children; a child knows its parent and the document
// that made it only weakly, so a tree never keeps itself alive.
//
// Costs stay linear in the size of the tree: an edit anywhere among a
// parent's children costs O(1) amortized and rewrites no later sibling
// (ChildList), siblings compare in O(1) and any two nodes in O(depth)
// (precedes), every composite node counts the edits below it by kind of
// node, and the live node collections of a root share a place on it that
// every edit below moves by what it adds or takes away, so that a
// collection keeps what it knows whichever way the tree is edited.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/model.h"

namespace standin::interop::model {

// NodeType values.
enum NodeType : int32_t {
    kNodeAny = 0,
    kNodeDocument = 1,
    kNodeSection = 2,
    kNodeBody = 3,
    kNodeParagraph = 8,
    kNodeComment = 19,
    kNodeFootnote = 20,
    kNodeRun = 21,
    kNodeFieldStart = 22,
    kNodeSdt = 28,  // a content control
};
enum NodeChangingAction : int32_t { kActionInsert = 0, kActionRemove = 1 };
inline constexpr int32_t kStoryMainText = 1;  // StoryType.MAIN_TEXT

inline constexpr const char* kNodeName = "Ardvel.Inkmere.Node";
inline constexpr const char* kDocumentName = "Ardvel.Inkmere.Document";
inline constexpr const char* kSectionName = "Ardvel.Inkmere.Section";
inline constexpr const char* kBodyName = "Ardvel.Inkmere.Body";
inline constexpr const char* kParagraphName = "Ardvel.Inkmere.Paragraph";
inline constexpr const char* kRunName = "Ardvel.Inkmere.Run";

class CompositeNode;
class DocumentNode;
class Region;
enum class Removal;
class ChildList;
struct ChildGroup;
using DocumentPtr = std::shared_ptr<DocumentNode>;
class PageLayout;  // pages.h
class NodeIndex;   // node_index.cpp
struct NodeIndexDeleter {
    void operator()(NodeIndex* index) const noexcept;
};
class NodeListObject;
struct KeptPlace;
struct KeptPlaceDeleter {
    void operator()(KeptPlace* place) const noexcept;
};
struct NodeListDeleter {
    void operator()(NodeListObject* view) const noexcept;
};

class Node : public ModelObject {
public:
    Node(std::string type_name, int32_t node_type, const DocumentPtr& owner);

    int32_t node_type() const { return node_type_; }
    std::shared_ptr<CompositeNode> parent() const { return parent_.lock(); }
    // The document that made the node; a document is its own.
    virtual DocumentPtr document() const;
    virtual bool is_composite() const { return false; }
    virtual std::u16string text() const { return std::u16string(); }
    // A copy made by `owner`, without a parent; with its descendants when deep.
    virtual std::shared_ptr<Node> clone(bool deep, const DocumentPtr& owner) const = 0;

    std::shared_ptr<Node> previous_sibling() const;
    std::shared_ptr<Node> next_sibling() const;

protected:
    void copy_into(Node& copy) const;  // the bag

private:
    friend class CompositeNode;
    friend class ChildList;
    int32_t node_type_;
    mutable uint32_t slot_ = 0;  // where in its group the node was last seen: a hint
    std::weak_ptr<CompositeNode> parent_;
    std::weak_ptr<DocumentNode> owner_;
    ChildGroup* group_ = nullptr;  // of the parent's children, while there is a parent
};
using NodePtr = std::shared_ptr<Node>;

// Each group holds adjacent siblings; the groups of a parent are in a list
// whose labels increase along it. The first group lives in the ChildList.
struct ChildGroup {
    const CompositeNode* owner = nullptr;  // the parent of its nodes
    std::vector<NodePtr> nodes;
    uint64_t label = 0;
    mutable std::size_t start = 0;  // the position of its first node, while the list knows it
    ChildGroup* previous = nullptr;
    std::unique_ptr<ChildGroup> next;
};

// The children of a composite node, in order. They are kept in groups of
// at most kGroupMax adjacent siblings (a short list is one group, held in
// place): an edit moves the pointers of one group only, wherever it is, and
// no sibling's position is stored, so none is rewritten. A node finds
// itself in its group by a hint, and siblings compare by group label and
// place in the group. A child's index adds its group's start, known up to
// some group and found on from there when asked (an edit forgets the starts
// after its group): O(1) amortized while nothing is edited. at() walks the
// groups (O(size / group)): for occasional use, not for loops.
class ChildList {
public:
    class iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = NodePtr;
        using difference_type = std::ptrdiff_t;
        using pointer = const NodePtr*;
        using reference = const NodePtr&;

        iterator() = default;
        reference operator*() const { return group_->nodes[slot_]; }
        pointer operator->() const { return &group_->nodes[slot_]; }
        iterator& operator++() {
            // Only the first group is ever empty, and then it is the only one.
            if (++slot_ == group_->nodes.size() && group_->next) {
                group_ = group_->next.get();
                slot_ = 0;
            }
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        iterator& operator--() {
            if (slot_ == 0) {
                group_ = group_->previous;
                slot_ = group_->nodes.size();
            }
            --slot_;
            return *this;
        }
        iterator operator--(int) {
            iterator before = *this;
            --*this;
            return before;
        }
        bool operator==(const iterator&) const = default;

    private:
        friend class ChildList;
        iterator(const ChildGroup* group, std::size_t slot) : group_(group), slot_(slot) {}
        const ChildGroup* group_ = nullptr;
        std::size_t slot_ = 0;
    };

    explicit ChildList(const CompositeNode& owner) { head_.owner = &owner; }
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;
    ~ChildList();

    iterator begin() const { return {&head_, 0}; }
    iterator end() const { return {tail_, tail_->nodes.size()}; }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    const NodePtr& front() const { return head_.nodes.front(); }
    const NodePtr& back() const { return tail_->nodes.back(); }
    NodePtr at(std::size_t index) const;  // null past the end
    std::vector<NodePtr> snapshot() const { return {begin(), end()}; }

    // The position of a child of this list.
    std::size_t index_of(const Node& child) const;
    // Whether child a comes before child b of the same list.
    static bool in_order(const Node& a, const Node& b);
    // Neighbours of a node in its list; null at either end or out of a list.
    static NodePtr previous_of(const Node& node);
    static NodePtr next_of(const Node& node);
    // The node's parent, without taking a reference to it: for walks up the
    // tree, whose every ancestor the tree owns while they run.
    static const CompositeNode* parent_of(const Node& node) { return node.group_ ? node.group_->owner : nullptr; }

private:
    friend class CompositeNode;
    static constexpr std::size_t kGroupMax = 64;

    // `before` null: at the end. The list owns the child from then on.
    void insert(const NodePtr& child, const Node* before);
    void erase(Node& child);
    static std::size_t slot_of(const Node& child);
    void split(ChildGroup& group, bool at_end);
    // Takes the group after `group` into it; the group after must exist.
    void merge_next(ChildGroup& group);
    void unlink_next(ChildGroup& group);
    static void label_added(ChildGroup& added);
    // The size of the group changes, or the group after it goes: later starts move.
    void changed(const ChildGroup& group);

    ChildGroup head_;
    ChildGroup* tail_ = &head_;
    std::size_t size_ = 0;
    mutable const ChildGroup* known_ = &head_;  // the last group whose start is right
};

// Kinds of node, by which a composite node counts the edits below it: what
// is made from the nodes of a kind (a list, a map by name) stays right
// while the count of their kind is unchanged.
enum NodeKind : uint8_t {
    kKindBlocks,     // sections, stories, tables, rows, cells, paragraphs, building blocks
    kKindRuns,       // runs and special characters
    kKindBookmarks,  // bookmark starts and ends
    kKindRanges,     // editable ranges and move ranges
    kKindFields,     // field characters and form fields
    kKindComments,   // comments and the marks of commented text
    kKindNotes,      // footnotes and endnotes
    kKindOther,      // shapes, content controls, smart tags and the rest
    kNodeKinds,
};
NodeKind kind_of(int32_t node_type);

class CompositeNode : public Node {
public:
    using Node::Node;
    bool is_composite() const override { return true; }
    std::u16string text() const override;
    virtual bool accepts(const Node& child) const = 0;

    const ChildList& children() const { return children_; }
    // The child's index, -1 when it is not a child of this node: O(1) for a
    // node that is not, O(children / group) for one that is.
    int32_t index_of(const Node& child) const;
    // Children, or all descendants in document order, of a type (kNodeAny: all).
    std::vector<NodePtr> nodes(int32_t node_type, bool deep) const;
    // The first or last of them, without listing the others; null when none.
    NodePtr first_node(int32_t node_type, bool deep) const;
    NodePtr last_node(int32_t node_type, bool deep) const;

    // Edit stamps, for what is kept from the tree until it may have changed:
    // a list of the document's bookmarks kept with doc->edits_of(9) is right
    // while that stays the same. edits_of changes whenever a node of the kind
    // of node_type (any node for kNodeAny) enters or leaves this node's
    // subtree, moving a subtree counting for every kind in it; it may change
    // for other edits too, but never stays the same across one of those. Only
    // tree edits count, not what is set on a node (a bookmark's new name).
    // The first call starts the count: O(depth) per edit from then on.
    uint64_t edits_of(int32_t node_type) const;
    // The same for any edit of this node's own children.
    uint64_t child_edits() const { return child_edits_; }
    // The bits (1 << NodeKind) of the kinds of node that may be below this
    // node: one that is not has no node of its kind below.
    uint8_t kinds_below() const { return kinds_below_; }
    // A live view of the children (or descendants) of a type, kept on the
    // node, for look-ups by index from one call to the next. Its root does
    // not own the node: the view is for reading within a call, never to be
    // handed out.
    const NodeListObject& kept_view(int32_t node_type, bool deep) const;

protected:
    void clone_children(CompositeNode& copy, const DocumentPtr& owner) const;

private:
    friend bool insert_child(std::shared_ptr<CompositeNode>, std::shared_ptr<Node>, std::shared_ptr<Node>);
    friend Removal take_child(std::shared_ptr<CompositeNode>, std::shared_ptr<Node>, std::string_view,
                              const Region*);
    friend class NodeListObject;
    // The only edits of children_: they set the child's parent and count the
    // edit here and on every ancestor, and the places kept there follow it.
    void attach(const NodePtr& child, const Node* before);
    void detach(const NodePtr& child);  // the caller holds the child
    void note_edit(const Node& child, bool inserted);
    // Before the counts move: the kept places here and above that the edit
    // of child may change (those of the children, here only) follow it.
    void places_follow(const Node& child, bool inserted) const;
    // The bits of the kinds of a node and its descendants.
    static uint8_t kinds_with(const Node& node);
    // What the live views of a type of this node share, made on first use.
    KeptPlace& kept_place(int32_t node_type, bool deep) const;

    struct EditCounts {
        uint64_t all = 0;
        std::array<uint64_t, kNodeKinds> kinds{};
        std::vector<std::unique_ptr<KeptPlace, KeptPlaceDeleter>> places;  // by (type, deep), each where it was made
    };
    ChildList children_{*this};
    uint64_t child_edits_ = 0;
    uint8_t kinds_below_ = 0;  // bits of the kinds its descendants have had: never fewer than they have
    mutable std::unique_ptr<EditCounts> counts_;  // only for nodes whose stamps were asked for
};
using CompositePtr = std::shared_ptr<CompositeNode>;

// Visits node and its descendants in document order, going only into the
// composite nodes that may hold a node of the kinds (bits 1 << NodeKind).
template <class Visit>
void for_kinds_in_subtree(const Node& node, uint8_t kinds, const Visit& visit) {
    visit(node);
    if (!node.is_composite()) return;
    const auto& composite = static_cast<const CompositeNode&>(node);
    if ((composite.kinds_below() & kinds) == 0) return;
    for (const NodePtr& child : composite.children()) for_kinds_in_subtree(*child, kinds, visit);
}

// Whether a comes before b in document order (a node before its
// descendants); false for the same node or nodes of different trees.
// O(depth).
bool precedes(const Node& a, const Node& b);

// The next (previous) node in document order within root's subtree: root
// first, null after its last node (before root). A null root is the top.
NodePtr next_pre_order(const NodePtr& node, const Node* root);
NodePtr previous_pre_order(const NodePtr& node, const Node* root);
// The last node in document order of node's subtree (node itself when it
// has no children).
NodePtr deepest_last(NodePtr node);
// Whether a node is of a type (any type for kNodeAny).
inline bool of_type(const Node& node, int32_t node_type) {
    return node_type == kNodeAny || node.node_type() == node_type;
}

// The nearest ancestor of node that satisfies pred, or null.
template <typename Pred>
CompositePtr ancestor_of(const Node& node, Pred pred) {
    for (CompositePtr p = node.parent(); p; p = p->parent()) {
        if (pred(*p)) return p;
    }
    return nullptr;
}
template <typename T>
std::shared_ptr<T> ancestor_as(const Node& node) {
    return std::dynamic_pointer_cast<T>(
        ancestor_of(node, [](const CompositeNode& p) { return dynamic_cast<const T*>(&p) != nullptr; }));
}

// Properties of fonts and paragraph formats that nobody set.
bool font_defaults(std::string_view name, Value& out);
bool paragraph_format_defaults(std::string_view name, Value& out);
BagPtr new_font_bag();
BagPtr new_paragraph_format_bag();
BagPtr copy_bag(const BagPtr& bag);

class Run : public Node {
public:
    explicit Run(const DocumentPtr& owner, std::u16string text = std::u16string(), BagPtr formatting = nullptr);
    std::u16string text() const override { return text_; }
    // Both are counted on the document that made the run (DocumentNode::text_changes).
    void set_text(std::u16string text);
    void append_text(std::u16string_view text);
    const BagPtr& formatting() const { return formatting_; }
    NodePtr clone(bool deep, const DocumentPtr& owner) const override;

private:
    std::u16string text_;
    BagPtr formatting_;  // the run's font
};

class Paragraph : public CompositeNode {
public:
    explicit Paragraph(const DocumentPtr& owner);
    // Runs, the marker nodes of bookmarks and editable ranges (9 to 12),
    // group shapes and shapes (17, 18), comments (19), footnotes (20), field
    // characters and form fields (22 to 25), inline content controls (28) and
    // the nodes that mark commented text (33, 34).
    bool accepts(const Node& child) const override {
        const int32_t type = child.node_type();
        return type == kNodeRun || (type >= 9 && type <= 12) || type == 17 || type == 18 || type == 19 ||
               type == 20 || (type >= 22 && type <= 25) || type == 28 || type == 33 || type == 34;
    }
    std::u16string text() const override { return CompositeNode::text() + u'\r'; }
    NodePtr clone(bool deep, const DocumentPtr& owner) const override;
    const BagPtr& format() const { return format_; }
    const BagPtr& break_font() const { return break_font_; }
    void set_format(BagPtr format) { format_ = std::move(format); }

private:
    BagPtr format_;      // the paragraph format
    BagPtr break_font_;  // the font of the paragraph mark
};

// A story of paragraphs: a section's body, header or footer (the .NET
// Story classes), or the story of an inline node.
class StoryNode : public CompositeNode {
public:
    using CompositeNode::CompositeNode;
    // Paragraphs and tables (node type 5).
    bool accepts(const Node& child) const override {
        return child.node_type() == kNodeParagraph || child.node_type() == 5;
    }
    virtual int32_t story_type() const = 0;  // a StoryType value
    virtual bool is_inline() const { return false; }
};

class Body : public StoryNode {
public:
    explicit Body(const DocumentPtr& owner);
    NodePtr clone(bool deep, const DocumentPtr& owner) const override;
    int32_t story_type() const override { return kStoryMainText; }
};

// The nearest story of the Story classes above node (an inline story is
// passed over), or null.
inline std::shared_ptr<StoryNode> story_of(const Node& node) {
    return std::static_pointer_cast<StoryNode>(ancestor_of(node, [](const CompositeNode& p) {
        auto story = dynamic_cast<const StoryNode*>(&p);
        return story != nullptr && !story->is_inline();
    }));
}

class Section : public CompositeNode {
public:
    explicit Section(const DocumentPtr& owner);
    // Its body, and its headers and footers (node type 4).
    bool accepts(const Node& child) const override {
        return child.node_type() == kNodeBody || child.node_type() == 4;
    }
    NodePtr clone(bool deep, const DocumentPtr& owner) const override;
    std::shared_ptr<Body> body() const;
};

// An object that a document keeps in its bag as a part of itself (its
// variables, its watermark): a clone of the document gets a copy of it.
class DocumentPart {
public:
    virtual ~DocumentPart() = default;
    virtual ObjectPtr copy_part() const = 0;
};

class DocumentNode : public CompositeNode {
public:
    DocumentNode();
    // A new document with one section, its body and one empty paragraph.
    static DocumentPtr create();
    // An empty document (no sections).
    static DocumentPtr create_empty();
    DocumentPtr document() const override;
    bool accepts(const Node& child) const override { return child.node_type() == kNodeSection; }
    NodePtr clone(bool deep, const DocumentPtr& owner) const override;
    DocumentPtr clone_document() const;

    // Edits of the children of any node the document made, so far.
    uint64_t edits() const { return edits_; }
    void count_edit() { ++edits_; }
    // Changes of the texts of the runs the document made, so far: they
    // edit no children, but change what the document reads.
    uint64_t text_changes() const { return text_changes_; }
    void count_text_change() { ++text_changes_; }
    // Changes of the names and numbers that nodes are found by (rename_indexed
    // in node_index.h): they edit no children, but change what a view that
    // admits nodes by them holds.
    uint64_t key_changes() const { return key_changes_; }
    void count_key_change() { ++key_changes_; }

    // The page layout last made of the document, which may be out of date
    // (layout_of in pages.h tells).
    const std::shared_ptr<const PageLayout>& kept_layout() const { return layout_; }
    void keep_layout(std::shared_ptr<const PageLayout> layout) { layout_ = std::move(layout); }

    // The index of the document's nodes by type (node_index.h): made with
    // the document, and again on first use once dropped (a copy's, an
    // index that could not follow an edit); attach and detach keep it.
    NodeIndex* kept_index() const { return index_.get(); }
    const NodeIndex& index() const;  // made now when there is none
    void drop_index() const noexcept { index_.reset(); }

private:
    uint64_t edits_ = 0;
    uint64_t text_changes_ = 0;
    uint64_t key_changes_ = 0;
    std::shared_ptr<const PageLayout> layout_;
    mutable std::unique_ptr<NodeIndex, NodeIndexDeleter> index_;
};

// Tree edits, with the node-changing callbacks of the document. False with
// a .NET exception raised when the edit is refused or a callback failed.
// `before` null inserts at the end. The nodes are taken by value: a caller's
// reference (to a child in a vector, to a builder's cursor) may not survive
// what a callback does.
bool insert_child(CompositePtr parent, NodePtr child, NodePtr before);
// A child that its own removal's callback moved elsewhere stays there, and
// the removal is refused as raise_changed(what) says. The step of an edit
// that lists first (below) passes its region: a child that the callback
// moved out of it with an ancestor, or changed, stays too.
bool remove_child(CompositePtr parent, NodePtr child, std::string_view what = "node", const Region* region = nullptr);
// The same, telling whether this removal took the child out (kRemoved) or
// left it to where a callback put it or took it (kLeft).
enum class Removal { kFailed, kRemoved, kLeft };
Removal take_child(CompositePtr parent, NodePtr child, std::string_view what = "node", const Region* region = nullptr);
bool remove_all_children(CompositePtr parent);
// Adds what a usable section, body or story lacks (a body, a paragraph).
// What it made sure of is checked again after the callbacks of its
// insertions: a document's last section, a section's body and a story's
// paragraph are there when it returns true.
bool ensure_minimum(CompositePtr node);

// A callback runs Python code, which may edit the tree (or let another
// thread edit it) under an edit that goes on afterwards. These check again
// what the edit found before the callback: false, with
// System.InvalidOperationException raised, when `what` is no longer there.
// A child of parent (a null node is always there: the end).
bool still_child(const NodePtr& node, const CompositeNode& parent, std::string_view what);
// In the tree of root (root itself included).
bool still_in(const Node& node, const Node& root, std::string_view what);
bool in_tree(const Node& node, const Node& root);
void raise_changed(std::string_view what);

// The topmost ancestor of a node: its document while it is in one.
const Node& top_of(const Node& node);

// ---- edits that list first, then step --------------------------------------------------------
//
// An edit that lists nodes, items or revisions first and then works through
// them one step at a time lets Python code run between the steps (every
// removal's callbacks, a criteria's is_match). At each step it finds what
// it listed where the edit itself would find it now:
// - taken out of the tree the edit works in (the document): skipped;
// - still inside what the edit works on (the bookmark, the range, the
//   collection's root) and as it was listed: the step goes ahead;
// - moved elsewhere in that tree, or changed: the edit stops with
//   raise_changed(what), and what it did not reach stays where Python code
//   left it.
enum class Found { kAsListed, kTakenOut, kChanged };

// Where a listed node is, given whether it is still inside and as listed;
// `tree` is any node of the tree the edit works in (its root, a marker).
inline Found found_as(const Node& node, const Node& tree, bool as_listed) {
    if (as_listed) return Found::kAsListed;
    return &top_of(node) == &top_of(tree) ? Found::kChanged : Found::kTakenOut;
}

// What such an edit works on: `inside(node)` tells whether a listed node is
// still within it and as listed; `tree` is any node of the tree the edit
// works in (its root, a marker). A region whose listed things can change in
// more than one way names what changed itself (`names`).
class Region {
public:
    Region(const Node& tree, std::function<bool(const Node&)> inside, std::function<std::string_view()> names = {})
        : tree_(tree), inside_(std::move(inside)), names_(std::move(names)) {}
    Found find(const Node& node) const { return found_as(node, tree_, inside_(node)); }
    // The text of raise_changed: the region's own, or else the edit's.
    std::string_view what(std::string_view edit_what) const { return names_ ? names_() : edit_what; }

private:
    const Node& tree_;
    std::function<bool(const Node&)> inside_;
    std::function<std::string_view()> names_;
};

// The region of an edit that works on root's whole tree.
inline Region tree_of(const Node& root) {
    return Region(root, [&root](const Node& node) { return in_tree(node, root); });
}

// One step of such an edit: `step` runs when found is kAsListed. False, with
// the exception raised, when the edit stops.
template <class Step>
bool step_on(Found found, std::string_view what, Step&& step) {
    if (found == Found::kAsListed) return step();
    if (found == Found::kTakenOut) return true;
    raise_changed(what);
    return false;
}

// Nodes that an edit lists and then removes one by one, as the rule says.
class ListedNodes {
public:
    void add(NodePtr node) { nodes_.push_back(std::move(node)); }
    bool remove_all(const Region& region, std::string_view what) const;

private:
    std::vector<NodePtr> nodes_;
};

// Calls the document's node-changing callback (dispatch entry 13 to 16) for
// an edit; true when there is none or it succeeded (document.cpp).
bool notify_node_changing(int entry, const NodePtr& node, const NodePtr& old_parent, const NodePtr& new_parent,
                          int32_t action);

// A live view of nodes: the children (or descendants) of a type of a root.
// It lists nothing: it walks the tree from the node it last reached (or from
// either end), and keeps that place and its count while the root's stamp for
// its nodes is unchanged (child_edits, or edits_of the type when deep). A
// deep walk passes over the subtrees that hold no node of its kind.
// Every view of the same root, type and depth shares one place, kept on the
// root (KeptPlace), and every edit of the root's children (of its subtree,
// for a deep view) moves that place and count by what it adds or takes away;
// an edit that takes the place's node away leaves the place at the nearer of
// the view's nodes beside what went. Whichever way a program edits, the next
// question starts where the last one ended. The place holds its node weakly:
// while the stamp is unchanged the node is in the root's tree, which the
// view keeps alive.
class NodeListObject : public ModelObject {
public:
    NodeListObject(std::string type_name, CompositePtr root, int32_t node_type, bool deep);
    std::size_t count() const;
    NodePtr at(std::size_t index) const;  // null past the end
    std::vector<NodePtr> items() const;   // a snapshot, safe across edits
    int32_t index_of(const Node& node) const;  // -1 when not listed
    bool contains(const Node& node) const;
    const CompositePtr& root() const { return root_; }
    int32_t node_type() const { return node_type_; }
    bool deep() const { return deep_; }
    // Whether a node is where the view finds its nodes: a child of the root,
    // or below it for a deep view.
    bool within(const Node& node) const {
        return (deep_ ? &node != root_.get() && in_tree(node, *root_) : node.parent() == root_) && admits(node);
    }

    // Edits through the view, with insert_child and remove_child: the node
    // goes before the one at `index` (at the root's end past the last), or
    // at the root's end, or a node of the view goes.
    bool insert(std::size_t index, const NodePtr& node);
    bool add(const NodePtr& node);
    bool remove(const NodePtr& node);

    // What a view knows, right while its root's stamp is `stamp`.
    struct Place {
        static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
        bool known = false;
        uint64_t stamp = 0;
        std::size_t count = kUnknown;
        std::size_t index = 0;      // of `node`, the node last reached
        std::weak_ptr<Node> node;  // empty: none
        bool following = false;     // between the two halves of an edit it follows
    };

protected:
    // A view that admits only some nodes of its type keeps a place of its
    // own, which no edit moves: it is known again after any change of its
    // stamp.
    struct OwnPlace {};
    NodeListObject(std::string type_name, CompositePtr root, int32_t node_type, bool deep, OwnPlace);
    // Whether a node of the type belongs to the view (the replies of a comment).
    virtual bool admits(const Node&) const { return true; }
    // The node of the view after (before) `from`; the first (last) one for
    // null. A view that admits few of its type finds them another way.
    virtual NodePtr step(const NodePtr& from, bool forward) const;
    // What changes with every edit that may change the view.
    virtual uint64_t stamp() const;

private:
    bool matches(const Node& node) const;
    Place& current() const;  // the place, forgotten when the stamp moved

    CompositePtr root_;
    int32_t node_type_;
    bool deep_;
    Place own_;
    Place* place_;  // the root's shared place, or own_
};

// A place that the views of a root share (on the root, made on first use).
struct KeptPlace {
    int32_t node_type;
    bool deep;
    NodeListObject::Place place;
    std::unique_ptr<NodeListObject, NodeListDeleter> view;  // kept_view's, once asked
};

// btp_SqGetItem of a node list: the node at an index as an out handle; status 2
// outside the list.
Result node_list_item(const Call& call);

// An enumerator over a snapshot of objects.
class EnumeratorObject : public ModelObject {
public:
    EnumeratorObject(std::string type_name, std::vector<ObjectPtr> items)
        : ModelObject(std::move(type_name)), items_(std::move(items)) {}
    // 0 with the next object, 1 at the end.
    int32_t move_next(ObjectPtr& item) {
        if (position_ >= items_.size()) return 1;
        item = items_[position_++];
        return 0;
    }

private:
    std::vector<ObjectPtr> items_;
    std::size_t position_ = 0;
};

// A font or paragraph format: a view of the bag of a run, a paragraph or a
// builder, so that what is set through it is set there.
class BagView : public ModelObject {
public:
    BagView(std::string type_name, BagPtr bag) : ModelObject(std::move(type_name)), bag_(std::move(bag)) {}
    PropertyBag* properties() override { return bag_.get(); }

private:
    BagPtr bag_;
};
inline constexpr const char* kFontName = "Ardvel.Inkmere.Font";
inline constexpr const char* kParagraphFormatName = "Ardvel.Inkmere.ParagraphFormat";

// The plain text of a node as the text format writes it: paragraphs joined
// by "\r\n", sections by a form feed.
std::u16string plain_text(const Node& node);

// MoveNext of the generic enumerator classes over an EnumeratorObject: 0
// with a new handle to the next item, 1 at the end, -1 with an exception.
int32_t enumerator_move_next_handle(NetHandle self, NetHandle* out) noexcept;

// The .NET names of the node types, as Node.NodeTypeToString gives them.
const char* node_type_name(int32_t node_type);

}  // namespace standin::interop::model
