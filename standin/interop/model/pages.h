// The page count of the model's layout (layout_pages.cpp): page breaks of
// the main text end pages.
#pragma once

#include <cstdint>

#include "model/nodes.h"

namespace standin::interop::model {

int32_t page_count_of(const DocumentNode& doc);

}  // namespace standin::interop::model
