// Conversion of floating values to integers and the program body's floating-point set-up.
#include "runtime/strings/rounding.h"

#include <cfenv>
#include <cstdint>

#include "tests/support/runtime_fixture.h"

TEST(Rounding, a_single_rounds_to_the_nearest_integer_with_ties_to_even) {
    struct rounding_case {
        float value;
        int32_t expected;
    };
    // Adding a half and truncating would turn 2.5 into 3; ties to even give 2, and 4 for 3.5. The
    // singles next to 2.5 on either side show that only the exact tie is treated so. A value out
    // of range, such as 1.0e10, gives INT32_MIN, which is also the proper result for -2147483648.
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
    // The sums below need a 64-bit significand: 2^63 + 3 has no exact double, so the L suffixes
    // matter. The value -1 yields the same all-ones pattern as 2^64 - 1.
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
        // The cast serves only the failure message and may drop low digits there.
        EXPECT_EQ(round_half_even_u64(c.value), c.expected) << static_cast<double>(c.value);
    }
}

TEST(Rounding, the_program_float_mode_rounds_to_nearest_even_at_full_precision) {
    // Starting from another mode proves that the call sets the rounding and does not merely find
    // the default in place.
    std::fesetround(FE_UPWARD);
    set_program_float_mode();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    // The x87 unit has a control word of its own, which also holds the precision, something
    // fegetround does not report.
    uint16_t control_word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control_word));
    EXPECT_EQ(control_word, 0x37F);
#endif
    EXPECT_EQ(round_half_even_i32(2.5f), 2);
}
