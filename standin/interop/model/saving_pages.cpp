// Saving, part A: the save options of the page-based formats, page
// selection, the bookmark outline levels, and the fixed-page writer.
//
//   SaveOptions.CreateSaveOptions(format | file name)
//                 an options object of the format's class (PdfSaveOptions for
//                 PDF or "x.pdf", ...) with its SaveFormat set; formats
//                 without a class of their own here raise
//                 System.NotSupportedException.
//   constructors  every options object knows its SaveFormat from the start.
//   PageSet       zero-based page indexes: one, a list (lent list, lent
//                 sequence or bound array of ints), or inclusive PageRanges;
//                 All, Even (page numbers 2, 4, ...) and Odd (1, 3, ...) are
//                 new objects on every read. Enumerating a set yields the
//                 indexes it was built with (a range up to its first 65536);
//                 the ready-made sets yield nothing, since they depend on the
//                 document.
//   the writer    one page per section or page break; see saving_pages.h.
// Passwords stay in the objects that were given them; the time-stamp
// server's address is only kept, never contacted.

#include "model/saving_pages.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "collections.h"
#include "inkmere/contract/values.h"
#include "model/entries.h"
#include "model/items.h"
#include "../lent_access.h"

namespace standin::interop::model {

namespace {

constexpr const char* kPageSetName = "Ardvel.Inkmere.Saving.PageSet";
constexpr const char* kPageRangeName = "Ardvel.Inkmere.Saving.PageRange";
constexpr const char* kBookmarksLevelsName = "Ardvel.Inkmere.Saving.BookmarksOutlineLevelCollection";
// The cap counts per range and limits only what fill_items stores. Without it, a range from 0 to
// 2147483647 would put over two billion elements in memory as soon as the set is built.
constexpr std::size_t kRangeEnumerationCap = 65536;

// One row serves three uses: options_of_format takes the options class, content_type_of the
// content type, and write_fixed_pages the name for its header line. A format added to the table
// therefore also becomes a fixed-page format for is_fixed_page_format.
struct FixedFormat {
    int32_t value;
    const char* name;
    const char* content_type;
    const char* options_class;  // the .NET class of its save options
};
constexpr FixedFormat kFixedFormats[] = {
    {40, "PDF", "application/pdf", "PdfSaveOptions"},
    {41, "XPS", "application/vnd.ms-xpsdocument", "XpsSaveOptions"},
    {42, "XAML_FIXED", "application/xaml+xml", "XamlFixedSaveOptions"},
    {44, "SVG", "image/svg+xml", "SvgSaveOptions"},
    {45, "HTML_FIXED", "text/html", "HtmlFixedSaveOptions"},
    {46, "OPEN_XPS", "application/oxps", "XpsSaveOptions"},
    {47, "PS", "application/postscript", "PsSaveOptions"},
    {48, "PCL", "application/vnd.hp-pcl", "PclSaveOptions"},
    {100, "TIFF", "image/tiff", "ImageSaveOptions"},
    {101, "PNG", "image/png", "ImageSaveOptions"},
    {102, "BMP", "image/bmp", "ImageSaveOptions"},
    {103, "EMF", "image/x-emf", "ImageSaveOptions"},
    {104, "JPEG", "image/jpeg", "ImageSaveOptions"},
    {105, "GIF", "image/gif", "ImageSaveOptions"},
    {106, "EPS", "application/postscript", "ImageSaveOptions"},
    {107, "WEB_P", "image/webp", "ImageSaveOptions"},
};

// Scans the table for an exact value, since the values have gaps (43 has no row). The pointer
// leads into the static table, so it stays valid and nobody frees it. Null means that the value is
// not a fixed-page format, and callers use that as the test itself.
const FixedFormat* fixed_format(int32_t value) noexcept {
    for (const auto& f : kFixedFormats) {
        if (f.value == value) return &f;
    }
    return nullptr;
}

// ---- save options ------------------------------------------------------------------------------

ObjectPtr new_options(const char* short_class, int32_t format) {
    // The class name is completed with the namespace here, so the tables hold only short names.
    // SaveFormat goes into the property bag at once, so the object never reaches the caller
    // without it.
    auto options = std::make_shared<ModelObject>(std::string("Ardvel.Inkmere.Saving.") + short_class);
    options->bag().set("SaveFormat", Value::of_int(format));
    return options;
}

// The options classes of the flow formats.
struct FlowFormat {
    // Both ends are inclusive, and a single format has from equal to to. The format asked for, not
    // the start of the range, is what ends up in SaveFormat: 21 gives OoxmlSaveOptions with
    // SaveFormat 21.
    int32_t from, to;
    const char* options_class;
};
constexpr FlowFormat kFlowFormats[] = {
    {10, 11, "DocSaveOptions"},     {20, 27, "OoxmlSaveOptions"},    {30, 30, "RtfSaveOptions"},
    {31, 31, "WordML2003SaveOptions"}, {50, 54, "HtmlSaveOptions"},  {60, 61, "OdtSaveOptions"},
    {70, 70, "TxtSaveOptions"},     {71, 72, "XamlFlowSaveOptions"}, {73, 73, "MarkdownSaveOptions"},
    {80, 80, "XlsxSaveOptions"},    {81, 81, "DoclingSaveOptions"},
};

// Looks in the fixed-page table first and then in the flow ranges; the two share no value, so the
// order does not change the answer. A value in neither, such as 0 or 43, raises
// System.ArgumentException, and the null handle returned with it carries no object.
Result options_of_format(int32_t format) {
    if (const FixedFormat* f = fixed_format(format)) return handle_result(new_options(f->options_class, format));
    for (const auto& f : kFlowFormats) {
        if (format >= f.from && format <= f.to) return handle_result(new_options(f.options_class, format));
    }
    raise("System.ArgumentException", "Unsupported save format " + std::to_string(format) + ".");
    return handle_result(nullptr);
}

// The string is the key of the member that the handler serves: the owner's Python name, "::" and
// the member's name, the same form that stored_ctor puts together at run time.
const Impls create_by_format{{"SaveOptions::call_000_CreateSaveOptions"},
                             [](const Call& call) { return options_of_format(call[0].i32); }};

const Impls create_by_file_name{{"SaveOptions::call_001_CreateSaveOptions"}, [](const Call& call) {
    // The null test has to come before text_of, which reads the string, and it gives the caller an
    // exception that names the argument.
    if (is_null(call[0].str)) {
        raise_null_argument("fileName");
        return handle_result(nullptr);
    }
    std::string name = utf8_of(text_of(call[0].str));
    // Lowers only the ASCII letters, byte by byte, so "Report.PDF" matches ".pdf". The bytes of
    // other characters in UTF-8 lie outside A to Z and pass unchanged, whatever the locale.
    for (char& ch : name) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    struct Extension {
        const char* extension;
        int32_t format;
    };
    static constexpr Extension kExtensions[] = {
        {".doc", 10}, {".dot", 11}, {".docx", 20}, {".docm", 21}, {".dotx", 22}, {".dotm", 23}, {".rtf", 30},
        {".html", 50}, {".htm", 50}, {".odt", 60}, {".ott", 61}, {".txt", 70}, {".md", 73}, {".xlsx", 80},
        {".pdf", 40}, {".xps", 41}, {".svg", 44}, {".ps", 47},    {".pcl", 48},   {".tif", 100}, {".tiff", 100},
        {".png", 101}, {".bmp", 102}, {".emf", 103}, {".jpg", 104}, {".jpeg", 104}, {".gif", 105}, {".eps", 106},
        {".webp", 107},
    };
    // Searching for the last dot or slash in one go keeps a dot in a folder name from counting as
    // an extension. In "out.d/report" the last hit is the slash, so no extension is looked up; in
    // "out.d/report.pdf" it is the dot before "pdf".
    const std::size_t dot = name.find_last_of("./");
    // Zero stands for "no known extension". It is in neither format table, so options_of_format
    // raises its exception for it and no second error path is needed here.
    int32_t format = 0;
    if (dot != std::string::npos && name[dot] == '.') {
        for (const auto& e : kExtensions) {
            // Compares everything from the dot to the end of the name, not just a prefix, so
            // ".docx" does not match the ".doc" row.
            if (name.compare(dot, std::string::npos, e.extension) == 0) format = e.format;
        }
    }
    return options_of_format(format);
}};

// The format is a template parameter, so each constructor without arguments gets a plain function
// of its own. The class name comes from the member being called, which means the format in the
// registration must fit the class named in its key.
template <int32_t Format>
Result options_made(const Call& call) {
    const char* net = call.member.owner->net_name;
    auto options = std::make_shared<ModelObject>(net);
    options->bag().set("SaveFormat", Value::of_int(Format));
    return handle_result(std::move(options));
}

const Impls new_pdf{{"PdfSaveOptions::ctor_000_PdfSaveOptions"}, options_made<40>};
const Impls new_xps{{"XpsSaveOptions::ctor_000_XpsSaveOptions"}, options_made<41>};
const Impls new_xaml{{"XamlFixedSaveOptions::ctor_000_XamlFixedSaveOptions"}, options_made<42>};
const Impls new_svg{{"SvgSaveOptions::ctor_000_SvgSaveOptions"}, options_made<44>};
const Impls new_html_fixed{{"HtmlFixedSaveOptions::ctor_000_HtmlFixedSaveOptions"}, options_made<45>};
const Impls new_ps{{"PsSaveOptions::ctor_000_PsSaveOptions"}, options_made<47>};
const Impls new_pcl{{"PclSaveOptions::ctor_000_PclSaveOptions"}, options_made<48>};

const Impls new_with_format{
    {"XpsSaveOptions::ctor_001_XpsSaveOptions", "ImageSaveOptions::ctor_000_ImageSaveOptions"}, [](const Call& call) {
        // These constructors take the format from the caller because one class covers several
        // formats: XpsSaveOptions appears in the fixed-page table for both 41 and 46, and
        // ImageSaveOptions for 100 to 107.
        auto options = std::make_shared<ModelObject>(call.member.owner->net_name);
        options->bag().set("SaveFormat", Value::of_int(call[0].i32));
        return handle_result(std::move(options));
    }};

// A copy of the options' values (detail objects are shared, as a shallow clone).
const Impls clone_options{{"PdfSaveOptions::call_000_Clone", "ImageSaveOptions::call_000_Clone"},
                          [](const Call& call) {
                              // The copy takes the type name of its source, so one handler serves
                              // both classes. Because kept_part makes detail objects on the first
                              // read, timing matters: outline options read before the clone are
                              // shared by both objects, while those first read afterwards are made
                              // separately for each.
                              auto options = self_model<ModelObject>(call);
                              if (!options) return neutral(call);
                              auto copy = std::make_shared<ModelObject>(options->type_name());
                              for (const auto& [name, value] : options->bag().values()) copy->bag().set(name, value);
                              return handle_result(std::move(copy));
                          }};

// Constructors that keep their arguments as the properties of the same
// names (passwords too: they stay in the object and are never written out).
struct StoredCtor {
    // The key must be spelled exactly as stored_ctor builds it from the call. The names follow the
    // order of the constructor's arguments, and unused places are null through aggregate
    // initialization, which is what ends the list.
    const char* key;
    const char* names[4];
};
constexpr StoredCtor kStoredCtors[] = {
    {"PdfEncryptionDetails::ctor_000_PdfEncryptionDetails", {"UserPassword", "OwnerPassword"}},
    {"PdfEncryptionDetails::ctor_001_PdfEncryptionDetails", {"UserPassword", "OwnerPassword", "Permissions"}},
    {"PdfDigitalSignatureTimestampSettings::ctor_001_PdfDigitalSignatureTimestampSettings",
     {"ServerUrl", "UserName", "Password"}},
    {"PdfDigitalSignatureTimestampSettings::ctor_002_PdfDigitalSignatureTimestampSettings",
     {"ServerUrl", "UserName", "Password", "Timeout"}},
    {"PdfDigitalSignatureDetails::ctor_001_PdfDigitalSignatureDetails",
     {"CertificateHolder", "Reason", "Location", "SignatureDate"}},
};

// One handler serves all the rows: it rebuilds the member's key from the call, finds the row with
// that key and stores the arguments under the row's names.
Result stored_ctor(const Call& call) {
    const std::string key = std::string(call.member.owner->python_name) + "::" + call.member.name;
    auto object = std::make_shared<ModelObject>(call.member.owner->net_name);
    for (const auto& ctor : kStoredCtors) {
        if (key != ctor.key) continue;
        // Stops at whichever comes first: the arguments given, the four places of the array, or
        // the first null name. For the constructor with "UserPassword" and "OwnerPassword", the
        // null third name ends the loop at i = 2.
        for (std::size_t i = 0; i < call.count && i < 4 && ctor.names[i] != nullptr; ++i)
            object->bag().set(ctor.names[i], Value::of_arg(call[i]));
    }
    return handle_result(std::move(object));
}

// The rows are listed by index, so a row added to kStoredCtors does nothing until its key is added
// here as well.
const Impls stored_ctors{{kStoredCtors[0].key, kStoredCtors[1].key, kStoredCtors[2].key, kStoredCtors[3].key,
                          kStoredCtors[4].key},
                         stored_ctor};

// ---- multi-page layouts ---------------------------------------------------------------------------

constexpr const char* kMultiPageLayoutName = "Ardvel.Inkmere.Saving.MultiPageLayout";

// All layouts are objects of one class, told apart by the Kind text. The values after it differ by
// kind, so a reader of the bag has to look at Kind before expecting, say, Columns.
Result layout(const char* kind, std::initializer_list<std::pair<const char*, Value>> values) {
    auto object = std::make_shared<ModelObject>(kMultiPageLayoutName);
    object->bag().set("Kind", Value::of_text(utf16_of_ascii(kind)));
    for (const auto& [name, value] : values) object->bag().set(name, value);
    return handle_result(std::move(object));
}

const Impls layout_vertical{{"MultiPageLayout::call_000_Vertical"}, [](const Call& call) {
    return layout("Vertical", {{"VerticalGap", Value::of_real(call[0].f32)}});
}};
const Impls layout_horizontal{{"MultiPageLayout::call_000_Horizontal"}, [](const Call& call) {
    return layout("Horizontal", {{"HorizontalGap", Value::of_real(call[0].f32)}});
}};
const Impls layout_grid{{"MultiPageLayout::call_000_Grid"}, [](const Call& call) {
    // A grid needs at least one column, so 0 and negative counts are refused before an object is
    // made.
    if (call[0].i32 < 1) {
        raise("System.ArgumentOutOfRangeException", "The number of columns must be positive. (Parameter 'columns')");
        return handle_result(nullptr);
    }
    return layout("Grid", {{"Columns", Value::of_int(call[0].i32)},
                           {"HorizontalGap", Value::of_real(call[1].f32)},
                           {"VerticalGap", Value::of_real(call[2].f32)}});
}};
const Impls layout_tiff_frames{{"MultiPageLayout::call_000_TiffFrames"},
                               [](const Call&) { return layout("TiffFrames", {}); }};
const Impls layout_single_page{{"MultiPageLayout::call_000_SinglePage"},
                               [](const Call&) { return layout("SinglePage", {}); }};

// ---- page selection --------------------------------------------------------------------------

class PageRangeObject : public ModelObject {
public:
    // Both ends are zero-based page indexes and both belong to the range. The constructor itself
    // checks nothing; new_page_range refuses negative ends before it gets here.
    PageRangeObject(int32_t from, int32_t to) : ModelObject(kPageRangeName), from(from), to(to) {}
    int32_t from, to;
};

// The indexes are the collection's elements, so that the generic
// enumerable of ints enumerates them.
class PageSetObject : public Collection {
public:
    // Only kPages uses the two lists. The other kinds are rules applied to an index, because a set
    // does not know how many pages the document has.
    enum class Kind { kPages, kAll, kEven, kOdd };
    explicit PageSetObject(Kind kind) : Collection(kPageSetName), kind(kind) {}

