// INPUT into the other kinds of target: integers of every width at their range edges and as
// "&H", "&O", "&B" numbers, doubles and the extended type, strings of every kind, and several
// targets on one line.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/input/line_input_support.h"

using LineInputKinds = RuntimeTest;

namespace {

// An integer target of any width, read back as its bit pattern widened to 64 bits.
struct integer_case {
    std::string name;
    // The width in bits, with input_type_unsigned added for the unsigned types.
    uint32_t type = 0;
    std::string keys;  // Enter follows
    // Holds just the bits of the type's own width; the bytes above them are worked out in the
    // loop.
    uint64_t pattern = 0;
    // What is left on the line once the refused characters are gone, so it can be shorter than
    // keys.
    std::string shown;
};

// The conversion wraps modulo 2^64, so after masking to 16 bits -3276 becomes 0xF334, the bytes an
// int16 target must hold.
uint64_t pattern_of(int64_t value) {
    return static_cast<uint64_t>(value);
}

}  // namespace

// A character that would take the number out of range is refused as it is typed, and the ones
// before it stand: "32768" stops at 3276. Base numbers are limited by width and not by sign, so
// &HFF fits an int8 and reads as -1, while the last 0 of &H100 is refused. Twenty-two octal digits
// are 66 bits, so they fit 64 only when the first digit is 1.
TEST_F(LineInputKinds, integers_stop_at_their_range_and_take_base_numbers_as_bit_patterns) {
    constexpr uint32_t u = input_type_unsigned;
    const std::vector<integer_case> cases = {
        {"int16 largest", 16, "32767", 32767, "32767"},
        {"int16 one beyond", 16, "32768", 3276, "3276"},
        {"int16 smallest", 16, "-32768", pattern_of(-32768) & 0xFFFF, "-32768"},
        {"int16 one below", 16, "-32769", pattern_of(-3276) & 0xFFFF, "-3276"},
        {"uint8 largest", u | 8, "255", 255, "255"},
        {"uint8 one beyond", u | 8, "256", 25, "25"},
        {"unsigned refuses the sign", u | 8, "-1", 1, "1"},
        {"int8 &HFF is -1", 8, "&HFF", 0xFF, "&HFF"},
        {"int8 &H100 does not fit", 8, "&H100", 0x10, "&H10"},
        {"uint16 octal", u | 16, "&o177777", 0xFFFF, "&o177777"},
        {"int32 binary", 32, "&B101", 5, "&B101"},
        {"int32 no digit after a leading 0", 32, "007", 0, "0"},
        {"int32 smallest", 32, "-2147483648", pattern_of(-2147483648LL) & 0xFFFFFFFF,
         "-2147483648"},
        {"uint32 largest", u | 32, "4294967295", 4294967295u, "4294967295"},
        {"uint32 one beyond", u | 32, "4294967296", 429496729, "429496729"},
        {"int64 largest", 64, "9223372036854775807", 9223372036854775807u, "9223372036854775807"},
        {"int64 one beyond", 64, "9223372036854775808", 922337203685477580u, "922337203685477580"},
        {"int64 smallest", 64, "-9223372036854775808", uint64_t{1} << 63, "-9223372036854775808"},
        {"int64 a 20th digit", 64, "-92233720368547758070", uint64_t{0} - 9223372036854775807u,
         "-9223372036854775807"},
        {"uint64 largest", u | 64, "18446744073709551615", ~uint64_t{0}, "18446744073709551615"},
        {"uint64 one beyond", u | 64, "18446744073709551616", 1844674407370955161u,
         "1844674407370955161"},
        {"int64 sixteen hex digits", 64, "&HFFFFFFFFFFFFFFFF", ~uint64_t{0}, "&HFFFFFFFFFFFFFFFF"},
        {"a seventeenth hex digit", u | 64, "&H0000000000000001F", 1, "&H0000000000000001"},
        {"22 octal digits from a 1", u | 64, "&O1777777777777777777777", ~uint64_t{0},
         "&O1777777777777777777777"},
        {"22 octal digits from a 2", u | 64, "&O2777777777777777777777", 0277777777777777777777u,
         "&O277777777777777777777"},
    };
    for (const integer_case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime_init();
        uint64_t target = 0x5A5A5A5A5A5A5A5Au;  // only the type's own bytes may change
        input_at_prompt(keys_of(c.keys + enter), {input_target(c.type, &target)});
        const uint32_t bits = c.type & input_type_size_mask;
        // For a 16-bit type the mask keeps the upper six bytes at 0x5A and clears the lower two
        // for the pattern. 64 is handled apart because shifting a 64-bit value by 64 is undefined.
        // Taking the low bytes as the target's own assumes a little-endian machine.
        const uint64_t kept = bits == 64 ? 0 : 0x5A5A5A5A5A5A5A5Au & (~uint64_t{0} << bits);
        EXPECT_EQ(target, kept | c.pattern);
        EXPECT_EQ(shown_at_prompt(), c.shown);
    }
}

