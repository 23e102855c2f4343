// The one-call operations of Ardvel.Inkmere.LowCode over the stand-in's
// plain-text model:
//   Converter     loads its input and saves it in the format asked for; the
//                 image forms write the pages (one file, or an array of
//                 streams, one per page)
//   Merger        joins its inputs in order, each starting a section
//   Comparer      writes v1 after the marker paragraph
//                 "[compared by <author>: <n> changed paragraphs]"
//   Splitter      a page is a section: removes the blank ones (answering
//                 their indexes), extracts a range, splits into one part per
//                 page (files "<name>_<k><ext>" from 1, or streams)
//   Replacer      replaces in every paragraph, answering the count
//   Watermarker   writes its input after the marker paragraph
//                 "[watermark: <text>]" or "[image watermark: <n> bytes]"
//   ReportBuilder, MailMerger
//                 read every data item, field name and value (a bad one
//                 fails the call as .NET reads it) and write the template
//                 as it stands
// Unknown save formats are refused as Document.Save refuses them.

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "../lent_access.h"
#include "model/lowcode.h"
#include "model/nodes.h"

namespace standin::interop::model::lowcode {

namespace {

// GenericCallbacks entries of the element kinds read here (list, sequence).
constexpr int kDocumentList = 2, kDocumentSequence = 23;
// In every pair here the sequence entry lies 21 above the list entry (2 and 23, 7 and 28, 19 and
// 40). `read_list` picks one of the two by how the argument was lent, so a new element kind needs
// both numbers.
constexpr int kLoadOptionsList = 7, kLoadOptionsSequence = 28;
constexpr int kStreamList = 17, kStreamSequence = 38;
constexpr int kObjectList = 18, kObjectSequence = 39;
constexpr int kStringList = 19, kStringSequence = 40;

using ListItemFn = int32_t (*)(PyObject*, int32_t, void*);
using SequenceItemFn = int32_t (*)(PyObject*, int32_t, PyObject**, void*);

// Runs `read` with a handle to the object, freed after.
template <typename Fn>
bool with_handle(const ObjectPtr& object, Fn read) {
    // The handle and the `ref` that `with` points to last only for this call, so `read` must
    // finish with the argument before it returns and must not keep its address.
    NetHandle handle = new_handle(object);
    const ObjectRef ref{c::kRefHandle, handle};
    const Arg with{ArgKind::kRef, {.ref = &ref}};
    const bool ok = read(with);
    free_handle(handle);
    return ok;
}

// Reads a stream that is an element of a bound .NET array. Such an element is an object without a
// handle, while `read_whole_stream` takes an argument, so the object gets a handle for the length
// of the read. A null element raises the null argument exception instead of being skipped.
bool read_stream_element(const Element& e, std::string& out) {
    if (!e.object()) {
        raise_null_argument("stream");
        return false;
    }
    return with_handle(e.object(), [&](const Arg& arg) { return read_whole_stream(arg, out); });
}

}  // namespace

// The view borrows the buffer of `text` and copies nothing, so the string must outlive the view
// and stay unchanged while it is in use. The length counts UTF-16 code units, so a character
// outside the basic plane counts as two.
c::PyStrView view_of(const std::u16string& text) noexcept {
    return c::PyStrView{static_cast<int32_t>(text.size()), 2, text.data()};
}

// The kind of the argument picks the way in. A file or stream is first read whole into memory and
// then parsed by `loaded_document`. Only the file form passes a name along, as a stream has none.
DocumentPtr open_input(const Arg& input, const Arg* options) {
    std::string data;
    switch (input.kind) {
        case ArgKind::kStr:
            if (is_null(input.str)) {
                raise_null_argument("fileName");
                return nullptr;
            }
            if (!read_whole_file(input.str, data)) return nullptr;
            return loaded_document(data, input.str, options);
        case ArgKind::kRef:
            if (!read_whole_stream(input, data)) return nullptr;
            return loaded_document(data, nullptr, options);
        // An open document is handed back as the same object, not a copy, and the load options are
        // not looked at. Operations that change the text therefore build a new document instead of
        // editing this one.
        case ArgKind::kHandle: {
            DocumentPtr doc;
            if (!arg_as(input, doc, "Ardvel.Inkmere.Document")) return nullptr;
            // The conversion can succeed and still give no document, for a null handle. The
            // exception is raised here so that a null answer from this function comes with an
            // error pending.
            if (!doc) raise_null_argument("doc");
            return doc;
        }
        default:
            raise_argument("The input is neither a file name nor a stream.");
            return nullptr;
    }
}

namespace {

// Sorts a target into one of three cases: no target gives format -1 and no options, an int32 gives
// the format alone, and anything else must be an options object. At most one of `format` and
// `options` is set here, and `saved_bytes` gets both.
bool target_of(const Arg* target, int32_t& format, ObjectPtr& options) {
    // Set before the first return, so callers may declare `format` without a value. -1 stands for
    // "no format asked for" in all the callers.
    format = -1;
    if (target == nullptr) return true;
    if (target->kind == ArgKind::kI32) {
        format = target->i32;
        return true;
    }
    return arg_object(*target, options);
}

}  // namespace

// The document is saved to memory first and the output is touched only when that worked. A refused
// format or bad options therefore leave an existing file or stream as it was.
bool write_output(const DocumentPtr& doc, const Arg& output, const Arg* target) {
    int32_t format;
    ObjectPtr options;
    if (!target_of(target, format, options)) return false;
    std::string data;
    if (output.kind == ArgKind::kStr) {
        if (is_null(output.str)) {
            raise_null_argument("fileName");
            return false;
        }
        // The file name goes into the save as well as into the write, because without a target the
        // format is taken from the name. The `&&` keeps the write from running after a failed
        // save.
        return saved_bytes(doc, format, options, output.str, data) && write_whole_file(output.str, data);
    }
    // A stream has no name to take a format from, so `saved_bytes` gets null in its place and has
    // only the target to go by.
    return saved_bytes(doc, format, options, nullptr, data) && write_whole_stream(output, data);
}

// The document is saved once as a whole and the result is then cut into pages at its page markers,
// so all the streams come from the same save. `out` is set only on success.
bool page_streams(const DocumentPtr& doc, const Arg* target, ObjectPtr& out) {
    int32_t format;
    ObjectPtr options;
    if (!target_of(target, format, options)) return false;
    // The default applies only when neither a format nor options were given. With an options
    // object the format stays -1, which leaves the choice to the options.
    if (format == -1 && !options) format = kImageFormat;
    std::string data;
    if (!saved_bytes(doc, format, options, nullptr, data)) return false;
    // The pages as the fixed-page writer lays them out: a head line, then
    // "%%page <n>" and its lines per page; each stream holds the head and one page.
    auto array = std::make_shared<Collection>("System.IO.Stream[]");
    // For "H\n%%page 1\na\n%%page 2\nb" `first` is 2 and the head is "H\n". The first stream gets
    // "H\n%%page 1\na\n" and the second "H\n%%page 2\nb".
    const std::size_t first = data.find("%%page ");
    const std::string head = data.substr(0, first == std::string::npos ? data.size() : first);
    for (std::size_t at = first; at != std::string::npos;) {
        // The search pattern begins with the line break, so it cannot match the marker at `at`
        // itself, only one that starts a later line. Page text that merely contains "%%page "
        // inside a line does not cut the page.
        const std::size_t next = data.find("\n%%page ", at);
        // The line break before the next marker belongs to the page that ends there, hence the +
        // 1. The last page runs to the end of the data.
        const std::size_t end = next == std::string::npos ? data.size() : next + 1;
        array->items.push_back(Element::of_object(memory_stream_of(head + data.substr(at, end - at))));
        // Steps over the line break onto the next marker. Passing npos through unchanged, without
        // adding 1 to it, is what ends the loop.
        at = next == std::string::npos ? next : next + 1;
    }
    // Output without a page marker is answered whole as a single stream, so the array is not empty
    // even when the chosen format does not mark its pages.
    if (array->items.empty()) array->items.push_back(Element::of_object(memory_stream_of(data)));
    out = std::move(array);
    return true;
}

// Lent Python objects are read by index through a registered accessor until it reports the end;
// their length is not asked for beforehand. Bound .NET arrays are walked directly. Both ways feed
// the same `each`, which tells them apart by whether its element pointer is null.
bool read_list(const Arg& list, const ListReader& reader) {
    // An argument of another kind is treated like a missing list, so it ends in the same null
    // argument exception.
    const ObjectRef* ref = list.kind == ArgKind::kRef ? list.ref : nullptr;
    if (ref == nullptr || ref->value == nullptr) {
        raise_null_argument("list");
        return false;
    }
    if (ref->kind == c::kRefLentObject || ref->kind == c::kRefLentSequence) {
        auto* object = static_cast<PyObject*>(ref->value);
        const bool is_list = ref->kind == c::kRefLentObject;
        // The entry numbers come from the caller because each element kind has its own accessor,
        // which writes a record of its own type. `value` must point to the record type that
        // belongs to the chosen entry.
        const void* entry = element_accessor(is_list ? reader.list_entry : reader.sequence_entry);
        if (entry == nullptr) {
            raise("System.InvalidOperationException", "The element accessors are not registered.");
            return false;
        }
        for (int32_t i = 0;; ++i) {
            // Clears the caller's record so that nothing of the previous element remains if the
            // accessor leaves part of it unwritten. `slot` starts at null in each round for the
            // same reason.
            reader.reset();
            PyObject* slot = nullptr;
            // The two accessor types differ in one parameter: the sequence accessor also hands out
            // an object through `slot`, which this loop has to release. With a list `slot` stays
            // null.
            const int32_t code =
                is_list ? reinterpret_cast<ListItemFn>(const_cast<void*>(entry))(object, i, reader.value)
                        : reinterpret_cast<SequenceItemFn>(const_cast<void*>(entry))(object, i, &slot, reader.value);
            // Running past the last index is the normal way out. An empty list ends here at i = 0,
            // with `each` not called once.
            if (code == -2) return clear_pending_error();  // the end: .NET clears its IndexError
            if (code != 0) return false;                    // a bad element: its error stays pending
            const bool ok = reader.each(nullptr);
            // The release comes after `each`, because the record may point into the object, and
            // before the test of `ok`, so an element that `each` refuses is released too.
            if (slot != nullptr) release(slot);             // the record pointed into it until now
            if (!ok) return false;
        }
    }
    // What is left is a handle to a bound object. Only a `Collection` can be walked, and its type
    // name is not checked here.
    auto array = std::dynamic_pointer_cast<Collection>(object_of(ref->value));
    if (!array) {
        raise_argument("The value is not an array.");
        return false;
    }
    // The copy also keeps each element in place while `e` refers to it, since a change to the live
    // vector could move its storage.
    const std::vector<Element> items = array->items;  // the array may change under `each`
    for (const Element& e : items) {
        if (!reader.each(&e)) return false;
    }
    return true;
}

// `view` is the record that the accessor fills. It lives in this frame and both lambdas hold it by
// reference, which works because `read_list` is done with them before this function returns.
bool read_texts(const Arg& list, std::vector<std::u16string>& out) {
    c::PyStrView view{-1, 0, nullptr};
    return read_list(list, {kStringList, kStringSequence, &view, [&] { view = c::PyStrView{-1, 0, nullptr}; },
                            [&](const Element* e) {
                                // An array element that is no string still adds an entry, so the
                                // texts keep the count and the order of the array. `read_fields`
                                // relies on that when it compares the number of names with the
                                // number of values.
                                if (e != nullptr) out.push_back(e->kind() == Element::Kind::kStr ? e->text() : u"");
                                else out.push_back(text_of(&view));
                                return true;
                            }});
}

// Array elements are ready-made and are copied as they are. Elements of a lent list arrive in
// `ref` and have to pass `Element::from_ref`; one that cannot be converted stops the reading with
// false.
bool read_values(const Arg& list, std::vector<Element>& out) {
    ObjectRef ref{c::kRefHandle, nullptr};
    return read_list(list, {kObjectList, kObjectSequence, &ref, [&] { ref = ObjectRef{c::kRefHandle, nullptr}; },
                            [&](const Element* e) {
                                if (e != nullptr) {
                                    out.push_back(*e);
                                    return true;
                                }
                                Element value;
                                if (!Element::from_ref(ref, value)) return false;
                                out.push_back(std::move(value));
                                return true;
                            }});
}

// Reads the load options first, then the inputs, and pairs the two by position. `out` must come in
// empty, because its size serves as the index of the input being opened.
bool read_documents(const Arg& list, bool streams, const Arg* load_options, std::vector<DocumentPtr>& out) {
    // The load options, one per input in order; fewer leave the rest without.
    std::vector<ObjectPtr> options;
    // A missing or null options list is allowed and leaves `options` empty, so every input is then
    // loaded without options.
    if (load_options != nullptr && load_options->ref != nullptr && load_options->ref->value != nullptr) {
        NetHandle handle = nullptr;
        if (!read_list(*load_options, {kLoadOptionsList, kLoadOptionsSequence, &handle, [&] { handle = nullptr; },
                                       [&](const Element* e) {
                                           // Every entry is pushed, even one without an object, so
                                           // that options[k] goes on belonging to input k. Leaving
                                           // out an empty entry would shift all the later ones.
                                           options.push_back(e != nullptr ? e->object() : object_of(handle));
                                           return true;
                                       }}))
            return false;
    }
    auto open = [&](const std::string& data, const c::PyStrView* name) {
        // One document is added per successful call and a failure ends the reading, so the size
        // before the push is the position of this input. With three inputs and two options, the
        // third finds k = 2 and loads without any.
        const std::size_t k = out.size();
        DocumentPtr doc;
        if (k < options.size() && options[k]) {
            // `loaded_document` takes its options as an argument, so the stored object gets a
            // handle that lasts just for the load.
            NetHandle handle = new_handle(options[k]);
            const Arg arg{ArgKind::kHandle, {.handle = handle}};
            doc = loaded_document(data, name, &arg);
            free_handle(handle);
        } else {
            doc = loaded_document(data, name, nullptr);
        }
        if (!doc) return false;
        out.push_back(std::move(doc));
        return true;
    };
    // Each stream is read and loaded while its record is still valid, inside the callback. Putting
    // the loading off until after the loop would use a record that has been reset or whose slot
    // has been released.
    if (streams) {
        ObjectRef ref{c::kRefHandle, nullptr};
        return read_list(list, {kStreamList, kStreamSequence, &ref, [&] { ref = ObjectRef{c::kRefHandle, nullptr}; },
                                [&](const Element* e) {
                                    std::string data;
                                    if (e != nullptr) {
                                        if (!read_stream_element(*e, data)) return false;
                                    } else {
                                        const Arg arg{ArgKind::kRef, {.ref = &ref}};
                                        if (!read_whole_stream(arg, data)) return false;
                                    }
                                    return open(data, nullptr);
                                }});
    }
    // File names can be copied, so the whole list is read before the first file is opened. A bad
    // element at the end of the list then fails the call without any file having been read.
    std::vector<std::u16string> names;
    if (!read_texts(list, names)) return false;
    for (const std::u16string& name : names) {
        // The view points into `name`, which stays in `names` for the whole loop, so it may serve
        // both the read and the load.
        const c::PyStrView view = view_of(name);
        std::string data;
        if (!read_whole_file(&view, data) || !open(data, &view)) return false;
    }
    return true;
}

namespace {

// Unlike `read_documents` this takes documents that are already open and loads nothing. A null
// element and an element of another type both end in the same null argument exception.
bool read_document_list(const Arg& list, std::vector<DocumentPtr>& out) {
    NetHandle handle = nullptr;
    return read_list(list, {kDocumentList, kDocumentSequence, &handle, [&] { handle = nullptr; },
                            [&](const Element* e) {
                                ObjectPtr object = e != nullptr ? e->object() : object_of(handle);
                                auto doc = std::dynamic_pointer_cast<DocumentNode>(object);
                                if (!doc) {
                                    raise_null_argument("document");
                                    return false;
                                }
                                out.push_back(std::move(doc));
                                return true;
                            }});
}

// Gives the text of each section in document order. The position in this vector is the zero-based
// page index that the splitter operations report and accept.
std::vector<std::u16string> pages_of(const DocumentPtr& doc) {
    std::vector<std::u16string> pages;
    for (const NodePtr& section : doc->nodes(kNodeSection, false)) pages.push_back(plain_text(*section));
    return pages;
}

// Joins the half-open range from `first` to `end`, with a form feed between pages and none after
// the last. For pages a, b, c and the range 1 to 3 the text is "b\fc". When both bounds are equal
// the text is empty.
std::u16string joined_pages(const std::vector<std::u16string>& pages, std::size_t first, std::size_t end) {
    std::u16string text;
    for (std::size_t k = first; k < end; ++k) text += (k > first ? u"\f" : u"") + pages[k];
    return text;
}

}  // namespace

// The inputs are reduced to their plain text and a new document is built from it, so the inputs
// stay unchanged. The form feed between two texts is what makes the next input begin a new
// section.
DocumentPtr joined(const std::vector<DocumentPtr>& docs) {
    std::u16string text;
    // The break depends on the position and not on the text gathered so far, so an empty first
    // input still counts as a section of its own.
    for (std::size_t k = 0; k < docs.size(); ++k) text += (k ? u"\f" : u"") + plain_text(*docs[k]);
    return document_of_utf16(text);
}

// Builds a new document and leaves `doc` as it was. The line break closes the marker paragraph,
// which keeps the first paragraph of the text separate from it.
DocumentPtr marked(const std::u16string& marker, const DocumentPtr& doc) {
    return document_of_utf16(marker + u"\r\n" + plain_text(*doc));
}

// `doc` is taken by reference and, on success, pointed at a new document built from the changed
// text; the old one is not edited, so others who hold it see no change. On -1 `doc` is left alone.
// Plain patterns are searched in the whole text at once, regular expressions line by line.
int32_t replace_text(DocumentPtr& doc, const std::u16string& pattern, const std::u16string& replacement, bool regex) {
    const std::u16string text = plain_text(*doc);
    std::u16string out;
    int32_t count = 0;
    if (!regex) {
        // An empty pattern is found at every position and has no length, so `at` would stop
        // advancing and the loop below would not end.
        if (pattern.empty()) {
            raise_argument("The pattern is empty.");
            return -1;
        }
        std::size_t at = 0;
        // Matches are taken from left to right without overlap, and inserted text is not searched
        // again. With the text "aaa", the pattern "aa" and the replacement "b", the match at 0
        // moves `at` to 2, the tail "a" follows, and the result is "ba" with a count of 1.
        for (std::size_t found; (found = text.find(pattern, at)) != std::u16string::npos; at = found + pattern.size()) {
            out += text.substr(at, found - at) + replacement;
            ++count;
        }
        // Adds what follows the last match. Without any match `at` is still 0 and this copies the
        // whole text.
        out += text.substr(at);
    } else {
        // Over UTF-8, paragraph by paragraph: a match never spans a break.
        try {
            const std::regex expression(utf8_of(pattern), std::regex::ECMAScript);
            // `std::regex_replace` reads the replacement as an ECMAScript format, so $1 or $& in
            // it stand for a group or the whole match. In the plain branch the same characters are
            // inserted literally.
            const std::string with = utf8_of(replacement);
            std::string result;
            std::size_t start = 0;
            const std::string all = utf8_of(text);
            // The comparison is <= so that the empty line after a final break gets its turn too:
            // for "a\r" the second round starts at 2, the size of the text, and a pattern such as
            // ^$ can match there.
            while (start <= all.size()) {
                // Only a carriage return or a form feed ends a line here. A line feed on its own
                // stays inside the line and is part of what the pattern sees.
                std::size_t end = all.find_first_of("\r\f", start);
                if (end == std::string::npos) end = all.size();
                const std::string line = all.substr(start, end - start);
                // Counting and replacing are two passes with the same expression over the same
                // line, so the count agrees with what the next step replaces. A change to the
                // flags of one has to be made to the other.
                count += static_cast<int32_t>(std::distance(std::sregex_iterator(line.begin(), line.end(), expression),
                                                            std::sregex_iterator()));
                result += std::regex_replace(line, expression, with);
                if (end == all.size()) break;
                // The break is copied unchanged, with "\r\n" taken as one. In "ab\r\ncd" the break
                // is at 2 and the next line starts at 4; counting only one character would put the
                // line feed at the start of that line.
                const std::size_t breaker = all.compare(end, 2, "\r\n") == 0 ? 2 : 1;
                result += all.substr(end, breaker);
                start = end + breaker;
            }
            out = utf16_of_utf8(result);
        } catch (const std::regex_error& e) {
            // The exception may come from compiling the pattern or from matching, for instance
            // when a match grows too complex. `out` is filled only after the last line, so nothing
            // half replaced gets out.
            raise_argument(std::string("Invalid pattern: ") + e.what());
            return -1;
        }
    }
    // The document is rebuilt from its plain text even when the count is 0, so the caller's
    // document is a new object after every successful call.
    doc = document_of_utf16(out);
    return count;
}

// Paragraphs are compared by position, without aligning insertions. For x, y, z against x, q the
// difference in length gives 1 and the pair y and q another 1, so the marker says 2. A paragraph
// inserted at the top shifts the rest, and each shifted pair that differs counts as well.
std::u16string comparison_marker(const DocumentPtr& v1, const DocumentPtr& v2, const std::u16string& author) {
    auto lines = [](const DocumentPtr& doc) {
        std::vector<std::u16string> out;
        for (const NodePtr& p : doc->nodes(kNodeParagraph, true)) out.push_back(plain_text(*p));
        return out;
    };
    const auto a = lines(v1), b = lines(v2);
    // The sizes are unsigned, so the smaller is taken from the larger; a plain a.size() - b.size()
    // would wrap when the second document is longer.
    std::size_t changed = std::max(a.size(), b.size()) - std::min(a.size(), b.size());
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) changed += a[k] != b[k] ? 1 : 0;
    return u"[compared by " + author + u": " + utf16_of_ascii(std::to_string(changed)) + u" changed paragraphs]";
}

