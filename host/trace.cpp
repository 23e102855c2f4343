/*
 * Keeps one process-wide flag that decides whether trace lines reach standard output.
 */
#include "trace.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "environment.h"

namespace inkmere::host {

namespace {
bool g_tracing = false;
}

int32_t parse_trace_level(const char* text) {
    if (text == nullptr) return 0;
    // strtoll reports overflow only through errno, which must be cleared first. "3000000000" fits
    // long long but not 32 bits, so it gives INT32_MAX.
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX || (errno == ERANGE && value > 0)) return INT32_MAX;
    if (value < INT32_MIN || (errno == ERANGE && value < 0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool tracing_enabled() { return g_tracing; }

void enable_tracing_from_environment() {
    if (g_tracing) return;
    const auto value = read_variable("COREHOST_TRACE");
    if (value && parse_trace_level(value->c_str()) > 0) {
        // Set before the call below, since trace_line drops its text while the flag is off.
        g_tracing = true;
        trace_line("CLR host tracing enabled");
    }
}

void trace_line(const char* format, ...) {
    if (!g_tracing) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputs("\r\n", stdout);
    std::fflush(stdout);
}

}  // namespace inkmere::host
