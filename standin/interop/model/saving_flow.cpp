// Saving, part B: the save options of the flow formats, the saving
// callbacks' argument objects, and the flow writers.
//
// The main output, as the stand-in writes it (UTF-8 unless said otherwise):
//   TEXT       the paragraphs joined by ParagraphBreak ("\r\n" by default), a
//              form feed before the first paragraph of a section; a list
//              paragraph indented by ListIndentation.Count characters
//              ListIndentation.Character per list level; encoded by Encoding
//              (utf-8, utf-16 / utf-16le / unicode and utf-16be with their
//              byte-order mark, us-ascii / ascii, iso-8859-1 / latin-1).
//   HTML       "<!DOCTYPE html>", a head with the style sheet (linked when
//              CssStyleSheetType is EXTERNAL, else a <style> block), then one
//              "<p>...</p>" line per paragraph, its images as <img src="...">.
//              MHTML, EPUB, AZW3 and MOBI are written as HTML.
//   MARKDOWN   one line per paragraph, an empty line between; images as
//              "![](uri)".
//   others     "%%flow <FORMAT>", then one line per paragraph (XAML_FLOW and
//              XAML_FLOW_PACK: a line "%%image <uri>" per image); their
//              options are kept, never written (passwords included).
//
// The callbacks, each with a new argument object:
//   progress_callback        notify after each section of every save,
//                            estimated_progress rising to 1.
//   image_saving_callback    once per image (HTML, Markdown, flow XAML);
//                            ImageFileName "<stem>.<nnn>.<ext>".
//   resource_saving_callback once per image of a Markdown save, after the
//                            image callback; once per image and once for
//                            the style sheet of fixed HTML, per image of SVG
//                            and fixed XAML.
//   font_saving_callback     once per font of the runs (family, bold,
//                            italic) when ExportFontResources is set; not
//                            exported when is_export_needed is cleared.
//   css_saving_callback      once for an EXTERNAL style sheet; not written
//                            when is_export_needed is cleared.
//   document_part_saving_callback
//                            once per part when DocumentSplitCriteria has
//                            PAGE_BREAK or SECTION_BREAK (a part per section);
//                            part 0 is the main output.
//   page_saving_callback     once per page of a fixed-page save (see
//                            save_page_apart).
// A side output goes to the stream the callback set (closed afterwards
// unless its keep-open flag is set), else to a file: its name in the
// format's folder option, or beside the saved file; a save to a stream
// without such a folder writes it nowhere. A base64 export embeds it.
// "<stem>" is the saved file's name without its extension ("document" for
// a stream).

#include "model/saving_flow.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "inkmere/contract/dispatch.h"
#include "inkmere/contract/interop_classes.h"
#include "inkmere/contract/static_callbacks.h"
#include "model/callbacks.h"
#include "model/drawing.h"
#include "model/sources.h"

extern "C" int32_t standin_assembly_resolve(const char* class_name, const char* member, void** entry);

