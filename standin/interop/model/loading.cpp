// Loading with load options: LoadOptions and its format options,
// LanguagePreferences, the loading-callback arguments, and the loader that
// every Document constructor from a file or a stream calls, with its load
// options or without any.
//
// The loader reads the stand-in's plain text (document.cpp) and honours:
//   LoadFormat    AUTO and TEXT load; any other format raises
//                 System.NotSupportedException.
//   Encoding      the name of the bytes' encoding: utf-8 (also when unset),
//                 utf-16 / utf-16le / unicode, utf-16be, iso-8859-1 /
//                 latin-1 / latin1, us-ascii / ascii (case ignored); another
//                 name raises System.ArgumentException.
//   Password      see "%%password" below.
//   TxtLoadOptions' LeadingSpacesOptions (CONVERT_TO_INDENT and TRIM drop a
//                 line's leading blanks, PRESERVE keeps them) and
//                 TrailingSpacesOptions (TRIM drops its trailing blanks,
//                 PRESERVE keeps them); other options keep both.
//   ProgressCallback           IDocumentLoadingCallback.notify (entry 40)
//                              after each line, estimated_progress rising to 1.
//   ResourceLoadingCallback    IResourceLoadingCallback.resource_loading
//                              (entry 41) once per resource line.
//   WarningCallback            IWarningCallback.warning (entry 18) once per
//                              warning line.
// Every other option is kept by the options object and otherwise neutral.
//
// Lines of the stand-in text that the loader reads as instructions (after
// decoding; each is consumed, never a paragraph):
//   %%password <password>       as the first line: the text is protected; it
//                               opens only with exactly that password, else
//                               Ardvel.Inkmere.IncorrectPasswordException.
//   %%resource <type> <uri>     an external resource; <type> is image, font,
//                               css or document. Uri is <uri> resolved against
//                               BaseUri when it is relative; OriginalUri is
//                               <uri>. Nothing is fetched: the action SKIP
//                               leaves nothing; USER_PROVIDED with bytes given
//                               through set_data inserts them (a document's
//                               bytes as UTF-8 lines, one paragraph each, any
//                               other type one paragraph "[<type> <uri>: <n>
//                               bytes]"); otherwise the placeholder paragraph
//                               "[<type> <uri>]" stands in its place, <uri>
//                               being the Uri as the callback left it.
//   %%warning <text>            a load warning: UNEXPECTED_CONTENT from the
//                               TEXT source with <text> as its description.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "inkmere/contract/dispatch.h"
#include "model/callbacks.h"
#include "model/sources.h"
#include "../lent_access.h"