TEST_F(LineInputKinds, doubles_take_d_exponents_and_reach_further_than_singles) {
    struct double_case {
        std::string keys;
        double value = 0.0;
        std::string shown;
    };
    // Two limits show here. A seventeenth significant digit is refused, so 1.2345678901234567
    // loses its 7. An exponent digit that would pass the largest double, about 1.7977D308, is
    // refused too, so 1.8D308 stops at 1.8D30. 3.5E38 is beyond a single and is accepted.
    const std::vector<double_case> cases = {
        {"1D3", 1000.0, "1D3"},
        {"1.7976931348623157D308", 1.797693134862315e308, "1.797693134862315D308"},
        {"1.8D308", 1.8e30, "1.8D30"},
        {"4.940656D-324", std::numeric_limits<double>::denorm_min(), "4.940656D-324"},
        {"1.2345678901234567", 1.234567890123456, "1.234567890123456"},
        {"3.5E38", 3.5e38, "3.5E38"},
    };
    for (const double_case& c : cases) {
        SCOPED_TRACE(c.keys);
        runtime_init();
        // 9.0 is none of the expected values, so a target that was never written fails the check.
        double target = 9.0;
        input_at_prompt(keys_of(c.keys + enter), {&target});
        EXPECT_EQ(target, c.value);
        EXPECT_EQ(shown_at_prompt(), c.shown);
    }
}

TEST_F(LineInputKinds, extended_target_checks_the_form_but_not_the_range) {
    long double target = 0.0L;
    // The x cannot continue a number and is refused, which leaves 1.5D2, or 150.
    input_at_prompt(keys_of("1.5D2x\r"), {&target});
    EXPECT_EQ(target, 150.0L);
    EXPECT_EQ(shown_at_prompt(), "1.5D2");

    runtime_init();
    input_at_prompt(keys_of("1D999\r"), {&target});
    // 1D999 is far beyond a double, yet no digit is refused. Just the shown text is checked here,
    // not the value stored.
    EXPECT_EQ(shown_at_prompt(), "1D999");
}

TEST_F(LineInputKinds, string_target_ends_at_a_comma_unless_it_is_quoted) {
    vxs* A = vxs_new(0, 0);
    // The comma would start a second field, but there is one target, so it is refused and "c"
    // joins the first field.
    input_at_prompt(keys_of("ab,c\r"), {A});
    EXPECT_EQ(vxs_to_std(A), "abc");

    runtime_init();
    A = vxs_new(0, 0);
    // Quotation marks keep the comma and the outer spaces and are not stored themselves. After the
    // closing mark the field is finished, so the x is refused.
    input_at_prompt(keys_of("\" a,b \"x\r"), {A});
    EXPECT_EQ(vxs_to_std(A), " a,b ");
    EXPECT_EQ(shown_at_prompt(), "\" a,b \"");
}

TEST_F(LineInputKinds, whole_line_string_keeps_commas_and_quotation_marks) {
    vxs* L = vxs_new(0, 0);
    // The wrapper makes the whole line one field, so the comma that a plain string target refuses
    // is stored here.
    input_at_prompt(keys_of("Hallo, \"Welt\", 7\r"), {input_whole_line(L)});
    EXPECT_EQ(vxs_to_std(L), "Hallo, \"Welt\", 7");
    EXPECT_EQ(shown_at_prompt(), "Hallo, \"Welt\", 7");
}

