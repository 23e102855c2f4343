// Fields: a start, code runs, a separator, result runs and an end in one
// paragraph. A Field object is a view made from its start node; the field's
// kind lives in the start's bag. Updating computes the results of a few
// simple kinds and tells the document's field-updating callbacks.

#include <cstddef>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "inkmere/contract/dispatch.h"
#include "model/callbacks.h"
#include "model/cursor.h"
#include "model/fields.h"
#include "model/items.h"
#include "model/markers.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

namespace c = inkmere::contract;

constexpr int32_t kNodeFieldStart = 22;
constexpr int32_t kNodeFieldSeparator = 23;
constexpr int32_t kNodeFieldEnd = 24;

constexpr const char* kFieldName = "Ardvel.Inkmere.Fields.Field";
constexpr const char* kFieldCollectionName = "Ardvel.Inkmere.Fields.FieldCollection";
constexpr const char* kFieldOptionsName = "Ardvel.Inkmere.Fields.FieldOptions";
constexpr const char* kProgressArgsName = "Ardvel.Inkmere.Fields.FieldUpdatingProgressArgs";

Result neutral(const Call& call) { return neutral_result(call.member); }

void release_if_object(PyObject* object) noexcept { release(object); }
template <class T>
void release_if_object(T) noexcept {}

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

NodePtr new_char(int32_t node_type, const DocumentPtr& doc, int32_t field_type) {
    const char* name = node_type == kNodeFieldStart       ? "Ardvel.Inkmere.Fields.FieldStart"
                       : node_type == kNodeFieldSeparator ? "Ardvel.Inkmere.Fields.FieldSeparator"
                                                          : "Ardvel.Inkmere.Fields.FieldEnd";
    return std::make_shared<FieldCharNode>(name, node_type, doc, field_type);
}

// The field of a start node; its separator (null when none) and end are
// found again on each use, since the tree may change.
class FieldObject : public ModelObject {
public:
    explicit FieldObject(NodePtr start) : ModelObject(kFieldName), start(std::move(start)) {}
    const NodePtr start;
    // Every view of one field keeps its properties in the start's bag.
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
        return p;
    }
    int32_t type() const { return static_cast<int32_t>(start->bag().get("FieldType").as_int()); }
};
using FieldPtr = std::shared_ptr<FieldObject>;

std::u16string text_of_nodes(const std::vector<NodePtr>& nodes) {
    std::u16string text;
    for (const NodePtr& n : nodes) text += n->text();
    return text;
}

struct Kind {
    std::u16string_view word;
    int32_t type;
};
constexpr Kind kKinds[] = {
    {u"PAGE", 33},      {u"NUMPAGES", 26}, {u"DATE", 31},     {u"TIME", 32},     {u"QUOTE", 35},
    {u"AUTHOR", 17},    {u"TITLE", 15},    {u"IF", 7},        {u"ASK", 38},      {u"FILLIN", 39},
    {u"MERGEFIELD", 59}, {u"TOC", 13},     {u"REF", 3},       {u"DATABASE", 78}, {u"BARCODE", 63},
    {u"BIBLIOGRAPHY", 100500}, {u"HYPERLINK", 88}, {u"SEQ", 12}, {u"SET", 6}, {u"CREATEDATE", 21},
};

// The kind named by the code's first word (case does not matter); 0 for none.
int32_t kind_of_code(std::u16string_view code) {
    std::size_t at = code.find_first_not_of(u' ');
    if (at == std::u16string_view::npos) return 1;  // FIELD_CANNOT_PARSE
    std::size_t stop = code.find(u' ', at);
    std::u16string word(code.substr(at, stop == std::u16string_view::npos ? std::u16string_view::npos : stop - at));
    for (char16_t& ch : word) {
        if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
    }
    for (const Kind& k : kKinds) {
        if (k.word == word) return k.type;
    }
    return 0;
}

