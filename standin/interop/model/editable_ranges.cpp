// Editable ranges: the range object of a start node, whose properties are
// those of the start node (its Id, the single user and the editor group it
// keeps), and the way from each marker node to the other.

#include <memory>

#include "model/markers.h"
#include "model/node_index.h"

namespace standin::interop::model {

namespace {

constexpr const char* kEditableRangeName = "Ardvel.Inkmere.EditableRange";

std::shared_ptr<MarkerNode> marker(const NodePtr& node, int32_t type) {
    return node && node->node_type() == type ? std::static_pointer_cast<MarkerNode>(node) : nullptr;
}

// The first marker of the type in the node's document with the node's Id.
std::shared_ptr<MarkerNode> partner(const MarkerNode& node, int32_t type) {
    DocumentPtr doc = node.document();
    if (!doc) return nullptr;
    return std::static_pointer_cast<MarkerNode>(
        IndexedNodes(*doc, type).first_numbered(kById, node.bag().get("Id").as_int()));
}

// A view of its start node's bag; it keeps the start alive.
class EditableRangeObject : public BagView {
public:
    explicit EditableRangeObject(const std::shared_ptr<MarkerNode>& start)
        : BagView(kEditableRangeName, BagPtr(start, &start->bag())), start(start) {}
    const std::shared_ptr<MarkerNode> start;
    std::shared_ptr<MarkerNode> end() const { return partner(*start, kNodeEditableRangeEnd); }
};

// The one range object of a start node while one lives (the start's
// `bookmark` link serves editable ranges too).
std::shared_ptr<EditableRangeObject> range_of(const std::shared_ptr<MarkerNode>& start) {
    auto range = std::dynamic_pointer_cast<EditableRangeObject>(start->bookmark.lock());
    if (!range) {
        range = std::make_shared<EditableRangeObject>(start);
        start->bookmark = range;
    }
    return range;
}

const Impls node_type{{"EditableRangeStart::get_NodeType", "EditableRangeEnd::get_NodeType"}, [](const Call& call) {
                          auto n = self_model<Node>(call);
                          return n ? int_result(n->node_type()) : neutral(call);
                      }};

// The index finds the markers by their Id.
const Impls set_id{{"EditableRangeStart::set_Id", "EditableRangeEnd::set_Id"},
                   [](const Call& call) { return set_indexed_property(call, "Id"); }};

const Impls start_range{{"EditableRangeStart::get_EditableRange"}, [](const Call& call) {
                            auto start = marker(self_model<Node>(call), kNodeEditableRangeStart);
                            return start ? handle_result(range_of(start)) : neutral(call);
                        }};

const Impls end_start{{"EditableRangeEnd::get_EditableRangeStart"}, [](const Call& call) {
                          auto end = marker(self_model<Node>(call), kNodeEditableRangeEnd);
                          return end ? handle_result(partner(*end, kNodeEditableRangeStart)) : neutral(call);
                      }};

const Impls range_start{{"EditableRange::get_EditableRangeStart"}, [](const Call& call) {
                            auto range = self_model<EditableRangeObject>(call);
                            return range ? handle_result(range->start) : neutral(call);
                        }};

const Impls range_end{{"EditableRange::get_EditableRangeEnd"}, [](const Call& call) {
                          auto range = self_model<EditableRangeObject>(call);
                          return range ? handle_result(range->end()) : neutral(call);
                      }};

// Both marker nodes leave the document; the text between them stays.
const Impls range_remove{{"EditableRange::call_000_Remove"}, [](const Call& call) {
                             auto range = self_model<EditableRangeObject>(call);
                             if (!range) return void_result();
                             for (const NodePtr& n : {NodePtr(range->end()), NodePtr(range->start)}) {
                                 if (!n) continue;
                                 if (CompositePtr parent = n->parent(); parent && !remove_child(parent, n)) break;
                             }
                             return void_result();
                         }};

}  // namespace

}  // namespace standin::interop::model
