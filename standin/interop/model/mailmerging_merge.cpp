// Mail merge over the field model: each MERGEFIELD of the document takes the
// value of its name from arrays or from a data source that Python
// implements, and is replaced by a run of that text (or, for "Image:<name>",
// by an image shape made from the stream the image callback sets). The
// field-merging callback sees every field first and may set the text.
// Regions are the paragraphs from a "TableStart:<name>" field to the
// matching "TableEnd:<name>" field; they repeat once per record of the
// table that the data source root (or, nested, the parent's data source)
// hands out. Mustache tags are not parsed here: the mail-merge callback is
// told at the end of each merge, as after a merge with tags.

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "collections.h"
#include "inkmere/contract/dispatch.h"
#include "inkmere/contract/static_callbacks.h"
#include "model/callbacks.h"
#include "model/drawing.h"
#include "model/fields.h"
#include "model/markers.h"
#include "model/sources.h"
#include "../lent_access.h"

namespace standin::interop::model {

namespace {

constexpr const char* kMailMergeName = "Ardvel.Inkmere.MailMerging.MailMerge";
constexpr const char* kFieldMergingArgsName = "Ardvel.Inkmere.MailMerging.FieldMergingArgs";
constexpr const char* kImageFieldMergingArgsName = "Ardvel.Inkmere.MailMerging.ImageFieldMergingArgs";
constexpr const char* kCallbackFailed = "System.InvalidOperationException";
constexpr int32_t kShapeImage = 75;
constexpr int kMaxRegionDepth = 16;  // a data source that hands itself out as its own child ends here

// The document's merge engine: a new view per read of Document.mail_merge
// that keeps its document alive; the settings, the callbacks and the field
// map live in a state object that the document keeps, so that every view
// shares them.
class MailMergeObject : public ModelObject {
public:
    MailMergeObject(DocumentPtr doc, ObjectPtr state)
        : ModelObject(kMailMergeName), doc_(std::move(doc)), state_(std::static_pointer_cast<ModelObject>(state)) {}
    DocumentPtr doc() const { return doc_; }
    PropertyBag* properties() override { return &state_->bag(); }
    PropertyBag& settings() { return state_->bag(); }

private:
    DocumentPtr doc_;
    std::shared_ptr<ModelObject> state_;
};

const Impls document_mail_merge{{"Document::get_MailMerge"}, [](const Call& call) {
                                    auto doc = self_model<DocumentNode>(call);
                                    if (!doc) return neutral(call);
                                    ObjectPtr state;
                                    if (const Value* kept = doc->bag().find("MailMergeState"); kept && kept->object) {
                                        state = kept->object;
                                    } else {
                                        state = std::make_shared<ModelObject>(kMailMergeName);
                                        doc->bag().set("MailMergeState", Value::of_object(state));
                                    }
                                    return handle_result(std::make_shared<MailMergeObject>(doc, state));
                                }};

// The map from document field names to data-source field names; the
// document names are also the collection's elements, so that the interop
// enumerable enumerates them. Names match without regard to ASCII case.
class MappedFields : public Collection {
public:
    MappedFields() : Collection("Ardvel.Inkmere.MailMerging.MappedDataFieldCollection") {}
    std::vector<std::u16string> keys, values;
    void changed() {
        items.clear();
        for (const auto& key : keys) items.push_back(Element::of_text(key));
        ++version;
    }
};

bool equal_names(std::u16string_view a, std::u16string_view b);

std::shared_ptr<MappedFields> mapped_of(MailMergeObject& engine) {
    if (const Value* kept = engine.settings().find("MappedDataFields"); kept && kept->object)
        return std::static_pointer_cast<MappedFields>(kept->object);
    auto map = std::make_shared<MappedFields>();
    engine.settings().set("MappedDataFields", Value::of_object(map));
    return map;
}

int find_name(const std::vector<std::u16string>& names, std::u16string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (equal_names(names[i], name)) return static_cast<int>(i);
    }
    return -1;
}

const Impls engine_mapped{{"MailMerge::get_MappedDataFields"}, [](const Call& call) {
                              auto engine = self_model<MailMergeObject>(call);
                              return engine ? handle_result(mapped_of(*engine)) : neutral(call);
                          }};

const Impls mapped_members{
    {"MappedDataFieldCollection::call_000_Add", "MappedDataFieldCollection::call_000_ContainsKey",
     "MappedDataFieldCollection::call_000_ContainsValue", "MappedDataFieldCollection::call_000_Remove",
     "MappedDataFieldCollection::call_000_Clear", "MappedDataFieldCollection::get_Count"},
    [](const Call& call) {
        auto map = self_model<MappedFields>(call);
        if (!map) return neutral(call);
        const std::string_view member = call.member.name;
        if (member == "get_Count") return int_result(static_cast<int32_t>(map->keys.size()));
        if (member == "call_000_Clear") {
            map->keys.clear();
            map->values.clear();
            map->changed();
            return void_result();
        }
        const std::u16string name = text_of(call[0].str);
        if (member == "call_000_ContainsKey") return int_result(find_name(map->keys, name) >= 0 ? 1 : 0);
        if (member == "call_000_ContainsValue") return int_result(find_name(map->values, name) >= 0 ? 1 : 0);
        const int at = find_name(map->keys, name);
        if (member == "call_000_Remove") {
            if (at >= 0) {
                map->keys.erase(map->keys.begin() + at);
                map->values.erase(map->values.begin() + at);
                map->changed();
            }
            return void_result();
        }
        if (at >= 0) {
            map->values[static_cast<std::size_t>(at)] = text_of(call[1].str);
        } else {
            map->keys.push_back(name);
            map->values.push_back(text_of(call[1].str));
        }
        map->changed();
        return void_result();
    }};

// The data-source name of a document field name.
std::u16string data_name_of(MailMergeObject& engine, std::u16string_view name) {
    auto map = mapped_of(engine);
    const int at = find_name(map->keys, name);
    return at >= 0 ? map->values[static_cast<std::size_t>(at)] : std::u16string(name);
}

// ---- values --------------------------------------------------------------------------------

// A merge value: its Python object (kept), or a .NET object, and its text.
struct MergeValue {
    Value value;
    std::u16string text;
};

std::u16string number_text(const std::string& digits) { return utf16_of_ascii(digits); }

// The text of a value in the variant encoding (a str, a number, a flag; None
// is empty); other values show no text. False with a .NET exception raised.
bool variant_value(const ObjectRef& ref, MergeValue& out) {
    auto* object = static_cast<PyObject*>(ref.value);
    if (object == nullptr) return true;
    if (ref.kind == c::kVariantNone || ref.kind == c::kRefInlineSibling) {
        out.value = Value::of_object(object_of(ref.value));
        return true;
    }
    out.value.kind = Value::Kind::kPython;
    out.value.python = PyRef::keep(object);
    switch (ref.kind) {
        case c::kVariantStr: {
            auto fn = static_callback<c::UnboxStrFn>(c::kUnboxing, c::kUnboxStr);
            c::PyStrView view{-1, 1, nullptr};
            if (fn == nullptr || fn(object, &view) != 1) return raise_pending_python_error(kCallbackFailed), false;
            out.text = text_of(&view);
            return true;
        }
        case c::kVariantBool: {
            auto fn = static_callback<c::UnboxBoolFn>(c::kUnboxing, c::kUnboxBool);
            const int32_t truth = fn != nullptr ? fn(object) : -1;
            if (truth < 0) return raise_pending_python_error(kCallbackFailed), false;
            out.text = truth == 1 ? u"True" : u"False";
            return true;
        }
        case c::kVariantInt: {
            auto fn = static_callback<c::UnboxIntFn>(c::kUnboxing, c::kUnboxInt);
            int64_t v = 0;
            const int32_t width = fn != nullptr ? fn(object, &v) : 0;
            if (width == 0) return raise_pending_python_error(kCallbackFailed), false;
            out.text = number_text(width == 3 ? std::to_string(static_cast<uint64_t>(v)) : std::to_string(v));
            return true;
        }
        case c::kVariantFloat: {
            auto fn = static_callback<c::UnboxDoubleFn>(c::kUnboxing, c::kUnboxDouble);
            double v = 0;
            if (fn == nullptr || fn(object, &v) != 1) return raise_pending_python_error(kCallbackFailed), false;
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.15g", v);
            out.text = number_text(buffer);
            return true;
        }
        default:
            return true;
    }
}

// The values of an object array argument: a lent list or sequence.
bool read_values(const Arg& arg, std::vector<MergeValue>& out) {
    const ObjectRef* ref = arg.kind == ArgKind::kRef ? arg.ref : nullptr;
    if (ref == nullptr || ref->value == nullptr) return true;
    if (ref->kind == c::kRefHandle) return true;  // a .NET array: values the model does not read
    const auto* table = callbacks().static_callbacks;
    if (table == nullptr) {
        raise("System.InvalidOperationException", "the static callbacks are not registered");
        return false;
    }
    auto* object = static_cast<PyObject*>(ref->value);
    const bool list = ref->kind == c::kRefLentObject;
    for (int32_t i = 0;; ++i) {
        ObjectRef item{0, nullptr};
        const int32_t code = list ? c::static_entry<c::ListGetItemFn>(table, c::kListItems, c::kListGetItem)(object, i, &item)
                                  : c::static_entry<c::SequenceGetItemFn>(table, c::kSequenceItems,
                                                                          c::kSequenceGetItem)(object, i, &item);
        if (code == -2) return clear_pending_error();  // the end
        if (code != 0) return raise_pending_python_error(kCallbackFailed), false;
        MergeValue value;
        const bool ok = variant_value(item, value);
        // A sequence hands value-tagged items over with a reference of their own.
        if (!list && item.kind != c::kVariantNone && item.kind != c::kRefInlineSibling && item.value != nullptr)
            release(static_cast<PyObject*>(item.value));
        if (!ok) return false;
        out.push_back(std::move(value));
    }
}

char16_t lower_ascii(char16_t ch) { return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 32) : ch; }

