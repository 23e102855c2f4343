// Host tracing: one line per event on standard output, switched on by
// COREHOST_TRACE and never switched off again.
#pragma once

#include <cstdint>

namespace inkmere::host {

// The leading decimal integer of a text: leading blanks and a sign allowed,
// conversion stops at the first other character, no digits give 0. Values
// beyond 32 bits saturate.
int32_t parse_trace_level(const char* text);

bool tracing_enabled();

// When tracing is off, reads COREHOST_TRACE; a level above 0 switches it on
// and writes "CLR host tracing enabled".
void enable_tracing_from_environment();

// Writes one formatted line followed by "\r\n" and flushes it, when tracing
// is on.
void trace_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace inkmere::host