namespace {

// ---- the calls -----------------------------------------------------------------------------------

// The argument positions of an overload, by letter: i input, o output,
// t target (save format or options), l load options, and the letters the
// operation reads itself.
struct Layout {
    std::string letters;  // its own: a callback may run another operation meanwhile
    const Arg* at(const Call& call, char letter) const {
        for (std::size_t k = 0; k < letters.size() && k < call.count; ++k) {
            if (letters[k] == letter) return &call[k];
        }
        return nullptr;
    }
};

// The overload number of the member ("call_004_Convert": 4).
std::size_t overload_of(const Call& call) {
    // Relies on the fixed form of the member names: five characters of "call_", then exactly three
    // digits. For "call_012_BuildReport" the digits 0, 1 and 2 give 12.
    const char* name = call.member.name;
    return static_cast<std::size_t>((name[5] - '0') * 100 + (name[6] - '0') * 10 + (name[7] - '0'));
}

// The table is indexed by overload number, so its rows must stand in the order of the overloads
// and there must be one for each bound member. A number past the table gets a layout without
// letters, while the operations dereference the position of their input unasked.
template <std::size_t N>
Layout layout_of(const Call& call, const char* const (&layouts)[N]) {
    const std::size_t k = overload_of(call);
    return Layout{k < N ? layouts[k] : ""};
}

// A null document is accepted and answered neutrally, since the exception is already pending from
// the step that failed to make it.
Result pages_result(const Call& call, const DocumentPtr& doc, const Arg* target) {
    ObjectPtr array;
    if (!doc || !page_streams(doc, target, array)) return neutral(call);
    return handle_result(std::move(array));
}

// Writes to the output of the layout, or answers the pages when it has none.
Result finish(const Call& call, const Layout& layout, const DocumentPtr& doc) {
    // Lets callers pass the result of `open_input` or `marked` straight in: a null document means
    // that the error is already raised. After that the layout alone decides between writing an
    // output and answering page streams.
    if (!doc) return neutral(call);
    const Arg* output = layout.at(call, 'o');
    if (output == nullptr) return pages_result(call, doc, layout.at(call, 't'));
    if (!write_output(doc, *output, layout.at(call, 't'))) return neutral(call);
    return void_result();
}

// ---- Converter -----------------------------------------------------------------------------------

constexpr const char* kConvert[] = {"io", "iot", "iot", "ilot", "iot", "iot", "ilot"};
// Row 3 of the table, "ilot", reads as input 0, load options 1, output 2 and target 3. In rows
// without an l the lookup gives null, which `open_input` takes as no options.
const Impls convert{{"Converter::call_000_Convert", "Converter::call_001_Convert", "Converter::call_002_Convert",
                     "Converter::call_003_Convert", "Converter::call_004_Convert", "Converter::call_005_Convert",
                     "Converter::call_006_Convert"},
                    [](const Call& call) {
                        const Layout layout = layout_of(call, kConvert);
                        return finish(call, layout, open_input(*layout.at(call, 'i'), layout.at(call, 'l')));
                    }};

// The first four rows have an output and write one file; the other seven have none and answer an
// array with one stream per page.
constexpr const char* kConvertToImages[] = {"io", "iot", "iot", "ilot", "it", "it", "it", "it", "ilt", "it", "it"};
const Impls convert_to_images{
    {"Converter::call_000_ConvertToImages", "Converter::call_001_ConvertToImages", "Converter::call_002_ConvertToImages",
     "Converter::call_003_ConvertToImages", "Converter::call_004_ConvertToImages", "Converter::call_005_ConvertToImages",
     "Converter::call_006_ConvertToImages", "Converter::call_007_ConvertToImages", "Converter::call_008_ConvertToImages",
     "Converter::call_009_ConvertToImages", "Converter::call_010_ConvertToImages"},
    [](const Call& call) {
        const Layout layout = layout_of(call, kConvertToImages);
        DocumentPtr doc = open_input(*layout.at(call, 'i'), layout.at(call, 'l'));
        if (!doc) return neutral(call);
        const Arg* output = layout.at(call, 'o');
        if (output == nullptr) return pages_result(call, doc, layout.at(call, 't'));
        // To a file: the pages whole, in the image format the name or target asks for.
        int32_t format = -1;
        ObjectPtr options;
        const Arg* target = layout.at(call, 't');
        // The target is resolved before the file name is checked, so with both wrong the error of
        // the target is the one raised. Without a target `format` stays -1 and the file name
        // decides.
        if (target != nullptr && target->kind == ArgKind::kI32) format = target->i32;
        else if (target != nullptr && !arg_object(*target, options)) return neutral(call);
        std::string data;
        // The file forms read `output->str` directly and do not go through `write_output`, so an o
        // in this table must stand for a file name and not for a stream.
        if (is_null(output->str)) {
            raise_null_argument("fileName");
            return neutral(call);
        }
        if (!saved_bytes(doc, format, options, output->str, data) || !write_whole_file(output->str, data))
            return neutral(call);
        return void_result();
    }};

// ---- Merger --------------------------------------------------------------------------------------

constexpr const char* kMerge[] = {"oI", "oItm", "oItm", "oIltm", "Im", "Ilm"};
// Shared by the file and the stream overloads, which differ only in how `read_documents` opens the
// list. The inputs are all loaded before anything is written.
Result merge_files(const Call& call, const Layout& layout, bool streams) {
    std::vector<DocumentPtr> docs;
    if (!read_documents(*layout.at(call, 'I'), streams, layout.at(call, 'l'), docs)) return neutral(call);
    DocumentPtr doc = joined(docs);
    // An overload without an output answers the merged document itself. This has to be settled
    // before `finish`, which would turn a missing output into page streams.
    if (layout.at(call, 'o') == nullptr) return handle_result(std::move(doc));
    return finish(call, layout, doc);
}
const Impls merge{{"Merger::call_000_Merge", "Merger::call_001_Merge", "Merger::call_002_Merge",
                   "Merger::call_003_Merge", "Merger::call_004_Merge", "Merger::call_005_Merge"},
                  [](const Call& call) { return merge_files(call, layout_of(call, kMerge), false); }};

constexpr const char* kMergeStreams[] = {"oIt", "oItm", "oIltm", "Im", "Ilm"};
const Impls merge_streams{{"Merger::call_000_MergeStreams", "Merger::call_001_MergeStreams",
                           "Merger::call_002_MergeStreams", "Merger::call_003_MergeStreams",
                           "Merger::call_004_MergeStreams"},
                          [](const Call& call) { return merge_files(call, layout_of(call, kMergeStreams), true); }};

// The inputs are open documents, so no load options are involved, and the result is a new document
// even for a single input.
const Impls merge_docs{{"Merger::call_000_MergeDocs"}, [](const Call& call) {
                           std::vector<DocumentPtr> docs;
                           if (!read_document_list(call[0], docs)) return neutral(call);
                           return handle_result(joined(docs));
                       }};

// Both members take the inputs first and the target second. The end of the member name tells
// whether the list holds file names or streams: "MergeToImagesStreams" ends with "Streams" and
// "MergeToImages" does not.
const Impls merge_to_images{{"Merger::call_000_MergeToImages", "Merger::call_000_MergeToImagesStreams"},
                            [](const Call& call) {
                                std::vector<DocumentPtr> docs;
                                const bool streams = std::string_view(call.member.name).ends_with("Streams");
                                if (!read_documents(call[0], streams, nullptr, docs)) return neutral(call);
                                return pages_result(call, joined(docs), &call[1]);
                            }};

// ---- Comparer ------------------------------------------------------------------------------------

constexpr const char* kCompare[] = {"iVoad", "iVoadx", "iVotad", "iVotadx", "iVotad",
                                    "iVotadx", "iVotad", "iVotadx", "iVotad", "iVotadx"};
constexpr const char* kCompareToImages[] = {"iVtad", "iVtadx", "iVtad", "iVtadx"};
// The first document is opened before the second, so its error is the one raised when both are
// bad. Only the text of the first reaches the result; the second counts just for the number in the
// marker. Every row used here must have an a, as the author is read without a check.
Result compare_call(const Call& call, const Layout& layout) {
    DocumentPtr v1 = open_input(*layout.at(call, 'i'), nullptr);
    if (!v1) return neutral(call);
    DocumentPtr v2 = open_input(*layout.at(call, 'V'), nullptr);
    if (!v2) return neutral(call);
    return finish(call, layout, marked(comparison_marker(v1, v2, text_of(layout.at(call, 'a')->str)), v1));
}
const Impls compare{{"Comparer::call_000_Compare", "Comparer::call_001_Compare", "Comparer::call_002_Compare",
                     "Comparer::call_003_Compare", "Comparer::call_004_Compare", "Comparer::call_005_Compare",
                     "Comparer::call_006_Compare", "Comparer::call_007_Compare", "Comparer::call_008_Compare",
                     "Comparer::call_009_Compare"},
                    [](const Call& call) { return compare_call(call, layout_of(call, kCompare)); }};
// None of these rows has an output, so `finish` answers the page streams of the marked document.
const Impls compare_to_images{{"Comparer::call_000_CompareToImages", "Comparer::call_001_CompareToImages",
                               "Comparer::call_002_CompareToImages", "Comparer::call_003_CompareToImages"},
                              [](const Call& call) { return compare_call(call, layout_of(call, kCompareToImages)); }};

// ---- Splitter ------------------------------------------------------------------------------------

constexpr const char* kSplitterIo[] = {"io", "iot", "iot", "iot", "iot"};
// Answers the indexes as counted in the document that came in, not after removal. For the pages
// "a", " " and "b" the list holds 1 and the text written is "a\fb".
const Impls remove_blank_pages{
    {"Splitter::call_000_RemoveBlankPages", "Splitter::call_001_RemoveBlankPages", "Splitter::call_002_RemoveBlankPages",
     "Splitter::call_003_RemoveBlankPages", "Splitter::call_004_RemoveBlankPages"},
    [](const Call& call) {
        const Layout layout = layout_of(call, kSplitterIo);
        DocumentPtr doc = open_input(*layout.at(call, 'i'), nullptr);
        if (!doc) return neutral(call);
        auto removed = std::make_shared<Collection>("System.Collections.Generic.List`1[System.Int32]");
        std::vector<std::u16string> kept;
        const auto pages = pages_of(doc);
        for (std::size_t k = 0; k < pages.size(); ++k) {
            // A page is blank when it is empty or holds only spaces, tabs, carriage returns, line
            // feeds and vertical tabs. Other characters, a no-break space for one, count as
            // content and keep the page.
            const bool blank = pages[k].find_first_not_of(u" \t\r\n\v") == std::u16string::npos;
            if (blank) removed->items.push_back(Element::of_int(static_cast<int64_t>(k)));
            else kept.push_back(pages[k]);
        }
        const Result written = finish(call, layout, document_of_utf16(joined_pages(kept, 0, kept.size())));
        // Each row has an output, so a successful write answers void. Any other kind means that
        // the write failed, and the list must not be answered over the pending exception.
        if (written.kind != ResultKind::kVoid) return neutral(call);
        return handle_result(std::move(removed));
    }};

constexpr const char* kExtract[] = {"iosn", "iotsn", "iotsn", "iotsn", "iotsn"};
const Impls extract_pages{
    {"Splitter::call_000_ExtractPages", "Splitter::call_001_ExtractPages", "Splitter::call_002_ExtractPages",
     "Splitter::call_003_ExtractPages", "Splitter::call_004_ExtractPages"},
    [](const Call& call) {
        const Layout layout = layout_of(call, kExtract);
        DocumentPtr doc = open_input(*layout.at(call, 'i'), nullptr);
        if (!doc) return neutral(call);
        const auto pages = pages_of(doc);
        // `start` is zero-based and `count` is a number of pages, not an end index.
        const int32_t start = layout.at(call, 's')->i32, count = layout.at(call, 'n')->i32;
        // The signs are tested first, because a negative value would turn into a huge one when
        // cast. Adding after the cast also avoids int32 overflow. With 5 pages, start 3 and count
        // 2 pass, since 5 is not greater than 5, while count 3 is refused. Start 5 with count 0
        // passes too and gives an empty text.
        if (start < 0 || count < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(count) > pages.size()) {
            raise("System.ArgumentOutOfRangeException", "The pages asked for are not in the document.");
            return neutral(call);
        }
        return finish(call, layout,
                      document_of_utf16(joined_pages(pages, static_cast<std::size_t>(start),
                                                     static_cast<std::size_t>(start) + static_cast<std::size_t>(count))));
    }};

// "<stem>_<k><ext>" of a file name, k from 1.
std::u16string part_name(const std::u16string& name, std::size_t k) {
    // A dot counts as the start of the extension only when it comes after the last slash.
    // "out/report.docx" with k = 2 gives "out/report_2.docx", while "dir.v1/report" has no
    // extension and gives "dir.v1/report_2". Of several dots the last one counts.
    const std::size_t slash = name.find_last_of(u'/');
    const std::size_t dot = name.find_last_of(u'.');
    const std::size_t at = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash) ? dot : name.size();
    return name.substr(0, at) + u"_" + utf16_of_ascii(std::to_string(k)) + name.substr(at);
}

