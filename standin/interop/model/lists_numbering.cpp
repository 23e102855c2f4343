// Lists: a document's lists of nine levels (one for a single-level list),
// the list formatting of paragraphs and the labels UpdateListLabels gives
// them. A paragraph's list and level live in its paragraph format's bag, so
// that the paragraphs a builder makes after it take them over; its label in
// the paragraph's own bag.

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/items.h"
#include "model/lists.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

// Keeps the lists of a model document, ties paragraphs to them and works out their labels. The
// document's bag holds one ListStore, made on first use, which owns the lists, and each list owns
// its levels; the references back to the document are weak. A paragraph points to its list and
// level through its format's bag, and the ListFormat members change that pair and then recompute
// the indents from the level. Labels are not kept up to date by such changes: UpdateListLabels
// walks the paragraphs and stores the results, and get_ListLabel reads what was stored last. Each
// Impls constant pairs member names with the function that answers them.
constexpr const char* kListName = "Ardvel.Inkmere.Lists.List";
constexpr const char* kListCollectionName = "Ardvel.Inkmere.Lists.ListCollection";
constexpr const char* kListFormatName = "Ardvel.Inkmere.Lists.ListFormat";
constexpr const char* kListLabelName = "Ardvel.Inkmere.Lists.ListLabel";
constexpr const char* kListLevelName = "Ardvel.Inkmere.Lists.ListLevel";
constexpr const char* kListLevelCollectionName = "Ardvel.Inkmere.Lists.ListLevelCollection";

// Keys of the bags; none is a .NET property name, so no getter shows them.
constexpr const char* kListKey = "~List";
constexpr const char* kLevelKey = "~ListLevel";
// UpdateListLabels writes this key and the next one together, on list paragraphs and on others, so
// the text and the value come from the same run.
constexpr const char* kLabelKey = "~LabelString";
constexpr const char* kLabelValueKey = "~LabelValue";
constexpr const char* kListsKey = "~Lists";

// Besides sizing the counters, this bound splits the characters of a number format: codes 0 to 8
// stand for the number of that level, codes from 9 up are literal text. Changing it therefore
// changes how formats are read.
constexpr int kLevels = 9;

// NumberStyle values.
enum : int32_t {
    kArabic = 0,
    kUpperRoman = 1,
    kLowerRoman = 2,
    kUpperLetter = 3,
    kLowerLetter = 4,
    kOrdinal = 5,
    kLeadingZero = 22,
    kBullet = 23,
    kNumberInDash = 57,
    kNoNumber = 255,
    kCustom = 65280,
};

// ListTemplate values that decide the levels.
enum : int32_t {
    // new_level tests the range from kBulletFirst to kBulletLast, so the values 1 to 4 make bullet
    // lists as well although they have no name here. A template that is neither in this range nor
    // kOutlineBullets makes a numbered list.
    kBulletFirst = 0,
    kBulletLast = 5,
    kNumberArabicDot = 6,
    kNumberArabicParenthesis = 7,
    kNumberUpperRomanDot = 8,
    kNumberUpperLetterDot = 9,
    kNumberLowerLetterParenthesis = 10,
    kNumberLowerLetterDot = 11,
    kNumberLowerRomanDot = 12,
    kOutlineBullets = 15,
};

// Takes the largest value that still fits, again and again. The subtractive pairs stand in the
// table between the plain digits, so no special case is needed: 1994 takes m (994 left), cm (94),
// xc (4) and iv, giving mcmxciv. The table must stay in falling order. Zero or less gives an empty
// string, and format_number lets only 1 to 3999 through.
std::u16string roman(int64_t n, bool upper) {
    static constexpr std::array<std::pair<int, const char*>, 13> kDigits = {{{1000, "m"},
                                                                             {900, "cm"},
                                                                             {500, "d"},
                                                                             {400, "cd"},
                                                                             {100, "c"},
                                                                             {90, "xc"},
                                                                             {50, "l"},
                                                                             {40, "xl"},
                                                                             {10, "x"},
                                                                             {9, "ix"},
                                                                             {5, "v"},
                                                                             {4, "iv"},
                                                                             {1, "i"}}};
    std::u16string out;
    for (const auto& [value, text] : kDigits) {
        for (; n >= value; n -= value) {
            for (const char* c = text; *c != 0; ++c) out += static_cast<char16_t>(upper ? *c - 'a' + 'A' : *c);
        }
    }
    return out;
}

// 1 a, 26 z, 27 aa, 53 aaa: the letter repeated.
std::u16string letters(int64_t n, bool upper) {
    // Needs n of at least 1, which format_number ensures. Subtracting 1 first makes the round end
    // at z: for 28, 27 % 26 = 1 picks b and 27 / 26 + 1 = 2 repeats it, giving bb; for 26, 25
    // picks z and the count stays 1.
    const auto letter = static_cast<char16_t>((upper ? u'A' : u'a') + (n - 1) % 26);
    return std::u16string(static_cast<std::size_t>((n - 1) / 26 + 1), letter);
}

