// Inserting fields: the nodes of a new field, at the builder's cursor, into a
// paragraph, and through a FieldBuilder, whose code is built from its parts.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/cursor.h"
#include "model/fields.h"
#include "model/fields_nodes.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

// Start, code, separator, result and end in the paragraph before `before`
// (at its end for null); null with the exception raised when an edit failed.
// With `doc` (a builder's cursor) the paragraph must stay in it too.
FieldPtr insert_field_nodes(const std::shared_ptr<Paragraph>& paragraph, const NodePtr& before, int32_t type,
                            std::u16string code, std::u16string result, bool update, const NodePtr& inner = nullptr,
                            const DocumentPtr& in = nullptr) {
    const DocumentPtr doc = paragraph->document();
    NodePtr start = new_char(kNodeFieldStart, doc, type);
    // Parts that are not wanted are null entries, which the loop skips, while start, separator and
    // end are made for every field. A code without a result gives start, code run, separator, end.
    // An inner node, such as a form field, belongs to the code and so stands before the separator.
    const NodePtr nodes[] = {start, code.empty() ? nullptr : std::make_shared<Run>(doc, std::move(code)), inner,
                             new_char(kNodeFieldSeparator, doc, type),
                             result.empty() ? nullptr : std::make_shared<Run>(doc, std::move(result)),
                             new_char(kNodeFieldEnd, doc, type)};
    for (const NodePtr& n : nodes) {
        if (!n) continue;
        // Each node goes before the same fixed node, which keeps the order of the array: with X as
        // that node, the paragraph reads start X, then start code X, and so on. With null each
        // node is added at the end, to the same effect.
        if (!insert_child(paragraph, n, before)) return nullptr;
        // The next node goes after the start, before the same node.
        if (!still_child(start, *paragraph, "new field's start") ||
            !still_child(before, *paragraph, "node the field goes before") ||
            (in && !still_in(*paragraph, *in, "paragraph at the builder's cursor"))) {
            return nullptr;
        }
    }
    auto field = std::make_shared<FieldObject>(start);
    // An update needs the whole field in place, so it waits until the loop is done. A failed
    // update gives null as well, although the nodes are in the paragraph by then; null does not
    // mean that nothing was inserted.
    if (update && !update_one(field)) return nullptr;
    return field;
}

// The same at the builder's cursor.
Result insert_at_cursor(const Call& call, int32_t type, std::u16string code, std::u16string result, bool update) {
    Cursor cursor;
    if (!builder_cursor(call, cursor)) return neutral(call);
    // The cursor's document is handed over too, which turns on the extra check that the paragraph
    // is still in it after each insertion.
    FieldPtr field = insert_field_nodes(cursor.paragraph, cursor.before, type, std::move(code), std::move(result),
                                        update, nullptr, cursor.doc);
    return field ? handle_result(field) : neutral(call);
}

// ---- field builders ------------------------------------------------------------------------

// The code of a field of a kind, built from its arguments and switches.
class FieldBuilderObject : public ModelObject {
public:
    // The code starts out as the word for the type, and the parts are added behind it.
    explicit FieldBuilderObject(int32_t type)
        : ModelObject("Ardvel.Inkmere.Fields.FieldBuilder"), type(type), code(word_of_kind(type)) {}
    // One blank goes between parts and none before the first: "REF" and then "mark" give "REF
    // mark". The blank is the separator of a field code, which is why text arguments go through
    // quoted() first.
    void add(std::u16string_view part) {
        if (!code.empty()) code += u' ';
        code += part;
    }
    const int32_t type;
    std::u16string code;
};

// A text argument in quotes when it has a blank.
std::u16string quoted(std::u16string text) {
    // Without quotes a text with a blank would read as two arguments: My Mark becomes "My Mark" in
    // quotes, while Mark is left as it is.
    if (text.find(u' ') == std::u16string::npos) return text;
    return u"\"" + text + u"\"";
}

std::u16string number_text(double value) {
    char buffer[40];
    // Integers come through here as well. A 32-bit integer fits a double exactly and has at most
    // ten digits, so with fifteen allowed it is printed in full and without an exponent: 1000000
    // stays "1000000". A fraction such as 2.50 becomes "2.5".
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return utf16_of_ascii(buffer);
}

std::shared_ptr<FieldBuilderObject> self_field_builder(const Call& call) {
    return self_model<FieldBuilderObject>(call);
}

const Impls field_builder_new{{"FieldBuilder::ctor_000_FieldBuilder"}, [](const Call& call) {
                                  return handle_result(std::make_shared<FieldBuilderObject>(call[0].i32));
                              }};

// Each part is added and the builder itself returned, so calls chain.
Result add_part(const Call& call, std::u16string part) {
    auto builder = self_field_builder(call);
    if (!builder) return neutral(call);
    builder->add(part);
    return handle_result(builder);
}