bool equal_names(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    }
    return true;
}

// A name as equal_names sees it: names are equal when these are.
std::u16string folded_name(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& ch : out) ch = lower_ascii(ch);
    return out;
}

// ---- merge fields -------------------------------------------------------------------------------

// A merge field as a merge listed it: the field, its code and the name the
// code gives ("Name", "Image:Photo", "TableStart:Orders"); and the node it
// was listed under (a paragraph of the merge, or the document) with that
// node's parent then (a story; null for the document).
struct MergeField {
    ListedField listed;
    std::u16string code, name;
    NodePtr within;
    CompositePtr story;
};

// The name of a MERGEFIELD code; empty for any other field.
std::u16string merge_name_of(std::u16string_view code) {
    std::vector<std::u16string> words;
    std::size_t at = 0;
    while (at < code.size() && words.size() < 2) {
        while (at < code.size() && (code[at] == u' ' || code[at] == u'\t')) ++at;
        if (at >= code.size()) break;
        std::u16string word;
        if (code[at] == u'"') {
            const std::size_t end = code.find(u'"', at + 1);
            word = std::u16string(code.substr(at + 1, end == std::u16string_view::npos ? end : end - at - 1));
            at = end == std::u16string_view::npos ? code.size() : end + 1;
        } else {
            const std::size_t end = code.find_first_of(u" \t", at);
            word = std::u16string(code.substr(at, end == std::u16string_view::npos ? end : end - at));
            at = end == std::u16string_view::npos ? code.size() : end;
        }
        words.push_back(std::move(word));
    }
    if (words.size() < 2 || !equal_names(words[0], u"MERGEFIELD")) return u"";
    return words[1];
}

