// DocumentBuilder: a cursor in a paragraph of a document and the formatting
// of the runs it writes. The cursor stands before a child of its paragraph,
// or at the paragraph's end; what it writes goes in there.

#include <algorithm>
#include <ranges>

#include "model/cursor.h"
#include "model/lists.h"
#include "model/node_index.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

constexpr const char* kBuilderName = "Ardvel.Inkmere.DocumentBuilder";

enum BreakType : int32_t {
    kParagraphBreak = 0,
    kPageBreak = 1,
    kColumnBreak = 2,
    kSectionBreakFirst = 3,
    kSectionBreakLast = 7,
    kLineBreak = 8,
};

class Builder : public ModelObject {
public:
    explicit Builder(DocumentPtr doc) : ModelObject(kBuilderName), font(new_font_bag()) {
        set_document(std::move(doc));
    }

    void set_document(DocumentPtr d) {
        doc = std::move(d);
        paragraph = nullptr;
        before = nullptr;
        at_start = true;  // a builder starts at the beginning of its document
    }

    // Makes the cursor valid (the tree may have changed under it); false,
    // with the exception raised when `loud`, when there is no document.
    bool cursor(bool loud = true) {
        if (!doc) {
            if (loud) raise("System.InvalidOperationException", "The DocumentBuilder has no document.");
            return false;
        }
        if (!paragraph || !in_document(*paragraph)) return at_start ? move_to_start() : move_to_end();
        if (before && before->parent() != paragraph) before = nullptr;
        return true;
    }

    bool move_to_start() {
        at_start = false;
        if (!ensure_minimum(doc) || !found(body_paragraph<false>())) return false;
        before = paragraph->children().empty() ? nullptr : paragraph->children().front();
        return true;
    }

    bool move_to_end() {
        at_start = false;
        if (!ensure_minimum(doc) || !found(body_paragraph<true>())) return false;
        before = nullptr;
        return true;
    }

    // The paragraph that ensure_minimum made sure of (it checks after its
    // callbacks; this keeps the builder off a null paragraph all the same).
    bool found(std::shared_ptr<Paragraph> p) {
        paragraph = std::move(p);
        before = nullptr;
        if (paragraph) return true;
        raise_changed("document's body");
        return false;
    }

    // Within one member, after a callback: the cursor must still be in the
    // document where the member left it. Between members the tree may change
    // freely (cursor() finds a place again); within one, what comes next
    // would go into a paragraph outside the document, or before a node
    // elsewhere.
    bool held() const {
        if (!paragraph || !in_document(*paragraph)) {
            raise_changed("paragraph at the builder's cursor");
            return false;
        }
        return still_child(before, *paragraph, "node at the builder's cursor");
    }

    // The first (or last) paragraph of a section's body, not of a header or
    // footer; any paragraph when no body holds one.
    template <bool Last>
    std::shared_ptr<Paragraph> body_paragraph() const {
        const auto in_sections = [](const auto& sections) -> NodePtr {
            for (const NodePtr& node : sections) {
                if (node->node_type() != kNodeSection) continue;
                auto body = static_cast<const Section&>(*node).body();
                if (!body) continue;
                if (NodePtr found = Last ? body->last_node(kNodeParagraph, false)
                                         : body->first_node(kNodeParagraph, false))
                    return found;
            }
            return nullptr;
        };
        NodePtr found;
        if constexpr (Last) {
            found = in_sections(std::views::reverse(doc->children()));
        } else {
            found = in_sections(doc->children());
        }
        if (found) return std::static_pointer_cast<Paragraph>(found);
        return std::static_pointer_cast<Paragraph>(Last ? doc->last_node(kNodeParagraph, true)
                                                         : doc->first_node(kNodeParagraph, true));
    }

    bool in_document(const Node& node) const {
        for (CompositePtr p = node.parent(); p; p = p->parent()) {
            if (p == doc) return true;
        }
        return false;
    }

    // Text without paragraph breaks, as one run at the cursor (held: an
    // earlier step of the member may have run a callback).
    bool insert_run(std::u16string text) {
        if (text.empty()) return true;
        return held() && insert_child(paragraph, std::make_shared<Run>(doc, std::move(text), copy_bag(font)), before);
    }

