// Styles of a document: the built-in ones, those added, and table styles
// with their twelve conditional styles.

#include <algorithm>
#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "model/formatting.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

// Keeps a document's styles in one ordered list and answers the style calls on it through the
// `Impls` handlers. A handler finds its model object with a `self_` helper, works on the list or
// the style, and wraps the outcome as a result. The list owns its styles, while each style points
// back weakly to the list and the list weakly to the document. Lookups by name and by identifier
// go through maps beside the list, so a style must enter, leave and change its name through the
// list's own methods. Font and paragraph formatting live in bags of their own, apart from a
// style's other properties.
constexpr const char* kStyleName = "Ardvel.Inkmere.Style";
constexpr const char* kTableStyleName = "Ardvel.Inkmere.TableStyle";
constexpr const char* kStyleCollectionName = "Ardvel.Inkmere.StyleCollection";
constexpr const char* kConditionalStyleName = "Ardvel.Inkmere.ConditionalStyle";
constexpr const char* kConditionalStyleCollectionName = "Ardvel.Inkmere.ConditionalStyleCollection";

// The values must stay contiguous with paragraph first and list last, because adding a style
// checks its type only against these two ends.
enum StyleType : int32_t { kParagraphStyle = 1, kCharacterStyle = 2, kTableStyle = 3, kListStyle = 4 };
// Shared by all added and copied styles, so it identifies no single one: it is kept out of the
// identifier map and refused as a lookup key.
constexpr int32_t kUserStyle = 4094;  // StyleIdentifier.USER
constexpr int32_t kConditionalStyles = 12;

// A row with `in_new_documents` false is no style yet: `built_in` makes it when its identifier is
// first asked for.
struct BuiltIn {
    int32_t sti;
    int32_t type;
    std::u16string_view name;
    bool in_new_documents;
};
// The order of the rows is the order of the styles in a new document: the eight rows marked true
// take positions 0 to 7, with Normal first and No List last. A style made later on demand goes to
// the end, wherever its row stands here.
constexpr BuiltIn kBuiltIns[] = {
    {0, kParagraphStyle, u"Normal", true},
    {1, kParagraphStyle, u"Heading 1", true},
    {2, kParagraphStyle, u"Heading 2", true},
    {3, kParagraphStyle, u"Heading 3", true},
    {62, kParagraphStyle, u"Title", true},
    {65, kCharacterStyle, u"Default Paragraph Font", true},
    {105, kTableStyle, u"Table Normal", true},
    {107, kListStyle, u"No List", true},
    {4, kParagraphStyle, u"Heading 4", false},
    {154, kTableStyle, u"Table Grid", false},
};

// The formatting of one part of a table.
class ConditionalStyleObject : public ModelObject {
public:
    explicit ConditionalStyleObject(int32_t type)
        : ModelObject(kConditionalStyleName), font(new_font_bag()), format(new_paragraph_format_bag()), type(type) {
        bag().set("Type", Value::of_int(type));
    }
    // Empties the bags in place instead of replacing them, so views handed out earlier still look
    // at the live formatting. Clearing the object's own bag also drops its Type, which is why that
    // is put back from the constant member.
    void clear() {
        font->clear();
        format->clear();
        bag().clear();
        bag().set("Type", Value::of_int(type));
    }
    BagPtr font;
    BagPtr format;
    const int32_t type;
};
using ConditionalPtr = std::shared_ptr<ConditionalStyleObject>;

// Holds one object for each conditional type from creation on. The index in the array equals the
// object's type, and both the access by position and the named getters rely on that.
class ConditionalStyleList : public StoredItemList<ConditionalStyleList> {
public:
    ConditionalStyleList() : StoredItemList(kConditionalStyleCollectionName) {
        for (int32_t t = 0; t < kConditionalStyles; ++t) {
            styles[static_cast<std::size_t>(t)] = std::make_shared<ConditionalStyleObject>(t);
        }
    }
    const auto& stored() const { return styles; }
    std::array<ConditionalPtr, kConditionalStyles> styles;
};

class StyleList;