    Kind kind;
    // Kept as given, in order and with duplicates, and enumerated that way. Saving only asks
    // selects, so pages {3, 0, 0} enumerate as three indexes, yet the writer outputs page 1 and
    // then page 4, once each.
    std::vector<int32_t> pages;
    std::vector<std::pair<int32_t, int32_t>> ranges;

    // Answers for a zero-based index, while even and odd refer to page numbers, which start at 1:
    // index 1 is page 2 and so belongs to the even set. For kPages the switch falls out to the
    // lists, and one match in either of them is enough.
    bool selects(int32_t index) const {
        switch (kind) {
            case Kind::kAll: return true;
            case Kind::kEven: return index % 2 == 1;  // page numbers 2, 4, ...
            case Kind::kOdd: return index % 2 == 0;
            case Kind::kPages: break;
        }
        if (std::find(pages.begin(), pages.end(), index) != pages.end()) return true;
        for (const auto& [from, to] : ranges) {
            if (index >= from && index <= to) return true;
        }
        return false;
    }

    // Rebuilds the inherited elements from the two lists: single pages first, then each range in
    // turn. It has to run after the lists are filled, since later changes to them do not show in
    // an enumeration by themselves.
    void fill_items() {
        items.clear();
        for (int32_t page : pages) items.push_back(Element::of_int(page));
        for (const auto& [from, to] : ranges) {
            std::size_t n = 0;
            // The counter is 64-bit because a range may end at 2147483647, where a 32-bit one
            // would overflow on its last step. A range from 0 to 99999 yields the indexes 0 to
            // 65535 here, yet selects(70000) is still true, because it looks at the range and not
            // at the elements.
            for (int64_t i = from; i <= to && n < kRangeEnumerationCap; ++i, ++n) items.push_back(Element::of_int(i));
        }
        ++version;
    }
};

// Takes 64 bits so that an array element can be checked before it is narrowed to int32_t. On false
// the exception is already raised, so callers just return a null handle.
bool check_index(int64_t index) {
    if (index >= 0) return true;
    raise("System.ArgumentOutOfRangeException",
          "The page index must not be negative. (Parameter 'page')");
    return false;
}

// The last step of every page set constructor and ready-made set. The set must be complete by now,
// because the elements are filled here once.
Result page_set_result(std::shared_ptr<PageSetObject> set) {
    set->fill_items();
    return handle_result(std::move(set));
}

const Impls page_set_of_page{{"PageSet::ctor_000_PageSet"}, [](const Call& call) {
    if (!check_index(call[0].i32)) return handle_result(nullptr);
    auto set = std::make_shared<PageSetObject>(PageSetObject::Kind::kPages);
    set->pages.push_back(call[0].i32);
    return page_set_result(std::move(set));
}};

// GenericCallbacks entries: int and PageRange items of a lent list, of a
// lent sequence.
constexpr int kIntListItem = 16, kIntSequenceItem = 37;
constexpr int kRangeListItem = 8, kRangeSequenceItem = 29;
using ListItemFn = int32_t (*)(PyObject*, int32_t, void*);
using SequenceItemFn = int32_t (*)(PyObject*, int32_t, PyObject**, void*);

// Reads the items of a lent list or sequence through the element accessors,
// Out being int32_t or NetHandle. False when an item was refused (its Python
// error pending) or the accessors are missing.
template <typename Out, typename Take>
bool read_lent(const ObjectRef& ref, int list_entry, int sequence_entry, Take take) {
    // The kind of reference decides both which table entry is used and which signature it is cast
    // to: a lent object goes through the list accessor, anything else through the sequence
    // accessor. Callers must have handled bound handles already.
    const bool list = ref.kind == c::kRefLentObject;
    void* entry = element_accessor<void*>(list ? list_entry : sequence_entry);
    if (entry == nullptr) {
        raise("System.InvalidOperationException", "The element accessors are not registered.");
        return false;
    }
    auto* object = static_cast<PyObject*>(ref.value);
    // No length is asked for. The loop runs until the accessor reports the end with -2, so an
    // empty list returns true without a single call to take.
    for (int32_t i = 0;; ++i) {
        Out value{};
        // Only the sequence accessor fills the slot. A list item needs none, so the slot stays
        // null and nothing is released for it.
        PyObject* slot = nullptr;
        const int32_t code = list ? reinterpret_cast<ListItemFn>(entry)(object, i, &value)
                                  : reinterpret_cast<SequenceItemFn>(entry)(object, i, &slot, &value);
        // A handle item is borrowed from the item, which the slot (or the
        // list) keeps alive: it is taken before the slot is released.
        const bool taken = code == 0 && take(value);
        // Released on every pass, before any of the returns below, so that a refused item or the
        // end of the sequence does not leak the reference.
        if (slot != nullptr) release(slot);
        // Tested before taken, which is false here as well. Reading past the end leaves a Python
        // error pending; it is cleared because the end is the normal way out, and if it stayed it
        // would surface in a call that had succeeded.
        if (code == -2) {
            clear_pending_error();
            return true;
        }
        // Covers two cases: the accessor refused the item, or take turned it down. In the second
        // case take has raised the .NET exception itself, so nothing is raised here.
        if (!taken) return false;
    }
}

// A bound .NET array's elements.
bool read_array(const ObjectRef& ref, std::vector<Element>& out) {
    ObjectPtr object = self_object(static_cast<NetHandle>(ref.value));
    if (!object) return false;
    auto array = std::dynamic_pointer_cast<Collection>(object);
    if (!array) {
        raise("System.InvalidCastException", "Unable to cast object of type '" + object->type_name() +
                                                 "' to an array.");
        return false;
    }
    out = array->items;
    return true;
}

const Impls page_set_of_pages{{"PageSet::ctor_001_PageSet"}, [](const Call& call) {
    const ObjectRef* ref = call[0].ref;
    // Both a missing reference and a reference to nothing count as a null argument, and the code
    // below may then rely on ref->value.
    if (ref == nullptr || ref->value == nullptr) {
        raise_null_argument("pages");
        return handle_result(nullptr);
    }
    auto set = std::make_shared<PageSetObject>(PageSetObject::Kind::kPages);
    // Shared by the array path and the lent path, so both apply the same check. On false the
    // exception is raised and the half-filled set is dropped when the handler returns.
    auto take = [&](int64_t page) {
        if (!check_index(page)) return false;
        set->pages.push_back(static_cast<int32_t>(page));
        return true;
    };
    // A handle means a bound .NET array, whose elements are read directly; the other kinds are
    // Python objects and have to go through the element accessors.
    if (ref->kind == c::kRefHandle) {
        std::vector<Element> items;
        if (!read_array(*ref, items)) return handle_result(nullptr);
        for (const Element& e : items) {
            if (!take(e.integer())) return handle_result(nullptr);
        }
    } else if (!read_lent<int32_t>(*ref, kIntListItem, kIntSequenceItem, take)) {
        return handle_result(nullptr);
    }
    return page_set_result(std::move(set));
}};

const Impls page_set_of_ranges{{"PageSet::ctor_002_PageSet"}, [](const Call& call) {
    const ObjectRef* ref = call[0].ref;
    if (ref == nullptr || ref->value == nullptr) {
        raise_null_argument("ranges");
        return handle_result(nullptr);
    }
    auto set = std::make_shared<PageSetObject>(PageSetObject::Kind::kPages);
    auto take_object = [&](const ObjectPtr& object) {
        // The cast gives null for a null object as well as for one of another class, so both end
        // in the same ArgumentException.
        auto range = std::dynamic_pointer_cast<PageRangeObject>(object);
        if (!range) {
            raise("System.ArgumentException", "Every item of ranges must be a page range.");
            return false;
        }
        // The two ends are copied, so the set does not hold on to the range object. This also lets
        // the handle be borrowed: it is needed only until take returns.
        set->ranges.emplace_back(range->from, range->to);
        return true;
    };
    if (ref->kind == c::kRefHandle) {
        std::vector<Element> items;
        if (!read_array(*ref, items)) return handle_result(nullptr);
        for (const Element& e : items) {
            if (!take_object(e.object())) return handle_result(nullptr);
        }
    } else if (!read_lent<NetHandle>(*ref, kRangeListItem, kRangeSequenceItem, [&](NetHandle handle) {
                   // The accessor delivers a handle, which is turned into its object here, so that
                   // lent items pass the same class check as array elements.
                   return take_object(object_of(handle));
               })) {
        return handle_result(nullptr);
    }
    return page_set_result(std::move(set));
}};

const Impls page_set_all{{"PageSet::getsa_All"}, [](const Call&) {
    return page_set_result(std::make_shared<PageSetObject>(PageSetObject::Kind::kAll));
}};
const Impls page_set_even{{"PageSet::getsa_Even"}, [](const Call&) {
    return page_set_result(std::make_shared<PageSetObject>(PageSetObject::Kind::kEven));
}};
const Impls page_set_odd{{"PageSet::getsa_Odd"}, [](const Call&) {
    return page_set_result(std::make_shared<PageSetObject>(PageSetObject::Kind::kOdd));
}};

const Impls new_page_range{{"PageRange::ctor_000_PageRange"}, [](const Call& call) {
    // The second end is checked only when the first one passed, so at most one exception is
    // raised.
    if (!check_index(call[0].i32) || !check_index(call[1].i32)) return handle_result(nullptr);
    return handle_result(std::make_shared<PageRangeObject>(call[0].i32, call[1].i32));
}};

// ---- bookmark outline levels ---------------------------------------------------------------------

// Levels by bookmark name (ASCII case ignored), in the order added; the
// names are the collection's elements, for the interop enumerable.
class BookmarksLevels : public Collection {
public:
    BookmarksLevels() : Collection(kBookmarksLevelsName) {}
    // The two vectors run in parallel: names[i] has the level levels[i]. Whatever adds or removes
    // an entry must change both and then call changed.
    std::vector<std::u16string> names;
    std::vector<int32_t> levels;

