// Points in time, durations and decimals as they cross the bridge. Plain
// layouts, no Python headers.
#pragma once

#include <cstdint>

namespace inkmere::contract {

// One tick is 100 nanoseconds.
inline constexpr int64_t kTicksPerMicrosecond = 10;
inline constexpr int64_t kTicksPerSecond = 10'000'000;
inline constexpr int64_t kTicksPerMinute = 600'000'000;
inline constexpr int64_t kTicksPerHour = 36'000'000'000;
inline constexpr int64_t kTicksPerDay = 864'000'000'000;

// A DateTime: bits 0-61 ticks since 0001-01-01 00:00 (proleptic Gregorian),
// bits 62-63 the kind.
using NetDateTime = int64_t;
inline constexpr int64_t kMaxDateTimeTicks = 3155378975999999999;  // 9999-12-31 23:59:59.9999999
inline constexpr uint64_t kDateTimeTicksMask = 0x3FFFFFFFFFFFFFFFull;
inline constexpr int kDateTimeKindShift = 62;
enum DateTimeKind : int32_t {
    kKindUnspecified = 0,  // a clock time without zone
    kKindUtc = 1,
    kKindLocal = 2,  // 2 and 3
};
inline constexpr NetDateTime make_net_datetime(int64_t ticks, int32_t kind) {
    return static_cast<NetDateTime>(static_cast<uint64_t>(ticks) |
                                    (static_cast<uint64_t>(kind & 3) << kDateTimeKindShift));
}
inline constexpr int64_t datetime_ticks(NetDateTime value) {
    return static_cast<int64_t>(static_cast<uint64_t>(value) & kDateTimeTicksMask);
}
inline constexpr int32_t datetime_kind(NetDateTime value) {
    return static_cast<int32_t>(static_cast<uint64_t>(value) >> kDateTimeKindShift);
}

// A DateTimeOffset: the clock ticks (kind bits 0, ignored) and the offset
// from UTC in ticks, positive east of UTC.
struct NetDateTimeOffset {
    int64_t clock_ticks;
    int64_t offset_ticks;
};

// What box_datetime receives: a DateTime with its kind, and the offset .NET
// chose for the local kinds.
struct NetDateTimeAndOffset {
    NetDateTime date_time;
    int64_t offset_ticks;
};

// A TimeSpan: signed ticks. Values built from Python lie within
// +-9223372036854775800 (whole microseconds).
using NetTimeSpan = int64_t;

// A decimal: 96-bit magnitude, the scale (0-28) in bits 16-23 of flags and
// the sign in bit 31.
struct NetDecimal {
    uint32_t lo;
    uint32_t mid;
    uint32_t hi;
    uint32_t flags;
};
inline constexpr uint32_t kDecimalSignBit = 0x80000000u;
inline constexpr int kDecimalScaleShift = 16;
inline constexpr int kDecimalMaxScale = 28;

static_assert(sizeof(NetDateTimeOffset) == 16 && sizeof(NetDateTimeAndOffset) == 16 && sizeof(NetDecimal) == 16);

}  // namespace inkmere::contract