namespace standin::interop::model {

namespace {

constexpr const char* kSaving = "Ardvel.Inkmere.Saving.";
constexpr const char* kTxtListIndentationName = "Ardvel.Inkmere.Saving.TxtListIndentation";

enum Format : int32_t {
    kText = 70, kHtml = 50, kMhtml = 51, kEpub = 52, kAzw3 = 53, kMobi = 54, kMarkdown = 73,
    kXamlFlow = 71, kXamlFlowPack = 72, kHtmlFixed = 45, kSvg = 44, kXamlFixed = 42,
};
constexpr int32_t kSplitPageBreak = 1, kSplitSectionBreak = 4;
constexpr int32_t kCssEmbedded = 1, kCssExternal = 2;

struct FlowFormat {
    int32_t value;
    const char* name;
};
constexpr FlowFormat kFlowFormats[] = {
    {10, "DOC"}, {11, "DOT"}, {20, "DOCX"}, {21, "DOCM"}, {22, "DOTX"}, {23, "DOTM"}, {24, "FLAT_OPC"},
    {25, "FLAT_OPC_MACRO_ENABLED"}, {26, "FLAT_OPC_TEMPLATE"}, {27, "FLAT_OPC_TEMPLATE_MACRO_ENABLED"},
    {30, "RTF"}, {31, "WORD_ML"}, {50, "HTML"}, {51, "MHTML"}, {52, "EPUB"}, {53, "AZW3"}, {54, "MOBI"},
    {60, "ODT"}, {61, "OTT"}, {70, "TEXT"}, {71, "XAML_FLOW"}, {72, "XAML_FLOW_PACK"}, {73, "MARKDOWN"},
    {80, "XLSX"}, {81, "DOCLING"},
};

const char* flow_format_name(int32_t format) noexcept {
    for (const auto& f : kFlowFormats) {
        if (f.value == format) return f.name;
    }
    return nullptr;
}

// ---- the options ------------------------------------------------------------------------------

std::shared_ptr<ModelObject> new_options(const Call& call, int32_t format) {
    auto options = std::make_shared<ModelObject>(call.member.owner->net_name);
    options->bag().set("SaveFormat", Value::of_int(format));
    return options;
}

// The text options start with the library's paragraph break and encoding.
std::shared_ptr<ModelObject> new_text_options(const Call& call, int32_t format) {
    auto options = new_options(call, format);
    options->bag().set("ParagraphBreak", Value::of_text(u"\r\n"));
    options->bag().set("Encoding", Value::of_text(u"utf-8"));
    return options;
}

template <int32_t Format>
Result options_made(const Call& call) {
    return handle_result(new_options(call, Format));
}

const Impls new_html{{"HtmlSaveOptions::ctor_000_HtmlSaveOptions"}, options_made<kHtml>};
const Impls new_doc{{"DocSaveOptions::ctor_000_DocSaveOptions"}, options_made<10>};
const Impls new_ooxml{{"OoxmlSaveOptions::ctor_000_OoxmlSaveOptions"}, options_made<20>};
const Impls new_rtf{{"RtfSaveOptions::ctor_000_RtfSaveOptions"}, options_made<30>};
const Impls new_word_ml{{"WordML2003SaveOptions::ctor_000_WordML2003SaveOptions"}, options_made<31>};
const Impls new_odt{{"OdtSaveOptions::ctor_000_OdtSaveOptions"}, options_made<60>};
const Impls new_xaml_flow{{"XamlFlowSaveOptions::ctor_000_XamlFlowSaveOptions"}, options_made<kXamlFlow>};
const Impls new_xlsx{{"XlsxSaveOptions::ctor_000_XlsxSaveOptions"}, options_made<80>};
const Impls new_docling{{"DoclingSaveOptions::ctor_000_DoclingSaveOptions"}, options_made<81>};

const Impls new_with_format{{"HtmlSaveOptions::ctor_001_HtmlSaveOptions", "DocSaveOptions::ctor_001_DocSaveOptions",
                             "OoxmlSaveOptions::ctor_001_OoxmlSaveOptions", "OdtSaveOptions::ctor_002_OdtSaveOptions",
                             "XamlFlowSaveOptions::ctor_001_XamlFlowSaveOptions"},
                            [](const Call& call) { return handle_result(new_options(call, call[0].i32)); }};

// The password stays in the options object; no writer puts it out.
const Impls new_odt_with_password{{"OdtSaveOptions::ctor_001_OdtSaveOptions"}, [](const Call& call) {
    auto options = new_options(call, 60);
    options->bag().set("Password", Value::of_arg(call[0]));
    return handle_result(std::move(options));
}};

const Impls new_txt{{"TxtSaveOptions::ctor_000_TxtSaveOptions"},
                    [](const Call& call) { return handle_result(new_text_options(call, kText)); }};
const Impls new_markdown{{"MarkdownSaveOptions::ctor_000_MarkdownSaveOptions"},
                         [](const Call& call) { return handle_result(new_text_options(call, kMarkdown)); }};

std::shared_ptr<ModelObject> new_list_indentation() {
    auto indentation = std::make_shared<ModelObject>(kTxtListIndentationName);
    indentation->bag().set("Count", Value::of_int(0));
    indentation->bag().set("Character", Value::of_int(u' '));
    return indentation;
}

const Impls new_indentation{{"TxtListIndentation::ctor_000_TxtListIndentation"},
                            [](const Call&) { return handle_result(new_list_indentation()); }};

// One indentation object per text options object, made on the first read.
const Impls list_indentation{{"TxtSaveOptions::get_ListIndentation"}, [](const Call& call) {
    auto options = self_model<ModelObject>(call);
    if (!options) return neutral(call);
    if (const Value* kept = options->bag().find("ListIndentation"); kept != nullptr && kept->object)
        return handle_result(kept->object);
    ObjectPtr indentation = new_list_indentation();
    options->bag().set("ListIndentation", Value::of_object(indentation));
    return handle_result(std::move(indentation));
}};

const Impls new_signature_details{{"DigitalSignatureDetails::ctor_000_DigitalSignatureDetails"}, [](const Call& call) {
    auto details = std::make_shared<ModelObject>(call.member.owner->net_name);
    details->bag().set("CertificateHolder", Value::of_arg(call[0]));
    details->bag().set("SignOptions", Value::of_arg(call[1]));
    return handle_result(std::move(details));
}};

// ---- the callbacks' arguments --------------------------------------------------------------

std::shared_ptr<ModelObject> new_args(const char* short_name) {
    return std::make_shared<ModelObject>(std::string(kSaving) + short_name);
}

const Impls new_page_saving_args{{"PageSavingArgs::ctor_000_PageSavingArgs"}, [](const Call&) {
    auto args = new_args("PageSavingArgs");
    args->bag().set("PageIndex", Value::of_int(0));
    return handle_result(std::move(args));
}};

// A Python stream goes back as a reference of its own with every read
// (kind 6, owned by the reader); a .NET stream as a new handle.
const Impls stream_getters{{"CssSavingArgs::get_CssStream", "DocumentPartSavingArgs::get_DocumentPartStream",
                            "FontSavingArgs::get_FontStream", "ImageSavingArgs::get_ImageStream",
                            "PageSavingArgs::get_PageStream", "ResourceSavingArgs::get_ResourceStream"},
                           [](const Call& call) {
                               Result r;
                               r.kind = ResultKind::kOutRef;
                               auto args = self_model<ModelObject>(call);
                               const Value* v = args ? args->bag().find(call.member.name + 4) : nullptr;
                               if (v == nullptr) return r;
                               if (v->kind == Value::Kind::kPython) {
                                   const auto* api = callbacks().obj_api;
                                   if (api == nullptr || api->incref == nullptr) return r;
                                   api->incref(v->python.get());
                                   r.ref = ObjectRef{c::kRefOwnedObject, v->python.get()};
                               } else if (v->kind == Value::Kind::kObject) {
                                   r.ref = ObjectRef{c::kRefHandle, new_handle(v->object)};
                               }
                               return r;
                           }};

// ---- reading the options ---------------------------------------------------------------------

struct Options {
    PropertyBag* bag = nullptr;