constexpr const char* kSplit[] = {"ioP", "iotP", "iotP", "itP", "itP"};
// Each page becomes a document of its own and is saved separately. With an output the parts go to
// numbered files and the call answers void; without one they are collected and answered as an
// array of streams in page order.
const Impls split{{"Splitter::call_000_Split", "Splitter::call_001_Split", "Splitter::call_002_Split",
                   "Splitter::call_003_Split", "Splitter::call_004_Split"},
                  [](const Call& call) {
                      const Layout layout = layout_of(call, kSplit);
                      DocumentPtr doc = open_input(*layout.at(call, 'i'), nullptr);
                      if (!doc) return neutral(call);
                      const auto pages = pages_of(doc);
                      const Arg* target = layout.at(call, 't');
                      const Arg* output = layout.at(call, 'o');
                      auto parts = std::make_shared<Collection>("System.IO.Stream[]");
                      int32_t format;
                      ObjectPtr options;
                      // Resolved once ahead of the loop, so a bad target fails the call before the
                      // first part is written and all the parts share the same format and options.
                      if (!target_of(target, format, options)) return neutral(call);
                      for (std::size_t k = 0; k < pages.size(); ++k) {
                          DocumentPtr part = document_of_utf16(pages[k]);
                          std::string data;
                          if (output != nullptr) {
                              if (is_null(output->str)) {
                                  raise_null_argument("fileName");
                                  return neutral(call);
                              }
                              // The loop counts from 0 and the file names from 1. `name` must stay
                              // a variable of its own, because `view` points into it during both
                              // the save and the write.
                              const std::u16string name = part_name(text_of(output->str), k + 1);
                              const c::PyStrView view = view_of(name);
                              // The name of the part carries the extension of the given name, so
                              // without a target the format follows from it. Parts are written as
                              // they are made: when the third fails, the first two files already
                              // exist.
                              if (!saved_bytes(part, format, options, &view, data) || !write_whole_file(&view, data))
                                  return neutral(call);
                          } else {
                              if (!saved_bytes(part, format, options, nullptr, data)) return neutral(call);
                              parts->items.push_back(Element::of_object(memory_stream_of(data)));
                          }
                      }
                      if (output != nullptr) return void_result();
                      return handle_result(std::move(parts));
                  }};