// The last two digits are looked at before the last one, because 11, 12 and 13 take th in spite of
// their ending: 112 has tens 12 and becomes 112th, while 121 has tens 21 and ones 1 and becomes
// 121st.
std::u16string ordinal(int64_t n) {
    const int64_t tens = n % 100;
    const int64_t ones = n % 10;
    const char* suffix = (tens >= 11 && tens <= 13) ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
    return utf16_of_ascii(std::to_string(n) + suffix);
}

// A custom format such as "001, 002, 003, ...": the digits of its first item
// give the width.
std::u16string custom(int64_t n, std::u16string_view format) {
    // Counting stops at the first character that is not a digit, so 001, 002 gives width 3: 7
    // becomes 007, and 1234 is left as it is since it is longer already. An empty format gives
    // width 0 and so plain digits.
    std::size_t width = 0;
    while (width < format.size() && format[width] >= u'0' && format[width] <= u'9') ++width;
    std::u16string digits = utf16_of_ascii(std::to_string(n));
    if (digits.size() < width) digits.insert(0, width - digits.size(), u'0');
    return digits;
}

// Shared by UpdateListLabels and GetEffectiveValue, so a number looks the same in a label and when
// asked for directly. The custom format matters for kCustom alone. kArabic has no case of its own
// and is served by the default, as is a style value not listed.
std::u16string format_number(int64_t n, int32_t style, std::u16string_view custom_format) {
    switch (style) {
        // Beyond the range of a style, the number is written in arabic digits.
        case kUpperRoman:
        case kLowerRoman:
            return n > 0 && n < 4000 ? roman(n, style == kUpperRoman) : utf16_of_ascii(std::to_string(n));
        case kUpperLetter:
        case kLowerLetter:
            // The limit of 780 is 26 * 30, so the longest text is z thirty times; 781 is written
            // as digits.
            return n > 0 && n <= 780 ? letters(n, style == kUpperLetter) : utf16_of_ascii(std::to_string(n));
        case kOrdinal:
            return ordinal(n);
        case kLeadingZero:
            // One zero goes before a single digit only: 7 gives 07, 10 stays 10, and a negative
            // number gets none.
            return (n >= 0 && n < 10 ? u"0" : u"") + utf16_of_ascii(std::to_string(n));
        case kBullet:
            // The number plays no part here, yet UpdateListLabels still counts bullet paragraphs
            // and stores their value.
            return u"\xF0B7";
        case kNumberInDash:
            return u"- " + utf16_of_ascii(std::to_string(n)) + u" -";
        // Only the number disappears. Literal characters around it in the level's format are added
        // by UpdateListLabels, so a format of placeholder and dot still yields a dot.
        case kNoNumber:
            return u"";
        case kCustom:
            return custom(n, custom_format);
        default:
            return utf16_of_ascii(std::to_string(n));
    }
}

// ---- levels and lists ---------------------------------------------------------------------------

class ListLevelObject : public ModelObject {
public:
    // The properties live in the bag of the base class under their .NET names, and the typed
    // getters below read them from there at each call, so a changed property takes effect the next
    // time a label or an indent is computed. The font has a bag of its own beside it.
    ListLevelObject() : ModelObject(kListLevelName), font_(new_font_bag()) {}
    const BagPtr& font() const { return font_; }
    int32_t style() const { return static_cast<int32_t>(bag().get("NumberStyle").as_int()); }
    int64_t start_at() const { return bag().get("StartAt").as_int(); }
    double text_position() const { return bag().get("TextPosition").as_real(); }
    double number_position() const { return bag().get("NumberPosition").as_real(); }
    std::u16string number_format() const { return bag().get("NumberFormat").text; }
    std::u16string custom_format() const { return bag().get("CustomNumberStyleFormat").text; }
    // The source must be another object: the own bag is cleared before the source's values are
    // read, so copying a level onto itself would lose them. The callers here pass a level they
    // have just made as the target. Clearing first also drops the defaults of the target that the
    // source does not have.
    void copy_from(const ListLevelObject& other) {
        bag().clear();
        for (const auto& [name, value] : other.bag().values()) bag().set(name, value);
        // The font goes through copy_bag rather than being assigned as a pointer, which would
        // leave both levels with one font bag.
        font_ = copy_bag(other.font_);
    }

private:
    BagPtr font_;
};
using LevelPtr = std::shared_ptr<ListLevelObject>;