// The first argument after the code's first word: a quoted text without its
// quotes, else the word up to the next blank. Switches after it are ignored.
std::u16string argument_of(std::u16string_view code) {
    std::size_t at = code.find_first_not_of(u' ');
    if (at == std::u16string_view::npos) return std::u16string();
    std::size_t space = code.find(u' ', at);
    if (space == std::u16string_view::npos) return std::u16string();
    std::u16string_view rest = code.substr(space + 1);
    while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == u'"') {
        rest.remove_prefix(1);
        return std::u16string(rest.substr(0, rest.find(u'"')));
    }
    return std::u16string(rest.substr(0, rest.find(u' ')));
}

std::u16string today(bool time) {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char buffer[32];
    if (time) {
        int hour = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
        std::snprintf(buffer, sizeof buffer, "%d:%02d %s", hour, parts.tm_min, parts.tm_hour < 12 ? "AM" : "PM");
    } else {
        std::snprintf(buffer, sizeof buffer, "%d/%d/%d", parts.tm_mon + 1, parts.tm_mday, parts.tm_year + 1900);
    }
    return utf16_of_ascii(buffer);
}

// The document's field options, made on first use.
ObjectPtr field_options(const DocumentPtr& doc) {
    if (const Value* options = doc->bag().find("FieldOptions"); options && options->object) return options->object;
    auto options = std::make_shared<ModelObject>(kFieldOptionsName);
    doc->bag().set("FieldOptions", Value::of_object(options));
    return options;
}

// The Python object set for a callback property of the options, or null.
PyObject* option_callback(const DocumentPtr& doc, std::string_view name) {
    const Value* value = properties_of(field_options(doc))->find(name);
    return value != nullptr && value->kind == Value::Kind::kPython ? value->python.get() : nullptr;
}

bool set_result(const FieldObject& field, std::u16string text) {
    FieldObject::Parts p = field.parts();
    CompositePtr paragraph = field.start->parent();
    if (!p.end || !paragraph) {
        raise("System.InvalidOperationException", "The field has no end.");
        return false;
    }
    if (!p.separator) {
        if (!insert_child(paragraph, new_char(kNodeFieldSeparator, paragraph->document(), field.type()), p.end)) {
            return false;
        }
    }
    for (const NodePtr& n : p.result) {
        if (!remove_child(paragraph, n)) return false;
    }
    if (text.empty()) return true;
    return insert_child(paragraph, std::make_shared<Run>(paragraph->document(), std::move(text)), p.end);
}

// The result of the kinds the model computes; false for the others, whose
// result stays.
bool computed_result(const FieldObject& field, const DocumentPtr& doc, std::u16string& out) {
    const std::u16string code = text_of_nodes(field.parts().code);
    switch (field.type()) {
        case 33: case 26: out.assign(1, u'1'); return true;  // PAGE, NUMPAGES: one page
        case 31: out = today(false); return true;
        case 32: out = today(true); return true;
        case 35: out = argument_of(code); return true;
        case 17: {
            const Value* author = properties_of(field_options(doc))->find("DefaultDocumentAuthor");
            out = author != nullptr && author->kind == Value::Kind::kText ? author->text : std::u16string();
            return true;
        }
        default: return false;
    }
}

// Calls a field callback that answers with a text; the texts it is given
// are made here and taken over by the dispatcher. False with a .NET
// exception when it failed; `null` when it answered None.
template <class Fn, int N, class... A>
bool text_entry(int entry, PyObject* impl, std::u16string& answer, bool& null, A... args) {
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[entry] == nullptr) {
        (release_if_object(args), ...);
        raise("System.InvalidOperationException", "the callback table is not registered");
        return false;
    }
    PyRef keep = PyRef::keep(impl);  // alive for the call even if replaced meanwhile
    count_dispatch(entry);
    c::PyStrView view{-1, 1, nullptr};
    c::DispatchOut<N> out{};
    const int32_t done = reinterpret_cast<Fn>(table->entries[entry])(impl, args..., &view, &out);
    if (done == 1) {
        null = view.length < 0;
        try {
            answer = null ? std::u16string() : text_of(&view);  // copied before the record goes
        } catch (...) {
            for (PyObject* slot : out.slots) release(slot);
            raise_out_of_memory();
            return false;
        }
    }
    for (PyObject* slot : out.slots) release(slot);
    if (done == 1) return true;
    if (!raise_pending_python_error("System.InvalidOperationException")) {
        raise("System.InvalidOperationException", "The callback failed.");
    }
    return false;
}

