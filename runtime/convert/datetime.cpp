/*
 * Converts between Python's datetime objects and .NET tick counts, in both directions. Going to
 * .NET, the fields are read straight from the object, turned into ticks by calendar_to_ticks or
 * timespan_ticks, and combined with the offset that utc_offset_ticks obtains from Python. Going to
 * Python, ticks_to_calendar splits the ticks into fields and the datetime module's own types build
 * the result. Argument converters shift aware values to UTC, whereas the unbox functions keep the
 * clock time and report the offset separately. The C interface is loaded on first use, so code
 * that needs its type objects calls datetime_api first.
 */
#include "runtime/convert/datetime.h"

#include <datetime.h>

#include "runtime/callbacks/builders.h"
#include "runtime/imports/imports.h"
#include "runtime/names/interned_names.h"

namespace inkmere::runtime {
namespace {

using namespace contract;

// The datetime module's native interface, imported once and kept in the
// header's slot: the capsule lives as long as the module, which is never
// unloaded, so later calls need no lookup.
PyDateTime_CAPI* datetime_api() noexcept {
    // The slot is static in datetime.h, so this source file has its own copy to fill. A failed
    // import leaves it null with the error set, and the next call tries again.
    if (PyDateTimeAPI == nullptr) {
        PyDateTimeAPI = static_cast<PyDateTime_CAPI*>(PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0));
    }
    return PyDateTimeAPI;
}

// Days before each month, for common years and then leap years. With months counted from 1,
// table[m - 1] is the days before month m and table[m] - table[m - 1] its length: February of a
// leap year is 60 - 31 = 29.
constexpr int32_t kCumulativeDays[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

constexpr bool is_leap(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The parameters are 64-bit so that the products are too: a full day of ticks is far beyond int32.
constexpr int64_t time_of_day_ticks(int64_t hour, int64_t minute, int64_t second, int64_t microsecond) {
    return ((hour * 60 + minute) * 60 + second) * kTicksPerSecond + microsecond * kTicksPerMicrosecond;
}

// The clock fields of a datetime (or date: midnight) object.
CalendarFields fields_of_datetime(PyObject* object) noexcept {
    return {kKindUnspecified,
            PyDateTime_GET_YEAR(object),
            PyDateTime_GET_MONTH(object),
            PyDateTime_GET_DAY(object),
            PyDateTime_DATE_GET_HOUR(object),
            PyDateTime_DATE_GET_MINUTE(object),
            PyDateTime_DATE_GET_SECOND(object),
            PyDateTime_DATE_GET_MICROSECOND(object)};
}

CalendarFields fields_of_date(PyObject* object) noexcept {
    // A date object has no clock fields to read, so zeros make it midnight.
    return {kKindUnspecified, PyDateTime_GET_YEAR(object), PyDateTime_GET_MONTH(object), PyDateTime_GET_DAY(object),
            0, 0, 0, 0};
}

int64_t ticks_of_time(PyObject* object) noexcept {
    return time_of_day_ticks(PyDateTime_TIME_GET_HOUR(object), PyDateTime_TIME_GET_MINUTE(object),
                             PyDateTime_TIME_GET_SECOND(object), PyDateTime_TIME_GET_MICROSECOND(object));
}

bool ticks_of_delta(PyObject* delta, int64_t* ticks) noexcept {
    return timespan_ticks(PyDateTime_DELTA_GET_DAYS(delta), PyDateTime_DELTA_GET_SECONDS(delta),
                          PyDateTime_DELTA_GET_MICROSECONDS(delta), ticks);
}

// Returns 0, the failure result of the converters and unboxers, so they can return this call
// directly.
int overflow(const char* what) noexcept {
    PyErr_Format(PyExc_OverflowError, "value too large or too small for .Net %s", what);
    return 0;
}

// A timedelta of the ticks, below a microsecond dropped toward zero.
PyObject* new_delta(PyDateTime_CAPI* api, int64_t ticks) noexcept {
    // Every part carries the sign of the ticks; the constructor normalises.
    auto days = static_cast<int>(ticks / kTicksPerDay);
    // The remainder keeps the sign of the ticks. For -15 ticks the parts are 0 days, 0 seconds and
    // -1 microsecond, which Python normalises to -1 day, 86399 seconds and 999999 microseconds.
    auto seconds = static_cast<int>((ticks / kTicksPerSecond) % 86400);
    auto microseconds = static_cast<int>((ticks / kTicksPerMicrosecond) % 1'000'000);
    return api->Delta_FromDelta(days, seconds, microseconds, 1, api->DeltaType);
}

// datetime(fields..., tzinfo) through the module's own type.
PyObject* call_datetime(const CalendarFields& f, PyObject* tzinfo) noexcept {
    Ref type(import_attr(interned.datetime_module, interned.datetime_type));
    if (!type) return nullptr;
    return PyObject_CallFunction(type.get(), "iiiiiiiO", f.year, f.month, f.day, f.hour, f.minute, f.second,
                                 f.microsecond, tzinfo);
}

// timezone(timedelta(offset)), or timezone(timedelta(offset), name).
PyObject* new_timezone(PyDateTime_CAPI* api, int64_t offset_ticks, PyObject* name) noexcept {
    Ref type(import_attr(interned.datetime_module, interned.timezone));
    if (!type) return nullptr;
    Ref delta(new_delta(api, offset_ticks));
    if (!delta) return nullptr;
    // A null name ends the argument list early and gives the one-argument form. Python's timezone
    // raises ValueError unless the offset is strictly between -24 and 24 hours.
    return PyObject_CallFunctionObjArgs(type.get(), delta.get(), name, nullptr);
}

PyObject* datetime_with_offset(PyDateTime_CAPI* api, const CalendarFields& fields, int64_t offset_ticks) noexcept {
    Ref zone(new_timezone(api, offset_ticks, nullptr));
    if (!zone) return nullptr;
    return call_datetime(fields, zone.get());
}

}  // namespace

// ---- calendar arithmetic --------------------------------------------------------

bool calendar_to_ticks(const CalendarFields& f, int64_t* ticks) noexcept {
    // The year and month are checked before they index the table. On failure *ticks is left
    // untouched and no Python error is set; that is up to the caller.
    if (f.year < 1 || f.year > 9999 || f.month < 1 || f.month > 12) return false;
    const int32_t* table = kCumulativeDays[is_leap(f.year) ? 1 : 0];
    if (f.day < 1 || f.day > table[f.month] - table[f.month - 1]) return false;
    int64_t y = f.year - 1;
    // Counts whole days since 0001-01-01: y complete years with their leap days, then the months
    // and days of this year. For 2000-03-01, y is 1999: 729635 + 499 - 19 + 4 + 60 + 1 - 1 =
    // 730179.
    int64_t days = 365 * y + y / 4 - y / 100 + y / 400 + table[f.month - 1] + f.day - 1;
    int64_t result = days * kTicksPerDay + time_of_day_ticks(f.hour, f.minute, f.second, f.microsecond);
    if (result < 0 || result > kMaxDateTimeTicks) return false;
    *ticks = result;
    return true;
}

// The inverse of calendar_to_ticks: peels off whole cycles of 400, 100, 4 and 1 years, then finds
// the month. Ticks below a microsecond are dropped, as Python cannot hold them.
CalendarFields ticks_to_calendar(NetDateTime value) noexcept {
    CalendarFields f{};
    f.kind = datetime_kind(value);
    int64_t t = datetime_ticks(value);
    int64_t n = t / kTicksPerDay;
    int64_t y400 = n / 146097;
    n -= 146097 * y400;
    int64_t y100 = n / 36524;
    // The last day of a 400-year cycle divides out as a fifth century, because that cycle has one
    // day more than four centuries of 36524. For 2000-12-31 the remainder is 146096, giving 4,
    // which must count as 3; the year step below has the same case with day 1460 of a 4-year
    // group.
    if (y100 == 4) y100 = 3;
    n -= 36524 * y100;
    int64_t y4 = n / 1461;
    n -= 1461 * y4;
    int64_t y1 = n / 365;
    if (y1 == 4) y1 = 3;
    n -= 365 * y1;
    f.year = static_cast<int32_t>(400 * y400 + 100 * y100 + 4 * y4 + y1 + 1);
    // The fourth year of a group is a leap year, except in a century's last group (y4 == 24),
    // where only the fourth century of the cycle has one: 2000 is leap, 1900 is not.
    bool leap = y1 == 3 && (y4 != 24 || y100 == 3);
    const int32_t* table = kCumulativeDays[leap ? 1 : 0];
    // A first guess that cannot be too high, since no month has 32 days; the loop then moves up.
    // Day 59 of a common year starts at month 2, and 59 <= 59 moves it to March, day 1.
    int32_t m = static_cast<int32_t>(n / 32) + 1;
    while (table[m] <= n) ++m;
    f.month = m;
    f.day = static_cast<int32_t>(n - table[m - 1] + 1);
    f.hour = static_cast<int32_t>((t / kTicksPerHour) % 24);
    f.minute = static_cast<int32_t>((t / kTicksPerMinute) % 60);
    f.second = static_cast<int32_t>((t / kTicksPerSecond) % 60);
    f.microsecond = static_cast<int32_t>((t / kTicksPerMicrosecond) % 1'000'000);
    return f;
}

bool timespan_ticks(int32_t days, int32_t seconds, int32_t microseconds, int64_t* ticks) noexcept {
    int64_t d = days, s = seconds, us = microseconds;
    // Python keeps seconds and microseconds non-negative and puts the sign in the days alone. The
    // limit test below compares magnitudes, so all parts must first share one sign. For -1
    // microsecond, stored as (-1, 86399, 999999), t is -1, leaving s = 0 and us = -1.
    if (d < 0) {
        // The non-positive pair that gives the same total as (days, seconds, us).
        d += 1;
        int64_t t = (s - 86400) * 1'000'000 + us;
        s = t / 1'000'000;
        us = t % 1'000'000;
    }
    s += d * 86400;
    int64_t abs_s = s < 0 ? -s : s, abs_us = us < 0 ? -us : us;
    // The largest int64 tick count is 922337203685.4775807 seconds. Testing before the
    // multiplication keeps the product below from overflowing.
    if (abs_s > 922337203685 || (abs_s == 922337203685 && abs_us > 477580)) return false;
    *ticks = (s * 1'000'000 + us) * kTicksPerMicrosecond;
    return true;
}

// Three outcomes: failed with an error set, present with the ticks, or neither for a naive object.
// Callers must test failed first, because present is 0 in that case too.
UtcOffset utc_offset_ticks(PyObject* object) noexcept {
    UtcOffset result{0, 0, 0};
    Ref tzinfo(PyObject_GetAttr(object, interned.tzinfo));
    if (!tzinfo) {
        result.failed = 1;
        return result;
    }
    if (tzinfo.get() == Py_None) return result;
    Ref offset(PyObject_CallMethodObjArgs(object, interned.utcoffset, nullptr));
    if (!offset) {
        result.failed = 1;
        return result;
    }
    // A tzinfo may decline to give an offset, for instance for a time without a date; Python
    // treats such an object as naive, and so does this.
    if (offset.get() == Py_None) return result;
    PyDateTime_CAPI* api = datetime_api();
    if (api == nullptr) {
        result.failed = 1;
        return result;
    }
    // An overridden utcoffset can return anything, and ticks_of_delta reads the timedelta's fields
    // without checking the type.
    if (!PyObject_TypeCheck(offset.get(), api->DeltaType)) {
        PyErr_SetString(PyExc_TypeError, "instance utcoffset() return wrong value");
        result.failed = 1;
        return result;
    }
    if (!ticks_of_delta(offset.get(), &result.ticks)) {
        PyErr_SetString(PyExc_OverflowError, "value too large or too small utc offset");
        result.failed = 1;
        return result;
    }
    result.present = 1;
    return result;
}

DateTimeClass classify_datetime(PyObject* object) noexcept {
    PyDateTime_CAPI* api = datetime_api();
    if (api == nullptr) return DateTimeClass::kError;
    if (PyObject_TypeCheck(object, api->DeltaType)) return DateTimeClass::kTimeDelta;
    // Must come before the date test: datetime is a subclass of date, so the other order would
    // reduce each datetime to midnight.
    if (PyObject_TypeCheck(object, api->DateTimeType)) return DateTimeClass::kDateTime;
    if (PyObject_TypeCheck(object, api->DateType)) return DateTimeClass::kDate;
    if (PyObject_TypeCheck(object, api->TimeType)) return DateTimeClass::kTime;
    return DateTimeClass::kNone;
}

// ---- argument converters ----------------------------------------------------------

int convert_datetime(PyObject* object, void* out) noexcept {
    auto* slot = static_cast<NetDateTime*>(out);
    switch (classify_datetime(object)) {
        case DateTimeClass::kError:
            return 0;
        case DateTimeClass::kDateTime: {
            UtcOffset offset = utc_offset_ticks(object);
            if (offset.failed) return 0;
            int64_t ticks = 0;
            if (!calendar_to_ticks(fields_of_datetime(object), &ticks)) return overflow("DateTime");
            if (!offset.present) {
                *slot = make_net_datetime(ticks, kKindUnspecified);
                return 1;
            }
            // Both lie within the DateTime range, so the difference cannot overflow.
            int64_t utc = ticks - offset.ticks;
            // A value near either end of the calendar can leave the range once shifted: 0001-01-01
            // 00:00 at +01:00 would fall before tick 0.
            if (utc < 0 || utc > kMaxDateTimeTicks) return overflow("DateTime");
            *slot = make_net_datetime(utc, kKindUtc);
            return 1;
        }
        case DateTimeClass::kDate: {
            int64_t ticks = 0;
            if (!calendar_to_ticks(fields_of_date(object), &ticks)) return overflow("DateTime");
            *slot = make_net_datetime(ticks, kKindUnspecified);
            return 1;
        }
        case DateTimeClass::kTime: {
            UtcOffset offset = utc_offset_ticks(object);
            if (offset.failed) return 0;
            int64_t t = ticks_of_time(object);
            if (!offset.present) {
                *slot = make_net_datetime(t, kKindUnspecified);
                return 1;
            }
            // A time has no date to carry into, so the shift wraps within the day. 01:00 at +02:00
            // gives -1 hour, and adding a day makes 23:00. The remainder keeps r within one day
            // either way, so the sum is positive before the last modulo.
            int64_t r = offset.ticks % kTicksPerDay;
            *slot = make_net_datetime(((t - r) + kTicksPerDay) % kTicksPerDay, kKindUtc);
            return 1;
        }
        default:
            PyErr_Format(PyExc_TypeError, "can't build DateTime from '%s'", Py_TYPE(object)->tp_name);
            return 0;
    }
}

int convert_timespan(PyObject* object, void* out) noexcept {
    PyDateTime_CAPI* api = datetime_api();
    if (api == nullptr) return 0;
    if (!PyObject_TypeCheck(object, api->DeltaType)) {
        PyErr_Format(PyExc_TypeError, "can't build TimeSpan from '%s'", Py_TYPE(object)->tp_name);
        return 0;
    }
    // The type check above must come first, since the fields are read directly from the object.
    if (!ticks_of_delta(object, static_cast<NetTimeSpan*>(out))) return overflow("TimeSpan");
    return 1;
}

// ---- unboxing --------------------------------------------------------------------

int32_t unbox_datetime(PyObject* datetime, NetDateTimeOffset* out) noexcept {
    UtcOffset offset = utc_offset_ticks(datetime);
    if (offset.failed) return 0;
    int64_t ticks = 0;
    if (!calendar_to_ticks(fields_of_datetime(datetime), &ticks)) {
        return overflow(offset.present ? "DateTimeOffSet" : "DateTime");
    }
    out->clock_ticks = make_net_datetime(ticks, kKindUnspecified);
    if (!offset.present) return 1;
    out->offset_ticks = offset.ticks;
    return 2;
}

int32_t unbox_date(PyObject* date, NetDateTime* out) noexcept {
    int64_t ticks = 0;
    if (!calendar_to_ticks(fields_of_date(date), &ticks)) return overflow("DateTime");
    *out = make_net_datetime(ticks, kKindUnspecified);
    return 1;
}

int32_t unbox_time(PyObject* time, NetDateTimeOffset* out) noexcept {
    UtcOffset offset = utc_offset_ticks(time);
    if (offset.failed) return 0;
    // A time of day is less than one day of ticks, so it lands on 0001-01-01 and needs no range
    // check.
    out->clock_ticks = make_net_datetime(ticks_of_time(time), kKindUnspecified);
    if (!offset.present) return 1;
    out->offset_ticks = offset.ticks;
    return 2;
}

int32_t unbox_timedelta(PyObject* timedelta, NetTimeSpan* out) noexcept {
    if (!ticks_of_delta(timedelta, out)) return overflow("TimeSpan");
    return 1;
}

// ---- boxing ------------------------------------------------------------------------

PyObject* box_datetime(const NetDateTimeAndOffset* value) noexcept {
    PyDateTime_CAPI* api = datetime_api();
    if (api == nullptr) return nullptr;
    // offset_ticks is used only for a kind that is neither Unspecified nor UTC; those two give a
    // naive datetime and one with timezone.utc.
    CalendarFields f = ticks_to_calendar(value->date_time);
    switch (f.kind) {
        case kKindUnspecified:
            return api->DateTime_FromDateAndTime(f.year, f.month, f.day, f.hour, f.minute, f.second, f.microsecond,
                                                 Py_None, api->DateTimeType);
        case kKindUtc: {
            Ref zone_type(import_attr(interned.datetime_module, interned.timezone));
            if (!zone_type) return nullptr;
            Ref utc(PyObject_GetAttr(zone_type.get(), interned.utc));
            if (!utc) return nullptr;
            return call_datetime(f, utc.get());
        }
        default:
            return datetime_with_offset(api, f, value->offset_ticks);
    }
}

PyObject* box_datetime_offset(const NetDateTimeOffset* value) noexcept {
    PyDateTime_CAPI* api = datetime_api();
    if (api == nullptr) return nullptr;
    // The clock ticks already are the local time at that offset, so they are split as they stand
    // and the offset only sets the tzinfo. This mirrors what unbox_datetime returns.
    return datetime_with_offset(api, ticks_to_calendar(value->clock_ticks), value->offset_ticks);
}

PyObject* box_timespan(NetTimeSpan ticks) noexcept {
    PyDateTime_CAPI* api = datetime_api();
    if (api == nullptr) return nullptr;
    return new_delta(api, ticks);
}

PyObject* box_timezone(const char16_t* name, int32_t count, int64_t offset_ticks) noexcept {
    PyDateTime_CAPI* api = datetime_api();
    if (api == nullptr) return nullptr;
    // Only -1 means no name; a count of 0 still goes through as a name.
    if (count == -1) return new_timezone(api, offset_ticks, nullptr);
    // A zone name is a .NET string like any other: lone surrogates stay.
    Ref text(new_str_from_utf16(name, count));
    if (!text) return nullptr;
    return new_timezone(api, offset_ticks, text.get());
}

}  // namespace inkmere::runtime
