// Charts and forms controls of the model. A chart shape holds its chart in
// its bag; the chart holds three series of four categories, two axes, a
// title, a legend and formats, each a model object whose other members are
// its bag. Series are added from the arrays .NET reads during the call.
// Forms controls are model objects whose kind is their .NET type.
//
// Control surface (tests, through ctypes.PyDLL):
//   void* standin_new_forms_control(const char* class_name)
//          a new forms control of the drawing.ole class ("CheckBoxControl")
//   int32_t standin_call_data_point(int32_t entry, PyObject* impl, int64_t value,
//                                   int64_t* out_value, int32_t* slot_filled)
//          calls entry 19 to 25 on impl: a getter writes the value read (a
//          marker as its handle) to *out_value, a setter passes value; the
//          status is the dispatcher's, its out-record slot is released

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../collections.h"
#include "../generic_containers.h"
#include "../lent_access.h"
#include "inkmere/contract/dispatch.h"
#include "model/drawing.h"
#include "model/entries.h"
#include "model/items.h"
#include "model/object_lists.h"

// Unmangled C names with default visibility let ctypes find the control functions by name, even
// where the library is built with hidden symbols.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop::model {
namespace {

// These prefixes are macros because adjacent string literals join at compile time: CHARTS "Chart"
// becomes "Ardvel.Inkmere.Drawing.Charts.Chart". A constexpr pointer could not be joined that way.
#define CHARTS "Ardvel.Inkmere.Drawing.Charts."
#define OLE "Ardvel.Inkmere.Drawing.Ole."
constexpr const char* kChart = CHARTS "Chart";
constexpr const char* kSeries = CHARTS "ChartSeries";
constexpr const char* kSeriesList = CHARTS "ChartSeriesCollection";
constexpr const char* kXValue = CHARTS "ChartXValue";
constexpr const char* kYValue = CHARTS "ChartYValue";
constexpr const char* kXValues = CHARTS "ChartXValueCollection";
constexpr const char* kYValues = CHARTS "ChartYValueCollection";
constexpr const char* kBubbles = CHARTS "BubbleSizeCollection";
constexpr const char* kPoint = CHARTS "ChartDataPoint";
constexpr const char* kPoints = CHARTS "ChartDataPointCollection";
constexpr const char* kLabel = CHARTS "ChartDataLabel";
constexpr const char* kLabels = CHARTS "ChartDataLabelCollection";
constexpr const char* kMarker = CHARTS "ChartMarker";
constexpr const char* kFormat = CHARTS "ChartFormat";
constexpr const char* kNumberFormat = CHARTS "ChartNumberFormat";
constexpr const char* kAxis = CHARTS "ChartAxis";
constexpr const char* kAxes = CHARTS "ChartAxisCollection";
constexpr const char* kAxisTitle = CHARTS "ChartAxisTitle";
constexpr const char* kScaling = CHARTS "AxisScaling";
constexpr const char* kBound = CHARTS "AxisBound";
constexpr const char* kTickLabels = CHARTS "AxisTickLabels";
constexpr const char* kDisplayUnit = CHARTS "AxisDisplayUnit";
constexpr const char* kTitle = CHARTS "ChartTitle";
constexpr const char* kLegend = CHARTS "ChartLegend";
constexpr const char* kLegendEntry = CHARTS "ChartLegendEntry";
constexpr const char* kLegendEntries = CHARTS "ChartLegendEntryCollection";
constexpr const char* kPlotArea = CHARTS "ChartPlotArea";
constexpr const char* kDataTable = CHARTS "ChartDataTable";
constexpr const char* kGroups = CHARTS "ChartSeriesGroupCollection";
constexpr const char* kStrokeName = "Ardvel.Inkmere.Drawing.Stroke";
constexpr const char* kOleFormatName = "Ardvel.Inkmere.Drawing.OleFormat";

constexpr int32_t kShapeTypeChart = 0;  // a chart shape is a non-primitive one
constexpr int32_t kShapeTypeOleControl = 201;
// X and Y values number their kinds separately: 0 means a text for an X value but a double for a Y
// value, so the constants must not be swapped.
constexpr int32_t kXString = 0, kXDouble = 1, kYDouble = 0;

// GenericCallbacks entries of strings and doubles, list and sequence forms.
constexpr int kStringListItem = 19, kStringSequenceItem = 40;
constexpr int kDoubleListItem = 15, kDoubleSequenceItem = 36;

// Bubble sizes are plain doubles, not model objects, so this class is no ObjectList. That is why
// the bubble collection has its own count, get, set and enumerator further down instead of sharing
// the LISTS bodies.
class RealList : public ModelObject {
public:
    RealList() : ModelObject(kBubbles) {}
    std::vector<double> values;
};

std::shared_ptr<ModelObject> object(const char* type_name) { return std::make_shared<ModelObject>(type_name); }

// The bag shares ownership of the object, so one object can be stored under several names or in a
// list as well, as the axes of a chart are.
void put(ModelObject& holder, const char* name, ObjectPtr value) { holder.bag().set(name, Value::of_object(std::move(value))); }

// Gives null when the object stored under the name is not a T. The callers here dereference the
// result at once, so they rely on new_series having filled the list members, and on nothing
// replacing them with another type.
template <typename T>
std::shared_ptr<T> bag_object(ModelObject& holder, const char* name) {
    return std::dynamic_pointer_cast<T>(holder.bag().get(name).object);
}

// A format with a fill and an outline of the drawing namespace.
ObjectPtr new_format() {
    // Makes a new fill and stroke on each call, so that changing the format of one point, label or
    // title leaves the others as they were.
    auto format = object(kFormat);
    put(*format, "Fill", std::make_shared<FillObject>());
    put(*format, "Stroke", object(kStrokeName));
    return format;
}

ObjectPtr new_marker() {
    auto marker = object(kMarker);
    put(*marker, "Format", new_format());
    return marker;
}

// The kind of the value decides both ValueType and the member it is stored in. "Category 1" gives
// ValueType 0 and StringValue; 2.5 gives ValueType 1 and DoubleValue. A value that is not text is
// treated as a double.
ObjectPtr new_x(Value value) {
    auto x = object(kXValue);
    // Must be worked out before the value is moved into the bag below, since the choice of member
    // name depends on it.
    const bool text = value.kind == Value::Kind::kText;
    x->bag().set("ValueType", Value::of_int(text ? kXString : kXDouble));
    x->bag().set(text ? "StringValue" : "DoubleValue", std::move(value));
    return x;
}

// Y values have just the double form here, so ValueType is fixed and the number goes into
// DoubleValue.
ObjectPtr new_y(double value) {
    auto y = object(kYValue);
    y->bag().set("ValueType", Value::of_int(kYDouble));
    y->bag().set("DoubleValue", Value::of_real(value));
    return y;
}

// A point and a label for each value of a series.
void add_point(ModelObject& series) {
    auto points = bag_object<ObjectList>(series, "DataPoints");
    auto labels = bag_object<ObjectList>(series, "DataLabels");
    // The number of points so far is the zero-based index of the new one: with three points
    // present the fourth gets 3. The label takes the same index, which holds because both lists
    // grow together here and are emptied together by the series' Clear.
    const auto index = static_cast<int64_t>(points->objects.size());
    auto point = object(kPoint);
    point->bag().set("Index", Value::of_int(index));
    put(*point, "Format", new_format());
    put(*point, "Marker", new_marker());
    points->objects.push_back(point);
    auto label = object(kLabel);
    label->bag().set("Index", Value::of_int(index));
    put(*label, "Format", new_format());
    put(*label, "NumberFormat", object(kNumberFormat));
    labels->objects.push_back(label);
}

// Every list that append, add_point and the clearing of values look up is created here, empty.
// Leaving one out would make those methods dereference null, so a new list member used by them has
// to be added here too.
std::shared_ptr<ModelObject> new_series(std::u16string name, int32_t series_type) {
    auto series = object(kSeries);
    series->bag().set("Name", Value::of_text(std::move(name)));
    series->bag().set("SeriesType", Value::of_int(series_type));
    put(*series, "Format", new_format());
    put(*series, "Marker", new_marker());
    put(*series, "XValues", std::make_shared<ObjectList>(kXValues));
    put(*series, "YValues", std::make_shared<ObjectList>(kYValues));
    put(*series, "BubbleSizes", std::make_shared<RealList>());
    put(*series, "DataPoints", std::make_shared<ObjectList>(kPoints));
    // The label collection carries a format and a number format of its own, besides the ones
    // add_point gives to the single labels.
    auto labels = std::make_shared<ObjectList>(kLabels);
    put(*labels, "Format", new_format());
    put(*labels, "NumberFormat", object(kNumberFormat));
    put(*series, "DataLabels", labels);
    put(*series, "LegendEntry", object(kLegendEntry));
    return series;
}

// Appends one value (an X value, a Y value, a bubble size) to a series.
void append(ModelObject& series, ObjectPtr x, ObjectPtr y, const double* bubble) {
    // A null x, y or bubble leaves its list alone, so the lists of one series can differ in
    // length: a series built from X values alone has an empty YValues.
    if (x) bag_object<ObjectList>(series, "XValues")->objects.push_back(std::move(x));
    if (y) bag_object<ObjectList>(series, "YValues")->objects.push_back(std::move(y));
    if (bubble != nullptr) bag_object<RealList>(series, "BubbleSizes")->values.push_back(*bubble);
    // Runs once per call whichever values were given, so the number of data points equals the
    // number of appends since the last clear, not the length of YValues.
    add_point(series);
}

ObjectPtr new_axis(int32_t type) {
    auto axis = object(kAxis);
    axis->bag().set("Type", Value::of_int(type));
    auto scaling = object(kScaling);
    // Both ends start as automatic bounds with no Value stored, in the same state as an AxisBound
    // made by its parameterless constructor.
    for (const char* end : {"Minimum", "Maximum"}) {
        auto bound = object(kBound);
        bound->bag().set("IsAuto", Value::of_int(1));
        put(*scaling, end, bound);
    }
    put(*axis, "Scaling", scaling);
    auto title = object(kAxisTitle);
    put(*title, "Format", new_format());
    put(*axis, "Title", title);
    put(*axis, "TickLabels", object(kTickLabels));
    put(*axis, "Format", new_format());
    put(*axis, "NumberFormat", object(kNumberFormat));
    put(*axis, "DisplayUnit", object(kDisplayUnit));
    return axis;
}

// ChartSeriesType of a ChartType: one more from BOX_AND_WHISKER on, past PARETO_LINE.
int32_t series_type_of(int32_t chart_type) { return chart_type >= 39 ? chart_type + 1 : chart_type; }

// Builds the whole object tree up front with sample data, so that reading a member such as the
// title or an axis finds an object already in the bag and repeated reads meet the same one.
std::shared_ptr<ModelObject> new_chart(int32_t chart_type) {
    auto chart = object(kChart);
    // Chart type 38 stays 38, while 39 becomes series type 40. The three sample series share the
    // result.
    const int32_t series_type = series_type_of(chart_type);
    auto series = std::make_shared<ObjectList>(kSeriesList);
    // One row per series, one column per category: the third value of "Series 2" is 1.8.
    const double values[3][4] = {{4.3, 2.5, 3.5, 4.5}, {2.4, 4.4, 1.8, 2.8}, {2.0, 2.0, 3.0, 5.0}};
    for (int s = 0; s < 3; ++s) {
        // Names count from 1 while the loop counts from 0, giving "Series 1" to "Series 3".
        auto one = new_series(utf16_of_ascii("Series " + std::to_string(s + 1)), series_type);
        // The category texts repeat across the series, but each series gets X value objects of its
        // own, so replacing one in a series does not touch the other two.
        for (int k = 0; k < 4; ++k)
            append(*one, new_x(Value::of_text(utf16_of_ascii("Category " + std::to_string(k + 1)))),
                   new_y(values[s][k]), nullptr);
        series->objects.push_back(one);
    }
    put(*chart, "Series", series);
    // No group is made for the sample series; the list starts empty and grows through the group
    // collection's Add.
    put(*chart, "SeriesGroups", std::make_shared<ObjectList>(kGroups));
    auto title = object(kTitle);
    title->bag().set("Text", Value::of_text(u"Chart Title"));
    title->bag().set("Show", Value::of_int(1));
    put(*title, "Format", new_format());
    put(*chart, "Title", title);
    auto legend = object(kLegend);
    legend->bag().set("Position", Value::of_int(3));  // RIGHT
    put(*legend, "Format", new_format());
    put(*legend, "LegendEntries", std::make_shared<ObjectList>(kLegendEntries));
    put(*chart, "Legend", legend);
    auto plot_area = object(kPlotArea);
    put(*plot_area, "Format", new_format());
    put(*chart, "PlotArea", plot_area);
    auto table = object(kDataTable);
    put(*table, "Format", new_format());
    put(*chart, "DataTable", table);
    auto axes = std::make_shared<ObjectList>(kAxes);
    // The order matters: the two lines below take position 0 as AxisX and position 1 as AxisY, so
    // the category axis has to be made first.
    for (int32_t type : {0, 2}) axes->objects.push_back(new_axis(type));  // CATEGORY, VALUE
    // AxisX and AxisY are the very objects held in the axis list, not copies, so a change made
    // through the collection shows through the named member and the other way round.
    put(*chart, "AxisX", axes->objects[0]);
    put(*chart, "AxisY", axes->objects[1]);
    put(*chart, "Axes", axes);
    put(*chart, "Format", new_format());
    return chart;
}

// ---- reading the arrays .NET is given ----------------------------------------------------

using StringListItemFn = int32_t (*)(PyObject*, int32_t, c::PyStrView*);
using StringSequenceItemFn = int32_t (*)(PyObject*, int32_t, PyObject**, c::PyStrView*);
using DoubleListItemFn = int32_t (*)(PyObject*, int32_t, double*);
using DoubleSequenceItemFn = int32_t (*)(PyObject*, int32_t, PyObject**, double*);

// Both kinds carry a Python object in the reference instead of a handle. read_lent reads
// kRefLentObject with the list accessor and kind 3 with the sequence accessor.
bool lent(const ObjectRef* ref) { return ref != nullptr && (ref->kind == c::kRefLentObject || ref->kind == 3); }

// Reads a lent list or sequence element by element until the accessor
// answers -2 (the end); false with the accessor's error pending otherwise.
// A null array reads as empty.
template <typename T, typename ListFn, typename SequenceFn, typename Out, typename Keep>
bool read_lent(const ObjectRef* ref, int list_entry, int sequence_entry, std::vector<Out>& out, Keep keep) {
    if (ref == nullptr || ref->value == nullptr) return true;
    auto* container = static_cast<PyObject*>(ref->value);
    // The two accessors differ in ownership: the sequence form also hands back a reference to the
    // element through slot, which has to be released, while the list form has no slot at all.
    const bool list = ref->kind == c::kRefLentObject;
    auto list_fn = element_accessor<ListFn>(list_entry);
    auto sequence_fn = element_accessor<SequenceFn>(sequence_entry);
    // Just the accessor for the kind at hand has to be registered; a missing one for the other
    // kind does not matter.
    if (list ? list_fn == nullptr : sequence_fn == nullptr) return false;
    for (int32_t i = 0;; ++i) {
        // Reset on each pass, so that an element never shows what the one before it left behind.
        T item{};
        PyObject* slot = nullptr;
        const int32_t code = list ? list_fn(container, i, &item) : sequence_fn(container, i, &slot, &item);
        // The end is found by asking for one element too many: for three elements, i = 3 answers
        // -2. An error left by that last request is cleared, or it would surface later in
        // unrelated code.
        if (code == -2) return clear_pending_error();
        // Elements read before the failure remain in out. The callers give up on false and do not
        // use them.
        if (code != 0) return false;
        // keep has to return something that owns its data, as text_of does for a string view,
        // because the release on the next line may free the memory the view points to.
        out.push_back(keep(item));
        if (slot != nullptr) release(slot);  // a view into it was copied above
    }
}

// The elements of a bound array; false with the exception raised for a
// handle that is no array.
template <typename Out, typename Take>
bool read_bound(const ObjectRef* ref, std::vector<Out>& out, Take take) {
    // The value must be a non-null handle, which bound checks before this is called. An object of
    // another class gives null from the cast and ends in the InvalidCastException.
    auto array = std::dynamic_pointer_cast<Collection>(object_of(ref->value));
    if (!array) {
        raise("System.InvalidCastException", std::string("Specified cast is not valid."));
        return false;
    }
    for (const Element& e : array->items) out.push_back(take(e));
    return true;
}

// True for an array that lives behind a handle. A null reference or a null value is not bound, so
// it falls through to read_lent, which treats it as an empty array.
bool bound(const ObjectRef* ref) { return ref != nullptr && ref->value != nullptr && !lent(ref); }

// Copies the texts out of either form of array, so nothing the caller lent is needed once the call
// returns.
bool read_texts(const ObjectRef* ref, std::vector<std::u16string>& out) {
    if (bound(ref)) return read_bound(ref, out, [](const Element& e) { return e.text(); });
    return read_lent<c::PyStrView, StringListItemFn, StringSequenceItemFn>(
        ref, kStringListItem, kStringSequenceItem, out, [](const c::PyStrView& view) { return text_of(&view); });
}

bool read_reals(const ObjectRef* ref, std::vector<double>& out) {
    if (bound(ref)) {
        // Arrays of integers are accepted as well: an element holding the integer 3 is read as
        // 3.0.
        return read_bound(ref, out, [](const Element& e) {
            return e.kind() == Element::Kind::kFloat ? e.real() : static_cast<double>(e.integer());
        });
    }
    return read_lent<double, DoubleListItemFn, DoubleSequenceItemFn>(ref, kDoubleListItem, kDoubleSequenceItem, out,
                                                                    [](double value) { return value; });
}

// Null when self is not a list of objects; the callers then answer with the neutral result and
// change nothing.
std::shared_ptr<ObjectList> self_list(const Call& call) { return self_model<ObjectList>(call); }

// The type of the chart's series, for a series added to it.
int32_t series_type_in(const ObjectList& list) {
    // With no series left there is none to copy the type from, so a series added after Clear gets
    // 14 whatever type the chart was created with.
    if (list.objects.empty()) return 14;  // COLUMN
    // The unchecked cast relies on the list holding model objects, which is what the methods
    // adding to it put there.
    auto first = std::static_pointer_cast<ModelObject>(list.objects.front());
    return static_cast<int32_t>(first->bag().get("SeriesType").as_int());
}

// Adds a series of X values (texts or numbers) and Y values; the shorter
// list gives the number of points.
Result add_series(const Call& call, std::vector<Value> xs, const std::vector<double>* ys) {
    // The list is looked up before the series is built, so a wrong self costs no work and leaves
    // no half-made series.
    auto list = self_list(call);
    if (!list) return neutral(call);
    auto series = new_series(text_of(call[0].str), series_type_in(*list));
    // Four categories with three values give three points, and the fourth category is dropped.
    // With ys null the X values alone set the count.
    const std::size_t n = ys != nullptr ? std::min(xs.size(), ys->size()) : xs.size();
    // Each X value is moved out once, so xs is spent after the loop. Without ys a null Y is passed
    // and append leaves YValues empty.
    for (std::size_t i = 0; i < n; ++i) append(*series, new_x(std::move(xs[i])), ys ? new_y((*ys)[i]) : nullptr, nullptr);
    // The series joins the chart after it is complete, so an exception while filling it leaves the
    // chart's list unchanged.
    list->objects.push_back(series);
    return handle_result(series);
}

// Takes a name, category texts and Y numbers. Both arrays are copied before the chart is touched,
// and the second is not read once the first has failed, so the error already pending is the one
// reported.
Result add_categories(const Call& call) {
    std::vector<std::u16string> categories;
    std::vector<double> values;
    if (!read_texts(call[1].ref, categories) || !read_reals(call[2].ref, values)) return handle_result(nullptr);
    std::vector<Value> xs;
    for (auto& text : categories) xs.push_back(Value::of_text(std::move(text)));
    return add_series(call, std::move(xs), &values);
}

// Serves both AddDouble forms, told apart by the argument count. With a name and one array the
// third argument must not be read, and add_series gets a null ys; with two arrays the shorter one
// sets the number of points.
Result add_numbers(const Call& call) {
    std::vector<double> x, y;
    if (!read_reals(call[1].ref, x) || (call.count > 2 && !read_reals(call[2].ref, y))) return handle_result(nullptr);
    std::vector<Value> xs;
    for (double v : x) xs.push_back(Value::of_real(v));
    return add_series(call, std::move(xs), call.count > 2 ? &y : nullptr);
}

// Bubbles: X and Y numbers with a size each; the shortest list gives the number.
Result add_bubbles(const Call& call) {
    // The three arrays are read in full before self is looked up, so a bad array leaves the
    // collection as it was.
    std::vector<double> x, y, sizes;
    if (!read_reals(call[1].ref, x) || !read_reals(call[2].ref, y) || !read_reals(call[3].ref, sizes))
        return handle_result(nullptr);
    auto list = self_list(call);
    if (!list) return neutral(call);
    auto series = new_series(text_of(call[0].str), series_type_in(*list));
    // Five X values, four Y values and six sizes give four bubbles.
    const std::size_t n = std::min({x.size(), y.size(), sizes.size()});
    for (std::size_t i = 0; i < n; ++i) append(*series, new_x(Value::of_real(x[i])), new_y(y[i]), &sizes[i]);
    list->objects.push_back(series);
    return handle_result(series);
}

// A negative index is out of range; it does not count back from the end.
bool index_in(int32_t index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

// Both overloads share one body, which reads a name, texts and numbers whichever of them was
// called.
const Impls series_add{{"ChartSeriesCollection::call_000_Add", "ChartSeriesCollection::call_001_Add"}, &add_categories};
const Impls series_add_double{{"ChartSeriesCollection::call_000_AddDouble", "ChartSeriesCollection::call_001_AddDouble"},
                              &add_numbers};

const Impls series_add_bubbles{{"ChartSeriesCollection::call_000_AddBubbles"}, &add_bubbles};

const Impls series_remove_at{{"ChartSeriesCollection::call_000_RemoveAt"}, [](const Call& call) {
                                 auto list = self_list(call);
                                 if (!list) return neutral(call);
                                 erase_entry(list->objects, call[0].i32, "index");
                                 return void_result();
                             }};

// Drops the list's references. A series still held through a handle or another owner lives on
// outside the chart.
const Impls series_clear{{"ChartSeriesCollection::call_000_Clear"}, [](const Call& call) {
                             if (auto list = self_list(call)) list->objects.clear();
                             return void_result();
                         }};

// A series group of the type, over the chart's axes.
const Impls groups_add{{"ChartSeriesGroupCollection::call_000_Add"}, [](const Call& call) {
                           auto list = self_list(call);
                           if (!list) return neutral(call);
                           auto group = object(CHARTS "ChartSeriesGroup");
                           group->bag().set("SeriesType", Value::of_int(call[0].i32));
                           // The group has a series list of its own, which starts empty and is
                           // separate from the chart's Series.
                           put(*group, "Series", std::make_shared<ObjectList>(kSeriesList));
                           list->objects.push_back(group);
                           return handle_result(group);
                       }};

const Impls groups_remove_at{{"ChartSeriesGroupCollection::call_000_RemoveAt"}, [](const Call& call) {
                                 auto list = self_list(call);
                                 if (!list) return neutral(call);
                                 erase_entry(list->objects, call[0].i32, "index");
                                 return void_result();
                             }};

// ---- the collections: count, items by position -------------------------------------------

#define LISTS(member)                                                                                  \
    "ChartSeriesCollection::" member, "ChartXValueCollection::" member, "ChartYValueCollection::" member, \
        "ChartDataPointCollection::" member, "ChartDataLabelCollection::" member,                        \
        "ChartAxisCollection::" member, "ChartLegendEntryCollection::" member,                           \
        "ChartSeriesGroupCollection::" member

// LISTS pastes the member name onto eight collection names, so one body serves them all. A
// collection may be added to the macro only if its model object is an ObjectList; the bubble sizes
// are not, hence their separate entries.
const Impls lists_count{{LISTS("get_Count")}, [](const Call& call) {
                            auto list = self_list(call);
                            return list ? int_result(static_cast<int32_t>(list->objects.size())) : neutral(call);
                        }};

const Impls lists_get{{LISTS("btp_SqGetItem")}, [](const Call& call) {
                          auto list = self_list(call);
                          return list ? item_result(list->objects, call[0].i32) : neutral(call);
                      }};

// A value replaces the one at the index; status 2 outside the values.
template <const char* const& Type>
Result set_value(const Call& call) {
    // Answers 0 when stored, 2 for an index outside the list and -1 with an exception pending. The
    // index is judged first, so a value of the wrong type at a bad index answers 2 and raises
    // nothing here.
    auto list = self_list(call);
    if (!list) return neutral(call);
    if (!index_in(call[0].i32, list->objects.size())) return int_result(2);
    std::shared_ptr<ModelObject> value;
    if (!arg_as<ModelObject>(call[1], value, Type)) return int_result(-1);
    // A null passes the type check of arg_as, so it has to be refused separately, or the list
    // would end up holding a null entry.
    if (!value) {
        raise_null_argument("value");
        return int_result(-1);
    }
    // Swaps the entry in place: the length stays the same, and so do the data point and label at
    // that index.
    list->objects[static_cast<std::size_t>(call[0].i32)] = value;
    return int_result(0);
}
// The type name is a template argument, which gives each collection a plain function of its own
// that accepts its own value type.
const Impls x_set{{"ChartXValueCollection::btp_SqSetItem"}, &set_value<kXValue>};
const Impls y_set{{"ChartYValueCollection::btp_SqSetItem"}, &set_value<kYValue>};

std::shared_ptr<RealList> self_reals(const Call& call) { return self_model<RealList>(call); }

const Impls bubbles_count{{"BubbleSizeCollection::get_Count"}, [](const Call& call) {
                              auto list = self_reals(call);
                              return list ? int_result(static_cast<int32_t>(list->values.size())) : neutral(call);
                          }};
const Impls bubbles_get{{"BubbleSizeCollection::btp_SqGetItem"}, [](const Call& call) {
                            auto list = self_reals(call);
                            if (!list) return neutral(call);
                            // Status and value travel separately: the result starts as 2, and a
                            // valid index turns it into 0 with the size in f64. With four sizes,
                            // index 3 answers 0 and index 4 answers 2.
                            Result r = int_result(2);
                            if (index_in(call[0].i32, list->values.size())) {
                                r.i32 = 0;
                                r.f64 = list->values[static_cast<std::size_t>(call[0].i32)];
                            }
                            return r;
                        }};
const Impls bubbles_set{{"BubbleSizeCollection::btp_SqSetItem"}, [](const Call& call) {
                            auto list = self_reals(call);
                            if (!list) return neutral(call);
                            // The size can be replaced but the list not extended: an index equal
                            // to the count answers 2, and growing goes through append.
                            if (!index_in(call[0].i32, list->values.size())) return int_result(2);
                            list->values[static_cast<std::size_t>(call[0].i32)] = call[1].f64;
                            return int_result(0);
                        }};

// ---- a series' own values -----------------------------------------------------------------

std::shared_ptr<ModelObject> self_series(const Call& call) {
    auto series = self_model<ModelObject>(call);
    // Titles, axes, points and others are ModelObject instances too, so the cast alone would let
    // them through. The type name makes sure that the lists made by new_series can be expected.
    return series && series->type_name() == kSeries ? series : nullptr;
}

// A null argument is accepted and leaves out null, which append then skips. False means the
// argument did not pass arg_as.
bool value_arg(const Arg& arg, const char* type, ObjectPtr& out) {
    std::shared_ptr<ModelObject> value;
    if (!arg_as<ModelObject>(arg, value, type)) return false;
    out = value;
    return true;
}

// The argument count tells the overloads apart: one is an X value, two add a Y value, three add a
// bubble size.
const Impls series_add_value{{"ChartSeries::call_000_Add", "ChartSeries::call_001_Add", "ChartSeries::call_002_Add"},
                             [](const Call& call) {
                                 auto series = self_series(call);
                                 if (!series) return neutral(call);
                                 ObjectPtr x, y;
                                 if (!value_arg(call[0], kXValue, x)) return void_result();
                                 // Both values are checked before append runs, so a Y value of the
                                 // wrong type does not leave a lone X value behind.
                                 if (call.count > 1 && !value_arg(call[1], kYValue, y)) return void_result();
                                 append(*series, x, y, call.count > 2 ? &call[2].f64 : nullptr);
                                 return void_result();
                             }};

const Impls series_clear_values{{"ChartSeries::call_000_Clear", "ChartSeries::call_000_ClearValues"},
                                [](const Call& call) {
                                    auto series = self_series(call);
                                    if (!series) return neutral(call);
                                    // Points and labels go together with the values. If they
                                    // stayed, the next value would get an index that continues the
                                    // old count instead of starting at 0. The formats of the
                                    // series itself are kept.
                                    for (const char* name : {"XValues", "YValues", "DataPoints", "DataLabels"})
                                        bag_object<ObjectList>(*series, name)->objects.clear();
                                    bag_object<RealList>(*series, "BubbleSizes")->values.clear();
                                    return void_result();
                                }};

// ---- values made in Python ----------------------------------------------------------------

const Impls x_from_string{{"ChartXValue::call_000_FromString"}, [](const Call& call) {
                              return handle_result(new_x(Value::of_text(text_of(call[0].str))));
                          }};
const Impls x_from_double{{"ChartXValue::call_000_FromDouble"}, [](const Call& call) {
                              return handle_result(new_x(Value::of_real(call[0].f64)));
                          }};
const Impls y_from_double{{"ChartYValue::call_000_FromDouble"}, [](const Call& call) {
                              return handle_result(new_y(call[0].f64));
                          }};

// Levels past the ones given stay null strings.
const Impls multilevel{{"ChartMultilevelValue::ctor_000_ChartMultilevelValue",
                        "ChartMultilevelValue::ctor_001_ChartMultilevelValue",
                        "ChartMultilevelValue::ctor_002_ChartMultilevelValue"},
                       [](const Call& call) {
                           auto value = object(CHARTS "ChartMultilevelValue");
                           const char* levels[] = {"Level1", "Level2", "Level3"};
                           // The argument count says how many levels were given: two arguments
                           // fill Level1 and Level2. A null text is skipped, so its level stays as
                           // unset as one that was not passed.
                           for (std::size_t i = 0; i < call.count && i < 3; ++i) {
                               if (!is_null(call[i].str)) value->bag().set(levels[i], Value::of_text(text_of(call[i].str)));
                           }
                           return handle_result(value);
                       }};

const Impls bound_auto{{"AxisBound::ctor_000_AxisBound"}, [](const Call&) {
                           auto bound = object(kBound);
                           bound->bag().set("IsAuto", Value::of_int(1));
                           return handle_result(bound);
                       }};
const Impls bound_value{{"AxisBound::ctor_001_AxisBound"}, [](const Call& call) {
                            auto bound = object(kBound);
                            // A fixed bound stores its Value and leaves IsAuto unset; the
                            // automatic one above does the reverse.
                            bound->bag().set("Value", Value::of_real(call[0].f64));
                            return handle_result(bound);
                        }};

// ---- the builder ------------------------------------------------------------------------------

const Impls insert_chart{{"DocumentBuilder::call_000_InsertChart", "DocumentBuilder::call_001_InsertChart",
                          "DocumentBuilder::call_002_InsertChart", "DocumentBuilder::call_003_InsertChart"},
                         [](const Call& call) {
                             // Inserted first because the rest fills the bag of the returned
                             // shape; a null result ends the call before a chart is built.
                             auto shape = insert_shape_at_cursor(call, kShapeTypeChart);
                             if (!shape) return neutral(call);
                             // Four overloads are told apart by argument count. Three arguments
                             // are type, width and height; eight are type, horizontal position,
                             // left, vertical position, top, width, height and wrap type. Four and
                             // nine are the same lists with a style at the end.
                             const bool placed = call.count > 4;
                             // Width and height follow the four position arguments in the placed
                             // forms, so they move from indexes 1 and 2 to 5 and 6.
                             shape->bag().set("Width", Value::of_real(call[placed ? 5 : 1].f64));
                             shape->bag().set("Height", Value::of_real(call[placed ? 6 : 2].f64));
                             if (placed) {
                                 shape->bag().set("RelativeHorizontalPosition", Value::of_int(call[1].i32));
                                 shape->bag().set("Left", Value::of_real(call[2].f64));
                                 shape->bag().set("RelativeVerticalPosition", Value::of_int(call[3].i32));
                                 shape->bag().set("Top", Value::of_real(call[4].f64));
                                 shape->bag().set("WrapType", Value::of_int(call[7].i32));
                             }
                             auto chart = new_chart(call[0].i32);
                             // The style is the last argument where there is one: index 3 of four
                             // or index 8 of nine. In the forms with three and eight arguments
                             // Style stays unset.
                             if (call.count == 4 || call.count == 9) chart->bag().set("Style", Value::of_int(call[call.count - 1].i32));
                             put(*shape, "Chart", chart);
                             shape->bag().set("HasChart", Value::of_int(1));
                             return handle_result(shape);
                         }};

// ---- forms controls -------------------------------------------------------------------------

bool is_control(const ObjectPtr& object, const char* short_name) {
    // The short name is completed with the Ole prefix and looked up among the known classes. A
    // null object or an unknown name answers false, and the object is tested before its type name
    // is read.
    const ClassInfo* info = class_of_net_name((std::string(OLE) + short_name).c_str());
    return object && info != nullptr && net_type_is(object->type_name().c_str(), *info);
}

const Impls insert_control{{"DocumentBuilder::call_000_InsertForms2OleControl"}, [](const Call& call) {
                               ObjectPtr control;
                               if (!arg_object(call[0], control)) return neutral(call);
                               // Checked before the shape is inserted, so a null control raises
                               // its exception without leaving an empty shape in the document.
                               if (!control) {
                                   raise_null_argument("forms2OleControl");
                                   return neutral(call);
                               }
                               auto shape = insert_shape_at_cursor(call, kShapeTypeOleControl);
                               if (!shape) return neutral(call);
                               // part makes the format on first use and gives the same one
                               // afterwards, so the control set here is what later reads of the
                               // shape's format find.
                               auto format = std::static_pointer_cast<ModelObject>(shape->part(kOleFormatName));
                               // The control is shared, not copied: a change the caller makes to
                               // it afterwards shows in the document's shape as well.
                               put(*format, "OleControl", control);
                               return handle_result(shape);
                           }};

// A downcast gives the control itself when it is of that kind, else null.
template <const char* const& Kind>
Result as_kind(const Call& call) {
    // No copy and no conversion takes place: the result refers to the same object as self, so
    // changes through either one are seen through both.
    ObjectPtr self = self_object(call.self);
    return handle_result(is_control(self, Kind) ? self : nullptr);
}
// These names stand at namespace scope because as_kind takes a reference to one as its template
// argument, which needs an object with static storage.
constexpr const char* kForms2 = "Forms2OleControl";
constexpr const char* kCheckBox = "CheckBoxControl";
constexpr const char* kOptionButton = "OptionButtonControl";
constexpr const char* kTextBox = "TextBoxControl";
constexpr const char* kCommandButton = "CommandButtonControl";
const Impls as_forms2{{"OleControl::call_000_AsForms2OleControl"}, &as_kind<kForms2>};
const Impls as_option{{"OleControl::call_000_AsOptionButtonControl"}, &as_kind<kOptionButton>};
const Impls as_check{{"OleControl::call_000_AsCheckBoxControl"}, &as_kind<kCheckBox>};
const Impls as_text{{"OleControl::call_000_AsTextBoxControl"}, &as_kind<kTextBox>};
const Impls is_forms2{{"OleControl::get_IsForms2OleControl"}, [](const Call& call) {
                          return int_result(is_control(self_object(call.self), kForms2) ? 1 : 0);
                      }};

// Forms2OleControlType of a control, by its kind.
const Impls control_type{{"Forms2OleControl::get_Type", "CheckBoxControl::get_Type", "OptionButtonControl::get_Type",
                          "TextBoxControl::get_Type", "CommandButtonControl::get_Type"},
                         [](const Call& call) {
                             // Tests the specific kinds one after another and returns at the first
                             // match: a check box gives 3, an option button 0. A control that is
                             // none of the four ends at 13.
                             ObjectPtr self = self_object(call.self);
                             if (is_control(self, kCheckBox)) return int_result(3);
                             if (is_control(self, kOptionButton)) return int_result(0);
                             if (is_control(self, kTextBox)) return int_result(2);
                             if (is_control(self, kCommandButton)) return int_result(10);
                             return int_result(13);  // FORM
                         }};

// The value of a check box or option button is its state, of a text box its text.
const Impls control_value{{"Forms2OleControl::get_Value"}, [](const Call& call) {
                              auto self = self_model<ModelObject>(call);
                              if (!self) return neutral(call);
                              if (is_control(self, kCheckBox) || is_control(self, kOptionButton)) {
                                  // The two kinds keep their state under different names, so
                                  // reading the wrong one would miss a state that was set.
                                  const char* state = is_control(self, kCheckBox) ? "Checked" : "Selected";
                                  // The state is returned as text, not as a number: a nonzero
                                  // state gives "1" and zero gives "0".
                                  return text_result(self->bag().get(state).as_int() != 0 ? u"1" : u"0");
                              }
                              if (is_control(self, kTextBox)) return value_result(call.member, self->bag().get("Text"));
                              // Kinds without a value of their own, such as a command button,
                              // answer with an empty text and no error.
                              return text_result(u"");
                          }};

// ---- the data-point interface over series and points -------------------------------------

bool data_point(const ObjectPtr& object) {
    // Compares exact type names, because series, points and many unrelated chart parts are the
    // same C++ class.
    return object && (object->type_name() == kSeries || object->type_name() == kPoint);
}

// Series and points are data points on the .NET side; a lent Python object is
// judged by its own type, which .NET does not see.
Result point_status(const Call& call, bool cast) {
    Result r = int_result(0);
    const ObjectRef* ref = call[0].ref;
    // Has to come before the value is used: for a lent object the value is a Python object, and
    // passing it to object_of as a handle would misread its memory.
    if (ref == nullptr || ref->kind != c::kRefHandle) return r;
    if (ref->value == nullptr) {
        // As in .NET, a null can be cast to the interface and the result is null, so the cast
        // answers 1 without a handle. The assignability test answers 0 for null.
        r.i32 = cast ? 1 : 0;
        return r;
    }
    ObjectPtr target = object_of(ref->value);
    if (!data_point(target)) return r;
    r.i32 = 1;
    // A handle is made for a cast alone. The assignability test needs just the answer, and a
    // handle made there would have no one to free it.
    if (cast) {
        r.out_handle = new_handle(target);
        if (r.out_handle == nullptr) {
            raise_out_of_memory();
            // Replaces the 1 set above, so that a failed allocation is not taken for a successful
            // cast to null.
            r.i32 = -1;
        }
    }
    return r;
}
const Impls point_cast{{"IChartDataPoint::btp_CastTo", "IChartDataPoint::btp_CastAs"},
                       [](const Call& call) { return point_status(call, true); }};
const Impls point_assignable{{"IChartDataPoint::btp_IsAssignable"},
                             [](const Call& call) { return point_status(call, false); }};

template <int N>
int32_t finish(int32_t done, c::DispatchOut<N>& out, int32_t* filled) {
    // The flag is taken before the slots are released, since the references they hold must not be
    // used afterwards. The status passes through unchanged.
    if (filled != nullptr) *filled = out.slots[0] != nullptr ? 1 : 0;
    for (PyObject* slot : out.slots) release(slot);
    return done;
}

}  // namespace

// The bubble sizes enumerate as a snapshot of themselves.
int32_t bubbles_get_enumerator(NetHandle self, ObjectRef* out) noexcept {
    *out = ObjectRef{c::kRefHandle, nullptr};
    auto list = std::dynamic_pointer_cast<RealList>(self_object(self));
    // Picks the set of generic callbacks with this suffix; with none in the table there is no
    // enumerator to build and the call answers -1.
    const GenericSuffix* suffix = nullptr;
    for (std::size_t i = 0; i < kGenericSuffixCount; ++i)
        if (std::string_view(kGenericSuffixes[i].suffix) == "23DE84C0") suffix = &kGenericSuffixes[i];
    if (!list || suffix == nullptr) return -1;
    NetHandle snapshot = nullptr;
    // The function is noexcept, so an exception leaving it would end the process. A failure in
    // here leaves snapshot null instead, which is reported below as out of memory.
    try {
        // The sizes are copied into an array object, so that changing the collection during a loop
        // does not disturb the enumeration under way.
        auto values = std::make_shared<Collection>("System.Double[]");
        for (double v : list->values) values->items.push_back(Element::of_real(v));
        snapshot = new_handle(values);
    } catch (...) {
    }
    if (snapshot == nullptr) {
        raise_out_of_memory();
        return -1;
    }
    const int32_t status = generic_get_enumerator(*suffix, snapshot, out);
    // Freed whether or not the enumerator was made, so the failing path leaks nothing either.
    free_handle(snapshot);  // the enumerator keeps the snapshot
    return status;
}

}  // namespace standin::interop::model

