// Decimals: Decimal and DecimalTuple to the 96-bit .NET decimal (scale,
// sign, rounding half to even over every dropped digit, malformed tuples),
// and back with the scale kept.
#include "tests/cpp_embedded/callbacks_fixture.h"

#include <string>

#include "runtime/convert/decimal.h"

namespace inkmere::testing {
namespace {

using namespace inkmere::runtime;
using contract::NetDecimal;

using DecimalTest = CallbacksTest;

// Joins the three 32-bit words into one 96-bit number and prints it in decimal by hand, because
// std::to_string has no 128-bit overload.
std::string magnitude_text(const NetDecimal& d) {
    // The casts must come before the shifts: a 32-bit word shifted by 32 or 64 bits would be
    // undefined.
    unsigned __int128 m = (static_cast<unsigned __int128>(d.hi) << 64) | (static_cast<uint64_t>(d.mid) << 32) | d.lo;
    std::string digits;
    // The body runs at least once, so zero prints as "0" and not as an empty string. Digits come
    // out lowest first, hence the insertion at the front.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    return digits;
}

// "magnitude/scale/sign" with no other flag bits, or the error.
std::string described(int32_t result, const NetDecimal& d) {
    // On failure `d` is not looked at, and taking the error clears it for the next row.
    if (result != 1) return take_error();
    // The mask covers everything except bits 16 to 23, the scale, and bit 31, the sign. For -1.00
    // the flags are 0x80020000, which reads as scale 2 and sign 1.
    EXPECT_EQ(d.flags & 0x7F00FFFFu, 0u) << "only the scale and the sign are set";
    return magnitude_text(d) + "/" + std::to_string((d.flags >> 16) & 0xFF) + "/" + std::to_string(d.flags >> 31);
}

// The text for finite numbers beyond the 96-bit magnitude. Infinities have a different one, with
// 'Decimal' in quotes, so the rows also tell which check refused the value.
constexpr const char* kTooLarge = "OverflowError: value too large for .Net decimal";

struct Row {
    const char* argument;
    const char* expected;
};

TEST_F(DecimalTest, DecimalsToNetDecimals) {
    // Zeros lose scale and sign on the way in: both -0 and 0.00 give 0/0/0. A positive exponent is
    // multiplied out, since the scale cannot be negative. The row 8.222...349 shows why rounding
    // happens once: 28 digits are kept and the rest is 49, so the last digit stays 3. Rounding
    // first to 28 places would give ...35, and then half to even would give 4.
    const Row rows[] = {
        {"Decimal('1.5')", "15/1/0"},
        {"Decimal('-1.00')", "100/2/1"},
        {"Decimal('-0')", "0/0/0"},
        {"Decimal('0.00')", "0/0/0"},
        {"Decimal('1E+2')", "100/0/0"},
        {"Decimal('12345678901234567890')", "12345678901234567890/0/0"},
        {"Decimal('79228162514264337593543950335')", "79228162514264337593543950335/0/0"},
        {"Decimal('-79228162514264337593543950335')", "79228162514264337593543950335/0/1"},
        {"Decimal('79228162514264337593543950336')", kTooLarge},
        {"Decimal('1E+29')", kTooLarge},
        {"Decimal('7.9228162514264337593543950335')", "79228162514264337593543950335/28/0"},
        {"Decimal('1E-28')", "1/28/0"},
        // Half to even at the 28th place, every dropped digit counting.
        {"Decimal('1.5E-28')", "2/28/0"},
        {"Decimal('2.5E-28')", "2/28/0"},
        {"Decimal('3.5E-28')", "4/28/0"},
        {"Decimal('2.50000000001E-28')", "3/28/0"},
        {"Decimal('5.1E-29')", "1/28/0"},
        {"Decimal('5E-29')", "0/0/0"},
        {"Decimal('-4.9E-29')", "0/0/0"},
        {"Decimal('1E-40')", "0/0/0"},
        {"Decimal('1.23456789012345678901234567894999999')", "12345678901234567890123456789/28/0"},
        {"Decimal('1.23456789012345678901234567895000001')", "12345678901234567890123456790/28/0"},
        // 29 digits above 2^96 - 1 keep 28, rounded once from all the digits.
        {"Decimal('9.9999999999999999999999999999')", "10000000000000000000000000000/27/0"},
        {"Decimal('8.22222222222222222222222222349')", "8222222222222222222222222223/27/0"},
        {"Decimal('Infinity')", "OverflowError: value too large for .Net 'Decimal'"},
        {"Decimal('-Infinity')", "OverflowError: value too large for .Net 'Decimal'"},
        {"Decimal('NaN')", "OverflowError: value is not a number"},
        {"Decimal('sNaN')", "OverflowError: value is not a number"},
        {"DecimalTuple(0, (1, 2), -1)", "12/1/0"},
        {"1.5", "TypeError: can't build Decimal from 'float'"},
        {"(0, (1,), 0)", "TypeError: can't build Decimal from 'tuple'"},
        {"None", "TypeError: can't build Decimal from 'NoneType'"},
    };
    for (const Row& row : rows) {
        Ref object = value(row.argument);
        ASSERT_TRUE(object) << row.argument;
        Py_ssize_t refs = Py_REFCNT(object.get());
        // All four words start at 1, so the rows that expect 0/0/0 pass only if each word was
        // overwritten. A leftover flag bit would also trip the mask check in described().
        NetDecimal out{1, 1, 1, 1};
        // `out` is both written through its address and passed on in the same call. This works
        // because described() takes it by reference and reads it only after both arguments are
        // evaluated; a by-value parameter might copy it too early.
        EXPECT_EQ(described(unbox_decimal(object.get(), &out), out), row.expected) << row.argument;
        EXPECT_EQ(Py_REFCNT(object.get()), refs) << row.argument;
    }
}

// unbox_decimal_tuple goes by attributes rather than by type: a plain tuple fails for want of
// `exponent`, where unbox_decimal names the type it cannot build from.
TEST_F(DecimalTest, TuplesAreCheckedBeforeUse) {
    const char* kSign = "ValueError: sign must be an integer with the value 0 or 1";
    const char* kDigits = "ValueError: coefficient must be a tuple of digits";
    // Lists and bools pass as digits, but a string, a digit above 9 or below 0 and a number too
    // big for a machine word do not. Exponents of 10**30 and -10**30 must neither wrap nor loop:
    // the first overflows and the second rounds to zero. Zero digits give 0 even with a positive
    // exponent. Twenty-nine nines at exponent 0 overflow because there are no decimal places left
    // to give up.
    const Row rows[] = {
        {"DecimalTuple(1, (0, 0, 1, 5), -1)", "15/1/1"},  // leading zeros do not count
        {"DecimalTuple(0, (0,) * 40, 5)", "0/0/0"},
        {"DecimalTuple(0, (), 0)", "0/0/0"},
        {"DecimalTuple(0, [1, 5], -1)", "15/1/0"},
        {"DecimalTuple(True, (True,), 0)", "1/0/1"},
        {"DecimalTuple(0, (1,), 10**30)", kTooLarge},
        {"DecimalTuple(0, (1,), -10**30)", "0/0/0"},
        {"DecimalTuple(0, (9,) * 29, 0)", kTooLarge},
        {"DecimalTuple(2, (1,), 0)", kSign},
        {"DecimalTuple(-1, (1,), 0)", kSign},
        {"DecimalTuple(0.0, (1,), 0)", kSign},
        {"DecimalTuple(0, (10,), 0)", kDigits},
        {"DecimalTuple(0, (1, -1), 0)", kDigits},
        {"DecimalTuple(0, ('1',), 0)", kDigits},
        {"DecimalTuple(0, (2**70,), 0)", kDigits},
        {"DecimalTuple(0, '12', 0)", kDigits},
        {"DecimalTuple(0, (1,), 'x')", "TypeError: can't build 'Decimal' from exponent value 'x'"},
        {"DecimalTuple(0, (1,), 'F')", "OverflowError: value too large for .Net 'Decimal'"},
        {"DecimalTuple(0, (), 'n')", "OverflowError: value is not a number"},
        {"DecimalTuple(0, (1,), 1.5)", "TypeError: unknown exponent type 'float'"},
        {"(0, (1,), 0)", "AttributeError: 'tuple' object has no attribute 'exponent'"},
    };
    for (const Row& row : rows) {
        Ref object = value(row.argument);
        ASSERT_TRUE(object) << row.argument;
        NetDecimal out{};
        EXPECT_EQ(described(unbox_decimal_tuple(object.get(), &out), out), row.expected) << row.argument;
    }
}

// Boxing keeps what unboxing drops: a zero with scale 3 becomes 0.000, and a zero with the sign
// bit becomes -0.
TEST_F(DecimalTest, BoxKeepsScaleAndSign) {
    // The braces list lo, mid, hi and flags in that order, so {100, 0, 0, 2u << 16} is 100 with
    // scale 2, or 1.00.
    struct Case {
        NetDecimal value;
        const char* expected;
    } cases[] = {
        {{100, 0, 0, 2u << 16}, "Decimal('1.00')"},
        {{0, 0, 0, 0x80000000u}, "Decimal('-0')"},
        {{0, 0, 0, 0}, "Decimal('0')"},
        {{0, 0, 0, 3u << 16}, "Decimal('0.000')"},
        {{1, 0, 0, 28u << 16}, "Decimal('1E-28')"},
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x80000000u | (28u << 16)},
         "Decimal('-7.9228162514264337593543950335')"},
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}, "Decimal('79228162514264337593543950335')"},
    };
    // The loop variable is not const because box_decimal writes to its argument: all three
    // magnitude words are zero afterwards. A caller that needs the number again has to copy it
    // first.
    for (Case& c : cases) {
        EXPECT_EQ(shown(box_decimal(&c.value)), c.expected);
        EXPECT_EQ(c.value.lo | c.value.mid | c.value.hi, 0u) << "the magnitude is scratch space";
    }
    // What fits comes back as it went, trailing zeros and sign included.
    for (const char* text : {"1.00", "-123.456", "0.0000000000000000000000000001", "-0.0", "4294967296.5",
                             "18446744073709551616", "-79228162514264337593543950335"}) {
        Ref original = value(std::string("Decimal('") + text + "')");
        NetDecimal d{};
        // The texts reach each word in turn: 4294967296.5 has magnitude 42949672965, which is mid
        // 10 and lo 5, and 18446744073709551616 is 2^64, which sets hi alone.
        ASSERT_EQ(unbox_decimal(original.get(), &d), 1) << text << take_error();
        Ref back(box_decimal(&d));
        ASSERT_TRUE(back) << take_error();
        // -0.0 is the exception, because unbox_decimal has already reduced it to a plain zero
        // before boxing sees it.
        std::string expected = std::string(text) == "-0.0" ? "Decimal('0')" : repr_of(std::string("Decimal('") + text + "')");
        // release() hands the reference over to shown(), so `back` must not be used after this.
        EXPECT_EQ(shown(back.release()), expected) << text;
    }
}

}  // namespace
}  // namespace inkmere::testing
