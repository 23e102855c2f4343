// The values of the fields model: a field's format with its general
// formats, the data tables and rows a database provider answers with, and
// the table-of-authorities categories.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../collections.h"
#include "../lent_access.h"
#include "model/entries.h"
#include "model/fields.h"
#include "model/model.h"

namespace standin::interop::model {

namespace {

// The type names the objects below are constructed with. The rows of a table, the general formats
// and a string array are all plain Collection objects, so this name is what tells one from
// another.
constexpr const char* kFieldFormatName = "Ardvel.Inkmere.Fields.FieldFormat";
constexpr const char* kGeneralFormatsName = "Ardvel.Inkmere.Fields.GeneralFormatCollection";
constexpr const char* kDataTableName = "Ardvel.Inkmere.Fields.FieldDatabaseDataTable";
constexpr const char* kDataRowName = "Ardvel.Inkmere.Fields.FieldDatabaseDataRow";
// In .NET type names the `1 marks a generic type with one parameter, and the brackets hold its
// argument.
constexpr const char* kRowListName = "System.Collections.Generic.List`1[Ardvel.Inkmere.Fields.FieldDatabaseDataRow]";
constexpr const char* kToaCategoriesName = "Ardvel.Inkmere.Fields.ToaCategories";

// A .NET array of strings.
Result texts_result(const std::vector<std::u16string>& texts) {
    // A new array on every call: adding to it or replacing its items leaves the vector it was
    // filled from as it was.
    auto array = std::make_shared<Collection>("System.Array");
    for (const std::u16string& t : texts) array->items.push_back(Element::of_text(t));
    return handle_result(std::move(array));
}

// ---- a field's format -------------------------------------------------------------------

// Made on first read and kept on the field, so every view shows the same one.
const Impls field_format{{"Field::get_Format"}, [](const Call& call) {
                             // For a field, properties() is the bag of its start node, so the
                             // format outlasts the view it was first read through.
                             ObjectPtr self = self_object(call.self);
                             PropertyBag* bag = self ? properties_of(self) : nullptr;
                             if (bag == nullptr) return neutral(call);
                             // An entry that holds no object counts as not set and is replaced
                             // below.
                             if (const Value* v = bag->find("Format"); v != nullptr && v->object) {
                                 return handle_result(v->object);
                             }
                             auto format = std::make_shared<ModelObject>(kFieldFormatName);
                             // The empty list goes in before the format is handed out, so a format
                             // made here has its general formats from the start.
                             format->bag().set("GeneralFormats",
                                               Value::of_object(std::make_shared<Collection>(kGeneralFormatsName)));
                             // The bag takes its reference first, since the return moves the local
                             // pointer away.
                             bag->set("Format", Value::of_object(format));
                             return handle_result(std::move(format));
                         }};

// Null when self is not a Collection. The calls below edit the list this returns in place, so a
// change shows through every reference to it.
std::shared_ptr<Collection> self_list(const Call& call) {
    return std::dynamic_pointer_cast<Collection>(self_object(call.self));
}

const Impls general_add{{"GeneralFormatCollection::call_000_Add"}, [](const Call& call) {
                            if (auto list = self_list(call)) {
                                // Formats are appended without a look at those already there, so
                                // the same one may stand twice.
                                list->items.push_back(Element::of_int(call[0].i32));
                                // Add, Remove and RemoveAt raise the version once for each change
                                // to the items, and leave it alone when nothing changed.
                                ++list->version;
                            }
                            return void_result();
                        }};

// The first of that format goes; none there, nothing changes.
const Impls general_remove{{"GeneralFormatCollection::call_000_Remove"}, [](const Call& call) {
                               auto list = self_list(call);
                               if (!list) return void_result();
                               // Goes by value, not position: removing 5 from 5, 7, 5 leaves 7, 5.
                               auto at = std::find_if(list->items.begin(), list->items.end(), [&](const Element& e) {
                                   return e.integer() == call[0].i32;
                               });
                               if (at != list->items.end()) {
                                   list->items.erase(at);
                                   ++list->version;
                               }
                               return void_result();
                           }};

Result remove_at(const Call& call) {
    auto list = self_list(call);
    // The index goes to erase_entry unchecked, with the error text for one out of range; the
    // version moves only when that call reports an erased item.
    if (list && erase_entry(list->items, call[0].i32, kIndexOutOfRangeText)) ++list->version;
    return void_result();
}

Result count(const Call& call) {
    auto list = self_list(call);
    return list ? int_result(static_cast<int32_t>(list->items.size())) : neutral(call);
}

const Impls general_remove_at{{"GeneralFormatCollection::call_000_RemoveAt"}, remove_at};
const Impls general_count{{"GeneralFormatCollection::get_Count"}, count};

// The returned integer is a status and the format travels in out_i32, so a stored value of -1
// cannot be taken for a failure. The status is 0 for a hit and -1 when self is no list.
const Impls general_item{{"GeneralFormatCollection::btp_SqGetItem"}, [](const Call& call) {
                             auto list = self_list(call);
                             if (!list) return int_result(-1);
                             const int32_t index = call[0].i32;
                             // A negative index is refused, not counted from the end: with three
                             // items 0 to 2 pass, while 3 and -1 get the out of range status.
                             if (index < 0 || static_cast<std::size_t>(index) >= list->items.size()) {
                                 return int_result(c::kStatusIndexOutOfRange);
                             }
                             Result r = int_result(0);
                             // An item put in by Add came from an i32, so narrowing it back loses
                             // nothing.
                             r.out_i32 = static_cast<int32_t>(list->items[static_cast<std::size_t>(index)].integer());
                             return r;
                         }};

// ---- data tables and rows ------------------------------------------------------------------

class DataRow : public ModelObject {
public:
    DataRow() : ModelObject(kDataRowName) {}
    // Nothing here ties the number of values to the table's columns; data_table_text writes a
    // shorter or longer row as it stands.
    std::vector<std::u16string> values;
};

class DataTable : public ModelObject {
public:
    DataTable() : ModelObject(kDataTableName), rows(std::make_shared<Collection>(kRowListName)) {}
    std::vector<std::u16string> columns;
    // The pointer is const, so a table keeps one list for life while the contents change.
    const std::shared_ptr<Collection> rows;  // what Python adds rows to
};

const Impls table_new{{"FieldDatabaseDataTable::ctor_000_FieldDatabaseDataTable"}, [](const Call& call) {
                          auto table = std::make_shared<DataTable>();
                          // A null array gives a table without columns. When reading fails, the
                          // partly filled table is dropped and no handle is made.
                          if (!read_texts(call[0], table->columns)) return neutral(call);
                          return handle_result(std::move(table));
                      }};

const Impls table_columns{{"FieldDatabaseDataTable::get_ColumnNames"}, [](const Call& call) {
                              auto table = self_model<DataTable>(call);
                              // The names come as a fresh array, so editing that array does not
                              // rename the table's columns.
                              return table ? texts_result(table->columns) : neutral(call);
                          }};

const Impls table_rows{{"FieldDatabaseDataTable::get_Rows"}, [](const Call& call) {
                           auto table = self_model<DataTable>(call);
                           if (!table) return neutral(call);
                           Result r;
                           r.kind = ResultKind::kOutRef;
                           // The handle is to the table's own list, not a copy as with the column
                           // names: rows added through it are the ones data_table_text walks.
                           r.ref = ObjectRef{c::kRefHandle, new_handle(table->rows)};
                           if (r.ref.value == nullptr) raise_out_of_memory();
                           return r;
                       }};

const Impls row_new{{"FieldDatabaseDataRow::ctor_000_FieldDatabaseDataRow"}, [](const Call& call) {
                        auto row = std::make_shared<DataRow>();
                        // Follows the table's constructor: a null array gives a row without
                        // values. The row belongs to no table until it is added to a Rows list.
                        if (!read_texts(call[0], row->values)) return neutral(call);
                        return handle_result(std::move(row));
                    }};

const Impls row_values{{"FieldDatabaseDataRow::get_Values"}, [](const Call& call) {
                           auto row = self_model<DataRow>(call);
                           return row ? texts_result(row->values) : neutral(call);
                       }};

// ---- table-of-authorities categories ------------------------------------------------------------

class ToaCategoriesObject : public ModelObject {
public:
    ToaCategoriesObject() : ModelObject(kToaCategoriesName) {
        names = {u"Cases", u"Statutes", u"Other Authorities", u"Rules", u"Treatises", u"Regulations",
                 u"Constitutional Provisions"};
        // The named seven fill indexes 0 to 6, and this adds nine more for sixteen in all. The
        // number in a name is one above its index: names[7] is Category 8 and names[15] is
        // Category 16.
        for (int i = 8; i <= 16; ++i) names.push_back(utf16_of_ascii("Category " + std::to_string(i)));
    }
    // Items are replaced but not added or removed after construction, so the valid indexes stay 0
    // to 15.
    std::vector<std::u16string> names;
};

const Impls toa_new{{"ToaCategories::ctor_000_ToaCategories"},
                    [](const Call&) { return handle_result(std::make_shared<ToaCategoriesObject>()); }};

// One set of defaults for the process, as .NET keeps it.
const Impls toa_defaults{{"ToaCategories::getsa_DefaultCategories"}, [](const Call&) {
                             // Made on the first call, once even if threads race for it. The outer
                             // pointer is never deleted, so the set is not torn down with the
                             // other statics at exit. Each caller gets the same object, and a name
                             // set through one handle shows in all of them.
                             static auto* defaults = new std::shared_ptr<ToaCategoriesObject>(
                                 std::make_shared<ToaCategoriesObject>());
                             return handle_result(*defaults);
                         }};

const Impls toa_item{{"ToaCategories::btp_SqGetItem"}, [](const Call& call) {
                         auto toa = self_model<ToaCategoriesObject>(call);
                         if (!toa) return int_result(-1);
                         const int32_t index = call[0].i32;
                         // The index is zero-based, although the numbers in the default names
                         // start from one.
                         if (index < 0 || static_cast<std::size_t>(index) >= toa->names.size()) {
                             return int_result(c::kStatusIndexOutOfRange);
                         }
                         Result r = int_result(0);
                         r.object = new_text(toa->names[static_cast<std::size_t>(index)]);
                         if (r.object == nullptr) {
                             raise_out_of_memory();
                             // The status was set to 0 above; without this a failed allocation
                             // would report success with a null object.
                             r.i32 = -1;
                         }
                         return r;
                     }};

const Impls toa_set_item{{"ToaCategories::btp_SqSetItem"}, [](const Call& call) {
                             auto toa = self_model<ToaCategoriesObject>(call);
                             if (!toa) return int_result(-1);
                             const int32_t index = call[0].i32;
                             // The same bounds as for reading, so setting index 16 does not extend
                             // the list.
                             if (index < 0 || static_cast<std::size_t>(index) >= toa->names.size()) {
                                 return int_result(c::kStatusIndexOutOfRange);
                             }
                             toa->names[static_cast<std::size_t>(index)] = text_of(call[1].str);
                             return int_result(0);
                         }};

}  // namespace

// Builds the table's text with tabs between cells and vertical tabs between lines. Columns A, B
// and one row 1, 2 give A, tab, B, vertical tab, 1, tab, 2 with headings, and just 1, tab, 2
// without. Returns false, with out untouched, when the object is not a data table.
bool data_table_text(const ObjectPtr& object, bool headings, std::u16string& out) {
    auto table = std::dynamic_pointer_cast<DataTable>(object);
    if (!table) return false;
    auto line = [](const std::vector<std::u16string>& cells) {
        std::u16string text;
        // The separator goes before each cell but the first, so none trails. A row without values
        // becomes an empty line and still takes its place.
        for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? u"\t" : u"") + cells[i];
        return text;
    };
    std::vector<std::u16string> lines;
    if (headings) lines.push_back(line(table->columns));
    for (const Element& e : table->rows->items) {
        // An entry of the list that is not a data row is passed over and leaves no blank line.
        auto row = std::dynamic_pointer_cast<DataRow>(e.object());
        if (row) lines.push_back(line(row->values));
    }
    // What out held before is replaced, unlike in read_texts, which appends.
    out.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? u"\v" : u"") + lines[i];
    return true;
}

