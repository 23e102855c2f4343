// The fixed-page writer of the stand-in model (saving_pages.cpp), which
// Document.Save calls for the page-based formats.
#pragma once

#include <cstdint>
#include <string>

#include "model/nodes.h"
#include "model/saving_flow.h"

namespace standin::interop::model {

// True for the page-based save formats (PDF, XPS, SVG, the images ...).
bool is_fixed_page_format(int32_t format) noexcept;

// The content type of a save format's output ("text/plain" for TEXT and
// the formats without one of their own).
std::u16string content_type_of(int32_t format);

// The pages of the document that the options select (all without options),
// one page per section or page break, as deterministic text: a line
// "%%fixed-page <format>", then for each page "%%page <number>" (from 1) and
// the page's paragraphs, one line each; a page that the page saving
// callback sent elsewhere is left out. False with the .NET exception raised
// when the options' page set cannot be read or the callback failed.
bool write_fixed_pages(const DocumentNode& doc, int32_t format, const ObjectPtr& options, const SaveTarget& target,
                       std::string& out);

}  // namespace standin::interop::model
