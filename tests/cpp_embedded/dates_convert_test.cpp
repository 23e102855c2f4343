// Dates, times and time spans: the two converters, the unbox operations,
// the builders, and the calendar arithmetic against Python's own calendar.
#include "tests/cpp_embedded/callbacks_fixture.h"

#include <cstdint>
#include <string>

#include "runtime/convert/datetime.h"

namespace inkmere::testing {
namespace {

using namespace inkmere::runtime;
using contract::NetDateTime;

using DatesTest = CallbacksTest;

// Both texts have the "TypeName: message" form that take_error() returns and are compared whole.
// Their colon also matters: ConvertDateTime uses it to tell an error from a ticks expression.
constexpr const char* kDateTimeOverflow = "OverflowError: value too large or too small for .Net DateTime";
constexpr const char* kTimeSpanOverflow = "OverflowError: value too large or too small for .Net TimeSpan";

// In ConvertTimeSpan `expected` is a plain tick count or an error, with no slash and no
// evaluation.
struct Row {
    const char* argument;
    const char* expected;  // "<ticks expression>/<kind>" or the error
};

// A naive value gives kind 0 with its clock ticks as they stand, while an aware one is shifted to
// UTC and gives kind 1.
TEST_F(DatesTest, ConvertDateTime) {
    // One microsecond is 10 ticks, so the last Python instant ends in 990, not 999. Shifting to
    // UTC can leave the range: 00:30 on 0001-01-01 at +1 would fall in the year before and
    // overflows. A bare time has no day to leave, so it wraps instead: 00:30 at +1 becomes 23:30,
    // which is 84600 s or 846000000000 ticks, and 23:30 at -1 becomes 00:30, which is 18000000000.
    const Row rows[] = {
        {"datetime(1, 1, 1)", "0/0"},
        {"datetime(9999, 12, 31, 23, 59, 59, 999999)", "3155378975999999990/0"},
        {"datetime(2024, 2, 29, 13, 14, 15, 16)", "ticks(datetime(2024, 2, 29, 13, 14, 15, 16))/0"},
        {"datetime(2000, 1, 1, 0, 0, tzinfo=tz(1))", "ticks(datetime(1999, 12, 31, 23))/1"},
        {"datetime(2000, 1, 1, tzinfo=tz(-5, -30))", "ticks(datetime(2000, 1, 1, 5, 30))/1"},
        {"datetime(2000, 1, 1, tzinfo=timezone.utc)", "ticks(datetime(2000, 1, 1))/1"},
        {"datetime(1, 1, 1, 0, 30, tzinfo=tz(1))", kDateTimeOverflow},
        {"datetime(9999, 12, 31, 23, 30, tzinfo=tz(-1))", kDateTimeOverflow},
        {"date(2024, 2, 29)", "ticks(datetime(2024, 2, 29))/0"},
        {"date(1, 1, 1)", "0/0"},
        {"time(12, 30)", "450000000000/0"},
        {"time(23, 59, 59, 999999)", "863999999990/0"},
        {"time(0, 30, tzinfo=tz(1))", "846000000000/1"},
        {"time(23, 30, tzinfo=tz(-1))", "18000000000/1"},
        {"OffsetFive(2000, 1, 1, tzinfo=timezone.utc)", "TypeError: instance utcoffset() return wrong value"},
        {"OffsetHuge(2000, 1, 1, tzinfo=timezone.utc)", "OverflowError: value too large or too small utc offset"},
        {"OffsetRaises(2000, 1, 1, tzinfo=timezone.utc)", "ValueError: no offset"},
        {"OffsetRaises(2000, 1, 1)", "ticks(datetime(2000, 1, 1))/0"},  // no tzinfo: utcoffset is not asked
        {"'2000-01-01'", "TypeError: can't build DateTime from 'str'"},
        {"None", "TypeError: can't build DateTime from 'NoneType'"},
        {"timedelta(1)", "TypeError: can't build DateTime from 'datetime.timedelta'"},
    };
    for (const Row& row : rows) {
        Ref object = value(row.argument);
        ASSERT_TRUE(object) << row.argument;
        // The count is compared again after the call, on success and on failure alike, so a
        // reference leaked or dropped by an error path shows up too.
        Py_ssize_t refs = Py_REFCNT(object.get());
        NetDateTime slot = -1;
        std::string got;
        if (convert_datetime(object.get(), &slot)) {
            got = std::to_string(contract::datetime_ticks(slot)) + "/" + std::to_string(contract::datetime_kind(slot));
        } else {
            // Taking the error also clears the indicator, so the next row starts without one and
            // TearDown finds nothing pending.
            got = take_error();
        }
        EXPECT_EQ(Py_REFCNT(object.get()), refs) << row.argument;
        std::string expected = row.expected;
        // Expressions and literals are split at the last slash, and the left part is evaluated in
        // Python: "ticks(datetime(2000, 1, 1))/1" becomes the tick count followed by "/1". Error
        // texts contain a colon and are left alone, so a new expression here must not contain one.
        if (auto slash = expected.rfind('/'); slash != std::string::npos && expected.find(':') == std::string::npos) {
            expected = repr_of(expected.substr(0, slash)) + expected.substr(slash);
        }
        EXPECT_EQ(got, expected) << row.argument;
    }
}

TEST_F(DatesTest, ConvertTimeSpan) {
    // A day is 864000000000 ticks, so one day, 2 s and 3 us make 864000000000 + 20000000 + 30. The
    // limit is that of a signed 64-bit count: 922337203685477580 us give 9223372036854775800
    // ticks, and one microsecond more would give ...810, past the maximum ...807. The negative
    // side stops at the same microsecond, because -...810 lies below the minimum ...808.
    const Row rows[] = {
        {"timedelta(days=-1)", "-864000000000"},
        {"timedelta(microseconds=-1)", "-10"},
        {"timedelta(days=1, seconds=2, microseconds=3)", "864020000030"},
        {"timedelta(days=-3, hours=5)", "-2412000000000"},
        {"DeltaSub(seconds=1)", "10000000"},
        {"timedelta(seconds=922337203685, microseconds=477580)", "9223372036854775800"},
        {"-timedelta(seconds=922337203685, microseconds=477580)", "-9223372036854775800"},
        {"timedelta(seconds=922337203685, microseconds=477581)", kTimeSpanOverflow},
        {"-timedelta(seconds=922337203685, microseconds=477581)", kTimeSpanOverflow},
        {"timedelta(days=10675200)", kTimeSpanOverflow},
        {"5", "TypeError: can't build TimeSpan from 'int'"},
        {"None", "TypeError: can't build TimeSpan from 'NoneType'"},
    };
    for (const Row& row : rows) {
        Ref object = value(row.argument);
        ASSERT_TRUE(object) << row.argument;
        contract::NetTimeSpan slot = 0;
        // The conditional operator evaluates one branch only, so the error is taken just when the
        // conversion failed and the slot is read just when it succeeded.
        std::string got = convert_timespan(object.get(), &slot) ? std::to_string(slot) : take_error();
        EXPECT_EQ(got, row.expected) << row.argument;
    }
}

// Unlike convert_datetime, the unbox functions do not apply the offset: they return the wall clock
// and the offset side by side. The result is 1 for a naive value, 2 when an offset was found and 0
// with an error pending. That is why 0001-01-01 at +1 is accepted here although the converter
// reports an overflow for it.
TEST_F(DatesTest, UnboxKeepsClockAndOffsetApart) {
    struct Case {
        const char* argument;
        // The function is a column of the table, so datetimes and times go through the same
        // checks.
        int32_t (*unbox)(PyObject*, contract::NetDateTimeOffset*);
        int32_t result;
        const char* clock;  // expression of the clock ticks
        int64_t offset;
    } cases[] = {
        {"datetime(2000, 1, 1, 12)", unbox_datetime, 1, "ticks(datetime(2000, 1, 1, 12))", 0},
        {"datetime(2000, 1, 1, 12, tzinfo=tz(-5))", unbox_datetime, 2, "ticks(datetime(2000, 1, 1, 12))",
         -5 * contract::kTicksPerHour},
        {"datetime(1, 1, 1, tzinfo=tz(1))", unbox_datetime, 2, "0", contract::kTicksPerHour},
        {"time(12, 30)", unbox_time, 1, "450000000000", 0},
        {"time(0, 30, tzinfo=tz(1, 30))", unbox_time, 2, "18000000000", 90 * contract::kTicksPerMinute},
    };
    for (const Case& c : cases) {
        Ref object = value(c.argument);
        // The clock starts at -1 because one row expects 0 ticks, which a zeroed struct would show
        // even if nothing had been written.
        contract::NetDateTimeOffset out{-1, 0};
        // The streamed take_error() runs only when the comparison fails, so it adds the Python
        // error to the report and costs nothing on success.
        EXPECT_EQ(c.unbox(object.get(), &out), c.result) << c.argument << take_error();
        EXPECT_EQ(std::to_string(out.clock_ticks), repr_of(c.clock)) << c.argument;
        EXPECT_EQ(out.offset_ticks, c.offset) << c.argument;
    }
    contract::NetDateTimeOffset out{};
    // The temporary returned by value() lives until the end of the full statement, so the object
    // outlasts the call that borrows it.
    EXPECT_EQ(unbox_datetime(value("OffsetFive(2000, 1, 1, tzinfo=timezone.utc)").get(), &out), 0);
    EXPECT_EQ(take_error(), "TypeError: instance utcoffset() return wrong value");

    // A date has neither clock nor offset, so the result is 1 and the slot holds midnight of that
    // day.
    NetDateTime day = -1;
    EXPECT_EQ(unbox_date(value("date(2024, 2, 29)").get(), &day), 1);
    EXPECT_EQ(std::to_string(day), repr_of("ticks(datetime(2024, 2, 29))"));
    contract::NetTimeSpan span = 0;
    EXPECT_EQ(unbox_timedelta(value("timedelta(days=-1)").get(), &span), 1);
    EXPECT_EQ(span, -contract::kTicksPerDay);
    // 10675200 days times 864000000000 ticks is about 9.2233728e18, just over the signed 64-bit
    // maximum, so unboxing stops at the same limit as convert_timespan.
    EXPECT_EQ(unbox_timedelta(value("timedelta(days=10675200)").get(), &span), 0);
    EXPECT_EQ(take_error(), kTimeSpanOverflow);
}

// Python's timedelta has no unit below a microsecond, so the last decimal digit of the tick count
// is lost. The rows fix the direction: -15 ticks become -1 us and -5 become 0, where flooring
// would give -2 and -1. INT64_MIN is included because its magnitude does not fit in int64_t, so
// code that negates first would overflow.
TEST_F(DatesTest, BoxTimeSpanTruncatesTowardZero) {
    struct Case {
        int64_t ticks;
        const char* expected;
    } cases[] = {
        {-15, "timedelta(microseconds=-1)"},
        {-5, "timedelta(0)"},
        {15, "timedelta(microseconds=1)"},
        {-contract::kTicksPerDay - 10, "timedelta(days=-1, microseconds=-1)"},
        {9223372036854775807, "timedelta(microseconds=922337203685477580)"},
        {INT64_MIN, "timedelta(microseconds=-922337203685477580)"},
    };
    for (const Case& c : cases) {
        // Both sides are compared as reprs of real timedelta objects, so the way an expression is
        // spelled does not matter: Python normalizes the large microsecond counts into days,
        // seconds and microseconds.
        EXPECT_EQ(shown(box_timespan(c.ticks)), repr_of(c.expected)) << c.ticks;
    }
}

// Kind 0 gives a naive datetime and kind 1 one in UTC, while kinds 2 and 3 take their timezone
// from the offset stored beside the value. Ticks below a microsecond are dropped: y2k + 15 ticks
// shows 1 us.
TEST_F(DatesTest, BoxDateTimeByKind) {
    // Packs ticks and kind into one value, which keeps the table rows short.
    auto at = [](int64_t ticks, int32_t kind) { return contract::make_net_datetime(ticks, kind); };
    int64_t y2k = 630822816000000000;  // 2000-01-01
    struct Case {
        contract::NetDateTimeAndOffset value;
        const char* expected;
    } cases[] = {
        {{at(0, 0), 0}, "datetime(1, 1, 1)"},
        {{at(0, 1), 0}, "datetime(1, 1, 1, tzinfo=timezone.utc)"},
        {{at(0, 2), contract::kTicksPerHour}, "datetime(1, 1, 1, tzinfo=tz(1))"},
        {{at(y2k + 15, 3), -5 * contract::kTicksPerHour}, "datetime(2000, 1, 1, 0, 0, 0, 1, tzinfo=tz(-5))"},
        {{at(3155378975999999999, 0), 0}, "datetime(9999, 12, 31, 23, 59, 59, 999999)"},
        {{at(contract::kMaxDateTimeTicks + contract::kTicksPerDay, 0), 0}, "ValueError: year 10000 is out of range"},
        {{at(0, 2), 25 * contract::kTicksPerHour}, "<timezone error>"},
    };
    for (const Case& c : cases) {
        std::string got = shown(box_datetime(&c.value));
        // The marker has to be tested first: it holds no colon, so the last branch would try to
        // evaluate it as Python. Only the start of the message is compared. It comes from Python's
        // own timezone, which demands an offset strictly between -24 and 24 hours, so 25 hours is
        // refused.
        if (std::string(c.expected) == "<timezone error>") {
            EXPECT_EQ(got.rfind("ValueError: offset must be a timedelta strictly between", 0), 0u) << got;
        } else if (std::string(c.expected).find(':') != std::string::npos) {
            EXPECT_EQ(got, c.expected);
        } else {
            EXPECT_EQ(got, repr_of(c.expected)) << c.expected;
        }
    }
    // The clock is local time and is not shifted: noon with 90 minutes of offset comes back as
    // 12:00 at +01:30, not as 13:30 or 10:30.
    contract::NetDateTimeOffset offset{y2k + 12 * contract::kTicksPerHour, 90 * contract::kTicksPerMinute};
    EXPECT_EQ(shown(box_datetime_offset(&offset)), repr_of("datetime(2000, 1, 1, 12, tzinfo=tz(1, 30))"));
    offset.clock_ticks |= int64_t{1} << 62;  // kind bits are ignored
    EXPECT_EQ(shown(box_datetime_offset(&offset)), repr_of("datetime(2000, 1, 1, 12, tzinfo=tz(1, 30))"));
}

TEST_F(DatesTest, BoxTimezone) {
    const char16_t name[] = u"CET";
    // An unpaired low surrogate, which must survive as the same code unit in the Python string.
    // The array has no terminator, so the length passed with it is what bounds the read.
    const char16_t lone[] = {u'Z', char16_t(0xDC00)};
    // A null name with length -1 asks for a timezone without a name.
    EXPECT_EQ(shown(box_timezone(nullptr, -1, contract::kTicksPerHour)), repr_of("tz(1)"));
    EXPECT_EQ(shown(box_timezone(name, 3, contract::kTicksPerHour)), repr_of("tz(1, name='CET')"));
    // The length decides, not the terminator: the buffer still holds three letters, but with
    // length 0 the name is expected to be empty rather than absent.
    EXPECT_EQ(shown(box_timezone(name, 0, 0)), repr_of("tz(name='')"));
    EXPECT_EQ(shown(box_timezone(lone, 2, -contract::kTicksPerHour)), repr_of("tz(-1, name='Z\\udc00')"));
    // 24 hours is the first whole hour Python refuses, since the bound itself is excluded.
    std::string too_far = shown(box_timezone(nullptr, -1, 24 * contract::kTicksPerHour));
    EXPECT_EQ(too_far.rfind("ValueError: ", 0), 0u) << too_far;
}

TEST_F(DatesTest, CalendarMatchesPythonsOrdinals) {
    // Every day of the range through both directions, and Python's own
    // calendar for a spread of them.
    const int64_t last_day = contract::kMaxDateTimeTicks / contract::kTicksPerDay;
    // The bound method is fetched once and reused for the sampled days.
    Ref from_ordinal(PyObject_GetAttrString(value("date").get(), "fromordinal"));
    for (int64_t n = 0; n <= last_day; ++n) {
        // Noon plus 345 ticks gives each day a time part to carry: 345 ticks are 34 us and 5
        // ticks, so the way back must land exactly 5 ticks lower.
        int64_t ticks = n * contract::kTicksPerDay + 12 * contract::kTicksPerHour + 345;
        // The kind is packed in with the ticks and must come out in its own field. `back` is
        // compared with bare ticks, so calendar_to_ticks has to leave the kind out.
        CalendarFields f = ticks_to_calendar(contract::make_net_datetime(ticks, contract::kKindLocal));
        int64_t back = -1;
        // ASSERT rather than EXPECT: a calendar bug could hit millions of days, and the first one
        // is enough.
        ASSERT_TRUE(calendar_to_ticks(f, &back)) << n;
        ASSERT_EQ(back, ticks - 5) << n << ": below a microsecond is dropped";
        ASSERT_EQ(f.kind, contract::kKindLocal);
        // The C++ round trip covers each day, but asking Python takes several calls, so that check
        // runs for every 997th day, the last day and one chosen day.
        if (n % 997 != 0 && n != last_day && n != 730119) continue;  // 730119: 2000-02-29
        // Python's ordinals start at 1 for 0001-01-01 while n starts at 0. The cast matches the
        // "L" format, which reads a long long from the variable arguments.
        Ref date(PyObject_CallFunction(from_ordinal.get(), "L", static_cast<long long>(n + 1)));
        ASSERT_TRUE(date);
        // timetuple() returns a struct_time, a tuple subclass whose first three items are year,
        // month and day. PyTuple_GetItem borrows them, so `fields` has to stay alive while they
        // are read.
        Ref fields(PyObject_CallMethod(date.get(), "timetuple", nullptr));
        ASSERT_TRUE(fields);
        long year = PyLong_AsLong(PyTuple_GetItem(fields.get(), 0));
        long month = PyLong_AsLong(PyTuple_GetItem(fields.get(), 1));
        long day = PyLong_AsLong(PyTuple_GetItem(fields.get(), 2));
        ASSERT_EQ((std::to_string(f.year) + "-" + std::to_string(f.month) + "-" + std::to_string(f.day)),
                  (std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day)))
            << n;
        // Noon as hhmmss is 12 * 10000, so a single comparison covers hour, minute and second.
        ASSERT_EQ(f.hour * 10000 + f.minute * 100 + f.second, 120000);
        ASSERT_EQ(f.microsecond, 34);
    }
    // Dates that must be refused instead of rolling over into a neighbouring one: years 0 and
    // 10000, month 13, day 0, 31 April and hour 24. 2023 is not a leap year, and neither is 1900,
    // which divides by 100 but not by 400.
    struct Bad {
        CalendarFields fields;
    } refused[] = {
        {{0, 0, 1, 1, 0, 0, 0, 0}},        {{0, 10000, 1, 1, 0, 0, 0, 0}}, {{0, 2023, 2, 29, 0, 0, 0, 0}},
        {{0, 1900, 2, 29, 0, 0, 0, 0}},    {{0, 2000, 13, 1, 0, 0, 0, 0}}, {{0, 2000, 4, 31, 0, 0, 0, 0}},
        {{0, 9999, 12, 31, 24, 0, 0, 0}},  {{0, 2000, 1, 0, 0, 0, 0, 0}},
    };
    for (const Bad& b : refused) {
        int64_t ticks = 0;
        EXPECT_FALSE(calendar_to_ticks(b.fields, &ticks)) << b.fields.year << "-" << b.fields.month << "-" << b.fields.day;
    }
}

}  // namespace
}  // namespace inkmere::testing