// Appends the strings of an array argument to out. The array is either a Collection behind a
// handle or an object lent by the caller, which is read through registered callbacks. False means
// the texts could not be read, and the constructors above then give up their object.
bool read_texts(const Arg& arg, std::vector<std::u16string>& out) {
    // An argument that is not a reference at all is treated like a null array.
    const ObjectRef* ref = arg.kind == ArgKind::kRef ? arg.ref : nullptr;
    if (ref == nullptr || ref->value == nullptr) return true;  // a null array: nothing
    if (ref->kind == c::kRefHandle) {
        auto array = std::dynamic_pointer_cast<Collection>(object_of(ref->value));
        if (!array) {
            raise_argument("The value is not an array.");
            return false;
        }
        // An item that is not a string becomes an empty text instead of being skipped, so later
        // ones keep their position: a, null, b gives three texts with the middle one empty.
        for (const Element& e : array->items) out.push_back(e.kind() == Element::Kind::kStr ? e.text() : u"");
        return true;
    }
    // Lent objects are read with the list callback and other lent kinds with the sequence one. The
    // needed callback is looked up before the walk, so a missing one raises with out still
    // unchanged.
    if (element_accessor(ref->kind == c::kRefLentObject ? kLentStringListItem : kLentStringSequenceItem) == nullptr) {
        raise("System.InvalidOperationException", "the generic callbacks are not registered");
        return false;
    }
    // Copied while the slot keeps the text.
    return for_each_lent_string(*ref, [&](const c::PyStrView& view) { out.push_back(text_of(&view)); });
}

}  // namespace standin::interop::model
