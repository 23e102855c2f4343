// The reporting engine, small: a template's simple tags "<<[name]>>" (or
// "<<[source.name]>>" with the data source's name) take the values of a
// flat JSON object or of the first record of a CSV file, read when the
// report is built. There is no expression language: a tag is a member
// name, nothing else. XML data and any other value fill nothing. A data
// source keeps what its constructor was given (the path copied, the stream
// kept); it opens only local paths and runs nothing.

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "inkmere/contract/static_callbacks.h"
#include "model/markers.h"
#include "model/rewrite.h"
#include "model/sources.h"

namespace standin::interop::model {

namespace {

// Fills the tags in a document's runs with values from one data source. The source constructors
// only store what they are given; build does the work, checking the engine and the document first,
// then calling members_of to read the source into a name-to-text map and fill_tags to rewrite the
// runs from it. JSON and CSV take separate parsers but end in the same map, so fill_tags knows
// nothing of the format. Failures are raised where they are found and passed up as -1 or false,
// and build then returns the neutral result.
constexpr const char* kXmlSourceName = "Ardvel.Inkmere.Reporting.XmlDataSource";
constexpr const char* kCsvSourceName = "Ardvel.Inkmere.Reporting.CsvDataSource";
constexpr const char* kJsonSourceName = "Ardvel.Inkmere.Reporting.JsonDataSource";
// A bit, tested with & against the engine's "Options" value, so other bits may be set beside it.
constexpr int64_t kAllowMissingMembers = 1;

// One class serves the three kinds of source; the type name tells them apart when members_of picks
// a parser. new_source sets a path or a stream, whichever comes first, and not both.
class DataSource : public ModelObject {
public:
    explicit DataSource(const char* type_name) : ModelObject(type_name) {}
    // Kept apart from path, so that an empty path still counts as a path given and is not taken
    // for a source without data.
    bool has_path = false;
    std::string path;   // as the file system wants it
    Value stream;       // the stream given, kept
    ObjectPtr options;  // the load options given, or null
};

// Arguments by kind: a path (kStr), a stream (kRef), options (kHandle).
Result new_source(const Call& call, const char* type_name) {
    auto source = std::make_shared<DataSource>(type_name);
    for (std::size_t i = 0; i < call.count; ++i) {
        const Arg& arg = call[i];
        // The first path or stream settles where the data comes from; a string that follows either
        // of them is passed over, without the null check below.
        if (arg.kind == ArgKind::kStr && !source->has_path && source->stream.kind == Value::Kind::kNone) {
            if (is_null(arg.str)) {
                // The names are compared as pointers, which works because the callers pass these
                // very constants. A caller with its own copy of the text would get "xmlPath".
                raise_null_argument(type_name == kCsvSourceName ? "csvPath" : type_name == kJsonSourceName ? "jsonPath"
                                                                                                            : "xmlPath");
                return neutral(call);
            }
            source->has_path = true;
            source->path = path_of(arg.str);
        } else if (arg.kind == ArgKind::kRef && source->stream.kind == Value::Kind::kNone && !source->has_path) {
            source->stream = Value::of_arg(arg);
        } else if (arg.kind == ArgKind::kHandle) {
            if (!arg_object(arg, source->options)) return neutral(call);
        }
    }
    return handle_result(source);
}

const Impls xml_sources{{"XmlDataSource::ctor_000_XmlDataSource", "XmlDataSource::ctor_001_XmlDataSource",
                         "XmlDataSource::ctor_002_XmlDataSource", "XmlDataSource::ctor_003_XmlDataSource",
                         "XmlDataSource::ctor_004_XmlDataSource", "XmlDataSource::ctor_005_XmlDataSource",
                         "XmlDataSource::ctor_006_XmlDataSource", "XmlDataSource::ctor_007_XmlDataSource"},
                        [](const Call& call) { return new_source(call, kXmlSourceName); }};
const Impls csv_sources{{"CsvDataSource::ctor_000_CsvDataSource", "CsvDataSource::ctor_001_CsvDataSource",
                         "CsvDataSource::ctor_002_CsvDataSource", "CsvDataSource::ctor_003_CsvDataSource"},
                        [](const Call& call) { return new_source(call, kCsvSourceName); }};
const Impls json_sources{{"JsonDataSource::ctor_000_JsonDataSource", "JsonDataSource::ctor_001_JsonDataSource",
                          "JsonDataSource::ctor_002_JsonDataSource", "JsonDataSource::ctor_003_JsonDataSource"},
                         [](const Call& call) { return new_source(call, kJsonSourceName); }};

const Impls csv_options_headers{{"CsvDataLoadOptions::ctor_001_CsvDataLoadOptions"}, [](const Call& call) {
                                    auto options = std::make_shared<ModelObject>("Ardvel.Inkmere.Reporting.CsvDataLoadOptions");
                                    // csv_members looks this value up by the same name, so the two
                                    // spellings must stay equal.
                                    options->bag().set("HasHeaders", Value::of_int(call[0].i32));
                                    return handle_result(options);
                                }};

// The class-wide flag of the engine.
int32_t reflection_optimization = 1;

const Impls get_reflection{{"ReportingEngine::getsa_UseReflectionOptimization"},
                           [](const Call&) { return int_result(reflection_optimization); }};
const Impls set_reflection{{"ReportingEngine::setsa_UseReflectionOptimization"}, [](const Call& call) {
                               // Any nonzero value is stored as 1, so the getter answers 0 or 1.
                               // The flag is shared by all engines, not kept in one engine's bag.
                               reflection_optimization = call[0].i32 != 0 ? 1 : 0;
                               return void_result();
                           }};

// A path that names another machine is refused: the model reads local files only.
bool remote(const std::string& path) {
    return path.rfind("\\\\", 0) == 0 || path.rfind("//", 0) == 0 || path.find("://") != std::string::npos;
}

// Gets the raw bytes of a source, from its path or else its stream. False means that no usable
// bytes were read, and the caller gives up.
bool read_source(const DataSource& source, std::string& bytes) {
    if (source.has_path) {
        if (remote(source.path)) {
            raise("System.NotSupportedException", "Only local data files can be read.");
            return false;
        }
        // Binary mode keeps the bytes as they are stored; csv_members takes off the carriage
        // returns itself.
        std::ifstream in(source.path, std::ios::binary);
        if (!in) {
            raise("System.IO.FileNotFoundException", "Could not find file '" + source.path + "'.");
            return false;
        }
        std::ostringstream all;
        all << in.rdbuf();
        bytes = all.str();
        return true;
    }
    // With neither path nor stream, the bytes stay empty and the read succeeds. Empty CSV then
    // gives no members, while empty JSON is refused by the parser.
    if (source.stream.kind == Value::Kind::kNone) return true;
    // A Python stream is lent from the source, which goes on owning it. A model object needs a new
    // handle for this one read, and it is freed below whether or not the read succeeded.
    ObjectRef ref = source.stream.kind == Value::Kind::kPython
                        ? ObjectRef{c::kRefLentObject, source.stream.python.get()}
                        : ObjectRef{c::kRefHandle, new_handle(source.stream.object)};
    Arg arg{ArgKind::kRef, {.ref = &ref}};
    const bool ok = read_whole_stream(arg, bytes);
    if (ref.kind == c::kRefHandle && ref.value != nullptr) free_handle(ref.value);
    return ok;
}

using Members = std::map<std::u16string, std::u16string>;

// A flat JSON object: strings, numbers, true, false and null; nested values are skipped.
struct Json {
    std::u16string text;
    // The one cursor the methods share: each starts at it and, on success, leaves it where the
    // next one has to go on.
    std::size_t at = 0;
    void blanks() {
        while (at < text.size() && (text[at] == u' ' || text[at] == u'\t' || text[at] == u'\r' || text[at] == u'\n')) ++at;
    }
    // Reads a string from its opening quote and leaves the cursor just after the closing one.
    // False means there was no opening quote or the text ended first; out may then hold part of
    // the string.
    bool string(std::u16string& out) {
        if (at >= text.size() || text[at] != u'"') return false;
        for (++at; at < text.size(); ++at) {
            char16_t ch = text[at];
            if (ch == u'"') {
                ++at;
                return true;
            }
            if (ch == u'\\' && at + 1 < text.size()) {
                // The character after a backslash is taken here, so an escaped quote does not end
                // the string.
                ch = text[++at];
                if (ch == u'n') ch = u'\n';
                else if (ch == u't') ch = u'\t';
                else if (ch == u'u' && at + 4 < text.size()) {
                    std::string hex(text.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                    text.begin() + static_cast<std::ptrdiff_t>(at) + 5);
                    ch = static_cast<char16_t>(std::strtol(hex.c_str(), nullptr, 16));
                    // Stops on the last digit; the loop's own step then moves past it.
                    at += 4;
                }
            }
            out.push_back(ch);
        }
        return false;
    }
    // Skips a nested value; false when it does not end.
    bool skip_nested() {
        // The cursor stands on the opening bracket, so the depth goes to 1 at once. For [1,[2]] it
        // runs 1, 2, 1, 0, and the cursor ends just after the last bracket.
        int depth = 0;
        for (; at < text.size(); ++at) {
            const char16_t ch = text[at];
            if (ch == u'"') {
                std::u16string ignored;
                // Strings are read as a whole, so that brackets inside them are not counted.
                if (!string(ignored)) return false;
                // The string reader is already past the closing quote, and the loop steps once
                // more; without this the next character, perhaps a bracket, would be missed.
                --at;
            } else if (ch == u'{' || ch == u'[') {
                ++depth;
            } else if (ch == u'}' || ch == u']') {
                if (--depth == 0) {
                    ++at;
                    return true;
                }
            }
        }
        return false;
    }
    // Reads name and value pairs up to the closing brace; an empty object is valid. When a name
    // comes twice, the later text value wins. On false, out may hold the pairs read so far.
    bool object(Members& out) {
        blanks();
        if (at >= text.size() || text[at] != u'{') return false;
        ++at;
        for (;;) {
            blanks();
            if (at < text.size() && text[at] == u'}') return true;
            std::u16string name, value;
            if (!string(name)) return false;
            blanks();
            if (at >= text.size() || text[at++] != u':') return false;
            blanks();
            if (at >= text.size()) return false;
            if (text[at] == u'"') {
                if (!string(value)) return false;
                out[name] = value;
            } else if (text[at] == u'{' || text[at] == u'[') {
                if (!skip_nested()) return false;
            } else {
                // A bare value runs to the next comma, closing brace or blank and is kept as
                // written, so 1.50 stays "1.50" and is not turned into a number.
                const std::size_t end = text.find_first_of(u",} \t\r\n", at);
                value = text.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
                at = end == std::u16string::npos ? text.size() : end;
                // A null is left out of the map, as a nested value is, so its tag is treated as a
                // missing member and not as empty text.
                if (value != u"null") out[name] = value;
            }
            blanks();
            if (at < text.size() && text[at] == u',') {
                ++at;
                continue;
            }
            return at < text.size() && text[at] == u'}';
        }
    }
};

std::vector<std::u16string> csv_line(const std::u16string& line, char16_t delimiter, char16_t quote) {
    // Starts with one empty cell, so a line with n delimiters outside quotes gives n + 1 cells,
    // and a trailing delimiter gives an empty last one.
    std::vector<std::u16string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char16_t ch = line[i];
        if (ch == quote) {
            // Inside quotes a doubled quote stands for one. With the default characters,
            // a,"b,""c""" gives two cells: a and b,"c".
            if (quoted && i + 1 < line.size() && line[i + 1] == quote) {
                cells.back().push_back(quote);
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (ch == delimiter && !quoted) {
            cells.emplace_back();
        } else {
            cells.back().push_back(ch);
        }
    }
    return cells;
}

// The first record of a CSV text: named by the header with HasHeaders, else Column1, Column2, ...
void csv_members(const std::u16string& text, PropertyBag* options, Members& out) {
    const auto unit = [&](std::string_view name, char16_t fallback) {
        // A missing options object, a missing entry or one that is not an integer gives the
        // fallback character.
        const Value* v = options != nullptr ? options->find(name) : nullptr;
        return v != nullptr && v->kind == Value::Kind::kInt ? static_cast<char16_t>(v->integer) : fallback;
    };
    const char16_t delimiter = unit("Delimiter", u','), quote = unit("QuoteChar", u'"'), comment = unit("CommentChar", u'#');
    const bool headers = options != nullptr && options->get("HasHeaders").as_int() != 0;
    std::vector<std::vector<std::u16string>> rows;
    std::size_t at = 0;
    // Two rows are enough, a header and one record, so the rest of the text is not split.
    while (at <= text.size() && rows.size() < 2) {
        std::size_t end = text.find(u'\n', at);
        std::u16string line = text.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
        // After a last line without a line feed, the position goes one past the size, which ends
        // the loop. A text that ends in a line feed gives one more, empty line, which is skipped.
        at = end == std::u16string::npos ? text.size() + 1 : end + 1;
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        if (line.empty() || line[0] == comment) continue;
        rows.push_back(csv_line(line, delimiter, quote));
    }
    // A header with no record under it fills nothing; its names are then missing members, not
    // empty values.
    if (rows.empty() || (headers && rows.size() < 2)) return;
    const auto& record = headers ? rows[1] : rows[0];
    for (std::size_t i = 0; i < record.size(); ++i) {
        // Cells beyond the header fall back to their column number: the header a,b over the record
        // 1,2,3 gives a=1, b=2 and Column3=3. Header names without a cell get no entry.
        std::u16string name = headers && i < rows[0].size() ? rows[0][i] : u"Column" + utf16_of_ascii(std::to_string(i + 1));
        out[name] = record[i];
    }
}

// Reads one data source value (an object argument, by its variant tag) into
// members: 1 read, 0 a value that is no JSON or CSV source of the model (it
// fills nothing), -1 failed.
int members_of(const Arg& value, Members& out) {
    const ObjectRef* ref = value.kind == ArgKind::kVariant ? value.ref : nullptr;
    if (ref == nullptr || ref->value == nullptr || (ref->kind != c::kVariantNone && ref->kind != c::kRefInlineSibling))
        return 0;
    auto source = std::dynamic_pointer_cast<DataSource>(object_of(ref->value));
    // XML is turned away before read_source, so its file or stream is not touched.
    if (!source || source->type_name() == kXmlSourceName) return 0;
    std::string bytes;
    if (!read_source(*source, bytes)) return -1;
    std::u16string text = utf16_of_utf8(bytes);
    // A leading byte order mark would hide the opening brace from the JSON parser, or become part
    // of the first CSV header name.
    if (!text.empty() && text[0] == u'\xFEFF') text.erase(0, 1);
    auto options = std::dynamic_pointer_cast<ModelObject>(source->options);
    if (source->type_name() == kCsvSourceName) {
        csv_members(text, options ? &options->bag() : nullptr, out);
    } else {
        Json json{text};
        // Parsed into a map of its own, so that a failure halfway leaves the caller's map as it
        // was.
        Members read;
        if (!json.object(read)) {
            raise("System.ArgumentException", "The JSON data is not a flat object.");
            return -1;
        }
        out = std::move(read);
    }
    return 1;
}

// Fills the tags of the document's runs; false with an exception raised.
bool fill_tags(const DocumentPtr& doc, const Members& members, std::u16string_view source_name, ModelObject& engine) {
    // With this bit set, a missing member takes MissingMemberMessage, or empty text when there is
    // none. Without it, the first missing member ends the build.
    const bool allow_missing = (engine.bag().get("Options").as_int() & kAllowMissingMembers) != 0;
    const Value* message = engine.bag().find("MissingMemberMessage");
    for (const NodePtr& n : nodes_from(doc)) {
        if (n->node_type() != kNodeRun) continue;
        auto run = std::static_pointer_cast<Run>(n);
        Rewrite<char16_t> text(run->text());
        // Positions refer to the run's original text, while the replacements gather in text, so a
        // value longer or shorter than its tag does not shift the search.
        const std::u16string& source = text.source();
        // A value is not searched again: the next tag is looked for after it.
        for (std::size_t at = source.find(u"<<["); at != std::u16string::npos; at = source.find(u"<<[", at)) {
            const std::size_t end = source.find(u"]>>", at + 3);
            // With no closing mark after this tag, no later tag in the run can have one either.
            // The rest stays as it is, since a tag has to lie within one run.
            if (end == std::u16string::npos) break;
            std::u16string name = source.substr(at + 3, end - at - 3);
            // The source's name is optional in a tag: with the source "ds", both "ds.City" and
            // "City" look up "City". "ds." alone keeps its full text, as nothing would be left
            // after the dot.
            if (!source_name.empty() && name.size() > source_name.size() + 1 &&
                name.compare(0, source_name.size(), source_name) == 0 && name[source_name.size()] == u'.')
                name.erase(0, source_name.size() + 1);
            std::u16string value;
            if (auto it = members.find(name); it != members.end()) {
                value = it->second;
            } else if (allow_missing) {
                value = message != nullptr ? message->text : std::u16string();
            } else {
                // This run has not been written yet and keeps its old text; runs before it keep
                // the values they were given.
                raise("System.InvalidOperationException", u"Cannot get the value of member '" + name + u"'.");
                return false;
            }
            // The length covers both marks: in "Hi <<[a]>>" at is 3 and end is 7, so 7 units are
            // replaced and the search goes on at 10.
            text.replace(at, end + 3 - at, value);
            at = end + 3;
        }
        if (text.changed()) run->set_text(std::move(text).text());
    }
    return true;
}

// Answers 1 both when tags were filled and when the source fills nothing. A null value pointer
// means that no source is read, but the engine and document are still checked.
Result build(const Call& call, const Arg* value, std::u16string_view name) {
    auto engine = self_model<ModelObject>(call);
    ObjectPtr template_object;
    if (!engine || !arg_object(call[0], template_object)) return neutral(call);
    auto doc = std::dynamic_pointer_cast<DocumentNode>(template_object);
    if (!doc) {
        raise_null_argument("document");
        return neutral(call);
    }
    if (value == nullptr) return int_result(1);
    Members members;
    const int read = members_of(*value, members);
    if (read < 0) return neutral(call);
    if (read == 0) return int_result(1);
    if (!fill_tags(doc, members, name, *engine)) return neutral(call);
    return int_result(1);
}

const Impls build_one{{"ReportingEngine::call_000_BuildReport"}, [](const Call& call) { return build(call, &call[1], u""); }};
const Impls build_named{{"ReportingEngine::call_001_BuildReport"}, [](const Call& call) {
                            // Held in a local because build takes only a view of the name, which
                            // has to stay valid until the tags are filled.
                            const std::u16string name = text_of(call[2].str);
                            return build(call, &call[1], name);
                        }};
// Several sources: the model reads none of them, and the tags stay.
const Impls build_many{{"ReportingEngine::call_002_BuildReport"}, [](const Call& call) { return build(call, nullptr, u""); }};

}  // namespace

}  // namespace standin::interop::model