    // "\r", "\n" and "\r\n" break paragraphs.
    bool write(const std::u16string& text) {
        if (!cursor()) return false;
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != u'\r' && text[i] != u'\n') continue;
            if (!insert_run(text.substr(start, i - start)) || !split_paragraph()) return false;
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
        return insert_run(text.substr(start));
    }

    // Moves the children of `from` from the cursor on to the end of `to`,
    // which must stay in the document. Each is moved while it is still in
    // `from` after the node that preceded the cursor (while that one is
    // there): one that a callback took out of the document meanwhile is
    // passed over, one that it put elsewhere stays there. `last` is the node
    // they follow (null: none yet), and then the last one moved.
    bool move_rest(const CompositePtr& from, const NodePtr& first, const CompositePtr& to, NodePtr& last) {
        if (!first || first->parent() != from) return true;
        std::vector<NodePtr> rest;
        for (NodePtr n = first; n; n = n->next_sibling()) rest.push_back(n);
        const NodePtr boundary = first->previous_sibling();
        const auto after_cursor = [&](const Node& n) {
            return n.parent() == from && (!boundary || boundary->parent() != from || precedes(*boundary, n));
        };
        for (const NodePtr& n : rest) {
            const bool went_on = step_on(found_as(*n, *from, after_cursor(*n)), "text after the builder's cursor", [&] {
                if (!follow(n, last, to) || !still_in(*n, *doc, "paragraph being split off")) return false;
                last = n;
                return true;
            });
            if (!went_on) return false;
        }
        return true;
    }

    // Puts a node of the text after the cursor after the one moved before
    // it (at the end of `to` when none). A callback that makes the same
    // split again while the node goes in takes the node before it along, so
    // the node follows it there, once: the text stays in order.
    bool follow(const NodePtr& n, const NodePtr& last, const CompositePtr& to) {
        for (int tries = 0; tries < 2; ++tries) {
            const bool after_last = last && last->parent() && in_document(*last);
            const CompositePtr parent = after_last ? last->parent() : to;
            if (!insert_child(parent, n, after_last ? last->next_sibling() : nullptr)) return false;
            if (!after_last || !last->parent() || n->previous_sibling() == last) return true;
        }
        raise_changed("text after the builder's cursor");
        return false;
    }

    std::shared_ptr<Paragraph> new_paragraph() {
        auto p = std::make_shared<Paragraph>(doc);
        p->set_format(copy_bag(paragraph->format()));
        return p;
    }

    // The paragraph is split at the cursor: what follows the cursor goes to
    // a new paragraph after it, where the cursor then stands.
    bool insert_paragraph() { return cursor() && split_paragraph(); }

    // The same at a cursor that a step before it in the member kept.
    bool split_paragraph() {
        if (!held()) return false;
        const CompositePtr parent = paragraph->parent();
        const auto current = paragraph;
        auto next = new_paragraph();
        if (!insert_child(parent, next, current->next_sibling())) return false;
        if (!held() || !still_in(*next, *doc, "new paragraph")) return false;
        const NodePtr first = before;
        NodePtr last;
        if (!move_rest(current, first, next, last)) return false;
        paragraph = next;
        before = first;
        return true;
    }

    // A new section after the current one takes what follows the cursor.
    // After each insertion the cursor's paragraph must still be in its
    // body, and the new section, body and paragraph in each other.
    bool insert_section_break() {
        if (!cursor()) return false;
        auto section = ancestor_as<Section>(*paragraph);
        CompositePtr body = paragraph->parent();
        if (!section || !body) return split_paragraph();
        const auto current = paragraph;
        auto new_section = std::make_shared<Section>(doc);
        auto new_body = std::make_shared<Body>(doc);
        auto next = new_paragraph();
        const auto in_place = [&] {
            return held() && still_child(current, *body, "paragraph at the builder's cursor") &&
                   still_child(new_section, *doc, "new section");
        };
        if (!insert_child(doc, new_section, section->next_sibling()) || !in_place() ||
            !insert_child(new_section, new_body, nullptr) || !in_place() ||
            !still_child(new_body, *new_section, "new body") || !insert_child(new_body, next, nullptr) ||
            !in_place() || !still_child(new_body, *new_section, "new body") ||
            !still_child(next, *new_body, "new paragraph")) {
            return false;
        }
        const NodePtr first = before;
        NodePtr last;
        if (!move_rest(current, first, next, last) ||
            !still_child(current, *body, "paragraph at the builder's cursor"))
            return false;
        // The paragraphs after follow the one that the text after the cursor went to.
        NodePtr last_paragraph = last && last->parent() ? NodePtr(last->parent()) : NodePtr(next);
        const NodePtr following = current->next_sibling();
        if (!move_rest(body, following, new_body, last_paragraph)) return false;
        paragraph = next;
        before = first;
        return true;
    }

    bool insert_break(int32_t type) {
        switch (type) {
            case kParagraphBreak:
                return insert_paragraph();
            case kPageBreak:
                return cursor() && insert_run(u"\f");
            case kColumnBreak:
                return cursor() && insert_run(u"\x0e");
            case kLineBreak:
                return cursor() && insert_run(u"\v");
            default:
                if (type >= kSectionBreakFirst && type <= kSectionBreakLast) return insert_section_break();
                raise("System.ArgumentOutOfRangeException",
                      "Specified argument was out of the range of valid values. (Parameter 'breakType')");
                return false;
        }
    }

    // Splits a run of the paragraph in two at `cut`: the tail goes in as a
    // run of its own after it. The tail; null with the exception raised when
    // the split failed. A tail that a callback kept from going in goes back
    // to the run, so that no text is lost.
    NodePtr split_run(const std::shared_ptr<Paragraph>& p, const std::shared_ptr<Run>& run, std::size_t cut) {
        const std::u16string text = run->text();
        auto tail = std::make_shared<Run>(doc, text.substr(cut), copy_bag(run->formatting()));
        const std::u16string head = text.substr(0, cut);
        run->set_text(head);
        if (!insert_child(p, tail, run->next_sibling())) {
            // Unless Python code changed the run's text meanwhile.
            if (!tail->parent() && run->text() == head) run->set_text(text);
            return nullptr;
        }
        // The cursor goes before the tail: both must still be there.
        if (!still_in(*p, *doc, "paragraph at the builder's cursor") || !still_child(tail, *p, "split run")) {
            return nullptr;
        }
        return tail;
    }

    // The cursor before character `offset` of the paragraph's text (-1: its
    // end); a run that the offset falls into is split in two.
    bool move_within(const std::shared_ptr<Paragraph>& p, int32_t offset) {
        paragraph = p;
        before = nullptr;
        if (offset < 0) return true;
        int32_t position = 0;
        const std::vector<NodePtr> children = p->children().snapshot();
        for (const NodePtr& n : children) {
            const auto length = static_cast<int32_t>(n->text().size());
            if (offset == position) {
                before = n;
                return true;
            }
            if (offset < position + length) {
                auto run = std::dynamic_pointer_cast<Run>(n);
                if (!run) {
                    before = n;
                    return true;
                }
                NodePtr tail = split_run(p, run, static_cast<std::size_t>(offset - position));
                if (!tail) return false;
                before = std::move(tail);
                return true;
            }
            position += length;
        }
        return true;
    }

    DocumentPtr doc;
    std::shared_ptr<Paragraph> paragraph;
    NodePtr before;
    bool at_start = true;
    BagPtr font;  // the formatting of the runs it writes
    std::vector<PropertyBag> font_stack;
};

