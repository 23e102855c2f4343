// The flow-format writers of the stand-in model (saving_flow.cpp) and the
// saving callbacks that Document.Save calls on every format.
#pragma once

#include <cstdint>
#include <string>

#include "model/nodes.h"

namespace standin::interop::model {

// Where the caller said the document goes: a file by name, or (null) a stream.
struct SaveTarget {
    const c::PyStrView* file_name = nullptr;
};

// The document's main output in a flow format (HTML, Markdown, text, the
// marked text of the other formats), with the images, fonts, style sheet
// and parts written where the callbacks or the options say. False with the
// .NET exception raised.
bool write_flow(const DocumentPtr& doc, int32_t format, const ObjectPtr& options, const SaveTarget& target,
                std::string& out);

// The progress callback of the options, told of each section saved.
bool report_progress(const DocumentPtr& doc, const ObjectPtr& options);

// The page saving callback of the options for one page of a fixed-page
// save: `apart` is true when the page went where the callback said (its
// stream or a file of its own) instead of into the main output.
bool save_page_apart(const ObjectPtr& options, int32_t index, const std::string& page, const SaveTarget& target,
                     bool& apart);

// The resources of a fixed-page save (HTML_FIXED, SVG, XAML_FIXED): each
// image, and the style sheet of fixed HTML, through the resource saving
// callback; a line "%%resource <uri>" for each is appended to out.
bool save_fixed_resources(const DocumentPtr& doc, int32_t format, const ObjectPtr& options, const SaveTarget& target,
                          std::string& out);

}  // namespace standin::interop::model
