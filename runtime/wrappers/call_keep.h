// Objects kept alive for the call into .NET that is running.
//
// .NET goes on using some values after the code that handed them over has
// returned: a handle read out of a safe-handle object (which an attribute
// read may have made just now, and which frees the handle when it goes), or
// a sequence item that crossed as its handle. What owns such a handle is kept
// here until the call that uses it has returned.
//
// Calls into .NET nest only synchronously (callbacks run inside a call), so
// what is kept forms a stack. Every place that calls .NET from Python opens a
// CallKeep; its end releases what was kept since it opened, by the converters
// of its arguments and by the callbacks .NET made during the call. Callbacks
// open none: what they keep belongs to the call that runs them.
#pragma once

#include <cstddef>

#include "runtime/core/python.h"

namespace inkmere::runtime {

namespace detail {
extern std::size_t kept_count;
void release_kept_since(std::size_t mark) noexcept;
}  // namespace detail

// Takes the reference over until the innermost open CallKeep ends. False,
// with the reference still the caller's and no error set, when there is no
// memory to keep it.
bool keep_for_call(PyObject* owned) noexcept;

class CallKeep {
public:
    CallKeep() noexcept : mark_(detail::kept_count) {}
    CallKeep(const CallKeep&) = delete;
    CallKeep& operator=(const CallKeep&) = delete;
    ~CallKeep() { release(); }

    // Releases what was kept since this scope opened (before another
    // overload attempt, or at its end).
    void release() noexcept {
        if (detail::kept_count > mark_) detail::release_kept_since(mark_);
    }

private:
    std::size_t mark_;
};

}  // namespace inkmere::runtime