std::shared_ptr<Builder> self_builder(const Call& call) { return self_model<Builder>(call); }

bool document_arg(const Call& call, DocumentPtr& doc) {
    if (!arg_as<DocumentNode>(call[0], doc, kDocumentName)) return false;
    if (doc) return true;
    raise_null_argument("doc");
    return false;
}

const Impls builder_new{{"DocumentBuilder::ctor_000_DocumentBuilder", "DocumentBuilder::ctor_001_DocumentBuilder"},
                        [](const Call&) { return handle_result(std::make_shared<Builder>(DocumentNode::create())); }};

const Impls builder_over{{"DocumentBuilder::ctor_002_DocumentBuilder", "DocumentBuilder::ctor_003_DocumentBuilder"},
                         [](const Call& call) {
                             DocumentPtr doc;
                             if (!document_arg(call, doc)) return neutral(call);
                             return handle_result(std::make_shared<Builder>(std::move(doc)));
                         }};

const Impls write{{"DocumentBuilder::call_000_Write"}, [](const Call& call) {
                      if (auto b = self_builder(call)) b->write(text_of(call[0].str));
                      return void_result();
                  }};

const Impls writeln{{"DocumentBuilder::call_000_Writeln", "DocumentBuilder::call_001_Writeln"}, [](const Call& call) {
                        auto b = self_builder(call);
                        if (b && (call.count == 0 ? b->cursor() : b->write(text_of(call[0].str))))
                            b->split_paragraph();
                        return void_result();
                    }};

const Impls insert_paragraph{{"DocumentBuilder::call_000_InsertParagraph"}, [](const Call& call) {
                                 auto b = self_builder(call);
                                 if (!b || !b->insert_paragraph()) return neutral(call);
                                 return handle_result(b->paragraph);
                             }};