// The switch's argument: `\# 0.00` gives "0.00"; empty when the code lacks it.
std::u16string switch_argument(std::u16string_view code, std::u16string_view name) {
    const std::size_t at = code.find(name);
    if (at == std::u16string_view::npos) return std::u16string();
    std::u16string text(u"X ");
    text += code.substr(at + name.size());
    return argument_of(text);
}

struct GeneralName {
    std::u16string_view name;
    int32_t value;
};
constexpr GeneralName kGeneralNames[] = {
    {u"Arabic", 4},      {u"ALPHABETIC", 2}, {u"alphabetic", 3}, {u"CardText", 9}, {u"Hex", 28},
    {u"Ordinal", 37},    {u"ROMAN", 39},     {u"roman", 40},     {u"Caps", 49},    {u"FirstCap", 50},
    {u"Lower", 51},      {u"Upper", 52},     {u"CHARFORMAT", 53}, {u"MERGEFORMAT", 54},
};

bool parse_number(const std::u16string& text, double& out) {
    std::string ascii;
    for (char16_t ch : text) {
        if (ch > 0x7f) return false;
        ascii += static_cast<char>(ch);
    }
    if (ascii.empty()) return false;
    char* end = nullptr;
    out = std::strtod(ascii.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// The result formatter of the options for the field's numeric (\#) and
// general (\*) format switches; the result as it stands without one.
bool format_result(const DocumentPtr& doc, const std::u16string& code, std::u16string& result) {
    PyObject* formatter = option_callback(doc, "ResultFormatter");
    if (formatter == nullptr) return true;
    bool null = false;
    double number = 0;
    const bool numeric = parse_number(result, number);
    if (std::u16string picture = switch_argument(code, u"\\#"); !picture.empty() && numeric) {
        if (!text_entry<c::DispatchFormatNumericFn, 3>(c::kDispatchFormatNumeric, formatter, result, null, number,
                                                       new_text(picture))) {
            return false;
        }
    }
    const std::u16string general = switch_argument(code, u"\\*");
    for (const GeneralName& g : kGeneralNames) {
        if (g.name != general) continue;
        if (numeric) {
            return text_entry<c::DispatchFormatNumberFn, 3>(c::kDispatchFormatNumber, formatter, result, null,
                                                            number, g.value);
        }
        return text_entry<c::DispatchFormatTextFn, 3>(c::kDispatchFormatText, formatter, result, null,
                                                      new_text(result), g.value);
    }
    return true;
}

// ASK and FILLIN ask the options' prompt respondent; its None keeps the
// default response (the \d switch). 1 answered, 0 no respondent, -1 failed.
int prompt_result(const DocumentPtr& doc, const FieldObject& field, const std::u16string& code,
                   std::u16string& result) {
    PyObject* respondent = option_callback(doc, "UserPromptRespondent");
    if (respondent == nullptr) return 0;
    std::u16string prompt = argument_of(code);
    if (field.type() == 38) prompt = argument_of(u"X " + code.substr(std::min(code.size(), code.find(prompt) +
                                                                                            prompt.size())));
    const std::u16string fallback = switch_argument(code, u"\\d");
    bool null = false;
    if (!text_entry<c::DispatchRespondFn, 3>(c::kDispatchRespond, respondent, result, null, new_text(prompt),
                                             new_text(fallback))) {
        return -1;
    }
    if (null) result = fallback;
    return 1;
}

// The words of a code, a quoted text as one word without its quotes.
std::vector<std::u16string> words_of(std::u16string_view code) {
    std::vector<std::u16string> words;
    std::size_t i = 0;
    while (i < code.size()) {
        if (code[i] == u' ') {
            ++i;
            continue;
        }
        if (code[i] == u'"') {
            const std::size_t close = code.find(u'"', i + 1);
            const std::size_t stop = close == std::u16string_view::npos ? code.size() : close;
            words.emplace_back(code.substr(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        const std::size_t stop = std::min(code.find(u' ', i), code.size());
        words.emplace_back(code.substr(i, stop - i));
        i = stop;
    }
    return words;
}

// IF left op right "true" "false": the options' comparison evaluator judges
// the comparison when there is one (its error message becomes the result),
// else = and <> compare the texts. 1 done, 0 not an IF to judge, -1 failed.
int if_result(const DocumentPtr& doc, const FieldPtr& field, const std::u16string& code, std::u16string& result) {
    const std::vector<std::u16string> w = words_of(code);
    if (w.size() < 4) return 0;
    const std::u16string& left = w[1];
    const std::u16string& op = w[2];
    const std::u16string& right = w[3];
    const std::u16string yes = w.size() > 4 ? w[4] : std::u16string();
    const std::u16string no = w.size() > 5 ? w[5] : std::u16string();
    PyObject* evaluator = option_callback(doc, "ComparisonExpressionEvaluator");
    if (evaluator == nullptr) {
        if (op != u"=" && op != u"<>") return 0;
        result = (left == right) == (op == u"=") ? yes : no;
        return 1;
    }
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[c::kDispatchEvaluate] == nullptr) {
        raise("System.InvalidOperationException", "the callback table is not registered");
        return -1;
    }
    auto expression = std::make_shared<ModelObject>("Ardvel.Inkmere.Fields.ComparisonExpression");
    expression->bag().set("LeftExpression", Value::of_text(left));
    expression->bag().set("ComparisonOperator", Value::of_text(op));
    expression->bag().set("RightExpression", Value::of_text(right));
    NetHandle field_handle = new_handle(field);
    NetHandle expression_handle = new_handle(expression);
    if (field_handle == nullptr || expression_handle == nullptr) {
        if (field_handle != nullptr) free_handle(field_handle);
        if (expression_handle != nullptr) free_handle(expression_handle);
        raise_out_of_memory();
        return -1;
    }
    PyRef keep = PyRef::keep(evaluator);
    count_dispatch(c::kDispatchEvaluate);
    NetHandle answer = nullptr;
    c::DispatchOut<3> out{};
    const int32_t done = reinterpret_cast<c::DispatchEvaluateFn>(table->entries[c::kDispatchEvaluate])(
        evaluator, field_handle, expression_handle, &answer, &out);
    ObjectPtr verdict = done == 1 && answer != nullptr ? object_of(answer) : nullptr;  // before the record goes
    for (PyObject* slot : out.slots) release(slot);
    if (done != 1) {
        if (!raise_pending_python_error("System.InvalidOperationException")) {
            raise("System.InvalidOperationException", "The callback failed.");
        }
        return -1;
    }
    if (!verdict) return 0;  // no verdict: the result stays
    const PropertyBag* bag = properties_of(verdict);
    const Value* error = bag != nullptr ? bag->find("ErrorMessage") : nullptr;
    if (error != nullptr && error->kind == Value::Kind::kText && !error->text.empty()) {
        result = error->text;
        return 1;
    }
    const Value* truth = bag != nullptr ? bag->find("Result") : nullptr;
    result = truth != nullptr && truth->as_int() != 0 ? yes : no;
    return 1;
}

const Impls evaluation_result_bool{{"ComparisonEvaluationResult::ctor_000_ComparisonEvaluationResult"},
                                   [](const Call& call) {
                                       auto result = std::make_shared<ModelObject>(
                                           "Ardvel.Inkmere.Fields.ComparisonEvaluationResult");
                                       result->bag().set("Result", Value::of_int(call[0].i32 != 0));
                                       return handle_result(result);
                                   }};

const Impls evaluation_result_error{{"ComparisonEvaluationResult::ctor_001_ComparisonEvaluationResult"},
                                    [](const Call& call) {
                                        auto result = std::make_shared<ModelObject>(
                                            "Ardvel.Inkmere.Fields.ComparisonEvaluationResult");
                                        result->bag().set("Result", Value::of_int(0));
                                        result->bag().set("ErrorMessage", Value::of_text(text_of(call[0].str)));
                                        return handle_result(result);
                                    }};

bool update_field(const FieldPtr& field, const DocumentPtr& doc) {
    PyObject* callback = doc ? option_callback(doc, "FieldUpdatingCallback") : nullptr;
    if (callback != nullptr && !dispatch(c::kDispatchFieldUpdating, callback, field)) return false;
    if (doc) {
        const std::u16string code = text_of_nodes(field->parts().code);
        std::u16string result;
        bool computed = computed_result(*field, doc, result);
        if (field->type() == 7) {
            const int judged = if_result(doc, field, code, result);
            if (judged < 0) return false;
            computed = judged == 1;
        }
        if (field->type() == 38 || field->type() == 39) {
            const int answered = prompt_result(doc, *field, code, result);
            if (answered < 0) return false;
            computed = answered == 1;
        }
        if (!computed) result = text_of_nodes(field->parts().result);
        if (!format_result(doc, code, result) || !set_result(*field, std::move(result))) return false;
    }
    // The callback may have been replaced by the first call.
    callback = doc ? option_callback(doc, "FieldUpdatingCallback") : nullptr;
    return callback == nullptr || dispatch(c::kDispatchFieldUpdated, callback, field);
}

std::vector<FieldPtr> fields_under(const NodePtr& root) {
    std::vector<FieldPtr> out;
    for (const NodePtr& n : nodes_from(root)) {
        if (n->node_type() == kNodeFieldStart) out.push_back(std::make_shared<FieldObject>(n));
    }
    return out;
}

bool update_all(const NodePtr& root) {
    DocumentPtr doc = root->document();
    const std::vector<FieldPtr> fields = fields_under(root);
    const auto total = static_cast<int64_t>(fields.size());
    int64_t done = 0;
    for (const FieldPtr& field : fields) {
        if (!update_field(field, doc)) return false;
        ++done;
        PyObject* progress = doc ? option_callback(doc, "FieldUpdatingProgressCallback") : nullptr;
        if (progress == nullptr) continue;
        auto args = std::make_shared<ModelObject>(kProgressArgsName);
        args->bag().set("TotalFieldsCount", Value::of_int(total));
        args->bag().set("UpdatedFieldsCount", Value::of_int(done));
        args->bag().set("UpdateCompleted", Value::of_int(done == total ? 1 : 0));
        if (!dispatch(c::kDispatchFieldUpdatingProgress, progress, args)) return false;
    }
    return true;
}

// Start, code, separator, result and end in the paragraph before `before`
// (at its end for null); null with the exception raised when an edit failed.
FieldPtr insert_field_nodes(const std::shared_ptr<Paragraph>& paragraph, const NodePtr& before, int32_t type,
                            std::u16string code, std::u16string result, bool update) {
    const DocumentPtr doc = paragraph->document();
    NodePtr start = new_char(kNodeFieldStart, doc, type);
    const NodePtr nodes[] = {start, code.empty() ? nullptr : std::make_shared<Run>(doc, std::move(code)),
                             new_char(kNodeFieldSeparator, doc, type),
                             result.empty() ? nullptr : std::make_shared<Run>(doc, std::move(result)),
                             new_char(kNodeFieldEnd, doc, type)};
    for (const NodePtr& n : nodes) {
        if (n && !insert_child(paragraph, n, before)) return nullptr;
    }
    auto field = std::make_shared<FieldObject>(start);
    if (update && !update_field(field, doc)) return nullptr;
    return field;
}

// The same at the builder's cursor.
Result insert_at_cursor(const Call& call, int32_t type, std::u16string code, std::u16string result, bool update) {
    Cursor cursor;
    if (!builder_cursor(call, cursor)) return neutral(call);
    FieldPtr field = insert_field_nodes(cursor.paragraph, cursor.before, type, std::move(code), std::move(result),
                                        update);
    return field ? handle_result(field) : neutral(call);
}

// ---- field builders ------------------------------------------------------------------------

// The code of a field of a kind, built from its arguments and switches.
class FieldBuilderObject : public ModelObject {
public:
    explicit FieldBuilderObject(int32_t type)
        : ModelObject("Ardvel.Inkmere.Fields.FieldBuilder"), type(type) {
        for (const Kind& k : kKinds) {
            if (k.type == type) code = k.word;
        }
    }
    void add(std::u16string_view part) {
        if (!code.empty()) code += u' ';
        code += part;
    }
    const int32_t type;
    std::u16string code;
};

// A text argument in quotes when it has a blank.
std::u16string quoted(std::u16string text) {
    if (text.find(u' ') == std::u16string::npos) return text;
    return u"\"" + text + u"\"";
}

std::u16string number_text(double value) {
    char buffer[40];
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
                                     return add_part(call, inner ? inner->code : std::u16string());
                                 }};
const Impls field_builder_switch{{"FieldBuilder::call_000_AddSwitch"}, [](const Call& call) {
                                     return add_part(call, text_of(call[0].str));
                                 }};
const Impls field_builder_switch_text{{"FieldBuilder::call_001_AddSwitch"}, [](const Call& call) {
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
    std::shared_ptr<Paragraph> paragraph =
        into_paragraph ? std::dynamic_pointer_cast<Paragraph>(node)
                       : (node ? std::dynamic_pointer_cast<Paragraph>(node->parent()) : nullptr);
    if (!paragraph) {
        raise("System.ArgumentException", "The reference node must be in a paragraph.");
        return neutral(call);
    }
    FieldPtr field = insert_field_nodes(paragraph, into_paragraph ? nullptr : node, builder->type, builder->code,
                                        std::u16string(), true);
    return field ? handle_result(field) : neutral(call);
}

const Impls field_builder_insert_inline{{"FieldBuilder::call_000_BuildAndInsert"},
                                        [](const Call& call) { return build_and_insert(call, false); }};
const Impls field_builder_insert_paragraph{{"FieldBuilder::call_001_BuildAndInsert"},
                                           [](const Call& call) { return build_and_insert(call, true); }};

std::u16string arg_text(const Call& call, std::size_t i) { return text_of(call[i].str); }

const Impls builder_insert_by_type{{"DocumentBuilder::call_000_InsertField"}, [](const Call& call) {
                                       const int32_t type = call[0].i32;
                                       return insert_at_cursor(call, type, std::u16string(), std::u16string(),
                                                               call[1].i32 != 0);
                                   }};

const Impls builder_insert_code{{"DocumentBuilder::call_001_InsertField"}, [](const Call& call) {
                                    std::u16string code = arg_text(call, 0);
                                    const int32_t type = kind_of_code(code);
                                    return insert_at_cursor(call, type, std::move(code), std::u16string(), true);
                                }};

const Impls builder_insert_code_value{{"DocumentBuilder::call_002_InsertField"}, [](const Call& call) {
                                          std::u16string code = arg_text(call, 0);
                                          const int32_t type = kind_of_code(code);
                                          return insert_at_cursor(call, type, std::move(code), arg_text(call, 1),
                                                                  false);
                                      }};

FieldPtr self_field(const Call& call) { return self_model<FieldObject>(call); }

const Impls field_code{{"Field::call_000_GetFieldCode", "Field::call_001_GetFieldCode"}, [](const Call& call) {
                           auto field = self_field(call);
                           return field ? text_result(text_of_nodes(field->parts().code)) : neutral(call);
                       }};

const Impls field_result{{"Field::get_Result", "Field::get_DisplayResult"}, [](const Call& call) {
                             auto field = self_field(call);
                             return field ? text_result(text_of_nodes(field->parts().result)) : neutral(call);
                         }};

const Impls field_set_result{{"Field::set_Result"}, [](const Call& call) {
                                 auto field = self_field(call);
                                 if (field) set_result(*field, arg_text(call, 0));
                                 return void_result();
                             }};

const Impls field_type{{"Field::get_Type"}, [](const Call& call) {
                           auto field = self_field(call);
                           return field ? int_result(field->type()) : neutral(call);
                       }};

const Impls field_start{{"Field::get_Start"}, [](const Call& call) {
                            auto field = self_field(call);
                            return field ? handle_result(field->start) : neutral(call);
                        }};

const Impls field_separator{{"Field::get_Separator"}, [](const Call& call) {
                                auto field = self_field(call);
                                return field ? handle_result(field->parts().separator) : neutral(call);
                            }};

const Impls field_end{{"Field::get_End"}, [](const Call& call) {
                          auto field = self_field(call);
                          return field ? handle_result(field->parts().end) : neutral(call);
                      }};

const Impls field_update{{"Field::call_000_Update", "Field::call_001_Update"}, [](const Call& call) {
                             auto field = self_field(call);
                             if (field) update_field(field, field->start->document());
                             return void_result();
                         }};

bool remove_field(const FieldPtr& field) {
    FieldObject::Parts p = field->parts();
    CompositePtr paragraph = field->start->parent();
    if (!paragraph) return true;
    std::vector<NodePtr> nodes{field->start};
    nodes.insert(nodes.end(), p.code.begin(), p.code.end());
    if (p.separator) nodes.push_back(p.separator);
    nodes.insert(nodes.end(), p.result.begin(), p.result.end());
    if (p.end) nodes.push_back(p.end);
    for (const NodePtr& n : nodes) {
        if (!remove_child(paragraph, n)) return false;
    }
    return true;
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
                             FieldObject::Parts p = field->parts();
                             CompositePtr paragraph = field->start->parent();
                             if (!paragraph || !p.end) return int_result(0);
                             std::vector<NodePtr> nodes{field->start};
                             nodes.insert(nodes.end(), p.code.begin(), p.code.end());
                             if (p.separator) nodes.push_back(p.separator);
                             nodes.push_back(p.end);
                             for (const NodePtr& n : nodes) {
                                 if (!remove_child(paragraph, n)) return neutral(call);
                             }
                             return int_result(1);
                         }};

const Impls char_field{{"FieldChar::call_000_GetField"}, [](const Call& call) {
                           auto node = self_model<Node>(call);
                           if (!node) return neutral(call);
                           // The start of the field: this node or the nearest open start before it.
                           int depth = 0;
                           for (NodePtr n = node; n; n = n->previous_sibling()) {
                               const int32_t type = n->node_type();
                               if (type == kNodeFieldEnd && n != node) ++depth;
                               if (type == kNodeFieldStart && depth-- == 0) {
                                   return handle_result(std::make_shared<FieldObject>(n));
                               }
                           }
                           return handle_result(nullptr);
                       }};

const Impls char_field_type{{"FieldChar::get_FieldType"}, [](const Call& call) {
                                auto node = self_model<Node>(call);
                                return node ? int_result(static_cast<int32_t>(node->bag().get("FieldType").as_int()))
                                            : neutral(call);
                            }};

const Impls char_node_type{{"FieldStart::get_NodeType", "FieldSeparator::get_NodeType", "FieldEnd::get_NodeType"},
                           [](const Call& call) {
                               auto node = self_model<Node>(call);
                               return node ? int_result(node->node_type()) : neutral(call);
                           }};

const Impls end_has_separator{{"FieldEnd::get_HasSeparator"}, [](const Call& call) {
                                  auto node = self_model<Node>(call);
                                  if (!node) return neutral(call);
                                  for (NodePtr n = node->previous_sibling(); n; n = n->previous_sibling()) {
                                      if (n->node_type() == kNodeFieldSeparator) return int_result(1);
                                      if (n->node_type() == kNodeFieldStart) return int_result(0);
                                  }
                                  return int_result(0);
                              }};

// ---- the fields of a range -------------------------------------------------------------

class FieldList : public ItemList {
public:
    explicit FieldList(NodePtr root) : ItemList(kFieldCollectionName), root(std::move(root)) {}
    std::vector<ObjectPtr> items() const override {
        std::vector<ObjectPtr> out;
        for (FieldPtr& f : fields_under(root)) out.push_back(std::move(f));
        return out;
    }
    const NodePtr root;
};

std::shared_ptr<FieldList> self_list(const Call& call) { return self_model<FieldList>(call); }

const Impls range_fields{{"Range::get_Fields"}, [](const Call& call) {
                             auto range = self_model<RangeObject>(call);
                             return range ? handle_result(std::make_shared<FieldList>(range->node)) : neutral(call);
                         }};

const Impls fields_count{{"FieldCollection::get_Count"}, [](const Call& call) {
                             auto list = self_list(call);
                             return list ? int_result(static_cast<int32_t>(list->items().size())) : neutral(call);
                         }};

const Impls fields_item{{"FieldCollection::btp_SqGetItem"}, [](const Call& call) {
                            auto list = self_list(call);
                            return list ? item_result(list->items(), call[0].i32) : neutral(call);
                        }};

const Impls fields_remove{{"FieldCollection::call_000_Remove"}, [](const Call& call) {
                              std::shared_ptr<FieldObject> field;
                              if (!arg_as(call[0], field, kFieldName)) return void_result();
                              if (!field) {
                                  raise_null_argument("field");
                                  return void_result();
                              }
                              remove_field(field);
                              return void_result();
                          }};

const Impls fields_remove_at{{"FieldCollection::call_000_RemoveAt"}, [](const Call& call) {
                                 auto list = self_list(call);
                                 if (!list) return neutral(call);
                                 std::vector<FieldPtr> fields = fields_under(list->root);
                                 const int32_t index = call[0].i32;
                                 if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) {
                                     raise("System.ArgumentOutOfRangeException",
                                           "Index was out of range. Must be non-negative and less than the size of "
                                           "the collection. (Parameter 'index')");
                                     return void_result();
                                 }
                                 remove_field(fields[static_cast<std::size_t>(index)]);
                                 return void_result();
                             }};

const Impls fields_clear{{"FieldCollection::call_000_Clear"}, [](const Call& call) {
                             auto list = self_list(call);
                             if (!list) return neutral(call);
                             for (const FieldPtr& field : fields_under(list->root)) {
                                 if (!remove_field(field)) break;
                             }
                             return void_result();
                         }};

// ---- updating and options ---------------------------------------------------------------

const Impls document_update_fields{{"Document::call_000_UpdateFields"}, [](const Call& call) {
                                       auto doc = self_model<DocumentNode>(call);
                                       if (doc) update_all(doc);
                                       return void_result();
                                   }};

const Impls range_update_fields{{"Range::call_000_UpdateFields"}, [](const Call& call) {
                                    auto range = self_model<RangeObject>(call);
                                    if (range) update_all(range->node);
                                    return void_result();
                                }};

const Impls document_field_options{{"Document::get_FieldOptions"}, [](const Call& call) {
                                       auto doc = self_model<DocumentNode>(call);
                                       return doc ? handle_result(field_options(doc)) : neutral(call);
                                   }};

}  // namespace

// ---- for the field kinds (fields_kinds.cpp) ---------------------------------------------

bool field_code_of(const ObjectPtr& object, std::u16string& code) {
    auto field = std::dynamic_pointer_cast<FieldObject>(object);
    if (!field) return false;
    code = text_of_nodes(field->parts().code);
    return true;
}

bool set_field_code(const ObjectPtr& object, std::u16string code) {
    auto field = std::dynamic_pointer_cast<FieldObject>(object);
    CompositePtr paragraph = field ? field->start->parent() : nullptr;
    FieldObject::Parts p = field ? field->parts() : FieldObject::Parts{};
    if (!paragraph || !p.end) {
        raise("System.InvalidOperationException", "The field has no end.");
        return false;
    }
    for (const NodePtr& n : p.code) {
        if (n->node_type() == kNodeFieldStart) {
            raise("System.InvalidOperationException", "The field code holds a nested field.");
            return false;
        }
    }
    for (const NodePtr& n : p.code) {
        if (!remove_child(paragraph, n)) return false;
    }
    if (code.empty()) return true;
    const NodePtr before = p.separator ? p.separator : p.end;
    return insert_child(paragraph, std::make_shared<Run>(paragraph->document(), std::move(code)), before);
}

bool remove_field_of(const ObjectPtr& object, ObjectPtr& after) {
    auto field = std::dynamic_pointer_cast<FieldObject>(object);
    if (!field) return false;
    FieldObject::Parts p = field->parts();
    after = p.end ? p.end->next_sibling() : nullptr;
    return remove_field(field);
}

PyObject* field_option_callback(const ObjectPtr& object, std::string_view name) {
    auto field = std::dynamic_pointer_cast<FieldObject>(object);
    DocumentPtr doc = field ? field->start->document() : nullptr;
    return doc ? option_callback(doc, name) : nullptr;
}

}  // namespace standin::interop::model