// ---- Replacer ------------------------------------------------------------------------------------

constexpr const char* kReplace[] = {"iopr", "iotpr", "iotprx", "iotpr", "iotprx", "iotpr", "iotprx", "iotpr", "iotprx"};
// From row 5 on the rows with and without x come in the opposite order to `kReplace`. The x stands
// last and is not read, so i, o, t, p and r have the same positions in both tables.
constexpr const char* kReplaceRegex[] = {"iopr",   "iotpr", "iotprx", "iotpr", "iotprx",
                                         "iotprx", "iotpr", "iotprx", "iotpr"};
constexpr const char* kReplaceToImages[] = {"itpr", "itprx", "itpr", "itprx"};
constexpr const char* kReplaceToImagesRegex[] = {"itprx", "itpr", "itprx", "itpr"};

// The document is opened, changed in memory and only then written, so a bad pattern leaves the
// output untouched. `regex` comes from the member that was called and is not derived from the
// pattern.
Result replace_call(const Call& call, const Layout& layout, bool regex) {
    DocumentPtr doc = open_input(*layout.at(call, 'i'), nullptr);
    if (!doc) return neutral(call);
    // `doc` is passed by reference and points to the changed document afterwards; the `finish`
    // below depends on that.
    const int32_t count = replace_text(doc, text_of(layout.at(call, 'p')->str), text_of(layout.at(call, 'r')->str), regex);
    if (count < 0) return neutral(call);
    const Result written = finish(call, layout, doc);
    // The count is the answer only when an output was written. The image forms answer their
    // streams and drop the count, and a failed write is passed on as it is.
    if (layout.at(call, 'o') == nullptr || written.kind != ResultKind::kVoid) return written;
    return int_result(count);
}
const Impls replace{{"Replacer::call_000_Replace", "Replacer::call_001_Replace", "Replacer::call_002_Replace",
                     "Replacer::call_003_Replace", "Replacer::call_004_Replace", "Replacer::call_005_Replace",
                     "Replacer::call_006_Replace", "Replacer::call_007_Replace", "Replacer::call_008_Replace"},
                    [](const Call& call) { return replace_call(call, layout_of(call, kReplace), false); }};