// Makes the level at a zero-based index with its defaults. The template decides bullets for all
// levels, but for a numbered list it shapes only the first one. Index 1 gets lower-case letters
// closed by a parenthesis, whatever the numbered template, so its first label is a).
LevelPtr new_level(int index, int32_t list_template) {
    auto level = std::make_shared<ListLevelObject>();
    PropertyBag& bag = level->bag();
    // The placeholder is a character whose code is the level index itself, not a digit: level 0 is
    // the character with code 0. UpdateListLabels later replaces it with the level's number.
    const auto placeholder = static_cast<char16_t>(index);
    int32_t style = kArabic;
    std::u16string format;
    if (list_template >= kBulletFirst && list_template <= kBulletLast) {
        style = kBullet;
        format = u"\xF0B7";
    } else if (list_template == kOutlineBullets) {
        style = kBullet;
        // Even levels take the symbol and odd ones a plain letter o. Both have codes above 8, so
        // UpdateListLabels copies them into the label as they are.
        format = index % 2 == 0 ? u"\xF0B7" : u"o";
    } else {
        // The first level after the template, the deeper ones in the usual
        // round of arabic, lower-case letters and lower-case roman numbers.
        static constexpr int32_t kRound[] = {kArabic, kLowerLetter, kLowerRoman};
        // Read in step with kRound through the same index % 3, so the two arrays must keep the
        // same length and order.
        static constexpr char16_t kClose[] = {u'.', u')', u'.'};
        style = kRound[index % 3];
        char16_t close = kClose[index % 3];
        // Only the first level follows the template. kNumberArabicDot needs no case, because the
        // round already starts with arabic numbers and a dot; the cases for the other dot
        // templates change the style alone for the same reason.
        if (index == 0) {
            switch (list_template) {
                case kNumberArabicParenthesis: close = u')'; break;
                case kNumberUpperRomanDot: style = kUpperRoman; break;
                case kNumberUpperLetterDot: style = kUpperLetter; break;
                case kNumberLowerLetterParenthesis: style = kLowerLetter; close = u')'; break;
                case kNumberLowerLetterDot: style = kLowerLetter; break;
                case kNumberLowerRomanDot: style = kLowerRoman; break;
                default: break;
            }
        }
        // Built by count and character because the placeholder of level 0 has code 0, which would
        // end a string made from a character pointer.
        format = std::u16string(1, placeholder) + close;
    }
    bag.set("StartAt", Value::of_int(1));
    bag.set("NumberStyle", Value::of_int(style));
    bag.set("NumberFormat", Value::of_text(std::move(format)));
    bag.set("Alignment", Value::of_int(0));
    bag.set("RestartAfterLevel", Value::of_int(index - 1));
    bag.set("TrailingCharacter", Value::of_int(0));
    // Each level lies 36 further in than the one above, with its number 18 before the text: index
    // 0 has text at 36 and number at 18, index 2 has 108 and 90.
    bag.set("TextPosition", Value::of_real(36.0 * (index + 1)));
    bag.set("NumberPosition", Value::of_real(36.0 * (index + 1) - 18.0));
    bag.set("TabPosition", Value::of_real(36.0 * (index + 1)));
    return level;
}

// One list with its levels. The id and the template are fixed at creation; the levels can be
// replaced one by one through the level collection.
class ListObject : public ModelObject {
public:
    ListObject(int32_t id, const DocumentPtr& doc, int32_t list_template, int levels)
        : ModelObject(kListName), id(id), list_template(list_template), document(doc) {
        // The parameter hides the member of the same name, hence this->levels. A count of 0 is
        // allowed and leaves the list empty, which AddCopy uses to fill in its own copies.
        for (int i = 0; i < levels; ++i) this->levels.push_back(new_level(i, list_template));
    }
    const int32_t id;
    const int32_t list_template;
    // Weak because the document's bag holds the store and the store holds this list; a strong
    // pointer back would close a cycle and none of them would be freed. Once the document is gone,
    // lock gives null.
    std::weak_ptr<DocumentNode> document;
    std::vector<LevelPtr> levels;
};
using ListPtr = std::shared_ptr<ListObject>;

// The collection handed out for a list's levels. It has no items of its own: stored returns the
// list's vector, so a level set later shows through a collection obtained before. A new one is
// made at each get_ListLevels.
class ListLevels : public StoredItemList<ListLevels> {
public:
    explicit ListLevels(ListPtr list) : StoredItemList(kListLevelCollectionName), list(std::move(list)) {}
    const auto& stored() const { return list->levels; }
    // A strong pointer, so the reference that stored returns stays valid for as long as the
    // collection exists.
    const ListPtr list;
};

// The lists of one document; the document's bag keeps it.
class ListStore : public StoredItemList<ListStore> {
public:
    explicit ListStore(const DocumentPtr& doc) : StoredItemList(kListCollectionName), document(doc) {}
    const auto& stored() const { return lists; }
    // The one place here that creates a list, whether for the ListFormat defaults or the Add
    // members. The list is stored before it is returned, so it belongs to the document even if no
    // paragraph ever uses it.
    ListPtr add(int32_t list_template, int levels) {
        auto list = std::make_shared<ListObject>(next_id++, document.lock(), list_template, levels);
        lists.push_back(list);
        return list;
    }
    std::weak_ptr<DocumentNode> document;
    std::vector<ListPtr> lists;
    // Ids start at 1 and only go up within a store, so GetListByListId finds at most one match.
    // Each document counts for itself, so lists of two documents can share an id.
    int32_t next_id = 1;
};
using StorePtr = std::shared_ptr<ListStore>;

