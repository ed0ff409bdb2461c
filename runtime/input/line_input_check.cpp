// The check that runs after every keystroke of a line input: which texts each kind of target
// accepts while it is being typed, the value the target then holds, and the "&H", "&O" and "&B"
// numbers. A text is accepted when it is a value of its target or the beginning of one ("-",
// ".", "1E-", "&H"), so that invalid text never has to stand on the screen.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/input/input.h"
#include "runtime/input/line_input.h"
#include "runtime/strings/strings.h"

namespace {

bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// How far a floating target reaches, in decimal digits. A value lies between 10 to the power
// P - 1 and 10 to the power P; at the two extreme powers its leading digits are compared with
// those of the largest and the smallest value the type holds.
struct float_limits {
    bool letter_d = false;          // "D" and "d" may start the exponent (read as "E")
    bool range_check = true;        // false: any well-formed number goes
    int32_t max_leading_zeros = 0;  // zeros between the point and the first other digit
    int64_t max_power = 0;
    const char* max_digits = "";  // leading digits of the largest value
    int64_t min_power = 0;
    const char* min_digits = "";  // leading digits of the smallest value above 0
    int32_t max_significant = 0;  // digits of a number with a fraction
};

constexpr float_limits single_limits{false, true, 43, 39, "3402823", -44, "1401298", 8};
constexpr float_limits double_limits{true, true, 322, 309, "17976931", -323, "4940656", 16};
// The extended type is read as a double and widened, so only the form is checked.
constexpr float_limits extended_limits{true, false, 0, 0, "", 0, "", 0};

// A decimal number as the range check sees it.
struct decimal_parts {
    int32_t integer_digits = 0;   // before the point, not counting a lone leading 0
    int32_t fraction_digits = 0;  // after the point
    int32_t leading_zeros = 0;    // 0 digits after the point before the first other one
    int64_t exponent = 0;
    std::string significant;  // integer then fraction digits; a pure fraction without its zeros
};

// Follows the text character by character; false as soon as it can no longer become a number.
bool parse_decimal(const uint8_t* t, int32_t n, bool letter_d, decimal_parts& d) {
    int32_t i = 0;
    if (i < n && t[i] == '-') {
        ++i;
    }
    if (i < n && t[i] == '0') {
        // A leading 0 stands alone or before the point: "00", "05" and "0E1" are no numbers.
        ++i;
        if (i < n && t[i] != '.') {
            return false;
        }
    } else {
        for (; i < n && is_digit(t[i]); ++i) {
            d.significant.push_back(static_cast<char>(t[i]));
            ++d.integer_digits;
        }
    }
    if (i < n && t[i] == '.') {
        bool other_digit_seen = false;
        for (++i; i < n && is_digit(t[i]); ++i) {
            ++d.fraction_digits;
            other_digit_seen = other_digit_seen || t[i] != '0';
            if (!other_digit_seen) {
                ++d.leading_zeros;
            }
            if (d.integer_digits > 0 || other_digit_seen) {
                d.significant.push_back(static_cast<char>(t[i]));
            }
        }
    }
    if (i < n && (t[i] == 'E' || t[i] == 'e' || (letter_d && (t[i] == 'D' || t[i] == 'd')))) {
        // The exponent needs a significant digit before it and may not follow the point itself.
        const bool has_significant_digit =
            d.integer_digits > 0 || d.fraction_digits > d.leading_zeros;
        if (!has_significant_digit || t[i - 1] == '.') {
            return false;
        }
        ++i;
        bool negative = false;
        if (i < n && (t[i] == '-' || t[i] == '+')) {
            negative = t[i] == '-';
            ++i;
        }
        if (i + 1 < n && t[i] == '0') {
            return false;  // only the exponent 0 itself may start with 0
        }
        // An exponent beyond 64 bits is refused rather than wrapped.
        int64_t magnitude = 0;
        for (; i < n && is_digit(t[i]); ++i) {
            const int64_t digit = t[i] - '0';
            if (magnitude > (std::numeric_limits<int64_t>::max() - digit) / 10) {
                return false;
            }
            magnitude = magnitude * 10 + digit;
        }
        d.exponent = negative ? -magnitude : magnitude;
    }
    return i == n;
}

// Compares digits with a reference over the shorter of the two, at the first digit that
// differs: -1, 0 or 1.
int compare_leading_digits(const std::string& digits, const char* reference) {
    const size_t count = std::min(digits.size(), std::strlen(reference));
    for (size_t k = 0; k < count; ++k) {
        if (digits[k] != reference[k]) {
            return digits[k] < reference[k] ? -1 : 1;
        }
    }
    return 0;
}

int64_t saturating_add(int64_t a, int64_t b) {
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) {
        return std::numeric_limits<int64_t>::max();
    }
    if (b < 0 && a < std::numeric_limits<int64_t>::min() - b) {
        return std::numeric_limits<int64_t>::min();
    }
    return a + b;
}

