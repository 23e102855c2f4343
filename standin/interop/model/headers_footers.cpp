// Headers and footers: stories of a section beside its body, before it in
// the section (so a plain-text save writes them first). The builder moves
// into one with MoveToHeaderFooter, which makes it when the section has
// none of that type.

#include "model/cursor.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

// Handles the calls that make, look up and enter the headers and footers of a section, each Impls
// constant tying a member's entry name to its handler. A header or footer is a story node of node
// type 4 that sits among the section's children and carries a fixed type. Lookups by type scan
// those children afresh, so the section itself is the one record of what it has. The collection's
// getters answer null for an absent type, while MoveToHeaderFooter goes through the same scan but
// makes the story, then puts the builder's cursor at the start of its first paragraph.
constexpr const char* kHeaderFooterName = "Ardvel.Inkmere.HeaderFooter";
constexpr const char* kHeaderFooterCollectionName = "Ardvel.Inkmere.HeaderFooterCollection";
// layout_pages.cpp tests for the same number as a literal 4 in takes_no_room, which keeps these
// stories out of the page text; the two must change together.
constexpr int32_t kNodeHeaderFooter = 4;

// Callers pass these values as plain integers, and two places count on them running from 0 to 5
// without a gap: the range test in valid_type, and story_type, which adds 6, so that
// kFooterPrimary (3) gives 9.
enum HeaderFooterType : int32_t {
    kHeaderEven = 0,
    kHeaderPrimary = 1,
    kFooterEven = 2,
    kFooterPrimary = 3,
    kHeaderFirst = 4,
    kFooterFirst = 5,
};

class HeaderFooterNode : public StoryNode {
public:
    HeaderFooterNode(const DocumentPtr& owner, int32_t type)
        : StoryNode(kHeaderFooterName, kNodeHeaderFooter, owner), type(type) {}
    // StoryType follows HeaderFooterType: EVEN_PAGES_HEADER (6) to FIRST_PAGE_FOOTER (11).
    int32_t story_type() const override { return type + 6; }
    // The type goes in through the constructor because it is const and can't be assigned later.
    // Children are cloned for a deep copy alone, and under the new owner, which may be another
    // document than this node's.
    NodePtr clone(bool deep, const DocumentPtr& owner) const override {
        auto copy = std::make_shared<HeaderFooterNode>(owner, type);
        copy_into(*copy);
        if (deep) clone_children(*copy, owner);
        return copy;
    }
    // Headers are 0, 1 and 4 and footers 2, 3 and 5, so neither a range nor a parity test would
    // tell them apart.
    bool is_header() const { return type == kHeaderEven || type == kHeaderPrimary || type == kHeaderFirst; }
    // Fixed for the node's life: a story of another type has to be a new node.
    const int32_t type;
};

// Reports the exception itself, so a caller that gets false just returns. Both ends are included:
// 0 and 5 pass, -1 and 6 raise.
bool valid_type(int32_t type) {
    if (type >= kHeaderEven && type <= kFooterFirst) return true;
    raise("System.ArgumentOutOfRangeException",
          "Specified argument was out of the range of valid values. (Parameter 'headerFooterType')");
    return false;
}

// A null document gets past arg_as and is caught by the test after it, before the type is looked
// at. The new story has no parent yet: nothing here puts it into a section.
const Impls new_header_footer{{"HeaderFooter::ctor_000_HeaderFooter"}, [](const Call& call) {
                                  DocumentPtr doc;
                                  if (!arg_as<DocumentNode>(call[0], doc, kDocumentName)) return neutral(call);
                                  if (!doc) {
                                      raise_null_argument("doc");
                                      return neutral(call);
                                  }
                                  if (!valid_type(call[1].i32)) return neutral(call);
                                  return handle_result(std::make_shared<HeaderFooterNode>(doc, call[1].i32));
                              }};

std::shared_ptr<HeaderFooterNode> self_story(const Call& call) { return self_model<HeaderFooterNode>(call); }

const Impls node_type{{"HeaderFooter::get_NodeType"}, [](const Call& call) {
                          return self_story(call) ? int_result(kNodeHeaderFooter) : neutral(call);
                      }};

const Impls type{{"HeaderFooter::get_HeaderFooterType"}, [](const Call& call) {
                     auto story = self_story(call);
                     return story ? int_result(story->type) : neutral(call);
                 }};

const Impls is_header{{"HeaderFooter::get_IsHeader"}, [](const Call& call) {
                          auto story = self_story(call);
                          return story ? int_result(story->is_header() ? 1 : 0) : neutral(call);
                      }};

// A story that is not in a section gives a null handle, not an exception, since the cast of a
// missing parent is null too.
const Impls parent_section{{"HeaderFooter::get_ParentSection"}, [](const Call& call) {
                               auto story = self_story(call);
                               return story ? handle_result(std::dynamic_pointer_cast<Section>(story->parent()))
                                            : neutral(call);
                           }};

// A node of another kind answers null through the failed cast; no exception is raised for it.
const Impls as_header_footer{{"Node::call_000_AsHeaderFooter"}, [](const Call& call) {
                                 return handle_result(std::dynamic_pointer_cast<HeaderFooterNode>(self_model<Node>(call)));
                             }};

