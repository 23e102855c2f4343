// What the one-call operations and the processor chain share
// (lowcode_operations.cpp, lowcode_chain.cpp): opening an input, writing an
// output, reading lent lists element by element, and the operations
// themselves over the plain text of the stand-in model.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../collections.h"
#include "model/model.h"
#include "model/sources.h"

namespace standin::interop::model::lowcode {

// The default image format of the image forms without a format (PNG).
inline constexpr int32_t kImageFormat = 101;

// A text view over a kept UTF-16 text.
c::PyStrView view_of(const std::u16string& text) noexcept;

// The document of an input argument: a file name, a stream or a Document
// handle, loaded with the load options of `options` (null: none). Null
// with the .NET exception raised when it cannot be had.
DocumentPtr open_input(const Arg& input, const Arg* options);

// Writes the document to an output argument (a file name or a stream) in
// the format or with the save options of `target` (an int32 or a handle;
// null: by the file name). False with the exception raised.
bool write_output(const DocumentPtr& doc, const Arg& output, const Arg* target);

// The pages of the document in the image format or options of `target`
// (null: PNG), one new memory stream each, as a .NET array of streams;
// false with the exception raised.
bool page_streams(const DocumentPtr& doc, const Arg* target, ObjectPtr& out);

// Reads a list argument element by element: a lent list or sequence through
// the element accessors of `list_entry` / `sequence_entry` (each element in
// the record `value` points to, reset before every read by `reset`), a
// bound .NET array by its elements. `each` gets the record or, for an
// array, null and the element. False when an element failed (the error
// pending) or `each` said so.
struct ListReader {
    int list_entry;
    int sequence_entry;
    void* value;
    std::function<void()> reset;
    std::function<bool(const Element* element)> each;
};
bool read_list(const Arg& list, const ListReader& reader);

// The texts of a text list (None: a null text); the elements of an object
// list (as the variant converter made them); the documents of a stream or
// text list; false as above.
bool read_texts(const Arg& list, std::vector<std::u16string>& out);
bool read_values(const Arg& list, std::vector<Element>& out);
bool read_documents(const Arg& list, bool streams, const Arg* load_options, std::vector<DocumentPtr>& out);

// The documents joined in order, each starting a section of its own.
DocumentPtr joined(const std::vector<DocumentPtr>& docs);
// A document of the text with one marker paragraph before it.
DocumentPtr marked(const std::u16string& marker, const DocumentPtr& doc);

// Replaces every match of the pattern (plain text or, with `regex`, an
// ECMAScript regular expression) in each paragraph; the count of
// replacements, or -1 with the exception raised.
int32_t replace_text(DocumentPtr& doc, const std::u16string& pattern, const std::u16string& replacement, bool regex);

// The marker of a comparison: "[compared by <author>: <n> changed paragraphs]".
std::u16string comparison_marker(const DocumentPtr& v1, const DocumentPtr& v2, const std::u16string& author);

}  // namespace standin::interop::model::lowcode
