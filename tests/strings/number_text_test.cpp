// STR$ of every numeric type.
#include <cmath>
#include <limits>
#include <string>

#include "runtime/strings/strings.h"
#include "tests/support/runtime_fixture.h"

namespace {

// Copies the bytes into a std::string, so the checks below compare values and not descriptors.
std::string text(const vxs* s) {
    return vxs_to_std(s);
}

}  // namespace

using NumberText = RuntimeTest;

TEST_F(NumberText, a_single_reads_with_its_seven_digits_in_the_shorter_form) {
    struct single_case {
        float value;
        const char* expected;
    };
    // A single has seven digits to spend: 1234567 fits as it is, while 12345678 has eight and
    // becomes 1.234568E+07. On the small side 0.0000001 still fits in seven decimals, but 1.5e-7
    // would need eight and takes the exponent form. A fraction has no zero before its point, and
    // negative zero reads like zero.
    const single_case cases[] = {
        {1.0f, " 1"},
        {60.0f, " 60"},
        {-2.5f, "-2.5"},
        {0.5f, " .5"},
        {-0.25f, "-.25"},
        {123.456f, " 123.456"},
        {1234567.0f, " 1234567"},
        {1000000.0f, " 1000000"},
        {12345678.0f, " 1.234568E+07"},
        {10000000.0f, " 1E+07"},
        {0.0000001f, " .0000001"},
        {0.00000001f, " 1E-08"},
        {0.00000000015f, " 1.5E-10"},
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {0.1f, " .1"},
        {-1234567.0f, "-1234567"},
        {999999.9375f, " 999999.9"},
        {9999999.0f, " 9999999"},
        {3.4028235e38f, " 3.402823E+38"},
        {1.0e-40f, " 9.999946E-41"},
        {-1.5e-39f, "-1.5E-39"},
        {1.5e-7f, " 1.5E-07"},
        {0.12345678f, " .1234568"},
        {61.0f, " 61"},
    };
    for (const single_case& c : cases) {
        vxs* s = vxs_str(c.value);
        EXPECT_EQ(text(s), c.expected) << c.value;
        EXPECT_LE(s->length, 16);
        EXPECT_EQ(s->temporary, 1);
    }
    // The sign place of STR$ and the appended literal each give one space, so the number ends up
    // with a space on both sides.
    vxs* level = vxs_add(vxs_str(1.0f), vxs_new_txt(" "));
    EXPECT_EQ(text(level), " 1 ");
}

TEST_F(NumberText, a_double_reads_with_up_to_sixteen_digits_and_letter_d) {
    struct double_case {
        double value;
        const char* expected;
    };
    // The limits are those of a single moved to sixteen digits: 1e-16 still fits in sixteen
    // decimals, 1e-17 does not. 1e16 has seventeen digits and turns into 1D+16. The exponent has
    // at least two digits and takes a third when it needs one, as in D-300.
    const double_case cases[] = {
        {1.0, " 1"},
        {0.1, " .1"},
        {0.3, " .3"},
        {-2.5, "-2.5"},
        {1.0 / 3.0, " .3333333333333333"},
        {2.0 / 3.0, " .6666666666666666"},
        {0.9999999999999999, " 1"},
        {1234567890123456.0, " 1234567890123456"},
        {12345678901234567.0, " 1.234567890123457D+16"},
        {1e16, " 1D+16"},
        {1e-16, " .0000000000000001"},
        {1e-17, " 1D-17"},
        {1.5e-300, " 1.5D-300"},
        {-0.0, " 0"},
    };
    for (const double_case& c : cases) {
        EXPECT_EQ(text(vxs_str(c.value)), c.expected) << c.value;
    }
}

TEST_F(NumberText, integers_read_as_decimal_with_a_space_for_the_sign_of_non_negatives) {
    // The braces fix the argument's type and so the overload. An eight-bit value must read as a
    // number, not as a character.
    EXPECT_EQ(text(vxs_str(int8_t{-128})), "-128");
    EXPECT_EQ(text(vxs_str(int8_t{127})), " 127");
    EXPECT_EQ(text(vxs_str(int16_t{-32768})), "-32768");
    EXPECT_EQ(text(vxs_str(int16_t{0})), " 0");
    EXPECT_EQ(text(vxs_str(int32_t{60})), " 60");
    // The magnitude of a smallest signed value does not fit its own type: 2147483648 is one more
    // than the int32_t maximum, so a plain negation before conversion would overflow.
    EXPECT_EQ(text(vxs_str(std::numeric_limits<int32_t>::min())), "-2147483648");
    EXPECT_EQ(text(vxs_str(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(text(vxs_str(std::numeric_limits<int64_t>::max())), " 9223372036854775807");
    EXPECT_EQ(text(vxs_str(uint8_t{255})), " 255");
    EXPECT_EQ(text(vxs_str(uint16_t{65535})), " 65535");
    EXPECT_EQ(text(vxs_str(uint32_t{4294967295u})), " 4294967295");
    EXPECT_EQ(text(vxs_str(std::numeric_limits<uint64_t>::max())), " 18446744073709551615");
}

TEST_F(NumberText, infinities_and_nan_read_as_words) {
    EXPECT_EQ(text(vxs_str(std::numeric_limits<float>::infinity())), " INF");
    // An infinity keeps its sign place like any number: a minus here, a space for the positive
    // one.
    EXPECT_EQ(text(vxs_str(-std::numeric_limits<double>::infinity())), "-INF");
    EXPECT_EQ(text(vxs_str(std::nanf(""))), " NAN");
}