const Impls field_builder_text{{"FieldBuilder::call_000_AddArgument"}, [](const Call& call) {
                                   return add_part(call, quoted(text_of(call[0].str)));
                               }};
const Impls field_builder_int{{"FieldBuilder::call_001_AddArgument"}, [](const Call& call) {
                                  return add_part(call, number_text(call[0].i32));
                              }};
const Impls field_builder_double{{"FieldBuilder::call_002_AddArgument"}, [](const Call& call) {
                                     return add_part(call, number_text(call[0].f64));
                                 }};
const Impls field_builder_nested{{"FieldBuilder::call_003_AddArgument"}, [](const Call& call) {
                                     std::shared_ptr<FieldBuilderObject> inner;
                                     if (!arg_as(call[0], inner, "Ardvel.Inkmere.Fields.FieldBuilder")) {
                                         return neutral(call);
                                     }
                                     // The other builder's code is copied in as text, as it stands
                                     // at this moment; parts added to that builder later do not
                                     // reach this one. A null builder counts as an empty part.
                                     return add_part(call, inner ? inner->code : std::u16string());
                                 }};
const Impls field_builder_switch{{"FieldBuilder::call_000_AddSwitch"}, [](const Call& call) {
                                     return add_part(call, text_of(call[0].str));
                                 }};
const Impls field_builder_switch_text{{"FieldBuilder::call_001_AddSwitch"}, [](const Call& call) {
                                          // Switch and value are joined into one part, and only
                                          // the value is put in quotes: \f with the text a b gives
                                          // \f "a b".
                                          return add_part(call, text_of(call[0].str) + u' ' +
                                                                    quoted(text_of(call[1].str)));
                                      }};
const Impls field_builder_switch_int{{"FieldBuilder::call_002_AddSwitch"}, [](const Call& call) {
                                         return add_part(call, text_of(call[0].str) + u' ' + number_text(call[1].i32));
                                     }};
const Impls field_builder_switch_double{{"FieldBuilder::call_003_AddSwitch"}, [](const Call& call) {
                                            return add_part(call,
                                                            text_of(call[0].str) + u' ' + number_text(call[1].f64));
                                        }};

// Before an inline node; at the end of a paragraph. Updated once inserted.
Result build_and_insert(const Call& call, bool into_paragraph) {
    auto builder = self_field_builder(call);
    if (!builder) return neutral(call);
    ObjectPtr target;
    if (!arg_object(call[0], target)) return neutral(call);
    auto node = std::dynamic_pointer_cast<Node>(target);
    // For an inline node the paragraph must be its direct parent. A null argument, a node without
    // a parent, or one whose parent is something else all end up as a null paragraph and raise the
    // exception below.
    std::shared_ptr<Paragraph> paragraph =
        into_paragraph ? std::dynamic_pointer_cast<Paragraph>(node)
                       : (node ? std::dynamic_pointer_cast<Paragraph>(node->parent()) : nullptr);
    if (!paragraph) {
        raise("System.ArgumentException", "The reference node must be in a paragraph.");
        return neutral(call);
    }
    // The builder's code is copied and not moved out, so the same builder can insert further
    // fields or take more parts afterwards. Its result starts empty, and the update is left to
    // fill it.
    FieldPtr field = insert_field_nodes(paragraph, into_paragraph ? nullptr : node, builder->type, builder->code,
                                        std::u16string(), true);
    return field ? handle_result(field) : neutral(call);
}

const Impls field_builder_insert_inline{{"FieldBuilder::call_000_BuildAndInsert"},
                                        [](const Call& call) { return build_and_insert(call, false); }};
const Impls field_builder_insert_paragraph{{"FieldBuilder::call_001_BuildAndInsert"},
                                           [](const Call& call) { return build_and_insert(call, true); }};

const Impls builder_insert_by_type{{"DocumentBuilder::call_000_InsertField"}, [](const Call& call) {
                                       const int32_t type = call[0].i32;
                                       return insert_at_cursor(call, type, std::u16string(), std::u16string(),
                                                               call[1].i32 != 0);
                                   }};

const Impls builder_insert_code{{"DocumentBuilder::call_001_InsertField"}, [](const Call& call) {
                                    std::u16string code = arg_text(call, 0);
                                    // The type must be worked out before the code is moved away in
                                    // the next statement; afterwards the string no longer holds
                                    // it.
                                    const int32_t type = kind_of_code(code);
                                    return insert_at_cursor(call, type, std::move(code), std::u16string(), true);
                                }};

const Impls builder_insert_code_value{{"DocumentBuilder::call_002_InsertField"}, [](const Call& call) {
                                          std::u16string code = arg_text(call, 0);
                                          const int32_t type = kind_of_code(code);
                                          // The caller supplies the result here, so the field is
                                          // not updated; an update could put a computed text in
                                          // place of the given one.
                                          return insert_at_cursor(call, type, std::move(code), arg_text(call, 1),
                                                                  false);
                                      }};

