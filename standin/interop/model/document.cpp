// Document: construction, plain-text loading and saving through file names
// and streams, the warning callback during a save, sections, import and
// append.
//
// Plain text: UTF-8 without byte-order mark (one is skipped when loading);
// one paragraph per line, "\r\n", "\n" and "\r" all ending a line; a form
// feed ends a section. Saving writes the paragraphs of a section joined by
// "\r\n" and the sections joined by a form feed, so that loading what was
// saved gives the same paragraphs back.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "inkmere/contract/interop_classes.h"
#include "inkmere/contract/static_callbacks.h"
#include "model/callbacks.h"
#include "model/copies.h"
#include "model/nodes.h"
#include "model/saving_flow.h"
#include "model/saving_pages.h"
#include "model/sources.h"
#include "standin_clr.h"

// The assembly's own resolver (registry.cpp): the stream members by name.
extern "C" int32_t standin_assembly_resolve(const char* class_name, const char* member, void** entry);

namespace standin::interop::model {

namespace {

// Moves documents between memory and files or streams. Loading reads the whole source into a byte
// string, hands it to the text loader and wraps the resulting document in a handle. Saving first
// settles the format from the call, the options or the file name, then lets prepare() run the
// callbacks and build the main output in memory, and only then writes it, so a refused save leaves
// the target as it was. Failures are raised where they occur and passed up as false, null or a
// neutral result, so callers return at once without raising again.
constexpr int32_t kSaveFormatText = 70;
constexpr int32_t kSaveFormatDocx = 20;
constexpr int32_t kWarningMinorFormattingLoss = 65536;
constexpr int32_t kWarningSourceText = 11;
constexpr const char* kSaveOutputName = "Ardvel.Inkmere.Saving.SaveOutputParameters";
constexpr const char* kTxtSaveOptionsName = "Ardvel.Inkmere.Saving.TxtSaveOptions";

// ---- formats -------------------------------------------------------------------------------

// The format a file name asks for; the library's default for the others.
int32_t format_of_file_name(const std::string& path) {
    struct Extension {
        const char* extension;
        int32_t format;
    };
    static constexpr Extension kExtensions[] = {
        {".txt", 70},  {".doc", 10},  {".dot", 11},  {".docx", 20},  {".docm", 21}, {".dotx", 22},  {".dotm", 23},
        {".rtf", 30},  {".xml", 31},  {".pdf", 40},  {".xps", 41},   {".svg", 44},  {".ps", 47},    {".pcl", 48},
        {".html", 50}, {".htm", 50},  {".mht", 51},  {".mhtml", 51}, {".epub", 52}, {".azw3", 53},  {".mobi", 54},
        {".odt", 60},  {".ott", 61},  {".md", 73},   {".xlsx", 80},  {".tif", 100}, {".tiff", 100}, {".png", 101},
        {".bmp", 102}, {".emf", 103}, {".jpg", 104}, {".jpeg", 104}, {".gif", 105}, {".eps", 106},  {".webp", 107},
    };
    // Searching for the slash as well keeps a dot in a directory name from counting: "a.b/file"
    // stops at the slash and gets the default.
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return kSaveFormatDocx;
    std::string extension = path.substr(dot);
    // Lowers ASCII letters only, independent of the locale, so "x.TXT" matches ".txt" and gives
    // 70.
    for (char& ch : extension) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    for (const auto& e : kExtensions) {
        if (extension == e.extension) return e.format;
    }
    // An unknown extension is no error: "x.gz" is saved in the default format, 20.
    return kSaveFormatDocx;
}

// The format save options ask for: their SaveFormat when one was set, TEXT
// for TxtSaveOptions; -1 (with the exception raised) for any other options.
int32_t format_of_options(const ObjectPtr& options) {
    // The options must not be null, since their type name is read below. A SaveFormat that was set
    // wins over the type, so TxtSaveOptions can carry another format.
    if (PropertyBag* bag = properties_of(options)) {
        const Value* format = bag->find("SaveFormat");
        if (format != nullptr && format->kind == Value::Kind::kInt) return static_cast<int32_t>(format->integer);
    }
    if (options->type_name() == kTxtSaveOptionsName) return kSaveFormatText;
    raise("System.NotSupportedException",
          "The stand-in document model knows no save format of " + options->type_name() + ".");
    return -1;
}

// ---- text ----------------------------------------------------------------------------------

}  // namespace

// Builds the tree in one pass over the text. "a\r\nb\fc" gives a first section with the paragraphs
// "a" and "b" and a second one with "c".
DocumentPtr document_of_utf16(const std::u16string& text) {
    auto doc = DocumentNode::create_empty();
    std::shared_ptr<Body> body;
    std::size_t start = 0;
    auto add_paragraph = [&](std::size_t end) {
        // The section and its body are made when their first paragraph arrives, which is right
        // after the start of the text or a form feed.
        if (!body) {
            auto section = std::make_shared<Section>(doc);
            body = std::make_shared<Body>(doc);
            insert_child(doc, section, nullptr);
            insert_child(section, body, nullptr);
        }
        auto paragraph = std::make_shared<Paragraph>(doc);
        // An empty line becomes a paragraph without a run. The range runs from start up to, not
        // including, the character that ended the line.
        if (end > start) insert_child(paragraph, std::make_shared<Run>(doc, text.substr(start, end - start)), nullptr);
        insert_child(body, paragraph, nullptr);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        if (ch != u'\r' && ch != u'\n' && ch != u'\f') continue;
        add_paragraph(i);
        // Skips the second half of "\r\n", which would otherwise add an empty paragraph. The
        // reverse order "\n\r" still counts as two line ends.
        if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        // Dropping the body makes the next paragraph open a new section.
        if (ch == u'\f') body = nullptr;
        start = i + 1;
    }
    // The text after the last line end is a paragraph even when empty: "a\n" gives two paragraphs,
    // and empty text gives one section with one empty paragraph.
    add_paragraph(text.size());
    return doc;
}

namespace {

// The file name as given, not as the file system got it.
std::u16string quoted_path(const c::PyStrView* name) { return u"'" + text_of(name) + u"'"; }

// Maps an errno value to the .NET exception that a file operation would raise. The caller passes
// the number in, because errno itself may have changed by now.
void raise_file_error(int error, const c::PyStrView* name) {
    // Building the message allocates; a failure there is reported as out of memory instead of
    // leaving this function as a C++ exception.
    try {
        switch (error) {
            case ENOENT:
                raise("System.IO.FileNotFoundException", u"Could not find file " + quoted_path(name) + u".");
                break;
            case ENOTDIR:
                raise("System.IO.DirectoryNotFoundException",
                      u"Could not find a part of the path " + quoted_path(name) + u".");
                break;
            case EACCES:
            case EISDIR:
            case EPERM:
                raise("System.UnauthorizedAccessException",
                      u"Access to the path " + quoted_path(name) + u" is denied.");
                break;
            default:
                raise("System.IO.IOException", utf16_of_utf8(std::strerror(error)) + u": " + quoted_path(name));
                break;
        }
    } catch (...) {
        raise_out_of_memory();
    }
}

bool check_file_name(const c::PyStrView* name) {
    // The null test must come first, since the checks below read through the pointer.
    if (is_null(name)) {
        raise_null_argument("fileName");
        return false;
    }
    if (name->length == 0) {
        raise_argument("The value cannot be an empty string. (Parameter 'fileName')");
        return false;
    }
    // The file system would take the name as far as its first NUL: another file.
    for (int32_t i = 0; i < name->length; ++i) {
        if (code_point_at(*name, i) == 0) {
            raise_argument("Null character in path. (Parameter 'path')");
            return false;
        }
    }
    return true;
}

// Appends to out without clearing it, so callers pass an empty string. On failure out may hold the
// part read so far.
bool read_file(const c::PyStrView* name, std::string& out) {
    if (!check_file_name(name)) return false;
    const std::string path = path_of(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        raise_file_error(errno == EISDIR ? EACCES : errno, name);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Zero bytes mark the end of the file; a short read does not, so the loop goes on after
        // one.
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any byte came; trying again loses nothing.
            if (errno == EINTR) continue;
            // Kept before close(), which may set errno itself.
            const int error = errno;
            ::close(fd);
            raise_file_error(error == EISDIR ? EACCES : error, name);
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// Opening cuts an existing file to nothing, so the data must be complete before this is called.
bool write_file(const c::PyStrView* name, const std::string& data) {
    if (!check_file_name(name)) return false;
    const std::string path = path_of(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        // The open creates a missing file, so ENOENT here means that a directory on the path is
        // missing; it is reported like ENOTDIR.
        raise_file_error(errno == ENOENT ? ENOTDIR : errno, name);
        return false;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        // write() may take fewer bytes than offered, so the loop continues from where it stopped.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            raise_file_error(error, name);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result decides too.
    if (::close(fd) != 0) {
        raise_file_error(errno, name);
        return false;
    }
    return true;
}

// ---- streams ---------------------------------------------------------------------------------
// A .NET stream (kind 0) is used through the members of the interop stream
// class, a Python file object (kind 2) through the file-object callbacks.

template <typename Fn>
Fn stream_member(const char* name) {
    // Looks the member up by name in the assembly's own resolver; null when it is not found, which
    // callers must test. Fn must match the member's real signature, as the cast checks nothing.
    void* entry = nullptr;
    if (standin_assembly_resolve(c::kSiApiStreamClass, name, &entry) != kResolveFound) return nullptr;
    return reinterpret_cast<Fn>(entry);
}

template <typename Fn>
Fn file_entry(int entry) {
    // Null when the callback table, or its part for file objects, has not been registered; the
    // test must precede the lookup in the table.
    const auto* table = callbacks().static_callbacks;
    if (table == nullptr || table->sub_tables[c::kFileObjects] == nullptr) return nullptr;
    return c::static_entry<Fn>(table, c::kFileObjects, entry);
}

// Returns false so that callers can raise and leave in one statement.
bool no_callbacks() {
    raise_exception("System.InvalidOperationException", "the callback table is not registered");
    return false;
}

// The stream a reference gives: a .NET stream handle, or a Python file object.
struct StreamArg {
    // After stream_of() succeeds exactly one of handle and file is set, and the readers and
    // writers choose their path by testing file.
    NetHandle handle = nullptr;
    PyObject* file = nullptr;
    PyRef owned;  // a file object whose reference came with it
};

// Sorts out what the argument refers to and fills out; false means that an exception was raised.
bool stream_of(const Arg& arg, StreamArg& out) {
    const ObjectRef* ref = arg.kind == ArgKind::kRef ? arg.ref : nullptr;
    if (ref == nullptr || ref->value == nullptr) {
        raise_null_argument("stream");
        return false;
    }
    if (ref->kind == c::kRefLentObject || ref->kind == c::kRefOwnedObject) {
        out.file = static_cast<PyObject*>(ref->value);
        // Adopting takes over the reference that came with the argument, so it is released when
        // the StreamArg goes. A lent object gets no such owner, since its reference stays with the
        // caller.
        if (ref->kind == c::kRefOwnedObject) out.owned = PyRef::adopt(out.file);
        return true;
    }
    if (ref->kind != c::kRefHandle && ref->kind != c::kRefInlineSibling) {
        raise_argument("The value is not a stream. (Parameter 'stream')");
        return false;
    }
    // A handle without an object behind it is reported as disposed, before the type test below
    // uses it.
    if (!object_of(ref->value)) {
        raise_exception("System.ObjectDisposedException", "Cannot access a disposed object.");
        return false;
    }
    auto assignable = stream_member<c::BtpIsAssignableFn>("btp_IsAssignable");
    // The type test gets a plain handle reference, even where the argument came as the other
    // accepted kind.
    const ObjectRef handle_ref{c::kRefHandle, ref->value};
    if (assignable == nullptr || assignable(&handle_ref) == 0) {
        raise_argument("The value is not a stream. (Parameter 'stream')");
        return false;
    }
    out.handle = ref->value;
    return true;
}

// A file object that answers more bytes than it was given is not believed.
bool raise_count(const char* verb, int32_t count) {
    raise("System.IO.IOException", "The stream " + std::string(verb) + " " + std::to_string(count) +
                                       " bytes, more than it was given.");
    return false;
}

// Appends the rest of the stream to out, from its current position to its end, in pieces of at
// most 64 KiB.
bool read_stream(const StreamArg& stream, std::string& out) {
    uint8_t buffer[65536];
    if (stream.file != nullptr) {
        auto read = file_entry<c::FileStreamReadFn>(c::kFileRead);
        if (read == nullptr) return no_callbacks();
        for (;;) {
            const int32_t n = read(stream.file, buffer, static_cast<int32_t>(sizeof buffer));
            if (n < 0) return false;  // the Python error stays pending
            if (n == 0) return true;
            // Checked before the append, which would otherwise read past the end of the buffer.
            if (n > static_cast<int32_t>(sizeof buffer)) return raise_count("read", n);
            out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
        }
    }
    auto read = stream_member<c::StreamReadFn>("Read");
    if (read == nullptr) return no_callbacks();
    for (;;) {
        const int32_t n = read(stream.handle, buffer, static_cast<int32_t>(sizeof buffer));
        if (n <= 0) return true;  // a failing stream has raised already
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }
}

// Writes the data and then flushes. A Python file object may take part of a piece, so its path
// loops over what is left.
bool write_stream(const StreamArg& stream, const std::string& data) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    if (stream.file != nullptr) {
        auto write = file_entry<c::FileStreamWriteFn>(c::kFileWrite);
        auto flush = file_entry<c::FileStreamFlushFn>(c::kFileFlush);
        // Both entries are looked up before the first byte goes out, so a missing flush cannot
        // leave a half-written stream.
        if (write == nullptr || flush == nullptr) return no_callbacks();
        std::size_t done = 0;
        while (done < data.size()) {
            // At most 1 MiB at a time, which also keeps the count within int32_t: 2.5 MiB go out
            // as 1, 1 and 0.5 MiB if each piece is taken whole.
            const auto chunk = static_cast<int32_t>(std::min<std::size_t>(data.size() - done, 1 << 20));
            const int32_t n = write(stream.file, bytes + done, chunk);
            if (n < 0) return false;  // the Python error stays pending
            // Without this a stream that takes nothing would keep the loop running forever.
            if (n == 0) {
                raise("System.IO.IOException", "The stream accepted no more bytes.");
                return false;
            }
            // A larger count would move done past the end of the data.
            if (n > chunk) return raise_count("wrote", n);
            done += static_cast<std::size_t>(n);
        }
        return flush(stream.file) >= 0;
    }
    auto write = stream_member<c::StreamWriteFn>("Write");
    auto flush = stream_member<c::StreamActionFn>("Flush");
    if (write == nullptr || flush == nullptr) return no_callbacks();
    if (!data.empty()) write(stream.handle, bytes, static_cast<int32_t>(data.size()));
    flush(stream.handle);
    return true;
}

// ---- loading -------------------------------------------------------------------------------------

Result loaded(DocumentPtr doc, const c::PyStrView* name) {
    // The name is recorded as the caller gave it, not as a resolved path. Documents from streams
    // come with a null name and get no such property.
    if (name != nullptr) doc->bag().set("OriginalFileName", Value::of_text(text_of(name)));
    return handle_result(std::move(doc));
}

const Impls new_document{{"Document::ctor_000_Document"},
                         [](const Call&) { return handle_result(DocumentNode::create()); }};

// Through the loader of model/loading.cpp, with the load options of the
// call (its second argument) or without any.
const Arg kNoOptions{ArgKind::kHandle, {.handle = nullptr}};

// The second overload differs only in passing load options. A read or load failure gives the
// neutral result, with nothing raised here in addition.
const Impls document_from_file{{"Document::ctor_001_Document", "Document::ctor_002_Document"}, [](const Call& call) {
                                   std::string data;
                                   if (!read_file(call[0].str, data)) return neutral(call);
                                   DocumentPtr doc = load_text(data, call.count > 1 ? call[1] : kNoOptions);
                                   return doc ? loaded(std::move(doc), call[0].str) : neutral(call);
                               }};

// The StreamArg lives until the lambda returns, so an owned file object stays referenced during
// the whole read.
const Impls document_from_stream{{"Document::ctor_003_Document", "Document::ctor_004_Document"}, [](const Call& call) {
                                     StreamArg stream;
                                     std::string data;
                                     if (!stream_of(call[0], stream) || !read_stream(stream, data))
                                         return neutral(call);
                                     DocumentPtr doc = load_text(data, call.count > 1 ? call[1] : kNoOptions);
                                     return doc ? loaded(std::move(doc), nullptr) : neutral(call);
                                 }};

// ---- saving -----------------------------------------------------------------------------------------

// When runs carry formatting that plain text drops, the warning callback
// hears of it once per save. False when the callback failed.
bool warn_of_lost_formatting(const DocumentPtr& doc) {
    // One run with formatting is enough, so the search stops at the first.
    bool lossy = false;
    for (const NodePtr& n : doc->nodes(kNodeRun, true)) {
        if (!static_cast<const Run&>(*n).formatting()->at_defaults()) {
            lossy = true;
            break;
        }
    }
    if (!lossy) return true;
    const Value* callback = doc->bag().find("WarningCallback");
    // Without a callback the loss passes silently and the save goes on.
    if (callback == nullptr) return true;
    ObjectPtr info = new_warning_info(kWarningMinorFormattingLoss, kWarningSourceText,
                                      u"The text format keeps no character formatting: it was dropped from the runs.");
    if (callback->kind == Value::Kind::kPython) {
        // Holds a reference of its own during the call, so the callable stays alive even if the
        // callback replaces the document's property.
        PyRef impl = callback->python;
        return dispatch(18, impl.get(), info);
    }
    // A callback that is a WarningList collects the warning; any other object is ignored and the
    // save goes on.
    if (auto list = std::dynamic_pointer_cast<WarningList>(callback->object)) list->items.push_back(std::move(info));
    return true;
}

Result saved(const Call& call, int32_t format) {
    // The output object takes the class name that the called member declares, with the general
    // name as fallback.
    const char* name = call.member.result_class != nullptr ? call.member.result_class->net_name : kSaveOutputName;
    auto output = std::make_shared<ModelObject>(name);
    output->bag().set("ContentType", Value::of_text(content_type_of(format)));
    return handle_result(std::move(output));
}

// The main output of the document, after the warning callback (the pages of
// a page-based format, model/saving_pages.cpp; the flow formats,
// model/saving_flow.cpp), then the progress callback; false when the format
// is refused or a callback failed.
bool prepare(const DocumentPtr& doc, int32_t format, const ObjectPtr& options, const SaveTarget& target,
             std::string& data) {
    // The order is pages, resources, progress, and the first failure ends it. A negative format
    // must not reach is_fixed_page_format(); it is refused further down.
    if (format >= 0 && is_fixed_page_format(format)) {
        return write_fixed_pages(*doc, format, options, target, data) &&
               save_fixed_resources(doc, format, options, target, data) && report_progress(doc, options);
    }
    // A negative format comes from format_of_options(), which has raised already. For text, format
    // 70, the formatting warning comes before the one for missing fonts, and a failed callback
    // stops the save before any output is built.
    if (format < 0 || (format == kSaveFormatText && !warn_of_lost_formatting(doc)) || !warn_of_missing_fonts(doc)) {
        return false;
    }
    // Progress is reported once the output is complete in data but not yet written by the caller,
    // so a failing progress callback still prevents the main output.
    return write_flow(doc, format, options, target, data) && report_progress(doc, options);
}

// save(file_name), save(file_name, save_format), save(file_name, save_options)
const Impls save_to_file{{"Document::call_000_Save", "Document::call_001_Save", "Document::call_002_Save"},
                         [](const Call& call) {
                             auto doc = self_model<DocumentNode>(call);
                             if (!doc) return neutral(call);
                             // Must come before path_of(), and before a callback runs for a save
                             // that could not succeed.
                             if (!check_file_name(call[0].str)) return neutral(call);
                             // The extension is the starting value, which an explicit format or
                             // options replace: saving "a.pdf" with format 70 writes text.
                             int32_t format = format_of_file_name(path_of(call[0].str));
                             if (call.count > 1 && call[1].kind == ArgKind::kI32) format = call[1].i32;
                             ObjectPtr options;
                             if (call.count > 1 && call[1].kind != ArgKind::kI32) {
                                 if (!arg_object(call[1], options)) return neutral(call);
                                 // Null options are allowed and leave the format of the file name
                                 // in force.
                                 if (options) format = format_of_options(options);
                             }
                             std::string data;
                             // The main file is opened only after prepare() has succeeded, so a
                             // failed callback leaves an existing file untouched. The name goes
                             // along for outputs written beside the file.
                             if (!prepare(doc, format, options, SaveTarget{call[0].str}, data) ||
                                 !write_file(call[0].str, data))
                                 return neutral(call);
                             return saved(call, format);
                         }};

// save(stream, save_format), save(stream, save_options)
const Impls save_to_stream{{"Document::call_003_Save", "Document::call_004_Save"}, [](const Call& call) {
                               auto doc = self_model<DocumentNode>(call);
                               if (!doc) return neutral(call);
                               StreamArg stream;
                               // Checked first, so an argument that is no stream is refused before
                               // the document is rendered or a callback hears of the save.
                               if (!stream_of(call[0], stream)) return neutral(call);
                               // There is no file name to go by, so null options mean this
                               // default.
                               int32_t format = kSaveFormatDocx;
                               ObjectPtr options;
                               if (call[1].kind == ArgKind::kI32) {
                                   format = call[1].i32;
                               } else {
                                   if (!arg_object(call[1], options)) return neutral(call);
                                   if (options) format = format_of_options(options);
                               }
                               std::string data;
                               // The empty SaveTarget tells the writers that there is no file name
                               // for side outputs.
                               if (!prepare(doc, format, options, SaveTarget{}, data) || !write_stream(stream, data))
                                   return neutral(call);
                               return saved(call, format);
                           }};

// ---- sections, import, append ------------------------------------------------------------------------

const Impls sections{{"Document::get_Sections"}, [](const Call& call) {
                         auto doc = self_model<DocumentNode>(call);
                         if (!doc) return neutral(call);
                         // The list object is given the document itself, not a vector of its
                         // present sections.
                         return handle_result(std::make_shared<NodeListObject>("Ardvel.Inkmere.SectionCollection", doc,
                                                                               kNodeSection, false));
                     }};

const Impls first_section{{"Document::get_FirstSection", "Document::get_LastSection"}, [](const Call& call) {
                              auto doc = self_model<DocumentNode>(call);
                              if (!doc) return neutral(call);
                              // One function serves both members and tells them apart by name. The
                              // string_view makes this a comparison of characters, not of
                              // pointers.
                              const bool last = std::string_view(call.member.name) == "get_LastSection";
                              return handle_result(last ? doc->last_node(kNodeSection, false)
                                                        : doc->first_node(kNodeSection, false));
                          }};

// Makes a copy that belongs to this document but does not insert it; placing it is left to the
// caller. The overloads share this code, which reads the first two arguments.
const Impls import_node{
    {"DocumentBase::call_000_ImportNode", "DocumentBase::call_001_ImportNode", "DocumentBase::call_002_ImportNode"},
    [](const Call& call) {
        auto doc = self_model<DocumentNode>(call);
        if (!doc) return neutral(call);
        NodePtr source;
        if (!arg_as<Node>(call[0], source, kNodeName)) return neutral(call);
        if (!source) {
            raise_null_argument("srcNode");
            return neutral(call);
        }
        // A document is the root of its own tree and cannot become a node inside another one.
        if (source->node_type() == kNodeDocument) {
            raise_argument("Cannot import a document node.");
            return neutral(call);
        }
        // A second argument other than 0 asks for a deep copy.
        return handle_result(source->clone(call[1].i32 != 0, doc));
    }};

// Copies the source's children to the end of this document through copy_children(); the source
// keeps its own nodes. An import mode passed along is not read.
const Impls append_document{{"Document::call_000_AppendDocument", "Document::call_001_AppendDocument"},
                            [](const Call& call) {
                                auto doc = self_model<DocumentNode>(call);
                                std::shared_ptr<DocumentNode> source;
                                if (!doc || !arg_as<DocumentNode>(call[0], source, kDocumentName)) return void_result();
                                if (!source) {
                                    raise_null_argument("srcDoc");
                                    return void_result();
                                }
                                // The children are listed before the first insertion, so appending
                                // a document to itself ends after its original sections.
                                copy_children(
                                    {source}, *source, doc, [](const Node&) { return "source document's section"; },
                                    [&](NodePtr copy) { return insert_child(doc, std::move(copy), nullptr); });
                                return void_result();
                            }};

}  // namespace

// Clones the children of the given parents into another document and hands each copy to put, which
// decides where it goes. The first refused step ends the work with false, and copies already put
// stay where they are.
bool copy_children(const std::vector<CompositePtr>& parents, const DocumentNode& source, const DocumentPtr& into,
                   const std::function<std::string_view(const Node&)>& what_of,
                   const std::function<bool(NodePtr)>& put) {
    struct Listed {
        NodePtr child;
        const CompositeNode* parent;  // kept alive by the caller's list of parents
    };
    // A snapshot taken before anything is put: inserting into one of the listed parents would
    // otherwise change the list being walked. The node pointers also keep a child alive if it is
    // removed meanwhile.
    std::vector<Listed> listed;
    for (const CompositePtr& parent : parents) {
        for (const NodePtr& child : parent->children()) listed.push_back({child, parent.get()});
    }
    for (const Listed& at : listed) {
        // Holds while the child still sits under the parent it was listed with and that parent is
        // still in the source. It is tested anew for each child, because earlier steps may have
        // changed the tree.
        const bool as_listed = at.child->parent().get() == at.parent && in_tree(*at.parent, source);
        // The clone is made inside the function passed to step_on(), so none is made unless
        // step_on() runs it.
        if (!step_on(found_as(*at.child, source, as_listed), what_of(*at.child),
                     [&] { return put(at.child->clone(true, into)); }))
            return false;
    }
    return true;
}

// Gives the bodies in document order, in the form that copy_children() takes as parents. Children
// other than sections, and sections without a body, are left out.
std::vector<CompositePtr> bodies_of(const DocumentNode& doc) {
    std::vector<CompositePtr> bodies;
    for (const NodePtr& section : doc.children()) {
        if (section->node_type() != kNodeSection) continue;
        if (auto body = static_cast<const Section&>(*section).body()) bodies.push_back(std::move(body));
    }
    return bodies;
}

// Makes the file reader reachable from outside this file's unnamed namespace; the signing
// functions read their sources through it.
bool read_whole_file(const c::PyStrView* name, std::string& out) { return read_file(name, out); }

// Resolves and reads in one call; a file object whose reference came with the argument is released
// on return.
bool read_whole_stream(const Arg& stream, std::string& out) {
    StreamArg source;
    return stream_of(stream, source) && read_stream(source, out);
}

bool write_whole_file(const c::PyStrView* name, const std::string& data) { return write_file(name, data); }

// The stream is checked before a byte is written, and the data is flushed at the end.
bool write_whole_stream(const Arg& stream, const std::string& data) {
    StreamArg target;
    return stream_of(stream, target) && write_stream(target, data);
}

bool saved_bytes(const DocumentPtr& doc, int32_t format, const ObjectPtr& options, const c::PyStrView* file_name,
                 std::string& out) {
    // Here -1 asks for the format to be worked out: options come first, then the file name, then
    // the default. Without options, "x.pdf" gives 40.
    if (format == -1) {
        if (options) format = format_of_options(options);
        else format = file_name != nullptr ? format_of_file_name(path_of(file_name)) : kSaveFormatDocx;
    }
    // Side outputs of flow formats go beside the output file, as with save().
    return format >= 0 && prepare(doc, format, options, SaveTarget{file_name}, out);
}

// For bytes already in memory: the name is recorded on the document, and no file is opened. Null
// options mean loading without any, and a failed load gives a null document.
DocumentPtr loaded_document(std::string_view bytes, const c::PyStrView* name, const Arg* options) {
    DocumentPtr doc = load_text(bytes, options != nullptr ? *options : kNoOptions);
    if (doc && name != nullptr) doc->bag().set("OriginalFileName", Value::of_text(text_of(name)));
    return doc;
}

}  // namespace standin::interop::model