    int64_t integer(std::string_view name) const { return bag != nullptr ? bag->get(name).as_int() : 0; }
    bool flag(std::string_view name) const { return integer(name) != 0; }
    std::u16string text(std::string_view name, std::u16string fallback = {}) const {
        const Value* v = bag != nullptr ? bag->find(name) : nullptr;
        return v != nullptr && v->kind == Value::Kind::kText ? v->text : fallback;
    }
    // A Python implementation, held for the whole save: a callback may
    // replace the options' own one meanwhile.
    PyRef callback(std::string_view name) const {
        const Value* v = bag != nullptr ? bag->find(name) : nullptr;
        return v != nullptr && v->kind == Value::Kind::kPython ? v->python : PyRef();
    }
};

Options options_of(const ObjectPtr& options) { return Options{options ? properties_of(options) : nullptr}; }

// ---- where outputs go ----------------------------------------------------------------------------

struct Place {
    bool file = false;
    std::u16string folder;  // of the saved file, with its '/'
    std::u16string stem = u"document";
    std::u16string extension;
};

Place place_of(const SaveTarget& target) {
    Place place;
    if (target.file_name == nullptr) return place;
    place.file = true;
    const std::u16string path = text_of(target.file_name);
    const std::size_t slash = path.rfind(u'/');
    place.folder = slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
    std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos && dot > 0) {
        place.extension = name.substr(dot);
        name.resize(dot);
    }
    place.stem = std::move(name);
    return place;
}

// A file name in a folder: absolute names stand as they are; a relative one
// goes into the folder option, else beside the saved file; empty when a
// stream was saved without a folder.
std::u16string path_in(const std::u16string& name, const std::u16string& folder, const Place& place) {
    if (name.empty()) return {};
    if (name.front() == u'/') return name;
    if (!folder.empty()) return folder + (folder.back() == u'/' ? u"" : u"/") + name;
    return place.file ? place.folder + name : std::u16string();
}

bool close_stream(const Value& stream) {
    if (stream.kind == Value::Kind::kPython) {
        const auto* table = callbacks().static_callbacks;
        if (table == nullptr || table->sub_tables[c::kFileObjects] == nullptr) return true;
        if (auto close = c::static_entry<c::FileStreamCloseFn>(table, c::kFileObjects, c::kFileClose))
            close(stream.python.get());
        return true;
    }
    void* entry = nullptr;
    if (standin_assembly_resolve(c::kSiApiStreamClass, "Close", &entry) != 0 || entry == nullptr) return true;
    NetHandle handle = new_handle(stream.object);
    if (handle == nullptr) {
        raise_out_of_memory();
        return false;
    }
    reinterpret_cast<c::StreamActionFn>(entry)(handle);
    free_handle(handle);
    return true;
}

// Writes bytes to the stream a callback set (closing it unless it is to
// stay open), else to the file at path (nowhere for an empty path).
bool write_out(const Value& stream, bool keep_open, const std::u16string& path, const std::string& bytes) {
    if (stream.kind == Value::Kind::kPython || stream.kind == Value::Kind::kObject) {
        NetHandle handle = nullptr;
        ObjectRef ref{c::kRefLentObject, stream.python.get()};
        if (stream.kind == Value::Kind::kObject) {
            handle = new_handle(stream.object);
            if (handle == nullptr) {
                raise_out_of_memory();
                return false;
            }
            ref = ObjectRef{c::kRefHandle, handle};
        }
        Arg arg{ArgKind::kRef, {}};
        arg.ref = &ref;
        const bool written = write_whole_stream(arg, bytes);
        if (handle != nullptr) free_handle(handle);
        return written && (keep_open || close_stream(stream));
    }
    if (path.empty()) return true;
    const c::PyStrView view{static_cast<int32_t>(path.size()), 2, path.data()};
    return write_whole_file(&view, bytes);
}

// The stream, keep-open flag and file name that a callback left in its
// argument object.
struct Left {
    Value stream;
    bool keep_open = false;
    std::u16string name;
};

Left left_in(const ModelObject& args, const char* stream, const char* keep_open, const char* name) {
    return Left{args.bag().get(stream), args.bag().get(keep_open).as_int() != 0,
                name != nullptr ? args.bag().get(name).text : std::u16string()};
}

bool has_stream(const Left& left) {
    return left.stream.kind == Value::Kind::kPython || left.stream.kind == Value::Kind::kObject;
}

// ---- the document ---------------------------------------------------------------------------------

struct Para {
    std::shared_ptr<Paragraph> node;
    bool new_section;  // the first paragraph of a section after the first
    std::u16string text;
    int32_t list_level;  // -1 outside a list
};

// The paragraphs as the plain text has them (a paragraph of an inline story
// belongs to the paragraph that holds the story).
std::vector<Para> paragraphs_of(const DocumentNode& doc) {
    std::vector<Para> out;
    bool first = true, new_section = false;
    for (const NodePtr& n : doc.nodes(kNodeAny, true)) {
        if (n->node_type() == kNodeSection) {
            new_section = !first;
            continue;
        }
        if (n->node_type() != kNodeParagraph) continue;
        if (ancestor_of(*n, [](const CompositeNode& p) { return p.node_type() == kNodeParagraph; })) continue;
        auto paragraph = std::static_pointer_cast<Paragraph>(n);
        int32_t level = -1;
        if (const BagPtr& format = paragraph->format()) {
            // The keys under which the list model keeps a paragraph's list and level.
            const Value* list = format->find("~List");
            if (list != nullptr && list->kind == Value::Kind::kObject) level = static_cast<int32_t>(format->get("~ListLevel").as_int());
        }
        out.push_back({paragraph, new_section, paragraph->CompositeNode::text(), level});
        first = false;
        new_section = false;
    }
    return out;
}

int32_t section_count(const DocumentNode& doc) {
    int32_t n = 0;
    for (const NodePtr& node : doc.nodes(kNodeSection, false)) {
        (void)node;
        ++n;
    }
    return n;
}

struct Image {
    std::shared_ptr<ShapeNode> shape;
    std::string bytes;
};

std::vector<Image> images_in(const Paragraph& paragraph) {
    std::vector<Image> out;
    for (const NodePtr& n : paragraph.nodes(kNodeShape, true)) {
        auto shape = std::static_pointer_cast<ShapeNode>(n);
        if (shape->shape_type() != kShapeTypeImage) continue;
        auto data = std::static_pointer_cast<ModelObject>(image_data_of(*shape));
        const Value v = data->bag().get("ImageBytes");
        out.push_back({shape, std::string(v.bytes.begin(), v.bytes.end())});
    }
    return out;
}

const char* extension_of(const std::string& bytes) {
    ImageHeader header;
    read_image_header(bytes, header);
    switch (header.type) {
        case 2: return "emf";
        case 3: return "wmf";
        case 5: return "jpeg";
        case 7: return "bmp";
        case 10: return "gif";
        default: return "png";
    }
}

std::string base64_of(const std::string& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

std::string number3(int32_t n) {
    std::string s = std::to_string(n);
    return std::string(s.size() < 3 ? 3 - s.size() : 0, '0') + s;
}

std::string escaped(std::u16string_view text) {
    std::string out;
    for (char c : utf8_of(text)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// ---- one save ---------------------------------------------------------------------------------------

struct Saver {
    DocumentPtr doc;
    int32_t format;
    Options options;
    Place place;
    int32_t images = 0;  // numbered from 1 across the save

    std::u16string stem() const { return place.stem; }

    // Entry 81 (and, for Markdown, 83) for one image: its URI in the output.
    bool image(const Image& image, std::string& uri) {
        const int32_t n = ++images;
        const std::u16string name = stem() + u"." + utf16_of_ascii(number3(n)) + u"." +
                                    utf16_of_ascii(extension_of(image.bytes));
        auto args = new_args("ImageSavingArgs");
        args->bag().set("Document", Value::of_object(doc));
        args->bag().set("CurrentShape", Value::of_object(image.shape));
        args->bag().set("IsImageAvailable", Value::of_int(image.bytes.empty() ? 0 : 1));
        args->bag().set("ImageFileName", Value::of_text(name));
        args->bag().set("KeepImageStreamOpen", Value::of_int(0));
        if (PyRef impl = options.callback("ImageSavingCallback")) {
            if (!dispatch(c::kDispatchImageSaving, impl.get(), args)) return false;
        }
        Left left = left_in(*args, "ImageStream", "KeepImageStreamOpen", "ImageFileName");
        std::u16string folder = options.text("ImagesFolder"), alias = options.text("ImagesFolderAlias");
        if (format == kMarkdown && !has_stream(left)) {
            auto resource = new_args("ResourceSavingArgs");
            resource->bag().set("Document", Value::of_object(doc));
            resource->bag().set("ResourceFileName", Value::of_text(left.name));
            resource->bag().set("ResourceFileUri", Value::of_text(with_alias(alias, left.name)));
            resource->bag().set("KeepResourceStreamOpen", Value::of_int(0));
            if (PyRef impl = options.callback("ResourceSavingCallback")) {
                if (!dispatch(c::kDispatchResourceSaving, impl.get(), resource)) return false;
            }
            Left res = left_in(*resource, "ResourceStream", "KeepResourceStreamOpen", "ResourceFileName");
            uri = utf8_of(resource->bag().get("ResourceFileUri").text);
            if (options.flag("ExportImagesAsBase64") && !has_stream(res)) {
                uri = std::string("data:image/") + extension_of(image.bytes) + ";base64," + base64_of(image.bytes);
                return true;
            }
            return write_out(res.stream, res.keep_open, path_in(res.name, folder, place), image.bytes);
        }
        uri = utf8_of(with_alias(alias, left.name));
        if (options.flag("ExportImagesAsBase64") && !has_stream(left)) {
            uri = std::string("data:image/") + extension_of(image.bytes) + ";base64," + base64_of(image.bytes);
            return true;
        }
        return write_out(left.stream, left.keep_open, path_in(left.name, folder, place), image.bytes);
    }

    static std::u16string with_alias(const std::u16string& alias, const std::u16string& name) {
        if (alias.empty()) return name;
        return alias + (alias.back() == u'/' ? u"" : u"/") + name;
    }

    // ---- HTML

    // Entry 80 per font of the runs: the @font-face rules of those exported.
    bool fonts(std::string& rules) {
        if (!options.flag("ExportFontResources")) return true;
        struct Face {
            std::u16string family;
            bool bold, italic;
        };
        std::vector<Face> faces;
        for (const NodePtr& n : doc->nodes(kNodeRun, true)) {
            const PropertyBag& formatting = *static_cast<const Run&>(*n).formatting();
            Face face{formatting.get("Name").text, formatting.get("Bold").as_int() != 0,
                      formatting.get("Italic").as_int() != 0};
            if (face.family.empty()) face.family = u"Times New Roman";
            bool seen = false;
            for (const Face& f : faces) seen = seen || (f.family == face.family && f.bold == face.bold && f.italic == face.italic);
            if (!seen) faces.push_back(face);
        }
        for (const Face& face : faces) {
            std::u16string file = stem() + u"." + face.family;
            if (face.bold) file += u".bold";
            if (face.italic) file += u".italic";
            file += u".ttf";
            for (char16_t& ch : file) {
                if (ch == u' ') ch = u'_';
            }
            auto args = new_args("FontSavingArgs");
            args->bag().set("Document", Value::of_object(doc));
            args->bag().set("FontFamilyName", Value::of_text(face.family));
            args->bag().set("Bold", Value::of_int(face.bold));
            args->bag().set("Italic", Value::of_int(face.italic));
            args->bag().set("OriginalFileName", Value::of_text(u""));
            args->bag().set("OriginalFileSize", Value::of_int(0));
            args->bag().set("IsExportNeeded", Value::of_int(1));
            args->bag().set("IsSubsettingNeeded", Value::of_int(0));
            args->bag().set("FontFileName", Value::of_text(file));
            args->bag().set("KeepFontStreamOpen", Value::of_int(0));
            if (PyRef impl = options.callback("FontSavingCallback")) {
                if (!dispatch(c::kDispatchFontSaving, impl.get(), args)) return false;
            }
            if (args->bag().get("IsExportNeeded").as_int() == 0) continue;
            Left left = left_in(*args, "FontStream", "KeepFontStreamOpen", "FontFileName");
            const std::string bytes = "stand-in font " + utf8_of(face.family) + "\n";
            std::string src;
            if (options.flag("ExportFontsAsBase64") && !has_stream(left)) {
                src = "data:font/ttf;base64," + base64_of(bytes);
            } else {
                src = utf8_of(with_alias(options.text("FontsFolderAlias"), left.name));
                if (!write_out(left.stream, left.keep_open, path_in(left.name, options.text("FontsFolder"), place), bytes))
                    return false;
            }
            rules += "@font-face { font-family: \"" + escaped(face.family) + "\"; src: url(\"" + src + "\"); }\n";
        }
        return true;
    }

    // The head's style sheet: a <style> block, or a link to the external
    // sheet written after entry 77.
    bool style_sheet(std::string& head) {
        std::string css = "p { margin: 0; }\n";
        if (!fonts(css)) return false;
        const int64_t type = options.integer("CssStyleSheetType");
        if (type != kCssExternal) {
            if (type == kCssEmbedded || css.find("@font-face") != std::string::npos)
                head += "<style>\n" + css + "</style>\n";
            return true;
        }
        std::u16string name = options.text("CssStyleSheetFileName");
        if (name.empty()) name = stem() + u".css";
        auto args = new_args("CssSavingArgs");
        args->bag().set("Document", Value::of_object(doc));
        args->bag().set("KeepCssStreamOpen", Value::of_int(0));
        args->bag().set("IsExportNeeded", Value::of_int(1));
        if (PyRef impl = options.callback("CssSavingCallback")) {
            if (!dispatch(c::kDispatchCssSaving, impl.get(), args)) return false;
        }
        const std::size_t slash = name.rfind(u'/');
        head += "<link rel=\"stylesheet\" type=\"text/css\" href=\"" +
                escaped(slash == std::u16string::npos ? name : name.substr(slash + 1)) + "\" />\n";
        if (args->bag().get("IsExportNeeded").as_int() == 0) return true;
        Left left = left_in(*args, "CssStream", "KeepCssStreamOpen", nullptr);
        return write_out(left.stream, left.keep_open, path_in(name, {}, place), css);
    }

    bool html_body(const std::vector<Para>& paragraphs, std::string& out) {
        for (const Para& p : paragraphs) {
            out += "<p>" + escaped(p.text);
            for (const Image& image : images_in(*p.node)) {
                std::string uri;
                if (!this->image(image, uri)) return false;
                out += "<img src=\"" + escaped(utf16_of_utf8(uri)) + "\" />";
            }
            out += "</p>\n";
        }
        return true;
    }

    bool html(std::string& out) {
        std::string head;
        if (!style_sheet(head)) return false;
        const std::string top = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\" />\n" + head + "</head>\n<body>\n";
        const std::string bottom = "</body>\n</html>\n";
        const std::vector<Para> all = paragraphs_of(*doc);
        const int64_t criteria = options.integer("DocumentSplitCriteria");
        if ((criteria & (kSplitPageBreak | kSplitSectionBreak)) == 0) {
            out = top;
            if (!html_body(all, out)) return false;
            out += bottom;
            return true;
        }
        // One part per section; entry 78 for each.
        std::vector<std::vector<Para>> parts(1);
        for (const Para& p : all) {
            if (p.new_section) parts.emplace_back();
            parts.back().push_back(p);
        }
        const std::u16string extension = place.extension.empty() ? u".html" : place.extension;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            std::string part = top;
            if (!html_body(parts[k], part)) return false;
            part += bottom;
            auto args = new_args("DocumentPartSavingArgs");
            args->bag().set("Document", Value::of_object(doc));
            args->bag().set("DocumentPartFileName",
                            Value::of_text(k == 0 ? stem() + extension
                                                  : stem() + u"-" + utf16_of_ascii(std::to_string(k)) + extension));
            args->bag().set("KeepDocumentPartStreamOpen", Value::of_int(0));
            if (PyRef impl = options.callback("DocumentPartSavingCallback")) {
                if (!dispatch(c::kDispatchDocumentPartSaving, impl.get(), args)) return false;
            }
            Left left = left_in(*args, "DocumentPartStream", "KeepDocumentPartStreamOpen", "DocumentPartFileName");
            if (has_stream(left) || k > 0) {
                if (!write_out(left.stream, left.keep_open, path_in(left.name, {}, place), part)) return false;
            } else {
                out = std::move(part);
            }
        }
        return true;
    }

    // ---- Markdown, text and the marked formats

    bool markdown(std::string& out) {
        bool first = true;
        for (const Para& p : paragraphs_of(*doc)) {
            if (!first) out += "\n";
            first = false;
            out += utf8_of(p.text);
            for (const Image& image : images_in(*p.node)) {
                std::string uri;
                if (!this->image(image, uri)) return false;
                out += "![](" + uri + ")";
            }
            out += "\n";
        }
        return true;
    }

    bool text(std::string& out) {
        const std::u16string paragraph_break = options.text("ParagraphBreak", u"\r\n");
        int64_t count = 0;
        char16_t character = u' ';
        if (options.bag != nullptr) {
            if (const Value* kept = options.bag->find("ListIndentation"); kept != nullptr && kept->object) {
                if (PropertyBag* indentation = properties_of(kept->object)) {
                    count = indentation->get("Count").as_int();
                    character = static_cast<char16_t>(indentation->get("Character").as_int());
                }
            }
        }
        std::u16string text;
        bool first = true;
        for (const Para& p : paragraphs_of(*doc)) {
            if (!first) text += p.new_section ? std::u16string(u"\f") : paragraph_break;
            first = false;
            if (p.list_level > 0 && count > 0) text.append(static_cast<std::size_t>(count * p.list_level), character);
            text += p.text;
        }
        return encode(text, out);
    }

    bool encode(const std::u16string& text, std::string& out) {
        std::u16string name = options.text("Encoding", u"utf-8");
        std::string lower;
        for (char16_t ch : name) lower += static_cast<char>(ch >= u'A' && ch <= u'Z' ? ch - u'A' + u'a' : ch < 128 ? ch : '?');
        if (lower == "utf-8" || lower == "utf8") {
            out = utf8_of(text);
            return true;
        }
        if (lower == "utf-16" || lower == "utf-16le" || lower == "unicode" || lower == "utf-16be") {
            const bool big = lower == "utf-16be";
            auto put = [&](char16_t unit) {
                const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
                out += big ? high : low;
                out += big ? low : high;
            };
            put(u'\uFEFF');
            for (char16_t unit : text) put(unit);
            return true;
        }
        const bool latin = lower == "iso-8859-1" || lower == "latin-1" || lower == "latin1";
        if (latin || lower == "us-ascii" || lower == "ascii") {
            for (char16_t unit : text) out += unit < (latin ? 256 : 128) ? static_cast<char>(unit) : '?';
            return true;
        }
        raise("System.ArgumentException", u"'" + name +
                                              u"' is not a supported encoding name. For information on defining a "
                                              u"custom encoding, see the documentation for the Encoding.RegisterProvider "
                                              u"method. (Parameter 'name')");
        return false;
    }

    bool marked(const char* name, std::string& out) {
        out = std::string("%%flow ") + name + "\n";
        const bool xaml = format == kXamlFlow || format == kXamlFlowPack;
        for (const Para& p : paragraphs_of(*doc)) {
            out += utf8_of(p.text) + "\n";
            if (!xaml) continue;
            for (const Image& image : images_in(*p.node)) {
                std::string uri;
                if (!this->image(image, uri)) return false;
                out += "%%image " + uri + "\n";
            }
        }
        return true;
    }
};

}  // namespace

bool write_flow(const DocumentPtr& doc, int32_t format, const ObjectPtr& options, const SaveTarget& target,
                std::string& out) {
    const char* name = flow_format_name(format);
    if (name == nullptr) {
        raise("System.NotSupportedException",
              "The stand-in document model does not save the format " + std::to_string(format) + ".");
        return false;
    }
    Saver saver{doc, format, options_of(options), place_of(target)};
    out.clear();
    switch (format) {
        case kText: return saver.text(out);
        case kHtml: case kMhtml: case kEpub: case kAzw3: case kMobi: return saver.html(out);
        case kMarkdown: return saver.markdown(out);
        default: return saver.marked(name, out);
    }
}

bool report_progress(const DocumentPtr& doc, const ObjectPtr& options) {
    PyRef impl = options_of(options).callback("ProgressCallback");
    if (!impl) return true;
    const int32_t sections = std::max(section_count(*doc), 1);
    for (int32_t i = 1; i <= sections; ++i) {
        auto args = new_args("DocumentSavingArgs");
        args->bag().set("EstimatedProgress", Value::of_real(static_cast<double>(i) / sections));
        if (!dispatch(c::kDispatchDocumentSaving, impl.get(), args)) return false;
    }
    return true;
}

// The page's default file name is "<stem>_<index><extension>" for a save to
// a file, empty for a stream. The page goes apart to the stream the callback
// set, or to a file when the callback changed the name; else it stays in
// the main output.
bool save_page_apart(const ObjectPtr& options, int32_t index, const std::string& page, const SaveTarget& target,
                     bool& apart) {
    apart = false;
    PyRef impl = options_of(options).callback("PageSavingCallback");
    if (!impl) return true;
    const Place place = place_of(target);
    const std::u16string name =
        place.file ? place.stem + u"_" + utf16_of_ascii(std::to_string(index)) + place.extension : u"";
    auto args = new_args("PageSavingArgs");
    args->bag().set("PageIndex", Value::of_int(index));
    args->bag().set("PageFileName", Value::of_text(name));
    args->bag().set("KeepPageStreamOpen", Value::of_int(0));
    if (!dispatch(c::kDispatchPageSaving, impl.get(), args)) return false;
    Left left = left_in(*args, "PageStream", "KeepPageStreamOpen", "PageFileName");
    if (!has_stream(left) && (left.name.empty() || left.name == name)) return true;
    apart = true;
    std::u16string path = left.name;
    if (!path.empty() && path.front() != u'/' && place.file) path = place.folder + path;
    return write_out(left.stream, left.keep_open, path, page);
}

bool save_fixed_resources(const DocumentPtr& doc, int32_t format, const ObjectPtr& options, const SaveTarget& target,
                          std::string& out) {
    if (format != kHtmlFixed && format != kSvg && format != kXamlFixed) return true;
    const Options opts = options_of(options);
    const Place place = place_of(target);
    struct Resource {
        std::u16string name;
        std::string bytes;
    };
    std::vector<Resource> resources;
    if (format == kHtmlFixed && !opts.flag("ExportEmbeddedCss")) resources.push_back({place.stem + u".css", "p { margin: 0; }\n"});
    int32_t n = 0;
    for (const Para& p : paragraphs_of(*doc)) {
        for (Image& image : images_in(*p.node)) {
            const std::u16string name = place.stem + u"." + utf16_of_ascii(number3(++n)) + u"." +
                                        utf16_of_ascii(extension_of(image.bytes));
            resources.push_back({name, std::move(image.bytes)});
        }
    }
    PyRef impl = opts.callback("ResourceSavingCallback");
    const std::u16string folder = opts.text("ResourcesFolder");
    const std::u16string alias = opts.text("ResourcesFolderAlias", folder);
    for (const Resource& resource : resources) {
        auto args = new_args("ResourceSavingArgs");
        args->bag().set("Document", Value::of_object(doc));
        args->bag().set("ResourceFileName", Value::of_text(resource.name));
        args->bag().set("ResourceFileUri", Value::of_text(Saver::with_alias(alias, resource.name)));
        args->bag().set("KeepResourceStreamOpen", Value::of_int(0));
        if (impl && !dispatch(c::kDispatchResourceSaving, impl.get(), args)) return false;
        Left left = left_in(*args, "ResourceStream", "KeepResourceStreamOpen", "ResourceFileName");
        if (!write_out(left.stream, left.keep_open, path_in(left.name, folder, place), resource.bytes)) return false;
        out += "%%resource " + utf8_of(args->bag().get("ResourceFileUri").text) + "\n";
    }
    return true;
}

}  // namespace standin::interop::model

// Control surface (tests and bench/, through ctypes.PyDLL):
//   int32_t standin_call_saving_dispatcher(int32_t entry, PyObject* impl, int32_t with_args, int32_t* slots)
//          calls entry 77 to 83 on impl with a new argument object of the
//          entry's class (ImageSavingArgs for 81, ...), or a null handle when
//          with_args is 0; *slots tells which record slots the dispatcher
//          set (bit 0 the argument, bit 1 the result) before they were
//          released. Returns the dispatcher's status (1 done, 0 with the
//          Python error left pending, -1 with a .NET exception); -100 for
//          another entry.
//   int64_t standin_time_page_saving(PyObject* impl, int64_t calls, int32_t dispatch)
//          nanoseconds that `calls` calls of entry 82 take, each with a new
//          handle to one PageSavingArgs and its out-record released; -1 when
//          a call failed. With dispatch 0 the loop only makes and frees the
//          handles: the .NET side's own share.

#include "model/dispatch_timing.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace standin::interop;
using namespace standin::interop::model;

const char* const kArgsOfEntry[] = {"CssSavingArgs",  "DocumentPartSavingArgs", "DocumentSavingArgs", "FontSavingArgs",
                                    "ImageSavingArgs", "PageSavingArgs",         "ResourceSavingArgs"};

c::DispatchHandleFn saving_dispatcher(int32_t entry) noexcept {
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[entry] == nullptr) {
        raise_exception("System.InvalidOperationException", "the callback table is not registered");
        return nullptr;
    }
    return reinterpret_cast<c::DispatchHandleFn>(table->entries[entry]);
}

}  // namespace

