// Conversion of extended values onto the unsigned 64-bit range and the floating-point set-up of
// the program body.
#include "runtime/strings/rounding.h"

#include <cfenv>
#include <cmath>

uint64_t round_half_even_u64(long double value) {
    // Values from 2^63 to 2^64 lie beyond the signed conversion, so they are rounded 2^63 lower
    // and get the top bit back.
    constexpr long double two_to_63 = 9223372036854775808.0L;
    if (value >= two_to_63) {
        return static_cast<uint64_t>(std::llrint(value - two_to_63)) | (uint64_t{1} << 63);
    }
    return static_cast<uint64_t>(std::llrint(value));
}

void set_program_float_mode() {
    std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    // x87: every exception masked, 64-bit mantissa, round to nearest.
    const uint16_t control_word = 0x37F;
    __asm__ volatile("fldcw %0" : : "m"(control_word));
#endif
}