// Returns the same store for a document every time, creating it on the first request; otherwise
// ids would start over and earlier lists would be missing from the collection. Null document, null
// result.
StorePtr lists_of(const DocumentPtr& doc) {
    if (!doc) return nullptr;
    if (const Value* kept = doc->bag().find(kListsKey); kept != nullptr && kept->kind == Value::Kind::kObject) {
        // The static cast is unchecked and relies on nothing but a ListStore being kept under this
        // key.
        return std::static_pointer_cast<ListStore>(kept->object);
    }
    auto store = std::make_shared<ListStore>(doc);
    doc->bag().set(kListsKey, Value::of_object(store));
    return store;
}

// A missing key, the empty value that join writes on removal and an object of another type all
// read as no list.
ListPtr list_in(const PropertyBag& format) {
    const Value* kept = format.find(kListKey);
    return kept != nullptr && kept->kind == Value::Kind::kObject ? std::dynamic_pointer_cast<ListObject>(kept->object)
                                                                : nullptr;
}

int32_t level_in(const PropertyBag& format) {
    // Clamped to 0 to 8, so the result can index the counters of UpdateListLabels. It is not
    // limited to the levels the list really has; level_of does that.
    return static_cast<int32_t>(std::clamp<int64_t>(format.get(kLevelKey).as_int(), 0, kLevels - 1));
}

// The list's level at number, or its last one.
LevelPtr level_of(const ListObject& list, int32_t number) {
    if (list.levels.empty()) return nullptr;
    // A single-level list answers its only level for any number: with size 1, level 4 becomes
    // min(4, 0) = 0. The number must not be negative, as the cast would turn it into a huge one
    // and pick the last level; level_in ensures that.
    return list.levels[std::min<std::size_t>(static_cast<std::size_t>(number), list.levels.size() - 1)];
}

// Indents the paragraph as its list level says.
void indent(PropertyBag& format) {
    ListPtr list = list_in(format);
    LevelPtr level = list ? level_of(*list, level_in(format)) : nullptr;
    if (!level) {
        // Leaving a list resets both indents to 0, including values that were set by hand before.
        format.set("LeftIndent", Value::of_real(0));
        format.set("FirstLineIndent", Value::of_real(0));
        return;
    }
    format.set("LeftIndent", Value::of_real(level->text_position()));
    // The first line is relative to the left indent, so the difference comes out negative and
    // makes a hanging number: at index 0, 18 - 36 = -18 beside a left indent of 36. The values are
    // copied into the format, so a later change to the level's positions reaches the paragraph
    // only when indent runs again.
    format.set("FirstLineIndent", Value::of_real(level->number_position() - level->text_position()));
}

// Puts the paragraph into a list, or takes it out when the list is null. The two keys are written
// together, so no level is left behind without its list, and they must be written before indent,
// which reads them back.
void join(PropertyBag& format, const ListPtr& list, int32_t level) {
    if (!list) {
        format.set(kListKey, Value());
        format.set(kLevelKey, Value());
    } else {
        format.set(kListKey, Value::of_object(list));
        format.set(kLevelKey, Value::of_int(level));
    }
    indent(format);
}

// A false result makes the callers here return at once. A null argument is a different case: it
// succeeds with out left null, and each caller decides what that means.
bool arg_list(const Arg& arg, ListPtr& out) { return arg_as<ListObject>(arg, out, kListName); }

// ---- ListFormat ------------------------------------------------------------------------------------

class ListFormatObject : public ModelObject {
public:
    ListFormatObject(std::function<BagPtr()> format_of, const DocumentPtr& doc)
        : ModelObject(kListFormatName), format_of(std::move(format_of)), document(doc) {}
    // A function rather than a bag, so it is called anew for each member and the object follows a
    // format that changes between two calls.
    std::function<BagPtr()> format_of;
    std::weak_ptr<DocumentNode> document;
};

BagPtr format_of(const Call& call) {
    auto f = self_model<ListFormatObject>(call);
    return f ? f->format_of() : nullptr;
}

// Adds a new list of nine levels at every call and puts the paragraph on its first level, so
// applying the default to two paragraphs in turn gives two lists that each start at 1. To go on
// with an existing list, set List instead.
Result apply_default(const Call& call, int32_t list_template) {
    auto f = self_model<ListFormatObject>(call);
    BagPtr format = f ? f->format_of() : nullptr;
    StorePtr store = f ? lists_of(f->document.lock()) : nullptr;
    // Tested before store->add runs, so a missing paragraph does not leave an unused list in the
    // document.
    if (!format || !store) return void_result();
    join(*format, store->add(list_template, kLevels), 0);
    return void_result();
}