std::u16string code_of(const NodePtr& start) {
    std::u16string code;
    field_code_of(field_object_of(start), code);
    return code;
}

// The merge fields under root, which is in `story` (null: root is the document).
std::vector<MergeField> merge_fields_under(const NodePtr& root, const CompositePtr& story = nullptr) {
    std::vector<MergeField> out;
    for (const NodePtr& n : nodes_from(root)) {
        if (n->node_type() != kNodeFieldStart) continue;
        std::u16string code = code_of(n);
        std::u16string name = merge_name_of(code);
        if (!name.empty()) out.push_back({ListedField(n), std::move(code), std::move(name), root, story});
    }
    return out;
}

bool has_prefix(std::u16string_view name, std::u16string_view prefix) {
    return name.size() > prefix.size() && equal_names(name.substr(0, prefix.size()), prefix);
}

// What one merge knows: the engine's callbacks, the document, the record.
struct Merge {
    std::shared_ptr<MailMergeObject> engine;
    DocumentPtr doc;
    std::u16string table;
    int32_t record = 0;
};

// Where a listed merge field is now, as the merge would find it (nodes.h):
// together in the document, under the node it was listed under with that
// node still in its story, and with the code it was listed with.
Found found_field(const MergeField& field, const Node& doc) {
    const Found found = field.listed.found_in(doc);
    if (found != Found::kAsListed) return found;
    const bool placed = in_tree(*field.listed.paragraph, *field.within) && field.within->parent() == field.story;
    return placed && code_of(field.listed.start) == field.code ? Found::kAsListed : Found::kChanged;
}