// Type, name, identifier and the built-in flag are kept in the property bag, not in C++ fields, so
// code that works on bags sees the same values as the methods here. The name and identifier are
// also map keys of the owning list, so writing them straight to the bag of a listed style leaves
// the maps behind.
class StyleObject : public ModelObject {
public:
    StyleObject(int32_t type, std::u16string name, int32_t sti, bool built_in)
        : ModelObject(type == kTableStyle ? kTableStyleName : kStyleName),
          font(new_font_bag()),
          format(new_paragraph_format_bag()) {
        bag().set("Type", Value::of_int(type));
        bag().set("Name", Value::of_text(std::move(name)));
        bag().set("StyleIdentifier", Value::of_int(sti));
        bag().set("BuiltIn", Value::of_int(built_in ? 1 : 0));
        // Whether this pointer is set is what later tells a table style from the others, as in
        // AsTableStyle.
        if (type == kTableStyle) conditional = std::make_shared<ConditionalStyleList>();
    }
    int32_t type() const { return static_cast<int32_t>(bag().get("Type").as_int()); }
    std::u16string name() const { return bag().get("Name").text; }

    BagPtr font;
    BagPtr format;
    std::shared_ptr<ConditionalStyleList> conditional;  // table styles only
    // Weak, since the list already owns the style and a strong pointer back would keep both alive
    // for good. It is empty before `adopt` and after `remove`.
    std::weak_ptr<StyleList> styles;
    std::size_t place = 0;  // its slot in the list's order, while it is in one
};
using StylePtr = std::shared_ptr<StyleObject>;