// ---- a paragraph's own fields ------------------------------------------------------------

// A field at the end of the paragraph.
Result append_field(const Call& call, int32_t type, std::u16string code, std::u16string result, bool update) {
    auto paragraph = self_model<Paragraph>(call);
    if (!paragraph) return neutral(call);
    FieldPtr field = insert_field_nodes(paragraph, nullptr, type, std::move(code), std::move(result), update);
    return field ? handle_result(field) : neutral(call);
}

// Before or after a child of the paragraph (null: at its start, or at its end after).
Result insert_field(const Call& call, int32_t type, std::u16string code, std::u16string result, bool update,
                    const Arg& ref, const Arg& after) {
    auto paragraph = self_model<Paragraph>(call);
    if (!paragraph) return neutral(call);
    std::shared_ptr<Node> node;
    if (!arg_as(ref, node, kNodeName)) return neutral(call);
    // The node must be a direct child, because the new nodes are put next to it in this
    // paragraph's own list of children. A null reference is allowed and is dealt with below.
    if (node && node->parent() != paragraph) {
        raise("System.ArgumentException", "The reference node is not a child of this paragraph.");
        return neutral(call);
    }
    const bool is_after = after.i32 != 0;
    // "After" is turned into "before the next sibling". With children A and B, before A uses A,
    // after A uses B, and after B finds no sibling, so the null puts the field at the end. Without
    // a reference it is the first child, or null for the end.
    NodePtr before = node ? (is_after ? node->next_sibling() : node)
                          : (is_after ? nullptr : paragraph->first_node(kNodeAny, false));
    FieldPtr field = insert_field_nodes(paragraph, before, type, std::move(code), std::move(result), update);
    return field ? handle_result(field) : neutral(call);
}

// When just a type is given, the word for that type is the whole code, with no arguments or
// switches.
std::u16string code_of_type(int32_t type) { return word_of_kind(type); }

const Impls paragraph_append_by_type{{"Paragraph::call_000_AppendField"}, [](const Call& call) {
                                         return append_field(call, call[0].i32, code_of_type(call[0].i32),
                                                             std::u16string(), call[1].i32 != 0);
                                     }};
const Impls paragraph_append_code{{"Paragraph::call_001_AppendField"}, [](const Call& call) {
                                      std::u16string code = arg_text(call, 0);
                                      // The code is passed as a copy on purpose: kind_of_code
                                      // reads it in the same argument list, and C++ does not fix
                                      // the order in which arguments are evaluated. With std::move
                                      // here, the type could be read from a string already
                                      // emptied.
                                      return append_field(call, kind_of_code(code), code, std::u16string(), true);
                                  }};
const Impls paragraph_append_code_value{{"Paragraph::call_002_AppendField"}, [](const Call& call) {
                                            std::u16string code = arg_text(call, 0);
                                            return append_field(call, kind_of_code(code), code, arg_text(call, 1),
                                                                false);
                                        }};
const Impls paragraph_insert_by_type{{"Paragraph::call_000_InsertField"}, [](const Call& call) {
                                         return insert_field(call, call[0].i32, code_of_type(call[0].i32),
                                                             std::u16string(), call[1].i32 != 0, call[2], call[3]);
                                     }};
const Impls paragraph_insert_code{{"Paragraph::call_001_InsertField"}, [](const Call& call) {
                                      std::u16string code = arg_text(call, 0);
                                      // The place of the reference node and the after flag differs
                                      // between the overloads. Here they are arguments 1 and 2;
                                      // the overload by type has an update flag at 1 and the one
                                      // with a value has the result there, so both of those use 2
                                      // and 3.
                                      return insert_field(call, kind_of_code(code), code, std::u16string(), true,
                                                          call[1], call[2]);
                                  }};
const Impls paragraph_insert_code_value{{"Paragraph::call_002_InsertField"}, [](const Call& call) {
                                            std::u16string code = arg_text(call, 0);
                                            return insert_field(call, kind_of_code(code), code, arg_text(call, 1),
                                                                false, call[2], call[3]);
                                        }};

}  // namespace

// Used for a field that carries a node inside its code, as the form fields do. The field is not
// updated, so the result passed in stays as given. Null means that there was no cursor or that an
// edit failed.
ObjectPtr insert_field_at_cursor(const Call& call, int32_t type, std::u16string code, const NodePtr& inner,
                                 std::u16string result) {
    Cursor cursor;
    if (!builder_cursor(call, cursor)) return nullptr;
    return insert_field_nodes(cursor.paragraph, cursor.before, type, std::move(code), std::move(result), false,
                              inner, cursor.doc);
}

}  // namespace standin::interop::model
