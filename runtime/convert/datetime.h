// DateTime, DateTimeOffset and TimeSpan values: the two argument converters
// ("O&" form), the unbox operations .NET calls for datetime, date, time and
// timedelta objects, the builders of those objects from .NET values, and the
// calendar arithmetic between ticks and fields.
#pragma once

#include "runtime/core/python.h"

#include <cstdint>

#include "inkmere/contract/dates.h"

namespace inkmere::runtime {

// Slot contract::NetDateTime: datetime, date and time objects (and
// subclasses). Aware values are written as UTC (kind 1).
int convert_datetime(PyObject* object, void* out) noexcept;
// Slot contract::NetTimeSpan: timedelta objects (and subclasses).
int convert_timespan(PyObject* object, void* out) noexcept;

// No type test of their own: .NET calls them for objects of the right type.
// unbox_datetime and unbox_time: 1 naive (clock ticks only), 2 aware (both
// fields), 0 with an error set.
int32_t unbox_datetime(PyObject* datetime, contract::NetDateTimeOffset* out) noexcept;
int32_t unbox_date(PyObject* date, contract::NetDateTime* out) noexcept;
int32_t unbox_time(PyObject* time, contract::NetDateTimeOffset* out) noexcept;
int32_t unbox_timedelta(PyObject* timedelta, contract::NetTimeSpan* out) noexcept;

// New references, or null with an error set.
PyObject* box_datetime(const contract::NetDateTimeAndOffset* value) noexcept;
PyObject* box_datetime_offset(const contract::NetDateTimeOffset* value) noexcept;
PyObject* box_timespan(contract::NetTimeSpan ticks) noexcept;
// A datetime.timezone; a count of -1 means no name (UTF-16LE units otherwise).
PyObject* box_timezone(const char16_t* name, int32_t count, int64_t offset_ticks) noexcept;

// Which class of the datetime module an object is an instance of, tested in
// the variant converter's order; kError with the import error set.
enum class DateTimeClass { kNone, kTimeDelta, kDateTime, kDate, kTime, kError };
DateTimeClass classify_datetime(PyObject* object) noexcept;

// ---- calendar arithmetic ---------------------------------------------------------

struct CalendarFields {
    int32_t kind;
    int32_t year;
    int32_t month;  // 1-12
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t microsecond;
};

// False when the date lies outside 0001-01-01..9999-12-31 or the ticks beyond
// the DateTime range. The time fields are taken as given.
bool calendar_to_ticks(const CalendarFields& fields, int64_t* ticks) noexcept;
// The fields of a DateTime's ticks (below a microsecond dropped) and its kind.
CalendarFields ticks_to_calendar(contract::NetDateTime value) noexcept;
// The ticks of a timedelta's normalised fields; false beyond the TimeSpan range.
bool timespan_ticks(int32_t days, int32_t seconds, int32_t microseconds, int64_t* ticks) noexcept;

// The offset of a datetime or time object as its own utcoffset() gives it.
struct UtcOffset {
    int32_t failed;   // an error is set
    int32_t present;  // aware
    int64_t ticks;
};
UtcOffset utc_offset_ticks(PyObject* object) noexcept;

}  // namespace inkmere::runtime
