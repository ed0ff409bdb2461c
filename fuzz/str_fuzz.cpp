// STR$ of arbitrary single and double bit patterns, checked against a formatter of its own that
// expands the binary value exactly in decimal and rounds it (halves to even) to the digits the
// type shows, then lays the text out by the rules of STR$.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_support.h"
#include "runtime/strings/strings.h"

namespace {

// The exact decimal digits of a finite, non-zero magnitude m x 2^e, and the decimal exponent of
// the first digit.
struct exact_decimal {
    std::string digits;
    int exponent = 0;
};

exact_decimal expand(double magnitude) {
    int binary_exponent = 0;
    const double fraction = std::frexp(magnitude, &binary_exponent);
    uint64_t mantissa = uint64_t(std::ldexp(fraction, 53));
    binary_exponent -= 53;
    // A number in base 10^9, least significant limb first.
    std::vector<uint32_t> limbs;
    while (mantissa != 0) {
        limbs.push_back(uint32_t(mantissa % 1000000000u));
        mantissa /= 1000000000u;
    }
    auto multiply = [&limbs](uint32_t by) {
        uint64_t carry = 0;
        for (uint32_t& limb : limbs) {
            const uint64_t v = uint64_t(limb) * by + carry;
            limb = uint32_t(v % 1000000000u);
            carry = v / 1000000000u;
        }
        while (carry != 0) {
            limbs.push_back(uint32_t(carry % 1000000000u));
            carry /= 1000000000u;
        }
    };
    // m x 2^-k = m x 5^k / 10^k: multiply by 5 k times and move the point k places.
    int decimal_shift = 0;
    // In steps of 2^29 and 5^13, the largest powers whose product with a limb fits 64 bits.
    for (; binary_exponent >= 29; binary_exponent -= 29) {
        multiply(uint32_t{1} << 29);
    }
    for (; binary_exponent > 0; --binary_exponent) {
        multiply(2);
    }
    for (; binary_exponent <= -13; binary_exponent += 13) {
        multiply(1220703125u);
        decimal_shift -= 13;
    }
    for (; binary_exponent < 0; ++binary_exponent) {
        multiply(5);
        --decimal_shift;
    }
    std::string digits = std::to_string(limbs.back());
    for (size_t i = limbs.size() - 1; i-- > 0;) {
        std::string part = std::to_string(limbs[i]);
        digits += std::string(9 - part.size(), '0') + part;
    }
    exact_decimal d;
    d.exponent = int(digits.size()) - 1 + decimal_shift;
    const size_t last = digits.find_last_not_of('0');
    d.digits = digits.substr(0, last + 1);
    return d;
}

// The first `n` digits, rounded with halves to even; the exponent moves when the rounding carries.
exact_decimal round_to(exact_decimal d, int n) {
    if (int(d.digits.size()) <= n) {
        d.digits.resize(size_t(n), '0');
        return d;
    }
    const char next = d.digits[size_t(n)];
    const bool beyond = d.digits.find_first_not_of('0', size_t(n) + 1) != std::string::npos;
    std::string kept = d.digits.substr(0, size_t(n));
    const bool up = next > '5' || (next == '5' && (beyond || (kept.back() - '0') % 2 == 1));
    if (up) {
        int i = n - 1;
        while (i >= 0 && kept[size_t(i)] == '9') {
            kept[size_t(i--)] = '0';
        }
        if (i < 0) {
            kept.insert(kept.begin(), '1');
            kept.pop_back();
            ++d.exponent;
        } else {
            ++kept[size_t(i)];
        }
    }
    d.digits = kept;
    return d;
}

// The exact value rounded (halves to even) to `places` digits after the point, written without
// a leading zero before the point.
std::string positional(const exact_decimal& exact, int places) {
    const int whole_digits = exact.exponent + 1 + places;  // digits of value x 10^places
    std::string kept;
    char next = '0';
    bool beyond = false;
    if (whole_digits <= 0) {
        kept = "0";
        next = whole_digits == 0 ? exact.digits[0] : '0';
        beyond = whole_digits == 0 ? exact.digits.size() > 1 : true;
    } else {
        kept = exact.digits.substr(0, std::min(size_t(whole_digits), exact.digits.size()));
        kept.resize(size_t(whole_digits), '0');
        if (size_t(whole_digits) < exact.digits.size()) {
            next = exact.digits[size_t(whole_digits)];
            beyond = exact.digits.size() > size_t(whole_digits) + 1;
        }
    }
    // The digit string has no trailing zeros, so "beyond" means a non-zero digit follows.
    if (next > '5' || (next == '5' && (beyond || (kept.back() - '0') % 2 == 1))) {
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[size_t(i)] == '9') {
            kept[size_t(i--)] = '0';
        }
        if (i < 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[size_t(i)];
        }
    }
    if (kept.size() < size_t(places) + 1) {
        kept.insert(kept.begin(), size_t(places) + 1 - kept.size(), '0');
    }
    std::string text = kept.substr(0, kept.size() - size_t(places));
    if (places > 0) {
        text += "." + kept.substr(kept.size() - size_t(places));
    }
    return text[0] == '0' && text.size() > 1 ? text.substr(1) : text;
}

std::string expected_text(double value, int digits, int max_exponent, int min_less_digits,
                          char letter, bool fifteen_rule) {
    if (std::isnan(value)) {
        return " NAN";
    }
    const std::string sign = std::signbit(value) ? "-" : " ";
    if (std::isinf(value)) {
        return sign + "INF";
    }
    if (value == 0) {
        return " 0";
    }
    const exact_decimal exact = expand(std::fabs(value));
    exact_decimal r = round_to(exact, digits);
    if (fifteen_rule && r.digits[size_t(digits - 1)] == '9') {
        r = round_to(exact, digits - 1);
    }
    const std::string d = r.digits.substr(0, r.digits.find_last_not_of('0') + 1);
    const int s = int(d.size());
    const int e = r.exponent;
    std::string text = sign;
    if (e <= max_exponent && e - s >= min_less_digits) {
        // The value itself (not its shortened digits) with D places after the point.
        const int places = std::max(s - e - 1, 0);
        return sign + positional(exact, places);
    }
    text += d[0];
    if (s > 1) {
        text += "." + d.substr(1);
    }
    const int magnitude = std::abs(e);
    std::string exponent = std::to_string(magnitude);
    if (exponent.size() < 2) {
        exponent.insert(exponent.begin(), '0');
    }
    text += letter;
    text += e < 0 ? '-' : '+';
    return text + exponent;
}

std::string take(vxs* s) {
    std::string text = vxs_to_std(s);
    vxs_free(s);
    return text;
}

void compare(const std::string& text, const std::string& expected) {
    if (text != expected) {
        std::fprintf(stderr, "STR$ gave \"%s\", expected \"%s\"\n", text.c_str(), expected.c_str());
        fuzz_mismatch("STR$ text");
    }
}

}  // namespace

FUZZ_RUNTIME_STARTED_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fuzz_clear_error();
    const uint32_t single_bits = in.ConsumeIntegral<uint32_t>();
    const uint64_t double_bits = in.ConsumeIntegral<uint64_t>();
    float single = 0;
    double value = 0;
    std::memcpy(&single, &single_bits, sizeof single);
    std::memcpy(&value, &double_bits, sizeof value);

    const std::string single_text = take(vxs_str(single));
    compare(single_text, expected_text(single, 7, 6, -8, 'E', false));
    FUZZ_CHECK(single_text.size() <= 16);
    compare(take(vxs_str(value)), expected_text(value, 16, 15, -17, 'D', true));
    FUZZ_CHECK(frame.new_error == 0);
    return 0;
}
