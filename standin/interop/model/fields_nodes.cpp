// The nodes of a field: its start, separator and end characters, how a
// field's nodes are found from its start, and the edits of its code and
// result that step over those nodes as nodes.h says.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/fields_nodes.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

class FieldCharNode : public Node {
public:
    FieldCharNode(const char* type_name, int32_t node_type, const DocumentPtr& owner, int32_t field_type)
        : Node(type_name, node_type, owner) {
        bag().set("FieldType", Value::of_int(field_type));
    }
    std::u16string text() const override {
        switch (node_type()) {
            case kNodeFieldStart: return u"\x13";
            case kNodeFieldSeparator: return u"\x14";
            default: return u"\x15";
        }
    }
    NodePtr clone(bool, const DocumentPtr& owner) const override {
        auto copy = std::make_shared<FieldCharNode>(type_name().c_str(), node_type(), owner, 0);
        copy_into(*copy);
        return copy;
    }
};

}  // namespace

NodePtr new_char(int32_t node_type, const DocumentPtr& doc, int32_t field_type) {
    const char* name = node_type == kNodeFieldStart       ? "Ardvel.Inkmere.Fields.FieldStart"
                       : node_type == kNodeFieldSeparator ? "Ardvel.Inkmere.Fields.FieldSeparator"
                                                          : "Ardvel.Inkmere.Fields.FieldEnd";
    return std::make_shared<FieldCharNode>(name, node_type, doc, field_type);
}

std::u16string text_of_nodes(const std::vector<NodePtr>& nodes) {
    std::u16string text;
    for (const NodePtr& n : nodes) text += n->text();
    return text;
}

// The region of the steps on a part of a listed field in root's tree (nodes.h):
// the bounds still together in their paragraph in root, and a node still
// between the bounds of its part. The bounds go last, the end first: a bound
// is inside while the bounds up to it are together.
Region field_part(const ListedField& field, FieldPart part, const Node& root) {
    return Region(root, [&field, part, &root](const Node& node) {
        if (!field.paragraph || !in_tree(*field.paragraph, root)) return false;
        const CompositeNode& paragraph = *field.paragraph;
        const Node* start = field.start.get();
        const Node* separator = field.separator.get();
        const Node* end = field.end.get();
        switch (part) {
            case FieldPart::kCode:
                return in_order(paragraph, {start, separator, end}) &&
                       in_order(paragraph, {start, &node, separator ? separator : end});
            case FieldPart::kResult:
                return separator && in_order(paragraph, {start, separator, end}) &&
                       in_order(paragraph, {separator, &node, end});
            case FieldPart::kBound:
                if (&node == start) return in_order(paragraph, {start});
                if (&node == separator) return in_order(paragraph, {start, separator});
                return &node == end && in_order(paragraph, {start, separator, end});
        }
        return false;
    });
}

// Null nodes (a field without a separator) are passed over.
bool remove_nodes(const std::vector<NodePtr>& nodes, const Region& region, std::string_view what) {
    ListedNodes listed;
    for (const NodePtr& n : nodes) {
        if (n) listed.add(n);
    }
    return listed.remove_all(region, what);
}

// Puts a run of text into a listed field before one of its bounds once the
// steps before it are done: while the bounds are together as listed. A
// field that Python code took out of root's tree is left as it is.
bool put_run(const ListedField& field, const Node& root, const NodePtr& before, std::u16string text,
             std::string_view what) {
    return step_on(field_part(field, FieldPart::kBound, root).find(*field.end), what, [&] {
        return text.empty() ||
               insert_child(field.paragraph, std::make_shared<Run>(field.paragraph->document(), std::move(text)),
                            before);
    });
}