// Has a table of its own, but shares `replace_call` with the plain form; the last argument is what
// switches to regular expressions.
const Impls replace_regex{
    {"Replacer::call_000_ReplaceRegex", "Replacer::call_001_ReplaceRegex", "Replacer::call_002_ReplaceRegex",
     "Replacer::call_003_ReplaceRegex", "Replacer::call_004_ReplaceRegex", "Replacer::call_005_ReplaceRegex",
     "Replacer::call_006_ReplaceRegex", "Replacer::call_007_ReplaceRegex", "Replacer::call_008_ReplaceRegex"},
    [](const Call& call) { return replace_call(call, layout_of(call, kReplaceRegex), true); }};
const Impls replace_to_images{{"Replacer::call_000_ReplaceToImages", "Replacer::call_001_ReplaceToImages",
                               "Replacer::call_002_ReplaceToImages", "Replacer::call_003_ReplaceToImages"},
                              [](const Call& call) { return replace_call(call, layout_of(call, kReplaceToImages), false); }};
const Impls replace_to_images_regex{
    {"Replacer::call_000_ReplaceToImagesRegex", "Replacer::call_001_ReplaceToImagesRegex",
     "Replacer::call_002_ReplaceToImagesRegex", "Replacer::call_003_ReplaceToImagesRegex"},
    [](const Call& call) { return replace_call(call, layout_of(call, kReplaceToImagesRegex), true); }};