const Impls format_bullets{{"ListFormat::call_000_ApplyBulletDefault"},
                           [](const Call& call) { return apply_default(call, kBulletFirst); }};
const Impls format_numbers{{"ListFormat::call_000_ApplyNumberDefault"},
                           [](const Call& call) { return apply_default(call, kNumberArabicDot); }};

const Impls format_remove{{"ListFormat::call_000_RemoveNumbers"}, [](const Call& call) {
                              if (BagPtr format = format_of(call)) join(*format, nullptr, 0);
                              return void_result();
                          }};

// Shared by ListIndent and ListOutdent. The clamp makes a step past either end do nothing:
// outdenting at 0 stays at 0 and indenting at 8 stays at 8. A paragraph outside a list is left
// untouched, indents included.
Result move_level(const Call& call, int32_t by) {
    BagPtr format = format_of(call);
    if (!format) return void_result();
    if (ListPtr list = list_in(*format)) {
        join(*format, list, std::clamp(level_in(*format) + by, 0, kLevels - 1));
    }
    return void_result();
}

const Impls format_indent{{"ListFormat::call_000_ListIndent"}, [](const Call& call) { return move_level(call, 1); }};
const Impls format_outdent{{"ListFormat::call_000_ListOutdent"}, [](const Call& call) { return move_level(call, -1); }};

const Impls format_get_level_number{{"ListFormat::get_ListLevelNumber"}, [](const Call& call) {
                                        BagPtr format = format_of(call);
                                        return format ? int_result(level_in(*format)) : neutral(call);
                                    }};

const Impls format_set_level_number{
    {"ListFormat::set_ListLevelNumber"}, [](const Call& call) {
        BagPtr format = format_of(call);
        if (!format) return void_result();
        // An invalid number has to be refused before it is stored, because level_in would quietly
        // clamp it later: 12 would read back as 8. The old level stays in place when the exception
        // is raised.
        if (call[0].i32 < 0 || call[0].i32 >= kLevels) {
            raise("System.ArgumentOutOfRangeException",
                  "Specified argument was out of the range of valid values. (Parameter 'value')");
            return void_result();
        }
        format->set(kLevelKey, Value::of_int(call[0].i32));
        indent(*format);
        return void_result();
    }};

const Impls format_is_list_item{{"ListFormat::get_IsListItem"}, [](const Call& call) {
                                    BagPtr format = format_of(call);
                                    return int_result(format && list_in(*format) ? 1 : 0);
                                }};

const Impls format_get_list{{"ListFormat::get_List"}, [](const Call& call) {
                                BagPtr format = format_of(call);
                                return format ? handle_result(list_in(*format)) : neutral(call);
                            }};

const Impls format_set_list{{"ListFormat::set_List"}, [](const Call& call) {
                                BagPtr format = format_of(call);
                                ListPtr list;
                                if (!format || !arg_list(call[0], list)) return void_result();
                                // A paragraph keeps its level when it changes lists, so one at
                                // level 2 goes on at level 2 of the new list. Setting null removes
                                // it from its list, just as RemoveNumbers does.
                                join(*format, list, list ? level_in(*format) : 0);
                                return void_result();
                            }};

const Impls format_level{{"ListFormat::get_ListLevel"}, [](const Call& call) {
                             BagPtr format = format_of(call);
                             ListPtr list = format ? list_in(*format) : nullptr;
                             // Hands out the list's own level, not a copy, so a change made
                             // through it applies to the whole list.
                             return handle_result(list ? level_of(*list, level_in(*format)) : nullptr);
                         }};

// ---- the document's lists and labels --------------------------------------------------------------

DocumentPtr self_document(const Call& call) { return self_model<DocumentNode>(call); }

const Impls document_lists{{"DocumentBase::get_Lists"}, [](const Call& call) {
                               DocumentPtr doc = self_document(call);
                               return doc ? handle_result(lists_of(doc)) : neutral(call);
                           }};

