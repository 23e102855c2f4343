// Form fields: a FORMCHECKBOX, FORMTEXT or FORMDROPDOWN field whose code
// holds a form field node. The node keeps the form field's properties in
// its bag; its result is the field's result (the selected item of a
// drop-down, "1" or "0" for a check box). A range lists its form fields;
// a drop-down's items are a .NET collection of strings.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../collections.h"
#include "model/cursor.h"
#include "model/entries.h"
#include "model/fields.h"
#include "model/items.h"
#include "model/markers.h"
#include "model/node_index.h"

namespace standin::interop::model {

namespace {

// These values go into the bag as "Type" and also to insert_field_at_cursor as the field's type.
// get_Result and set_Result read "Type" back to pick the check box or drop-down path; a text input
// has no test of its own and takes the path left over.
constexpr int32_t kTextInput = 70, kCheckBox = 71, kDropDown = 83;
constexpr const char* kFormFieldsName = "Ardvel.Inkmere.Fields.FormFieldCollection";
constexpr const char* kItemsName = "Ardvel.Inkmere.Fields.DropDownItemCollection";

// The class adds no data member: what a form field knows sits in the bag under string keys such as
// "Checked" or "DropDownItems". A key is shared by the code that writes it and the code that reads
// it, so both spellings must change together.
class FormFieldNode : public Node {
public:
    explicit FormFieldNode(const DocumentPtr& owner) : Node(kFormFieldName, kNodeFormField, owner) {}
    NodePtr clone(bool, const DocumentPtr& owner) const override {
        auto copy = std::make_shared<FormFieldNode>(owner);
        copy_into(*copy);
        if (auto list = items()) {  // a copy has items of its own
            // The bag holds the list through a shared pointer, so a second Collection is needed
            // here; with the pointer alone, an item added to the copy would show up in the source
            // too. The type name comes from the list being copied.
            auto own = std::make_shared<Collection>(list->type_name());
            own->items = list->items;
            // This has to follow copy_into, so that the copy ends up with the new list under this
            // key.
            copy->bag().set("DropDownItems", Value::of_object(own));
        }
        return copy;
    }
    int32_t type() const { return static_cast<int32_t>(bag().get("Type").as_int()); }
    // Null when the bag has no such entry, and also when the entry's object is missing or is not a
    // Collection, so callers test before use. What comes back is the form's own list and not a
    // copy: a change made through it changes the form field.
    std::shared_ptr<Collection> items() const {
        const Value* v = bag().find("DropDownItems");
        return v != nullptr ? std::dynamic_pointer_cast<Collection>(v->object) : nullptr;
    }
};
using FormPtr = std::shared_ptr<FormFieldNode>;

std::u16string text_arg(const Call& call, std::size_t i) { return text_of(call[i].str); }

// The field at the cursor with the form field node in its code; the form field.
Result insert_form(const Call& call, int32_t type, const FormPtr& form, std::u16string result) {
    // Any type other than the check box and the drop-down gets the text input's word.
    const char16_t* word = type == kCheckBox ? u"FORMCHECKBOX" : type == kDropDown ? u"FORMDROPDOWN" : u"FORMTEXT";
    // The bag is completed before the insertion, so the node already knows its type when it enters
    // the document.
    form->bag().set("Type", Value::of_int(type));
    form->bag().set("Enabled", Value::of_int(1));
    // The form node goes in as the inner node, between the code run and the separator: start,
    // "FORMTEXT", form node, separator, result, end. The field object that comes back is tested
    // for null and dropped, because the builder's caller is handed the form field and not the
    // field.
    if (!insert_field_at_cursor(call, type, word, form, std::move(result))) return neutral(call);
    return handle_result(form);
}

// The cursor is fetched here for its document, which the node needs as owner, and to stop before
// anything is built when there is none. The place to insert is looked up again by
// insert_field_at_cursor. Null means no cursor, and nothing has been inserted at that point.
FormPtr new_form(const Call& call, std::u16string name) {
    Cursor cursor;
    if (!builder_cursor(call, cursor)) return nullptr;
    auto form = std::make_shared<FormFieldNode>(cursor.doc);
    form->bag().set("Name", Value::of_text(std::move(name)));
    // Check boxes and text inputs get an empty list as well, so items() finds one on whichever
    // kind was made here. insert_combo_box puts a filled list in its place.
    form->bag().set("DropDownItems", Value::of_object(std::make_shared<Collection>(kItemsName)));
    return form;
}

Result check_box(const Call& call, bool default_value, bool checked, int32_t size) {
    FormPtr form = new_form(call, text_arg(call, 0));
    if (!form) return neutral(call);
    form->bag().set("Default", Value::of_int(default_value));
    form->bag().set("Checked", Value::of_int(checked));
    form->bag().set("CheckBoxSize", Value::of_real(size));
    // Size 0 means that no exact size was asked for: 12 is stored as 12 with the flag at 1, while
    // 0 is stored as 0 with the flag at 0.
    form->bag().set("IsCheckBoxExactSize", Value::of_int(size != 0));
    // The empty result means that no result run is made. The state of a check box lives in
    // "Checked", and get_Result turns it into text.
    return insert_form(call, kCheckBox, form, std::u16string());
}

const Impls insert_check_box{{"DocumentBuilder::call_000_InsertCheckBox"}, [](const Call& call) {
                                 // This overload has one flag, which serves as both the default
                                 // and the current state; the size therefore sits at index 2, and
                                 // at index 3 in the overload with two flags.
                                 return check_box(call, call[1].i32 != 0, call[1].i32 != 0, call[2].i32);
                             }};
const Impls insert_check_box_default{{"DocumentBuilder::call_001_InsertCheckBox"}, [](const Call& call) {
                                         return check_box(call, call[1].i32 != 0, call[2].i32 != 0, call[3].i32);
                                     }};

const Impls insert_text_input{{"DocumentBuilder::call_000_InsertTextInput"}, [](const Call& call) {
                                  FormPtr form = new_form(call, text_arg(call, 0));
                                  if (!form) return neutral(call);
                                  // The value is used twice: copied into the bag as the default,
                                  // then moved into the field as its first result. The move must
                                  // stay last, or the default would be taken from a moved-from
                                  // string.
                                  std::u16string value = text_arg(call, 3);
                                  form->bag().set("TextInputType", Value::of_int(call[1].i32));
                                  form->bag().set("TextInputFormat", Value::of_text(text_arg(call, 2)));
                                  form->bag().set("TextInputDefault", Value::of_text(value));
                                  form->bag().set("MaxLength", Value::of_int(call[4].i32));
                                  return insert_form(call, kTextInput, form, std::move(value));
                              }};

FormPtr self_form(const Call& call) { return self_model<FormFieldNode>(call); }

// A null form is accepted and gives null, so callers can pass on a failed lookup or cast without a
// test of their own.
NodePtr start_of(const FormPtr& form) { return form ? field_start_of(form) : nullptr; }

// The text for the index in the bag, or an empty text when there is no list or the index lies
// outside it. With the items "S" and "M", index 1 gives "M", while 2 and -1 both give an empty
// text.
std::u16string selected_item(const FormFieldNode& form) {
    auto items = form.items();
    const int64_t index = form.bag().get("DropDownSelectedIndex").as_int();
    if (!items || index < 0 || static_cast<std::size_t>(index) >= items->items.size()) return std::u16string();
    return items->items[static_cast<std::size_t>(index)].text();
}

// The field's result follows what the form field shows.
bool show(const FormPtr& form, std::u16string text) {
    // A form field for which no field start is found has no result to change, and that counts as
    // success. False therefore means that setting the result failed.
    NodePtr start = start_of(form);
    return !start || set_field_result_of(start, std::move(text));
}

const Impls form_node_type{{"FormField::get_NodeType"}, [](const Call& call) {
                               return self_form(call) ? int_result(kNodeFormField) : neutral(call);
                           }};

const Impls form_result{{"FormField::get_Result"}, [](const Call& call) {
                            auto form = self_form(call);
                            if (!form) return neutral(call);
                            // A check box is answered from the bag, since it is inserted without a
                            // result run. The other kinds are answered from the field's result in
                            // the document, so a text changed there is seen here.
                            if (form->type() == kCheckBox) {
                                return text_result(form->bag().get("Checked").as_int() ? u"1" : u"0");
                            }
                            NodePtr start = start_of(form);
                            return text_result(start ? field_result_of(start) : std::u16string());
                        }};

// A check box takes "1" or "0"; a drop-down selects the item of that text.
const Impls form_set_result{{"FormField::set_Result"}, [](const Call& call) {
                                auto form = self_form(call);
                                if (!form) return void_result();
                                std::u16string text = text_arg(call, 0);
                                if (form->type() == kCheckBox) {
                                    // The comparison is exact: "1" checks the box and any other
                                    // text, an empty one included, unchecks it. The nodes need no
                                    // edit, because get_Result reads this flag.
                                    form->bag().set("Checked", Value::of_int(text == u"1"));
                                    return void_result();
                                }
                                if (form->type() == kDropDown) {
                                    auto items = form->items();
                                    int32_t found = -1;
                                    // The first equal item wins, so with "red", "blue", "red" the
                                    // text "red" selects index 0. A missing list skips the loop
                                    // and leaves found at -1, the same as a text that matches
                                    // nothing.
                                    for (std::size_t i = 0; items && i < items->items.size(); ++i) {
                                        if (items->items[i].text() == text) found = static_cast<int32_t>(i);
                                        if (found >= 0) break;
                                    }
                                    // With no match both the selected index and the shown text
                                    // stay as they were.
                                    if (found < 0) return void_result();
                                    form->bag().set("DropDownSelectedIndex", Value::of_int(found));
                                }
                                // Text inputs come straight here, drop-downs after their index is
                                // stored. The text is moved only now because the search above
                                // still compared against it.
                                show(form, std::move(text));
                                return void_result();
                            }};

const Impls form_select{{"FormField::set_DropDownSelectedIndex"}, [](const Call& call) {
                            auto form = self_form(call);
                            if (!form) return void_result();
                            // The index must be in the bag before show() is called, because
                            // selected_item reads it from there. It is stored as given: 5 in a
                            // list of three stays 5, and the result becomes an empty text.
                            form->bag().set("DropDownSelectedIndex", Value::of_int(call[0].i32));
                            show(form, selected_item(*form));
                            return void_result();
                        }};

// A text input shows the value as text.
const Impls form_set_text_input{{"FormField::call_000_SetTextInputValue"}, [](const Call& call) {
                                    auto form = self_form(call);
                                    if (!form) return void_result();
                                    Element value;
                                    // A null argument, or an object that cannot be turned into an
                                    // Element, leaves the field's result as it is.
                                    if (call[0].ref == nullptr || !Element::from_ref(*call[0].ref, value)) {
                                        return void_result();
                                    }
                                    std::u16string text;
                                    // The value is written in the way .NET prints it, hence the
                                    // capitals in "True" and "False". A kind without a case of its
                                    // own leaves the text empty, and the field then shows an empty
                                    // result.
                                    switch (value.kind()) {
                                        case Element::Kind::kStr: text = value.text(); break;
                                        case Element::Kind::kBool: text = value.integer() ? u"True" : u"False"; break;
                                        case Element::Kind::kInt:
                                            text = utf16_of_ascii(std::to_string(value.integer()));
                                            break;
                                        case Element::Kind::kFloat: {
                                            char buffer[40];
                                            // Up to fifteen significant digits, without trailing
                                            // zeros: 2.0 gives "2" and 0.1 gives "0.1". Sign,
                                            // point and exponent included, the longest such text
                                            // stays well under the 40 characters of the buffer.
                                            std::snprintf(buffer, sizeof buffer, "%.15g", value.real());
                                            text = utf16_of_ascii(buffer);
                                            break;
                                        }
                                        default: break;
                                    }
                                    show(form, std::move(text));
                                    return void_result();
                                }};

// The document's index finds form fields by name: it follows a rename.
const Impls form_rename{{"FormField::set_Name"}, [](const Call& call) {
                            auto form = self_form(call);
                            if (!form) return neutral(call);
                            // The bag is changed inside the callback so that rename_indexed is in
                            // charge of the moment of change. A name written straight into the bag
                            // would bypass it, and a lookup such as GetByName depends on the
                            // index.
                            rename_indexed(*form, [&] { form->bag().set("Name", Value::of_arg(call[0])); });
                            return void_result();
                        }};

const Impls form_remove_field{{"FormField::call_000_RemoveField"}, [](const Call& call) {
                                  NodePtr start = start_of(self_form(call));
                                  if (start) remove_field_of(start);
                                  return void_result();
                              }};

// ---- the form fields of a range ----------------------------------------------------------

class FormFieldList : public ItemList {
public:
    // The list holds its root by shared pointer, so the node it searches stays alive as long as
    // the list does.
    explicit FormFieldList(NodePtr root) : ItemList(kFormFieldsName), root(std::move(root)) {}
    std::vector<ObjectPtr> items() const override {
        // The local variable hides the method of the same name, which is why the call needs
        // this->. The vector returned is a snapshot: later removals do not change it, and Clear
        // depends on that.
        const std::vector<NodePtr> forms = this->forms().all();
        return {forms.begin(), forms.end()};
    }
    std::size_t count() const { return forms().size(); }
    // Null outside the list.
    ObjectPtr at(int32_t index) const { return index < 0 ? nullptr : forms().at(static_cast<std::size_t>(index)); }
    // The cast is unchecked and relies on nodes of type kNodeFormField being FormFieldNode
    // objects; another class made with that type would break it. A null node stays null through
    // the cast.
    FormPtr named(std::u16string_view name) const {
        return std::static_pointer_cast<FormFieldNode>(forms().first_named(name));
    }
    const NodePtr root;

private:
    // The lookup is made anew for each call and not kept in the list, so count, at and named work
    // on the tree of that moment. Positions move after a removal: the form field at index 1 is
    // found at 0 once the first one is gone. The root must not be null here.
    IndexedNodes forms() const { return IndexedNodes(*root, kNodeFormField); }
};

std::shared_ptr<FormFieldList> self_forms(const Call& call) { return self_model<FormFieldList>(call); }

const Impls range_form_fields{{"Range::get_FormFields"}, [](const Call& call) {
                                  auto range = self_model<RangeObject>(call);
                                  return range ? handle_result(std::make_shared<FormFieldList>(range->node))
                                               : neutral(call);
                              }};

const Impls forms_count{{"FormFieldCollection::get_Count"}, [](const Call& call) {
                            auto list = self_forms(call);
                            return list ? int_result(static_cast<int32_t>(list->count())) : neutral(call);
                        }};

const Impls forms_item{{"FormFieldCollection::btp_SqGetItem"}, [](const Call& call) {
                           auto list = self_forms(call);
                           // The indexer answers a missing list with the status -1, where the
                           // other getters give the neutral result.
                           return list ? item_result(list->at(call[0].i32)) : int_result(-1);
                       }};

const Impls forms_by_name{{"FormFieldCollection::call_000_GetByName"}, [](const Call& call) {
                              auto list = self_forms(call);
                              return list ? handle_result(list->named(text_arg(call, 0))) : neutral(call);
                          }};

// A form field goes with its field.
bool remove_form(const ObjectPtr& item) {
    // An item of another class becomes null in the cast, and start_of passes the null on. With no
    // field start there is nothing to remove, which is reported as success.
    NodePtr start = start_of(std::dynamic_pointer_cast<FormFieldNode>(item));
    return !start || remove_field_of(start);
}

const Impls forms_remove{{"FormFieldCollection::call_000_Remove"}, [](const Call& call) {
                             auto list = self_forms(call);
                             if (list) {
                                 // A name that is not in the list is ignored without an exception,
                                 // unlike an index outside the list in RemoveAt.
                                 if (FormPtr form = list->named(text_arg(call, 0))) remove_form(form);
                             }
                             return void_result();
                         }};

const Impls forms_remove_at{{"FormFieldCollection::call_000_RemoveAt"}, [](const Call& call) {
                                auto list = self_forms(call);
                                if (!list) return void_result();
                                if (ObjectPtr form = list->at(call[0].i32)) {
                                    remove_form(form);
                                } else {
                                    raise("System.ArgumentOutOfRangeException", std::string(kIndexOutOfRangeText));
                                }
                                return void_result();
                            }};

const Impls forms_clear{{"FormFieldCollection::call_000_Clear"}, [](const Call& call) {
                            if (auto list = self_forms(call)) {
                                std::vector<ListedField> listed;
                                // The field starts are gathered before the first removal. Removing
                                // a field takes its form node out of the tree, so a search run
                                // between removals would work on a list that had already shifted.
                                for (const ObjectPtr& item : list->items()) {
                                    auto form = std::static_pointer_cast<FormFieldNode>(item);
                                    listed.emplace_back(start_of(form), form);
                                }
                                for (const ListedField& field : listed) {
                                    // The first removal that reports false ends the loop: later
                                    // fields stay, and those already removed are not put back.
                                    if (!remove_listed_field(field, *list->root, "form field")) break;
                                }
                            }
                            return void_result();
                        }};

// ---- drop-down items ------------------------------------------------------------------------

std::shared_ptr<Collection> self_items(const Call& call) {
    // The methods below edit the Collection alone. The selected index and the field's result
    // belong to the form field and are changed by its own setters.
    return std::dynamic_pointer_cast<Collection>(self_object(call.self));
}

// The index of the first string equal to the text, by exact comparison, or -1. The kind is tested
// first, so elements that are not strings are passed over. Contains, IndexOf and Remove share this
// search and so agree on what counts as equal.
int32_t index_of(const Collection& items, std::u16string_view text) {
    for (std::size_t i = 0; i < items.items.size(); ++i) {
        if (items.items[i].kind() == Element::Kind::kStr && items.items[i].text() == text) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Called after each edit that took place. As with .NET's own lists, a version number lets an
// enumerator notice that the list changed under it, so a new method that edits the items must call
// this too.
void changed(Collection& items) { ++items.version; }

const Impls items_add{{"DropDownItemCollection::call_000_Add"}, [](const Call& call) {
                          auto items = self_items(call);
                          if (!items) return neutral(call);
                          items->items.push_back(Element::of_text(text_arg(call, 0)));
                          changed(*items);
                          // The position of the new item, as .NET's IList.Add returns it: 0 for
                          // the first item, 2 for the third.
                          return int_result(static_cast<int32_t>(items->items.size() - 1));
                      }};

const Impls items_contains{{"DropDownItemCollection::call_000_Contains"}, [](const Call& call) {
                               auto items = self_items(call);
                               return items ? int_result(index_of(*items, text_arg(call, 0)) >= 0) : neutral(call);
                           }};

const Impls items_index_of{{"DropDownItemCollection::call_000_IndexOf"}, [](const Call& call) {
                               auto items = self_items(call);
                               return items ? int_result(index_of(*items, text_arg(call, 0))) : neutral(call);
                           }};

const Impls items_insert{{"DropDownItemCollection::call_000_Insert"}, [](const Call& call) {
                             auto items = self_items(call);
                             if (!items) return void_result();
                             const int32_t index = call[0].i32;
                             // An index equal to the size is allowed and appends: with three
                             // items, 3 puts the text at the end and 4 raises. The return after
                             // raising is what keeps the insert below from running with a bad
                             // position.
                             if (index < 0 || static_cast<std::size_t>(index) > items->items.size()) {
                                 raise_index_out_of_range();
                                 return void_result();
                             }
                             items->items.insert(items->items.begin() + index, Element::of_text(text_arg(call, 1)));
                             changed(*items);
                             return void_result();
                         }};

const Impls items_remove{{"DropDownItemCollection::call_000_Remove"}, [](const Call& call) {
                             auto items = self_items(call);
                             if (!items) return void_result();
                             const int32_t at = index_of(*items, text_arg(call, 0));
                             // Just the first of several equal items goes. When the text is
                             // absent, neither the list nor its version changes.
                             if (at >= 0) {
                                 items->items.erase(items->items.begin() + at);
                                 changed(*items);
                             }
                             return void_result();
                         }};

const Impls items_remove_at{{"DropDownItemCollection::call_000_RemoveAt"}, [](const Call& call) {
                                auto items = self_items(call);
                                // The version goes up only when erase_entry reports that an entry
                                // was removed.
                                if (items && erase_entry(items->items, call[0].i32, kIndexOutOfRangeText))
                                    changed(*items);
                                return void_result();
                            }};

const Impls items_clear{{"DropDownItemCollection::call_000_Clear"}, [](const Call& call) {
                            if (auto items = self_items(call)) {
                                items->items.clear();
                                changed(*items);
                            }
                            return void_result();
                        }};

const Impls items_count{{"DropDownItemCollection::get_Count"}, [](const Call& call) {
                            auto items = self_items(call);
                            return items ? int_result(static_cast<int32_t>(items->items.size())) : neutral(call);
                        }};

const Impls items_get{{"DropDownItemCollection::btp_SqGetItem"}, [](const Call& call) {
                          auto items = self_items(call);
                          if (!items) return int_result(-1);
                          const int32_t index = call[0].i32;
                          // Out of range is reported here through a status code and not by
                          // raising. The size itself is outside the range, unlike in Insert,
                          // because an existing item is needed.
                          if (index < 0 || static_cast<std::size_t>(index) >= items->items.size()) {
                              return int_result(c::kStatusIndexOutOfRange);
                          }
                          // The integer carries the status, 0 for success, and the object carries
                          // the text. If the string cannot be made, the status is turned into -1
                          // after the exception is raised, so that it no longer reads as success.
                          Result r = int_result(0);
                          r.object = new_text(items->items[static_cast<std::size_t>(index)].text());
                          if (r.object == nullptr) {
                              raise_out_of_memory();
                              r.i32 = -1;
                          }
                          return r;
                      }};

const Impls items_set{{"DropDownItemCollection::btp_SqSetItem"}, [](const Call& call) {
                          auto items = self_items(call);
                          if (!items) return int_result(-1);
                          const int32_t index = call[0].i32;
                          if (index < 0 || static_cast<std::size_t>(index) >= items->items.size()) {
                              return int_result(c::kStatusIndexOutOfRange);
                          }
                          // The setter replaces an existing item and does not extend the list; the
                          // check above has already turned away an index equal to the size.
                          items->items[static_cast<std::size_t>(index)] = Element::of_text(text_of(call[1].str));
                          changed(*items);
                          return int_result(0);
                      }};

}  // namespace

Result insert_combo_box(const Call& call, std::vector<std::u16string> items) {
    FormPtr form = new_form(call, text_of(call[0].str));
    if (!form) return neutral(call);
    auto list = std::make_shared<Collection>(kItemsName);
    for (std::u16string& item : items) list->items.push_back(Element::of_text(std::move(item)));
    // This replaces the empty list from new_form. List and index must both be in the bag before
    // selected_item runs, since it reads them from there. With "S", "M", "L" and index 1 the field
    // is inserted showing "M"; with index 7 it gets an empty result and so no result run.
    form->bag().set("DropDownItems", Value::of_object(list));
    form->bag().set("DropDownSelectedIndex", Value::of_int(call[2].i32));
    return insert_form(call, kDropDown, form, selected_item(*form));
}

}  // namespace standin::interop::model