// ---- Watermarker ---------------------------------------------------------------------------------

// The marker of the image: its size, read whole from its file, stream or bytes.
bool image_marker(const Arg& image, std::u16string& out) {
    std::string data;
    std::size_t size = 0;
    // Bytes bring their own length, so their size is taken without copying them. A file or stream
    // has to be read whole to learn its size, which also makes an unreadable image fail the call.
    if (image.kind == ArgKind::kBytes) {
        if (image.bytes == nullptr || image.bytes->data == nullptr) {
            raise_null_argument("watermarkImageBytes");
            return false;
        }
        size = static_cast<std::size_t>(image.bytes->length);
    } else if (image.kind == ArgKind::kStr) {
        if (is_null(image.str)) {
            raise_null_argument("watermarkImageFileName");
            return false;
        }
        if (!read_whole_file(image.str, data)) return false;
        size = data.size();
    } else {
        if (!read_whole_stream(image, data)) return false;
        size = data.size();
    }
    // Only the size of the image goes into the document: 2048 bytes give "[image watermark: 2048
    // bytes]". Two images of the same size therefore give the same marker.
    out = u"[image watermark: " + utf16_of_ascii(std::to_string(size)) + u" bytes]";
    return true;
}

constexpr const char* kSetText[] = {"iow", "iowx", "iotw", "iotwx", "iotw", "iotwx", "iotw", "iotwx", "iotw", "iotwx"};
// The text is put into the marker as given, and the result takes the usual way through `marked`
// and `finish`. Each row has a w, so its position is read without a check.
const Impls set_text{{"Watermarker::call_000_SetText", "Watermarker::call_001_SetText", "Watermarker::call_002_SetText",
                      "Watermarker::call_003_SetText", "Watermarker::call_004_SetText", "Watermarker::call_005_SetText",
                      "Watermarker::call_006_SetText", "Watermarker::call_007_SetText", "Watermarker::call_008_SetText",
                      "Watermarker::call_009_SetText"},
                     [](const Call& call) {
                         const Layout layout = layout_of(call, kSetText);
                         DocumentPtr doc = open_input(*layout.at(call, 'i'), nullptr);
                         if (!doc) return neutral(call);
                         return finish(call, layout,
                                       marked(u"[watermark: " + text_of(layout.at(call, 'w')->str) + u"]", doc));
                     }};

