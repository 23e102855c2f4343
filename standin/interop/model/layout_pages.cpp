// Page layout: the pages of a document come from the page breaks of its
// main text (a form feed ends a page; headers, footers and the stories of
// inline nodes take no room). A node spans the pages of its first and last
// character, a paragraph's mark counting as its last one. The layout
// collector and enumerator answer from that; UpdatePageLayout tells the
// layout options' callback of each page's reflow (dispatch entry 39). The
// document keeps its layout while its content stays as it was laid out.
//
// Control surface (tests, through ctypes.PyDLL):
//   int32_t standin_call_page_layout(PyObject* impl, int32_t event, int32_t page_index, int32_t null_args)
//          calls entry 39 with new PageLayoutCallbackArgs (no document), or
//          with a null handle when null_args; the dispatcher's status

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "inkmere/contract/dispatch.h"
#include "model/callbacks.h"
#include "model/nodes.h"
#include "model/pages.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop::model {

namespace {

constexpr const char* kLayoutCollectorName = "Ardvel.Inkmere.Layout.LayoutCollector";
constexpr const char* kLayoutEnumeratorName = "Ardvel.Inkmere.Layout.LayoutEnumerator";
constexpr const char* kLayoutOptionsName = "Ardvel.Inkmere.Layout.LayoutOptions";
constexpr const char* kRevisionOptionsName = "Ardvel.Inkmere.Layout.RevisionOptions";
constexpr const char* kPageLayoutArgsName = "Ardvel.Inkmere.Layout.PageLayoutCallbackArgs";

constexpr const char* kLayoutOptionsKey = "~LayoutOptions";  // in the document's bag

constexpr int32_t kEntityPage = 1;               // LayoutEntityType.PAGE
constexpr int32_t kPartReflowStarted = 8;        // PageLayoutEvent.PART_REFLOW_STARTED
constexpr int32_t kPartReflowFinished = 9;       // PageLayoutEvent.PART_REFLOW_FINISHED
constexpr int32_t kCommentsInBalloons = 1;       // CommentDisplayMode.SHOW_IN_BALLOONS
constexpr int32_t kRevisionColorByAuthor = 27;   // RevisionColor.BY_AUTHOR
constexpr int32_t kRevisionColorRed = 13;        // RevisionColor.RED
constexpr int32_t kEffectUnderline = 4;          // RevisionTextEffect.UNDERLINE
constexpr int32_t kEffectStrikeThrough = 6;      // RevisionTextEffect.STRIKE_THROUGH
constexpr int32_t kEffectBold = 2;               // RevisionTextEffect.BOLD

DocumentPtr self_document(const Call& call) { return self_model<DocumentNode>(call); }

const Impls page_count{{"Document::get_PageCount"}, [](const Call& call) {
                           DocumentPtr doc = self_document(call);
                           return doc ? int_result(layout_of(*doc)->count()) : neutral(call);
                       }};

// ---- layout options ------------------------------------------------------------------------------------

ObjectPtr new_revision_options() {
    auto options = std::make_shared<ModelObject>(kRevisionOptionsName);
    PropertyBag& bag = options->bag();
    bag.set("ShowRevisionMarks", Value::of_int(1));
    bag.set("ShowRevisionBars", Value::of_int(1));
    for (const char* name : {"InsertCellColor", "DeleteCellColor", "InsertedTextColor", "DeletedTextColor",
                             "MovedFromTextColor", "MovedToTextColor", "RevisedPropertiesColor", "CommentColor"}) {
        bag.set(name, Value::of_int(kRevisionColorByAuthor));
    }
    bag.set("InsertedTextEffect", Value::of_int(kEffectUnderline));
    bag.set("DeletedTextEffect", Value::of_int(kEffectStrikeThrough));
    bag.set("MovedFromTextEffect", Value::of_int(kEffectStrikeThrough));
    bag.set("MovedToTextEffect", Value::of_int(kEffectUnderline));
    bag.set("RevisedPropertiesEffect", Value::of_int(kEffectBold));
    bag.set("RevisionBarsColor", Value::of_int(kRevisionColorRed));
    bag.set("RevisionBarsWidth", Value::of_real(1.0));
    return options;
}

ObjectPtr new_layout_options() {
    auto options = std::make_shared<ModelObject>(kLayoutOptionsName);
    options->bag().set("RevisionOptions", Value::of_object(new_revision_options()));
    options->bag().set("CommentDisplayMode", Value::of_int(kCommentsInBalloons));
    return options;
}

// The document's options, made on first use and kept in its bag.
ObjectPtr layout_options_of(const DocumentPtr& doc) {
    if (const Value* kept = doc->bag().find(kLayoutOptionsKey); kept != nullptr && kept->kind == Value::Kind::kObject) {
        return kept->object;
    }
    ObjectPtr options = new_layout_options();
    doc->bag().set(kLayoutOptionsKey, Value::of_object(options));
    return options;
}

const Impls layout_options_ctor{{"LayoutOptions::ctor_000_LayoutOptions"},
                                [](const Call&) { return handle_result(new_layout_options()); }};

const Impls document_layout_options{{"Document::get_LayoutOptions"}, [](const Call& call) {
                                        DocumentPtr doc = self_document(call);
                                        return doc ? handle_result(layout_options_of(doc)) : neutral(call);
                                    }};

ObjectPtr new_page_layout_args(int32_t event, const DocumentPtr& doc, int32_t page_index) {
    auto args = std::make_shared<ModelObject>(kPageLayoutArgsName);
    args->bag().set("Event", Value::of_int(event));
    args->bag().set("Document", Value::of_object(doc));
    args->bag().set("PageIndex", Value::of_int(page_index));
    return args;
}

// Each page is reflowed in turn; the callback hears of the start and the
// end of each, with the page's 0-based index.
const Impls update_page_layout{
    {"Document::call_000_UpdatePageLayout"}, [](const Call& call) {
        DocumentPtr doc = self_document(call);
        if (!doc) return void_result();
        const int32_t pages = layout_of(*doc)->count();
        auto options = std::dynamic_pointer_cast<ModelObject>(layout_options_of(doc));
        const Value callback = options->bag().get("Callback");  // a copy: the callback may replace it
        if (callback.kind != Value::Kind::kPython) return void_result();
        for (int32_t page = 0; page < pages; ++page) {
            for (int32_t event : {kPartReflowStarted, kPartReflowFinished}) {
                if (!dispatch(c::kDispatchPageLayout, callback.python.get(), new_page_layout_args(event, doc, page))) {
                    return void_result();
                }
            }
        }
        return void_result();
    }};

// ---- the layout collector -----------------------------------------------------------------------------

DocumentPtr document_in(const ModelObject& object) {
    return std::dynamic_pointer_cast<DocumentNode>(object.bag().get("Document").object);
}

const Impls collector_ctor{{"LayoutCollector::ctor_000_LayoutCollector"}, [](const Call& call) {
                               DocumentPtr doc;
                               if (!arg_as<DocumentNode>(call[0], doc, kDocumentName)) return neutral(call);
                               auto collector = std::make_shared<ModelObject>(kLayoutCollectorName);
                               collector->bag().set("Document", Value::of_object(doc));
                               return handle_result(std::move(collector));
                           }};

// The span of a node of the collector's document; false with the exception
// raised otherwise.
bool node_span(const Call& call, PageSpan& out) {
    auto collector = self_model<ModelObject>(call);
    NodePtr node;
    if (!collector || !arg_as<Node>(call[0], node, kNodeName)) return false;
    if (!node) {
        raise_null_argument("node");
        return false;
    }
    DocumentPtr doc = document_in(*collector);
    if (!doc || node->document() != doc) {
        raise_argument("The node does not belong to the document of the layout collector.");
        return false;
    }
    out = layout_of(*doc)->span(*node);
    return true;
}

const Impls collector_start{{"LayoutCollector::call_000_GetStartPageIndex"}, [](const Call& call) {
                                PageSpan s;
                                return node_span(call, s) ? int_result(s.first) : neutral(call);
                            }};

const Impls collector_end{{"LayoutCollector::call_000_GetEndPageIndex"}, [](const Call& call) {
                              PageSpan s;
                              return node_span(call, s) ? int_result(s.last) : neutral(call);
                          }};

const Impls collector_spanned{{"LayoutCollector::call_000_GetNumPagesSpanned"}, [](const Call& call) {
                                  PageSpan s;
                                  if (!node_span(call, s)) return neutral(call);
                                  return int_result(s.first == 0 ? 0 : s.last - s.first + 1);
                              }};

// ---- the layout enumerator: page by page -----------------------------------------------------------------

class PageWalker : public ModelObject {
public:
    explicit PageWalker(DocumentPtr doc) : ModelObject(kLayoutEnumeratorName), doc(std::move(doc)) {}
    const DocumentPtr doc;
    int32_t page = 1;
};
using WalkerPtr = std::shared_ptr<PageWalker>;

WalkerPtr self_walker(const Call& call) { return self_model<PageWalker>(call); }

const Impls enumerator_ctor{{"LayoutEnumerator::ctor_000_LayoutEnumerator"}, [](const Call& call) {
                                DocumentPtr doc;
                                if (!arg_as<DocumentNode>(call[0], doc, kDocumentName)) return neutral(call);
                                if (!doc) {
                                    raise_null_argument("document");
                                    return neutral(call);
                                }
                                return handle_result(std::make_shared<PageWalker>(std::move(doc)));
                            }};

Result step(const Call& call, int32_t by) {
    WalkerPtr w = self_walker(call);
    if (!w) return neutral(call);
    const int32_t to = w->page + by;
    if (to < 1 || to > layout_of(*w->doc)->count()) return int_result(0);
    w->page = to;
    return int_result(1);
}

const Impls enumerator_next{{"LayoutEnumerator::call_000_MoveNext", "LayoutEnumerator::call_000_MoveNextLogical"},
                            [](const Call& call) { return step(call, 1); }};

const Impls enumerator_previous{
    {"LayoutEnumerator::call_000_MovePrevious", "LayoutEnumerator::call_000_MovePreviousLogical"},
    [](const Call& call) { return step(call, -1); }};

const Impls enumerator_reset{{"LayoutEnumerator::call_000_Reset"}, [](const Call& call) {
                                 if (WalkerPtr w = self_walker(call)) w->page = 1;
                                 return void_result();
                             }};

const Impls enumerator_set_current{
    {"LayoutEnumerator::call_000_SetCurrent"}, [](const Call& call) {
        WalkerPtr w = self_walker(call);
        std::shared_ptr<ModelObject> collector;
        NodePtr node;
        if (!w || !arg_as<ModelObject>(call[0], collector, kLayoutCollectorName) ||
            !arg_as<Node>(call[1], node, kNodeName)) {
            return void_result();
        }
        if (!collector || !node) {
            raise_null_argument(!collector ? "collector" : "node");
            return void_result();
        }
        if (node->document() != w->doc) {
            raise_argument("The node does not belong to the document of the layout enumerator.");
            return void_result();
        }
        const PageSpan s = layout_of(*w->doc)->span(*node);
        if (s.first == 0) {
            raise_argument("The node has no layout entity.");
            return void_result();
        }
        w->page = s.first;
        return void_result();
    }};

const Impls enumerator_type{{"LayoutEnumerator::get_Type"}, [](const Call& call) {
                                return self_walker(call) ? int_result(kEntityPage) : neutral(call);
                            }};

const Impls enumerator_page{{"LayoutEnumerator::get_PageIndex"}, [](const Call& call) {
                                WalkerPtr w = self_walker(call);
                                return w ? int_result(w->page) : neutral(call);
                            }};

const Impls enumerator_text{{"LayoutEnumerator::get_Text"}, [](const Call& call) {
                                WalkerPtr w = self_walker(call);
                                if (!w) return neutral(call);
                                const auto pages = layout_of(*w->doc);
                                return text_result(pages->text(std::min(w->page, pages->count())));
                            }};

const Impls enumerator_kind{{"LayoutEnumerator::get_Kind"}, [](const Call& call) {
                                return self_walker(call) ? text_result(u"PAGE") : neutral(call);
                            }};

const Impls enumerator_document{{"LayoutEnumerator::get_Document"}, [](const Call& call) {
                                    WalkerPtr w = self_walker(call);
                                    return w ? handle_result(w->doc) : neutral(call);
                                }};

}  // namespace

}  // namespace standin::interop::model

