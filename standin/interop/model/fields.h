// What the parts of the fields model share: the field of a node, inserting
// the nodes of a field, reading the objects that field callbacks answer with
// (fields_main.cpp, fields_forms.cpp, fields_values.cpp), and what the field
// kinds need of a field of the document (fields_kinds.cpp).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/nodes.h"

namespace standin::interop::model {

inline constexpr int32_t kNodeFormField = 25;
inline constexpr const char* kFormFieldName = "Ardvel.Inkmere.Fields.FormField";

// The start of the field that a node of a paragraph belongs to (the node
// itself for a start); null when it is in no field.
NodePtr field_start_of(const NodePtr& node);

// Inserts a field of a kind at the builder's cursor with its code word, its
// result, and `inner` (a form field node, may be null) after the code; null
// with an exception raised when an edit failed.
ObjectPtr insert_field_at_cursor(const Call& call, int32_t type, std::u16string code, const NodePtr& inner,
                                 std::u16string result);

// A Field view of the field of a start.
ObjectPtr field_object_of(const NodePtr& start);
// The result text of the field of a start, and its replacement.
std::u16string field_result_of(const NodePtr& start);
bool set_field_result_of(const NodePtr& start, std::u16string text);
// Takes the field of a start out of its paragraph, every node of it.
bool remove_field_of(const NodePtr& start);

// Whether nodes (null ones passed over) are children of parent, in this order.
bool in_order(const CompositeNode& parent, std::initializer_list<const Node*> nodes);

// A field as an edit listed it before callbacks ran: its start, separator
// and end (null when it has none) and the paragraph that held them; with a
// form field node of its code (may be null).
struct ListedField {
    explicit ListedField(NodePtr start, NodePtr form = nullptr);
    // For an edit that works on root's tree (nodes.h): as listed while its
    // parts are still together, in their order, in one paragraph in root.
    Found found_in(const Node& root) const;

    NodePtr start, separator, end, form;
    CompositePtr paragraph;
    std::vector<NodePtr> code, result;  // the nodes between, nested fields included
    NodePtr tree;                       // the top of the tree it was listed in
};
// Removes a listed field, as the edit's step of nodes.h says.
bool remove_listed_field(const ListedField& field, const Node& root, std::string_view what);

// The text a data table shows as a field result: cells separated by tabs,
// rows by line breaks, the column names first with `headings`; false when
// the object is no data table of the model.
bool data_table_text(const ObjectPtr& table, bool headings, std::u16string& out);

// The strings of a container argument: a lent list or sequence, or a .NET
// array; a null array gives none. False with an error pending.
bool read_texts(const Arg& arg, std::vector<std::u16string>& out);

// DocumentBuilder.InsertComboBox with the items it was given.
Result insert_combo_box(const Call& call, std::vector<std::u16string> items);

// The code of a field in a document; false when the object is no such field.
bool field_code_of(const ObjectPtr& object, std::u16string& code);
// Replaces the field's code by one run of text; false with a .NET exception raised.
bool set_field_code(const ObjectPtr& object, std::u16string code);
// Takes the field out of its paragraph, telling the node that followed it;
// false when the object is no such field or the removal failed.
bool remove_field_of(const ObjectPtr& object, ObjectPtr& after);
// Asks the options' comparison evaluator about `left op right` for a field:
// true with its verdict object (null when it gave none), false with a .NET
// exception raised when the callback failed.
bool evaluate_comparison(PyObject* evaluator, const ObjectPtr& field, const std::u16string& left,
                         const std::u16string& op, const std::u16string& right, ObjectPtr& verdict);
// The Python object set for a callback property of the field's document's
// options, or null.
PyObject* field_option_callback(const ObjectPtr& object, std::string_view name);

}  // namespace standin::interop::model
