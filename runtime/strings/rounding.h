// The one rule for turning a floating value into an integer: the nearest integer, halves to even
// (2.5 -> 2, 3.5 -> 4), as the processor converts with the program's rounding mode. Array
// subscripts, pixel coordinates, LOCATE arguments, mode numbers and stored tile codes all go
// through it.
#pragma once

#include <cmath>
#include <cstdint>

// A value outside the 32-bit range (or NaN) becomes -2147483648, as the processor's own
// conversion gives: it lies off every page and fails every bounds check. A single converts to
// double exactly, so singles and doubles share this one function.
inline int32_t round_half_even_i32(double value) {
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -2147483648.0 && rounded < 2147483648.0)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(rounded);
}

// The same rule onto the unsigned 64-bit range: values from 2^63 to 2^64 are rounded 2^63 lower
// and get the top bit back; a negative value wraps as the processor's conversion does.
uint64_t round_half_even_u64(long double value);

// The 80-bit extended value as it lies in memory: a 64-bit significand with its leading bit
// written out (bytes 0..7, low first), then the exponent biased by 16383 and the sign (bytes 8
// and 9). Read and written bit by bit, whatever `long double` is on the processor running it.
// Decoding rounds the significand to a double's 53 bits; encoding is exact.
double extended_decode(const uint8_t* bytes);
void extended_encode(double value, uint8_t* bytes);

// The program body's floating-point set-up: round to nearest with ties to even, 64-bit mantissa
// precision and every exception masked. The program thread calls it before its first statement.
void set_program_float_mode();
