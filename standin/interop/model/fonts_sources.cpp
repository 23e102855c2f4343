// Fonts: font settings keep their sources (a system source unless told
// otherwise); a folder or file source lists the font files it finds as
// physical fonts and tells its warning callback (dispatch entry 18) of a
// folder or file that is not there; a memory source keeps a copy of its
// bytes. Fallback settings and substitution tables save what they hold as
// text and load it back. A document's font infos are the fonts its runs use.
// Only paths that a caller names are read: the system source finds nothing.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "../collections.h"
#include "inkmere/contract/dispatch.h"
#include "model/callbacks.h"
#include "model/items.h"
#include "model/nodes.h"
#include "model/sources.h"
#include "../lent_access.h"

namespace standin::interop::model {

namespace {

namespace fs = std::filesystem;

// Joined with a short type name in new_substitution_settings, so "FontNameSubstitutionRule"
// becomes "Ardvel.Inkmere.Fonts.FontNameSubstitutionRule".
constexpr const char* kFontsPrefix = "Ardvel.Inkmere.Fonts.";
constexpr const char* kFontSettingsName = "Ardvel.Inkmere.Fonts.FontSettings";
constexpr const char* kFileSourceName = "Ardvel.Inkmere.Fonts.FileFontSource";
constexpr const char* kFolderSourceName = "Ardvel.Inkmere.Fonts.FolderFontSource";
constexpr const char* kMemorySourceName = "Ardvel.Inkmere.Fonts.MemoryFontSource";
constexpr const char* kSystemSourceName = "Ardvel.Inkmere.Fonts.SystemFontSource";
constexpr const char* kPhysicalFontName = "Ardvel.Inkmere.Fonts.PhysicalFontInfo";
constexpr const char* kLicensingName = "Ardvel.Inkmere.Fonts.FontEmbeddingLicensingRights";
constexpr const char* kFallbackName = "Ardvel.Inkmere.Fonts.FontFallbackSettings";
constexpr const char* kSubstitutionName = "Ardvel.Inkmere.Fonts.FontSubstitutionSettings";
constexpr const char* kFontInfoName = "Ardvel.Inkmere.Fonts.FontInfo";
constexpr const char* kFontInfoCollectionName = "Ardvel.Inkmere.Fonts.FontInfoCollection";
constexpr const char* kSourceArrayName = "Ardvel.Inkmere.Fonts.FontSourceBase[]";
constexpr const char* kStringArrayName = "System.String[]";
constexpr const char* kPhysicalListName = "System.Collections.Generic.List`1[Ardvel.Inkmere.Fonts.PhysicalFontInfo]";
constexpr const char* kStringEnumerableName = "System.Collections.Generic.IEnumerable`1[System.String]";

// Only a FontInfos may be stored as an object under this key, because document_font_infos casts
// what it finds here without checking the type.
constexpr const char* kFontInfosKey = "~FontInfos";  // in the document's bag

// FontSourceType values.
enum : int32_t { kFontFile = 0, kFontsFolder = 1, kMemoryFont = 2, kSystemFonts = 3 };

// A missing folder or file is reported with this same warning type and with the layout source
// below, so a callback can tell it from a missing run font only by the description.
constexpr int32_t kWarningFontSubstitution = 131072;  // WarningType.FONT_SUBSTITUTION
constexpr int32_t kWarningSourceLayout = 1;           // WarningSource.LAYOUT
constexpr int32_t kPitchVariable = 2;                 // FontPitch.VARIABLE

// GenericCallbacks entries: FontSourceBase list and sequence items, string
// list and sequence items.
constexpr int kSourceListItem = 5, kSourceSequenceItem = 26, kStringListItem = 19, kStringSequenceItem = 40;

// A collection result in the member's form: a handle, or an ObjectRef of one.
Result collection_result(const Call& call, std::shared_ptr<Collection> collection) {
    Result r;
    r.kind = call.member.result;
    // The handle takes over the caller's share of the collection, so the collection is not touched
    // after this line.
    NetHandle handle = new_handle(std::move(collection));
    if (handle == nullptr) {
        raise_out_of_memory();
        return neutral(call);
    }
    // The member's declared result kind decides the shape: an out-reference gets the handle
    // wrapped in an ObjectRef, and other kinds carry it directly.
    if (r.kind == ResultKind::kOutRef) {
        r.ref = ObjectRef{c::kRefHandle, handle};
    } else {
        r.handle = handle;
    }
    return r;
}

// ---- what .NET reads of a lent list, sequence or array ---------------------------------------------------

// Every item of a lent list or sequence through `take`, in the form its
// accessor gives; a null array gives none. False with an error pending
// (Python's, or a .NET exception).
template <typename Out, typename Take>
bool read_items(const Arg& arg, int list_entry, int sequence_entry, Take take) {
    // An argument that is not a reference is treated like a null array: the read succeeds and
    // `take` is not called.
    const ObjectRef* ref = arg.kind == ArgKind::kRef ? arg.ref : nullptr;
    if (ref == nullptr || ref->value == nullptr) return true;  // a null array: nothing
    // A lent object is read through the list accessor and kind 3 through the sequence accessor.
    // Other kinds of non-null reference fall out of this block to the argument error at the end,
    // so a caller that accepts a handle must deal with it before calling here.
    if (ref->kind == c::kRefLentObject || ref->kind == 3) {
        using ListItemFn = int32_t (*)(PyObject*, int32_t, void*);
        using SequenceItemFn = int32_t (*)(PyObject*, int32_t, PyObject**, void*);
        const bool list = ref->kind == c::kRefLentObject;
        // The accessor comes back as an untyped pointer and is cast to one of the two signatures
        // above. The entry numbers passed in must therefore name accessors of exactly those
        // shapes, or the call below is undefined.
        const void* entry = element_accessor(list ? list_entry : sequence_entry);
        if (entry == nullptr) {
            raise_exception("System.InvalidOperationException", "the generic callbacks are not registered");
            return false;
        }
        auto* object = static_cast<PyObject*>(ref->value);
        // The length is not asked for. The index climbs from 0 until the accessor reports the end,
        // so an array of two items takes three calls: 0, 1 and the one at index 2 that ends the
        // loop.
        for (int32_t i = 0;; ++i) {
            // Both are reset on each round, so neither a value nor a slot from the item before can
            // be read or released twice.
            Out value{};
            PyObject* slot = nullptr;
            const int32_t code = list ? reinterpret_cast<ListItemFn>(const_cast<void*>(entry))(object, i, &value)
                                      : reinterpret_cast<SequenceItemFn>(const_cast<void*>(entry))(object, i, &slot,
                                                                                                    &value);
            // Code -2 marks the end of the items, and the outcome of clearing the pending error
            // becomes the answer. Any other code but 0 is a failure, whose error stays pending for
            // the caller.
            if (code == -2) return clear_pending_error();
            if (code != 0) return false;
            const bool kept = take(value);
            // The slot is released after `take` has used the value but before `kept` is tested, so
            // an item that `take` refuses does not leak its slot.
            if (slot != nullptr) release(slot);  // the value pointed into it until now
            if (!kept) return false;
        }
    }
    raise_argument("The value is not an array.");
    return false;
}

// Gathers sources from either form of array: a handle to a Collection is walked directly, and the
// lent forms go through read_items. A null item is an error in both. `out` may hold the items
// before the failure when this returns false, so callers read into a local vector and use it only
// on success.
bool read_sources(const Arg& arg, std::vector<ObjectPtr>& out) {
    auto take_handle = [&](NetHandle handle) {
        ObjectPtr source = handle != nullptr ? object_of(handle) : nullptr;
        if (!source) {
            raise_null_argument("sources");
            return false;
        }
        out.push_back(std::move(source));
        return true;
    };
    const ObjectRef* ref = arg.kind == ArgKind::kRef ? arg.ref : nullptr;
    if (ref != nullptr && ref->value != nullptr && ref->kind == c::kRefHandle) {
        // A handle to an object that is not a Collection gives null from the cast and ends in the
        // argument error.
        auto array = std::dynamic_pointer_cast<Collection>(object_of(ref->value));
        if (!array) {
            raise_argument("The value is not an array.");
            return false;
        }
        for (const Element& e : array->items) {
            if (!e.object()) {
                raise_null_argument("sources");
                return false;
            }
            out.push_back(e.object());
        }
        return true;
    }
    return read_items<NetHandle>(arg, kSourceListItem, kSourceSequenceItem, take_handle);
}

// The view points into an item that read_items releases right after `take`, so the text has to be
// copied out before `take` returns.
std::u16string text_of_view(const c::PyStrView& view) { return text_of(&view); }

// Works like read_sources but is more lenient with a handle's elements: one that is not a string
// becomes an empty string and keeps its place, so the positions of the others do not shift. A null
// array succeeds with no strings.
bool read_strings(const Arg& arg, std::vector<std::u16string>& out) {
    const ObjectRef* ref = arg.kind == ArgKind::kRef ? arg.ref : nullptr;
    if (ref != nullptr && ref->value != nullptr && ref->kind == c::kRefHandle) {
        auto array = std::dynamic_pointer_cast<Collection>(object_of(ref->value));
        if (!array) {
            raise_argument("The value is not an array.");
            return false;
        }
        for (const Element& e : array->items) {
            out.push_back(e.kind() == Element::Kind::kStr ? e.text() : std::u16string());
        }
        return true;
    }
    return read_items<c::PyStrView>(arg, kStringListItem, kStringSequenceItem, [&](const c::PyStrView& view) {
        out.push_back(text_of_view(view));
        return true;
    });
}

// ---- sources ------------------------------------------------------------------------------------------

std::shared_ptr<ModelObject> new_source(const char* type_name, int32_t type, int32_t priority) {
    // Type and Priority are set here for each kind of source; the callers add the entries that
    // belong to their own kind.
    auto source = std::make_shared<ModelObject>(type_name);
    source->bag().set("Type", Value::of_int(type));
    source->bag().set("Priority", Value::of_int(priority));
    return source;
}

// Builds the same bag entries as the FolderFontSource constructor, so sources made by
// SetFontsFolder and SetFontsFolders are scanned by GetAvailableFonts in the same way as those a
// caller makes.
ObjectPtr new_folder_source(std::u16string folder, bool scan_subfolders, int32_t priority) {
    auto source = new_source(kFolderSourceName, kFontsFolder, priority);
    source->bag().set("FolderPath", Value::of_text(std::move(folder)));
    source->bag().set("ScanSubfolders", Value::of_int(scan_subfolders ? 1 : 0));
    return source;
}

// The constructor overloads differ in how many arguments they pass, so a missing priority is seen
// from the count and becomes 0. The position differs by kind: 0 for a system source, 1 for file
// and memory sources, 2 for a folder source, where the subfolder flag comes first.
int32_t priority_arg(const Call& call, std::size_t at) { return call.count > at ? call[at].i32 : 0; }

const Impls file_source_ctor{
    {"FileFontSource::ctor_000_FileFontSource", "FileFontSource::ctor_001_FileFontSource",
     "FileFontSource::ctor_002_FileFontSource"},
    [](const Call& call) {
        auto source = new_source(kFileSourceName, kFontFile, priority_arg(call, 1));
        source->bag().set("FilePath", Value::of_arg(call[0]));
        // The shorter overloads have no cache key, so the file path serves as one.
        source->bag().set("CacheKey", call.count > 2 ? Value::of_arg(call[2]) : Value::of_arg(call[0]));
        return handle_result(std::move(source));
    }};

const Impls folder_source_ctor{{"FolderFontSource::ctor_000_FolderFontSource",
                                "FolderFontSource::ctor_001_FolderFontSource"},
                               [](const Call& call) {
                                   auto source = new_source(kFolderSourceName, kFontsFolder, priority_arg(call, 2));
                                   source->bag().set("FolderPath", Value::of_arg(call[0]));
                                   source->bag().set("ScanSubfolders", Value::of_int(call[1].i32 != 0 ? 1 : 0));
                                   return handle_result(std::move(source));
                               }};

// The bytes are copied: the buffer is only lent for the call.
const Impls memory_source_ctor{
    {"MemoryFontSource::ctor_000_MemoryFontSource", "MemoryFontSource::ctor_001_MemoryFontSource",
     "MemoryFontSource::ctor_002_MemoryFontSource"},
    [](const Call& call) {
        auto source = new_source(kMemorySourceName, kMemoryFont, priority_arg(call, 1));
        source->bag().set("FontData", Value::of_arg(call[0]));
        // Unlike a file source, a memory source has no path to fall back on, so its cache key is
        // empty unless the third argument gives one.
        source->bag().set("CacheKey", call.count > 2 ? Value::of_arg(call[2]) : Value::of_text(u""));
        return handle_result(std::move(source));
    }};

const Impls system_source_ctor{{"SystemFontSource::ctor_000_SystemFontSource",
                                "SystemFontSource::ctor_001_SystemFontSource"},
                               [](const Call& call) {
                                   return handle_result(new_source(kSystemSourceName, kSystemFonts,
                                                                   priority_arg(call, 0)));
                               }};

// Downcasts: the source itself when it is of the kind, else null.
Result downcast(const Call& call, const char* type_name) {
    ObjectPtr self = self_object(call.self);
    if (!self) return neutral(call);
    // The exact type name is compared, so the result is either this same object, with its bag
    // shared, or null. A mismatch is not an error.
    return handle_result(self->type_name() == type_name ? self : nullptr);
}

const Impls as_file{{"FontSourceBase::call_000_AsFileFontSource"},
                    [](const Call& call) { return downcast(call, kFileSourceName); }};
const Impls as_folder{{"FontSourceBase::call_000_AsFolderFontSource"},
                      [](const Call& call) { return downcast(call, kFolderSourceName); }};
const Impls as_memory{{"FontSourceBase::call_000_AsMemoryFontSource"},
                      [](const Call& call) { return downcast(call, kMemorySourceName); }};
const Impls as_stream{{"FontSourceBase::call_000_AsStreamFontSource"},
                      [](const Call& call) { return downcast(call, "Ardvel.Inkmere.Fonts.StreamFontSource"); }};
const Impls as_system{{"FontSourceBase::call_000_AsSystemFontSource"},
                      [](const Call& call) { return downcast(call, kSystemSourceName); }};

// Judges by the extension alone, without opening the file. The extension is lower-cased first, so
// "Sample.TTF" counts as ".ttf". The lambda takes an unsigned char because std::tolower is
// undefined for negative values, which a plain char outside ASCII can have.
bool is_font_file(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc";
}

// The font file is not parsed: the family name and the full name are both the file name without
// its extension. "fonts/Sample-Bold.ttf" gives "Sample-Bold" for both, and the style is not split
// off.
ObjectPtr new_physical_font(const fs::path& path) {
    auto font = std::make_shared<ModelObject>(kPhysicalFontName);
    const std::u16string name = utf16_of_utf8(path.stem().string());
    font->bag().set("FontFamilyName", Value::of_text(name));
    font->bag().set("FullFontName", Value::of_text(name));
    font->bag().set("Version", Value::of_text(u""));
    font->bag().set("FilePath", Value::of_text(utf16_of_utf8(path.string())));
    auto rights = std::make_shared<ModelObject>(kLicensingName);
    rights->bag().set("EmbeddingUsagePermissions", Value::of_int(0));
    font->bag().set("EmbeddingLicensingRights", Value::of_object(std::move(rights)));
    return font;
}

// Tells the source's warning callback; false when the callback failed.
bool warn(ModelObject& source, std::u16string description) {
    const Value callback = source.bag().get("WarningCallback");  // a copy: the callback may replace it
    // No callback counts as success, so a missing folder then simply gives an empty list.
    if (callback.kind == Value::Kind::kNone) return true;
    ObjectPtr info = new_warning_info(kWarningFontSubstitution, kWarningSourceLayout, std::move(description));
    // A false result from dispatch is passed on as it is, and GetAvailableFonts then drops its
    // list and returns the neutral result. The WarningList branch below cannot fail: it only
    // appends.
    if (callback.kind == Value::Kind::kPython) return dispatch(c::kDispatchWarning, callback.python.get(), info);
    if (auto list = std::dynamic_pointer_cast<WarningList>(callback.object)) list->items.push_back(std::move(info));
    return true;
}

// Scans afresh on each call, since nothing found is kept in the source. Folder and file sources
// are handled by type name; a source of another type, such as memory or system, passes both
// branches and gives an empty list, not null.
const Impls available_fonts{
    {"FontSourceBase::call_000_GetAvailableFonts"}, [](const Call& call) {
        auto source = self_model<ModelObject>(call);
        if (!source) return neutral(call);
        auto fonts = std::make_shared<Collection>(kPhysicalListName);
        const std::string& type = source->type_name();
        // The filesystem calls below take this code instead of throwing, so a path that cannot be
        // read shows up as false or as an ended loop and no exception leaves the method.
        std::error_code error;
        if (type == kFolderSourceName) {
            const std::u16string folder = source->bag().get("FolderPath").text;
            const fs::path path(utf8_of(folder));
            std::vector<fs::path> found;
            // The empty path is tested first, so it is reported as a missing folder without asking
            // the file system.
            if (folder.empty() || !fs::is_directory(path, error)) {
                if (!warn(*source, u"Font folder '" + folder + u"' does not exist.")) return neutral(call);
            } else if (source->bag().get("ScanSubfolders").as_int() != 0) {
                // The walk ends when opening the folder or stepping to the next entry fails, and
                // the fonts found up to then are still listed.
                for (auto it = fs::recursive_directory_iterator(path, error); !error && it != fs::end(it);
                     it.increment(error)) {
                    // A failed status check skips just this entry: the increment that follows sets
                    // `error` anew before the loop condition looks at it.
                    if (it->is_regular_file(error) && is_font_file(it->path())) found.push_back(it->path());
                }
            } else {
                for (auto it = fs::directory_iterator(path, error); !error && it != fs::end(it); it.increment(error)) {
                    if (it->is_regular_file(error) && is_font_file(it->path())) found.push_back(it->path());
                }
            }
            // Directory iteration has no guaranteed order. Sorting by path gives the same list for
            // the same files on each call.
            std::sort(found.begin(), found.end());
            for (const fs::path& p : found) fonts->items.push_back(Element::of_object(new_physical_font(p)));
        } else if (type == kFileSourceName) {
            // A path that names one file is taken at its word: it must be a regular file, but
            // is_font_file is not asked, so any extension is accepted.
            const std::u16string file = source->bag().get("FilePath").text;
            const fs::path path(utf8_of(file));
            if (file.empty() || !fs::is_regular_file(path, error)) {
                if (!warn(*source, u"Font file '" + file + u"' does not exist.")) return neutral(call);
            } else {
                fonts->items.push_back(Element::of_object(new_physical_font(path)));
            }
        }
        return collection_result(call, std::move(fonts));
    }};

// The machine's folders are not the stand-in's to read.
const Impls system_folders{{"SystemFontSource::call_000_GetSystemFontFolders"}, [](const Call& call) {
                               // The answer is an empty array, not null, so callers can loop over
                               // it without a test.
                               return collection_result(call, std::make_shared<Collection>(kStringArrayName));
                           }};

// ---- fallback settings and substitution rules -------------------------------------------------------------

constexpr const char16_t* kMsOfficeFallback = u"<FontFallbackSettings><FallbackTable Name=\"MsOffice\" /></FontFallbackSettings>";
// Like its neighbours, this is a complete settings text: set_content stores it as it stands, and
// Save writes it out unchanged.
constexpr const char16_t* kNotoFallback = u"<FontFallbackSettings><FallbackTable Name=\"Noto\" /></FontFallbackSettings>";
constexpr const char16_t* kAutomaticFallback = u"<FontFallbackSettings><FallbackTable Name=\"Automatic\" /></FontFallbackSettings>";

// Replaces all the content held before, whether it was loaded or built in; nothing is merged.
Result set_content(const Call& call, const char16_t* text) {
    if (auto settings = self_model<ModelObject>(call)) settings->bag().set("~Content", Value::of_text(text));
    return void_result();
}

Result load_content(const Call& call, bool from_stream) {
    auto settings = self_model<ModelObject>(call);
    if (!settings) return void_result();
    std::string bytes;
    // The two overloads differ only in where the bytes come from: a stream object or a path
    // string, both in the first argument.
    const bool read = from_stream ? read_whole_stream(call[0], bytes) : read_whole_file(call[0].str, bytes);
    // The content changes only after a complete read, so a failed load keeps the earlier settings.
    // The text is converted but not checked as XML.
    if (read) settings->bag().set("~Content", Value::of_text(utf16_of_utf8(bytes)));
    return void_result();
}

Result save_content(const Call& call, bool to_stream) {
    auto settings = self_model<ModelObject>(call);
    if (!settings) return void_result();
    // Converts back to UTF-8, the reverse of load_content, so text that was loaded is written
    // again with the same characters.
    const std::string bytes = utf8_of(settings->bag().get("~Content").text);
    if (to_stream) {
        write_whole_stream(call[0], bytes);
    } else {
        write_whole_file(call[0].str, bytes);
    }
    return void_result();
}

const Impls fallback_load_file{{"FontFallbackSettings::call_000_Load"},
                               [](const Call& call) { return load_content(call, false); }};
const Impls fallback_load_stream{{"FontFallbackSettings::call_001_Load"},
                                 [](const Call& call) { return load_content(call, true); }};
// The overload numbers run the other way round from Load: for Save, 000 is the stream and 001 the
// file. Swapping the flags would read a path as a stream object.
const Impls fallback_save_stream{{"FontFallbackSettings::call_000_Save"},
                                 [](const Call& call) { return save_content(call, true); }};
const Impls fallback_save_file{{"FontFallbackSettings::call_001_Save"},
                               [](const Call& call) { return save_content(call, false); }};
const Impls fallback_ms_office{{"FontFallbackSettings::call_000_LoadMsOfficeFallbackSettings"},
                               [](const Call& call) { return set_content(call, kMsOfficeFallback); }};
const Impls fallback_noto{{"FontFallbackSettings::call_000_LoadNotoFallbackSettings"},
                          [](const Call& call) { return set_content(call, kNotoFallback); }};
const Impls fallback_automatic{{"FontFallbackSettings::call_000_BuildAutomatic"},
                               [](const Call& call) { return set_content(call, kAutomaticFallback); }};

// A table rule: font names and their substitutes, saved one font a line
// ("Name: First, Second").
class TableRule : public ModelObject {
public:
    TableRule() : ModelObject("Ardvel.Inkmere.Fonts.TableSubstitutionRule") { bag().set("Enabled", Value::of_int(1)); }
    // A vector of pairs, not a map, keeps fonts in the order they were added, which is the order
    // text() writes them. Lookups are linear. Names are unique under same_name as long as
    // additions go through entry().
    std::vector<std::pair<std::u16string, std::vector<std::u16string>>> table;

