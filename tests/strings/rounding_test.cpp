// Conversion of floating values to integers and the program body's floating-point set-up.
#include "runtime/strings/rounding.h"

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tests/support/runtime_fixture.h"

// The first seven rows are exact ties in both signs, so 0.5 and 2.5 go down while 1.5 and 3.5 go
// up. 2.4999998f and 2.5000002f are the singles on either side of 2.5 and must not count as ties.
// A value beyond the int32_t range, such as 1.0e10f, yields INT32_MIN, the same result as the
// in-range -2147483648.0f.
TEST(Rounding, a_single_rounds_to_the_nearest_integer_with_ties_to_even) {
    struct rounding_case {
        float value;
        int32_t expected;
    };
    const rounding_case cases[] = {
        {0.5f, 0},
        {1.5f, 2},
        {2.5f, 2},
        {3.5f, 4},
        {-0.5f, 0},
        {-2.5f, -2},
        {-1.5f, -2},
        {2.4999998f, 2},
        {2.5000002f, 3},
        {-0.0f, 0},
        {7.0f, 7},
        {1.0e10f, INT32_MIN},
        {-2147483648.0f, INT32_MIN},
    };
    for (const rounding_case& c : cases) {
        EXPECT_EQ(round_half_even_i32(c.value), c.expected) << c.value;
    }
}

TEST(Rounding, an_extended_value_maps_onto_the_unsigned_64_bit_range) {
    struct rounding_case {
        long double value;
        uint64_t expected;
    };
    // The first value a signed 64-bit integer cannot hold; adding 3 shows that the low bits
    // survive above it.
    constexpr long double two_to_63 = 9223372036854775808.0L;
    const rounding_case cases[] = {
        {2.5L, 2},
        {3.5L, 4},
        {4611686018427387904.5L, 4611686018427387904u},  // 2^62 + 0.5: the tie goes to even
        {4611686018427387905.5L, 4611686018427387906u},
        {two_to_63, 0x8000000000000000u},
        {two_to_63 + 3.0L, 0x8000000000000003u},
        {18446744073709551615.0L, 0xFFFFFFFFFFFFFFFFu},
        {-1.0L, 0xFFFFFFFFFFFFFFFFu},
    };
    for (const rounding_case& c : cases) {
        // The comparison uses the full long double; only the failure message is narrowed, so 2^62
        // + 0.5 shows there without its half.
        EXPECT_EQ(round_half_even_u64(c.value), c.expected) << static_cast<double>(c.value);
    }
}

TEST(Rounding, the_program_float_mode_rounds_to_nearest_even_at_full_precision) {
    // Starting from another mode proves that the call sets the rounding, since nearest is already
    // the default.
    std::fesetround(FE_UPWARD);
    set_program_float_mode();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    uint16_t control_word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control_word));
    // On the x87, 0x37F masks all exceptions, selects the 64-bit significand and rounds to
    // nearest.
    EXPECT_EQ(control_word, 0x37F);
#endif
    EXPECT_EQ(round_half_even_i32(2.5f), 2);
}

TEST(Rounding, an_extended_value_is_read_and_written_bit_by_bit) {
    using bytes = std::array<uint8_t, 10>;
    struct extended_case {
        double value;
        bytes in_memory;
    };
    // Bytes run from low to high: eight of significand with its leading 1 stored, then sign and
    // exponent biased by 0x3FFF. 5.0 is 1.25 * 2^2, giving significand byte 0xA0 and exponent
    // 0x4001. The least double, 2^-1074, becomes a normal value with exponent 0x3BCD.
    const extended_case cases[] = {
        {5.0, {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x01, 0x40}},
        {1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {-2.5, {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}},
        {0.1, {0x00, 0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
        {4.9406564584124654e-324, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xCD, 0x3B}},  // a double's least
        {HUGE_VAL, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
    };
    for (const extended_case& c : cases) {
        SCOPED_TRACE(c.value);
        bytes written{};
        extended_encode(c.value, written.data());
        EXPECT_EQ(written, c.in_memory);
        const double read = extended_decode(c.in_memory.data());
        EXPECT_EQ(read, c.value);
        // 0.0 == -0.0 holds, so the sign needs its own check.
        EXPECT_EQ(std::signbit(read), std::signbit(c.value));
#if defined(__x86_64__) || defined(__i386__)
        // Where `long double` is the extended value, the processor reads the same.
        long double native = 0;
        // Only ten bytes carry the value; the rest of a long double is padding.
        std::memcpy(&native, c.in_memory.data(), 10);
        EXPECT_EQ(static_cast<double>(native), c.value);
#endif
    }
    // A denormal of the extended range is far below a double's: zero; a NaN stays one.
    const bytes tiny = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(extended_decode(tiny.data()), 0.0);
    bytes nan{};
    extended_encode(std::nan(""), nan.data());
    // A NaN never equals itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(extended_decode(nan.data())));
}