// A step of the merge on a listed field: `step` runs while the field is
// found as listed; one that Python code took out is passed over, one it
// moved or changed stops the merge.
template <class Step>
bool field_step(const Merge& merge, const MergeField& field, Step&& step) {
    return step_on(found_field(field, *merge.doc), "merge field", std::forward<Step>(step));
}

// Replaces a listed field by `node` (a run or a shape; null: by nothing);
// false with an exception raised.
bool replace_field(const Merge& merge, const MergeField& field, NodePtr node) {
    const ListedField& listed = field.listed;
    return field_step(merge, field, [&] {
        if (node && !insert_child(listed.paragraph, std::move(node), listed.start)) return false;
        return field_step(merge, field, [&] { return remove_field_of(listed.start); });
    });
}

PyObject* python_property(PropertyBag& bag, std::string_view name) {
    const Value* v = bag.find(name);
    return v != nullptr && v->kind == Value::Kind::kPython ? v->python.get() : nullptr;
}

bool fail_callback(int32_t done) {
    if (done == 0 && !raise_pending_python_error(kCallbackFailed)) raise_exception(kCallbackFailed, "The callback failed.");
    return false;
}

// Merges one field with its value: the callback first (entry 42, or 43 for
// an image field), then the text it left, or the image stream it set.
bool merge_field(const Merge& merge, const MergeField& field, std::u16string_view data_name, const MergeValue& value) {
    return field_step(merge, field, [&] {
        const bool image = has_prefix(field.name, u"Image:");
        auto args = std::make_shared<ModelObject>(image ? kImageFieldMergingArgsName : kFieldMergingArgsName);
        PropertyBag& bag = args->bag();  // the arguments' own
        bag.set("Document", Value::of_object(merge.doc));
        bag.set("TableName", Value::of_text(merge.table));
        bag.set("RecordIndex", Value::of_int(merge.record));
        bag.set("FieldName", Value::of_text(std::u16string(data_name)));
        bag.set("DocumentFieldName", Value::of_text(field.name));
        bag.set("FieldValue", value.value);
        bag.set("Field", Value::of_object(field_object_of(field.listed.start)));
        if (!image) bag.set("Text", Value::of_text(value.text));
        if (PyObject* callback = python_property(merge.engine->settings(), "FieldMergingCallback")) {
            if (!dispatch(image ? c::kDispatchImageFieldMerging : c::kDispatchFieldMerging, callback, args)) {
                return false;
            }
        }
        if (!image) {
            const Value* text = bag.find("Text");
            auto run = std::make_shared<Run>(merge.doc, text != nullptr ? text->text : std::u16string());
            return replace_field(merge, field, run);
        }
        const Value* stream = bag.find("ImageStream");
        if (stream == nullptr || stream->kind == Value::Kind::kNone) return replace_field(merge, field, nullptr);
        ObjectRef ref = stream->kind == Value::Kind::kPython ? ObjectRef{c::kRefLentObject, stream->python.get()}
                                                             : ObjectRef{c::kRefHandle, new_handle(stream->object)};
        Arg arg{ArgKind::kRef, {.ref = &ref}};
        std::string bytes;
        const bool read = read_whole_stream(arg, bytes);
        if (ref.kind == c::kRefHandle && ref.value != nullptr) free_handle(ref.value);
        if (!read) return false;
        auto shape = std::make_shared<ShapeNode>(merge.doc, kShapeImage);
        if (auto data = std::dynamic_pointer_cast<ModelObject>(image_data_of(*shape))) keep_image(*data, bytes);
        return replace_field(merge, field, shape);
    });
}

// Tells the mail-merge callback that the merge is done (entry 44).
bool tell_done(const Merge& merge) {
    PyObject* callback = python_property(merge.engine->settings(), "MailMergeCallback");
    if (callback == nullptr) return true;
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[c::kDispatchTagsReplaced] == nullptr) {
        raise_exception(kCallbackFailed, "the callback table is not registered");
        return false;
    }
    PyRef keep = PyRef::keep(callback);
    count_dispatch(c::kDispatchTagsReplaced);
    c::DispatchOut<1> out{};
    const int32_t done = reinterpret_cast<c::DispatchNoArgsFn>(table->entries[c::kDispatchTagsReplaced])(callback, &out);
    for (PyObject* slot : out.slots) release(slot);
    return done == 1 || fail_callback(done);
}

// ---- data sources implemented in Python ----------------------------------------------------------

c::CallbackEntry entry_or_raise(int entry) {
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[entry] == nullptr) {
        raise_exception(kCallbackFailed, "the callback table is not registered");
        return nullptr;
    }
    count_dispatch(entry);
    return table->entries[entry];
}

