// Removing a field: its code, its result unless kept, then its bounds, each
// a step of nodes.h; Field.Remove and Field.Unlink, and the removal of a
// listed field for the edits that list fields first.

#include <memory>
#include <string_view>

#include "model/fields.h"
#include "model/fields_nodes.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

// Takes a listed field's nodes out of root's tree step by step: its code,
// its result unless kept, then its bounds.
bool remove_listed_parts(const ListedField& field, const Node& root, bool keep_result, std::string_view what) {
    if (!remove_nodes(field.code, field_part(field, FieldPart::kCode, root), what)) return false;
    if (!keep_result && !remove_nodes(field.result, field_part(field, FieldPart::kResult, root), what)) return false;
    return remove_nodes({field.end, field.separator, field.start}, field_part(field, FieldPart::kBound, root),
                        what);
}

// The node after the field's end (null when none) once the field is out.
const Impls field_remove{{"Field::call_000_Remove"}, [](const Call& call) {
                             auto field = self_field(call);
                             if (!field) return neutral(call);
                             FieldObject::Parts p = field->parts();
                             NodePtr after = p.end ? p.end->next_sibling() : nullptr;
                             if (!remove_field(field)) return neutral(call);
                             return handle_result(after);
                         }};

// The result stays as plain runs.
const Impls field_unlink{{"Field::call_000_Unlink"}, [](const Call& call) {
                             auto field = self_field(call);
                             if (!field) return neutral(call);
                             const ListedField listed(field->start);
                             if (!listed.paragraph || !listed.end) return int_result(0);
                             if (!remove_listed_parts(listed, *listed.tree, true, "field's node")) {
                                 return neutral(call);
                             }
                             // Not unlinked when Python code took it out of the tree meanwhile.
                             return int_result(listed.start->parent() ? 0 : 1);
                         }};

}  // namespace

bool remove_field(const FieldPtr& field) {
    const ListedField listed(field->start);
    return !listed.paragraph || remove_listed_parts(listed, *listed.tree, false, "field's node");
}

bool remove_field_of(const NodePtr& start) { return remove_field(std::make_shared<FieldObject>(start)); }

bool remove_listed_field(const ListedField& field, const Node& root, std::string_view what) {
    if (!field.start) return true;
    return step_on(field.found_in(root), what,
                   [&] { return remove_listed_parts(field, root, false, "field's node"); });
}

bool remove_field_of(const ObjectPtr& object, ObjectPtr& after) {
    auto field = std::dynamic_pointer_cast<FieldObject>(object);
    if (!field) return false;
    FieldObject::Parts p = field->parts();
    after = p.end ? p.end->next_sibling() : nullptr;
    return remove_field(field);
}

}  // namespace standin::interop::model
