// STR$: the text of a number. Floating values use the shortest of positional and exponent form
// for the digits that survive correct rounding to the type's precision; integers are plain decimal.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/strings/strings.h"

namespace {

vxs* text_result(const char* text, size_t length) {
    vxs* s = vxs_new(static_cast<int32_t>(length), 1);
    std::memcpy(s->data, text, length);
    return s;
}

// How a floating type is written: significant digits, the largest exponent and the smallest
// (exponent - significant digits) still written positionally, and the exponent letter.
struct float_style {
    int digits;
    int positional_max_exponent;
    int positional_min_exponent_less_digits;
    char exponent_letter;
};

constexpr float_style single_style{7, 6, -8, 'E'};
constexpr float_style double_style{16, 15, -17, 'D'};

vxs* float_text(double value, const float_style& style) {
    char sign = std::signbit(value) ? '-' : ' ';
    if (std::isnan(value)) {
        return text_result(" NAN", 4);
    }
    if (std::isinf(value)) {
        char text[] = {sign, 'I', 'N', 'F'};
        return text_result(text, sizeof text);
    }
    double magnitude = std::fabs(value);

    // Exponent form, correctly rounded: "d.ddd...e+XX".
    char exponent_text[40];
    int digits = style.digits;
    std::snprintf(exponent_text, sizeof exponent_text, "%.*e", digits - 1, magnitude);
    if (digits == double_style.digits && exponent_text[digits] == '9') {
        // The 16th digit of a double is mostly noise of the binary fraction (0.3 reads
        // 2.999999999999999e-01); fifteen digits give the value its user typed.
        digits = 15;
        std::snprintf(exponent_text, sizeof exponent_text, "%.*e", digits - 1, magnitude);
    }
    char mantissa[20];
    mantissa[0] = exponent_text[0];
    std::memcpy(mantissa + 1, exponent_text + 2, static_cast<size_t>(digits - 1));
    int exponent = std::atoi(exponent_text + digits + 2);

    int significant = digits;
    while (significant > 0 && mantissa[significant - 1] == '0') {
        --significant;
    }
    if (significant == 0) {
        return text_result(" 0", 2);
    }

    std::string text(1, sign);
    if (exponent <= style.positional_max_exponent &&
        exponent - significant >= style.positional_min_exponent_less_digits) {
        int decimals = std::max(significant - exponent - 1, 0);
        char positional[48];
        std::snprintf(positional, sizeof positional, "%.*f", decimals, magnitude);
        // Below 1 the text starts ".", not "0.".
        text += positional[0] == '0' ? positional + 1 : positional;
    } else {
        text += mantissa[0];
        if (significant > 1) {
            text += '.';
            text.append(mantissa + 1, static_cast<size_t>(significant - 1));
        }
        char exponent_part[16];
        std::snprintf(exponent_part, sizeof exponent_part, "%c%c%02d", style.exponent_letter,
                      exponent < 0 ? '-' : '+', std::abs(exponent));
        text += exponent_part;
    }
    return text_result(text.data(), text.size());
}

vxs* signed_text(int64_t value) {
    char text[24];
    int length = std::snprintf(text, sizeof text, value < 0 ? "%lld" : " %lld",
                               static_cast<long long>(value));
    return text_result(text, static_cast<size_t>(length));
}

vxs* unsigned_text(uint64_t value) {
    char text[24];
    int length = std::snprintf(text, sizeof text, " %llu", static_cast<unsigned long long>(value));
    return text_result(text, static_cast<size_t>(length));
}

}  // namespace

vxs* vxs_str(float value) {
    return float_text(static_cast<double>(value), single_style);
}
vxs* vxs_str(double value) {
    return float_text(value, double_style);
}
vxs* vxs_str(int8_t value) {
    return signed_text(value);
}
vxs* vxs_str(int16_t value) {
    return signed_text(value);
}
vxs* vxs_str(int32_t value) {
    return signed_text(value);
}
vxs* vxs_str(int64_t value) {
    return signed_text(value);
}
vxs* vxs_str(uint8_t value) {
    return unsigned_text(value);
}
vxs* vxs_str(uint16_t value) {
    return unsigned_text(value);
}
vxs* vxs_str(uint32_t value) {
    return unsigned_text(value);
}
vxs* vxs_str(uint64_t value) {
    return unsigned_text(value);
}
