// Document properties: a document's built-in and custom properties, made on
// first read. A property keeps its name, its value as the variant it was
// given (a text, number, boolean, date and time, byte string or any other
// Python value) and the kind of that value; the collections iterate through
// the generic enumerable of their elements. The built-in collection holds
// one property per built-in name, which its typed members read and write.
// A cloned document gets copies of its own on first read.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "collections.h"
#include "inkmere/contract/static_callbacks.h"
#include "lent_access.h"
#include "model/entries.h"
#include "model/formatting.h"
#include "model/images.h"
#include "model/items.h"
#include "model/model.h"
#include "model/named_list.h"

namespace standin::interop::model {
namespace {

constexpr const char* kPropertyName = "Ardvel.Inkmere.Properties.DocumentProperty";
constexpr const char* kBuiltInName = "Ardvel.Inkmere.Properties.BuiltInDocumentProperties";
constexpr const char* kCustomName = "Ardvel.Inkmere.Properties.CustomDocumentProperties";

// PropertyType
constexpr int32_t kBoolean = 0;
// These numbers are what get_Type returns, so they are fixed values, not free to renumber. A
// property's type is kept apart from its value and steers conversions, such as whether an int
// argument becomes a boolean.
constexpr int32_t kDateTime = 1;
constexpr int32_t kDouble = 2;
constexpr int32_t kNumber = 3;
constexpr int32_t kString = 4;
constexpr int32_t kStringArray = 5;
constexpr int32_t kObjectArray = 6;
constexpr int32_t kByteArray = 7;
constexpr int32_t kOther = 8;

// Stores the pointer as it is and takes no reference here; the callers hand in what
// Element::to_python returns, so the reference passes on with the result.
Result object_result(PyObject* object) {
    Result r;
    r.kind = ResultKind::kObject;
    r.object = object;
    return r;
}

// One property, shared by its list and by the results that hand it out. Adding a custom property
// of an existing name changes this object in place, so a holder from before sees the new value; a
// removal takes it out of the list but leaves the object usable to whoever still holds it.
class PropertyObject : public ModelObject {
public:
    PropertyObject(std::u16string name, int32_t type, Element value)
        : ModelObject(kPropertyName), name(std::move(name)), type(type), value(std::move(value)) {}
    std::u16string name;
    // One of the PropertyType numbers. It can disagree with what the value holds: a built-in date
    // starts as kDateTime with an empty element, so readers check the element's kind as well.
    int32_t type;
    Element value;
    // Set only by AddLinkToContent, together with linked; a later Add of the same name clears
    // both.
    std::u16string link_source;
    bool linked = false;
};
using PropertyPtr = std::shared_ptr<PropertyObject>;

// Tells NamedList which text is the key of an element. It dereferences the pointer unchecked, so a
// null property must not be put in the list, and the reference it returns is good only while the
// property lives.
struct PropertyName {
    const std::u16string& operator()(const PropertyPtr& p) const noexcept { return p->name; }
};

// The properties by name (without regard to ASCII case), in the order they
// were added.
class PropertyList : public ItemList, public Part {
public:
    using ItemList::ItemList;
    // Makes new property objects rather than sharing the pointers, so that setting a value in the
    // cloned document leaves the source's property alone. The constructor does not take the link
    // fields, so they are copied one by one; a field added to PropertyObject needs a line here
    // too.
    std::shared_ptr<Part> copy_part() const override {
        auto copy = std::make_shared<PropertyList>(type_name());
        properties.for_each([&](const PropertyPtr& p) {
            auto item = std::make_shared<PropertyObject>(p->name, p->type, p->value);
            item->link_source = p->link_source;
            item->linked = p->linked;
            copy->properties.push_back(std::move(item));
        });
        return copy;
    }
    // A snapshot: the vector holds its own shared pointers, so a caller can go through it while
    // properties are added to or removed from the list.
    std::vector<ObjectPtr> items() const override {
        std::vector<ObjectPtr> out;
        out.reserve(properties.size());
        properties.for_each([&](const PropertyPtr& p) { out.push_back(p); });
        return out;
    }
    std::size_t size() const override { return properties.size(); }
    // An index past the end gives null without raising; raising is left to the caller.
    ObjectPtr item(std::size_t index) const override {
        return index < properties.size() ? properties[index] : nullptr;
    }
    // Returns a copy of the shared pointer instead of the list's own slot, so the property stays
    // valid for the caller even if the list then changes. Null means that no property has the
    // name.
    PropertyPtr find(std::u16string_view name) const {
        const PropertyPtr* p = properties.find(name);
        return p != nullptr ? *p : nullptr;
    }
    NamedList<PropertyPtr, PropertyName> properties;
};

struct BuiltIn {
    const char* name;
    int32_t type;
};
// The order here is the order of the collection, so index 0 is Author and index 1 is Bytes. Each
// name must equal the typed member's name without its get_ or set_ prefix, because built_in_of
// finds the property by that text; a misspelt row would make its members act as if the property
// were absent.
constexpr BuiltIn kBuiltIns[] = {
    {"Author", kString},
    {"Bytes", kNumber},
    {"Characters", kNumber},
    {"CharactersWithSpaces", kNumber},
    {"Comments", kString},
    {"Category", kString},
    {"Company", kString},
    {"CreatedTime", kDateTime},
    {"HyperlinkBase", kString},
    {"Keywords", kString},
    {"LastPrinted", kDateTime},
    {"LastSavedBy", kString},
    {"LastSavedTime", kDateTime},
    {"Lines", kNumber},
    {"LinksUpToDate", kBoolean},
    {"ScaleCrop", kBoolean},
    {"SharedDocument", kBoolean},
    {"HyperlinksChanged", kBoolean},
    {"Manager", kString},
    {"NameOfApplication", kString},
    {"Pages", kNumber},
    {"Paragraphs", kNumber},
    {"RevisionNumber", kNumber},
    {"Security", kNumber},
    {"Subject", kString},
    {"Template", kString},
    {"Thumbnail", kByteArray},
    {"Title", kString},
    {"TotalEditingTime", kNumber},
    {"ContentType", kString},
    {"ContentStatus", kString},
    {"Version", kNumber},
    {"Words", kNumber},
    {"HeadingPairs", kObjectArray},
    {"TitlesOfParts", kStringArray},
};

// The value before anything is set. Texts, numbers, booleans and byte strings start as an empty or
// zero value of their kind; dates and the two array types fall to the default and start with no
// value, which ToDateTime reports as a cast error and the array getters return as a null handle.
Element default_of(int32_t type) {
    switch (type) {
        case kString: return Element::of_text(u"");
        case kNumber: return Element::of_int(0);
        case kBoolean: return Element::of_bool(false);
        case kByteArray: return Element::of_bytes(nullptr, 0);
        default: return Element();
    }
}

// The factory that list_of gives to part_of. It appends without looking for an equal name, so the
// table itself must hold each name once.
std::shared_ptr<PropertyList> new_built_ins() {
    auto list = std::make_shared<PropertyList>(kBuiltInName);
    for (const BuiltIn& b : kBuiltIns)
        list->properties.push_back(std::make_shared<PropertyObject>(utf16_of_ascii(b.name), b.type, default_of(b.type)));
    return list;
}

// Both collections are parts of the same bag, so the two keys must stay different from each other.
constexpr const char* kBuiltInKey = "~BuiltInDocumentProperties";
constexpr const char* kCustomKey = "~CustomDocumentProperties";

// The document's collection, a part of its bag.
std::shared_ptr<PropertyList> list_of(PropertyBag& bag, bool built_in) {
    // Typed access, the collection members and UpdateThumbnail all end at the same list, because
    // each document's list is found in its bag under this key. The factory makes it when it is not
    // there yet, so UpdateThumbnail works on a document whose properties were not read before.
    if (built_in) return part_of<PropertyList>(bag, kBuiltInKey, new_built_ins);
    return part_of<PropertyList>(bag, kCustomKey, [] { return std::make_shared<PropertyList>(kCustomName); });
}

// The bag comes from the calling object, so one body serves both document classes; an object
// without a bag gives the member's neutral result.
Result document_list(const Call& call, bool built_in) {
    ObjectPtr self = self_object(call.self);
    PropertyBag* bag = self ? properties_of(self) : nullptr;
    return bag != nullptr ? handle_result(list_of(*bag, built_in)) : neutral(call);
}

const Impls document_built_ins{
    {"Document::get_BuiltInDocumentProperties", "PlainTextDocument::get_BuiltInDocumentProperties"},
    [](const Call& call) { return document_list(call, true); }};
const Impls document_customs{
    {"Document::get_CustomDocumentProperties", "PlainTextDocument::get_CustomDocumentProperties"},
    [](const Call& call) { return document_list(call, false); }};

// A Python datetime of a .NET DateTime word, kept as the element; none
// when the boxing failed (the Python error pending).
bool datetime_element(const Call& call, int64_t ticks, Element& out) {
    // The calling member is a setter or an Add, whose own result is not a datetime. A copy of its
    // description is changed to return one, so that value_result boxes the ticks as it would for a
    // getter; the original description stays untouched.
    MemberInfo info = call.member;
    info.result = ResultKind::kObject;
    info.result_type = "datetime";
    Result boxed = value_result(info, Value::of_int(ticks));
    if (boxed.object == nullptr) return false;
    out = Element::of_python(boxed.object);
    // The element is expected to hold a reference of its own, so the one that came with the boxed
    // result is given back here. Without this each stored date would keep one reference too many,
    // and releasing before the element is made could free the object.
    release(boxed.object);
    return true;
}

// The value of one argument as the property's element; false with an error.
bool element_of_arg(const Call& call, const Arg& arg, int32_t type, Element& out) {
    // The argument's kind picks the element; the property's type is consulted for ints alone. Of
    // the cases here, only the date can fail, and then out is left as it was.
    switch (arg.kind) {
        case ArgKind::kStr:
            // A null text becomes an empty element, not the text "", so a property set to null can
            // be told from one set to an empty string.
            out = is_null(arg.str) ? Element() : Element::of_text(text_of(arg.str));
            return true;
        case ArgKind::kI32:
            // Booleans and ints both arrive as a 32-bit int, and only the type tells them apart: 1
            // becomes true for kBoolean and the number 1 for kNumber.
            out = type == kBoolean ? Element::of_bool(arg.i32 != 0) : Element::of_int(arg.i32);
            return true;
        case ArgKind::kF64:
            out = Element::of_real(arg.f64);
            return true;
        // A 64-bit argument is read as date ticks, not as a large number, so a member with a plain
        // 64-bit parameter could not use this function as it stands.
        case ArgKind::kI64:
            return datetime_element(call, arg.i64, out);
        case ArgKind::kBytes:
            out = arg.bytes == nullptr || arg.bytes->data == nullptr
                      ? Element()
                      : Element::of_bytes(arg.bytes->data, static_cast<std::size_t>(arg.bytes->length));
            return true;
        default:
            out = Element();
            return true;
    }
}

// The kind of a value that convert_variant tagged.
int32_t type_of_variant(const ObjectRef& ref) {
    switch (ref.kind) {
        case c::kVariantStr: return kString;
        case c::kVariantBytes: return kByteArray;
        case c::kVariantBool: return kBoolean;
        case c::kVariantInt: return kNumber;
        case c::kVariantFloat:
        case c::kVariantDecimal:
        case c::kVariantDecimalTuple: return kDouble;
        case c::kVariantDateTime:
        case c::kVariantDate: return kDateTime;
        case c::kVariantList:
        case c::kVariantTuple: return kObjectArray;
        // With no more exact tag, None is reported as a string and a value of some other Python
        // class as kOther.
        default: return ref.value == nullptr ? kString : kOther;
    }
}

// ---- built-in properties by name ------------------------------------------------------------------------

PropertyPtr built_in_of(const Call& call) {
    auto list = self_model<PropertyList>(call);
    if (!list) return nullptr;
    // Cuts the four characters of "get_" or "set_": get_Author looks up "Author". The names
    // registered below are all longer than that; substr would throw on a shorter one.
    const std::string_view name = std::string_view(call.member.name).substr(4);
    // Null also when the property was taken out of the collection by Remove, RemoveAt or Clear.
    // The getters then give the neutral result and the setters change nothing; neither puts the
    // property back.
    return list->find(utf16_of_ascii(name));
}

Result typed_result(const Call& call, const PropertyObject& p) {
    const Element& v = p.value;
    // What the member declares to return decides the conversion, not the property's type, because
    // set_Value may have stored a value of another kind under a built-in name.
    switch (call.member.result) {
        case ResultKind::kObject: return object_result(v.to_python());
        case ResultKind::kI32:
            // The cast cuts the fraction off, so 3.7 reads as 3 here, while ToInt on the same
            // property rounds it to 4.
            if (v.kind() == Element::Kind::kFloat) return int_result(static_cast<int32_t>(v.real()));
            return int_result(static_cast<int32_t>(v.integer()));
        // An element that holds no object, such as an array property that was not set, gives a
        // null handle.
        case ResultKind::kHandle: return handle_result(v.kind() == Element::Kind::kObject ? v.object() : nullptr);
        default: return neutral(call);
    }
}

// ---- the two array properties ---------------------------------------------------------------------------------

// The strings of a lent list (kind 2) or sequence (kind 3) into the array,
// read during the call; false with the accessor's error pending.
bool read_strings(const ObjectRef& ref, Collection& array) {
    // A view of negative length carries no text and is kept as an empty element, so that the
    // strings after it keep their positions. On failure the array may hold the strings read so
    // far, and the caller must drop it.
    return for_each_lent_string(ref, [&](const c::PyStrView& view) {
        array.items.push_back(view.length < 0 ? Element() : Element::of_text(utf16_of(view)));
    });
}

// An array property keeps an array of its own: a copy of a bound array, or
// the strings of a lent container (the heading pairs take bound arrays only
// here); null for None.
const Impls built_in_array_setters{
    {"BuiltInDocumentProperties::set_HeadingPairs", "BuiltInDocumentProperties::set_TitlesOfParts"},
    [](const Call& call) {
        PropertyPtr p = built_in_of(call);
        const ObjectRef* ref = call[0].ref;
        // No reference record at all leaves the property as it is; a record whose value is null
        // clears it. The two cases must stay apart.
        if (!p || ref == nullptr) return void_result();
        if (ref->value == nullptr) {
            p->value = Element();
            return void_result();
        }
        // A fresh array is filled first and assigned to the property only at the end, so a
        // container that fails halfway leaves the old value in place.
        auto array = std::make_shared<Collection>(p->type == kStringArray ? "System.String[]" : "System.Object[]");
        if (ref->kind == c::kRefLentObject || ref->kind == c::kRefLentSequence) {
            if (p->type != kStringArray) {
                raise_argument("The heading pairs take a bound array of objects here.");
                return void_result();
            }
            if (!read_strings(*ref, *array)) return void_result();
        } else if (auto from = std::dynamic_pointer_cast<Collection>(object_of(ref->value))) {
            // Copies the list of items, so adding to or removing from the caller's array
            // afterwards does not change the property's array.
            array->items = from->items;
        }
        p->value = Element::of_object(std::move(array));
        return void_result();
    }};

// One body serves all these members: the name selects the property and the declared result selects
// the conversion. A new built-in property needs its row in kBuiltIns as well as its name here.
const Impls built_in_getters{
    {"BuiltInDocumentProperties::get_Author",
     "BuiltInDocumentProperties::get_Bytes",
     "BuiltInDocumentProperties::get_Characters",
     "BuiltInDocumentProperties::get_CharactersWithSpaces",
     "BuiltInDocumentProperties::get_Comments",
     "BuiltInDocumentProperties::get_Category",
     "BuiltInDocumentProperties::get_Company",
     "BuiltInDocumentProperties::get_CreatedTime",
     "BuiltInDocumentProperties::get_HyperlinkBase",
     "BuiltInDocumentProperties::get_Keywords",
     "BuiltInDocumentProperties::get_LastPrinted",
     "BuiltInDocumentProperties::get_LastSavedBy",
     "BuiltInDocumentProperties::get_LastSavedTime",
     "BuiltInDocumentProperties::get_Lines",
     "BuiltInDocumentProperties::get_LinksUpToDate",
     "BuiltInDocumentProperties::get_ScaleCrop",
     "BuiltInDocumentProperties::get_SharedDocument",
     "BuiltInDocumentProperties::get_HyperlinksChanged",
     "BuiltInDocumentProperties::get_Manager",
     "BuiltInDocumentProperties::get_NameOfApplication",
     "BuiltInDocumentProperties::get_Pages",
     "BuiltInDocumentProperties::get_Paragraphs",
     "BuiltInDocumentProperties::get_RevisionNumber",
     "BuiltInDocumentProperties::get_Security",
     "BuiltInDocumentProperties::get_Subject",
     "BuiltInDocumentProperties::get_Template",
     "BuiltInDocumentProperties::get_Thumbnail",
     "BuiltInDocumentProperties::get_Title",
     "BuiltInDocumentProperties::get_TotalEditingTime",
     "BuiltInDocumentProperties::get_ContentType",
     "BuiltInDocumentProperties::get_ContentStatus",
     "BuiltInDocumentProperties::get_Version",
     "BuiltInDocumentProperties::get_Words",
     "BuiltInDocumentProperties::get_HeadingPairs",
     "BuiltInDocumentProperties::get_TitlesOfParts"},
    [](const Call& call) {
        PropertyPtr p = built_in_of(call);
        return p ? typed_result(call, *p) : neutral(call);
    }};

// ScaleCrop, SharedDocument and HyperlinksChanged have a getter but no entry here, and the two
// array properties have setters of their own above.
const Impls built_in_setters{
    {"BuiltInDocumentProperties::set_Author",
     "BuiltInDocumentProperties::set_Bytes",
     "BuiltInDocumentProperties::set_Characters",
     "BuiltInDocumentProperties::set_CharactersWithSpaces",
     "BuiltInDocumentProperties::set_Comments",
     "BuiltInDocumentProperties::set_Category",
     "BuiltInDocumentProperties::set_Company",
     "BuiltInDocumentProperties::set_CreatedTime",
     "BuiltInDocumentProperties::set_HyperlinkBase",
     "BuiltInDocumentProperties::set_Keywords",
     "BuiltInDocumentProperties::set_LastPrinted",
     "BuiltInDocumentProperties::set_LastSavedBy",
     "BuiltInDocumentProperties::set_LastSavedTime",
     "BuiltInDocumentProperties::set_Lines",
     "BuiltInDocumentProperties::set_LinksUpToDate",
     "BuiltInDocumentProperties::set_Manager",
     "BuiltInDocumentProperties::set_NameOfApplication",
     "BuiltInDocumentProperties::set_Pages",
     "BuiltInDocumentProperties::set_Paragraphs",
     "BuiltInDocumentProperties::set_RevisionNumber",
     "BuiltInDocumentProperties::set_Security",
     "BuiltInDocumentProperties::set_Subject",
     "BuiltInDocumentProperties::set_Template",
     "BuiltInDocumentProperties::set_Thumbnail",
     "BuiltInDocumentProperties::set_Title",
     "BuiltInDocumentProperties::set_TotalEditingTime",
     "BuiltInDocumentProperties::set_ContentType",
     "BuiltInDocumentProperties::set_ContentStatus",
     "BuiltInDocumentProperties::set_Version",
     "BuiltInDocumentProperties::set_Words"},
    [](const Call& call) {
        PropertyPtr p = built_in_of(call);
        Element value;
        // The new value goes through a local, so a date that could not be boxed leaves the old
        // value untouched with the error pending. The property's type is not changed here, unlike
        // in set_Value.
        if (p && element_of_arg(call, call[0], p->type, value)) p->value = std::move(value);
        return void_result();
    }};

// ---- a property ---------------------------------------------------------------------------------------------

std::shared_ptr<PropertyObject> self_property(const Call& call) { return self_model<PropertyObject>(call); }

// Only raises; the caller must still return a neutral result itself.
void raise_cast(const PropertyObject& p, const char* to) {
    raise("System.InvalidCastException",
          "The value of the property '" + utf8_of(p.name) + "' cannot be converted to " + to + ".");
}

const Impls property_name{{"DocumentProperty::get_Name"}, [](const Call& call) {
                              auto p = self_property(call);
                              return p ? text_result(p->name) : neutral(call);
                          }};
const Impls property_link{{"DocumentProperty::get_LinkSource"}, [](const Call& call) {
                              auto p = self_property(call);
                              return p ? text_result(p->link_source) : neutral(call);
                          }};
const Impls property_linked{{"DocumentProperty::get_IsLinkToContent"}, [](const Call& call) {
                                auto p = self_property(call);
                                return int_result(p && p->linked ? 1 : 0);
                            }};
const Impls property_type{{"DocumentProperty::get_Type"}, [](const Call& call) {
                              auto p = self_property(call);
                              return p ? int_result(p->type) : neutral(call);
                          }};
const Impls property_value{{"DocumentProperty::get_Value"}, [](const Call& call) {
                               auto p = self_property(call);
                               return p ? object_result(p->value.to_python()) : neutral(call);
                           }};
const Impls property_set_value{{"DocumentProperty::set_Value"}, [](const Call& call) {
                                   auto p = self_property(call);
                                   const ObjectRef* ref = call[0].ref;
                                   if (!p || ref == nullptr) return void_result();
                                   Element value;
                                   if (!Element::from_ref(*ref, value)) return void_result();  // the error stays pending
                                   // The type follows the new value, so assigning 5 to a text
                                   // property makes it a number. Type and value change together,
                                   // and only after the conversion succeeded; the link fields are
                                   // left alone, unlike in add_custom.
                                   p->type = type_of_variant(*ref);
                                   p->value = std::move(value);
                                   return void_result();
                               }};

// The number a text spells, as .NET parses it; false when it spells none.
bool number_of_text(const std::u16string& text, double& out) {
    const std::string utf8 = utf8_of(text);
    // strtod stops at once on an empty text, and its end then points at the closing zero, so the
    // test below would accept it as 0.
    if (utf8.empty()) return false;
    char* end = nullptr;
    out = std::strtod(utf8.c_str(), &end);
    // The whole text must have been used: "12" stops at the closing zero and passes, "12x" stops
    // at the x and fails.
    return end != nullptr && *end == '\0';
}

bool number_of(const PropertyObject& p, double& out) {
    const Element& v = p.value;
    switch (v.kind()) {
        case Element::Kind::kBool:
        case Element::Kind::kInt: out = static_cast<double>(v.integer()); return true;
        case Element::Kind::kFloat: out = v.real(); return true;
        case Element::Kind::kStr:
            if (number_of_text(v.text(), out)) return true;
            raise("System.FormatException", "The input string '" + utf8_of(v.text()) + "' was not in a correct format.");
            return false;
        default: raise_cast(p, "a number"); return false;
    }
}

const Impls property_to_int{{"DocumentProperty::call_000_ToInt"}, [](const Call& call) {
                                auto p = self_property(call);
                                double number = 0;
                                if (!p || !number_of(*p, number)) return neutral(call);
                                // Written as a negated range so that NaN is refused too: its
                                // comparisons are false, which the negation turns into the
                                // overflow error. Testing for below or above instead would let NaN
                                // reach the cast. Both bounds are whole numbers, so rounding a
                                // number within them cannot leave the range.
                                if (!(number >= -2147483648.0 && number <= 2147483647.0)) {
                                    raise("System.OverflowException", "Value was either too large or too small for an Int32.");
                                    return neutral(call);
                                }
                                // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4; a
                                // plain cast would give 2 and 3.
                                return int_result(static_cast<int32_t>(std::nearbyint(number)));  // to even, as .NET rounds
                            }};
const Impls property_to_double{{"DocumentProperty::call_000_ToDouble"}, [](const Call& call) {
                                   auto p = self_property(call);
                                   double number = 0;
                                   if (!p || !number_of(*p, number)) return neutral(call);
                                   Result r;
                                   r.kind = ResultKind::kF64;
                                   r.f64 = number;
                                   return r;
                               }};
const Impls property_to_bool{{"DocumentProperty::call_000_ToBool"}, [](const Call& call) {
                                 auto p = self_property(call);
                                 if (!p) return neutral(call);
                                 const Element& v = p->value;
                                 // Any int other than 0 is true. A real number is not accepted and
                                 // ends at the cast error below.
                                 if (v.kind() == Element::Kind::kBool || v.kind() == Element::Kind::kInt)
                                     return int_result(v.integer() != 0 ? 1 : 0);
                                 // Only the two words count for a text: "1" raises the cast error
                                 // although the number 1 gives true.
                                 if (v.kind() == Element::Kind::kStr) {
                                     if (same_name(v.text(), u"true")) return int_result(1);
                                     if (same_name(v.text(), u"false")) return int_result(0);
                                 }
                                 raise_cast(*p, "a boolean");
                                 return neutral(call);
                             }};
const Impls property_to_date_time{{"DocumentProperty::call_000_ToDateTime"}, [](const Call& call) {
                                      auto p = self_property(call);
                                      if (!p) return neutral(call);
                                      // Both tests are needed. The kPython kind alone could be
                                      // some other Python value, and the type alone is also met by
                                      // a built-in date that was not set yet and holds an empty
                                      // element.
                                      if (p->type != kDateTime || p->value.kind() != Element::Kind::kPython) {
                                          raise_cast(*p, "a date and time");
                                          return neutral(call);
                                      }
                                      return object_result(p->value.to_python());
                                  }};
const Impls property_to_bytes{{"DocumentProperty::call_000_ToByteArray"}, [](const Call& call) {
                                  auto p = self_property(call);
                                  if (!p) return neutral(call);
                                  // The element's kind is enough here, since byte strings have a
                                  // kind of their own; the property's type is not asked.
                                  if (p->value.kind() != Element::Kind::kBytes) {
                                      raise_cast(*p, "a byte array");
                                      return neutral(call);
                                  }
                                  return object_result(p->value.to_python());
                              }};

// ---- the collections ------------------------------------------------------------------------------------------

std::shared_ptr<PropertyList> self_list(const Call& call) { return self_model<PropertyList>(call); }

const Impls list_by_name{{"DocumentPropertyCollection::call_000_GetByName"}, [](const Call& call) {
                             auto list = self_list(call);
                             if (!list) return neutral(call);
                             // An unknown name is no error: find gives null and the caller
                             // receives a null handle.
                             return handle_result(list->find(text_of(call[0].str)));
                         }};
const Impls list_contains{{"DocumentPropertyCollection::call_000_Contains"}, [](const Call& call) {
                              auto list = self_list(call);
                              return int_result(list && list->find(text_of(call[0].str)) ? 1 : 0);
                          }};
const Impls list_index_of{{"DocumentPropertyCollection::call_000_IndexOf"}, [](const Call& call) {
                              auto list = self_list(call);
                              return int_result(list ? list->properties.index_of(text_of(call[0].str)) : -1);
                          }};
const Impls list_remove{{"DocumentPropertyCollection::call_000_Remove"}, [](const Call& call) {
                            auto list = self_list(call);
                            // A name that is not in the list raises nothing here, while RemoveAt
                            // raises for an index outside it.
                            if (list) list->properties.remove(text_of(call[0].str));
                            return void_result();
                        }};
const Impls list_remove_at{{"DocumentPropertyCollection::call_000_RemoveAt"}, [](const Call& call) {
                               auto list = self_list(call);
                               if (!list) return void_result();
                               const int32_t index = call[0].i32;
                               // The sign is tested before the cast to an unsigned size, and an
                               // index equal to the size is refused as well: with three
                               // properties, 0 to 2 are accepted.
                               if (index < 0 || static_cast<std::size_t>(index) >= list->properties.size()) {
                                   raise_index_out_of_range();
                                   return void_result();
                               }
                               list->properties.remove_at(static_cast<std::size_t>(index));
                               return void_result();
                           }};
const Impls list_clear{{"DocumentPropertyCollection::call_000_Clear"}, [](const Call& call) {
                           // Works on whichever collection it is called on. Clearing the built-in
                           // one leaves its typed members without a property to find, as the
                           // emptied list itself stays the document's part.
                           if (auto list = self_list(call)) list->properties.clear();
                           return void_result();
                       }};
const Impls list_count{{"DocumentPropertyCollection::get_Count"}, [](const Call& call) {
                           auto list = self_list(call);
                           return int_result(list ? static_cast<int32_t>(list->properties.size()) : 0);
                       }};
const Impls list_item{{"DocumentPropertyCollection::btp_SqGetItem", "BuiltInDocumentProperties::btp_SqGetItem",
                       "CustomDocumentProperties::btp_SqGetItem"},
                      [](const Call& call) {
                          auto list = self_list(call);
                          return list ? item_result(*list, call[0].i32) : item_result(ObjectPtr{});
                      }};

// A custom property of that name gets the new value (and keeps its place);
// otherwise a new one is added at the end.
Result add_custom(const Call& call, int32_t type, Element value) {
    auto list = self_list(call);
    if (!list) return neutral(call);
    if (is_null(call[0].str)) {
        raise_null_argument("name");
        return neutral(call);
    }
    const std::u16string name = text_of(call[0].str);
    PropertyPtr p = list->find(name);
    if (p) {
        p->type = type;
        p->value = std::move(value);
        // A plain Add replaces a linked property by an ordinary one, so the old link must not
        // survive. AddLinkToContent therefore sets its link after this call, not before.
        p->linked = false;
        p->link_source.clear();
    } else {
        p = std::make_shared<PropertyObject>(name, type, std::move(value));
        list->properties.push_back(p);
    }
    return handle_result(std::move(p));
}

const Impls custom_add{{"CustomDocumentProperties::call_000_Add", "CustomDocumentProperties::call_001_Add",
                        "CustomDocumentProperties::call_002_Add", "CustomDocumentProperties::call_003_Add",
                        "CustomDocumentProperties::call_004_Add"},
                       [](const Call& call) {
                           // Indexed by the overload's number, so the order must match the
                           // members: 000 takes a text, 001 an int, 002 a date, 003 a boolean and
                           // 004 a double.
                           static constexpr int32_t kTypes[] = {kString, kNumber, kDateTime, kBoolean, kDouble};
                           // Skips the five characters of "call_"; atoi then reads the digits and
                           // stops at the next underscore, so "call_002_Add" gives 2 and selects
                           // kDateTime.
                           const int overload = std::atoi(call.member.name + 5);  // "call_00N_Add"
                           const int32_t type = kTypes[overload >= 0 && overload < 5 ? overload : 0];
                           Element value;
                           // Argument 0 is the name and argument 1 the value. The type is passed
                           // along because overloads 001 and 003 both bring a 32-bit int.
                           if (!element_of_arg(call, call[1], type, value)) return neutral(call);
                           return add_custom(call, type, std::move(value));
                       }};
const Impls custom_add_link{{"CustomDocumentProperties::call_000_AddLinkToContent"}, [](const Call& call) {
                                Result r = add_custom(call, kString, Element::of_text(u""));
                                auto list = self_list(call);
                                // A null handle means that nothing was added, for instance because
                                // the name was null; the error that was raised stands and no link
                                // is set.
                                if (r.handle == nullptr || !list) return r;
                                // The result carries only a handle, so the property is looked up
                                // again by its name to reach its link fields.
                                if (PropertyPtr p = list->find(text_of(call[0].str))) {
                                    p->linked = true;
                                    p->link_source = text_of(call[1].str);
                                }
                                return r;
                            }};

// UpdateThumbnail: the built-in thumbnail becomes an image of the options'
// thumbnail size (600 by 900 pixels without options).
const Impls update_thumbnail{{"Document::call_000_UpdateThumbnail", "Document::call_001_UpdateThumbnail"},
                             [](const Call& call) {
                                 ObjectPtr self = self_object(call.self);
                                 PropertyBag* bag = self ? properties_of(self) : nullptr;
                                 if (bag == nullptr) return void_result();
                                 double width = 600, height = 900;
                                 ObjectPtr options;
                                 // Stops before anything is changed when the options argument
                                 // cannot be resolved. The overload without arguments skips this
                                 // and keeps the default size.
                                 if (call.count > 0 && !arg_object(call[0], options)) return void_result();
                                 if (PropertyBag* o = options ? properties_of(options) : nullptr) {
                                     const Value* size = o->find("ThumbnailSize");
                                     // Each level may be missing: without options, without a
                                     // ThumbnailSize or without a bag behind it, the defaults
                                     // stay. Width and height are replaced together.
                                     if (PropertyBag* s = size && size->object ? properties_of(size->object) : nullptr) {
                                         width = s->get("Width").as_real();
                                         height = s->get("Height").as_real();
                                     }
                                 }
                                 std::shared_ptr<PropertyList> list = list_of(*bag, true);
                                 // Keeps each side between 1 and 4096 before the cast, so the cast
                                 // cannot overflow: 0.5 gives 1, 600.9 gives 600 and 10000 gives
                                 // 4096. NaN fails the comparison and gives 1.
                                 auto pixels = [](double n) { return n >= 1 ? static_cast<int32_t>(std::min(n, 4096.0)) : 1; };
                                 const std::string png = white_png(pixels(width), pixels(height));
                                 // If the thumbnail property was removed from the collection, the
                                 // image is dropped and no new property is made.
                                 if (PropertyPtr p = list->find(u"Thumbnail"))
                                     p->value = Element::of_bytes(reinterpret_cast<const uint8_t*>(png.data()), png.size());
                                 return void_result();
                             }};

}  // namespace
}  // namespace standin::interop::model
