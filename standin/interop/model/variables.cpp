// The variables and the watermark of a document, each one object per
// document, kept in the document's bag as parts of it.

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "collections.h"
#include "model/entries.h"
#include "model/named_list.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

// Gives a document its variable collection and its watermark, and ties the interop member names to
// the code that reads and edits them. The two document getters go through kept_by, which returns
// the object found in the document's bag or makes and stores one, so later calls reach the same
// object. A collection member takes the list from the call, checks its arguments, and then works
// on the named list. Members that edit it finish with changed(), which marks the element names
// stale until refresh_items builds them again. The watermark keeps its state in a bag of its own,
// where Type tells whether there is one.
constexpr const char* kVariableCollectionName = "Ardvel.Inkmere.VariableCollection";
constexpr const char* kWatermarkName = "Ardvel.Inkmere.Watermark";
constexpr int32_t kWatermarkText = 0;  // WatermarkType.TEXT
constexpr int32_t kWatermarkNone = 2;  // WatermarkType.NONE

struct Variable {
    std::u16string name;
    Value value;  // kNone for a null string
};
// The key by which NamedList finds a Variable. It returns a reference into the entry, so a lookup
// copies no strings, and the reference lasts no longer than the entry does.
struct VariableName {
    const std::u16string& operator()(const Variable& v) const noexcept { return v.name; }
};

// Variables by name (without regard to ASCII case), in the order they were
// added; a value may be a null string. The names are also the collection's
// elements, so that the interop enumerable enumerates them: made when they
// are read after a change, since making them on every change would cost
// the whole list per edit.
class VariableList : public Collection, public DocumentPart {
public:
    VariableList() : Collection(kVariableCollectionName) {}

    // Open to the member functions below, which edit it directly. An edit has to be followed by
    // changed(), or the elements and the version would still describe the list before it.
    NamedList<Variable, VariableName> variables;

    // With 3 variables, 0 to 2 are inside, while 3 and -1 are outside. The members that take a
    // position ask this before they cast it to size_t.
    bool has(int32_t index) const { return index >= 0 && static_cast<std::size_t>(index) < variables.size(); }
    // The new list starts with stale_ false and without element names, so assigning the variables
    // is not enough. The call to changed() makes the copy build its names when they are next read;
    // without it refresh_items would return at once and leave them unbuilt.
    ObjectPtr copy_part() const override {
        auto copy = std::make_shared<VariableList>();
        copy->variables = variables;
        copy->changed();
        return copy;
    }

    // After every change: enumerators made before it fail, and the elements
    // are made again when next read.
    void changed() noexcept {
        // The two steps do different work: the version tells existing enumerators that the list
        // moved on, and the flag delays the rebuild. Three edits in a row raise the version by 3
        // but cost one rebuild at the next read.
        ++version;
        stale_ = true;
    }
    // True means that items match the variables. False means that memory ran out and the exception
    // is already raised, so the caller has to stop there.
    bool refresh_items() noexcept override {
        if (!stale_) return true;
        try {
            // Built aside and moved into items at the end, so running out of memory halfway leaves
            // the earlier items whole.
            std::vector<Element> names;
            names.reserve(variables.size());
            variables.for_each([&](const Variable& v) { names.push_back(Element::of_text(v.name)); });
            items = std::move(names);
        } catch (const std::bad_alloc&) {
            raise_out_of_memory();
            return false;
        }
        // Reached only after a full rebuild. After a failure the flag stays set, and the next read
        // tries again.
        stale_ = false;
        return true;
    }

private:
    bool stale_ = false;  // items do not follow the variables
};
using VariablesPtr = std::shared_ptr<VariableList>;

// The one object of a kind that a document keeps under a bag name, made
// on first use.
template <typename T>
std::shared_ptr<T> kept_by(const DocumentPtr& doc, const char* name) {
    // Three cases lead to a new object: the name is not in the bag, its value is not an object, or
    // the object is of another type than T. In the last two, set() replaces what was there.
    const Value* kept = doc->bag().find(name);
    if (kept != nullptr && kept->kind == Value::Kind::kObject) {
        if (auto object = std::dynamic_pointer_cast<T>(kept->object)) return object;
    }
    auto own = std::make_shared<T>();
    // The bag and the caller share the object. It must be stored before it is returned, or an edit
    // made through the returned handle would be lost to the next getter call.
    doc->bag().set(name, Value::of_object(own));
    return own;
}