    // The pointer leads into the table, so it holds only until the table is cleared or grows.
    std::vector<std::u16string>* find(std::u16string_view name) {
        for (auto& [font, substitutes] : table) {
            if (same_name(font, name)) return &substitutes;
        }
        return nullptr;
    }
    // Finds the font or appends it with no substitutes, so calling this changes the table even if
    // nothing is added afterwards. The returned reference is good until the next new font, because
    // growing the vector may move the entries.
    std::vector<std::u16string>& entry(const std::u16string& name) {
        if (auto* found = find(name)) return *found;
        table.emplace_back(name, std::vector<std::u16string>{});
        return table.back().second;
    }
    // A font "A" with substitutes "B" and "C" is written as "A: B, C" and a line break. A font
    // without substitutes leaves "A:", which parse() reads back as an entry with an empty list.
    std::string text() const {
        std::u16string out;
        for (const auto& [font, substitutes] : table) {
            out += font + u":";
            for (std::size_t i = 0; i < substitutes.size(); ++i) out += (i ? u", " : u" ") + substitutes[i];
            out += u"\n";
        }
        return utf8_of(out);
    }
    void parse(const std::string& bytes) {
        // Loading replaces the table; rules set earlier do not survive it.
        table.clear();
        const std::u16string all = utf16_of_utf8(bytes);
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find(u'\n', start);
            // The last line need not end in a line break. Setting `end` to the size makes `start`
            // pass the size, which stops the loop.
            if (end == std::u16string::npos) end = all.size();
            const std::u16string line = all.substr(start, end - start);
            start = end + 1;
            const std::size_t colon = line.find(u':');
            // Lines with no colon, blank ones included, and lines with nothing before the colon
            // are skipped without an error.
            if (colon == std::u16string::npos || colon == 0) continue;
            // Going through entry() means that two lines for the same font add up to one list
            // instead of making a second entry.
            auto& substitutes = entry(line.substr(0, colon));
            std::size_t at = colon + 1;
            // For "Arial: Roboto, Noto Sans" the colon is at 5, so the scan starts at 6. The comma
            // at 13 yields " Roboto", the scan goes on at 14, and the end of the line yields "
            // Noto Sans". The leading spaces are then removed from each.
            while (at < line.size()) {
                std::size_t comma = line.find(u',', at);
                if (comma == std::u16string::npos) comma = line.size();
                std::u16string name = line.substr(at, comma - at);
                // For a piece made only of spaces the search gives npos, and the erase then
                // removes the whole piece, so the test below drops it.
                name.erase(0, name.find_first_not_of(u' '));
                if (!name.empty()) substitutes.push_back(std::move(name));
                at = comma + 1;
            }
        }
    }
};
using TablePtr = std::shared_ptr<TableRule>;

TablePtr self_table(const Call& call) { return self_model<TableRule>(call); }

const Impls table_load{{"TableSubstitutionRule::call_000_Load", "TableSubstitutionRule::call_001_Load"},
                       [](const Call& call) {
                           TablePtr rule = self_table(call);
                           if (!rule) return void_result();
                           std::string bytes;
                           const bool stream = std::string_view(call.member.name) == "call_001_Load";
                           // The table is parsed only after a successful read, so a failed load
                           // leaves the present rules in place.
                           if (stream ? read_whole_stream(call[0], bytes) : read_whole_file(call[0].str, bytes)) {
                               rule->parse(bytes);
                           }
                           return void_result();
                       }};

const Impls table_save{{"TableSubstitutionRule::call_000_Save", "TableSubstitutionRule::call_001_Save"},
                       [](const Call& call) {
                           TablePtr rule = self_table(call);
                           if (!rule) return void_result();
                           // Here 001 is the stream overload for Save as well as for Load, unlike
                           // FontFallbackSettings, where Save has the order reversed.
                           if (std::string_view(call.member.name) == "call_001_Save") {
                               write_whole_stream(call[0], rule->text());
                           } else {
                               write_whole_file(call[0].str, rule->text());
                           }
                           return void_result();
                       }};

// Shared by the three platform loaders. The whole table is replaced, including fonts a caller
// added, and each row adds one substitute; two rows for the same font would join in one list, in
// row order.
Result platform_table(const Call& call, std::initializer_list<std::pair<const char16_t*, const char16_t*>> rows) {
    TablePtr rule = self_table(call);
    if (!rule) return void_result();
    rule->table.clear();
    for (const auto& [font, substitute] : rows) rule->entry(font).push_back(substitute);
    return void_result();
}

const Impls table_windows{{"TableSubstitutionRule::call_000_LoadWindowsSettings"}, [](const Call& call) {
                              return platform_table(call, {{u"Helvetica", u"Arial"}, {u"Times", u"Times New Roman"}});
                          }};
const Impls table_linux{{"TableSubstitutionRule::call_000_LoadLinuxSettings"}, [](const Call& call) {
                            return platform_table(call, {{u"Arial", u"Liberation Sans"},
                                                         {u"Times New Roman", u"Liberation Serif"}});
                        }};
const Impls table_android{{"TableSubstitutionRule::call_000_LoadAndroidSettings"}, [](const Call& call) {
                              return platform_table(call, {{u"Arial", u"Roboto"}, {u"Times New Roman", u"Noto Serif"}});
                          }};

const Impls table_get{{"TableSubstitutionRule::call_000_GetSubstitutes"}, [](const Call& call) {
                          TablePtr rule = self_table(call);
                          if (!rule) return neutral(call);
                          auto* substitutes = rule->find(text_of(call[0].str));
                          // A font without an entry gives the neutral result, while a font whose
                          // list was set to nothing gives an empty sequence, so the two cases can
                          // be told apart.
                          if (substitutes == nullptr) return neutral(call);
                          auto names = std::make_shared<Collection>(kStringEnumerableName);
                          // The names are copied, so a sequence handed out earlier does not follow
                          // later changes to the rule.
                          for (const std::u16string& name : *substitutes) names->items.push_back(Element::of_text(name));
                          return collection_result(call, std::move(names));
                      }};

const Impls table_set{{"TableSubstitutionRule::call_000_SetSubstitutes", "TableSubstitutionRule::call_000_AddSubstitutes"},
                      [](const Call& call) {
                          TablePtr rule = self_table(call);
                          if (!rule) return void_result();
                          if (is_null(call[0].str)) {
                              raise_null_argument("originalFontName");
                              return void_result();
                          }
                          std::vector<std::u16string> names;
                          // The names are read before entry() is called. In the other order, an
                          // array that fails to read would leave a new, empty entry in the table.
                          if (!read_strings(call[1], names)) return void_result();
                          auto& substitutes = rule->entry(text_of(call[0].str));
                          // Set and Add share this code and differ only in this clearing. Set with
                          // "A", "B" followed by Add with "C" leaves A, B, C. Duplicates are kept.
                          if (std::string_view(call.member.name) == "call_000_SetSubstitutes") substitutes.clear();
                          substitutes.insert(substitutes.end(), names.begin(), names.end());
                          return void_result();
                      }};

// Builds a fresh tree of rules for each settings object, so changing a rule in one FontSettings
// does not reach another. The table rule needs its own class for its rows; the other rules are
// plain objects with values in their bags.
ObjectPtr new_substitution_settings() {
    auto settings = std::make_shared<ModelObject>(kSubstitutionName);
    settings->bag().set("TableSubstitution", Value::of_object(std::make_shared<TableRule>()));
    // Each pair is the property name on the settings and the type name without its prefix.
    const std::pair<const char*, const char*> rules[] = {
        {"FontInfoSubstitution", "FontInfoSubstitutionRule"},
        {"DefaultFontSubstitution", "DefaultFontSubstitutionRule"},
        {"FontConfigSubstitution", "FontConfigSubstitutionRule"},
        {"FontNameSubstitution", "FontNameSubstitutionRule"},
    };
    for (const auto& [property, type] : rules) {
        auto rule = std::make_shared<ModelObject>(std::string(kFontsPrefix) + type);
        rule->bag().set("Enabled", Value::of_int(1));
        // Only the default rule has a font name of its own; the others get just the Enabled flag.
        if (std::string_view(type) == "DefaultFontSubstitutionRule") {
            rule->bag().set("DefaultFontName", Value::of_text(u"Times New Roman"));
        }
        settings->bag().set(property, Value::of_object(std::move(rule)));
    }
    return settings;
}

// ---- font settings ---------------------------------------------------------------------------------------

class FontSettingsObject : public ModelObject {
public:
    FontSettingsObject() : ModelObject(kFontSettingsName) {
        // The constructor and ResetFontSources share reset(), so new settings and reset ones both
        // start from a single system source. The fallback and substitution settings are made only
        // here and survive a reset.
        reset();
        bag().set("FallbackSettings", Value::of_object(std::make_shared<ModelObject>(kFallbackName)));
        bag().set("SubstitutionSettings", Value::of_object(new_substitution_settings()));
    }
    // A new system source is made each time, so a priority or a callback set on the old one is not
    // carried over.
    void reset() { sources = {new_source(kSystemSourceName, kSystemFonts, 0)}; }
    // Kept outside the bag, in the order given; GetFontsSources returns them in that order.
    std::vector<ObjectPtr> sources;
};
using SettingsPtr = std::shared_ptr<FontSettingsObject>;

SettingsPtr self_settings(const Call& call) { return self_model<FontSettingsObject>(call); }

const Impls settings_ctor{{"FontSettings::ctor_000_FontSettings"},
                          [](const Call&) { return handle_result(std::make_shared<FontSettingsObject>()); }};

// One for the process, never released: the callbacks its sources keep must
// not be released after Python has gone.
const Impls settings_default{{"FontSettings::getsa_DefaultInstance"}, [](const Call&) {
                                 // The object is made on the first call, and later calls return
                                 // the same one, so a change made through one handle is seen
                                 // through the others.
                                 static auto* const instance = new SettingsPtr(std::make_shared<FontSettingsObject>());
                                 return handle_result(*instance);
                             }};

const Impls settings_set_sources{{"FontSettings::call_000_SetFontsSources", "FontSettings::call_001_SetFontsSources"},
                                 [](const Call& call) {
                                     SettingsPtr settings = self_settings(call);
                                     if (!settings) return void_result();
                                     std::vector<ObjectPtr> sources;
                                     // The list is swapped only when all items were read. A null
                                     // item in the middle therefore leaves the former sources
                                     // untouched.
                                     if (read_sources(call[0], sources)) settings->sources = std::move(sources);
                                     return void_result();
                                 }};

const Impls settings_set_folder{{"FontSettings::call_000_SetFontsFolder"}, [](const Call& call) {
                                    SettingsPtr settings = self_settings(call);
                                    if (!settings) return void_result();
                                    if (is_null(call[0].str)) {
                                        raise_null_argument("fontFolder");
                                        return void_result();
                                    }
                                    // The one folder replaces all sources, the system source
                                    // included. Whether the folder exists is not checked here;
                                    // GetAvailableFonts finds that out and warns.
                                    settings->sources = {new_folder_source(text_of(call[0].str), call[1].i32 != 0, 0)};
                                    return void_result();
                                }};

const Impls settings_set_folders{{"FontSettings::call_000_SetFontsFolders"}, [](const Call& call) {
                                     SettingsPtr settings = self_settings(call);
                                     std::vector<std::u16string> folders;
                                     // Settings are left as they were when the array cannot be
                                     // read. An empty or null array reads as no folders and leaves
                                     // the settings without sources.
                                     if (!settings || !read_strings(call[0], folders)) return void_result();
                                     std::vector<ObjectPtr> sources;
                                     for (std::u16string& folder : folders) {
                                         // The one subfolder flag applies to each folder, and all
                                         // get priority 0.
                                         sources.push_back(new_folder_source(std::move(folder), call[1].i32 != 0, 0));
                                     }
                                     settings->sources = std::move(sources);
                                     return void_result();
                                 }};

const Impls settings_get_sources{{"FontSettings::call_000_GetFontsSources"}, [](const Call& call) {
                                     SettingsPtr settings = self_settings(call);
                                     if (!settings) return neutral(call);
                                     auto array = std::make_shared<Collection>(kSourceArrayName);
                                     // The array is new but its elements are the settings' own
                                     // source objects. Changing a source's property through it
                                     // affects the settings, while changing the array itself does
                                     // not.
                                     for (const ObjectPtr& s : settings->sources) array->items.push_back(Element::of_object(s));
                                     return collection_result(call, std::move(array));
                                 }};

const Impls settings_reset{{"FontSettings::call_000_ResetFontSources"}, [](const Call& call) {
                               if (SettingsPtr settings = self_settings(call)) settings->reset();
                               return void_result();
                           }};

// ---- a document's fonts -------------------------------------------------------------------------------------

class FontInfos : public StoredItemList<FontInfos> {
public:
    FontInfos() : StoredItemList(kFontInfoCollectionName) {}
    const auto& stored() const { return fonts; }
    // In the order in which refresh() first met each font name.
    std::vector<ObjectPtr> fonts;