// The styles of a document, in the order they were made. A removed style
// leaves a hole in `slots` that the next read by position closes, so that a
// removal costs no shift of the later styles. The styles of each name, in
// list order, and the style of each built-in identifier are kept in maps,
// which adopt, remove and rename keep right.
class StyleList : public ItemList, public Part {
public:
    StyleList() : ItemList(kStyleCollectionName), font(new_font_bag()), format(new_paragraph_format_bag()) {}
    // Being const, this cannot close the holes as `ordered` does, so it steps over them.
    std::vector<ObjectPtr> items() const override {
        std::vector<ObjectPtr> out;
        out.reserve(count());
        for (const StylePtr& s : slots) {
            if (s) out.push_back(s);
        }
        return out;
    }
    // Copies go in through `adopt`, which builds the maps and places afresh and without holes. The
    // bags carry the identifiers over, so built-in styles are still found by identifier in the
    // copy. The document link stays empty until `styles_of` sets it.
    std::shared_ptr<Part> copy_part() const override {
        auto copy = std::make_shared<StyleList>();
        *copy->font = *font;
        *copy->format = *format;
        for (const StylePtr& s : slots) {
            if (s) copy->adopt(copy_of(*s, s->name()));
        }
        return copy;
    }
    // The source's whole bag replaces the one the constructor filled, so the copy carries the
    // source's identifier and built-in flag until the caller changes them. It belongs to no list
    // until it is adopted.
    static StylePtr copy_of(const StyleObject& s, std::u16string name) {
        auto copy = std::make_shared<StyleObject>(s.type(), std::move(name), 0, false);
        copy->bag() = s.bag();
        copy->bag().set("Name", Value::of_text(copy->name().empty() ? s.name() : copy->name()));
        *copy->font = *s.font;
        *copy->format = *s.format;
        return copy;
    }
    // Correct at any time without compacting, as long as `holes` equals the number of null slots:
    // 10 slots with 3 holes count as 7.
    std::size_t count() const { return slots.size() - holes; }
    // The styles in order, without holes.
    const std::vector<StylePtr>& ordered() {
        if (holes == 0) return slots;
        std::erase(slots, nullptr);
        holes = 0;
        for (std::size_t i = 0; i < slots.size(); ++i) slots[i]->place = i;
        return slots;
    }
    // Appends the style and enters it in the maps. Its Name and StyleIdentifier must be final by
    // now, since both are read here as keys. The list must already be owned by a shared_ptr,
    // because `shared_from_this` fails otherwise; that is why a new list is filled after its
    // construction and not inside it.
    StylePtr adopt(StylePtr style) {
        style->place = slots.size();
        slots.push_back(style);
        names[style->name()].push_back(style);  // the last in order
        // Identifiers other than USER are unique in a list: a built-in style
        // is made only for one that is missing, and copies are USER styles.
        const int32_t sti = static_cast<int32_t>(style->bag().get("StyleIdentifier").as_int());
        if (sti != kUserStyle) by_sti.try_emplace(sti, style);
        style->styles = std::static_pointer_cast<StyleList>(shared_from_this());
        return style;
    }
    // The caller must pass a pointer of its own, not a reference to an element of the list: the
    // slot is set to null before the style is used for the last time.
    void remove(const StylePtr& style) {
        unlist_name(*style);
        // The entry goes only if it holds this very style, so removing one that is not in the map
        // leaves another style's entry alone.
        if (auto it = by_sti.find(static_cast<int32_t>(style->bag().get("StyleIdentifier").as_int()));
            it != by_sti.end() && it->second == style) {
            by_sti.erase(it);
        }
        slots[style->place] = nullptr;
        style->styles.reset();
        // With 8 slots the fourth removal leaves 4 holes, which is not more than 8 / 2, and the
        // fifth compacts to 3 slots. Each compaction is thus paid for by many cheap removals.
        if (++holes > slots.size() / 2) ordered();  // a list mostly of holes is not kept
    }
    // Sets the Name of a style of the list, which moves it to the styles of
    // its new name at its place in order.
    void rename(const StylePtr& style, Value name) {
        // The old name has to be saved first: once the bag is written, `name()` gives the new one
        // and the old map entry could no longer be found.
        const std::u16string old = style->name();
        style->bag().set("Name", std::move(name));
        // When the map treats both spellings as one key, the style already sits in the right
        // entry, and only the spelling in the bag changes.
        if (same_name(old, style->name())) return;
        unlist_name(*style, old);
        auto& named = names[style->name()];
        // Inserting by place keeps the earliest style in front, which is the one `by_name`
        // returns. If styles at places 2 and 9 have the name already, one renamed at place 5 goes
        // between them and the lookup still gives place 2.
        named.insert(std::upper_bound(named.begin(), named.end(), style->place,
                                      [](std::size_t place, const StylePtr& s) { return place < s->place; }),
                     style);
    }
    StylePtr by_name(std::u16string_view name) const {
        auto it = names.find(name);
        // `front` is valid because `unlist_name` erases an entry as soon as its last style leaves,
        // so no empty list stays in the map.
        return it == names.end() ? nullptr : it->second.front();
    }
    // The name a copy of a style named `base` gets: the base while it is
    // free, else the first free one of base_0, base_1 ...
    std::u16string copy_name(const std::u16string& base) {
        if (!by_name(base)) return base;
        auto suffixed = [&](int n) { return base + u"_" + utf16_of_ascii(std::to_string(n)); };
        CopySuffixes& tried = copy_suffixes[base];
        // A suffix found free stays listed (the caller may not take it): the
        // next call finds it taken and goes on.
        while (!tried.freed.empty()) {
            // The set is sorted, so the lowest suffix let go is tried first. One that has been
            // taken again is dropped, and the search goes on.
            std::u16string name = suffixed(*tried.freed.begin());
            if (!by_name(name)) return name;
            tried.freed.erase(tried.freed.begin());
        }
        for (;; ++tried.next) {
            std::u16string name = suffixed(tried.next);
            if (!by_name(name)) return name;
        }
    }
    // A lookup that may change the list: a known identifier without a style gets a new one
    // appended. Asking a new document for 4 adds Heading 4 as the ninth style, and a removed
    // built-in style comes back with fresh formatting. An identifier outside the table gives null.
    StylePtr built_in(int32_t sti) {
        if (auto it = by_sti.find(sti); it != by_sti.end()) return it->second;
        for (const BuiltIn& b : kBuiltIns) {
            if (b.sti == sti) return adopt(std::make_shared<StyleObject>(b.type, std::u16string(b.name), b.sti, true));
        }
        return nullptr;
    }
    std::weak_ptr<DocumentNode> doc;
    BagPtr font;    // the document's default font
    BagPtr format;  // and paragraph format

private:
    // The name is passed separately because a rename has already put the new one in the bag. It
    // must not be a view of the map's own key, since it is still read after the entry is erased.
    void unlist_name(const StyleObject& style, std::u16string_view name) {
        auto it = names.find(name);
        if (it == names.end()) return;
        std::erase_if(it->second, [&](const StylePtr& s) { return s.get() == &style; });
        if (it->second.empty()) {
            names.erase(it);
            note_free(name);
        }
    }
    // A name let go that copy_name may have found taken: base_<n> for a
    // base of its list, n written as std::to_string writes it.
    void note_free(std::u16string_view name) {
        const std::size_t mark = name.rfind(u'_');
        if (mark == std::u16string_view::npos) return;
        const std::u16string_view digits = name.substr(mark + 1);
        // Nine digits at most keep `n` at 999999999 or below, which fits an int. A leading zero is
        // refused because `copy_name` never writes one: "Note_07" is not the name it makes for 7.
        if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == u'0')) return;
        int n = 0;
        for (char16_t ch : digits) {
            if (ch < u'0' || ch > u'9') return;
            n = n * 10 + (ch - u'0');
        }
        auto it = copy_suffixes.find(name.substr(0, mark));
        // Only suffixes below `next` need noting, as the search starts at `next` and would
        // otherwise pass them by. With `next` at 3, letting "Note_1" go records 1, while "Note_3"
        // is reached anyway.
        if (it != copy_suffixes.end() && n < it->second.next) it->second.freed.insert(n);
    }
    void unlist_name(const StyleObject& style) { unlist_name(style, style.name()); }

    std::vector<StylePtr> slots;  // null where a style was removed
    std::size_t holes = 0;
    std::unordered_map<std::u16string, std::vector<StylePtr>, FoldedHash, SameName> names;
    std::unordered_map<int32_t, StylePtr> by_sti;
    // What copies of a base name found, so that the k-th copy does not try k
    // names: every base_<n> with n < next is taken, but for the suffixes in
    // `freed`, whose names a removal or rename let go since (and another
    // style may have taken again).
    struct CopySuffixes {
        int next = 0;
        std::set<int> freed;
    };
    std::unordered_map<std::u16string, CopySuffixes, FoldedHash, SameName> copy_suffixes;
};