const Impls insert_break{{"DocumentBuilder::call_000_InsertBreak"}, [](const Call& call) {
                             if (auto b = self_builder(call)) b->insert_break(call[0].i32);
                             return void_result();
                         }};

const Impls move_to_start{{"DocumentBuilder::call_000_MoveToDocumentStart"}, [](const Call& call) {
                              if (auto b = self_builder(call); b && b->cursor()) b->move_to_start();
                              return void_result();
                          }};

const Impls move_to_end{{"DocumentBuilder::call_000_MoveToDocumentEnd"}, [](const Call& call) {
                            if (auto b = self_builder(call); b && b->cursor()) b->move_to_end();
                            return void_result();
                        }};

const Impls move_to_section{{"DocumentBuilder::call_000_MoveToSection"}, [](const Call& call) {
                                auto b = self_builder(call);
                                if (!b || !b->cursor()) return void_result();
                                const IndexedNodes all(*b->doc, kNodeSection);
                                const int32_t index = call[0].i32;
                                if (index < 0 || static_cast<std::size_t>(index) >= all.size()) {
                                    raise("System.ArgumentOutOfRangeException",
                                          "Index was out of range. Must be non-negative and less than the size of the "
                                          "collection. (Parameter 'sectionIndex')");
                                    return void_result();
                                }
                                auto section = std::static_pointer_cast<Section>(all.at(static_cast<std::size_t>(index)));
                                if (!ensure_minimum(section) || !still_child(section, *b->doc, "section")) {
                                    return void_result();
                                }
                                auto first = section->body()->first_node(kNodeParagraph, false);
                                b->move_within(std::static_pointer_cast<Paragraph>(first), 0);
                                return void_result();
                            }};

// The paragraph of the current section's body by index (negative from the end).
const Impls move_to_paragraph{
    {"DocumentBuilder::call_000_MoveToParagraph"}, [](const Call& call) {
        auto b = self_builder(call);
        if (!b || !b->cursor()) return void_result();
        CompositePtr body = b->paragraph->parent();
        const NodeListObject& all = body->kept_view(kNodeParagraph, false);
        int64_t index = call[0].i32;
        if (index < 0) index += static_cast<int64_t>(all.count());
        if (index < 0 || index >= static_cast<int64_t>(all.count())) {
            raise("System.ArgumentOutOfRangeException",
                  "Paragraph index must be in the range of the paragraphs of the section. "
                  "(Parameter 'paragraphIndex')");
            return void_result();
        }
        b->move_within(std::static_pointer_cast<Paragraph>(all.at(static_cast<std::size_t>(index))), call[1].i32);
        return void_result();
    }};

const Impls move_to{{"DocumentBuilder::call_000_MoveTo"}, [](const Call& call) {
                        auto b = self_builder(call);
                        NodePtr node;
                        if (!b || !b->cursor() || !arg_as<Node>(call[0], node, kNodeName)) return void_result();
                        if (!node) {
                            raise_null_argument("node");
                            return void_result();
                        }
                        if (!b->in_document(*node)) {
                            raise_argument("The node must belong to the builder's document.");
                            return void_result();
                        }
                        if (auto p = std::dynamic_pointer_cast<Paragraph>(node)) {
                            b->move_within(p, -1);
                        } else if (auto p = std::dynamic_pointer_cast<Paragraph>(node->parent())) {
                            b->paragraph = p;
                            b->before = node;
                        } else {
                            raise_argument("The node must be a paragraph or an inline node.");
                        }
                        return void_result();
                    }};

const Impls insert_node{{"DocumentBuilder::call_000_InsertNode"}, [](const Call& call) {
                            auto b = self_builder(call);
                            NodePtr node;
                            if (!b || !b->cursor() || !arg_as<Node>(call[0], node, kNodeName)) return void_result();
                            insert_child(b->paragraph, node, b->before);
                            return void_result();
                        }};

const Impls push_font{{"DocumentBuilder::call_000_PushFont"}, [](const Call& call) {
                          if (auto b = self_builder(call)) b->font_stack.push_back(*b->font);
                          return void_result();
                      }};

const Impls pop_font{{"DocumentBuilder::call_000_PopFont"}, [](const Call& call) {
                         auto b = self_builder(call);
                         if (b && !b->font_stack.empty()) {
                             *b->font = std::move(b->font_stack.back());  // Font objects over the builder see it
                             b->font_stack.pop_back();
                         }
                         return void_result();
                     }};

// ---- properties ---------------------------------------------------------------------------

const Impls get_document{{"DocumentBuilder::get_Document"}, [](const Call& call) {
                             auto b = self_builder(call);
                             return b ? handle_result(b->doc) : neutral(call);
                         }};