// Can be null. Each member tests for that first and then returns a neutral, void or -1 result
// without touching the list.
VariablesPtr self_variables(const Call& call) { return self_model<VariableList>(call); }

// A value as the ready string object of a str result.
PyObject* value_object(const Value& value) {
    // value_result picks the form of its result from a member description. The item member reports
    // a status number itself, so this description of a str result is used to get the object that
    // goes beside it.
    static const MemberInfo text{nullptr, "btp_SqGetItem", false, ResultKind::kObject, nullptr, "str"};
    return value_result(text, value).object;
}

// On false the null argument exception is already raised and the caller has to return without
// doing more. Callers test the list first, so the name is not looked at when there is no list.
bool name_given(const Call& call) {
    if (!is_null(call[0].str)) return true;
    raise_null_argument("name");
    return false;
}

const Impls document_variables{{"Document::get_Variables"}, [](const Call& call) {
                                   auto doc = self_model<DocumentNode>(call);
                                   return doc ? handle_result(kept_by<VariableList>(doc, "Variables")) : neutral(call);
                               }};

const Impls variables_count{{"VariableCollection::get_Count"}, [](const Call& call) {
                                auto list = self_variables(call);
                                return list ? int_result(static_cast<int32_t>(list->variables.size())) : neutral(call);
                            }};

const Impls variables_by_name{{"VariableCollection::call_000_GetByName"}, [](const Call& call) {
                                  auto list = self_variables(call);
                                  if (!list || !name_given(call)) return neutral(call);
                                  // The pointer leads into the list and is used before anything
                                  // can edit it. A name that is not there gives a default Value
                                  // and raises nothing.
                                  const Variable* v = list->variables.find(text_of(call[0].str));
                                  return value_result(call.member, v ? v->value : Value());
                              }};

// Adding a name that is there already replaces its value.
const Impls variables_add{{"VariableCollection::call_000_Add"}, [](const Call& call) {
                              auto list = self_variables(call);
                              if (!list || !name_given(call)) return void_result();
                              // Kept in a local since it serves twice: for the lookup, and then,
                              // if nothing was found, moved into the new entry.
                              std::u16string name = text_of(call[0].str);
                              if (Variable* v = list->variables.find(name)) {
                                  // Only the value is replaced. Adding "TITLE" when "Title" is in
                                  // the list keeps the spelling "Title" and its position, and
                                  // gives it the new value.
                                  v->value = Value::of_arg(call[1]);
                              } else {
                                  list->variables.push_back({std::move(name), Value::of_arg(call[1])});
                              }
                              // Runs for a replaced value too, so enumerators made earlier fail
                              // even though the names are the same.
                              list->changed();
                              return void_result();
                          }};

const Impls variables_contains{{"VariableCollection::call_000_Contains"}, [](const Call& call) {
                                   auto list = self_variables(call);
                                   if (!list || !name_given(call)) return neutral(call);
                                   return int_result(list->variables.find(text_of(call[0].str)) ? 1 : 0);
                               }};

// The position found here is of the same kind that RemoveAt and the item members take.
const Impls variables_index_of{{"VariableCollection::call_000_IndexOfKey"}, [](const Call& call) {
                                   auto list = self_variables(call);
                                   if (!list || !name_given(call)) return neutral(call);
                                   return int_result(list->variables.index_of(text_of(call[0].str)));
                               }};

const Impls variables_remove{{"VariableCollection::call_000_Remove"}, [](const Call& call) {
                                 auto list = self_variables(call);
                                 if (!list || !name_given(call)) return void_result();
                                 // Removing a name that is not there is no error and no change:
                                 // the version stays, and running enumerators go on.
                                 if (list->variables.remove(text_of(call[0].str))) list->changed();
                                 return void_result();
                             }};

