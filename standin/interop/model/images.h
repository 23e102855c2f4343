// The images the stand-in draws (rendering_pages.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace standin::interop::model {

// A PNG of white pixels of that size (at least 1 and at most 4096 each way).
std::string white_png(int32_t width, int32_t height);

}  // namespace standin::interop::model