    // Returns null for a font that is not listed; GetByName passes that on as a null handle and
    // Contains turns it into 0.
    ObjectPtr find(std::u16string_view name) const {
        for (const ObjectPtr& f : fonts) {
            if (same_name(static_cast<const ModelObject&>(*f).bag().get("Name").text, name)) return f;
        }
        return nullptr;
    }
    // Adds the fonts that the runs use now; the infos already listed stay.
    void refresh(const DocumentNode& doc) {
        for (const NodePtr& n : doc.nodes(kNodeRun, true)) {
            const std::u16string name = static_cast<const Run&>(*n).formatting()->get("Name").text;
            // One test covers both a font repeated in this document and one listed by an earlier
            // refresh. Runs in Arial, Calibri, Arial give two infos, and a second refresh adds
            // none.
            if (name.empty() || find(name)) continue;
            auto info = std::make_shared<ModelObject>(kFontInfoName);
            info->bag().set("Name", Value::of_text(name));
            // These entries and the rights below are fixed defaults; only the name comes from the
            // document.
            info->bag().set("AltName", Value::of_text(u""));
            info->bag().set("IsTrueType", Value::of_int(1));
            info->bag().set("Pitch", Value::of_int(kPitchVariable));
            auto rights = std::make_shared<ModelObject>(kLicensingName);
            rights->bag().set("EmbeddingUsagePermissions", Value::of_int(0));
            info->bag().set("EmbeddingLicensingRights", Value::of_object(std::move(rights)));
            fonts.push_back(std::move(info));
        }
    }
};

const Impls document_font_infos{{"DocumentBase::get_FontInfos"}, [](const Call& call) {
                                    auto doc = self_model<DocumentNode>(call);
                                    if (!doc) return neutral(call);
                                    std::shared_ptr<FontInfos> infos;
                                    // The first read creates the collection and keeps it in the
                                    // document's bag, so later reads return the same object, and
                                    // infos that a caller already holds stay part of it.
                                    if (const Value* kept = doc->bag().find(kFontInfosKey);
                                        kept != nullptr && kept->kind == Value::Kind::kObject) {
                                        infos = std::static_pointer_cast<FontInfos>(kept->object);
                                    } else {
                                        infos = std::make_shared<FontInfos>();
                                        doc->bag().set(kFontInfosKey, Value::of_object(infos));
                                    }
                                    // The list is brought up to date only here. Count, GetByName,
                                    // Contains and indexing on a collection already held do not
                                    // look at the runs, so a font used since then appears after
                                    // the document's FontInfos is read again.
                                    infos->refresh(*doc);
                                    return handle_result(infos);
                                }};

std::shared_ptr<FontInfos> self_infos(const Call& call) { return self_model<FontInfos>(call); }

const Impls infos_count{{"FontInfoCollection::get_Count"}, [](const Call& call) {
                            auto infos = self_infos(call);
                            return infos ? int_result(static_cast<int32_t>(infos->fonts.size())) : neutral(call);
                        }};

const Impls infos_by_name{{"FontInfoCollection::call_000_GetByName"}, [](const Call& call) {
                              auto infos = self_infos(call);
                              return infos ? handle_result(infos->find(text_of(call[0].str))) : neutral(call);
                          }};

const Impls infos_contains{{"FontInfoCollection::call_000_Contains"}, [](const Call& call) {
                               auto infos = self_infos(call);
                               // Without a collection the answer is 0, the same as for an unknown
                               // font, instead of the neutral result its neighbours give.
                               return int_result(infos && infos->find(text_of(call[0].str)) ? 1 : 0);
                           }};

const Impls infos_item{{"FontInfoCollection::btp_SqGetItem"}, [](const Call& call) {
                           auto infos = self_infos(call);
                           if (!infos) {
                               // Here the result is built by hand as the integer -1 instead of
                               // coming from neutral(call), which keeps a failed lookup distinct
                               // from a plain 0.
                               Result r;
                               r.kind = ResultKind::kI32;
                               r.i32 = -1;
                               return r;
                           }
                           return item_result(infos->fonts, call[0].i32);
                       }};

}  // namespace

}  // namespace standin::interop::model