// Numbers every paragraph of a list in document order: a level counts on
// from its start value and starts again after a shallower level.
const Impls update_labels{
    {"Document::call_000_UpdateListLabels"}, [](const Call& call) {
        DocumentPtr doc = self_document(call);
        if (!doc) return void_result();
        // Counting state of one list. counting tells whether a level's value is still running;
        // when it is false, the next paragraph at that level begins at its start value again.
        struct Counters {
            std::array<int64_t, kLevels> value{};
            std::array<bool, kLevels> counting{};
        };
        // Local to the call, so each run counts from the beginning, and keyed by list, so
        // paragraphs of two lists may be mixed without disturbing each other's numbers.
        std::map<const ListObject*, Counters> all;
        for (const NodePtr& n : doc->nodes(kNodeParagraph, true)) {
            auto& paragraph = static_cast<Paragraph&>(*n);
            const BagPtr& format = paragraph.format();
            ListPtr list = format ? list_in(*format) : nullptr;
            if (!list || list->levels.empty()) {
                // Clears what an earlier run may have stored, or a paragraph taken out of its list
                // would go on showing its old label.
                paragraph.bag().set(kLabelKey, Value());
                paragraph.bag().set(kLabelValueKey, Value());
                continue;
            }
            // The level is also limited to those the list has, since it indexes list->levels
            // below. The test for empty levels above is what keeps size - 1 from being -1 here.
            const auto level = static_cast<std::size_t>(std::min<int32_t>(
                level_in(*format), static_cast<int32_t>(list->levels.size()) - 1));
            Counters& c = all[list.get()];
            // Paragraphs at levels 0, 0, 1, 1, 0, 1 of a default numbered list get 1. 2. a) b) 3.
            // a): the third one at level 0 ends the count of level 1, so its letters begin again,
            // while level 0 itself goes on.
            c.value[level] = c.counting[level] ? c.value[level] + 1 : list->levels[level]->start_at();
            c.counting[level] = true;
            for (std::size_t deeper = level + 1; deeper < kLevels; ++deeper) c.counting[deeper] = false;
            std::u16string label;
            for (char16_t ch : list->levels[level]->number_format()) {
                const auto at = static_cast<std::size_t>(ch);
                // A character with a code up to the paragraph's level is replaced by that level's
                // number in that level's own style. Codes from 9 up are copied, and a placeholder
                // for a deeper level adds nothing.
                if (at <= level && at < list->levels.size()) {
                    const ListLevelObject& shown = *list->levels[at];
                    // A shallower level that has had no paragraph yet is shown with its start
                    // value but not marked as counting, so its first real paragraph still gets
                    // that same number.
                    const int64_t value = c.counting[at] ? c.value[at] : shown.start_at();
                    label += format_number(value, shown.style(), shown.custom_format());
                } else if (at >= kLevels) {
                    label += ch;
                }
            }
            paragraph.bag().set(kLabelKey, Value::of_text(std::move(label)));
            paragraph.bag().set(kLabelValueKey, Value::of_int(c.value[level]));
        }
        return void_result();
    }};

const Impls paragraph_list_format{{"Paragraph::get_ListFormat"}, [](const Call& call) {
                                      auto paragraph = self_model<Paragraph>(call);
                                      if (!paragraph) return neutral(call);
                                      // Captured weakly so that a ListFormat kept by the caller
                                      // does not keep the paragraph alive. After the paragraph is
                                      // gone the function returns null, which the ListFormat
                                      // members treat as having no paragraph.
                                      std::weak_ptr<Paragraph> weak = paragraph;
                                      return handle_result(new_list_format(
                                          [weak]() -> BagPtr {
                                              auto p = weak.lock();
                                              return p ? p->format() : nullptr;
                                          },
                                          paragraph->document()));
                                  }};

// The label as the last UpdateListLabels left it.
const Impls paragraph_list_label{{"Paragraph::get_ListLabel"}, [](const Call& call) {
                                     auto paragraph = self_model<Paragraph>(call);
                                     if (!paragraph) return neutral(call);
                                     // A new object at each call, holding the text and value as
                                     // they are now; a label obtained before another
                                     // UpdateListLabels keeps the old ones.
                                     auto label = std::make_shared<ModelObject>(kListLabelName);
                                     const Value text = paragraph->bag().get(kLabelKey);
                                     // Without a stored label, be it that no update has run or
                                     // that the paragraph is in no list, the text is an empty
                                     // string rather than an empty value.
                                     label->bag().set("LabelString", text.kind == Value::Kind::kText
                                                                         ? text
                                                                         : Value::of_text(u""));
                                     label->bag().set("LabelValue",
                                                      Value::of_int(paragraph->bag().get(kLabelValueKey).as_int()));
                                     label->bag().set("Font", Value::of_object(std::make_shared<BagView>(
                                                                  kFontName, paragraph->break_font())));
                                     return handle_result(std::move(label));
                                 }};

// ---- ListCollection ------------------------------------------------------------------------------------

StorePtr self_store(const Call& call) { return self_model<ListStore>(call); }

const Impls lists_add{{"ListCollection::call_000_Add"}, [](const Call& call) {
                          StorePtr store = self_store(call);
                          return store ? handle_result(store->add(call[0].i32, kLevels)) : neutral(call);
                      }};

const Impls lists_add_for_style{{"ListCollection::call_001_Add"}, [](const Call& call) {
                                    StorePtr store = self_store(call);
                                    if (!store) return neutral(call);
                                    ObjectPtr style;
                                    if (!arg_object(call[0], style)) return neutral(call);
                                    if (!style) {
                                        raise_null_argument("listStyle");
                                        return neutral(call);
                                    }
                                    return handle_result(store->add(kNumberArabicDot, kLevels));
                                }};