// The section's header or footer of a type; null when it has none.
std::shared_ptr<HeaderFooterNode> find_header_footer(const Section& section, int32_t type) {
    // The first match in section order wins, should the section hold two stories of one type.
    for (const NodePtr& child : section.children()) {
        auto story = std::dynamic_pointer_cast<HeaderFooterNode>(child);
        if (story && story->type == type) return story;
    }
    return nullptr;
}

// The header or footer of a type of the section, made (with an empty
// paragraph, before the body) when there is none.
std::shared_ptr<HeaderFooterNode> header_footer_of(const std::shared_ptr<Section>& section, int32_t type) {
    // A story that is already there comes back as it is, even with no paragraph in it; the caller
    // sees to that with ensure_minimum.
    if (auto story = find_header_footer(*section, type)) return story;
    auto story = std::make_shared<HeaderFooterNode>(section->document(), type);
    // The order matters: the story joins the section first, and as that insertion can run
    // callbacks that take it out again, its place is checked before the paragraph goes in. A
    // failure at any step skips the rest and gives null.
    if (!insert_child(section, story, section->body()) || !still_child(story, *section, "new header or footer") ||
        !insert_child(story, std::make_shared<Paragraph>(section->document()), nullptr)) {
        return nullptr;
    }
    return story;
}

// A section's headers and footers: its children of node type 4, in the
// order of the section (by position); by type through the members below.
const Impls headers_footers{{"Section::get_HeadersFooters"}, [](const Call& call) {
                                auto section = self_model<Section>(call);
                                if (!section) return neutral(call);
                                // The section becomes the list's root, which by_type reads back to
                                // do its search.
                                return handle_result(std::make_shared<NodeListObject>(
                                    kHeaderFooterCollectionName, section, kNodeHeaderFooter, false));
                            }};

// Lookups by type answer null when the section has none of the type.
Result by_type(const Call& call, int32_t type) {
    auto list = self_model<NodeListObject>(call);
    if (!list) return neutral(call);
    // The search runs on the section and not on the list's items; a list whose root is not a
    // section answers null.
    auto section = std::dynamic_pointer_cast<Section>(list->root());
    return handle_result(section ? find_header_footer(*section, type) : nullptr);
}

// An unknown type such as 6 raises here, whereas a valid type that the section lacks answers null.
const Impls get_by_type{{"HeaderFooterCollection::call_000_GetByHeaderFooterType"}, [](const Call& call) {
                            return valid_type(call[0].i32) ? by_type(call, call[0].i32) : neutral(call);
                        }};

// The six getters pass a constant of the enum, so they need no valid_type check, and reading one
// never makes a story.
const Impls header_even{{"HeaderFooterCollection::get_HeaderEven"},
                        [](const Call& call) { return by_type(call, kHeaderEven); }};
const Impls header_primary{{"HeaderFooterCollection::get_HeaderPrimary"},
                           [](const Call& call) { return by_type(call, kHeaderPrimary); }};
const Impls footer_even{{"HeaderFooterCollection::get_FooterEven"},
                        [](const Call& call) { return by_type(call, kFooterEven); }};
const Impls footer_primary{{"HeaderFooterCollection::get_FooterPrimary"},
                           [](const Call& call) { return by_type(call, kFooterPrimary); }};
const Impls header_first{{"HeaderFooterCollection::get_HeaderFirst"},
                         [](const Call& call) { return by_type(call, kHeaderFirst); }};
const Impls footer_first{{"HeaderFooterCollection::get_FooterFirst"},
                         [](const Call& call) { return by_type(call, kFooterFirst); }};

const Impls move_to_header_footer{{"DocumentBuilder::call_000_MoveToHeaderFooter"}, [](const Call& call) {
                                      Cursor cursor;
                                      // Both checks come before anything is changed: a bad type
                                      // leaves the cursor where it was and adds no story.
                                      if (!builder_cursor(call, cursor) || !valid_type(call[0].i32)) return void_result();
                                      // The search climbs from the cursor's paragraph, so it also
                                      // works when the cursor is already in a header or footer,
                                      // whose parent is the section.
                                      auto section = ancestor_as<Section>(*cursor.paragraph);
                                      if (!section) {
                                          raise("System.InvalidOperationException",
                                                "The cursor is not in a section.");
                                          return void_result();
                                      }
                                      auto story = header_footer_of(section, call[0].i32);
                                      // Its paragraph: the callbacks of the insertions may have
                                      // taken the story, or the section, away meanwhile.
                                      if (!story || !ensure_minimum(story) ||
                                          !still_child(story, *section, "header or footer") ||
                                          !still_in(*section, *cursor.doc, "section of the builder's cursor")) {
                                          return void_result();
                                      }
                                      // The static cast relies on asking for kNodeParagraph, and
                                      // the result is used without a null test, so ensure_minimum
                                      // must have succeeded first.
                                      auto paragraph =
                                          std::static_pointer_cast<Paragraph>(story->first_node(kNodeParagraph, false));
                                      // The cursor goes before the first child, or gets null in an
                                      // empty paragraph. InsertDocument reads both cases as the
                                      // paragraph's start and would put its copies before this
                                      // paragraph.
                                      builder_move(call, paragraph,
                                                   paragraph->children().empty() ? nullptr : paragraph->children().front());
                                      return void_result();
                                  }};

}  // namespace

}  // namespace standin::interop::model
