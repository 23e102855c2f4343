// The visitor of the document tree: a .NET DocumentVisitor object that
// writes down every visit it gets and answers CONTINUE, or SKIP_THIS_NODE /
// STOP at the visit members it was told to. Python cannot derive visitors,
// so tests make one through the control surface; the nodes' Accept,
// AcceptStart and AcceptEnd drive it over the tree.
//
// Control surface (tests, through ctypes.PyDLL):
//   void* standin_new_visitor(const char* skip_at, const char* stop_at)
//                          a new live handle to a visitor that answers SKIP_THIS_NODE at the
//                          visit member skip_at and STOP at stop_at ("VisitParagraphStart";
//                          null for none)
//   const char* standin_visitor_log(void* handle)
//                          the visit members the visitor was called by so far, each with the
//                          node's type name ("VisitRun:Run"), joined by ','; null for a
//                          handle that is not a live visitor. Valid until the next visit.

#include <string>
#include <string_view>

#include "model/nodes.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop::model {

namespace {

constexpr const char* kVisitorName = "Ardvel.Inkmere.DocumentVisitor";

enum VisitorAction : int32_t { kContinue = 0, kSkipThisNode = 1, kStop = 2 };

class VisitorObject : public ModelObject {
public:
    VisitorObject(std::string skip_at, std::string stop_at)
        : ModelObject(kVisitorName), skip_at_(std::move(skip_at)), stop_at_(std::move(stop_at)) {}

