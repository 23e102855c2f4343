// Format detection and conversion between formats, extensions and content
// types; the plain text of a document without a document; the COM helper
// that opens documents. The model reads plain text only, so detection
// knows one format: text that is valid UTF-8 (with or without its byte
// order mark) and holds no NUL; anything else is of an unknown format.

#include <string>
#include <string_view>

#include "model/sources.h"

namespace standin::interop::model {

namespace {

// Reads a file or stream whole, then reports its format, extracts its text or opens it as a
// document; separately, maps format numbers, extensions and content types to each other. Detection
// tests the bytes with is_utf8_text and puts the verdict in the bag of a FileFormatInfo. The
// conversions are searches of one constant table, kFormats, and share no other state. A failed
// read ends with the neutral result, and a conversion without a match raises an argument
// exception, except that an unmatched extension yields the unknown save format.
constexpr const char* kFileFormatInfoName = "Ardvel.Inkmere.FileFormatInfo";
constexpr const char* kPlainTextDocumentName = "Ardvel.Inkmere.PlainTextDocument";
// The same number as the load column of the .txt row in kFormats, so a detected text format
// converts to ".txt". The two must change together.
constexpr int32_t kLoadFormatText = 62;
// No row of kFormats has this number, so converting it to an extension or a save format raises an
// exception.
constexpr int32_t kLoadFormatUnknown = 255;
constexpr int32_t kSaveFormatUnknown = 0;

// Goes from lead byte to lead byte, checking that each is followed by its continuation bytes.
// Empty input passes and so counts as text.
bool is_utf8_text(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0) return false;
        // The high bits of the lead byte give the length: 0x41 is 1, 0xC3 is 2 (0xC3 >> 5 is 6),
        // 0xE2 is 3 and 0xF0 is 4. A continuation byte in the lead position, such as 0x80, gives 0
        // and is refused. A byte order mark, EF BB BF, passes as an ordinary sequence of three.
        std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        // 0xC0 and 0xC1 could only encode values below 0x80, which have a one-byte form. The last
        // test refuses a sequence cut off by the end of the data, and keeps the loop below from
        // reading past it.
        if (length == 0 || (length == 2 && b < 0xC2) || i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            // Continuation bytes have the form 10xxxxxx: in C3 A9 the second gives 0xA9 & 0xC0 =
            // 0x80 and passes, while in C3 41 it gives 0x40 and fails.
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

Result detected(std::string_view bytes) {
    auto info = std::make_shared<ModelObject>(kFileFormatInfoName);
    PropertyBag& bag = info->bag();
    const bool text = is_utf8_text(bytes);
    bag.set("LoadFormat", Value::of_int(text ? kLoadFormatText : kLoadFormatUnknown));
    // The three flags are the same for every input; the bytes are not examined for them.
    bag.set("IsEncrypted", Value::of_int(0));
    bag.set("HasDigitalSignature", Value::of_int(0));
    bag.set("HasMacros", Value::of_int(0));
    // Set for text alone, so for an unknown format the bag has no Encoding from here.
    if (text) bag.set("Encoding", Value::of_text(u"utf-8"));
    return handle_result(std::move(info));
}

const Impls detect_file{{"FileFormatUtil::call_000_DetectFileFormat"}, [](const Call& call) {
                            std::string data;
                            // Detection needs the complete content, since a NUL or a broken
                            // sequence at the very end still changes the verdict.
                            if (!read_whole_file(call[0].str, data)) return neutral(call);
                            return detected(data);
                        }};

const Impls detect_stream{{"FileFormatUtil::call_001_DetectFileFormat"}, [](const Call& call) {
                              std::string data;
                              if (!read_whole_stream(call[0], data)) return neutral(call);
                              return detected(data);
                          }};

// ---- conversions -------------------------------------------------------------------------------

struct Format {
    // The two numbers of a row can differ: .pdf is 40 to save and 64 to load, .txt is 70 and 62. A
    // number is therefore meaningful only together with its column.
    int32_t save;        // SaveFormat, 0 when it cannot be saved
    int32_t load;        // LoadFormat, 0 when it cannot be loaded
    // With the dot and in lower case, the form that ExtensionToSaveFormat brings its argument to
    // before comparing.
    const char* extension;
    // Null when the row has none; it must be tested before it is compared with a string.
    const char* content_type;
};

// Searched from the top, and the first match wins. Numbers other than 0 occur once in each column,
// which the conversions by number rely on, so a new row must not reuse one.
constexpr Format kFormats[] = {
    {10, 10, ".doc", "application/msword"},
    {11, 11, ".dot", nullptr},
    {20, 20, ".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {21, 21, ".docm", "application/vnd.ms-word.document.macroEnabled.12"},
    {22, 22, ".dotx", nullptr},
    {23, 23, ".dotm", nullptr},
    {30, 30, ".rtf", "application/rtf"},
    {31, 31, ".xml", nullptr},
    {40, 64, ".pdf", "application/pdf"},
    {50, 50, ".html", "text/html"},
    {51, 51, ".mht", "multipart/related"},
    {52, 55, ".epub", "application/epub+zip"},
    {60, 60, ".odt", "application/vnd.oasis.opendocument.text"},
    {61, 61, ".ott", nullptr},
    {70, 62, ".txt", "text/plain"},
    {73, 63, ".md", "text/markdown"},
    {101, 0, ".png", "image/png"},
    {104, 0, ".jpeg", "image/jpeg"},
};

template <typename Pred>
const Format* find_format(Pred pred) {
    // The pointer returned is into the constant table and stays valid; null means that no row
    // matched.
    for (const Format& f : kFormats) {
        if (pred(f)) return &f;
    }
    return nullptr;
}

std::string ascii_lower(std::u16string_view text) {
    std::string out;
    for (char16_t ch : text) {
        // One character outside ASCII discards the whole text, so that narrowing to char cannot
        // turn it into something that happens to match.
        if (ch > 0x7F) return std::string();  // no extension or content type of ours
        out += static_cast<char>(ch >= u'A' && ch <= u'Z' ? ch - u'A' + u'a' : ch);
    }
    return out;
}

Result unconvertible(const Call& call, const char* what) {
    // Raises the exception and also gives the neutral result, so callers can return this call
    // directly.
    raise_argument(std::string("The ") + what + " cannot be converted.");
    return neutral(call);
}

Result ascii_result(const char* text) { return text_result(utf16_of_ascii(text)); }

const Impls content_type_to_format{
    {"FileFormatUtil::call_000_ContentTypeToLoadFormat", "FileFormatUtil::call_000_ContentTypeToSaveFormat"},
    [](const Call& call) {
        if (is_null(call[0].str)) {
            raise_null_argument("contentType");
            return neutral(call);
        }
        // Both members share this code, and the name of the one called picks the column.
        const bool load = std::string_view(call.member.name) == "call_000_ContentTypeToLoadFormat";
        const std::string type = ascii_lower(text_of(call[0].str));
        const Format* f = find_format([&](const Format& x) {
            // The null test guards the comparison after it. A row with 0 in the wanted column does
            // not match: "image/png" gives 101 as a save format but raises an exception as a load
            // format.
            return x.content_type != nullptr && type == x.content_type && (load ? x.load : x.save) != 0;
        });
        if (f == nullptr) return unconvertible(call, "content type");
        return int_result(load ? f->load : f->save);
    }};

const Impls load_format_to_extension{{"FileFormatUtil::call_000_LoadFormatToExtension"}, [](const Call& call) {
                                         const int32_t v = call[0].i32;
                                         const Format* f = find_format([&](const Format& x) { return x.load == v; });
                                         // The test of v is needed because the image rows have
                                         // load 0: for v = 0 the search stops at .png, which must
                                         // not be returned as the extension of a load format.
                                         return f && v != 0 ? ascii_result(f->extension)
                                                            : unconvertible(call, "load format");
                                     }};

const Impls save_format_to_extension{{"FileFormatUtil::call_000_SaveFormatToExtension"}, [](const Call& call) {
                                         const int32_t v = call[0].i32;
                                         const Format* f = find_format([&](const Format& x) { return x.save == v; });
                                         return f && v != 0 ? ascii_result(f->extension)
                                                            : unconvertible(call, "save format");
                                     }};

const Impls save_to_load{{"FileFormatUtil::call_000_SaveFormatToLoadFormat"}, [](const Call& call) {
                             const int32_t v = call[0].i32;
                             const Format* f = find_format([&](const Format& x) { return x.save == v; });
                             // A format that can be saved but not loaded is found and still
                             // refused: 40 gives 64, while 101 finds .png with load 0 and raises
                             // an exception.
                             return f && v != 0 && f->load != 0 ? int_result(f->load)
                                                                : unconvertible(call, "save format");
                         }};

const Impls load_to_save{{"FileFormatUtil::call_000_LoadFormatToSaveFormat"}, [](const Call& call) {
                             const int32_t v = call[0].i32;
                             const Format* f = find_format([&](const Format& x) { return x.load == v; });
                             // As above, 0 would find the .png row, so v is tested as well. 62
                             // gives 70.
                             return f && v != 0 && f->save != 0 ? int_result(f->save)
                                                                : unconvertible(call, "load format");
                         }};

// An extension with or without its dot, in any case; UNKNOWN for others.
const Impls extension_to_save{{"FileFormatUtil::call_000_ExtensionToSaveFormat"}, [](const Call& call) {
                                  if (is_null(call[0].str)) {
                                      raise_null_argument("extension");
                                      return neutral(call);
                                  }
                                  std::string extension = ascii_lower(text_of(call[0].str));
                                  // "DOCX" becomes "docx" and then ".docx". Empty text stays
                                  // empty, gets no dot and matches no row.
                                  if (!extension.empty() && extension.front() != '.') extension.insert(0, 1, '.');
                                  // The table has one spelling for each format, so the short forms
                                  // are replaced first. This must follow the adding of the dot, or
                                  // "htm" and "jpg" would be missed.
                                  if (extension == ".htm") extension = ".html";
                                  if (extension == ".jpg") extension = ".jpeg";
                                  const Format* f = find_format([&](const Format& x) {
                                      return x.save != 0 && extension == x.extension;
                                  });
                                  // An unmatched extension is an ordinary answer here and raises
                                  // nothing, unlike the other conversions.
                                  return int_result(f ? f->save : kSaveFormatUnknown);
                              }};

const Impls image_type_to_extension{{"FileFormatUtil::call_000_ImageTypeToExtension"}, [](const Call& call) {
                                        static constexpr const char* kExtensions[] = {
                                            nullptr, nullptr, ".emf", ".wmf", ".pict", ".jpeg",
                                            ".png",  ".bmp",  ".eps", ".webp", ".gif"};
                                        const int32_t v = call[0].i32;
                                        // The range is tested before the array is read, and 11 is
                                        // its length, to be raised with each entry added. Types 0
                                        // and 1 have no extension and are refused like those out
                                        // of range; 5 gives ".jpeg".
                                        if (v < 0 || v >= 11 || kExtensions[v] == nullptr)
                                            return unconvertible(call, "image type");
                                        return ascii_result(kExtensions[v]);
                                    }};

// ---- plain text and the COM helper ----------------------------------------------------------------

Result plain_text_document(const Call& call, const std::string& data) {
    // The constructors with a second argument pass it on to the loading; the count of arguments
    // tells them apart, so call[1] is not touched when it is absent.
    DocumentPtr loaded = loaded_document(data, nullptr, call.count > 1 ? &call[1] : nullptr);
    if (!loaded) return neutral(call);
    auto doc = std::make_shared<ModelObject>(kPlainTextDocumentName);
    // The loaded document is needed just for this step: the object returned gets its text, not the
    // document.
    doc->bag().set("Text", Value::of_text(plain_text(*loaded)));
    return handle_result(std::move(doc));
}

const Impls plain_text_from_file{{"PlainTextDocument::ctor_000_PlainTextDocument",
                                  "PlainTextDocument::ctor_001_PlainTextDocument"},
                                 [](const Call& call) {
                                     std::string data;
                                     // Serves the forms with and without the second argument, as
                                     // plain_text_document sorts that out.
                                     if (!read_whole_file(call[0].str, data)) return neutral(call);
                                     return plain_text_document(call, data);
                                 }};

const Impls plain_text_from_stream{{"PlainTextDocument::ctor_002_PlainTextDocument",
                                    "PlainTextDocument::ctor_003_PlainTextDocument"},
                                   [](const Call& call) {
                                       std::string data;
                                       if (!read_whole_stream(call[0], data)) return neutral(call);
                                       return plain_text_document(call, data);
                                   }};

const Impls open_file{{"ComHelper::call_000_Open"}, [](const Call& call) {
                          std::string data;
                          // The object is checked first, so a call without a valid one does not
                          // read the file.
                          if (!self_object(call.self) || !read_whole_file(call[0].str, data)) return neutral(call);
                          // The file name goes along with the data here; the stream form below has
                          // none and passes null.
                          DocumentPtr doc = loaded_document(data, call[0].str);
                          return doc ? handle_result(std::move(doc)) : neutral(call);
                      }};

const Impls open_stream{{"ComHelper::call_001_Open"}, [](const Call& call) {
                            std::string data;
                            if (!self_object(call.self) || !read_whole_stream(call[0], data)) return neutral(call);
                            DocumentPtr doc = loaded_document(data, nullptr);
                            return doc ? handle_result(std::move(doc)) : neutral(call);
                        }};

}  // namespace

}  // namespace standin::interop::model