STANDIN_EXPORT int32_t standin_call_saving_dispatcher(int32_t entry, PyObject* impl, int32_t with_args,
                                                      int32_t* slots) {
    if (entry < c::kDispatchCssSaving || entry > c::kDispatchResourceSaving) return -100;
    if (slots != nullptr) *slots = 0;
    auto dispatcher = saving_dispatcher(entry);
    if (dispatcher == nullptr) return -1;
    NetHandle handle = nullptr;
    try {
        if (with_args != 0) {
            auto args = new_args(kArgsOfEntry[entry - c::kDispatchCssSaving]);
            if (entry == c::kDispatchDocumentSaving) args->bag().set("EstimatedProgress", Value::of_real(0.5));
            if ((handle = new_handle(std::move(args))) == nullptr) throw std::bad_alloc();
        }
    } catch (...) {
        raise_out_of_memory();
        return -1;
    }
    count_dispatch(entry);
    c::DispatchOut<2> out{};
    const int32_t done = dispatcher(impl, handle, &out);  // takes the handle over
    if (slots != nullptr) *slots = (out.slots[0] != nullptr ? 1 : 0) | (out.slots[1] != nullptr ? 2 : 0);
    for (PyObject* slot : out.slots) release(slot);
    return done;
}

STANDIN_EXPORT int64_t standin_time_page_saving(PyObject* impl, int64_t calls, int32_t dispatch) {
    auto dispatcher = saving_dispatcher(c::kDispatchPageSaving);
    if (dispatcher == nullptr) return -1;
    std::shared_ptr<ModelObject> args;
    try {
        args = new_args("PageSavingArgs");
        args->bag().set("PageIndex", Value::of_int(0));
    } catch (...) {
        raise_out_of_memory();
        return -1;
    }
    return time_dispatches(args, calls, dispatch, [&](NetHandle handle) {
        c::DispatchOut<2> out{};
        const int32_t done = dispatcher(impl, handle, &out);
        for (PyObject* slot : out.slots) release(slot);
        return done;
    });
}