using namespace standin::interop;
namespace c = inkmere::contract;

// Joins the class name to the Ole prefix without checking that such a class exists. Null comes
// back for a null name or a failure, because a C++ exception must not cross into ctypes. The
// caller owns the handle.
STANDIN_EXPORT void* standin_new_forms_control(const char* class_name) {
    if (class_name == nullptr) return nullptr;
    try {
        return new_handle(std::make_shared<model::ModelObject>(std::string(OLE) + class_name));
    } catch (...) {
        return nullptr;
    }
}

STANDIN_EXPORT int32_t standin_call_data_point(int32_t entry, PyObject* impl, int64_t value, int64_t* out_value,
                                               int32_t* slot_filled) {
    const auto* table = callbacks().dispatch_table;
    // The range is tested before the table is indexed, so a number outside the data point entries
    // cannot read past it. -100 marks a wrong use of this function and raises no exception, unlike
    // the -1 below.
    if (entry < c::kDispatchGetExplosion || entry > c::kDispatchSetBubble3D || out_value == nullptr) return -100;
    if (table == nullptr || table->entries[entry] == nullptr) {
        raise_exception("System.InvalidOperationException", "the callback table is not registered");
        return -1;
    }
    // The table holds its entries under one general function type. Each case has to cast back to
    // the entry's real signature before calling, as a call through the wrong type is undefined.
    const c::CallbackEntry fn = table->entries[entry];
    // Zeroed, so that a slot the callback leaves alone reads as null and is reported as not
    // filled.
    c::DispatchOut<1> out{};
    switch (entry) {
        case c::kDispatchGetMarker: {
            // The handle is passed on as a 64-bit integer and is not freed here, so it stays
            // usable for the caller.
            NetHandle marker = nullptr;
            const int32_t done = reinterpret_cast<c::DispatchGetHandleFn>(fn)(impl, &marker, &out);
            *out_value = reinterpret_cast<int64_t>(marker);
            return model::finish(done, out, slot_filled);
        }
        case c::kDispatchGetExplosion:
        case c::kDispatchGetInvertIfNegative:
        case c::kDispatchGetBubble3D: {
            // Starts at -1, so a callback that fails without writing leaves a definite value. It
            // is copied to *out_value whatever the status, so the status has to be looked at
            // first.
            int32_t read = -1;
            const int32_t done = reinterpret_cast<c::DispatchGetInt32Fn>(fn)(impl, &read, &out);
            *out_value = read;
            return model::finish(done, out, slot_filled);
        }
        default:
            // The callback runs while the arguments are evaluated, and out is passed by reference,
            // so finish sees the slots as the callback left them. The value is narrowed to 32
            // bits, and *out_value is not written for a setter.
            return model::finish(
                reinterpret_cast<c::DispatchSetInt32Fn>(fn)(impl, static_cast<int32_t>(value), &out), out, slot_filled);
    }
}
