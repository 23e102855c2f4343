// What a member reads whole during its call: a file by name, or a stream
// (a .NET stream or a lent Python file object), as loading does.
#pragma once

#include <string>

#include "model/nodes.h"

namespace standin::interop::model {

// False with a .NET exception raised (or the Python error of the file
// object pending) when it cannot be read.
bool read_whole_file(const c::PyStrView* name, std::string& out);
bool read_whole_stream(const Arg& stream, std::string& out);
// A document of the bytes as loading makes it, with the file name it came
// from (null for a stream).
DocumentPtr loaded_document(std::string_view bytes, const c::PyStrView* name);

}  // namespace standin::interop::model