template <int N>
void release_slots(c::DispatchOut<N>& out) {
    for (PyObject* slot : out.slots) release(slot);
}

// Entry 45: 1 a record, 0 the end, -1 failed.
int move_next(PyObject* source) {
    auto fn = reinterpret_cast<c::DispatchToBoolFn>(entry_or_raise(c::kDispatchMoveNext));
    if (fn == nullptr) return -1;
    c::DispatchOut<1> out{};
    int32_t more = 0;
    const int32_t done = fn(source, &more, &out);
    release_slots(out);
    if (done != 1) return fail_callback(done), -1;
    return more != 0 ? 1 : 0;
}

// Entry 46: the value of a field of the current record; found false leaves it empty.
bool get_value(PyObject* source, std::u16string_view name, MergeValue& value, bool& found) {
    auto fn = reinterpret_cast<c::DispatchGetValueFn>(entry_or_raise(c::kDispatchGetValue));
    if (fn == nullptr) return false;
    PyObject* text = new_text(name);
    if (text == nullptr) {
        raise_out_of_memory();
        return false;
    }
    c::DispatchOut<3> out{};
    ObjectRef got{0, nullptr};
    int32_t flag = 0;
    const int32_t done = fn(source, text, &got, &flag, &out);  // takes the text over
    // The value is read while the list in slot 1 keeps it alive.
    const bool ok = done == 1 && variant_value(got, value);
    release_slots(out);
    if (done != 1) return fail_callback(done);
    found = flag != 0;
    return ok;
}

// Entry 48: the table name; false with an exception raised.
bool table_name(PyObject* source, std::u16string& name) {
    auto fn = reinterpret_cast<c::DispatchGetTextFn>(entry_or_raise(c::kDispatchGetTableName));
    if (fn == nullptr) return false;
    c::DispatchOut<1> out{};
    c::PyStrView view{-1, 1, nullptr};
    const int32_t done = fn(source, &view, &out);
    if (done == 1) name = text_of(&view);  // copied while the slot keeps the str
    release_slots(out);
    return done == 1 || fail_callback(done);
}

// Entries 47 and 49: a data source by table name; `out` null for none (or
// one that .NET implements, which the model does not walk).
bool data_source_of(int entry, PyObject* owner, std::u16string_view name, PyRef& source) {
    auto fn = reinterpret_cast<c::DispatchTextToRefFn>(entry_or_raise(entry));
    if (fn == nullptr) return false;
    PyObject* text = new_text(name);
    if (text == nullptr) {
        raise_out_of_memory();
        return false;
    }
    c::DispatchOut<2> out{};
    ObjectRef got{0, nullptr};
    const int32_t done = fn(owner, text, &got, &out);
    if (done == 1 && got.kind == c::kRefLentObject && got.value != nullptr)
        source = PyRef::keep(static_cast<PyObject*>(got.value));
    if (done == 1 && got.kind == c::kRefHandle && got.value != nullptr) free_handle(got.value);
    release_slots(out);
    return done == 1 || fail_callback(done);
}

// Merges the fields of `fields` (none of a nested region) with the current
// record of `source`; the source is not asked for a field taken out.
bool merge_record(const Merge& merge, PyObject* source, const std::vector<MergeField>& fields) {
    for (const MergeField& field : fields) {
        const bool went_on = field_step(merge, field, [&] {
            std::u16string_view name = field.name;
            if (has_prefix(name, u"Image:")) name.remove_prefix(6);
            const std::u16string data_name = data_name_of(*merge.engine, name);
            MergeValue value;
            bool found = false;
            if (!get_value(source, data_name, value, found)) return false;
            return !found || merge_field(merge, field, data_name, value);  // an unknown field stays
        });
        if (!went_on) return false;
    }
    return true;
}

std::shared_ptr<MailMergeObject> self_engine(const Call& call) { return self_model<MailMergeObject>(call); }

PyObject* lent_source(const Arg& arg) {
    const ObjectRef* ref = arg.kind == ArgKind::kRef ? arg.ref : nullptr;
    return ref != nullptr && ref->kind == c::kRefLentObject ? static_cast<PyObject*>(ref->value) : nullptr;
}

bool null_ref(const Arg& arg) { return arg.kind != ArgKind::kRef || arg.ref == nullptr || arg.ref->value == nullptr; }