const Impls lists_add_single{{"ListCollection::call_000_AddSingleLevelList"}, [](const Call& call) {
                                 StorePtr store = self_store(call);
                                 return store ? handle_result(store->add(call[0].i32, 1)) : neutral(call);
                             }};

const Impls lists_add_copy{{"ListCollection::call_000_AddCopy"}, [](const Call& call) {
                               StorePtr store = self_store(call);
                               ListPtr source;
                               if (!store || !arg_list(call[0], source)) return neutral(call);
                               if (!source) {
                                   raise_null_argument("srcList");
                                   return neutral(call);
                               }
                               // Starts with no levels because the loop adds copies of the
                               // source's. The copy gets an id of its own but takes over the
                               // template, so HasSameTemplate holds between the two while Equals
                               // does not.
                               ListPtr copy = store->add(source->list_template, 0);
                               for (const LevelPtr& level : source->levels) {
                                   auto mine = std::make_shared<ListLevelObject>();
                                   mine->copy_from(*level);
                                   copy->levels.push_back(std::move(mine));
                               }
                               return handle_result(copy);
                           }};

const Impls lists_by_id{{"ListCollection::call_000_GetListByListId"}, [](const Call& call) {
                            StorePtr store = self_store(call);
                            if (!store) return neutral(call);
                            for (const ListPtr& list : store->lists) {
                                if (list->id == call[0].i32) return handle_result(list);
                            }
                            // An unknown id is answered with a null handle, not with an exception.
                            return handle_result(nullptr);
                        }};

const Impls lists_count{{"ListCollection::get_Count"}, [](const Call& call) {
                            StorePtr store = self_store(call);
                            return store ? int_result(static_cast<int32_t>(store->lists.size())) : neutral(call);
                        }};

const Impls lists_document{{"ListCollection::get_Document"}, [](const Call& call) {
                               StorePtr store = self_store(call);
                               return store ? handle_result(store->document.lock()) : neutral(call);
                           }};

// One function serves both collections, as it needs only their common base ItemList and leaves the
// index to item_result.
const Impls lists_item{{"ListCollection::btp_SqGetItem", "ListLevelCollection::btp_SqGetItem"}, [](const Call& call) {
                           auto list = self_model<ItemList>(call);
                           return list ? item_result(*list, call[0].i32) : int_result(-1);
                       }};

// ---- List ---------------------------------------------------------------------------------------------

ListPtr self_list(const Call& call) { return self_model<ListObject>(call); }

// Orders lists by id, which within a document is the order in which they were added.
int32_t compare(const ListObject& a, const ListObject& b) { return a.id < b.id ? -1 : a.id > b.id ? 1 : 0; }

const Impls list_compare{{"List::call_000_CompareTo"}, [](const Call& call) {
                             ListPtr list = self_list(call);
                             const ObjectRef* ref = call[0].ref;
                             // Null sorts before any list, so comparing with it gives 1. This must
                             // come before the type test below, which would otherwise report null
                             // as an argument of the wrong type.
                             if (!list || ref == nullptr || ref->value == nullptr) return int_result(1);
                             auto other = ref->kind == c::kRefHandle
                                              ? std::dynamic_pointer_cast<ListObject>(object_of(ref->value))
                                              : nullptr;
                             if (!other) {
                                 raise_argument("Object must be of type List.");
                                 return neutral(call);
                             }
                             return int_result(compare(*list, *other));
                         }};

const Impls list_compare_list{{"List::call_001_CompareTo"}, [](const Call& call) {
                                  ListPtr list = self_list(call);
                                  ListPtr other;
                                  if (!list || !arg_list(call[0], other)) return neutral(call);
                                  return int_result(other ? compare(*list, *other) : 1);
                              }};

const Impls list_equals{{"List::call_000_Equals"}, [](const Call& call) {
                            ListPtr list = self_list(call);
                            ListPtr other;
                            if (!list || !arg_list(call[0], other)) return neutral(call);
                            // Identity, not content: two lists with the same levels are different
                            // lists.
                            return int_result(list == other ? 1 : 0);
                        }};

const Impls list_same_template{{"List::call_000_HasSameTemplate"}, [](const Call& call) {
                                   ListPtr list = self_list(call);
                                   ListPtr other;
                                   if (!list || !arg_list(call[0], other)) return neutral(call);
                                   // The level count matters too: a single-level list made from
                                   // the same template value does not match a nine-level one.
                                   // Changes made to the levels afterwards are not looked at, and
                                   // null gives 0.
                                   return int_result(other && other->list_template == list->list_template &&
                                                             other->levels.size() == list->levels.size()
                                                         ? 1
                                                         : 0);
                               }};

