// Borders, shadings, tab stops, text columns and page setups: the parts of
// paragraph formats, page setups and styles (model/formatting.h).

#include "model/formatting.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "model/cursor.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

// Answers interop calls on borders, shadings, tab stops, text columns and page setups. Each Impls
// constant ties one or more member names to a function, which resolves the receiver with
// self_model and turns the outcome into a Result, falling back to neutral or a void result when
// the receiver is not the expected model. Borders, shadings, tab stops, page setups and text
// columns are parts, reached through part_of under a key starting with '~' in the owner's property
// bag. Values such as widths and styles sit in each object's own bag, whose defaults function
// supplies what was not set.
enum BorderType : int32_t { kBottom = 0, kLeft = 1, kRight = 2, kTop = 3, kHorizontal = 4, kVertical = 5, kLast = 7 };
// Counts the slots 0 to 5, kBottom to kVertical. Enumeration, equality and the collection-wide
// setters stop here, while by_type, copying and clearing also reach slots 6 and 7.
constexpr int32_t kSides = 6;
constexpr int32_t kTabClear = 7;  // TabAlignment.CLEAR
// Inclusive upper limit for SetCount, so 45 is accepted and 46 is rejected.
constexpr int32_t kMaxColumns = 45;

constexpr const char* kTabStopName = "Ardvel.Inkmere.TabStop";
constexpr const char* kTabStopCollectionName = "Ardvel.Inkmere.TabStopCollection";
constexpr const char* kTextColumnName = "Ardvel.Inkmere.TextColumn";
constexpr const char* kTextColumnCollectionName = "Ardvel.Inkmere.TextColumnCollection";
constexpr const char* kPageSetupName = "Ardvel.Inkmere.PageSetup";

// Its callers still return a result or false after calling it, so a new caller must also leave its
// function in an orderly way and not count on control stopping here.
void raise_out_of_range(const char* parameter) {
    raise("System.ArgumentOutOfRangeException",
          std::string("Specified argument was out of the range of valid values. (Parameter '") + parameter + "')");
}

// Supplies a border property that was not set. Returning false leaves out untouched and means
// there is no default for that name, as with Color. The value kind matters too: widths and
// distances are reals, while styles and flags are integers.
bool border_defaults(std::string_view name, Value& out) {
    if (name == "LineWidth" || name == "DistanceFromText" || name == "TintAndShade") {
        out = Value::of_real(0);
    } else if (name == "LineStyle" || name == "Shadow") {
        out = Value::of_int(0);
    } else if (name == "ThemeColor") {
        out = Value::of_int(-1);  // ThemeColor.NONE
    } else {
        return false;
    }
    return true;
}

// The model object of a handle argument as T; null (no error) for null or
// for an object the model does not implement as T.
template <typename T>
bool arg_model(const Arg& arg, std::shared_ptr<T>& out) {
    ObjectPtr object;
    out = nullptr;
    // False is kept for a handle that could not be resolved, so callers can tell it from a null or
    // wrongly typed object, which returns true with out left null.
    if (!arg_object(arg, object)) return false;
    out = std::dynamic_pointer_cast<T>(object);
    return true;
}

}  // namespace

// Compares what two bags say, not what they store. Any name stored in either bag is looked up in
// both, so a border with LineWidth explicitly 0 equals one where LineWidth was not set, because
// the default is also 0.
bool same_values(const PropertyBag& a, const PropertyBag& b) {
    // Both bags must be walked: a property stored only in b would go unnoticed if just the names
    // in a were checked.
    for (const auto* x : {&a, &b}) {
        for (const auto& [name, value] : x->values()) {
            // Names starting with '~' hold parts such as "~Borders" or "~TabStops". They are left
            // out, so two bags that differ only in their parts count as equal here.
            if (!name.empty() && name[0] == '~') continue;
            if (!a.get(name).equals(b.get(name))) return false;
        }
    }
    return true;
}

// ---- borders and shading ---------------------------------------------------------------------

BorderObject::BorderObject() : ModelObject(kBorderName) { bag() = PropertyBag(border_defaults); }

