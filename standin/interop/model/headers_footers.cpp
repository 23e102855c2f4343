// Headers and footers: stories of a section beside its body, before it in
// the section (so a plain-text save writes them first). The builder moves
// into one with MoveToHeaderFooter, which makes it when the section has
// none of that type.

#include "model/cursor.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

constexpr const char* kHeaderFooterName = "Ardvel.Inkmere.HeaderFooter";
constexpr int32_t kNodeHeaderFooter = 4;

enum HeaderFooterType : int32_t {
    kHeaderEven = 0,
    kHeaderPrimary = 1,
    kFooterEven = 2,
    kFooterPrimary = 3,
    kHeaderFirst = 4,
    kFooterFirst = 5,
};

Result neutral(const Call& call) { return neutral_result(call.member); }

class HeaderFooterNode : public CompositeNode {
public:
    HeaderFooterNode(const DocumentPtr& owner, int32_t type)
        : CompositeNode(kHeaderFooterName, kNodeHeaderFooter, owner), type(type) {}
    bool accepts(const Node& child) const override { return child.node_type() == kNodeParagraph; }
    NodePtr clone(bool deep, const DocumentPtr& owner) const override {
        auto copy = std::make_shared<HeaderFooterNode>(owner, type);
        copy_into(*copy);
        if (deep) clone_children(*copy, owner);
        return copy;
    }
    bool is_header() const { return type == kHeaderEven || type == kHeaderPrimary || type == kHeaderFirst; }
    const int32_t type;
};

bool valid_type(int32_t type) {
    if (type >= kHeaderEven && type <= kFooterFirst) return true;
    raise("System.ArgumentOutOfRangeException",
          "Specified argument was out of the range of valid values. (Parameter 'headerFooterType')");
    return false;
}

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

const Impls parent_section{{"HeaderFooter::get_ParentSection"}, [](const Call& call) {
                               auto story = self_story(call);
                               return story ? handle_result(std::dynamic_pointer_cast<Section>(story->parent()))
                                            : neutral(call);
                           }};

const Impls as_header_footer{{"Node::call_000_AsHeaderFooter"}, [](const Call& call) {
                                 return handle_result(std::dynamic_pointer_cast<HeaderFooterNode>(self_model<Node>(call)));
                             }};

// The header or footer of a type of the section, made (with an empty
// paragraph, before the body) when there is none.
std::shared_ptr<HeaderFooterNode> header_footer_of(const std::shared_ptr<Section>& section, int32_t type) {
    for (const NodePtr& child : section->children()) {
        auto story = std::dynamic_pointer_cast<HeaderFooterNode>(child);
        if (story && story->type == type) return story;
    }
    auto story = std::make_shared<HeaderFooterNode>(section->document(), type);
    if (!insert_child(section, story, section->body()) ||
        !insert_child(story, std::make_shared<Paragraph>(section->document()), nullptr)) {
        return nullptr;
    }
    return story;
}

const Impls move_to_header_footer{{"DocumentBuilder::call_000_MoveToHeaderFooter"}, [](const Call& call) {
                                      Cursor cursor;
                                      if (!builder_cursor(call, cursor) || !valid_type(call[0].i32)) return void_result();
                                      auto section = ancestor_as<Section>(*cursor.paragraph);
                                      if (!section) {
                                          raise("System.InvalidOperationException",
                                                "The cursor is not in a section.");
                                          return void_result();
                                      }
                                      auto story = header_footer_of(section, call[0].i32);
                                      if (!story) return void_result();
                                      if (story->children().empty() &&
                                          !insert_child(story, std::make_shared<Paragraph>(story->document()), nullptr)) {
                                          return void_result();
                                      }
                                      auto paragraph = std::static_pointer_cast<Paragraph>(story->children().front());
                                      builder_move(call, paragraph,
                                                   paragraph->children().empty() ? nullptr : paragraph->children().front());
                                      return void_result();
                                  }};

}  // namespace

}  // namespace standin::interop::model