constexpr const char* kSetImage[] = {"iow", "iowx", "iotw", "iotwx", "iotw", "iotwx", "iotw", "iotwx", "iotw", "iotwx"};
// The first four rows have w, which may be a text, and the last four W, which is always read as an
// image. `image_call` depends on this difference in case.
constexpr const char* kToImages[] = {"itw", "itwx", "itw", "itwx", "itW", "itWx", "itW", "itWx"};
// Serves both the image overloads that write an output and all the overloads that answer page
// streams, including those with a text watermark.
Result image_call(const Call& call, const Layout& layout) {
    DocumentPtr doc = open_input(*layout.at(call, 'i'), nullptr);
    if (!doc) return neutral(call);
    std::u16string marker;
    // A string under w has two meanings. In the overloads with an output it is the file name of an
    // image; in those without one it is the watermark text. The missing o tells them apart, so an
    // image file name in an output-less overload has to use W.
    if (const Arg* text = layout.at(call, 'w'); text != nullptr && text->kind == ArgKind::kStr &&
                                                layout.at(call, 'o') == nullptr) {
        marker = u"[watermark: " + text_of(text->str) + u"]";
    } else if (!image_marker(*(layout.at(call, 'w') != nullptr ? layout.at(call, 'w') : layout.at(call, 'W')), marker)) {
        // `image_marker` has raised the exception by now and left `marker` empty, so nothing may
        // be written.
        return neutral(call);
    }
    return finish(call, layout, marked(marker, doc));
}
const Impls set_image{{"Watermarker::call_000_SetImage", "Watermarker::call_001_SetImage",
                       "Watermarker::call_002_SetImage", "Watermarker::call_003_SetImage",
                       "Watermarker::call_004_SetImage", "Watermarker::call_005_SetImage",
                       "Watermarker::call_006_SetImage", "Watermarker::call_007_SetImage",
                       "Watermarker::call_008_SetImage", "Watermarker::call_009_SetImage"},
                      [](const Call& call) { return image_call(call, layout_of(call, kSetImage)); }};
const Impls set_watermark_to_images{
    {"Watermarker::call_000_SetWatermarkToImages", "Watermarker::call_001_SetWatermarkToImages",
     "Watermarker::call_002_SetWatermarkToImages", "Watermarker::call_003_SetWatermarkToImages",
     "Watermarker::call_004_SetWatermarkToImages", "Watermarker::call_005_SetWatermarkToImages",
     "Watermarker::call_006_SetWatermarkToImages", "Watermarker::call_007_SetWatermarkToImages"},
    [](const Call& call) { return image_call(call, layout_of(call, kToImages)); }};

// ---- ReportBuilder, MailMerger, MailMergeDataSource ------------------------------------------------

