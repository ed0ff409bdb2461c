// Conversion of extended values onto the unsigned 64-bit range and the floating-point set-up of
// the program body.
#include "runtime/strings/rounding.h"

#include <algorithm>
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

namespace {

constexpr int32_t extended_bias = 16383;
constexpr uint32_t extended_top_exponent = 0x7FFF;

}  // namespace

double extended_decode(const uint8_t* bytes) {
    uint64_t significand = 0;
    for (int i = 7; i >= 0; --i) {
        significand = significand << 8 | bytes[i];
    }
    const uint32_t sign_exponent = uint32_t{bytes[9]} << 8 | bytes[8];
    const bool negative = (sign_exponent & 0x8000) != 0;
    const uint32_t exponent = sign_exponent & extended_top_exponent;
    double magnitude = 0.0;
    if (exponent == extended_top_exponent) {
        // Infinity has nothing below the leading bit; anything else there is not a number.
        magnitude = (significand << 1) == 0 ? HUGE_VAL : std::nan("");
    } else if (significand != 0) {
        // A denormal's exponent field 0 stands for the smallest exponent, 1.
        const int32_t scale =
            std::max<int32_t>(static_cast<int32_t>(exponent), 1) - extended_bias - 63;
        magnitude = std::ldexp(static_cast<double>(significand), scale);
    }
    return negative ? -magnitude : magnitude;
}

void extended_encode(double value, uint8_t* bytes) {
    uint64_t significand = 0;
    uint32_t exponent = 0;
    if (std::isnan(value)) {
        significand = uint64_t{3} << 62;
        exponent = extended_top_exponent;
    } else if (std::isinf(value)) {
        significand = uint64_t{1} << 63;
        exponent = extended_top_exponent;
    } else if (value != 0.0) {
        // value = m * 2^e with 0.5 <= |m| < 1: the significand is m's 53 bits at the top of 64,
        // and every double, denormals too, is a normal extended value.
        int e = 0;
        const double m = std::frexp(std::fabs(value), &e);
        significand = static_cast<uint64_t>(std::ldexp(m, 64));
        exponent = static_cast<uint32_t>(e - 1 + extended_bias);
    }
    if (std::signbit(value)) {
        exponent |= 0x8000;
    }
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(significand >> (8 * i));
    }
    bytes[8] = static_cast<uint8_t>(exponent);
    bytes[9] = static_cast<uint8_t>(exponent >> 8);
}

void set_program_float_mode() {
    std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    // x87: every exception masked, 64-bit mantissa, round to nearest.
    const uint16_t control_word = 0x37F;
    __asm__ volatile("fldcw %0" : : "m"(control_word));
#endif
}