bool within_range(decimal_parts d, const float_limits& limits) {
    // "7.0" is read as the integer 7.
    if (d.fraction_digits == 1 && d.leading_zeros == 1) {
        d.fraction_digits = 0;
        d.leading_zeros = 0;
        if (d.integer_digits > 0) {
            d.significant.pop_back();
        }
    }
    if (d.leading_zeros > limits.max_leading_zeros) {
        return false;
    }
    if (d.integer_digits == 0 && d.fraction_digits == d.leading_zeros) {
        return true;  // a zero
    }
    const int64_t power =
        saturating_add(d.integer_digits > 0 ? d.integer_digits : -d.leading_zeros, d.exponent);
    if (power > limits.max_power ||
        (power == limits.max_power &&
         compare_leading_digits(d.significant, limits.max_digits) > 0)) {
        return false;
    }
    if (d.fraction_digits > 0) {
        const int32_t digits = d.integer_digits > 0 ? d.integer_digits + d.fraction_digits
                                                    : d.fraction_digits - d.leading_zeros;
        if (digits > limits.max_significant) {
            return false;
        }
    }
    return !(power < limits.min_power ||
             (power == limits.min_power &&
              compare_leading_digits(d.significant, limits.min_digits) < 0));
}

void store_float(uint32_t size, void* target, long double value) {
    if (size == 32) {
        *static_cast<float*>(target) = static_cast<float>(value);
    } else if (size == 64) {
        *static_cast<double*>(target) = static_cast<double>(value);
    } else {
        *static_cast<long double*>(target) = value;
    }
}

bool check_float(uint32_t size, void* target, const uint8_t* t, int32_t n) {
    store_float(size, target, 0.0L);
    if (n == 0) {
        return true;
    }
    if (t[0] == '&') {
        uint64_t value = 0;
        if (hexoct2uint64(t, n, &value) == 0) {
            return false;
        }
        // The unsigned value, rounded once to the target's precision.
        if (size == 32) {
            *static_cast<float*>(target) = static_cast<float>(value);
        } else if (size == 64) {
            *static_cast<double*>(target) = static_cast<double>(value);
        } else {
            *static_cast<long double*>(target) = static_cast<long double>(value);
        }
        return true;
    }
    const float_limits& limits =
        size == 32 ? single_limits : (size == 64 ? double_limits : extended_limits);
    decimal_parts parts;
    if (!parse_decimal(t, n, limits.letter_d, parts) ||
        (limits.range_check && !within_range(parts, limits))) {
        return false;
    }
    // The standard conversion reads the longest number at the start ("1E-" as 1), correctly
    // rounded; the exponent letter D is an E to it.
    std::string text(reinterpret_cast<const char*>(t), static_cast<size_t>(n));
    for (char& c : text) {
        if (c == 'D' || c == 'd') {
            c = 'E';
        }
    }
    if (size == 32) {
        *static_cast<float*>(target) = std::strtof(text.c_str(), nullptr);
    } else if (size == 64) {
        *static_cast<double*>(target) = std::strtod(text.c_str(), nullptr);
    } else {
        *static_cast<long double*>(target) = std::strtod(text.c_str(), nullptr);
    }
    return true;
}

void store_integer(uint32_t bits, void* target, uint64_t pattern) {
    switch (bits) {
        case 8:
            *static_cast<uint8_t*>(target) = static_cast<uint8_t>(pattern);
            break;
        case 16:
            *static_cast<uint16_t*>(target) = static_cast<uint16_t>(pattern);
            break;
        case 32:
            *static_cast<uint32_t*>(target) = static_cast<uint32_t>(pattern);
            break;
        default:
            *static_cast<uint64_t*>(target) = pattern;
            break;
    }
}