BorderList::BorderList() : ItemList(kBorderCollectionName) {
    // Fills every slot up front, so the other methods can dereference a border from by_type
    // without a null check as long as the type is within kBottom to kLast.
    for (auto& border : borders_) border = std::make_shared<BorderObject>();
}

// Hands out only the first six borders, in BorderType order, so index 3 is the top border. The
// shared pointers refer to the live borders, not to copies.
std::vector<ObjectPtr> BorderList::items() const { return {borders_.begin(), borders_.begin() + kSides}; }
std::size_t BorderList::size() const { return static_cast<std::size_t>(kSides); }
// Bounded by size(), which is six, so index 6 gives null here even though by_type(6) gives a
// border.
ObjectPtr BorderList::item(std::size_t index) const { return index < size() ? borders_[index] : nullptr; }

std::shared_ptr<Part> BorderList::copy_part() const {
    auto copy = std::make_shared<BorderList>();
    // Copies all slots, including those that enumeration hides. The new list already has its own
    // border objects, so only the bags are assigned, and later edits to one list's borders do not
    // show in the other.
    for (std::size_t i = 0; i < borders_.size(); ++i) copy->borders_[i]->bag() = borders_[i]->bag();
    return copy;
}

std::shared_ptr<BorderObject> BorderList::by_type(int32_t type) const {
    // Accepts 0 to 7 and gives null for anything else, negative numbers included. The range check
    // comes before the cast to size_t, where a negative type would turn into a huge index.
    return type >= kBottom && type <= kLast ? borders_[static_cast<std::size_t>(type)] : nullptr;
}

std::shared_ptr<Part> ShadingObject::copy_part() const {
    auto copy = std::make_shared<ShadingObject>();
    copy->bag() = bag();
    return copy;
}

std::shared_ptr<BorderList> borders_of(PropertyBag& bag) {
    // The factory lets a bag without borders get a fresh list. Paragraph formats and page setups
    // both use this key, but each in its own bag, so their borders stay apart.
    return part_of<BorderList>(bag, "~Borders", [] { return std::make_shared<BorderList>(); });
}

std::shared_ptr<ShadingObject> shading_of(PropertyBag& bag) {
    return part_of<ShadingObject>(bag, "~Shading", [] { return std::make_shared<ShadingObject>(); });
}