namespace standin::interop::model {

namespace {

constexpr const char* kLanguagePreferencesName = "Ardvel.Inkmere.Loading.LanguagePreferences";
constexpr const char* kTxtLoadOptionsName = "Ardvel.Inkmere.Loading.TxtLoadOptions";
constexpr const char* kResourceLoadingArgsName = "Ardvel.Inkmere.Loading.ResourceLoadingArgs";
constexpr const char* kDocumentLoadingArgsName = "Ardvel.Inkmere.Loading.DocumentLoadingArgs";
constexpr const char* kCallbackFailed = "System.InvalidOperationException";

constexpr int32_t kLoadFormatAuto = 0, kLoadFormatText = 62;
constexpr int32_t kLeadingPreserve = 2, kTrailingPreserve = 1;
constexpr int32_t kActionSkip = 1, kActionUserProvided = 2;
constexpr int32_t kWarningUnexpectedContent = 16777216, kWarningSourceText = 11;

struct Named {
    int32_t value;
    const char* name;
};
constexpr Named kLoadFormats[] = {
    {0, "AUTO"},     {8, "MS_WORKS"}, {10, "DOC"},  {11, "DOT"},  {12, "DOC_PRE_WORD60"}, {20, "DOCX"},
    {21, "DOCM"},    {22, "DOTX"},    {23, "DOTM"}, {24, "FLAT_OPC"}, {25, "FLAT_OPC_MACRO_ENABLED"},
    {26, "FLAT_OPC_TEMPLATE"}, {27, "FLAT_OPC_TEMPLATE_MACRO_ENABLED"}, {30, "RTF"}, {31, "WORD_ML"},
    {50, "HTML"},    {51, "MHTML"},   {52, "MOBI"}, {53, "CHM"},  {54, "AZW3"}, {55, "EPUB"}, {60, "ODT"},
    {61, "OTT"},     {62, "TEXT"},    {63, "MARKDOWN"}, {64, "PDF"}, {65, "XML"}, {255, "UNKNOWN"},
};
constexpr const char* kResourceTypes[] = {"image", "font", "css", "document"};

// ---- the objects -----------------------------------------------------------------------

class LanguagePreferencesObject : public ModelObject {
public:
    LanguagePreferencesObject() : ModelObject(kLanguagePreferencesName) {}
    std::vector<int32_t> editing_languages;
};

class ResourceArgs : public ModelObject {
public:
    ResourceArgs() : ModelObject(kResourceLoadingArgsName) {}
    std::optional<std::vector<uint8_t>> data;  // copied: the view is only lent for the call
};

// (password) and (load_format, password, base_uri) of LoadOptions and HtmlLoadOptions.
const Impls options_with_password{
    {"LoadOptions::ctor_001_LoadOptions", "HtmlLoadOptions::ctor_001_HtmlLoadOptions"}, [](const Call& call) {
        auto options = std::make_shared<ModelObject>(call.member.owner->net_name);
        options->bag().set("Password", Value::of_arg(call[0]));
        return handle_result(std::move(options));
    }};

const Impls options_with_format{
    {"LoadOptions::ctor_002_LoadOptions", "HtmlLoadOptions::ctor_002_HtmlLoadOptions"}, [](const Call& call) {
        auto options = std::make_shared<ModelObject>(call.member.owner->net_name);
        options->bag().set("LoadFormat", Value::of_arg(call[0]));
        options->bag().set("Password", Value::of_arg(call[1]));
        options->bag().set("BaseUri", Value::of_arg(call[2]));
        return handle_result(std::move(options));
    }};

// One LanguagePreferences per options object, made on the first read.
const Impls language_preferences{{"LoadOptions::get_LanguagePreferences"}, [](const Call& call) {
    auto options = self_model<ModelObject>(call);
    if (!options) return neutral(call);
    if (const Value* kept = options->bag().find("LanguagePreferences"); kept != nullptr && kept->object)
        return handle_result(kept->object);
    ObjectPtr preferences = std::make_shared<LanguagePreferencesObject>();
    options->bag().set("LanguagePreferences", Value::of_object(preferences));
    return handle_result(std::move(preferences));
}};

const Impls new_language_preferences{{"LanguagePreferences::ctor_000_LanguagePreferences"}, [](const Call&) {
    return handle_result(std::make_shared<LanguagePreferencesObject>());
}};

const Impls add_editing_language{{"LanguagePreferences::call_000_AddEditingLanguage"}, [](const Call& call) {
    if (auto preferences = self_model<LanguagePreferencesObject>(call))
        preferences->editing_languages.push_back(call[0].i32);
    return void_result();
}};

// GenericCallbacks entries of EditingLanguage items: a lent list, a lent sequence.
constexpr int kLanguageListItem = 6, kLanguageSequenceItem = 27;
using ListItemFn = int32_t (*)(PyObject*, int32_t, void*);
using SequenceItemFn = int32_t (*)(PyObject*, int32_t, PyObject**, void*);

// The languages of a lent list or sequence; a bound array has none the
// model knows. An item that is no EditingLanguage leaves its error pending.
const Impls add_editing_languages{{"LanguagePreferences::call_000_AddEditingLanguages"}, [](const Call& call) {
    auto preferences = self_model<LanguagePreferencesObject>(call);
    const ObjectRef* ref = call[0].ref;
    if (!preferences || ref == nullptr || ref->value == nullptr) return void_result();  // null adds nothing
    if (ref->kind != c::kRefLentObject && ref->kind != 3) return void_result();
    const bool list = ref->kind == c::kRefLentObject;
    void* entry = element_accessor<void*>(list ? kLanguageListItem : kLanguageSequenceItem);
    if (entry == nullptr) return void_result();
    auto* object = static_cast<PyObject*>(ref->value);
    std::vector<int32_t> read;
    for (int32_t i = 0;; ++i) {
        int32_t value = 0;
        PyObject* slot = nullptr;
        const int32_t code = list ? reinterpret_cast<ListItemFn>(entry)(object, i, &value)
                                  : reinterpret_cast<SequenceItemFn>(entry)(object, i, &slot, &value);
        if (slot != nullptr) release(slot);
        if (code == -2) {
            clear_pending_error();
            break;
        }
        if (code != 0) return void_result();  // its Python error is pending; nothing is added
        read.push_back(value);
    }
    preferences->editing_languages.insert(preferences->editing_languages.end(), read.begin(), read.end());
    return void_result();
}};

const Impls set_data{{"ResourceLoadingArgs::call_000_SetData"}, [](const Call& call) {
    auto args = self_model<ResourceArgs>(call);
    if (!args) return void_result();
    const c::BytesView* view = call[0].bytes;
    if (view == nullptr || view->data == nullptr) {
        args->data.reset();
    } else {
        args->data.emplace(view->data, view->data + view->length);
    }
    return void_result();
}};

// ---- decoding ------------------------------------------------------------------------------

std::string lower(std::u16string_view text) {
    std::string out;
    for (char16_t ch : text) out += static_cast<char>(ch >= u'A' && ch <= u'Z' ? ch - u'A' + u'a' : ch < 128 ? ch : '?');
    return out;
}

bool decode(std::string_view bytes, const Value* encoding, std::u16string& out) {
    const std::string name = encoding != nullptr && encoding->kind == Value::Kind::kText ? lower(encoding->text) : "";
    if (name.empty() || name == "utf-8" || name == "utf8") {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        out = utf16_of_utf8(bytes);
        return true;
    }
    if (name == "utf-16" || name == "utf-16le" || name == "unicode" || name == "utf-16be") {
        const bool big = name == "utf-16be";
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            out += static_cast<char16_t>(big ? (a << 8) | b : (b << 8) | a);
        }
        if (!out.empty() && out[0] == u'\uFEFF') out.erase(0, 1);
        return true;
    }
    const bool latin = name == "iso-8859-1" || name == "latin-1" || name == "latin1";
    if (latin || name == "us-ascii" || name == "ascii") {
        for (char ch : bytes) {
            const auto byte = static_cast<unsigned char>(ch);
            out += static_cast<char16_t>(latin || byte < 128 ? byte : u'?');
        }
        return true;
    }
    raise("System.ArgumentException", u"'" + encoding->text +
                                          u"' is not a supported encoding name. For information on defining a "
                                          u"custom encoding, see the documentation for the Encoding.RegisterProvider "
                                          u"method. (Parameter 'name')");
    return false;
}

// ---- the loader ------------------------------------------------------------------------------

bool starts_with(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool is_blank(char16_t ch) { return ch == u' ' || ch == u'\t'; }

struct Line {
    std::u16string text;
    char16_t end;  // u'\n', u'\f', or 0 for the last line
};

std::vector<Line> lines_of(const std::u16string& text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        if (ch != u'\r' && ch != u'\n' && ch != u'\f') continue;
        lines.push_back({text.substr(start, i - start), ch == u'\f' ? u'\f' : u'\n'});
        if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    lines.push_back({text.substr(start), 0});
    return lines;
}

// The Python implementation of a callback option, held for the whole load:
// a callback may replace the options' own one meanwhile.
PyRef python_callback(PropertyBag* bag, std::string_view name) {
    const Value* v = bag != nullptr ? bag->find(name) : nullptr;
    return v != nullptr && v->kind == Value::Kind::kPython ? v->python : PyRef();
}

bool fail_callback(int32_t done) {
    if (done == 0 && !raise_pending_python_error(kCallbackFailed)) raise_exception(kCallbackFailed, "The callback failed.");
    return false;
}

// Entry 41: the action the implementation chose, written to `action`.
bool ask_resource(PyObject* impl, const std::shared_ptr<ResourceArgs>& args, int32_t& action) {
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[c::kDispatchResourceLoading] == nullptr) {
        raise_exception(kCallbackFailed, "the callback table is not registered");
        return false;
    }
    NetHandle handle = new_handle(args);
    if (handle == nullptr) {
        raise_out_of_memory();
        return false;
    }
    count_dispatch(c::kDispatchResourceLoading);
    auto dispatcher = reinterpret_cast<c::DispatchHandleToInt32Fn>(table->entries[c::kDispatchResourceLoading]);
    c::DispatchOut<2> out{};
    const int32_t done = dispatcher(impl, handle, &action, &out);  // takes the handle over
    for (PyObject* slot : out.slots) release(slot);
    return done == 1 || fail_callback(done);
}

struct Loader {
    PropertyBag* options;
    bool trim_leading = false, trim_trailing = false;
    std::u16string base_uri;
    PyRef progress;
    PyRef resources;
    Value warnings;
    std::u16string out;    // the document's text
    char16_t pending = 0;  // the end of the last paragraph, written before the next one

