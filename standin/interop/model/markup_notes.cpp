// Footnotes, content controls (structured document tags) with their list
// items and XML mapping, and custom XML parts.
//
// A footnote is an inline story of paragraphs that sits in a paragraph; the
// builder puts one with its text at the cursor. A content control from the
// builder is an inline composite node at the cursor; its tag, title and the
// other plain properties live in its bag, which the members of the tag and
// of the interface that a range's tag collection hands out share. Tag ids
// are unique within the process.

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "model/cursor.h"
#include "model/entries.h"
#include "model/items.h"
#include "model/markers.h"
#include "model/node_index.h"

namespace standin::interop::model {

namespace {

// The two values story_type() can give for a note. They also keep the automatic numbering apart,
// since get_ActualReferenceMark ranks a note by its story type, so footnotes and endnotes are each
// counted in their own sequence.
constexpr int32_t kStoryFootnotes = 2;
constexpr int32_t kStoryEndnotes = 3;
// The one FootnoteType value that makes a note an endnote. Any other value is treated as a
// footnote, because the constructor and InsertFootnote store the caller's number unchecked.
constexpr int32_t kFootnoteTypeEndnote = 1;
// The level given to tags the builder inserts and to range start marks. A tag made through its
// constructor takes its level from the caller instead.
constexpr int32_t kMarkupInline = 1;

// These names serve twice: as the type name a model object is constructed with, and as the
// expected type when an argument is converted with arg_as. A class and the members that accept it
// must therefore use the same constant.
constexpr const char* kFootnoteName = "Ardvel.Inkmere.Notes.Footnote";
constexpr const char* kSdtName = "Ardvel.Inkmere.Markup.StructuredDocumentTag";
constexpr const char* kSdtCollectionName = "Ardvel.Inkmere.Markup.StructuredDocumentTagCollection";
constexpr const char* kListItemName = "Ardvel.Inkmere.Markup.SdtListItem";
constexpr const char* kListItemsName = "Ardvel.Inkmere.Markup.SdtListItemCollection";
constexpr const char* kXmlMappingName = "Ardvel.Inkmere.Markup.XmlMapping";
constexpr const char* kXmlPartName = "Ardvel.Inkmere.Markup.CustomXmlPart";
constexpr const char* kXmlPartsName = "Ardvel.Inkmere.Markup.CustomXmlPartCollection";
constexpr const char* kSchemasName = "Ardvel.Inkmere.Markup.CustomXmlSchemaCollection";

// Reads the document that the node constructors take as their first argument. A null argument
// converts without failing and leaves doc empty, so it needs its own test and exception. On true,
// doc is set; on false the callers answer neutrally and create nothing.
bool document_arg(const Call& call, DocumentPtr& doc) {
    if (!arg_as<DocumentNode>(call[0], doc, kDocumentName)) return false;
    if (doc) return true;
    raise_null_argument("doc");
    return false;
}

// An entry argument: of the type named, or any object when the entry type is
// the plain object.
template <typename Item>
bool entry_arg(const Arg& arg, std::shared_ptr<Item>& out, const char* type_name) {
    // The choice is made at compile time, so for NetObject the type name is not used and callers
    // may pass nullptr. That is how the lists of plain objects accept entries of whatever type.
    if constexpr (std::is_same_v<Item, NetObject>) {
        return arg_object(arg, out);
    } else {
        return arg_as<Item>(arg, out, type_name);
    }
}

// The members the collections of this file share, over the entries `Entries`
// of the list `List` behind self; a call on another object answers neutrally.
template <typename List, auto Entries>
struct ListMembers {
    // Entries is a pointer to the vector member, so `(*list).*Entries` reaches the vector of
    // whichever list class the template was made for. The same code thus serves lists of objects
    // and the list of schema names.
    static Result count(const Call& call) {
        auto list = self_model<List>(call);
        return list ? int_result(static_cast<int32_t>(((*list).*Entries).size())) : neutral(call);
    }
    static Result item(const Call& call) {
        auto list = self_model<List>(call);
        return list ? item_result(*list, call[0].i32) : neutral(call);
    }
    // Empties the vector and touches nothing else. A list with more state tied to its entries
    // needs its own version, as SdtListItemCollection has for its selected item; the same goes for
    // remove_at.
    static Result clear(const Call& call) {
        if (auto list = self_model<List>(call)) ((*list).*Entries).clear();
        return void_result();
    }
    static Result remove_at(const Call& call) {
        if (auto list = self_model<List>(call)) erase_entry((*list).*Entries, call[0].i32, "index");
        return void_result();
    }
    // Add(value): a null value raises, naming the parameter.
    template <typename Item>
    static Result add(const Call& call, const char* type_name, const char* parameter) {
        // Two failures end here without a change: self is not a List, or the argument is not of
        // the entry type. A null argument passes that conversion with an empty pointer and is
        // caught by the next test. The entry is appended without looking for duplicates, and the
        // list shares ownership of it with the caller.
        auto list = self_model<List>(call);
        std::shared_ptr<Item> value;
        if (!list || !entry_arg(call[0], value, type_name)) return void_result();
        if (!value) raise_null_argument(parameter);
        else ((*list).*Entries).push_back(value);
        return void_result();
    }
    // btp_SqSetItem: 0 done, 2 for an index outside the list; a null value raises.
    template <typename Item>
    static Result set_item(const Call& call, const char* type_name) {
        // The outcome is a status number rather than a plain void result, because the caller has
        // to tell a bad index from a raised exception.
        Result r;
        r.kind = ResultKind::kI32;
        auto list = self_model<List>(call);
        std::shared_ptr<Item> value;
        if (!list || !entry_arg(call[1], value, type_name)) {
            r.i32 = -1;
            return r;
        }
        // The index is tested before the value, so a null value at a bad index gives the index
        // status and raises nothing. With three entries the valid indices are 0 to 2: index 3
        // fails because 3 >= 3, and -1 fails on the sign test before the cast to an unsigned type.
        auto& entries = (*list).*Entries;
        const int32_t i = call[0].i32;
        if (i < 0 || static_cast<std::size_t>(i) >= entries.size()) {
            r.i32 = c::kStatusIndexOutOfRange;
        } else if (!value) {
            // Here an exception is raised, and -1 tells the caller so; the old entry stays in
            // place.
            raise_null_argument("value");
            r.i32 = -1;
        } else {
            entries[static_cast<std::size_t>(i)] = value;
        }
        return r;
    }
};

// ---- footnotes ----------------------------------------------------------------------

class FootnoteNode : public StoryNode {
public:
    explicit FootnoteNode(const DocumentPtr& owner) : StoryNode(kFootnoteName, kNodeFootnote, owner) {}
    // Worked out from the bag at each call instead of being fixed at construction, so a change of
    // FootnoteType moves the note to the other story. Type 1 gives 3, type 0 gives 2.
    int32_t story_type() const override {
        return bag().get("FootnoteType").as_int() == kFootnoteTypeEndnote ? kStoryEndnotes : kStoryFootnotes;
    }
    bool is_inline() const override { return true; }
    // The copy belongs to the owner passed in, which may be a different document. Children are
    // cloned only when deep is set, so a shallow clone is a note without its paragraphs.
    NodePtr clone(bool deep, const DocumentPtr& owner) const override {
        auto copy = std::make_shared<FootnoteNode>(owner);
        copy_into(*copy);
        if (deep) clone_children(*copy, owner);
        return copy;
    }
};
using FootnotePtr = std::shared_ptr<FootnoteNode>;

// Shared by the constructor and InsertFootnote. The note starts as automatically numbered, has no
// paragraph and is not yet part of the document's tree; the document is only its owner.
// InsertFootnote switches IsAuto off when it gets a custom mark.
FootnotePtr new_footnote(const DocumentPtr& doc, int32_t type) {
    auto note = std::make_shared<FootnoteNode>(doc);
    note->bag().set("FootnoteType", Value::of_int(type));
    note->bag().set("IsAuto", Value::of_int(1));
    return note;
}

// Each Impls constant here ties one or more entry names to the function that answers them. The
// functions share a pattern: self_model finds the model object behind self, and when that is not
// of the expected class the call gets a neutral or void result and changes nothing.
const Impls footnote_ctor{{"Footnote::ctor_000_Footnote"}, [](const Call& call) {
                              DocumentPtr doc;
                              if (!document_arg(call, doc)) return neutral(call);
                              return handle_result(new_footnote(doc, call[1].i32));
                          }};

// InsertFootnote(type, text[, reference mark]): a footnote of one paragraph
// at the cursor.
Result insert_footnote(const Call& call) {
    // The note is built completely, with its paragraph and run, before it is linked in at the
    // cursor. A failure while building it therefore leaves the cursor's paragraph as it was.
    Cursor cursor;
    if (!builder_cursor(call, cursor)) return neutral(call);
    auto note = new_footnote(cursor.doc, call[0].i32);
    // Both overloads come here, so the count has to be checked before the third argument is read.
    // A null mark keeps the automatic number, while an empty but non-null mark counts as a custom
    // one and sets IsAuto to 0.
    if (call.count > 2 && !is_null(call[2].str)) {
        note->bag().set("ReferenceMark", Value::of_text(text_of(call[2].str)));
        note->bag().set("IsAuto", Value::of_int(0));
    }
    // The paragraph is made even when the text is empty; in that case it gets no run, and the note
    // still holds one paragraph.
    auto paragraph = std::make_shared<Paragraph>(cursor.doc);
    std::u16string text = text_of(call[1].str);
    // The emptiness test comes first and stops the expression, so neither the run nor the
    // insertion happens for empty text. The text is moved into the run and must not be used after
    // this line.
    if (!text.empty() && !insert_child(paragraph, std::make_shared<Run>(cursor.doc, std::move(text)), nullptr))
        return neutral(call);
    // The note goes to the cursor as the callbacks of making it left the cursor.
    if (!insert_child(note, paragraph, nullptr) ||
        !still_in(*cursor.paragraph, *cursor.doc, "paragraph at the builder's cursor") ||
        !still_child(cursor.before, *cursor.paragraph, "node at the builder's cursor") ||
        !insert_child(cursor.paragraph, note, cursor.before))
        return neutral(call);
    // Reached only when each step of the condition above succeeded. They run from left to right
    // and stop at the first failure: fill the note, confirm the cursor's paragraph is still in the
    // document, confirm the neighbouring node is still its child, then insert. A failed check
    // therefore leaves the note out of that paragraph.
    return handle_result(note);
}

// One function answers both overloads and tells them apart by the number of arguments.
const Impls insert_footnotes{{"DocumentBuilder::call_000_InsertFootnote", "DocumentBuilder::call_001_InsertFootnote"},
                             insert_footnote};

const Impls footnote_node_type{{"Footnote::get_NodeType"}, [](const Call& call) {
                                   return self_model<FootnoteNode>(call) ? int_result(kNodeFootnote) : neutral(call);
                               }};

// The index numbers the notes that are numbered automatically.
const Impls footnote_set_is_auto{{"Footnote::set_IsAuto"},
                                 [](const Call& call) { return set_indexed_property(call, "IsAuto"); }};

const Impls footnote_story_type{{"Footnote::get_StoryType"}, [](const Call& call) {
                                    auto note = self_model<FootnoteNode>(call);
                                    return note ? int_result(note->story_type()) : neutral(call);
                                }};

// The number of an automatic note among the automatic notes of its kind in
// its document; a custom mark as it was given.
const Impls footnote_actual_mark{
    {"Footnote::get_ActualReferenceMark"}, [](const Call& call) {
        auto note = self_model<FootnoteNode>(call);
        if (!note) return neutral(call);
        // A custom mark is returned straight from the bag, without a look at the index. Such a
        // note has no place in the automatic sequence.
        if (note->bag().get("IsAuto").as_int() == 0) return text_result(note->bag().get("ReferenceMark").text);
        // The 0 stays when the note can no longer reach a document, and the caller then gets the
        // text "0" instead of an error.
        std::size_t number = 0;
        if (DocumentPtr doc = note->document()) {
            // The rank is asked for within the note's own story type, so an endnote placed between
            // two footnotes does not move their numbers. It is computed at each call, because
            // inserting or removing an earlier note changes it.
            number = IndexedNodes(*doc, kNodeFootnote).rank_numbered(kByNumbering, note->story_type(), *note);
        }
        return text_result(utf16_of_ascii(std::to_string(number)));
    }};

// The footnote and endnote options of a document or a page setup, made on
// first use and kept in its bag; the plain values live in the options' bag.
Result note_options(const Call& call, const char* key, const char* type_name, int32_t position) {
    // Self is taken as a plain ModelObject because documents and page setups both come here, and
    // the only thing needed from them is the bag. Each owner keeps its own options object.
    auto owner = self_model<ModelObject>(call);
    if (!owner) return neutral(call);
    const Value* kept = owner->bag().find(key);
    // An entry that exists but holds no object is treated like a missing one. Once the object is
    // there, later calls return that same object, so settings a caller makes on it persist.
    if (kept == nullptr || !kept->object) {
        auto options = std::make_shared<ModelObject>(type_name);
        options->bag().set("Position", Value::of_int(position));
        options->bag().set("StartNumber", Value::of_int(1));
        owner->bag().set(key, Value::of_object(options));
        // The lookup is repeated because the earlier pointer is either null or refers to the value
        // that set() has just replaced.
        kept = owner->bag().find(key);
    }
    return handle_result(kept->object);
}

const Impls footnote_options{{"Document::get_FootnoteOptions", "PageSetup::get_FootnoteOptions"},
                             [](const Call& call) {
                                 return note_options(call, "FootnoteOptions", "Ardvel.Inkmere.Notes.FootnoteOptions",
                                                     1);  // FootnotePosition.BOTTOM_OF_PAGE
                             }};

const Impls endnote_options{{"Document::get_EndnoteOptions", "PageSetup::get_EndnoteOptions"}, [](const Call& call) {
                                return note_options(call, "EndnoteOptions", "Ardvel.Inkmere.Notes.EndnoteOptions",
                                                    3);  // EndnotePosition.END_OF_DOCUMENT
                            }};

// ---- list items and XML mapping -------------------------------------------------------

class ListItem : public ModelObject {
public:
    // Inside the parentheses display and value mean the parameters, not the members of the same
    // name, so the moves take from the arguments.
    ListItem(std::u16string display, std::u16string value)
        : ModelObject(kListItemName), display(std::move(display)), value(std::move(value)) {}
    // Both texts are const, so an item cannot change once made. That lets several lists, such as
    // those of a content control and its clone, hold the same item object.
    const std::u16string display;
    const std::u16string value;
};

// The drop-down entries of a content control together with the chosen one. The base class is given
// this class as its template parameter, and stored() is the read access to the vector.
class ListItems : public StoredItemList<ListItems> {
public:
    ListItems() : StoredItemList(kListItemsName) {}
    const auto& stored() const { return entries; }
    std::vector<ObjectPtr> entries;
    // A separate reference to the chosen item, null when there is none. It would keep a removed
    // item alive and still reported as selected, so RemoveAt and Clear have to reset it along with
    // the entry.
    ObjectPtr selected;
};

// Declared ahead because XmlMapping holds a pointer to a part and comes before that class. A
// shared_ptr member is allowed on an incomplete type; code that looks inside the part has to
// follow the full definition.
class XmlPart;

class XmlMapping : public ModelObject {
public:
    XmlMapping() : ModelObject(kXmlMappingName) {}
    // A null part means the tag is not mapped. SetMapping fills these three fields together and
    // Delete empties them together. The mapping shares ownership, so a part removed from its
    // collection stays alive while a mapping refers to it.
    std::shared_ptr<XmlPart> part;
    std::u16string xpath;
    std::u16string prefixes;
};

const Impls list_item_ctor{{"SdtListItem::ctor_000_SdtListItem"}, [](const Call& call) {
                               return handle_result(
                                   std::make_shared<ListItem>(text_of(call[0].str), text_of(call[1].str)));
                           }};

// One text is both the value and what the list shows.
const Impls list_item_ctor_value{{"SdtListItem::ctor_001_SdtListItem"}, [](const Call& call) {
                                     std::u16string value = text_of(call[0].str);
                                     return handle_result(std::make_shared<ListItem>(value, value));
                                 }};

const Impls list_item_display{{"SdtListItem::get_DisplayText"}, [](const Call& call) {
                                  auto item = self_model<ListItem>(call);
                                  return item ? text_result(item->display) : neutral(call);
                              }};

const Impls list_item_value{{"SdtListItem::get_Value"}, [](const Call& call) {
                                auto item = self_model<ListItem>(call);
                                return item ? text_result(item->value) : neutral(call);
                            }};

std::shared_ptr<ListItems> self_items(const Call& call) { return self_model<ListItems>(call); }
using ListItemMembers = ListMembers<ListItems, &ListItems::entries>;

const Impls list_items_add{{"SdtListItemCollection::call_000_Add"}, [](const Call& call) {
                               return ListItemMembers::add<ListItem>(call, kListItemName, "item");
                           }};

// The selected item goes with its entry.
const Impls list_items_remove_at{{"SdtListItemCollection::call_000_RemoveAt"}, [](const Call& call) {
                                     auto list = self_items(call);
                                     const int32_t i = call[0].i32;
                                     // The index must be checked before it is used as a subscript
                                     // and as an offset for erase. When entry_index refuses it,
                                     // the list and the selection both stay as they are.
                                     if (!list || !entry_index(list->entries, i, "index")) return void_result();
                                     // This has to happen before the erase, while the slot still
                                     // exists. The comparison is by object, not by text: with
                                     // entries A, B, C and B selected, removing index 1 clears the
                                     // selection, while removing index 0 keeps B selected although
                                     // it moves to index 0.
                                     if (list->selected == list->entries[static_cast<std::size_t>(i)])
                                         list->selected.reset();
                                     list->entries.erase(list->entries.begin() + i);
                                     return void_result();
                                 }};

const Impls list_items_clear{{"SdtListItemCollection::call_000_Clear"}, [](const Call& call) {
                                 if (auto list = self_items(call)) {
                                     list->entries.clear();
                                     list->selected.reset();
                                 }
                                 return void_result();
                             }};

// count and item take nothing but the call, so their addresses can be registered directly. Add and
// set_item also need the entry type and names, which is why those are wrapped in a small lambda.
const Impls list_items_count{{"SdtListItemCollection::get_Count"}, &ListItemMembers::count};
const Impls list_items_item{{"SdtListItemCollection::btp_SqGetItem"}, &ListItemMembers::item};

const Impls list_items_selected{{"SdtListItemCollection::get_SelectedValue"}, [](const Call& call) {
                                    auto list = self_items(call);
                                    return list ? handle_result(list->selected) : neutral(call);
                                }};

const Impls list_items_select{{"SdtListItemCollection::set_SelectedValue"}, [](const Call& call) {
                                  auto list = self_items(call);
                                  std::shared_ptr<ListItem> item;
                                  // An argument of another type fails the conversion and leaves
                                  // the old selection in place. A null argument converts to an
                                  // empty pointer and so clears the selection.
                                  if (list && arg_as<ListItem>(call[0], item, kListItemName)) list->selected = item;
                                  return void_result();
                              }};

// ---- custom XML parts -------------------------------------------------------------------

class Schemas : public ModelObject {
public:
    // A list of schema names held as plain text, not as objects. Counting, clearing and removing
    // by index can use ListMembers, but reading and replacing an entry deal with text and have
    // their own functions below.
    Schemas() : ModelObject(kSchemasName) {}
    std::vector<std::u16string> names;
};

class XmlPart : public ModelObject {
public:
    // The schema list is created with the part and its pointer is const, so it exists for the
    // part's whole life and get_Schemas can hand it out without a null check. Changes made through
    // that handle are changes to this part.
    XmlPart() : ModelObject(kXmlPartName), schemas(std::make_shared<Schemas>()) {}
    // Copies the properties one by one into a new part. The schema names are copied into the list
    // the new part already made, rather than sharing the list, so that editing the names of one
    // part does not show in the other.
    std::shared_ptr<XmlPart> copy() const {
        auto part = std::make_shared<XmlPart>();
        for (const auto& [name, value] : bag().values()) part->bag().set(name, value);
        part->schemas->names = schemas->names;
        return part;
    }
    const std::shared_ptr<Schemas> schemas;
};
using XmlPartPtr = std::shared_ptr<XmlPart>;

class XmlParts : public StoredItemList<XmlParts> {
public:
    XmlParts() : StoredItemList(kXmlPartsName) {}
    const auto& stored() const { return parts; }
    std::vector<XmlPartPtr> parts;
};

const Impls xml_part_ctor{{"CustomXmlPart::ctor_000_CustomXmlPart"},
                          [](const Call&) { return handle_result(std::make_shared<XmlPart>()); }};

const Impls xml_part_clone{{"CustomXmlPart::call_000_Clone"}, [](const Call& call) {
                               auto part = self_model<XmlPart>(call);
                               return part ? handle_result(part->copy()) : neutral(call);
                           }};

const Impls xml_part_schemas{{"CustomXmlPart::get_Schemas"}, [](const Call& call) {
                                 auto part = self_model<XmlPart>(call);
                                 return part ? handle_result(part->schemas) : neutral(call);
                             }};

// A checksum of the data's bytes (FNV-1a), which is all a caller compares.
const Impls xml_part_checksum{{"CustomXmlPart::get_DataChecksum"}, [](const Call& call) {
                                  auto part = self_model<XmlPart>(call);
                                  if (!part) return neutral(call);
                                  uint64_t h = 1469598103934665603ull;
                                  for (uint8_t b : part->bag().get("Data").bytes) h = (h ^ b) * 1099511628211ull;
                                  Result r;
                                  r.kind = ResultKind::kI64;
                                  // The shift leaves the top bit clear, so the conversion to a
                                  // signed 64-bit number cannot give a negative result.
                                  r.i64 = static_cast<int64_t>(h >> 1);
                                  return r;
                              }};

std::shared_ptr<XmlParts> self_parts(const Call& call) { return self_model<XmlParts>(call); }

const Impls xml_parts_ctor{{"CustomXmlPartCollection::ctor_000_CustomXmlPartCollection"},
                           [](const Call&) { return handle_result(std::make_shared<XmlParts>()); }};

using XmlPartMembers = ListMembers<XmlParts, &XmlParts::parts>;

const Impls xml_parts_add{{"CustomXmlPartCollection::call_000_Add"}, [](const Call& call) {
                              return XmlPartMembers::add<XmlPart>(call, kXmlPartName, "part");
                          }};

// Add(id, xml): a new part holding the XML text as UTF-8.
const Impls xml_parts_add_xml{{"CustomXmlPartCollection::call_001_Add"}, [](const Call& call) {
                                  auto parts = self_parts(call);
                                  if (!parts) return neutral(call);
                                  auto part = std::make_shared<XmlPart>();
                                  part->bag().set("Id", Value::of_text(text_of(call[0].str)));
                                  // A byte value is put together by hand: the kind has to be set
                                  // along with the bytes. The checksum reads this same "Data"
                                  // entry.
                                  Value data;
                                  data.kind = Value::Kind::kBytes;
                                  // The text arrives as UTF-16 and is stored as UTF-8, so the
                                  // number of bytes can differ from the number of characters: the
                                  // single unit U+00E9 becomes the two bytes C3 A9.
                                  const std::string xml = utf8_of(text_of(call[1].str));
                                  data.bytes.assign(xml.begin(), xml.end());
                                  part->bag().set("Data", std::move(data));
                                  // The collection and the caller's handle share one part, so
                                  // properties set through the returned handle are seen in the
                                  // collection as well. The id is not compared with those already
                                  // present.
                                  parts->parts.push_back(part);
                                  return handle_result(part);
                              }};

const Impls xml_parts_remove_at{{"CustomXmlPartCollection::call_000_RemoveAt"}, &XmlPartMembers::remove_at};
const Impls xml_parts_clear{{"CustomXmlPartCollection::call_000_Clear"}, &XmlPartMembers::clear};

const Impls xml_parts_get_by_id{{"CustomXmlPartCollection::call_000_GetById"}, [](const Call& call) {
                                    auto parts = self_parts(call);
                                    if (!parts) return neutral(call);
                                    const std::u16string id = text_of(call[0].str);
                                    // The parts are searched in list order and the first with an
                                    // exactly equal id wins, so a later part with the same id is
                                    // hidden behind it. With no match the result is a null handle
                                    // and not an exception.
                                    for (const XmlPartPtr& part : parts->parts) {
                                        if (part->bag().get("Id").text == id) return handle_result(part);
                                    }
                                    return handle_result(nullptr);
                                }};

const Impls xml_parts_clone{{"CustomXmlPartCollection::call_000_Clone"}, [](const Call& call) {
                                auto parts = self_parts(call);
                                if (!parts) return neutral(call);
                                auto copy = std::make_shared<XmlParts>();
                                // Each part is copied too, not just the list of pointers. Changing
                                // a property or a schema name in the clone leaves the original
                                // collection alone.
                                for (const XmlPartPtr& part : parts->parts) copy->parts.push_back(part->copy());
                                return handle_result(copy);
                            }};

const Impls xml_parts_count{{"CustomXmlPartCollection::get_Count"}, &XmlPartMembers::count};
const Impls xml_parts_item{{"CustomXmlPartCollection::btp_SqGetItem"}, &XmlPartMembers::item};
const Impls xml_parts_set_item{{"CustomXmlPartCollection::btp_SqSetItem"}, [](const Call& call) {
                                   return XmlPartMembers::set_item<XmlPart>(call, kXmlPartName);
                               }};

std::shared_ptr<Schemas> self_schemas(const Call& call) { return self_model<Schemas>(call); }

const Impls schemas_add{{"CustomXmlSchemaCollection::call_000_Add"}, [](const Call& call) {
                            // Names are appended as given and repeats are kept. IndexOf and Remove
                            // then see only the first of several equal names.
                            if (auto s = self_schemas(call)) s->names.push_back(text_of(call[0].str));
                            return void_result();
                        }};

// Gives the position of the first exactly equal name, case included, or -1 when there is none. For
// the names a, b, a the answer for "a" is 0.
int32_t index_of_name(const Schemas& s, const std::u16string& name) {
    auto at = std::find(s.names.begin(), s.names.end(), name);
    return at == s.names.end() ? -1 : static_cast<int32_t>(at - s.names.begin());
}

const Impls schemas_index_of{{"CustomXmlSchemaCollection::call_000_IndexOf"}, [](const Call& call) {
                                 auto s = self_schemas(call);
                                 return s ? int_result(index_of_name(*s, text_of(call[0].str))) : neutral(call);
                             }};

const Impls schemas_remove{{"CustomXmlSchemaCollection::call_000_Remove"}, [](const Call& call) {
                               auto s = self_schemas(call);
                               if (!s) return void_result();
                               const int32_t i = index_of_name(*s, text_of(call[0].str));
                               // Only the first match goes: removing "a" from a, b, a leaves b, a.
                               // A name that is not in the list is ignored, since -1 must not
                               // reach erase as an offset.
                               if (i >= 0) s->names.erase(s->names.begin() + i);
                               return void_result();
                           }};

using SchemaMembers = ListMembers<Schemas, &Schemas::names>;

const Impls schemas_remove_at{{"CustomXmlSchemaCollection::call_000_RemoveAt"}, &SchemaMembers::remove_at};
const Impls schemas_clear{{"CustomXmlSchemaCollection::call_000_Clear"}, &SchemaMembers::clear};

const Impls schemas_clone{{"CustomXmlSchemaCollection::call_000_Clone"}, [](const Call& call) {
                              auto s = self_schemas(call);
                              if (!s) return neutral(call);
                              auto copy = std::make_shared<Schemas>();
                              // The names are strings held by value, so this assignment alone
                              // makes the clone independent of the original.
                              copy->names = s->names;
                              return handle_result(copy);
                          }};

const Impls schemas_count{{"CustomXmlSchemaCollection::get_Count"}, &SchemaMembers::count};

const Impls schemas_item{{"CustomXmlSchemaCollection::btp_SqGetItem"}, [](const Call& call) {
                             Result r;
                             r.kind = ResultKind::kI32;
                             auto s = self_schemas(call);
                             const int32_t i = call[0].i32;
                             // The bounds are checked before the cast index is used; with two
                             // names only 0 and 1 pass. Beyond that the call answers with the
                             // status number and no object.
                             if (!s || i < 0 || static_cast<std::size_t>(i) >= s->names.size()) {
                                 r.i32 = c::kStatusIndexOutOfRange;
                                 return r;
                             }
                             // An entry is text, so the result carries a newly made text object
                             // instead of a handle to a model object. If it cannot be made, the
                             // status becomes -1.
                             r.object = new_text(s->names[static_cast<std::size_t>(i)]);
                             if (r.object == nullptr) r.i32 = -1;
                             return r;
                         }};

// A null text is kept as an empty name.
const Impls schemas_set_item{{"CustomXmlSchemaCollection::btp_SqSetItem"}, [](const Call& call) {
                                 Result r;
                                 r.kind = ResultKind::kI32;
                                 auto s = self_schemas(call);
                                 const int32_t i = call[0].i32;
                                 if (!s || i < 0 || static_cast<std::size_t>(i) >= s->names.size())
                                     r.i32 = c::kStatusIndexOutOfRange;
                                 else
                                     s->names[static_cast<std::size_t>(i)] = text_of(call[1].str);
                                 return r;
                             }};

// ---- the package's custom parts ----------------------------------------------------------

constexpr const char* kCustomPartName = "Ardvel.Inkmere.Markup.CustomPart";
constexpr const char* kCustomPartsName = "Ardvel.Inkmere.Markup.CustomPartCollection";

// The source may be whatever object was put in the collection, as Add takes plain objects. When it
// has no property bag the copy is an empty custom part. The copy is given the custom part type
// name whatever the source was.
ObjectPtr copy_of_part(const ObjectPtr& part) {
    auto copy = std::make_shared<ModelObject>(kCustomPartName);
    if (const PropertyBag* bag = properties_of(part)) {
        for (const auto& [name, value] : bag->values()) copy->bag().set(name, value);
    }
    return copy;
}

// Custom parts have no class of their own: they are plain model objects with the custom part type
// name, and their data lives in the bag. The vector therefore holds general object pointers.
class CustomParts : public StoredItemList<CustomParts> {
public:
    CustomParts() : StoredItemList(kCustomPartsName) {}
    const auto& stored() const { return parts; }
    std::vector<ObjectPtr> parts;
};

std::shared_ptr<CustomParts> self_custom_parts(const Call& call) { return self_model<CustomParts>(call); }

const Impls custom_part_ctor{{"CustomPart::ctor_000_CustomPart"},
                             [](const Call&) { return handle_result(std::make_shared<ModelObject>(kCustomPartName)); }};

const Impls custom_part_clone{{"CustomPart::call_000_Clone"}, [](const Call& call) {
                                  auto part = self_model<ModelObject>(call);
                                  return part ? handle_result(copy_of_part(part)) : neutral(call);
                              }};

const Impls custom_parts_ctor{{"CustomPartCollection::ctor_000_CustomPartCollection"},
                              [](const Call&) { return handle_result(std::make_shared<CustomParts>()); }};

using CustomPartMembers = ListMembers<CustomParts, &CustomParts::parts>;

const Impls custom_parts_add{{"CustomPartCollection::call_000_Add"}, [](const Call& call) {
                                 // With NetObject as the entry type the type name is not
                                 // consulted, so nullptr is enough. A null argument still raises,
                                 // naming "part".
                                 return CustomPartMembers::add<NetObject>(call, nullptr, "part");
                             }};

const Impls custom_parts_remove_at{{"CustomPartCollection::call_000_RemoveAt"}, &CustomPartMembers::remove_at};
const Impls custom_parts_clear{{"CustomPartCollection::call_000_Clear"}, &CustomPartMembers::clear};

const Impls custom_parts_clone{{"CustomPartCollection::call_000_Clone"}, [](const Call& call) {
                                   auto parts = self_custom_parts(call);
                                   if (!parts) return neutral(call);
                                   auto copy = std::make_shared<CustomParts>();
                                   // Each entry goes through copy_of_part, so the clone holds
                                   // separate objects; an entry without properties turns into an
                                   // empty custom part.
                                   for (const ObjectPtr& part : parts->parts) copy->parts.push_back(copy_of_part(part));
                                   return handle_result(copy);
                               }};

const Impls custom_parts_count{{"CustomPartCollection::get_Count"}, &CustomPartMembers::count};
const Impls custom_parts_item{{"CustomPartCollection::btp_SqGetItem"}, &CustomPartMembers::item};
const Impls custom_parts_set_item{{"CustomPartCollection::btp_SqSetItem"}, [](const Call& call) {
                                      return CustomPartMembers::set_item<NetObject>(call, nullptr);
                                  }};

// ---- custom XML properties of smart tags ------------------------------------------------

constexpr const char* kXmlPropertyName = "Ardvel.Inkmere.Markup.CustomXmlProperty";
constexpr const char* kXmlPropertiesName = "Ardvel.Inkmere.Markup.CustomXmlPropertyCollection";

// The named properties of a smart tag in the order they were added. Access by name is a search
// over the entries' bags, so nothing has to be kept in step when an entry is renamed or removed.
class XmlProperties : public StoredItemList<XmlProperties> {
public:
    XmlProperties() : StoredItemList(kXmlPropertiesName) {}
    const auto& stored() const { return entries; }
    // The index of the property of that name, -1 when there is none.
    int32_t index_of(const std::u16string& name) const {
        // Returns the first entry whose name is exactly equal. Entries without a property bag are
        // skipped, which is needed because Add accepts objects of whatever type.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const PropertyBag* bag = properties_of(entries[i]);
            if (bag != nullptr && bag->get("Name").text == name) return static_cast<int32_t>(i);
        }
        return -1;
    }
    std::vector<ObjectPtr> entries;
};

const Impls xml_property_ctor{{"CustomXmlProperty::ctor_000_CustomXmlProperty"}, [](const Call& call) {
                                  auto property = std::make_shared<ModelObject>(kXmlPropertyName);
                                  property->bag().set("Name", Value::of_text(text_of(call[0].str)));
                                  property->bag().set("Uri", Value::of_text(text_of(call[1].str)));
                                  property->bag().set("Value", Value::of_text(text_of(call[2].str)));
                                  return handle_result(property);
                              }};

// A smart tag's properties, made on first use and kept in its bag.
const Impls smart_tag_properties{{"SmartTag::get_Properties"}, [](const Call& call) {
                                     auto tag = self_model<ModelObject>(call);
                                     if (!tag) return neutral(call);
                                     // Works as note_options does: a missing entry, or one without
                                     // an object, is replaced by a new list, and the value is then
                                     // looked up again because the first pointer no longer serves.
                                     // Later calls return the same list, so properties added to it
                                     // stay with the tag.
                                     const Value* kept = tag->bag().find("Properties");
                                     if (kept == nullptr || !kept->object) {
                                         tag->bag().set("Properties",
                                                        Value::of_object(std::make_shared<XmlProperties>()));
                                         kept = tag->bag().find("Properties");
                                     }
                                     return handle_result(kept->object);
                                 }};

std::shared_ptr<XmlProperties> self_properties(const Call& call) { return self_model<XmlProperties>(call); }
using XmlPropertyMembers = ListMembers<XmlProperties, &XmlProperties::entries>;

const Impls xml_properties_by_name{{"CustomXmlPropertyCollection::call_000_GetByName"}, [](const Call& call) {
                                       auto list = self_properties(call);
                                       if (!list) return neutral(call);
                                       const int32_t i = list->index_of(text_of(call[0].str));
                                       // The -1 of a failed search must be caught before it is
                                       // used as a subscript; it becomes a null handle, without an
                                       // exception.
                                       return handle_result(i < 0 ? nullptr : list->entries[static_cast<std::size_t>(i)]);
                                   }};

const Impls xml_properties_add{{"CustomXmlPropertyCollection::call_000_Add"}, [](const Call& call) {
                                   return XmlPropertyMembers::add<NetObject>(call, nullptr, "property");
                               }};

const Impls xml_properties_contains{{"CustomXmlPropertyCollection::call_000_Contains"}, [](const Call& call) {
                                        auto list = self_properties(call);
                                        return list ? int_result(list->index_of(text_of(call[0].str)) >= 0 ? 1 : 0)
                                                    : neutral(call);
                                    }};

const Impls xml_properties_index{{"CustomXmlPropertyCollection::call_000_IndexOfKey"}, [](const Call& call) {
                                     auto list = self_properties(call);
                                     return list ? int_result(list->index_of(text_of(call[0].str))) : neutral(call);
                                 }};

const Impls xml_properties_remove{{"CustomXmlPropertyCollection::call_000_Remove"}, [](const Call& call) {
                                      if (auto list = self_properties(call)) {
                                          const int32_t i = list->index_of(text_of(call[0].str));
                                          // Removes the first property of that name only; with no
                                          // match the list stays unchanged.
                                          if (i >= 0) list->entries.erase(list->entries.begin() + i);
                                      }
                                      return void_result();
                                  }};

const Impls xml_properties_remove_at{{"CustomXmlPropertyCollection::call_000_RemoveAt"},
                                     &XmlPropertyMembers::remove_at};
const Impls xml_properties_clear{{"CustomXmlPropertyCollection::call_000_Clear"}, &XmlPropertyMembers::clear};
const Impls xml_properties_count{{"CustomXmlPropertyCollection::get_Count"}, &XmlPropertyMembers::count};
const Impls xml_properties_item{{"CustomXmlPropertyCollection::btp_SqGetItem"}, &XmlPropertyMembers::item};

// ---- content controls -----------------------------------------------------------------

class SdtNode : public CompositeNode {
public:
    // The item list and the XML mapping are made with the node and their pointers are const, so
    // both exist as long as the node does. The getters below hand them out without a null check,
    // and an unmapped tag still has a mapping object, just an empty one.
    explicit SdtNode(const DocumentPtr& owner)
        : CompositeNode(kSdtName, kNodeSdt, owner),
          list(std::make_shared<ListItems>()),
          mapping(std::make_shared<XmlMapping>()) {}
    // Runs when inline, paragraphs and tables when a block.
    bool accepts(const Node& child) const override {
        // The decision rests on the child's node type alone; the tag's own Level is not consulted.
        const int32_t type = child.node_type();
        return type == kNodeRun || type == kNodeParagraph || type == 5;
    }
    NodePtr clone(bool deep, const DocumentPtr& owner) const override {
        auto copy = std::make_shared<SdtNode>(owner);
        copy_into(*copy);
        // The new node has already made its own list, so only the entries are copied into it. Both
        // lists then refer to the same item objects, which cannot change, while adding or removing
        // an entry in one list does not affect the other.
        copy->list->entries = list->entries;
        if (deep) clone_children(*copy, owner);
        return copy;
    }
    const std::shared_ptr<ListItems> list;
    const std::shared_ptr<XmlMapping> mapping;
};
using SdtPtr = std::shared_ptr<SdtNode>;

// One counter serves content controls and range start marks of all documents. It is atomic, so two
// threads creating tags at once draw different numbers; the first tag gets 4096 and the next 4097.
std::atomic<int64_t> next_sdt_id{0x1000};

// Used by the constructor and by the builder. The tag takes its id here and belongs to the
// document as its owner, but it has no parent until somebody inserts it.
SdtPtr new_sdt(const DocumentPtr& doc, int32_t type, int32_t level) {
    auto sdt = std::make_shared<SdtNode>(doc);
    sdt->bag().set("Id", Value::of_int(next_sdt_id++));
    sdt->bag().set("SdtType", Value::of_int(type));
    sdt->bag().set("Level", Value::of_int(level));
    return sdt;
}

const Impls sdt_ctor{{"StructuredDocumentTag::ctor_000_StructuredDocumentTag"}, [](const Call& call) {
                         DocumentPtr doc;
                         if (!document_arg(call, doc)) return neutral(call);
                         return handle_result(new_sdt(doc, call[1].i32, call[2].i32));
                     }};

const Impls insert_sdt{{"DocumentBuilder::call_000_InsertStructuredDocumentTag"}, [](const Call& call) {
                           Cursor cursor;
                           if (!builder_cursor(call, cursor)) return neutral(call);
                           auto sdt = new_sdt(cursor.doc, call[0].i32, kMarkupInline);
                           // The cursor is used right after it was read, with only the creation of
                           // an empty tag in between. InsertFootnote, which inserts other nodes
                           // first, has to check its cursor again.
                           if (!insert_child(cursor.paragraph, sdt, cursor.before)) return neutral(call);
                           return handle_result(sdt);
                       }};

const Impls sdt_node_type{{"StructuredDocumentTag::get_NodeType"}, [](const Call& call) {
                              return self_model<SdtNode>(call) ? int_result(kNodeSdt) : neutral(call);
                          }};

const Impls sdt_list_items{{"StructuredDocumentTag::get_ListItems"}, [](const Call& call) {
                               auto sdt = self_model<SdtNode>(call);
                               return sdt ? handle_result(sdt->list) : neutral(call);
                           }};

// The class and the interface names share one function because the object behind self is the same
// SdtNode in both cases.
const Impls sdt_xml_mapping{{"StructuredDocumentTag::get_XmlMapping", "IStructuredDocumentTag::get_XmlMapping"},
                            [](const Call& call) {
                                auto sdt = self_model<SdtNode>(call);
                                return sdt ? handle_result(sdt->mapping) : neutral(call);
                            }};

const Impls sdt_node{{"IStructuredDocumentTag::get_Node"}, [](const Call& call) {
                         // The tag is itself the node the interface refers to, so the answer is a
                         // handle to self.
                         auto sdt = self_model<SdtNode>(call);
                         return sdt ? handle_result(sdt) : neutral(call);
                     }};

const Impls sdt_child_nodes_hint{{"IStructuredDocumentTag::get_IsMultiSection"}, [](const Call& call) {
                                     return self_model<SdtNode>(call) ? int_result(0) : neutral(call);
                                 }};

const Impls mapping_set{{"XmlMapping::call_000_SetMapping"}, [](const Call& call) {
                            auto mapping = self_model<XmlMapping>(call);
                            XmlPartPtr part;
                            if (!mapping || !arg_as<XmlPart>(call[0], part, kXmlPartName)) return neutral(call);
                            // Without a part or an XPath the answer is 0, and since this test
                            // comes before the assignments an existing mapping survives a refused
                            // call. An empty but non-null XPath is accepted; the expression is
                            // stored as text and not evaluated.
                            if (!part || is_null(call[1].str)) return int_result(0);
                            mapping->part = part;
                            mapping->xpath = text_of(call[1].str);
                            mapping->prefixes = text_of(call[2].str);
                            return int_result(1);
                        }};

const Impls mapping_delete{{"XmlMapping::call_000_Delete"}, [](const Call& call) {
                               // All three fields are emptied together, so afterwards IsMapped
                               // answers 0 and the store item id is an empty text. The part itself
                               // is only released by this mapping and stays in whatever collection
                               // holds it.
                               if (auto mapping = self_model<XmlMapping>(call)) {
                                   mapping->part.reset();
                                   mapping->xpath.clear();
                                   mapping->prefixes.clear();
                               }
                               return void_result();
                           }};

const Impls mapping_prefixes{{"XmlMapping::get_PrefixMappings"}, [](const Call& call) {
                                 auto mapping = self_model<XmlMapping>(call);
                                 return mapping ? text_result(mapping->prefixes) : neutral(call);
                             }};

const Impls mapping_xpath{{"XmlMapping::get_XPath"}, [](const Call& call) {
                              auto mapping = self_model<XmlMapping>(call);
                              return mapping ? text_result(mapping->xpath) : neutral(call);
                          }};

const Impls mapping_part{{"XmlMapping::get_CustomXmlPart"}, [](const Call& call) {
                             auto mapping = self_model<XmlMapping>(call);
                             return mapping ? handle_result(mapping->part) : neutral(call);
                         }};

const Impls mapping_is_mapped{{"XmlMapping::get_IsMapped"}, [](const Call& call) {
                                  auto mapping = self_model<XmlMapping>(call);
                                  // The part alone decides this; the XPath is not looked at, which
                                  // holds because SetMapping sets both or neither.
                                  return mapping ? int_result(mapping->part ? 1 : 0) : neutral(call);
                              }};

const Impls mapping_store_item{{"XmlMapping::get_StoreItemId"}, [](const Call& call) {
                                   auto mapping = self_model<XmlMapping>(call);
                                   if (!mapping) return neutral(call);
                                   // The id is read from the part at each call and not stored in
                                   // the mapping, so a later change of the part's Id shows here.
                                   // An unmapped tag gives an empty text.
                                   return text_result(mapping->part ? mapping->part->bag().get("Id").text
                                                                    : std::u16string());
                               }};

// The marks of a tag whose start and end are separate nodes.
const Impls range_start_ctor{
    {"StructuredDocumentTagRangeStart::ctor_000_StructuredDocumentTagRangeStart"}, [](const Call& call) {
        DocumentPtr doc;
        if (!document_arg(call, doc)) return neutral(call);
        // A marker node with an empty name: this mark is identified by the Id in its bag. The
        // number 29 is what get_NodeType later reports for it.
        auto mark = std::make_shared<MarkerNode>("Ardvel.Inkmere.Markup.StructuredDocumentTagRangeStart", 29, doc, u"");
        // Drawn from the same counter as whole content controls, so a start mark and a tag do not
        // get the same number from it.
        mark->bag().set("Id", Value::of_int(next_sdt_id++));
        mark->bag().set("SdtType", Value::of_int(call[1].i32));
        mark->bag().set("Level", Value::of_int(kMarkupInline));
        return handle_result(mark);
    }};

const Impls range_end_ctor{
    {"StructuredDocumentTagRangeEnd::ctor_000_StructuredDocumentTagRangeEnd"}, [](const Call& call) {
        DocumentPtr doc;
        if (!document_arg(call, doc)) return neutral(call);
        auto mark = std::make_shared<MarkerNode>("Ardvel.Inkmere.Markup.StructuredDocumentTagRangeEnd", 30, doc, u"");
        // The end mark takes its id from the caller rather than from the counter, which lets it
        // carry the id of its start mark.
        mark->bag().set("Id", Value::of_int(call[1].i32));
        return handle_result(mark);
    }};

const Impls range_mark_node_type{
    {"StructuredDocumentTagRangeStart::get_NodeType", "StructuredDocumentTagRangeEnd::get_NodeType"},
    [](const Call& call) {
        // One function serves both marks because the type is read from the node: 29 for a start
        // and 30 for an end.
        auto n = self_model<Node>(call);
        return n ? int_result(n->node_type()) : neutral(call);
    }};

// ---- the tags of a range ------------------------------------------------------------------

// The content controls of a range's node, found through the document's index.
class SdtList : public ItemList {
public:
    // The list keeps a shared reference to the root, so the range's node stays alive while a
    // caller still holds the collection.
    explicit SdtList(NodePtr root) : ItemList(kSdtCollectionName), root_(std::move(root)) {}
    // The index view is made anew for each call and not stored, and the list keeps no copy of the
    // tags. Count, lookups and removal all go through here.
    IndexedNodes tags() const { return IndexedNodes(*root_, kNodeSdt); }
    std::vector<ObjectPtr> items() const override {
        // Collects all the tags into a vector for callers that iterate. Since this is a copy,
        // removing a tag during the iteration does not disturb the vector being walked.
        const auto all = tags().all();
        return {all.begin(), all.end()};
    }

private:
    NodePtr root_;
};

const Impls range_sdts{{"Range::get_StructuredDocumentTags"}, [](const Call& call) {
                           auto range = self_model<RangeObject>(call);
                           return range ? handle_result(std::make_shared<SdtList>(range->node)) : neutral(call);
                       }};

// A tag of the list as an interface reference: a new handle, null for none.
Result tag_ref(const ObjectPtr& tag) {
    Result r;
    r.kind = ResultKind::kOutRef;
    // A null value has two meanings here. With no tag it is the ordinary answer "not found" and
    // nothing is raised; with a tag it means the handle could not be made, and the next line
    // raises for that.
    r.ref = ObjectRef{c::kRefHandle, tag ? new_handle(tag) : nullptr};
    if (tag && r.ref.value == nullptr) raise_out_of_memory();
    return r;
}

// The first tag of the list found by `find`, as an interface reference.
template <typename Find>
Result find_tag(const Call& call, Find find) {
    // The search function runs only when self really is a tag list. It has finished by the time
    // find_tag returns, so the callers may let it refer to their local variables.
    auto list = self_model<SdtList>(call);
    return list ? tag_ref(find(list->tags())) : neutral(call);
}

const Impls sdts_by_id{{"StructuredDocumentTagCollection::call_000_GetById"}, [](const Call& call) {
                           // The id arrives as a 32-bit number and is widened here, matching the
                           // 64-bit counter that ids are drawn from.
                           const int64_t id = call[0].i32;
                           return find_tag(call, [id](const IndexedNodes& tags) { return tags.first_numbered(kById, id); });
                       }};

const Impls sdts_by_title{{"StructuredDocumentTagCollection::call_000_GetByTitle"}, [](const Call& call) {
                              const std::u16string title = text_of(call[0].str);
                              return find_tag(call,
                                              [&](const IndexedNodes& tags) { return tags.first_named(title, kByTitle); });
                          }};

const Impls sdts_by_tag{{"StructuredDocumentTagCollection::call_000_GetByTag"}, [](const Call& call) {
                            const std::u16string tag = text_of(call[0].str);
                            return find_tag(call, [&](const IndexedNodes& tags) { return tags.first_named(tag, kByTag); });
                        }};

const Impls sdts_count{{"StructuredDocumentTagCollection::get_Count"}, [](const Call& call) {
                           auto list = self_model<SdtList>(call);
                           return list ? int_result(static_cast<int32_t>(list->tags().size())) : neutral(call);
                       }};

const Impls sdts_item{{"StructuredDocumentTagCollection::btp_SqGetItem"}, [](const Call& call) {
                          Result r;
                          r.kind = ResultKind::kI32;
                          auto list = self_model<SdtList>(call);
                          if (!list) {
                              r.i32 = -1;
                              return r;
                          }
                          const int32_t i = call[0].i32;
                          // A negative index is turned away before the cast, which would make it a
                          // huge position. A position past the end gives a null tag, so one test
                          // below covers both cases.
                          NodePtr tag = i < 0 ? nullptr : list->tags().at(static_cast<std::size_t>(i));
                          if (!tag) {
                              r.i32 = c::kStatusIndexOutOfRange;
                              return r;
                          }
                          // Only the reference is taken over from tag_ref. The result keeps its
                          // own kind, so the status number and the tag go back together.
                          r.ref = tag_ref(tag).ref;
                          // The tag is known to exist at this point, so a null reference can only
                          // mean that its handle could not be made, and tag_ref has already raised
                          // for that.
                          if (r.ref.value == nullptr) r.i32 = -1;
                          return r;
                      }};

// The cast is unchecked, so callers may pass only nodes that are content controls; both callers
// take theirs from the index of that node type. A tag without a parent is left alone. The tag goes
// with its content, as its children stay attached to it.
void remove_tag(const ObjectPtr& tag) {
    auto node = std::static_pointer_cast<SdtNode>(tag);
    if (CompositePtr parent = node->parent()) remove_child(parent, node);
}

const Impls sdts_remove{{"StructuredDocumentTagCollection::call_000_Remove"}, [](const Call& call) {
                            if (auto list = self_model<SdtList>(call)) {
                                // The pointer from the lookup keeps the tag alive while it is
                                // being unlinked. An id that is not found is ignored without an
                                // exception.
                                if (NodePtr tag = list->tags().first_numbered(kById, call[0].i32)) remove_tag(tag);
                            }
                            return void_result();
                        }};

const Impls sdts_remove_at{{"StructuredDocumentTagCollection::call_000_RemoveAt"}, [](const Call& call) {
                               if (auto list = self_model<SdtList>(call)) {
                                   // The same view gives the size for the check and the tag for
                                   // the removal, so the index is tested against the sequence it
                                   // is then used on. If entry_index refuses it, nothing is
                                   // removed.
                                   const IndexedNodes tags = list->tags();
                                   const int32_t i = call[0].i32;
                                   if (entry_index(tags.size(), i, "index")) remove_tag(tags.at(static_cast<std::size_t>(i)));
                               }
                               return void_result();
                           }};

// The index finds content controls by their tag and title.
const Impls sdt_set_tag{{"StructuredDocumentTag::set_Tag", "IStructuredDocumentTag::set_Tag"},
                        [](const Call& call) { return set_indexed_property(call, "Tag"); }};
const Impls sdt_set_title{{"StructuredDocumentTag::set_Title", "IStructuredDocumentTag::set_Title"},
                          [](const Call& call) { return set_indexed_property(call, "Title"); }};

}  // namespace

}  // namespace standin::interop::model