// Reads the data: one object (D), with its name (N: a text), or a list of
// objects (D) with a list of names (N: a list).
bool read_data(const Call& call, const Layout& layout) {
    // Each layout used with this function has a D, so `data` is not checked for null, while N is
    // absent in the overloads that take the data object alone.
    const Arg* data = layout.at(call, 'D');
    const Arg* names = layout.at(call, 'N');
    std::vector<Element> values;
    // Lists are recognised by the kind of the names argument: a reference means a list of names
    // and so a list of objects, a text means a single named object.
    if (data->kind == ArgKind::kRef && names != nullptr && names->kind == ArgKind::kRef) {
        std::vector<std::u16string> texts;
        // What is read is thrown away; the reading itself is the point, as an element that cannot
        // be converted fails the call. The values are read before the names, so their error comes
        // first.
        return read_values(*data, values) && read_texts(*names, texts);
    }
    // A null data object is accepted here, while in the list form above a null list raises an
    // exception.
    if (data->ref == nullptr) return true;
    Element value;
    return Element::from_ref(*data->ref, value);
}

Layout report_layout(const Call& call) {
    // Three data forms of ten overloads each: file, file+format, file+options,
    // streams+format, streams+options, each without and with options.
    static constexpr const char* kForms[] = {"io", "io", "iot", "iot", "iot", "iot", "iot", "iot", "iot", "iot"};
    // The second and third forms share the same letters; `read_data` tells a name from a list of
    // names by the kind of the argument.
    static constexpr const char* kData[] = {"D", "DN", "DN"};
    const std::size_t k = overload_of(call);
    // The tens pick the data form, the units the input and output, and odd numbers end in x.
    // Overload 17 gives "iot" + "DN" + "x", and overload 20 gives "io" + "DN".
    return Layout{std::string(kForms[k % 10]) + kData[k / 10] + (k % 2 ? "x" : "")};
}

const Impls build_report{
    {"ReportBuilder::call_000_BuildReport", "ReportBuilder::call_001_BuildReport", "ReportBuilder::call_002_BuildReport",
     "ReportBuilder::call_003_BuildReport", "ReportBuilder::call_004_BuildReport", "ReportBuilder::call_005_BuildReport",
     "ReportBuilder::call_006_BuildReport", "ReportBuilder::call_007_BuildReport", "ReportBuilder::call_008_BuildReport",
     "ReportBuilder::call_009_BuildReport", "ReportBuilder::call_010_BuildReport", "ReportBuilder::call_011_BuildReport",
     "ReportBuilder::call_012_BuildReport", "ReportBuilder::call_013_BuildReport", "ReportBuilder::call_014_BuildReport",
     "ReportBuilder::call_015_BuildReport", "ReportBuilder::call_016_BuildReport", "ReportBuilder::call_017_BuildReport",
     "ReportBuilder::call_018_BuildReport", "ReportBuilder::call_019_BuildReport", "ReportBuilder::call_020_BuildReport",
     "ReportBuilder::call_021_BuildReport", "ReportBuilder::call_022_BuildReport", "ReportBuilder::call_023_BuildReport",
     "ReportBuilder::call_024_BuildReport", "ReportBuilder::call_025_BuildReport", "ReportBuilder::call_026_BuildReport",
     "ReportBuilder::call_027_BuildReport", "ReportBuilder::call_028_BuildReport", "ReportBuilder::call_029_BuildReport"},
    [](const Call& call) {
        const Layout layout = report_layout(call);
        DocumentPtr doc = open_input(*layout.at(call, 'i'), nullptr);
        // The template is opened first and the data read next, both ahead of the write, so a bad
        // data item leaves no output behind.
        if (!doc || !read_data(call, layout)) return neutral(call);
        return finish(call, layout, doc);
    }};

constexpr const char* kTemplateToImages[] = {"itDN", "itDNx", "itDN", "itDNx"};
const Impls build_report_to_images{
    {"ReportBuilder::call_000_BuildReportToImages", "ReportBuilder::call_001_BuildReportToImages",
     "ReportBuilder::call_002_BuildReportToImages", "ReportBuilder::call_003_BuildReportToImages"},
    [](const Call& call) {
        const Layout layout = layout_of(call, kTemplateToImages);
        DocumentPtr doc = open_input(*layout.at(call, 'i'), nullptr);
        if (!doc || !read_data(call, layout)) return neutral(call);
        return finish(call, layout, doc);
    }};

// Reads both lists to their end before comparing their sizes, so a bad element is reported ahead
// of a difference in number. Two names with three values are refused, while two empty lists pass.
// The contents are not kept.
bool read_fields(const Arg& names, const Arg& values) {
    std::vector<std::u16string> texts;
    std::vector<Element> items;
    if (!read_texts(names, texts) || !read_values(values, items)) return false;
    if (texts.size() != items.size()) {
        raise_argument("The field names and values differ in number.");
        return false;
    }
    return true;
}

constexpr const char* kExecute[] = {"ioNV", "iotNV", "iotNVx", "iotNV", "iotNVx", "iotNV", "iotNVx", "iotNV", "iotNVx"};
const Impls mail_merge{{"MailMerger::call_000_Execute", "MailMerger::call_001_Execute", "MailMerger::call_002_Execute",
                        "MailMerger::call_003_Execute", "MailMerger::call_004_Execute", "MailMerger::call_005_Execute",
                        "MailMerger::call_006_Execute", "MailMerger::call_007_Execute", "MailMerger::call_008_Execute"},
                       [](const Call& call) {
                           const Layout layout = layout_of(call, kExecute);
                           DocumentPtr doc = open_input(*layout.at(call, 'i'), nullptr);
                           // The template is opened before the fields are read, so a missing file
                           // is reported ahead of bad names or values. Both checks come before the
                           // write.
                           if (!doc || !read_fields(*layout.at(call, 'N'), *layout.at(call, 'V'))) return neutral(call);
                           return finish(call, layout, doc);
                       }};

constexpr const char* kExecuteToImages[] = {"itNV", "itNVx", "itNV", "itNVx"};
// The same steps as `mail_merge`, with rows that have no output, so `finish` answers one stream
// per page.
const Impls mail_merge_to_images{
    {"MailMerger::call_000_ExecuteToImages", "MailMerger::call_001_ExecuteToImages",
     "MailMerger::call_002_ExecuteToImages", "MailMerger::call_003_ExecuteToImages"},
    [](const Call& call) {
        const Layout layout = layout_of(call, kExecuteToImages);
        DocumentPtr doc = open_input(*layout.at(call, 'i'), nullptr);
        if (!doc || !read_fields(*layout.at(call, 'N'), *layout.at(call, 'V'))) return neutral(call);
        return finish(call, layout, doc);
    }};

// The names and values are checked here, when the source is created, and then dropped. The object
// answered carries its type name and no field data.
const Impls data_source{{"MailMergeDataSource::call_000_Create"}, [](const Call& call) {
                            if (!read_fields(call[0], call[1])) return neutral(call);
                            return handle_result(std::make_shared<ModelObject>(call.member.owner->net_name));
                        }};

}  // namespace
}  // namespace standin::interop::model::lowcode