    void add_paragraph(std::u16string_view text, char16_t end) {
        if (pending != 0) out += pending;
        out += text;
        pending = end;
    }

    std::u16string resolved(const std::u16string& uri) const {
        if (base_uri.empty() || uri.find(u"://") != std::u16string::npos || starts_with(uri, u"/")) return uri;
        return base_uri + (base_uri.back() == u'/' ? u"" : u"/") + uri;
    }

    bool resource(int32_t type, const std::u16string& uri, char16_t end) {
        auto args = std::make_shared<ResourceArgs>();
        args->bag().set("ResourceType", Value::of_int(type));
        args->bag().set("Uri", Value::of_text(resolved(uri)));
        args->bag().set("OriginalUri", Value::of_text(uri));
        int32_t action = 0;
        if (resources && !ask_resource(resources.get(), args, action)) return false;
        if (action == kActionSkip) return true;
        const std::u16string name = utf16_of_ascii(kResourceTypes[type]) + u" " + args->bag().get("Uri").text;
        if (action == kActionUserProvided && args->data) {
            const std::vector<uint8_t>& data = *args->data;
            if (type == 3) {
                const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
                const std::vector<Line> inserted = lines_of(utf16_of_utf8(bytes));
                for (std::size_t i = 0; i < inserted.size(); ++i)
                    add_paragraph(inserted[i].text, i + 1 == inserted.size() ? end : u'\n');
                return true;
            }
            add_paragraph(u"[" + name + u": " + utf16_of_ascii(std::to_string(data.size())) + u" bytes]", end);
            return true;
        }
        add_paragraph(u"[" + name + u"]", end);
        return true;
    }