const Impls list_id{{"List::get_ListId"}, [](const Call& call) {
                        ListPtr list = self_list(call);
                        return list ? int_result(list->id) : neutral(call);
                    }};

const Impls list_document{{"List::get_Document"}, [](const Call& call) {
                              ListPtr list = self_list(call);
                              return list ? handle_result(list->document.lock()) : neutral(call);
                          }};

const Impls list_multi_level{{"List::get_IsMultiLevel"}, [](const Call& call) {
                                 ListPtr list = self_list(call);
                                 return int_result(list && list->levels.size() > 1 ? 1 : 0);
                             }};

const Impls list_levels{{"List::get_ListLevels"}, [](const Call& call) {
                            ListPtr list = self_list(call);
                            return list ? handle_result(std::make_shared<ListLevels>(list)) : neutral(call);
                        }};

const Impls list_levels_count{{"ListLevelCollection::get_Count"}, [](const Call& call) {
                                  auto levels = self_model<ListLevels>(call);
                                  return levels ? int_result(static_cast<int32_t>(levels->list->levels.size()))
                                                : neutral(call);
                              }};

// A level set into a list is copied there, as .NET copies its formatting.
const Impls list_levels_set{{"ListLevelCollection::btp_SqSetItem"}, [](const Call& call) {
                                auto levels = self_model<ListLevels>(call);
                                if (!levels) return int_result(-1);
                                const int32_t index = call[0].i32;
                                // The index is checked before the value is converted, so a bad
                                // index is reported even when the value is null or of the wrong
                                // type. Testing for a negative index first is needed because the
                                // cast would hide it.
                                if (index < 0 || static_cast<std::size_t>(index) >= levels->list->levels.size()) {
                                    return int_result(c::kStatusIndexOutOfRange);
                                }
                                std::shared_ptr<ListLevelObject> level;
                                if (!arg_as<ListLevelObject>(call[1], level, kListLevelName)) return int_result(-1);
                                if (!level) {
                                    raise_null_argument("value");
                                    return int_result(-1);
                                }
                                auto copy = std::make_shared<ListLevelObject>();
                                copy->copy_from(*level);
                                // The slot gets a new object, so a level handle taken from it
                                // earlier still works but no longer belongs to the list, and later
                                // changes to the level passed in do not reach the list.
                                levels->list->levels[static_cast<std::size_t>(index)] = std::move(copy);
                                return int_result(0);
                            }};

// ---- ListLevel ------------------------------------------------------------------------------------------

const Impls level_font{{"ListLevel::get_Font"}, [](const Call& call) {
                           auto level = self_model<ListLevelObject>(call);
                           return level ? handle_result(std::make_shared<BagView>(kFontName, level->font()))
                                        : neutral(call);
                       }};

const Impls level_equals{{"ListLevel::call_000_Equals"}, [](const Call& call) {
                             auto level = self_model<ListLevelObject>(call);
                             std::shared_ptr<ListLevelObject> other;
                             if (!level || !arg_as<ListLevelObject>(call[0], other, kListLevelName)) {
                                 return neutral(call);
                             }
                             // The sizes are compared first because the loop walks only this
                             // level's properties and would not notice extra ones in the other. A
                             // null other makes same false, and the loop then stops before it is
                             // dereferenced.
                             bool same = other != nullptr && other->bag().values().size() == level->bag().values().size();
                             for (const auto& [name, value] : level->bag().values()) {
                                 if (!same) break;
                                 same = other->bag().get(name).equals(value);
                             }
                             return int_result(same ? 1 : 0);
                         }};

const Impls level_picture_bullet{{"ListLevel::call_000_CreatePictureBullet"}, [](const Call& call) {
                                     if (auto level = self_model<ListLevelObject>(call)) {
                                         level->bag().set("NumberStyle", Value::of_int(kBullet));
                                     }
                                     return void_result();
                                 }};

const Impls level_effective_value{{"ListLevel::call_000_GetEffectiveValue"}, [](const Call& call) {
                                      const std::u16string custom_format = text_of(call[2].str);
                                      // Only kCustom needs a format; for the other styles the
                                      // third argument is ignored, so 7 with kLeadingZero gives 07
                                      // whatever it holds.
                                      if (call[1].i32 == kCustom && custom_format.empty()) {
                                          raise_argument("The custom number style format is not specified.");
                                          return neutral(call);
                                      }
                                      return text_result(format_number(call[0].i32, call[1].i32, custom_format));
                                  }};

}  // namespace

// ListFormatObject is local to this file, so other model files create one through this function.
// The document is held weakly; once it is gone, ApplyBulletDefault and ApplyNumberDefault do
// nothing.
ObjectPtr new_list_format(std::function<BagPtr()> format_of, const DocumentPtr& doc) {
    return std::make_shared<ListFormatObject>(std::move(format_of), doc);
}

}  // namespace standin::interop::model