    // Goes through the names in order and returns -1 when none matches. Since levels_add looks
    // here before it appends, two names that differ only in ASCII case cannot both be in the list.
    int32_t index_of(std::u16string_view name) const {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (same_name(names[i], name)) return static_cast<int32_t>(i);
        }
        return -1;
    }
    // The sign is tested before the cast; a negative index would otherwise turn into a huge
    // unsigned one.
    bool has(int32_t index) const { return index >= 0 && static_cast<std::size_t>(index) < names.size(); }
    // The enumerable reads the inherited elements and not names, so they are rebuilt after a
    // change to the names, and the version is moved on with them.
    void changed() {
        items.clear();
        for (const auto& name : names) items.push_back(Element::of_text(name));
        ++version;
    }
};
using LevelsPtr = std::shared_ptr<BookmarksLevels>;

LevelsPtr self_levels(const Call& call) { return self_model<BookmarksLevels>(call); }

// On false the null argument exception is already raised, so handlers return at once. They call
// this only after finding the collection, so a call without one does not raise this exception too.
bool name_given(const Call& call) {
    if (!is_null(call[0].str)) return true;
    raise_null_argument("name");
    return false;
}

const Impls new_levels{{"BookmarksOutlineLevelCollection::ctor_000_BookmarksOutlineLevelCollection"},
                       [](const Call&) { return handle_result(std::make_shared<BookmarksLevels>()); }};

const Impls levels_count{{"BookmarksOutlineLevelCollection::get_Count"}, [](const Call& call) {
    auto levels = self_levels(call);
    return levels ? int_result(static_cast<int32_t>(levels->names.size())) : neutral(call);
}};

// The level of a name; 0 for a name that has none.
const Impls levels_by_name{{"BookmarksOutlineLevelCollection::call_000_GetByName"}, [](const Call& call) {
    auto levels = self_levels(call);
    if (!levels || !name_given(call)) return neutral(call);
    const int32_t i = levels->index_of(text_of(call[0].str));
    return int_result(i < 0 ? 0 : levels->levels[std::size_t(i)]);
}};

const Impls levels_add{{"BookmarksOutlineLevelCollection::call_000_Add"}, [](const Call& call) {
    auto levels = self_levels(call);
    if (!levels || !name_given(call)) return void_result();
    std::u16string name = text_of(call[0].str);
    // Checked before the lookup, so a level outside 0 to 9 leaves an existing entry as it was.
    if (call[1].i32 < 0 || call[1].i32 > 9) {
        raise("System.ArgumentOutOfRangeException", "The outline level must be from 0 to 9. (Parameter 'outlineLevel')");
        return void_result();
    }
    const int32_t i = levels->index_of(name);
    // A known name keeps its position and its first spelling, and only the level changes: adding
    // "Intro" with 1 and then "INTRO" with 3 leaves one entry, "Intro" with level 3.
    if (i >= 0) {
        levels->levels[std::size_t(i)] = call[1].i32;
    } else {
        levels->names.push_back(std::move(name));
        levels->levels.push_back(call[1].i32);
    }
    levels->changed();
    return void_result();
}};

const Impls levels_contains{{"BookmarksOutlineLevelCollection::call_000_Contains"}, [](const Call& call) {
    auto levels = self_levels(call);
    if (!levels || !name_given(call)) return neutral(call);
    return int_result(levels->index_of(text_of(call[0].str)) >= 0 ? 1 : 0);
}};

const Impls levels_index_of{{"BookmarksOutlineLevelCollection::call_000_IndexOfKey"}, [](const Call& call) {
    auto levels = self_levels(call);
    if (!levels || !name_given(call)) return neutral(call);
    return int_result(levels->index_of(text_of(call[0].str)));
}};

// The index must be valid, since erase does not check it: levels_remove passes only a found index,
// and levels_remove_at asks has first.
void remove_level(BookmarksLevels& levels, int32_t i) {
    levels.names.erase(levels.names.begin() + i);
    levels.levels.erase(levels.levels.begin() + i);
    levels.changed();
}

const Impls levels_remove{{"BookmarksOutlineLevelCollection::call_000_Remove"}, [](const Call& call) {
    auto levels = self_levels(call);
    if (!levels || !name_given(call)) return void_result();
    const int32_t i = levels->index_of(text_of(call[0].str));
    // Removing a name that is not in the list does nothing and raises nothing, unlike
    // levels_remove_at, which raises for a bad position.
    if (i >= 0) remove_level(*levels, i);
    return void_result();
}};

const Impls levels_remove_at{{"BookmarksOutlineLevelCollection::call_000_RemoveAt"}, [](const Call& call) {
    auto levels = self_levels(call);
    if (!levels) return void_result();
    if (!levels->has(call[0].i32)) {
        raise_index_out_of_range();
        return void_result();
    }
    remove_level(*levels, call[0].i32);
    return void_result();
}};

const Impls levels_clear{{"BookmarksOutlineLevelCollection::call_000_Clear"}, [](const Call& call) {
    if (auto levels = self_levels(call)) {
        levels->names.clear();
        levels->levels.clear();
        levels->changed();
    }
    return void_result();
}};

// The level at a position: status 2 outside the list (a negative index too).
const Impls levels_item{{"BookmarksOutlineLevelCollection::btp_SqGetItem"}, [](const Call& call) {
    auto levels = self_levels(call);
    // The integer result is a status and the level travels in out_i32, because levels overlap with
    // the status values: a level of 2 returned directly would read as an index out of range.
    if (!levels) return int_result(-1);
    if (!levels->has(call[0].i32)) return int_result(c::kStatusIndexOutOfRange);
    Result r = int_result(0);
    r.out_i32 = levels->levels[std::size_t(call[0].i32)];
    return r;
}};

const Impls levels_set_item{{"BookmarksOutlineLevelCollection::btp_SqSetItem"}, [](const Call& call) {
    auto levels = self_levels(call);
    if (!levels) return int_result(-1);
    if (!levels->has(call[0].i32)) return int_result(c::kStatusIndexOutOfRange);
    // No call to changed is needed: the elements hold the names only, and those stay the same.
    levels->levels[std::size_t(call[0].i32)] = call[1].i32;
    return int_result(0);
}};

// ---- detail objects, one per options object ---------------------------------------------------

// The object an options object keeps under a name, made on the first read.
Result kept_part(const Call& call, const char* name, ObjectPtr (*make)()) {
    // Later reads return the object made by the first one, so settings made through it last. The
    // levels are reached by two such steps: the save options keep the OutlineOptions object, which
    // in turn keeps its BookmarksOutlineLevels.
    auto owner = self_model<ModelObject>(call);
    if (!owner) return neutral(call);
    // An entry that exists but holds no object counts as missing and is replaced by a new part.
    if (const Value* kept = owner->bag().find(name); kept != nullptr && kept->object) return handle_result(kept->object);
    ObjectPtr part = make();
    owner->bag().set(name, Value::of_object(part));
    return handle_result(std::move(part));
}

const Impls outline_options{{"PdfSaveOptions::get_OutlineOptions", "XpsSaveOptions::get_OutlineOptions"},
                            [](const Call& call) {
                                return kept_part(call, "OutlineOptions", [] {
                                    return ObjectPtr(std::make_shared<ModelObject>(
                                        "Ardvel.Inkmere.Saving.OutlineOptions"));
                                });
                            }};

const Impls bookmarks_levels{{"OutlineOptions::get_BookmarksOutlineLevels"}, [](const Call& call) {
    return kept_part(call, "BookmarksOutlineLevels",
                     [] { return ObjectPtr(std::make_shared<BookmarksLevels>()); });
}};

const Impls image_metafile_options{{"ImageSaveOptions::get_MetafileRenderingOptions"}, [](const Call& call) {
    return kept_part(call, "MetafileRenderingOptions", [] {
        return ObjectPtr(std::make_shared<ModelObject>("Ardvel.Inkmere.Saving.MetafileRenderingOptions"));
    });
}};

// The page set of save options: null (every page) when none was set.
bool page_set_of(const ObjectPtr& options, std::shared_ptr<PageSetObject>& out) {
    // Success with a null set and failure are different results: null with true means that no page
    // is filtered out, while false means that an exception is raised and saving must stop. Missing
    // options, options without properties and a property set to none all count as no set.
    out = nullptr;
    PropertyBag* bag = options ? properties_of(options) : nullptr;
    if (bag == nullptr) return true;
    const Value* set = bag->find("PageSet");
    if (set == nullptr || set->kind == Value::Kind::kNone) return true;
    // The property may hold any value, so its object is cast and not assumed to be a page set. A
    // null result here means something else was stored, which raises the exception below.
    out = std::dynamic_pointer_cast<PageSetObject>(set->object);
    if (out) return true;
    raise("System.InvalidCastException", "The page set of the save options is not a page set.");
    return false;
}

}  // namespace