STANDIN_EXPORT int32_t standin_call_page_layout(PyObject* impl, int32_t event, int32_t page_index, int32_t null_args) {
    namespace m = standin::interop::model;
    try {
        standin::interop::ObjectPtr args = null_args != 0 ? nullptr : m::new_page_layout_args(event, nullptr, page_index);
        return m::call_dispatcher(inkmere::contract::kDispatchPageLayout, impl, args);
    } catch (...) {
        m::raise_out_of_memory();
        return -1;
    }
}

namespace standin::interop::model {

// ---- pages ------------------------------------------------------------------------------------------------

namespace {

// Headers, footers and the stories of inline nodes take no room. Only a
// composite node other than a paragraph can be one: the casts are left to
// those.
bool takes_no_room(const Node& node) {
    if (!node.is_composite() || node.node_type() == kNodeParagraph) return false;
    if (node.node_type() == 4) return true;  // a header or footer
    auto story = dynamic_cast<const StoryNode*>(&node);
    return story != nullptr && !dynamic_cast<const Body*>(story);
}

}  // namespace

// One walk of the main text in document order. The open nodes that saw no
// character yet are always the top of the stack, so a character gives
// them their first page at once, and a node's last page is that of the
// last character before it ends.
class PageLayout::Walk {
public:
    explicit Walk(PageLayout& layout) : layout_(layout) { layout_.starts_.push_back(0); }