const Impls set_document{{"DocumentBuilder::set_Document"}, [](const Call& call) {
                             auto b = self_builder(call);
                             DocumentPtr doc;
                             if (b && arg_as<DocumentNode>(call[0], doc, kDocumentName))
                                 b->set_document(std::move(doc));
                             return void_result();
                         }};

const Impls font{{"DocumentBuilder::get_Font"}, [](const Call& call) {
                     auto b = self_builder(call);
                     return b ? handle_result(std::make_shared<BagView>(kFontName, b->font)) : neutral(call);
                 }};

// bold, italic and underline are the builder's font's.
const Impls get_font_flag{
    {"DocumentBuilder::get_Bold", "DocumentBuilder::get_Italic", "DocumentBuilder::get_Underline"},
    [](const Call& call) {
        auto b = self_builder(call);
        if (!b) return neutral(call);
        return value_result(call.member, b->font->get(std::string_view(call.member.name).substr(4)));
    }};

const Impls set_font_flag{
    {"DocumentBuilder::set_Bold", "DocumentBuilder::set_Italic", "DocumentBuilder::set_Underline"},
    [](const Call& call) {
        if (auto b = self_builder(call)) {
            b->font->set(std::string_view(call.member.name).substr(4), Value::of_arg(call[0]));
        }
        return void_result();
    }};

const Impls paragraph_format{
    {"DocumentBuilder::get_ParagraphFormat"}, [](const Call& call) {
        auto b = self_builder(call);
        if (!b || !b->cursor()) return neutral(call);
        return handle_result(std::make_shared<BagView>(kParagraphFormatName, b->paragraph->format()));
    }};

// The list formatting of the paragraph at the cursor when a member runs,
// so that a kept ListFormat follows the builder.
const Impls list_format{{"DocumentBuilder::get_ListFormat"}, [](const Call& call) {
                            auto b = self_builder(call);
                            if (!b || !b->cursor()) return neutral(call);
                            std::weak_ptr<Builder> weak = b;
                            return handle_result(new_list_format(
                                [weak]() -> BagPtr {
                                    auto builder = weak.lock();
                                    return builder && builder->cursor(false) ? builder->paragraph->format() : nullptr;
                                },
                                b->doc));
                        }};

const Impls at_start_of_paragraph{{"DocumentBuilder::get_IsAtStartOfParagraph"}, [](const Call& call) {
                                      auto b = self_builder(call);
                                      if (!b || !b->cursor(false)) return neutral(call);
                                      const auto& children = b->paragraph->children();
                                      return int_result(children.empty() || b->before == children.front() ? 1 : 0);
                                  }};

const Impls at_end_of_paragraph{{"DocumentBuilder::get_IsAtEndOfParagraph"}, [](const Call& call) {
                                    auto b = self_builder(call);
                                    if (!b || !b->cursor(false)) return neutral(call);
                                    return int_result(b->before ? 0 : 1);
                                }};

const Impls current_node{{"DocumentBuilder::get_CurrentNode"}, [](const Call& call) {
                             auto b = self_builder(call);
                             if (!b || !b->cursor(false)) return neutral(call);
                             return handle_result(b->before);
                         }};

const Impls current_paragraph{{"DocumentBuilder::get_CurrentParagraph"}, [](const Call& call) {
                                  auto b = self_builder(call);
                                  if (!b || !b->cursor(false)) return neutral(call);
                                  return handle_result(b->paragraph);
                              }};

const Impls current_story{{"DocumentBuilder::get_CurrentStory"}, [](const Call& call) {
                              auto b = self_builder(call);
                              if (!b || !b->cursor(false)) return neutral(call);
                              return handle_result(story_of(*b->paragraph));
                          }};

const Impls current_section{{"DocumentBuilder::get_CurrentSection"}, [](const Call& call) {
                                auto b = self_builder(call);
                                if (!b || !b->cursor(false)) return neutral(call);
                                return handle_result(ancestor_as<Section>(*b->paragraph));
                            }};

}  // namespace

bool builder_cursor(const Call& call, Cursor& out) {
    auto b = self_builder(call);
    if (!b || !b->cursor()) return false;
    out = Cursor{b->doc, b->paragraph, b->before};
    return true;
}

void builder_move(const Call& call, const std::shared_ptr<Paragraph>& paragraph, const NodePtr& before) {
    if (auto b = self_builder(call)) {
        b->paragraph = paragraph;
        b->before = before;
        b->at_start = false;
    }
}

}  // namespace standin::interop::model