bool is_fixed_page_format(int32_t format) noexcept { return fixed_format(format) != nullptr; }

// Asks the fixed-page table first and then compares the flow values exactly, not by range.
// Whatever neither table lists, 70 for instance, is reported as "text/plain".
std::u16string content_type_of(int32_t format) {
    if (const FixedFormat* f = fixed_format(format)) return utf16_of_ascii(f->content_type);
    struct Flow {
        int32_t value;
        const char* content_type;
    };
    static constexpr Flow kFlowTypes[] = {
        {10, "application/msword"},
        {20, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {30, "application/rtf"},
        {50, "text/html"},
        {51, "multipart/related"},
        {52, "application/epub+zip"},
        {60, "application/vnd.oasis.opendocument.text"},
        {73, "text/markdown"},
        {80, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    };
    for (const auto& f : kFlowTypes) {
        if (f.value == format) return utf16_of_ascii(f.content_type);
    }
    return u"text/plain";
}

bool write_fixed_pages(const DocumentNode& doc, int32_t format, const ObjectPtr& options, const SaveTarget& target,
                       std::string& out) {
    std::shared_ptr<PageSetObject> set;
    // Settled before any text is read, so a wrong page set fails with out still untouched.
    if (!page_set_of(options, set)) return false;
    const std::u16string text = plain_text(doc);
    // Starts with one page, so pages.back() is valid from the first character on, and an empty
    // document still has a page 1.
    std::vector<std::u16string> pages(1);
    for (char16_t ch : text) {
        // A form feed ends the page and is itself dropped: "a\fb" makes two pages, and a form feed
        // at the very end makes a last, empty one.
        if (ch == u'\f') {
            pages.emplace_back();
        } else {
            pages.back() += ch;
        }
    }
    const FixedFormat* f = fixed_format(format);
    // Assigns and does not append, so whatever out held before is gone. A set that matches no page
    // leaves just this line.
    out = std::string("%%fixed-page ") + (f != nullptr ? f->name : "UNKNOWN") + "\n";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Skipped pages still count, so the rest keep their document numbers: with only index 2
        // selected, the output has the single heading "%%page 3".
        if (set && !set->selects(static_cast<int32_t>(i))) continue;
        std::string page = "%%page " + std::to_string(i + 1) + "\n";
        // One line per paragraph, whatever line ends the text had.
        const std::string utf8 = utf8_of(pages[i]);
        std::string normal;
        for (std::size_t k = 0; k < utf8.size(); ++k) {
            // CR LF becomes one line feed and a lone CR becomes one as well, while a plain LF is
            // copied. "a\rb\r\n\n" turns into "a\nb\n\n", which the trimming below cuts to "a\nb".
            // Working on bytes is possible because CR and LF never occur inside a longer UTF-8
            // sequence.
            if (utf8[k] == '\r') {
                normal += '\n';
                if (k + 1 < utf8.size() && utf8[k + 1] == '\n') ++k;
            } else {
                normal += utf8[k];
            }
        }
        while (!normal.empty() && normal.back() == '\n') normal.pop_back();
        // The trimmed text gets exactly one line feed back, so the next heading starts on its own
        // line. A blank page consists of its heading alone.
        if (!normal.empty()) page += normal + "\n";
        bool apart = false;
        // Called for each selected page, in document order, with the zero-based index, although
        // the heading counts from 1. A failure ends the save at once, and out may by then hold the
        // pages written before it.
        if (!save_page_apart(options, static_cast<int32_t>(i), page, target, apart)) return false;
        if (!apart) out += page;
    }
    return true;
}

}  // namespace standin::interop::model