// The first call for a document makes the list with the built-in styles of a new document. The
// document link is set on every call, because a list made by `copy_part` comes without one.
std::shared_ptr<StyleList> styles_of(const DocumentPtr& doc) {
    auto list = part_of<StyleList>(doc->bag(), "~Styles", [] {
        auto made = std::make_shared<StyleList>();
        for (const BuiltIn& b : kBuiltIns) {
            if (b.in_new_documents) made->built_in(b.sti);
        }
        return made;
    });
    list->doc = doc;
    return list;
}

// The view is built on the given bag pointer rather than on a copy of the values, so the font or
// format object and the style work on the same bag.
Result bag_view(const char* type_name, const BagPtr& bag) { return handle_result(std::make_shared<BagView>(type_name, bag)); }

// ---- the collection --------------------------------------------------------------------------------

const Impls document_styles{{"DocumentBase::get_Styles"}, [](const Call& call) {
                                auto doc = self_model<DocumentNode>(call);
                                return doc ? handle_result(styles_of(doc)) : neutral(call);
                            }};

std::shared_ptr<StyleList> self_styles(const Call& call) { return self_model<StyleList>(call); }

const Impls styles_count{{"StyleCollection::get_Count"}, [](const Call& call) {
                             auto list = self_styles(call);
                             return list ? int_result(static_cast<int32_t>(list->count())) : neutral(call);
                         }};

const Impls styles_item{{"StyleCollection::btp_SqGetItem"}, [](const Call& call) {
                            auto list = self_styles(call);
                            if (!list) return neutral(call);
                            const auto& styles = list->ordered();
                            // A negative index has to be caught before the cast, which would turn
                            // -1 into the largest size_t value. Positions are those after the
                            // holes are closed: with the style at 3 removed, index 3 gives the one
                            // that followed it.
                            const int32_t i = call[0].i32;
                            // Only the style asked for, not a list of all.
                            return item_result(i >= 0 ? item_in(styles, static_cast<std::size_t>(i)) : nullptr);
                        }};