// The start of the members that merge from a data source: the engine and its
// document, and the source the first argument lends, kept for the merge.
// False when there is nothing to merge; a null source raises with the
// parameter's name, a .NET source of its own is not walked here.
bool open_merge(const Call& call, const char* parameter, Merge& merge, PyRef& source) {
    merge.engine = self_engine(call);
    merge.doc = merge.engine ? merge.engine->doc() : nullptr;
    if (!merge.doc) return false;
    if (null_ref(call[0])) {
        raise_null_argument(parameter);
        return false;
    }
    PyObject* lent = lent_source(call[0]);
    if (lent == nullptr) return false;
    source = PyRef::keep(lent);
    return true;
}

// ---- regions ------------------------------------------------------------------------------------------

// A region as listed: its name, its paragraphs (from the start field's to
// the end field's) and their story, and its bound fields: the start, then
// the end unless the region is open.
struct MergeRegion {
    std::u16string name;
    std::vector<NodePtr> paragraphs;
    CompositePtr story;
    std::vector<MergeField> bounds;
};

// The outermost regions among the paragraphs, in order.
std::vector<MergeRegion> regions_in(const std::vector<NodePtr>& paragraphs) {
    std::vector<MergeRegion> out;
    int depth = 0;
    for (const NodePtr& p : paragraphs) {
        const bool inside = depth > 0;
        bool opened = false;
        for (MergeField& f : merge_fields_under(p, p->parent())) {
            if (has_prefix(f.name, u"TableStart:")) {
                if (depth++ == 0) {
                    out.push_back({f.name.substr(11), {}, p->parent(), {}});
                    out.back().bounds.push_back(std::move(f));
                    opened = true;
                }
            } else if (has_prefix(f.name, u"TableEnd:") && depth > 0) {
                if (--depth == 0) out.back().bounds.push_back(std::move(f));
            }
        }
        if (inside || opened) out.back().paragraphs.push_back(p);
    }
    return out;
}

// Where a listed region is at its turn (nodes.h): taken out with all its
// paragraphs; as listed while its bound fields are and its paragraphs that
// Python code did not take out are in its story, in order.
Found found_region(const MergeRegion& region, const Node& doc) {
    const auto taken_out = [&doc](const NodePtr& p) { return found_as(*p, doc, false) == Found::kTakenOut; };
    if (std::all_of(region.paragraphs.begin(), region.paragraphs.end(), taken_out)) return Found::kTakenOut;
    for (const MergeField& bound : region.bounds) {
        if (found_field(bound, doc) != Found::kAsListed) return Found::kChanged;
    }
    if (!region.story || !in_tree(*region.story, doc)) return Found::kChanged;
    const Node* previous = nullptr;
    for (const NodePtr& p : region.paragraphs) {
        if (taken_out(p)) continue;
        if (!in_order(*region.story, {previous, p.get()})) return Found::kChanged;
        previous = p.get();
    }
    return Found::kAsListed;
}

// Takes a region's paragraphs out of its story step by step: those between
// the first and the last, then the last and the first; one is inside while
// it is in the story between them.
bool remove_region(const std::vector<NodePtr>& paragraphs, const CompositePtr& story, const Node& doc) {
    const Node* first = paragraphs.front().get();
    const Node* last = paragraphs.back().get();
    const Region region(doc, [&](const Node& p) {
        if (!in_tree(*story, doc)) return false;
        if (&p == first) return in_order(*story, {first});
        if (&p == last) return in_order(*story, {first, last});
        return in_order(*story, {first, &p, last});
    });
    ListedNodes listed;
    for (std::size_t i = 1; i + 1 < paragraphs.size(); ++i) listed.add(paragraphs[i]);
    if (paragraphs.size() > 1) listed.add(paragraphs.back());
    listed.add(paragraphs.front());
    return listed.remove_all(region, "region's paragraph");
}

bool merge_regions(const Merge& merge, int entry, PyObject* owner, const std::vector<MergeRegion>& regions,
                   int level);

