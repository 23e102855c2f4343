// Binding tables and readiness states of the generated types.
//
// A generated type describes itself in a traits struct T:
//
//   struct Node_T {
//       static constexpr const char* wrapper = "WrpNs_Ardvel.WrpNs_Inkmere.WrpCs_Node_5537FA29";
//       static constexpr std::array<const char*, 20> members = {"call_000_GetAncestor", ...};
//       static constexpr std::array<Probe, 0> deps = {};   // readiness dependencies, in order
//       ...
//   };
//
// bindings<T>() is the table's lazy accessor: built by name on the first call
// (complete, or failed at its first missing member), never rebuilt; a throw
// while building leaves it unbuilt for the next caller. type_state<T>() is the
// readiness state, built from the table and then the dependencies in order.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <tuple>

#include "inkmere/host/host_api.h"
#include "runtime/core/python.h"
#include "runtime/state/type_state.h"

namespace inkmere::bindings {

// A readiness dependency: true (with the failure text copied) when failed.
using Probe = bool (*)(std::string& text);

template <class T>
using TableOf = host::BindingTable<std::tuple_size_v<decltype(T::members)>>;

// Built once, out of the callers' way; the accessors below inline to the
// test of their static's guard.
template <class T>
[[gnu::noinline, gnu::cold]] TableOf<T> build_bindings() {
    TableOf<T> built;
    host::build_binding_table(built, T::wrapper, T::members);
    return built;
}

template <class T>
[[gnu::always_inline]] inline const TableOf<T>& bindings() {
    static const TableOf<T> table = build_bindings<T>();
    return table;
}

template <class Own, class T>
[[gnu::noinline, gnu::cold]] host::TypeState build_state_over();

// The readiness state of T over the table of Own (T itself for the bound
// classes; the generic .NET class behind a generic type).
template <class Own, class T>
[[gnu::always_inline]] inline const host::TypeState& state_over() {
    static const host::TypeState state = build_state_over<Own, T>();
    return state;
}

template <class Own, class T>
host::TypeState build_state_over() {
    host::TypeState built;
    const auto& table = bindings<Own>();
    if (table.failed) {
        built.failed = true;
        built.text = table.failure_text;
        return built;
    }
    for (Probe probe : T::deps) {
        if (probe(built.text)) {
            built.failed = built.referenced_failed = true;
            break;
        }
    }
    return built;
}

template <class T>
[[gnu::always_inline]] inline const host::TypeState& type_state() {
    return state_over<T, T>();
}

// The probe through which other types depend on T.
template <class T>
bool state_failed_probe(std::string& text) {
    const host::TypeState& state = type_state<T>();
    if (state.failed) text = state.text;
    return state.failed;
}

// The probe of a table that T's state lists.
template <class T>
bool table_failed_probe(std::string& text) {
    const auto& table = bindings<T>();
    if (table.failed) text = table.failure_text;
    return table.failed;
}

// The readiness check: false when ready; otherwise the TypeError (chained
// when a dependency failed) is raised and the result is true. A throw while
// the state is built becomes MemoryError or RuntimeError, also true.
template <class T>
[[gnu::always_inline]] inline bool check_type_state() noexcept {
    try {
        const host::TypeState& state = type_state<T>();
        if (!state.failed) [[likely]]
            return false;
        return runtime::check_type_state(state);
    } catch (...) {
        runtime::set_error_from_current_exception();
        return true;
    }
}

}  // namespace inkmere::bindings