    bool warning(std::u16string description) {
        if (warnings.kind != Value::Kind::kPython && warnings.kind != Value::Kind::kObject) return true;
        ObjectPtr info = new_warning_info(kWarningUnexpectedContent, kWarningSourceText, std::move(description));
        if (warnings.kind == Value::Kind::kPython) return dispatch(c::kDispatchWarning, warnings.python.get(), info);
        if (auto list = std::dynamic_pointer_cast<WarningList>(warnings.object)) list->items.push_back(std::move(info));
        return true;
    }

    bool notify(double progress_value) {
        if (!progress) return true;
        auto args = std::make_shared<ModelObject>(kDocumentLoadingArgsName);
        args->bag().set("EstimatedProgress", Value::of_real(progress_value));
        return dispatch(c::kDispatchDocumentLoading, progress.get(), args);
    }

    bool line(const Line& line) {
        const std::u16string& text = line.text;
        if (starts_with(text, u"%%resource ")) {
            const std::u16string rest = text.substr(11);
            const std::size_t blank = rest.find(u' ');
            const std::string type = lower(rest.substr(0, blank));
            for (int32_t t = 0; t < 4 && blank != std::u16string::npos; ++t) {
                if (type == kResourceTypes[t]) return resource(t, rest.substr(blank + 1), line.end);
            }
        }
        if (starts_with(text, u"%%warning ")) return warning(text.substr(10));
        std::size_t first = 0, last = text.size();
        if (trim_leading) {
            while (first < last && is_blank(text[first])) ++first;
        }
        if (trim_trailing) {
            while (last > first && is_blank(text[last - 1])) --last;
        }
        add_paragraph(std::u16string_view(text).substr(first, last - first), line.end);
        return true;
    }
};

}  // namespace

DocumentPtr load_text(std::string_view bytes, const Arg& options_arg) {
    ObjectPtr options_object;
    if (!arg_object(options_arg, options_object)) return nullptr;
    PropertyBag* options = options_object ? properties_of(options_object) : nullptr;
    Loader loader{options};
    const int32_t format = options != nullptr ? static_cast<int32_t>(options->get("LoadFormat").as_int()) : 0;
    if (format != kLoadFormatAuto && format != kLoadFormatText) {
        std::string name = std::to_string(format);
        for (const Named& f : kLoadFormats) {
            if (f.value == format) name = f.name;
        }
        raise("System.NotSupportedException",
              "The stand-in document model loads plain text only (LoadFormat.TEXT); " + name + " is not supported.");
        return nullptr;
    }
    std::u16string text;
    if (!decode(bytes, options != nullptr ? options->find("Encoding") : nullptr, text)) return nullptr;
    std::vector<Line> lines = lines_of(text);
    if (starts_with(lines.front().text, u"%%password ")) {
        const Value password = options != nullptr ? options->get("Password") : Value();
        if (password.kind != Value::Kind::kText || password.text != lines.front().text.substr(11)) {
            raise("Ardvel.Inkmere.IncorrectPasswordException", "The document password is incorrect.");
            return nullptr;
        }
        lines.erase(lines.begin());
        if (lines.empty()) lines.push_back({u"", 0});
    }
    if (options_object && options_object->type_name() == kTxtLoadOptionsName) {
        loader.trim_leading = options->get("LeadingSpacesOptions").as_int() != kLeadingPreserve;
        loader.trim_trailing = options->get("TrailingSpacesOptions").as_int() != kTrailingPreserve;
    }
    if (options != nullptr) {
        loader.base_uri = options->get("BaseUri").text;
        loader.progress = python_callback(options, "ProgressCallback");
        loader.resources = python_callback(options, "ResourceLoadingCallback");
        loader.warnings = options->get("WarningCallback");
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!loader.line(lines[i])) return nullptr;
        if (!loader.notify(static_cast<double>(i + 1) / static_cast<double>(lines.size()))) return nullptr;
    }
    return document_of_utf16(loader.out);
}

}  // namespace standin::interop::model