namespace {

const Impls border_visible{{"Border::get_IsVisible"}, [](const Call& call) {
                               auto border = self_model<BorderObject>(call);
                               // Visibility is derived from LineStyle alone: a border with a width
                               // and a colour but LineStyle 0 is not visible. Since 0 is also the
                               // default, a new border starts invisible.
                               return border ? int_result(border->bag().get("LineStyle").as_int() != 0 ? 1 : 0)
                                             : neutral(call);
                           }};

const Impls border_clear{{"Border::call_000_ClearFormatting"}, [](const Call& call) {
                             if (auto border = self_model<BorderObject>(call)) border->bag().clear();
                             return void_result();
                         }};

const Impls border_equals{{"Border::call_000_Equals"}, [](const Call& call) {
                              auto border = self_model<BorderObject>(call);
                              std::shared_ptr<BorderObject> other;
                              // An argument that cannot be resolved gives the neutral result. A
                              // null argument passes this test and is answered with 0 below.
                              if (!border || !arg_model(call[0], other)) return neutral(call);
                              return int_result(other && same_values(border->bag(), other->bag()) ? 1 : 0);
                          }};

std::shared_ptr<BorderList> self_borders(const Call& call) { return self_model<BorderList>(call); }

// Shared by the six named side getters. The caller gets a handle to the border held in the list,
// so setting a property through it changes the collection itself.
Result side(const Call& call, int32_t type) {
    auto list = self_borders(call);
    return list ? handle_result(list->by_type(type)) : neutral(call);
}

const Impls left{{"BorderCollection::get_Left"}, [](const Call& call) { return side(call, kLeft); }};
const Impls right{{"BorderCollection::get_Right"}, [](const Call& call) { return side(call, kRight); }};
const Impls top{{"BorderCollection::get_Top"}, [](const Call& call) { return side(call, kTop); }};
const Impls bottom{{"BorderCollection::get_Bottom"}, [](const Call& call) { return side(call, kBottom); }};
const Impls horizontal{{"BorderCollection::get_Horizontal"}, [](const Call& call) { return side(call, kHorizontal); }};
const Impls vertical{{"BorderCollection::get_Vertical"}, [](const Call& call) { return side(call, kVertical); }};

const Impls by_border_type{{"BorderCollection::call_000_GetByBorderType"}, [](const Call& call) {
                               auto list = self_borders(call);
                               if (!list) return neutral(call);
                               // Takes the raw number from the call, so slots 6 and 7 can be
                               // fetched this way although Count reports six. With -1 or 8,
                               // by_type gives null and the error is raised before the null handle
                               // is returned.
                               auto border = list->by_type(call[0].i32);
                               if (!border) raise_out_of_range("borderType");
                               return handle_result(border);
                           }};

const Impls border_count{{"BorderCollection::get_Count"}, [](const Call& call) {
                             // The count is fixed: clearing formatting empties the bags of the
                             // borders but does not remove any border.
                             return self_borders(call) ? int_result(kSides) : neutral(call);
                         }};

const Impls border_item{{"BorderCollection::btp_SqGetItem"}, [](const Call& call) {
                            auto list = self_borders(call);
                            return list ? item_result(*list, call[0].i32) : neutral(call);
                        }};

const Impls borders_clear{{"BorderCollection::call_000_ClearFormatting"}, [](const Call& call) {
                              if (auto list = self_borders(call)) {
                                  // Runs through kLast inclusive, so the two slots outside the
                                  // enumerated six are reset as well. Stopping at kSides would
                                  // leave their values behind after a clear.
                                  for (int32_t t = kBottom; t <= kLast; ++t) list->by_type(t)->bag().clear();
                              }
                              return void_result();
                          }};

const Impls borders_equals{{"BorderCollection::call_000_Equals"}, [](const Call& call) {
                               auto list = self_borders(call);
                               std::shared_ptr<BorderList> other;
                               if (!list || !arg_model(call[0], other)) return neutral(call);
                               bool same = other != nullptr;
                               // Compares only the six enumerated sides. The test of same comes
                               // first in the condition, so the loop does not start when other is
                               // null and ends at the first side that differs.
                               for (int32_t t = kBottom; same && t < kSides; ++t) {
                                   same = same_values(list->by_type(t)->bag(), other->by_type(t)->bag());
                               }
                               return int_result(same ? 1 : 0);
                           }};

// The properties of all borders at once: read from the first side, set on every side.
const Impls borders_get{{"BorderCollection::get_LineWidth", "BorderCollection::get_LineStyle",
                         "BorderCollection::get_Color", "BorderCollection::get_DistanceFromText",
                         "BorderCollection::get_Shadow"},
                        [](const Call& call) {
                            auto list = self_borders(call);
                            if (!list) return neutral(call);
                            // Drops the four characters of "get_" to obtain the property name:
                            // "get_LineWidth" becomes "LineWidth". Any member added to this list
                            // must have a prefix of that length.
                            const std::string_view property = std::string_view(call.member.name).substr(4);
                            // The bottom border, slot 0, speaks for the whole collection. If the
                            // sides were set separately, this value says nothing about the other
                            // five.
                            const Value* value = list->by_type(kBottom)->bag().find(property);
                            return value != nullptr ? value_result(call.member, *value) : neutral(call);
                        }};

const Impls borders_set{{"BorderCollection::set_LineWidth", "BorderCollection::set_LineStyle",
                         "BorderCollection::set_Color", "BorderCollection::set_DistanceFromText",
                         "BorderCollection::set_Shadow"},
                        [](const Call& call) {
                            if (auto list = self_borders(call)) {
                                // "set_" is four characters long like "get_", so getter and setter
                                // arrive at the same property name.
                                const std::string_view property = std::string_view(call.member.name).substr(4);
                                // Writes to the six enumerated sides only. Slots 6 and 7 keep
                                // their values and must be set through GetByBorderType.
                                for (int32_t t = kBottom; t < kSides; ++t) {
                                    list->by_type(t)->bag().set(property, Value::of_arg(call[0]));
                                }
                            }
                            return void_result();
                        }};

// ---- tab stops ---------------------------------------------------------------------------------

class TabStopObject : public ModelObject {
public:
    TabStopObject(double position, int32_t alignment, int32_t leader)
        : ModelObject(kTabStopName), position(position) {
        // Alignment and leader go into the bag as integers, where alignment() and leader() read
        // them back. The position stays out of the bag and is kept as a constant field.
        bag().set("Alignment", Value::of_int(alignment));
        bag().set("Leader", Value::of_int(leader));
    }
    int32_t alignment() const { return static_cast<int32_t>(bag().get("Alignment").as_int()); }
    int32_t leader() const { return static_cast<int32_t>(bag().get("Leader").as_int()); }
    // Positions are compared exactly, with no tolerance, so 36.0 and 36.0001 are different stops.
    bool same(const TabStopObject& other) const {
        return position == other.position && alignment() == other.alignment() && leader() == other.leader();
    }
    // Constant because the list is sorted by it and hands out its stops by shared pointer. If a
    // caller could move a stop it holds, the order that add, After and Before rely on would break.
    // To move a stop, remove it and add a new one.
    const double position;
};
using TabStopPtr = std::shared_ptr<TabStopObject>;

// Tab stops sorted by position, at most one per position.
class TabStopList : public StoredItemList<TabStopList>, public Part {
public:
    TabStopList() : StoredItemList(kTabStopCollectionName) {}
    const auto& stored() const { return stops; }
    std::shared_ptr<Part> copy_part() const override {
        auto copy = std::make_shared<TabStopList>();
        for (const TabStopPtr& s : stops) {
            // Makes new stops instead of sharing the pointers, so changing an alignment in the
            // copy leaves the source alone. The source is already sorted and free of duplicates,
            // so appending in order keeps both rules without going through add.
            copy->stops.push_back(std::make_shared<TabStopObject>(s->position, s->alignment(), s->leader()));
        }
        return copy;
    }
    // Keeps the list sorted with one stop per position. The stop passed in is stored itself, not
    // duplicated, so a caller still holding it can change its alignment or leader inside the list.
    void add(TabStopPtr stop) {
        // Finds the first stop at or after the new position. With stops at 36, 72 and 108, adding
        // 90 lands on 108 and inserts before it, while adding 72 lands on 72 and replaces that
        // stop.
        auto at = std::lower_bound(stops.begin(), stops.end(), stop->position,
                                   [](const TabStopPtr& s, double p) { return s->position < p; });
        // The end test must come first, since a position beyond the last stop, or an empty list,
        // leaves nothing to dereference.
        if (at != stops.end() && (*at)->position == stop->position) {
            *at = std::move(stop);
        } else {
            stops.insert(at, std::move(stop));
        }
    }
    // Needs an exact match and gives -1 if there is none. Positions are unique in the list, so the
    // first match is the only one.
    int32_t index_of(double position) const {
        for (std::size_t i = 0; i < stops.size(); ++i) {
            if (stops[i]->position == position) return static_cast<int32_t>(i);
        }
        return -1;
    }
    // Raises the error itself when the index is outside 0 to size - 1, so callers only have to
    // stop on false. The sign is tested before the cast, as a negative index would otherwise
    // become a large unsigned number.
    bool check_index(int32_t index) const {
        if (index >= 0 && static_cast<std::size_t>(index) < stops.size()) return true;
        raise_out_of_range("index");
        return false;
    }
    // Code that changes this vector directly, as the remove and clear members do, must keep it
    // sorted with unique positions. Erasing does so by nature; inserting should go through add.
    std::vector<TabStopPtr> stops;
};

// The '~' at the start of the key keeps tab stops out of same_values, and tabs_equals compares
// them separately.
std::shared_ptr<TabStopList> tab_stops_of(PropertyBag& bag) {
    return part_of<TabStopList>(bag, "~TabStops", [] { return std::make_shared<TabStopList>(); });
}

Result new_tab_stop(double position, int32_t alignment, int32_t leader) {
    return handle_result(std::make_shared<TabStopObject>(position, alignment, leader));
}

const Impls tab_stop_new{{"TabStop::ctor_000_TabStop"},
                         [](const Call& call) { return new_tab_stop(call[0].f64, 0, 0); }};
const Impls tab_stop_new_full{{"TabStop::ctor_001_TabStop"}, [](const Call& call) {
                                  return new_tab_stop(call[0].f64, call[1].i32, call[2].i32);
                              }};

const Impls tab_stop_position{{"TabStop::get_Position"}, [](const Call& call) {
                                  auto stop = self_model<TabStopObject>(call);
                                  return stop ? real_result(stop->position) : neutral(call);
                              }};

const Impls tab_stop_clear{{"TabStop::get_IsClear"}, [](const Call& call) {
                               auto stop = self_model<TabStopObject>(call);
                               return stop ? int_result(stop->alignment() == kTabClear ? 1 : 0) : neutral(call);
                           }};

const Impls tab_stop_equals{{"TabStop::call_000_Equals"}, [](const Call& call) {
                                auto stop = self_model<TabStopObject>(call);
                                TabStopPtr other;
                                if (!stop || !arg_model(call[0], other)) return neutral(call);
                                // A null argument, or an object that is not a tab stop, compares
                                // as unequal and is not treated as an error.
                                return int_result(other && stop->same(*other) ? 1 : 0);
                            }};

std::shared_ptr<TabStopList> self_tabs(const Call& call) { return self_model<TabStopList>(call); }

const Impls tabs_add{{"TabStopCollection::call_000_Add"}, [](const Call& call) {
                         auto list = self_tabs(call);
                         ObjectPtr object;
                         if (!list || !arg_object(call[0], object)) return void_result();
                         auto stop = std::dynamic_pointer_cast<TabStopObject>(object);
                         // Reached both for a null handle and for an object of another type, and
                         // both are reported as a null argument. A handle that fails to resolve
                         // has already returned above.
                         if (!stop) {
                             raise_null_argument("tabStop");
                             return void_result();
                         }
                         list->add(std::move(stop));
                         return void_result();
                     }};

const Impls tabs_add_new{{"TabStopCollection::call_001_Add"}, [](const Call& call) {
                             if (auto list = self_tabs(call)) {
                                 // Goes through the same add as the other overload, so a stop
                                 // already at this position is replaced and the count stays the
                                 // same.
                                 list->add(std::make_shared<TabStopObject>(call[0].f64, call[1].i32, call[2].i32));
                             }
                             return void_result();
                         }};

const Impls tabs_equals{{"TabStopCollection::call_000_Equals"}, [](const Call& call) {
                            auto list = self_tabs(call);
                            std::shared_ptr<TabStopList> other;
                            if (!list || !arg_model(call[0], other)) return neutral(call);
                            // The sizes must match before the loop runs, because the loop indexes
                            // the other list with this list's bounds.
                            bool same = other && other->stops.size() == list->stops.size();
                            for (std::size_t i = 0; same && i < list->stops.size(); ++i) {
                                // Comparing index by index is enough because both lists are sorted
                                // with unique positions; equal sets of stops therefore line up,
                                // whatever order they were added in.
                                same = list->stops[i]->same(*other->stops[i]);
                            }
                            return int_result(same ? 1 : 0);
                        }};

const Impls tabs_clear{{"TabStopCollection::call_000_Clear"}, [](const Call& call) {
                           // Only the list's references go away. A stop that someone else still
                           // holds stays alive and usable.
                           if (auto list = self_tabs(call)) list->stops.clear();
                           return void_result();
                       }};

const Impls tabs_position{{"TabStopCollection::call_000_GetPositionByIndex"}, [](const Call& call) {
                              auto list = self_tabs(call);
                              // check_index has already raised the error when it returns false, so
                              // the neutral result here only ends the call. The cast on the next
                              // line relies on this test.
                              if (!list || !list->check_index(call[0].i32)) return neutral(call);
                              return real_result(list->stops[static_cast<std::size_t>(call[0].i32)]->position);
                          }};

const Impls tabs_index{{"TabStopCollection::call_000_GetIndexByPosition"}, [](const Call& call) {
                           auto list = self_tabs(call);
                           return list ? int_result(list->index_of(call[0].f64)) : neutral(call);
                       }};

const Impls tabs_remove_position{{"TabStopCollection::call_000_RemoveByPosition"}, [](const Call& call) {
                                     auto list = self_tabs(call);
                                     if (list) {
                                         const int32_t i = list->index_of(call[0].f64);
                                         // A position with no stop is passed over without an
                                         // error, unlike RemoveByIndex, which raises one for a bad
                                         // index. Without the test, -1 would erase before the
                                         // beginning of the vector.
                                         if (i >= 0) list->stops.erase(list->stops.begin() + i);
                                     }
                                     return void_result();
                                 }};

const Impls tabs_remove_index{{"TabStopCollection::call_000_RemoveByIndex"}, [](const Call& call) {
                                  auto list = self_tabs(call);
                                  // The range check must precede the erase, since an iterator
                                  // outside the vector is undefined behaviour.
                                  if (list && list->check_index(call[0].i32)) {
                                      list->stops.erase(list->stops.begin() + call[0].i32);
                                  }
                                  return void_result();
                              }};

const Impls tabs_after{{"TabStopCollection::call_000_After"}, [](const Call& call) {
                           auto list = self_tabs(call);
                           if (!list) return neutral(call);
                           for (const TabStopPtr& s : list->stops) {
                               // The list is in ascending order, so the first stop past the
                               // position is also the nearest. The comparison is strict: with
                               // stops at 36, 72 and 108, After(72) gives 108 and After(108) falls
                               // through to a null handle.
                               if (s->position > call[0].f64) return handle_result(s);
                           }
                           return handle_result(nullptr);
                       }};

const Impls tabs_before{{"TabStopCollection::call_000_Before"}, [](const Call& call) {
                            auto list = self_tabs(call);
                            if (!list) return neutral(call);
                            // Walks backwards so that the first smaller stop is the nearest one.
                            // With stops at 36, 72 and 108, Before(72) gives 36 and Before(36)
                            // gives a null handle.
                            for (auto s = list->stops.rbegin(); s != list->stops.rend(); ++s) {
                                if ((*s)->position < call[0].f64) return handle_result(*s);
                            }
                            return handle_result(nullptr);
                        }};

const Impls tabs_count{{"TabStopCollection::get_Count"}, [](const Call& call) {
                           auto list = self_tabs(call);
                           return list ? int_result(static_cast<int32_t>(list->stops.size())) : neutral(call);
                       }};

const Impls tabs_item{{"TabStopCollection::btp_SqGetItem"}, [](const Call& call) {
                          auto list = self_tabs(call);
                          return list ? item_result(*list, call[0].i32) : neutral(call);
                      }};

// ---- the parts of paragraph formats ---------------------------------------------------------------

PropertyBag* self_bag(const Call& call) {
    auto object = self_model<ModelObject>(call);
    return object ? object->properties() : nullptr;
}

const Impls format_tab_stops{{"ParagraphFormat::get_TabStops"}, [](const Call& call) {
                                 PropertyBag* bag = self_bag(call);
                                 return bag != nullptr ? handle_result(tab_stops_of(*bag)) : neutral(call);
                             }};

const Impls format_borders{{"ParagraphFormat::get_Borders"}, [](const Call& call) {
                               PropertyBag* bag = self_bag(call);
                               return bag != nullptr ? handle_result(borders_of(*bag)) : neutral(call);
                           }};

const Impls format_shading{{"ParagraphFormat::get_Shading"}, [](const Call& call) {
                               PropertyBag* bag = self_bag(call);
                               return bag != nullptr ? handle_result(shading_of(*bag)) : neutral(call);
                           }};

const Impls effective_tab_stops{{"Paragraph::call_000_GetEffectiveTabStops"}, [](const Call& call) {
                                    auto paragraph = self_model<Paragraph>(call);
                                    if (!paragraph) return neutral(call);
                                    return array_result(tab_stops_of(*paragraph->format())->items());
                                }};

// ---- text columns and page setups --------------------------------------------------------------------

bool page_setup_defaults(std::string_view name, Value& out) {
    // Defaults held as reals sit in this table, and the integer ones follow below. The page width
    // and side margins give a default text width of 612 - 90 - 90 = 432, from which the column
    // widths are worked out.
    static constexpr std::pair<std::string_view, double> reals[] = {
        {"PageWidth", 612},   {"PageHeight", 792},   {"LeftMargin", 90},     {"RightMargin", 90},
        {"TopMargin", 72},    {"BottomMargin", 72},  {"HeaderDistance", 36}, {"FooterDistance", 36},
        {"Gutter", 0},        {"LineNumberDistanceFromText", 0},
    };
    for (const auto& [n, v] : reals) {
        if (n == name) {
            out = Value::of_real(v);
            return true;
        }
    }
    if (name == "Orientation" || name == "PageStartingNumber" || name == "LineStartingNumber" ||
        name == "SheetsPerBooklet") {
        out = Value::of_int(1);
        return true;
    }
    if (name == "SectionStart") {
        out = Value::of_int(2);  // SectionStart.NEW_PAGE
        return true;
    }
    // A name without a default is reported as such instead of getting a made-up zero.
    return false;
}

class TextColumnObject : public ModelObject {
public:
    TextColumnObject() : ModelObject(kTextColumnName) {}
};

// Properties of the collection as a whole. Spacing is the gap that get_Width counts between
// neighbouring columns.
bool text_columns_defaults(std::string_view name, Value& out) {
    if (name == "EvenlySpaced") {
        out = Value::of_int(1);
    } else if (name == "Spacing") {
        out = Value::of_real(36);
    } else {
        return false;
    }
    return true;
}

class TextColumnList : public StoredItemList<TextColumnList>, public Part {
public:
    TextColumnList() : StoredItemList(kTextColumnCollectionName) {
        bag() = PropertyBag(text_columns_defaults);
        // A collection starts with one column. As SetCount refuses anything below 1, the count
        // does not reach zero, and get_Width can divide by it.
        columns.push_back(std::make_shared<TextColumnObject>());
    }
    const auto& stored() const { return columns; }
    std::shared_ptr<Part> copy_part() const override {
        auto copy = std::make_shared<TextColumnList>();
        copy->bag() = bag();
        // Removes the column the constructor put in. Without this, copying three columns would
        // produce four.
        copy->columns.clear();
        for (const auto& column : columns) {
            copy->columns.push_back(std::make_shared<TextColumnObject>());
            // Each copied column gets its own object and bag, so editing a column of the copy does
            // not alter the source. The page_setup link is not carried over; the PageSetup getter
            // sets it when the columns are next fetched.
            copy->columns.back()->bag() = column->bag();
        }
        return copy;
    }
    std::vector<std::shared_ptr<TextColumnObject>> columns;
    // Weak because the setup's bag holds this list: a strong pointer back would form a cycle, and
    // neither object would ever be released. Users must lock it and allow for null.
    std::weak_ptr<ModelObject> page_setup;  // whose width the columns share
};

class PageSetupObject : public ModelObject, public Part {
public:
    PageSetupObject() : ModelObject(kPageSetupName) { bag() = PropertyBag(page_setup_defaults); }
    std::shared_ptr<Part> copy_part() const override {
        auto copy = std::make_shared<PageSetupObject>();
        copy->bag() = bag();
        return copy;
    }
};

// The setup is kept in the section's own bag, so the section getter and the document builder
// getter lead to the same settings for a given section.
std::shared_ptr<PageSetupObject> page_setup_of(Node& section) {
    return part_of<PageSetupObject>(section.bag(), "~PageSetup", [] { return std::make_shared<PageSetupObject>(); });
}

const Impls section_page_setup{{"Section::get_PageSetup"}, [](const Call& call) {
                                   auto section = self_model<Section>(call);
                                   return section ? handle_result(page_setup_of(*section)) : neutral(call);
                               }};

const Impls builder_page_setup{{"DocumentBuilder::get_PageSetup"}, [](const Call& call) {
                                   Cursor cursor;
                                   if (!builder_cursor(call, cursor)) return neutral(call);
                                   // The builder has no page setup of its own. It uses that of the
                                   // section enclosing the cursor's paragraph, so moving the
                                   // cursor to another section changes which setup is returned.
                                   auto section = ancestor_as<Section>(*cursor.paragraph);
                                   return section ? handle_result(page_setup_of(*section)) : neutral(call);
                               }};

const Impls page_setup_columns{{"PageSetup::get_TextColumns"}, [](const Call& call) {
                                   auto setup = self_model<PageSetupObject>(call);
                                   if (!setup) return neutral(call);
                                   auto columns = part_of<TextColumnList>(
                                       setup->bag(), "~TextColumns", [] { return std::make_shared<TextColumnList>(); });
                                   // Set on every fetch and not just on creation, because a list
                                   // made by copy_part arrives without the link and would report a
                                   // width of 0.
                                   columns->page_setup = setup;
                                   return handle_result(columns);
                               }};

const Impls page_setup_borders{{"PageSetup::get_Borders"}, [](const Call& call) {
                                   auto setup = self_model<PageSetupObject>(call);
                                   return setup ? handle_result(borders_of(setup->bag())) : neutral(call);
                               }};

const Impls page_setup_clear{{"PageSetup::call_000_ClearFormatting"}, [](const Call& call) {
                                 if (auto setup = self_model<PageSetupObject>(call)) setup->bag().clear();
                                 return void_result();
                             }};

std::shared_ptr<TextColumnList> self_columns(const Call& call) { return self_model<TextColumnList>(call); }

const Impls columns_set_count{{"TextColumnCollection::call_000_SetCount"}, [](const Call& call) {
                                  auto list = self_columns(call);
                                  if (!list) return void_result();
                                  const int32_t count = call[0].i32;
                                  // Checked before anything is changed, so a rejected count leaves
                                  // the existing columns as they were.
                                  if (count < 1 || count > kMaxColumns) {
                                      raise_out_of_range("newCount");
                                      return void_result();
                                  }
                                  // Growing or shrinking happens at the end, so the remaining
                                  // columns keep their settings. Going from 2 to 4 keeps columns 0
                                  // and 1 and adds two null entries, which the loop below fills;
                                  // going from 4 to 2 drops the last two.
                                  list->columns.resize(static_cast<std::size_t>(count));
                                  for (auto& column : list->columns) {
                                      // resize adds null pointers, and other code such as
                                      // copy_part dereferences each column, so no null may remain
                                      // in the list.
                                      if (!column) column = std::make_shared<TextColumnObject>();
                                  }
                                  return void_result();
                              }};

const Impls columns_count{{"TextColumnCollection::get_Count"}, [](const Call& call) {
                              auto list = self_columns(call);
                              return list ? int_result(static_cast<int32_t>(list->columns.size())) : neutral(call);
                          }};

// The width of each evenly spaced column: the text width of the page less
// the spaces between the columns, shared out.
const Impls columns_width{{"TextColumnCollection::get_Width"}, [](const Call& call) {
                              auto list = self_columns(call);
                              if (!list) return neutral(call);
                              auto setup = list->page_setup.lock();
                              // Without a linked setup there is no page to measure. This happens
                              // when the setup has been released or the list was not fetched
                              // through it.
                              if (!setup) return real_result(0);
                              const PropertyBag& page = setup->bag();
                              const double n = static_cast<double>(list->columns.size());
                              const double text = page.get("PageWidth").as_real() - page.get("LeftMargin").as_real() -
                                                  page.get("RightMargin").as_real();
                              // There is one gap fewer than there are columns. With the defaults
                              // and two columns this is (432 - 36 * 1) / 2 = 198, and with three
                              // it is (432 - 36 * 2) / 3 = 120. A single column has no gap and
                              // takes the full 432.
                              return real_result((text - list->bag().get("Spacing").as_real() * (n - 1)) / n);
                          }};

const Impls columns_item{{"TextColumnCollection::btp_SqGetItem"}, [](const Call& call) {
                             auto list = self_columns(call);
                             return list ? item_result(*list, call[0].i32) : neutral(call);
                         }};

}  // namespace

}  // namespace standin::interop::model
