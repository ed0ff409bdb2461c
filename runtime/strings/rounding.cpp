// Conversion of floating values to integers (nearest, ties to even, in the processor's current
// rounding mode) and the floating-point set-up of the program body.
#include <cfenv>
#include <climits>
#include <cmath>

#include "runtime/strings/strings.h"

uint64_t round_half_even_u64(long double value) {
    // Values from 2^63 to 2^64 lie beyond the signed conversion, so they are rounded 2^63 lower
    // and get the top bit back.
    constexpr long double two_to_63 = 9223372036854775808.0L;
    if (value >= two_to_63) {
        return static_cast<uint64_t>(std::llrint(value - two_to_63)) | (uint64_t{1} << 63);
    }
    return static_cast<uint64_t>(std::llrint(value));
}

int32_t round_half_even_i32(float value) {
    float rounded = std::nearbyint(value);
    // Out of range (and NaN) gives the most negative integer, as the processor's own conversion.
    if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(rounded);
}

void set_program_float_mode() {
    std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    // x87: every exception masked, 64-bit mantissa, round to nearest.
    const uint16_t control_word = 0x37F;
    __asm__ volatile("fldcw %0" : : "m"(control_word));
#endif
}
