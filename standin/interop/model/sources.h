// What a member reads whole during its call: a file by name, or a stream
// (a .NET stream or a lent Python file object), as loading does.
#pragma once

#include <string>

#include "model/model.h"
#include "model/nodes.h"

namespace standin::interop::model {

// False with a .NET exception raised (or the Python error of the file
// object pending) when it cannot be read.
bool read_whole_file(const c::PyStrView* name, std::string& out);
bool read_whole_stream(const Arg& stream, std::string& out);
// Writes the bytes whole to a file by name or to a stream; false as above.
bool write_whole_file(const c::PyStrView* name, const std::string& data);
bool write_whole_stream(const Arg& stream, const std::string& data);
// The bytes Document.Save writes of the document: in `format` when it is
// not -1, else in the format of the save options when there are some, else
// in the one the file name asks for (DOCX without a name); false with the
// .NET exception raised when the format is refused.
bool saved_bytes(const DocumentPtr& doc, int32_t format, const ObjectPtr& options, const c::PyStrView* file_name,
                 std::string& out);
// A new readable and writable .NET memory stream holding the bytes
// (streams.cpp).
ObjectPtr memory_stream_of(std::string_view bytes);
// A document of the bytes as loading makes it (with the load options of
// `options`, a handle argument, or none), with the file name it came from
// (null for a stream); null with a .NET exception raised when it cannot be
// loaded.
DocumentPtr loaded_document(std::string_view bytes, const c::PyStrView* name, const Arg* options = nullptr);

// A document of decoded plain text (document.cpp): one paragraph per line,
// a form feed ending a section.
DocumentPtr document_of_utf16(const std::u16string& text);
// A document of the bytes of a file or stream, loaded with the load options
// of `options` (a handle argument; null: the plain reading) as
// model/loading.cpp describes; null with a .NET exception raised when it
// cannot be loaded.
DocumentPtr load_text(std::string_view bytes, const Arg& options);

}  // namespace standin::interop::model