TEST_F(LineInputKinds, fixed_length_string_refuses_a_longer_field_and_pads_a_shorter_one) {
    char storage[3] = {'x', 'y', 'z'};
    // The string works directly on storage, which must therefore outlive it. The three bytes have
    // no terminator, so they are read back with an explicit length.
    vxs* F = vxs_new_fixed(reinterpret_cast<uint8_t*>(storage), 3, 0);
    input_at_prompt(keys_of("abcd\r"), {F});
    EXPECT_EQ(std::string(storage, 3), "abc");
    EXPECT_EQ(shown_at_prompt(), "abc");

    runtime_init();
    F = vxs_new_fixed(reinterpret_cast<uint8_t*>(storage), 3, 0);
    input_at_prompt(keys_of("a\r"), {F});
    // The storage still held "abc" from the first part, so the two spaces show that the rest is
    // overwritten and not left.
    EXPECT_EQ(std::string(storage, 3), "a  ");
}

TEST_F(LineInputKinds, tab_types_spaces_up_to_the_next_multiple_of_eight) {
    vxs* A = vxs_new(0, 0);
    input_at_prompt(keys_of("ab\tc\r"), {A});
    // Two characters are followed by six spaces, which brings the text to eight before the "c".
    EXPECT_EQ(vxs_to_std(A), "ab      c");
    EXPECT_EQ(shown_at_prompt(), "ab      c");
}

TEST_F(LineInputKinds, two_targets_split_by_a_comma_each_checked_by_its_own_kind) {
    int16_t X = 0;
    vxs* N = vxs_new(0, 0);
    // The int16 refuses the "a", the first comma moves on to the string, and the second comma is
    // refused because no target is left for it.
    input_at_prompt(keys_of("12a,x\"y,z\r"), {&X, N});
    EXPECT_EQ(X, 12);
    // A quotation mark inside a field is an ordinary character; there is no third field.
    EXPECT_EQ(vxs_to_std(N), "x\"yz");
    EXPECT_EQ(shown_at_prompt(), "12,x\"yz");
}

TEST_F(LineInputKinds, a_target_whose_field_is_never_reached_is_cleared) {
    float A = 1.0f;
    vxs* B = vxs_new(0, 0);
    // The old text makes the clearing visible, since a target that was skipped would still hold
    // it.
    vxs_set(B, vxs_new_txt("old"));
    input_at_prompt(keys_of("5\r"), {&A, B});
    EXPECT_EQ(A, 5.0f);
    EXPECT_EQ(vxs_to_std(B), "");

    // Backspace over the comma leaves the second field unreached again, and empty.
    runtime_init();
    B = vxs_new(0, 0);
    // The first backspace removes the x and the second the comma, which takes the input back into
    // the first field.
    input_at_prompt(keys_of("5,x\b\b\r"), {&A, B});
    EXPECT_EQ(vxs_to_std(B), "");
    EXPECT_EQ(shown_at_prompt(), "5");
}

TEST(HexOct2Uint64, reads_base_numbers_and_their_beginnings) {
    struct base_case {
        std::string text;
        int32_t result = 0;
        uint64_t value = 0;
    };
    // A bare "&" or "&h" is accepted with the value 0, so that a number can be checked while it is
    // still being typed. The limits count digits and not size: sixteen hex or 64 binary digits
    // pass, and one more is refused even if they are all zeros.
    const std::vector<base_case> cases = {
        {"&", 1, 0},
        {"&h", 1, 0},
        {"&HfF", 1, 255},
        {"&o17", 1, 15},
        {"&B1010", 1, 10},
        {"&Hg", 0, 0},
        {"&O8", 0, 0},
        {"&B2", 0, 0},
        {"&X1", 0, 0},
        {"7", 0, 0},
        {"", 0, 0},
        {"&H" + std::string(16, 'F'), 1, ~0ull},
        {"&H" + std::string(17, '0'), 0, 0},
        {"&B" + std::string(64, '1'), 1, ~0ull},
        {"&B" + std::string(65, '0'), 0, 0},
    };
    for (const base_case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from 12345 shows that a refused text also writes the result, setting it to 0.
        uint64_t value = 12345;
        // The text goes in as pointer and length, so the function must stop at the length and not
        // look for a terminator.
        EXPECT_EQ(hexoct2uint64(reinterpret_cast<const uint8_t*>(c.text.data()),
                                int32_t(c.text.size()), &value),
                  c.result);
        EXPECT_EQ(value, c.value);
    }
}