// Repeats a region once per record of `source`, merging each copy. The
// region is found first as the callbacks so far (the data source's, earlier
// regions' merges) left it.
bool merge_region(const Merge& outer, const MergeRegion& region, PyObject* source, int level) {
    if (region.paragraphs.empty()) return true;
    if (const Found found = found_region(region, *outer.doc); found != Found::kAsListed) {
        return step_on(found, "region", [] { return true; });
    }
    const CompositePtr& story = region.story;
    std::vector<NodePtr> paragraphs;  // those that Python code did not take out
    for (const NodePtr& p : region.paragraphs) {
        if (p->parent() == story) paragraphs.push_back(p);
    }
    NodePtr after = paragraphs.back()->next_sibling();
    Merge merge = outer;
    merge.table = region.name;
    std::vector<NodePtr> templates;
    for (const NodePtr& p : paragraphs) templates.push_back(p->clone(true, merge.doc));
    if (!remove_region(paragraphs, story, *merge.doc)) return false;
    // The copies go where the region was: into its story, before the node
    // that followed it, as every callback (removals, insertions, the source,
    // the fields' merges) leaves them.
    const auto in_place = [&] {
        return still_in(*story, *merge.doc, "region's story") && still_child(after, *story, "node after the region");
    };
    for (int32_t record = 0; source != nullptr; ++record) {
        const int more = move_next(source);
        if (more < 0) return false;
        if (more == 0) break;
        merge.record = record;
        std::vector<NodePtr> copies;
        for (const NodePtr& t : templates) {
            NodePtr copy = t->clone(true, merge.doc);
            if (!in_place() || !insert_child(story, copy, after)) return false;
            copies.push_back(copy);
        }
        // The region's own start and end go; regions inside it take their
        // tables from this record (entry 47), after the fields of this level.
        std::vector<MergeField> all;
        for (const NodePtr& p : copies) {
            for (MergeField& f : merge_fields_under(p, story)) all.push_back(std::move(f));
        }
        if (!all.empty() && has_prefix(all.front().name, u"TableStart:")) {
            if (!replace_field(merge, all.front(), nullptr)) return false;
        }
        if (all.size() > 1 && has_prefix(all.back().name, u"TableEnd:")) {
            if (!replace_field(merge, all.back(), nullptr)) return false;
        }
        const std::vector<MergeRegion> nested = regions_in(copies);
        std::vector<MergeField> fields;
        for (const NodePtr& p : copies) {
            bool in_nested = false;
            for (const MergeRegion& r : nested) {
                for (const NodePtr& q : r.paragraphs) in_nested = in_nested || q == p;
            }
            if (in_nested) continue;
            for (MergeField& f : merge_fields_under(p, story)) fields.push_back(std::move(f));
        }
        if (!merge_record(merge, source, fields)) return false;
        if (level < kMaxRegionDepth && !merge_regions(merge, c::kDispatchGetChildDataSource, source, nested, level + 1))
            return false;
    }
    return true;
}

// Each region from the data source that `owner` hands out by its name: a
// root's (entry 49) for the body, a record's (entry 47) for nested regions.
bool merge_regions(const Merge& merge, int entry, PyObject* owner, const std::vector<MergeRegion>& regions,
                   int level) {
    for (const MergeRegion& region : regions) {
        PyRef source;
        if (!data_source_of(entry, owner, region.name, source)) return false;
        if (!merge_region(merge, region, source.get(), level)) return false;
    }
    return true;
}

std::vector<NodePtr> body_paragraphs(const DocumentPtr& doc) {
    std::vector<NodePtr> out;
    for (const NodePtr& section : doc->children()) {
        for (const NodePtr& story : std::static_pointer_cast<CompositeNode>(section)->children()) {
            if (story->node_type() != kNodeBody) continue;
            for (const NodePtr& p : std::static_pointer_cast<CompositeNode>(story)->children()) {
                if (p->node_type() == kNodeParagraph) out.push_back(p);
            }
        }
    }
    return out;
}

// ---- members ---------------------------------------------------------------------------------------------

const Impls execute_arrays{{"MailMerge::call_001_Execute"}, [](const Call& call) {
                               auto engine = self_engine(call);
                               DocumentPtr doc = engine ? engine->doc() : nullptr;
                               if (!doc) return void_result();
                               std::vector<std::u16string> names;
                               std::vector<MergeValue> values;
                               if (!read_texts(call[0], names) || !read_values(call[1], values)) return void_result();
                               if (names.size() != values.size()) {
                                   raise_argument("The field names and values must have the same number of items.");
                                   return void_result();
                               }
                               // The first of the equal names gives the value.
                               std::unordered_map<std::u16string, std::size_t> index_of_name;
                               for (std::size_t i = 0; i < names.size(); ++i)
                                   index_of_name.emplace(folded_name(names[i]), i);
                               Merge merge{engine, doc, u"", 0};
                               for (const MergeField& field : merge_fields_under(doc)) {
                                   std::u16string_view name = field.name;
                                   if (has_prefix(name, u"Image:")) name.remove_prefix(6);
                                   const std::u16string data_name = data_name_of(*engine, name);
                                   const auto found = index_of_name.find(folded_name(data_name));
                                   if (found == index_of_name.end()) continue;
                                   if (!merge_field(merge, field, data_name, values[found->second]))
                                       return void_result();
                               }
                               tell_done(merge);
                               return void_result();
                           }};