const Impls styles_document{{"StyleCollection::get_Document"}, [](const Call& call) {
                                auto list = self_styles(call);
                                return list ? handle_result(list->doc.lock()) : neutral(call);
                            }};

const Impls styles_font{{"StyleCollection::get_DefaultFont"}, [](const Call& call) {
                            auto list = self_styles(call);
                            return list ? bag_view(kFontName, list->font) : neutral(call);
                        }};

const Impls styles_format{{"StyleCollection::get_DefaultParagraphFormat"}, [](const Call& call) {
                              auto list = self_styles(call);
                              return list ? bag_view(kParagraphFormatName, list->format) : neutral(call);
                          }};

const Impls styles_by_name{{"StyleCollection::call_000_GetByName"}, [](const Call& call) {
                               auto list = self_styles(call);
                               return list ? handle_result(list->by_name(text_of(call[0].str))) : neutral(call);
                           }};

const Impls styles_by_sti{{"StyleCollection::call_000_GetByStyleIdentifier"}, [](const Call& call) {
                              auto list = self_styles(call);
                              if (!list) return neutral(call);
                              // Many styles can share this identifier and none of them is in the
                              // map, so it raises an exception. Other unknown identifiers just
                              // give null.
                              if (call[0].i32 == kUserStyle) {
                                  raise_argument("A user-defined style cannot be found by its style identifier.");
                                  return neutral(call);
                              }
                              return handle_result(list->built_in(call[0].i32));
                          }};

const Impls styles_add{{"StyleCollection::call_000_Add"}, [](const Call& call) {
                           auto list = self_styles(call);
                           if (!list) return neutral(call);
                           const int32_t type = call[0].i32;
                           if (is_null(call[1].str)) {
                               raise_null_argument("name");
                               return neutral(call);
                           }
                           const std::u16string name = text_of(call[1].str);
                           // The order of the checks decides which exception a call with several
                           // bad arguments gets: a null name first, then the type, then a name
                           // already in use.
                           if (type < kParagraphStyle || type > kListStyle) {
                               raise("System.ArgumentOutOfRangeException",
                                     "Specified argument was out of the range of valid values. (Parameter 'type')");
                               return neutral(call);
                           }
                           if (list->by_name(name)) {
                               raise_argument("A style with such name already exists.");
                               return neutral(call);
                           }
                           return handle_result(list->adopt(std::make_shared<StyleObject>(type, name, kUserStyle, false)));
                       }};

const Impls styles_add_copy{{"StyleCollection::call_000_AddCopy"}, [](const Call& call) {
                                auto list = self_styles(call);
                                StylePtr source;
                                if (!list || !arg_as<StyleObject>(call[0], source, kStyleName)) return neutral(call);
                                if (!source) {
                                    raise_null_argument("style");
                                    return neutral(call);
                                }
                                // The name is chosen against this list, not the source's own, so a
                                // style from another document keeps its name if it is free here.
                                const std::u16string name = list->copy_name(source->name());
                                auto copy = StyleList::copy_of(*source, name);
                                // These three values must be set before `adopt`, which files the
                                // style under them. Left as copied, the source's identifier could
                                // enter the map for a built-in style.
                                copy->bag().set("Name", Value::of_text(name));
                                copy->bag().set("StyleIdentifier", Value::of_int(kUserStyle));
                                copy->bag().set("BuiltIn", Value::of_int(0));
                                return handle_result(list->adopt(copy));
                            }};

const Impls styles_clear_gallery{{"StyleCollection::call_000_ClearQuickStyleGallery"}, [](const Call& call) {
                                     if (auto list = self_styles(call)) {
                                         for (const StylePtr& s : list->ordered()) {
                                             s->bag().set("IsQuickStyle", Value::of_int(0));
                                         }
                                     }
                                     return void_result();
                                 }};

// ---- styles ------------------------------------------------------------------------------------------

StylePtr self_style(const Call& call) { return self_model<StyleObject>(call); }

