/*
 * Turns a failed state into a pending TypeError; its own text is raised first, so the chained
 * error can follow it.
 */
#include "runtime/state/type_state.h"

#include "runtime/errors/errors.h"

namespace inkmere::runtime {

bool check_type_state(const host::TypeState& state) noexcept {
    if (!state.failed) return false;
    set_error_from_text(PyExc_TypeError, state.text.data(), state.text.size());
    if (state.referenced_failed) raise_chained(PyExc_TypeError, "one or more refereced type is not initialized");
    return true;
}

}  // namespace inkmere::runtime