    void visit(const Node& node) {
        if (takes_no_room(node)) return;
        const int32_t entered = page();
        open_.push_back(0);
        if (node.node_type() == kNodeRun) {
            const std::u16string text = node.text();
            std::u16string_view rest(text);
            for (std::size_t feed; (feed = rest.find(u'\f')) != rest.npos; rest.remove_prefix(feed + 1)) {
                content(rest.substr(0, feed));
                layout_.starts_.push_back(layout_.text_.size());
            }
            content(rest);
        } else if (node.is_composite()) {
            for (const NodePtr& child : static_cast<const CompositeNode&>(node).children()) visit(*child);
        }
        if (node.node_type() == kNodeParagraph) content(u"\r");
        const int32_t first = open_.back();
        open_.pop_back();
        unstarted_ = std::min(unstarted_, open_.size());
        layout_.spans_.emplace_back(&node, first == 0 ? PageSpan{entered, entered} : PageSpan{first, last_});
    }

private:
    int32_t page() const { return layout_.count(); }

    // Characters of the current page.
    void content(std::u16string_view chars) {
        if (chars.empty()) return;
        layout_.text_ += chars;
        last_ = page();
        for (; unstarted_ < open_.size(); ++unstarted_) open_[unstarted_] = last_;
    }

    PageLayout& layout_;
    std::vector<int32_t> open_;  // the first page of each open node
    std::size_t unstarted_ = 0;  // open_ from here on has no first page yet
    int32_t last_ = 0;           // the page of the last character
};

PageLayout::PageLayout(const DocumentNode& doc) : made_at_(version_of(doc)) {
    Walk(*this).visit(doc);
    std::sort(spans_.begin(), spans_.end(),
              [](const auto& a, const auto& b) { return std::less<const Node*>()(a.first, b.first); });
}

std::u16string_view PageLayout::text(int32_t page) const {
    const auto at = static_cast<std::size_t>(page - 1);
    const std::size_t end = at + 1 < starts_.size() ? starts_[at + 1] : text_.size();
    return std::u16string_view(text_).substr(starts_[at], end - starts_[at]);
}

PageSpan PageLayout::span(const Node& node) const {
    auto found = std::lower_bound(spans_.begin(), spans_.end(), &node, [](const auto& entry, const Node* n) {
        return std::less<const Node*>()(entry.first, n);
    });
    return found != spans_.end() && found->first == &node ? found->second : PageSpan{};
}

std::shared_ptr<const PageLayout> layout_of(DocumentNode& doc) {
    if (const auto& kept = doc.kept_layout(); kept && kept->is_current(doc)) return kept;
    auto made = std::make_shared<const PageLayout>(doc);
    doc.keep_layout(made);
    return made;
}

int32_t page_count_of(DocumentNode& doc) { return layout_of(doc)->count(); }

}  // namespace standin::interop::model