// Replaces the field's result as it is now; the edit works on root's tree
// (null: the tree the field is in).
bool set_result(const FieldObject& view, std::u16string text, const Node* root) {
    ListedField field(view.start);
    const CompositePtr paragraph = field.paragraph;
    if (!field.end || !paragraph) {
        raise("System.InvalidOperationException", "The field has no end.");
        return false;
    }
    const Node& tree = root ? *root : *field.tree;
    if (!field.separator) {
        field.separator = new_char(kNodeFieldSeparator, paragraph->document(), view.type());
        if (!insert_child(paragraph, field.separator, field.end)) return false;
    }
    if (!remove_nodes(field.result, field_part(field, FieldPart::kResult, tree), "field's result")) return false;
    // The new result goes between separator and end, as the callbacks left them.
    if (!still_child(field.start, *paragraph, "field's start") ||
        !still_child(field.separator, *paragraph, "field's separator") ||
        !still_child(field.end, *paragraph, "field's end")) {
        return false;
    }
    return put_run(field, tree, field.end, std::move(text), "field's result");
}

NodePtr field_start_of(const NodePtr& node) {
    // This node or the nearest open start before it.
    int depth = 0;
    for (NodePtr n = node; n; n = n->previous_sibling()) {
        const int32_t type = n->node_type();
        if (type == kNodeFieldEnd && n != node) ++depth;
        if (type == kNodeFieldStart && depth-- == 0) return n;
    }
    return nullptr;
}

ObjectPtr field_object_of(const NodePtr& start) { return std::make_shared<FieldObject>(start); }

std::u16string field_result_of(const NodePtr& start) { return text_of_nodes(FieldObject(start).parts().result); }

bool set_field_result_of(const NodePtr& start, std::u16string text) {
    return set_result(FieldObject(start), std::move(text));
}

bool in_order(const CompositeNode& parent, std::initializer_list<const Node*> nodes) {
    int32_t last = -1;
    for (const Node* n : nodes) {
        if (n == nullptr) continue;
        const int32_t at = parent.index_of(*n);  // -1 when not a child
        if (at <= last) return false;
        last = at;
    }
    return true;
}

ListedField::ListedField(NodePtr start_node, NodePtr form_node)
    : start(std::move(start_node)), form(std::move(form_node)), paragraph(start ? start->parent() : nullptr) {
    if (!start) return;
    FieldObject::Parts p = FieldObject(start).parts();
    separator = std::move(p.separator);
    end = std::move(p.end);
    code = std::move(p.code);
    result = std::move(p.result);
    CompositePtr top = ancestor_of(*start, [](const CompositeNode& node) { return !node.parent(); });
    tree = top ? NodePtr(std::move(top)) : start;
}

Found ListedField::found_in(const Node& root) const {
    if (paragraph && in_tree(*paragraph, root) &&
        in_order(*paragraph, {start.get(), form.get(), separator.get(), end.get()})) {
        return Found::kAsListed;
    }
    // Taken out of root's tree only when every part is.
    for (const NodePtr& part : {start, form, separator, end}) {
        if (part && found_as(*part, root, false) == Found::kChanged) return Found::kChanged;
    }
    return Found::kTakenOut;
}

// ---- for the field kinds (fields_kinds.cpp) ---------------------------------------------

bool field_code_of(const ObjectPtr& object, std::u16string& code) {
    auto field = std::dynamic_pointer_cast<FieldObject>(object);
    if (!field) return false;
    code = text_of_nodes(field->parts().code);
    return true;
}

bool set_field_code(const ObjectPtr& object, std::u16string code) {
    auto field = std::dynamic_pointer_cast<FieldObject>(object);
    const ListedField listed(field ? field->start : nullptr);
    const CompositePtr& paragraph = listed.paragraph;
    if (!paragraph || !listed.end) {
        raise("System.InvalidOperationException", "The field has no end.");
        return false;
    }
    for (const NodePtr& n : listed.code) {
        if (n->node_type() == kNodeFieldStart) {
            raise("System.InvalidOperationException", "The field code holds a nested field.");
            return false;
        }
    }
    const Node& tree = *listed.tree;
    if (!remove_nodes(listed.code, field_part(listed, FieldPart::kCode, tree), "field's code")) return false;
    const NodePtr before = listed.separator ? listed.separator : listed.end;
    if (!still_child(listed.start, *paragraph, "field's start") ||
        !still_child(before, *paragraph, "field's separator or end")) {
        return false;
    }
    return put_run(listed, tree, before, std::move(code), "field's code");
}

}  // namespace standin::interop::model
