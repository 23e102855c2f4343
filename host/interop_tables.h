// How the readiness state of an interop type follows from its binding
// tables, with the tables passed in as probes.
#pragma once

#include <cstddef>
#include <string>

#include "inkmere/host/host_api.h"

namespace inkmere::host {

struct TableStatus {
    bool failed;
    const std::string* text;  // the table's failure text
};
// Fetches a table (building it on first use) and reports it.
using TableProbe = TableStatus (*)();

// The own table first; then the referenced tables in order, each fetched only
// while every earlier one was found bound.
TypeState build_type_state(TableProbe own, const TableProbe* referenced, std::size_t count);

}  // namespace inkmere::host