// Control surface (tests and bench/, through ctypes.PyDLL):
//   int32_t standin_call_resource_loading(PyObject* impl, int32_t with_args, int32_t type,
//                                         const char* uri, int32_t* action)
//          calls entry 41 on impl with a new ResourceLoadingArgs of that type and
//          URI (UTF-8; also the original URI), or a null handle when with_args is
//          0; the action in *action. Returns the dispatcher's status (1 done, 0
//          with the Python error left pending, -1 with a .NET exception).
//   int32_t standin_call_document_loading(PyObject* impl, int32_t with_args, double progress)
//          calls entry 40 the same way with a new DocumentLoadingArgs.
//   int64_t standin_time_resource_loading(PyObject* impl, int64_t calls, int32_t dispatch)
//          nanoseconds that `calls` calls of entry 41 take, each with a new handle
//          to one ResourceLoadingArgs and its out-record released; -1 when a call
//          failed (its error left as the dispatcher left it). With dispatch 0 the
//          loop only makes and frees the handles: the .NET side's own share.

#include "model/dispatch_timing.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace standin::interop;
using namespace standin::interop::model;

c::DispatchHandleToInt32Fn resource_dispatcher() noexcept {
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[c::kDispatchResourceLoading] == nullptr) {
        raise_exception("System.InvalidOperationException", "the callback table is not registered");
        return nullptr;
    }
    return reinterpret_cast<c::DispatchHandleToInt32Fn>(table->entries[c::kDispatchResourceLoading]);
}

std::shared_ptr<ResourceArgs> new_resource_args(int32_t type, const char* uri) {
    auto args = std::make_shared<ResourceArgs>();
    const std::u16string text = uri != nullptr ? utf16_of_utf8(uri) : u"";
    args->bag().set("ResourceType", Value::of_int(type));
    args->bag().set("Uri", Value::of_text(text));
    args->bag().set("OriginalUri", Value::of_text(text));
    return args;
}

}  // namespace

STANDIN_EXPORT int32_t standin_call_resource_loading(PyObject* impl, int32_t with_args, int32_t type, const char* uri,
                                                     int32_t* action) {
    int32_t value = 0;
    if (action != nullptr) *action = 0;
    auto dispatcher = resource_dispatcher();
    if (dispatcher == nullptr) return -1;
    NetHandle handle = nullptr;
    try {
        if (with_args != 0 && (handle = new_handle(new_resource_args(type, uri))) == nullptr) throw std::bad_alloc();
    } catch (...) {
        raise_out_of_memory();
        return -1;
    }
    count_dispatch(c::kDispatchResourceLoading);
    c::DispatchOut<2> out{};
    const int32_t done = dispatcher(impl, handle, &value, &out);
    for (PyObject* slot : out.slots) release(slot);
    if (action != nullptr) *action = value;
    return done;
}

STANDIN_EXPORT int32_t standin_call_document_loading(PyObject* impl, int32_t with_args, double progress) {
    try {
        ObjectPtr args;
        if (with_args != 0) {
            auto made = std::make_shared<ModelObject>(kDocumentLoadingArgsName);
            made->bag().set("EstimatedProgress", Value::of_real(progress));
            args = std::move(made);
        }
        return call_dispatcher(c::kDispatchDocumentLoading, impl, args);
    } catch (...) {
        raise_out_of_memory();
        return -1;
    }
}

STANDIN_EXPORT int64_t standin_time_resource_loading(PyObject* impl, int64_t calls, int32_t dispatch) {
    auto dispatcher = resource_dispatcher();
    if (dispatcher == nullptr) return -1;
    std::shared_ptr<ResourceArgs> args;
    try {
        args = new_resource_args(0, "image.png");
    } catch (...) {
        raise_out_of_memory();
        return -1;
    }
    return time_dispatches(args, calls, dispatch, [&](NetHandle handle) {
        c::DispatchOut<2> out{};
        int32_t action = 0;
        const int32_t done = dispatcher(impl, handle, &action, &out);
        for (PyObject* slot : out.slots) release(slot);
        return done;
    });
}