const Impls variables_remove_at{{"VariableCollection::call_000_RemoveAt"}, [](const Call& call) {
                                    auto list = self_variables(call);
                                    if (!list) return void_result();
                                    // A bad position raises an exception here, while the two item
                                    // members below report it as a status number.
                                    if (!list->has(call[0].i32)) {
                                        raise_index_out_of_range();
                                        return void_result();
                                    }
                                    list->variables.remove_at(std::size_t(call[0].i32));
                                    list->changed();
                                    return void_result();
                                }};

// Counts as a change even when the list was already empty, so enumerators made earlier fail in
// that case too.
const Impls variables_clear{{"VariableCollection::call_000_Clear"}, [](const Call& call) {
                                if (auto list = self_variables(call)) {
                                    list->variables.clear();
                                    list->changed();
                                }
                                return void_result();
                            }};

// The value at a position: status 2 outside the list (a negative index too).
const Impls variables_item{{"VariableCollection::btp_SqGetItem"}, [](const Call& call) {
                               auto list = self_variables(call);
                               if (!list) return int_result(-1);
                               if (!list->has(call[0].i32)) return int_result(c::kStatusIndexOutOfRange);
                               // The number is the status and the object travels beside it: 0
                               // comes with the object, and -1 says that no object could be made.
                               Result r = int_result(0);
                               r.object = value_object(list->variables[std::size_t(call[0].i32)].value);
                               if (r.object == nullptr) r.i32 = -1;
                               return r;
                           }};

// Replaces the value and keeps the name. It cannot append: with 3 variables, position 3 gives the
// out of range status and leaves the list as it was.
const Impls variables_set_item{{"VariableCollection::btp_SqSetItem"}, [](const Call& call) {
                                   auto list = self_variables(call);
                                   if (!list) return int_result(-1);
                                   if (!list->has(call[0].i32)) return int_result(c::kStatusIndexOutOfRange);
                                   list->variables[std::size_t(call[0].i32)].value = Value::of_arg(call[1]);
                                   list->changed();
                                   return int_result(0);
                               }};

// ---- the watermark -----------------------------------------------------------------------------------

class WatermarkObject : public ModelObject, public DocumentPart {
public:
    // Type is set from the start, so a watermark object made by a mere read of the property says
    // that there is none.
    WatermarkObject() : ModelObject(kWatermarkName) { bag().set("Type", Value::of_int(kWatermarkNone)); }
    ObjectPtr copy_part() const override {
        auto copy = std::make_shared<WatermarkObject>();
        // The copy begins with Type 2 from its constructor, and this loop overwrites it. A source
        // with Type 0 and a Text gives a copy with both.
        for (const auto& [name, value] : bag().values()) copy->bag().set(name, value);
        return copy;
    }
};

const Impls document_watermark{{"Document::get_Watermark"}, [](const Call& call) {
                                   auto doc = self_model<DocumentNode>(call);
                                   return doc ? handle_result(kept_by<WatermarkObject>(doc, "Watermark")) : neutral(call);
                               }};

const Impls watermark_set_text{{"Watermark::call_000_SetText", "Watermark::call_001_SetText"}, [](const Call& call) {
                                   auto watermark = self_model<WatermarkObject>(call);
                                   if (!watermark) return void_result();
                                   // Tested before either property is set, so a call with null
                                   // leaves the earlier text and type in place.
                                   if (is_null(call[0].str)) {
                                       raise_null_argument("text");
                                       return void_result();
                                   }
                                   watermark->bag().set("Text", Value::of_arg(call[0]));
                                   watermark->bag().set("Type", Value::of_int(kWatermarkText));
                                   return void_result();
                               }};

const Impls watermark_remove{{"Watermark::call_000_Remove"}, [](const Call& call) {
                                 if (auto watermark = self_model<WatermarkObject>(call)) {
                                     // The object stays in the document's bag, so a handle taken
                                     // earlier still reaches it, and a later SetText on it sets
                                     // Type back to 0.
                                     watermark->bag().set("Type", Value::of_int(kWatermarkNone));
                                 }
                                 return void_result();
                             }};

}  // namespace

}  // namespace standin::interop::model
