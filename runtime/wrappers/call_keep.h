// Objects kept alive for the call into .NET that is running.
//
// .NET goes on using some values after the code that handed them over has
// returned: a handle read out of a safe-handle object (which an attribute
// read may have made just now, and which frees the handle when it goes), or
// a sequence item that crossed as its handle. What owns such a handle is kept
// here until the call that uses it has returned.
//
// Each thread keeps its own. A call into .NET and the callbacks .NET makes
// during it run on the thread that made the call and nest only synchronously
// there, so what one thread keeps is a stack of its own; other threads run
// their calls in between, whenever the interpreter switches threads inside
// the Python code that a call or a callback runs. Every place that calls
// .NET from Python opens a CallKeep; its end releases what its thread kept
// since it opened, by the converters of its arguments and by the callbacks
// .NET made during the call.
//
// An entry that .NET calls (a dispatcher) opens an EntryKeep instead: what
// converting the values it hands back keeps goes into its record with the
// result, which .NET releases once it has read them, whether or not a call
// from Python is running.
//
// The thread's stack is looked up only while something is kept somewhere:
// while nothing is, every thread's stack is empty, and a scope that opens
// needs no mark and a scope that ends has nothing to release.
#pragma once

#include <cstddef>

#include "runtime/core/python.h"

namespace inkmere::runtime {

namespace detail {
// What all threads keep together; it changes only with the interpreter lock held.
extern std::size_t kept_anywhere;
std::size_t kept_height() noexcept;
void release_kept_since(std::size_t mark) noexcept;
bool hold_kept_since(std::size_t mark, PyObject*& slot) noexcept;

inline std::size_t kept_mark() noexcept { return kept_anywhere == 0 ? 0 : kept_height(); }
}  // namespace detail

// Takes the reference over until the innermost open CallKeep or EntryKeep
// of this thread ends. False, with the reference still the caller's and no
// error set, when there is no memory to keep it.
bool keep_for_call(PyObject* owned) noexcept;

class CallKeep {
public:
    CallKeep() noexcept : mark_(detail::kept_mark()) {}
    CallKeep(const CallKeep&) = delete;
    CallKeep& operator=(const CallKeep&) = delete;
    ~CallKeep() { release(); }

    // Releases what this thread kept since this scope opened (before another
    // overload attempt, or at its end).
    void release() noexcept {
        if (detail::kept_anywhere != 0) detail::release_kept_since(mark_);
    }

protected:
    std::size_t mark_;
};

// A call's scope that can also hand what it kept over to the entry's record;
// what a failed entry kept goes when it returns, as a call's does.
class EntryKeep : public CallKeep {
public:
    // Puts what this thread kept since this scope opened into the record's
    // result slot, beside the result it holds (both in a tuple then), so
    // that it lives as long as the record. False with MemoryError set, all
    // of it still kept, when there is no memory for the tuple.
    bool hold_with(PyObject*& slot) noexcept {
        return detail::kept_anywhere == 0 || detail::hold_kept_since(mark_, slot);
    }
};

}  // namespace inkmere::runtime