// The bit pattern of an integer text, or false when the text cannot become a value of the type.
bool integer_pattern(uint32_t bits, bool is_unsigned, const uint8_t* t, int32_t n,
                     uint64_t& pattern) {
    pattern = 0;
    if (n == 0) {
        return true;
    }
    if (t[0] == '&') {
        // A base number is taken as the bit pattern, so it may fill every bit of the type.
        uint64_t value = 0;
        if (hexoct2uint64(t, n, &value) == 0 || (bits < 64 && value >> bits != 0)) {
            return false;
        }
        pattern = value;
        return true;
    }
    int32_t i = 0;
    const bool negative = t[0] == '-';
    if (negative) {
        if (is_unsigned) {
            return false;
        }
        ++i;
    }
    const int32_t count = n - i;
    if (count == 0) {
        return true;  // "-" alone
    }
    if (t[i] == '0' && count > 1) {
        return false;
    }
    for (int32_t k = i; k < n; ++k) {
        if (!is_digit(t[k])) {
            return false;
        }
    }
    uint64_t magnitude = 0;
    if (bits == 64) {
        const char* largest = is_unsigned
                                  ? "18446744073709551615"
                                  : (negative ? "9223372036854775808" : "9223372036854775807");
        const int32_t largest_count = static_cast<int32_t>(std::strlen(largest));
        if (count > largest_count ||
            (count == largest_count && std::memcmp(t + i, largest, size_t(count)) > 0)) {
            return false;
        }
        for (int32_t k = i; k < n; ++k) {
            magnitude = magnitude * 10 + uint64_t(t[k] - '0');
        }
    } else {
        if (count > 10) {
            return false;  // more than any 32-bit value has
        }
        for (int32_t k = i; k < n; ++k) {
            magnitude = magnitude * 10 + uint64_t(t[k] - '0');
        }
        const uint64_t limit = is_unsigned ? (uint64_t{1} << bits) - 1
                                           : (uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
        if (magnitude > limit) {
            return false;
        }
    }
    pattern = negative ? uint64_t{0} - magnitude : magnitude;
    return true;
}

bool check_string(vxs* target, const uint8_t* t, int32_t n) {
    if (target->fixed_length && n > target->length) {
        return false;
    }
    vxs_set(target, vxs_new_txt_len(reinterpret_cast<const char*>(t), n));
    return true;
}

}  // namespace

int32_t hexoct2uint64(const uint8_t* text, int32_t length, uint64_t* value) {
    *value = 0;
    if (length < 1 || text[0] != '&') {
        return 0;
    }
    if (length == 1) {
        return 1;
    }
    int32_t bits_per_digit = 0;
    int32_t max_digits = 0;
    switch (text[1]) {
        case 'H':
        case 'h':
            bits_per_digit = 4;
            max_digits = 16;
            break;
        case 'O':
        case 'o':
            bits_per_digit = 3;
            max_digits = 22;
            break;
        case 'B':
        case 'b':
            bits_per_digit = 1;
            max_digits = 64;
            break;
        default:
            return 0;
    }
    const int32_t count = length - 2;
    // 22 octal digits hold 66 bits: the first may only carry one.
    if (count > max_digits || (bits_per_digit == 3 && count == 22 && text[2] > '1')) {
        return 0;
    }
    const uint32_t base = 1u << bits_per_digit;
    uint64_t v = 0;
    for (int32_t k = 2; k < length; ++k) {
        const uint8_t c = text[k];
        uint32_t digit = base;
        if (is_digit(c)) {
            digit = uint32_t(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = uint32_t(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = uint32_t(c - 'a' + 10);
        }
        if (digit >= base) {
            return 0;
        }
        v = (v << bits_per_digit) | digit;
    }
    *value = v;
    return 1;
}

bool input_check_field(uint32_t type, void* target, const uint8_t* text, int32_t length) {
    if (type & input_type_string) {
        return check_string(static_cast<vxs*>(target), text, length);
    }
    const uint32_t size = type & input_type_size_mask;
    if (type & input_type_float) {
        return check_float(size, target, text, length);
    }
    uint64_t pattern = 0;
    const bool accepted =
        integer_pattern(size, (type & input_type_unsigned) != 0, text, length, pattern);
    store_integer(size, target, pattern);
    return accepted;
}

void input_clear_target(uint32_t type, void* target) {
    if (type & input_type_string) {
        // A fixed-length string takes spaces for the missing bytes.
        vxs_set(static_cast<vxs*>(target), vxs_new(0, 1));
    } else if (type & input_type_float) {
        store_float(type & input_type_size_mask, target, 0.0L);
    } else {
        store_integer(type & input_type_size_mask, target, 0);
    }
}