const Impls style_font{{"Style::get_Font"}, [](const Call& call) {
                           auto s = self_style(call);
                           return s ? bag_view(kFontName, s->font) : neutral(call);
                       }};

const Impls style_format{{"Style::get_ParagraphFormat"}, [](const Call& call) {
                             auto s = self_style(call);
                             return s ? bag_view(kParagraphFormatName, s->format) : neutral(call);
                         }};

const Impls style_styles{{"Style::get_Styles"}, [](const Call& call) {
                             auto s = self_style(call);
                             return s ? handle_result(s->styles.lock()) : neutral(call);
                         }};

const Impls style_document{{"Style::get_Document"}, [](const Call& call) {
                               auto s = self_style(call);
                               auto list = s ? s->styles.lock() : nullptr;
                               return list ? handle_result(list->doc.lock()) : neutral(call);
                           }};

const Impls style_heading{{"Style::get_IsHeading"}, [](const Call& call) {
                              auto s = self_style(call);
                              if (!s) return neutral(call);
                              // Goes by the identifier and not the name: an added copy of Heading
                              // 1 has the USER identifier and so is no heading here.
                              const int64_t sti = s->bag().get("StyleIdentifier").as_int();
                              return int_result(sti >= 1 && sti <= 9 ? 1 : 0);
                          }};

const Impls style_as_table{{"Style::call_000_AsTableStyle"}, [](const Call& call) {
                               auto s = self_style(call);
                               // Hands back the same object, not a conversion of it, and null for
                               // a style of another type.
                               return handle_result(s && s->conditional ? s : nullptr);
                           }};

const Impls style_equals{{"Style::call_000_Equals"}, [](const Call& call) {
                             auto s = self_style(call);
                             StylePtr other;
                             if (!s || !arg_as<StyleObject>(call[0], other, kStyleName)) return neutral(call);
                             // Two different objects are equal when type, font and paragraph
                             // format agree. Name and identifier are not compared, so a fresh copy
                             // equals its source; null equals nothing.
                             const bool same = other && (other == s || (other->type() == s->type() &&
                                                                        same_values(*other->font, *s->font) &&
                                                                        same_values(*other->format, *s->format)));
                             return int_result(same ? 1 : 0);
                         }};

const Impls style_remove{{"Style::call_000_Remove"}, [](const Call& call) {
                             auto s = self_style(call);
                             auto list = s ? s->styles.lock() : nullptr;
                             // Removing a style a second time does nothing, since the first
                             // removal cleared its link to the list. The caller's handle still
                             // works as a style outside any list.
                             if (list) list->remove(s);
                             return void_result();
                         }};

// The generic setter's work, and a style of a list moves in its name map.
const Impls style_set_name{{"Style::set_Name"}, [](const Call& call) {
                               // Takes any object with properties, so one that is not a style, or
                               // is in no list, has its bag written directly. A listed style goes
                               // through `rename`, which does not refuse a name in use: two styles
                               // may then share it, and a lookup gives the earlier one.
                               ObjectPtr self = self_object(call.self);
                               PropertyBag* bag = self ? properties_of(self) : nullptr;
                               if (bag == nullptr) return neutral(call);
                               auto s = std::dynamic_pointer_cast<StyleObject>(self);
                               auto list = s ? s->styles.lock() : nullptr;
                               if (list) {
                                   list->rename(s, Value::of_arg(call[0]));
                               } else {
                                   bag->set("Name", Value::of_arg(call[0]));
                               }
                               return void_result();
                           }};

// ---- table styles and conditional styles ---------------------------------------------------------------

const Impls table_borders{{"TableStyle::get_Borders"}, [](const Call& call) {
                              // Borders and shading are reached through the style's own bag, not
                              // the font or format bag. For a conditional style this is the bag
                              // that `clear` empties.
                              auto s = self_style(call);
                              return s ? handle_result(borders_of(s->bag())) : neutral(call);
                          }};

const Impls table_shading{{"TableStyle::get_Shading"}, [](const Call& call) {
                              auto s = self_style(call);
                              return s ? handle_result(shading_of(s->bag())) : neutral(call);
                          }};