    // One visit: the member name without its "call_000_" prefix.
    int32_t visit(std::string_view member, const ObjectPtr& node) {
        if (!log_.empty()) log_ += ',';
        log_ += member;
        if (node) {
            const std::string& type = node->type_name();
            log_ += ':';
            log_ += type.substr(type.rfind('.') + 1);
        }
        if (member == stop_at_) return kStop;
        if (member == skip_at_) return kSkipThisNode;
        return kContinue;
    }
    const std::string& log() const { return log_; }

private:
    std::string skip_at_;
    std::string stop_at_;
    std::string log_;
};

// The visit members of a node kind: start and end of a composite, the one
// member of a leaf (end empty); null when the visitor has none for it.
struct Visits {
    const char* start;
    const char* end;
};

Visits visits_of(int32_t node_type) {
    switch (node_type) {
        case 1: return {"VisitDocumentStart", "VisitDocumentEnd"};
        case 2: return {"VisitSectionStart", "VisitSectionEnd"};
        case 3: return {"VisitBodyStart", "VisitBodyEnd"};
        case 4: return {"VisitHeaderFooterStart", "VisitHeaderFooterEnd"};
        case 8: return {"VisitParagraphStart", "VisitParagraphEnd"};
        case 9: return {"VisitBookmarkStart", nullptr};
        case 10: return {"VisitBookmarkEnd", nullptr};
        case 11: return {"VisitEditableRangeStart", nullptr};
        case 12: return {"VisitEditableRangeEnd", nullptr};
        case 19: return {"VisitCommentStart", "VisitCommentEnd"};
        case 21: return {"VisitRun", nullptr};
        case 22: return {"VisitFieldStart", nullptr};
        case 23: return {"VisitFieldSeparator", nullptr};
        case 24: return {"VisitFieldEnd", nullptr};
        case 25: return {"VisitFormField", nullptr};
        case 26: return {"VisitSpecialChar", nullptr};
        case 33: return {"VisitCommentRangeStart", nullptr};
        case 34: return {"VisitCommentRangeEnd", nullptr};
        case 36: return {"VisitSubDocument", nullptr};
        default: return {nullptr, nullptr};
    }
}

int32_t visit_start(VisitorObject& visitor, const NodePtr& node) {
    const Visits v = visits_of(node->node_type());
    return v.start != nullptr ? visitor.visit(v.start, node) : kContinue;
}

int32_t visit_end(VisitorObject& visitor, const NodePtr& node) {
    const Visits v = visits_of(node->node_type());
    return v.end != nullptr ? visitor.visit(v.end, node) : kContinue;
}

// The node and what it holds, in document order; false once the visitor
// said STOP. A skipped node's children and end are not visited.
bool accept(VisitorObject& visitor, const NodePtr& node) {
    const int32_t action = visit_start(visitor, node);
    if (action == kStop) return false;
    if (action == kSkipThisNode || !node->is_composite()) return true;
    // A snapshot: the tree is not edited by visits, but the copy costs little.
    const std::vector<NodePtr> children = static_cast<const CompositeNode&>(*node).children().snapshot();
    for (const NodePtr& child : children) {
        if (!accept(visitor, child)) return false;
    }
    return visit_end(visitor, node) != kStop;
}

// The visitor argument; null with an exception raised when it is null or
// not a visitor of this model.
std::shared_ptr<VisitorObject> visitor_arg(const Call& call) {
    ObjectPtr object;
    if (!arg_object(call[0], object)) return nullptr;
    if (!object) {
        raise_null_argument("visitor");
        return nullptr;
    }
    auto visitor = std::dynamic_pointer_cast<VisitorObject>(object);
    if (!visitor) {
        raise("System.InvalidCastException",
              "Unable to cast object of type '" + object->type_name() + "' to type '" + kVisitorName + "'.");
    }
    return visitor;
}

const Impls node_accept{{"Node::call_000_Accept", "Document::call_000_Accept", "Run::call_000_Accept",
                         "Body::call_000_Accept", "Section::call_000_Accept", "Paragraph::call_000_Accept",
                         "HeaderFooter::call_000_Accept", "BookmarkStart::call_000_Accept",
                         "BookmarkEnd::call_000_Accept", "SubDocument::call_000_Accept",
                         "SpecialChar::call_000_Accept", "AbsolutePositionTab::call_000_Accept",
                         "Comment::call_000_Accept", "CommentRangeStart::call_000_Accept",
                         "CommentRangeEnd::call_000_Accept", "EditableRangeStart::call_000_Accept",
                         "EditableRangeEnd::call_000_Accept", "FieldStart::call_000_Accept",
                         "FieldSeparator::call_000_Accept", "FieldEnd::call_000_Accept", "FormField::call_000_Accept"},
                        [](const Call& call) {
                            auto node = self_model<Node>(call);
                            if (!node) return neutral(call);
                            auto visitor = visitor_arg(call);
                            if (!visitor) return neutral(call);
                            return int_result(accept(*visitor, node) ? 1 : 0);
                        }};

const Impls accept_start{{"CompositeNode::call_000_AcceptStart", "Document::call_000_AcceptStart",
                          "Body::call_000_AcceptStart", "Section::call_000_AcceptStart",
                          "Paragraph::call_000_AcceptStart", "HeaderFooter::call_000_AcceptStart",
                          "Comment::call_000_AcceptStart"},
                         [](const Call& call) {
                             auto node = self_model<Node>(call);
                             if (!node) return neutral(call);
                             auto visitor = visitor_arg(call);
                             return visitor ? int_result(visit_start(*visitor, node)) : neutral(call);
                         }};

const Impls accept_end{{"CompositeNode::call_000_AcceptEnd", "Document::call_000_AcceptEnd",
                        "Body::call_000_AcceptEnd", "Section::call_000_AcceptEnd", "Paragraph::call_000_AcceptEnd",
                        "HeaderFooter::call_000_AcceptEnd", "Comment::call_000_AcceptEnd"},
                       [](const Call& call) {
                           auto node = self_model<Node>(call);
                           if (!node) return neutral(call);
                           auto visitor = visitor_arg(call);
                           return visitor ? int_result(visit_end(*visitor, node)) : neutral(call);
                       }};

// The visitor's own visit members, called from Python one by one: each
// writes down its visit and answers like a visit during a traversal.
Result visit_member(const Call& call) {
    auto visitor = self_model<VisitorObject>(call);
    if (!visitor) return neutral(call);
    ObjectPtr node;
    if (!arg_object(call[0], node)) return neutral(call);
    std::string_view member = call.member.name;
    member.remove_prefix(std::string_view("call_000_").size());
    return int_result(visitor->visit(member, node));
}

#define VISIT(name) "DocumentVisitor::call_000_Visit" name
const Impls visit_members{
    {VISIT("DocumentStart"), VISIT("DocumentEnd"), VISIT("SectionStart"), VISIT("SectionEnd"), VISIT("BodyStart"),
     VISIT("BodyEnd"), VISIT("HeaderFooterStart"), VISIT("HeaderFooterEnd"), VISIT("ParagraphStart"),
     VISIT("ParagraphEnd"), VISIT("TableStart"), VISIT("TableEnd"), VISIT("RowStart"), VISIT("RowEnd"),
     VISIT("CellStart"), VISIT("CellEnd"), VISIT("Run"), VISIT("FieldStart"), VISIT("FieldSeparator"),
     VISIT("FieldEnd"), VISIT("FormField"), VISIT("BookmarkStart"), VISIT("BookmarkEnd"), VISIT("FootnoteStart"),
     VISIT("FootnoteEnd"), VISIT("CommentStart"), VISIT("CommentEnd"), VISIT("EditableRangeStart"),
     VISIT("EditableRangeEnd"), VISIT("ShapeStart"), VISIT("ShapeEnd"), VISIT("GroupShapeStart"),
     VISIT("GroupShapeEnd"), VISIT("OfficeMathStart"), VISIT("OfficeMathEnd"), VISIT("SpecialChar"),
     VISIT("AbsolutePositionTab"), VISIT("SmartTagStart"), VISIT("SmartTagEnd"), VISIT("StructuredDocumentTagStart"),
     VISIT("StructuredDocumentTagEnd"), VISIT("GlossaryDocumentStart"), VISIT("GlossaryDocumentEnd"),
     VISIT("BuildingBlockStart"), VISIT("BuildingBlockEnd"), VISIT("CommentRangeStart"), VISIT("CommentRangeEnd"),
     VISIT("SubDocument"), VISIT("StructuredDocumentTagRangeStart"), VISIT("StructuredDocumentTagRangeEnd")},
    visit_member};
#undef VISIT

}  // namespace

}  // namespace standin::interop::model

using namespace standin::interop;

STANDIN_EXPORT void* standin_new_visitor(const char* skip_at, const char* stop_at) {
    try {
        return new_handle(std::make_shared<model::VisitorObject>(skip_at != nullptr ? skip_at : "",
                                                                 stop_at != nullptr ? stop_at : ""));
    } catch (...) {
        return nullptr;
    }
}

STANDIN_EXPORT const char* standin_visitor_log(void* handle) {
    auto visitor = std::dynamic_pointer_cast<model::VisitorObject>(object_of(handle));
    return visitor ? visitor->log().c_str() : nullptr;
}