// A data source without regions: the document's body repeats once per
// record; the first record fills the original.
const Impls execute_source{{"MailMerge::call_000_Execute"}, [](const Call& call) {
                               Merge merge;
                               PyRef kept;
                               if (!open_merge(call, "dataSource", merge, kept)) return void_result();
                               PyObject* source = kept.get();
                               const DocumentPtr& doc = merge.doc;
                               if (!table_name(source, merge.table)) return void_result();
                               std::vector<NodePtr> paragraphs = body_paragraphs(doc);
                               if (paragraphs.empty()) return void_result();
                               // The first record fills the paragraphs in their bodies, as listed.
                               std::vector<CompositePtr> bodies;
                               for (const NodePtr& p : paragraphs) bodies.push_back(p->parent());
                               CompositePtr story = paragraphs.front()->parent();
                               std::vector<NodePtr> templates;
                               for (const NodePtr& p : paragraphs) templates.push_back(p->clone(true, doc));
                               for (int32_t record = 0;; ++record) {
                                   const int more = move_next(source);
                                   if (more < 0) return void_result();
                                   if (more == 0) break;
                                   merge.record = record;
                                   std::vector<NodePtr> target = paragraphs;
                                   if (record > 0) {
                                       target.clear();
                                       for (const NodePtr& t : templates) {
                                           NodePtr copy = t->clone(true, doc);
                                           // The body that the callbacks so far left in the document.
                                           if (!still_in(*story, *doc, "document's body") ||
                                               !insert_child(story, copy, nullptr))
                                               return void_result();
                                           target.push_back(copy);
                                       }
                                   }
                                   std::vector<MergeField> fields;
                                   for (std::size_t i = 0; i < target.size(); ++i) {
                                       const CompositePtr& in = record == 0 ? bodies[i] : story;
                                       for (MergeField& f : merge_fields_under(target[i], in)) {
                                           fields.push_back(std::move(f));
                                       }
                                   }
                                   if (!merge_record(merge, source, fields)) return void_result();
                               }
                               tell_done(merge);
                               return void_result();
                           }};

// With regions: a data source serves the regions of its own table name; a
// root hands out the data source of each region by name.
const Impls execute_regions_source{
    {"MailMerge::call_000_ExecuteWithRegions"}, [](const Call& call) {
        Merge merge;
        PyRef source;
        if (!open_merge(call, "dataSource", merge, source)) return void_result();
        std::u16string name;
        if (!table_name(source.get(), name)) return void_result();
        for (const MergeRegion& region : regions_in(body_paragraphs(merge.doc))) {
            if (!equal_names(region.name, name)) continue;
            if (!merge_region(merge, region, source.get(), 0)) return void_result();
            break;  // one pass over the records
        }
        tell_done(merge);
        return void_result();
    }};

const Impls execute_regions_root{{"MailMerge::call_001_ExecuteWithRegions"}, [](const Call& call) {
                                     Merge merge;
                                     PyRef root;
                                     if (!open_merge(call, "dataSourceRoot", merge, root)) return void_result();
                                     const std::vector<MergeRegion> regions = regions_in(body_paragraphs(merge.doc));
                                     if (merge_regions(merge, c::kDispatchGetDataSource, root.get(), regions, 0))
                                         tell_done(merge);
                                     return void_result();
                                 }};

// The names of the merge fields, as the codes give them.
const Impls field_names{{"MailMerge::call_000_GetFieldNames"}, [](const Call& call) {
                            auto engine = self_engine(call);
                            DocumentPtr doc = engine ? engine->doc() : nullptr;
                            if (!doc) return neutral(call);
                            auto array = std::make_shared<Collection>("System.String[]");
                            for (const MergeField& f : merge_fields_under(doc)) array->items.push_back(Element::of_text(f.name));
                            return handle_result(std::move(array));
                        }};

const Impls delete_fields{{"MailMerge::call_000_DeleteFields"}, [](const Call& call) {
                              auto engine = self_engine(call);
                              DocumentPtr doc = engine ? engine->doc() : nullptr;
                              if (!doc) return void_result();
                              for (const MergeField& f : merge_fields_under(doc)) {
                                  if (!remove_listed_field(f.listed, *doc, "field")) break;
                              }
                              return void_result();
                          }};

}  // namespace

}  // namespace standin::interop::model
