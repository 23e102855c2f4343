// What the files of the fields model share about one field: the kinds of its
// bounds, the Field view of a start and how its nodes are found, and the
// steps of an edit of a listed field (fields_nodes.cpp, fields_removal.cpp,
// fields_inserts.cpp, fields_main.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/fields.h"
#include "model/nodes.h"

namespace standin::interop::model {

inline constexpr int32_t kNodeFieldSeparator = 23;
inline constexpr int32_t kNodeFieldEnd = 24;

inline constexpr const char* kFieldName = "Ardvel.Inkmere.Fields.Field";

// The field of a start node; its separator (null when none) and end are
// found again on each use, since the tree may change.
class FieldObject : public ModelObject {
public:
    explicit FieldObject(NodePtr start) : ModelObject(kFieldName), start(std::move(start)) {}
    const NodePtr start;
    // Lock, dirty and locale flags, and whatever else is set on a field,
    // belong to the field: every view of it shares the start's bag.
    PropertyBag* properties() override { return &start->bag(); }

    struct Parts {
        NodePtr separator, end;
        std::vector<NodePtr> code, result;  // the nodes between, nested fields included
    };
    Parts parts() const {
        Parts p;
        int depth = 1;
        for (NodePtr n = start->next_sibling(); n; n = n->next_sibling()) {
            const int32_t type = n->node_type();
            if (type == kNodeFieldStart) ++depth;
            if (type == kNodeFieldEnd && --depth == 0) {
                p.end = n;
                break;
            }
            if (type == kNodeFieldSeparator && depth == 1) {
                p.separator = n;
                continue;
            }
            (p.separator ? p.result : p.code).push_back(n);
        }
        // A start without an end of its own (one left alone while its field
        // is being removed) is a field of the start only: what follows it in
        // the paragraph is not its code.
        if (!p.end) return Parts{};
        return p;
    }
    int32_t type() const { return static_cast<int32_t>(start->bag().get("FieldType").as_int()); }
};
using FieldPtr = std::shared_ptr<FieldObject>;

inline FieldPtr self_field(const Call& call) { return self_model<FieldObject>(call); }

// A start, separator or end node of a field of a kind.
NodePtr new_char(int32_t node_type, const DocumentPtr& doc, int32_t field_type);
std::u16string text_of_nodes(const std::vector<NodePtr>& nodes);

// What the steps of an edit of a listed field go over: the code between its
// start and its separator (or its end), the result between the separator
// and the end, and the bounds (start, separator, end).
enum class FieldPart { kCode, kResult, kBound };

// The region of the steps on a part of a listed field in root's tree (nodes.h):
// the bounds still together in their paragraph in root, and a node still
// between the bounds of its part. The bounds go last, the end first: a bound
// is inside while the bounds up to it are together.
Region field_part(const ListedField& field, FieldPart part, const Node& root);

// Null nodes (a field without a separator) are passed over.
bool remove_nodes(const std::vector<NodePtr>& nodes, const Region& region, std::string_view what);

// Puts a run of text into a listed field before one of its bounds once the
// steps before it are done: while the bounds are together as listed. A
// field that Python code took out of root's tree is left as it is.
bool put_run(const ListedField& field, const Node& root, const NodePtr& before, std::u16string text,
             std::string_view what);

// Replaces the field's result as it is now; the edit works on root's tree
// (null: the tree the field is in).
bool set_result(const FieldObject& view, std::u16string text, const Node* root = nullptr);

// The kind named by a code's first word (fields_main.cpp), and the word of a kind.
int32_t kind_of_code(std::u16string_view code);
std::u16string word_of_kind(int32_t type);
// Updates one field, as an edit of the tree it is in.
bool update_one(const FieldPtr& field);

inline std::u16string arg_text(const Call& call, std::size_t i) { return text_of(call[i].str); }

// Takes a field out of the tree it is in, as an edit of that tree.
bool remove_field(const FieldPtr& field);

}  // namespace standin::interop::model