const Impls table_conditional{{"TableStyle::get_ConditionalStyles"}, [](const Call& call) {
                                  auto s = self_style(call);
                                  return s ? handle_result(s->conditional) : neutral(call);
                              }};

ConditionalPtr self_conditional(const Call& call) { return self_model<ConditionalStyleObject>(call); }

const Impls conditional_font{{"ConditionalStyle::get_Font"}, [](const Call& call) {
                                 auto s = self_conditional(call);
                                 return s ? bag_view(kFontName, s->font) : neutral(call);
                             }};

const Impls conditional_format{{"ConditionalStyle::get_ParagraphFormat"}, [](const Call& call) {
                                   auto s = self_conditional(call);
                                   return s ? bag_view(kParagraphFormatName, s->format) : neutral(call);
                               }};

const Impls conditional_borders{{"ConditionalStyle::get_Borders"}, [](const Call& call) {
                                    auto s = self_conditional(call);
                                    return s ? handle_result(borders_of(s->bag())) : neutral(call);
                                }};

const Impls conditional_shading{{"ConditionalStyle::get_Shading"}, [](const Call& call) {
                                    auto s = self_conditional(call);
                                    return s ? handle_result(shading_of(s->bag())) : neutral(call);
                                }};

const Impls conditional_clear{{"ConditionalStyle::call_000_ClearFormatting"}, [](const Call& call) {
                                  if (auto s = self_conditional(call)) s->clear();
                                  return void_result();
                              }};

std::shared_ptr<ConditionalStyleList> self_conditionals(const Call& call) {
    return self_model<ConditionalStyleList>(call);
}

const Impls conditionals_count{{"ConditionalStyleCollection::get_Count"}, [](const Call& call) {
                                   // The count is fixed, as the collection has no way to add or
                                   // remove an entry; clearing resets the formatting and keeps the
                                   // objects.
                                   return self_conditionals(call) ? int_result(kConditionalStyles) : neutral(call);
                               }};

const Impls conditionals_item{{"ConditionalStyleCollection::btp_SqGetItem"}, [](const Call& call) {
                                  auto list = self_conditionals(call);
                                  return list ? item_result(*list, call[0].i32) : neutral(call);
                              }};

const Impls conditionals_clear{{"ConditionalStyleCollection::call_000_ClearFormatting"}, [](const Call& call) {
                                   if (auto list = self_conditionals(call)) {
                                       for (const ConditionalPtr& s : list->styles) s->clear();
                                   }
                                   return void_result();
                               }};

// The twelve named ones, in ConditionalStyleType order.
const Impls conditionals_named{
    {"ConditionalStyleCollection::get_FirstRow", "ConditionalStyleCollection::get_FirstColumn",
     "ConditionalStyleCollection::get_LastRow", "ConditionalStyleCollection::get_LastColumn",
     "ConditionalStyleCollection::get_OddRowBanding", "ConditionalStyleCollection::get_OddColumnBanding",
     "ConditionalStyleCollection::get_EvenRowBanding", "ConditionalStyleCollection::get_EvenColumnBanding",
     "ConditionalStyleCollection::get_TopLeftCell", "ConditionalStyleCollection::get_TopRightCell",
     "ConditionalStyleCollection::get_BottomLeftCell", "ConditionalStyleCollection::get_BottomRightCell"},
    [](const Call& call) {
        // One handler serves all twelve getters and finds the index from the name called:
        // "get_LastRow" stands at 2, so it gives `styles[2]`, whose Type is 2. The order here must
        // therefore follow the type values, while the order of the registered names above has no
        // effect on the result.
        static constexpr std::string_view kNames[kConditionalStyles] = {
            "get_FirstRow",        "get_FirstColumn",      "get_LastRow",        "get_LastColumn",
            "get_OddRowBanding",   "get_OddColumnBanding", "get_EvenRowBanding", "get_EvenColumnBanding",
            "get_TopLeftCell",     "get_TopRightCell",     "get_BottomLeftCell", "get_BottomRightCell"};
        auto list = self_conditionals(call);
        if (!list) return neutral(call);
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (kNames[i] == call.member.name) return handle_result(list->styles[i]);
        }
        return neutral(call);
    }};

}  // namespace

}  // namespace standin::interop::model
