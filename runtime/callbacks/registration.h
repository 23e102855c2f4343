// The start-up step that starts the host and hands it the callback tables.
#pragma once

#include "runtime/core/python.h"

namespace inkmere::runtime {

// 0, or -1 with TypeError set carrying the host's failure text.
int start_host_and_register(const char* assembly_name, bool debug, const char* vendor_suffix) noexcept;

}  // namespace inkmere::runtime
