// The string functions: INSTR, case conversion, LEFT$/RIGHT$/MID$, comparisons, CHR$, STRING$,
// SPACE$, ASC and concatenation.
#include <string>

#include "runtime/strings/strings.h"
#include "tests/support/runtime_fixture.h"

namespace {

std::string text(const vxs* s) {
    return vxs_to_std(s);
}

// The length is passed along, so a zero byte inside `value` would not end the string.
vxs* view(const std::string& value) {
    return vxs_new_txt_len(value.data(), static_cast<int32_t>(value.size()));
}

// A writable temporary holding `value`, as the result of an expression.
vxs* temporary(const std::string& value) {
    // The string gets its full length first and its bytes afterwards; std::string::copy writes no
    // terminator, so exactly value.size() bytes are touched.
    vxs* s = vxs_new(static_cast<int32_t>(value.size()), 1);
    value.copy(reinterpret_cast<char*>(s->data), value.size());
    return s;
}

}  // namespace

using StringFunctions = RuntimeTest;

TEST_F(StringFunctions, instr_finds_the_first_match_from_its_start) {
    struct instr_case {
        int32_t start;
        // Tells an omitted start from a start of 0. With an empty needle the omitted start gives
        // 1, but a given 0 gives 0.
        int32_t start_given;
        const char* haystack;
        const char* needle;
        int32_t expected;
    };
    // An empty needle is found at the start itself, provided that this lies within the haystack: 4
    // gives 4, while 7 in a string of six gives 0. For other needles a start below 1 searches from
    // the first byte, so -5 still finds B at 2. AAB in AAAB needs the search to resume at the
    // second byte after a partial match at the first.
    const instr_case cases[] = {
        {0, 0, "ABCDEFGHIJKLMNOP", "", 1},
        {0, 0, "ABCDEFGHIJKLMNOP", "P", 16},
        {0, 0, "", "A", 0},
        {0, 0, "", "", 0},
        {0, 0, "ABC", "CD", 0},
        {0, 0, "ABCABC", "BC", 2},
        {3, 1, "ABCABC", "BC", 5},
        {6, 1, "ABCABC", "C", 6},
        {7, 1, "ABCABC", "C", 0},
        {7, 1, "ABCABC", "", 0},
        {4, 1, "ABCABC", "", 4},
        {0, 1, "ABCABC", "A", 1},
        {-5, 1, "ABCABC", "B", 2},
        {0, 1, "ABCABC", "", 0},
        {-1, 1, "ABCABC", "", 0},
        {0, 0, "AAAB", "AAB", 2},
        {0, 0, "ab\x84z", "\x84", 3},
        {5, 1, "ABCABC", "BCA", 0},
    };
    for (const instr_case& c : cases) {
        EXPECT_EQ(
            func_instr(c.start, vxs_new_txt(c.haystack), vxs_new_txt(c.needle), c.start_given),
            c.expected)
            << "INSTR(" << c.start << ", \"" << c.haystack << "\", \"" << c.needle << "\")";
    }
}

TEST_F(StringFunctions, case_conversion_touches_only_ascii_letters) {
    EXPECT_EQ(text(vxs_ucase(vxs_new_txt("a\x84z"))), "A\x84Z");
    // The characters around the letters are the direct neighbours of a, z, A and Z in ASCII, so a
    // range that is off by one at either end shows up here.
    EXPECT_EQ(text(vxs_ucase(vxs_new_txt("`az{@AZ[\xe1"))), "`AZ{@AZ[\xe1");
    EXPECT_EQ(text(vxs_lcase(vxs_new_txt("`az{@AZ[\x8e"))), "`az{@az[\x8e");

    vxs* empty = vxs_new_txt("");
    // With nothing to convert, the argument itself comes back, not a new string.
    EXPECT_EQ(vxs_ucase(empty), empty);

    // A writable temporary is converted in place; a variable is left as it was.
    vxs* temp = temporary("mixed Case");
    EXPECT_EQ(vxs_ucase(temp), temp);
    EXPECT_EQ(text(temp), "MIXED CASE");
    // Made with 0 as the second argument, this string is not a temporary, so the conversion has to
    // build its result elsewhere.
    vxs* variable = vxs_new(0, 0);
    vxs_set(variable, vxs_new_txt("keep me"));
    vxs* upper = vxs_ucase(variable);
    EXPECT_NE(upper, variable);
    EXPECT_EQ(text(upper), "KEEP ME");
    EXPECT_EQ(text(variable), "keep me");
}

TEST_F(StringFunctions, left_right_and_mid_take_their_clamped_ranges) {
    struct part_case {
        char function;  // 'L', 'R' or 'M'
        int32_t start;
        int32_t n;
        int32_t n_given;
        const char* expected;
    };
    // For MID$ the range is cut to the bytes that exist: start 0 with length 2 covers positions 0
    // and 1, of which only 1 is there, hence "A". The flag n_given separates an omitted length,
    // which takes the rest, from a given 0, which takes nothing. In the last row start plus length
    // exceeds the int32_t maximum, so the end must not be computed by a plain 32-bit sum.
    const part_case cases[] = {
        {'L', 0, 2, 1, "AB"},
        {'L', 0, 0, 1, ""},
        {'L', 0, -3, 1, ""},
        {'L', 0, 99, 1, "ABCDE"},
        {'R', 0, 2, 1, "DE"},
        {'R', 0, 99, 1, "ABCDE"},
        {'R', 0, -1, 1, ""},
        {'M', 2, 3, 1, "BCD"},
        {'M', 2, 0, 0, "BCDE"},
        {'M', 4, 99, 1, "DE"},
        {'M', 6, 1, 1, ""},
        {'M', 0, 2, 1, "A"},
        {'M', -3, 0, 0, "ABCDE"},
        {'M', 3, 0, 1, ""},
        {'M', 3, -2, 1, ""},
        {'M', 5, 1, 1, "E"},
        {'M', 2, 2147483647, 1, "BCDE"},
    };
    for (const part_case& c : cases) {
        for (bool from_temporary : {false, true}) {
            // Each row runs on a read-only literal and on a writable temporary, which must give
            // the same text by different routes.
            vxs* s = from_temporary ? temporary("ABCDE") : vxs_new_txt("ABCDE");
            vxs* result = c.function == 'L'   ? vxs_left(s, c.n)
                          : c.function == 'R' ? vxs_right(s, c.n)
                                              : func_mid(s, c.start, c.n, c.n_given);
            EXPECT_EQ(text(result), c.expected) << c.function << " start " << c.start << " n "
                                                << c.n << " temporary " << from_temporary;
            // A writable temporary is narrowed in place rather than copied.
            if (from_temporary) {
                EXPECT_EQ(result, s);
            }
        }
    }
}

TEST_F(StringFunctions, comparisons_order_unsigned_bytes_and_put_the_shorter_first) {
    struct order_case {
        const char* a;
        const char* b;
        int order;  // -1: a < b, 0: equal, 1: a > b
    };
    // Bytes compare as unsigned: \x84 is 132 and comes after z, which is 122, though as a signed
    // char it would be negative and come first. The first differing byte decides before any length
    // does, so "B" is greater than "AZ".
    const order_case cases[] = {
        {"ABC", "ABD", -1}, {"AB", "ABC", -1},   {"", "A", -1},    {"B", "AZ", 1},
        {"", "", 0},        {"ABC", "ABC", 0},   {"\x84", "z", 1}, {"a\x01", "a", 1},
        {"A", "a", -1},     {"\xff", "\x80", 1},
    };
    for (const order_case& c : cases) {
        vxs* a = vxs_new_txt(c.a);
        vxs* b = vxs_new_txt(c.b);
        SCOPED_TRACE(std::string("\"") + c.a + "\" vs \"" + c.b + "\"");
        // Truth is -1 and falsehood 0. All six operators are checked against the one order of the
        // row, so they cannot contradict each other.
        EXPECT_EQ(vxs_lessthan(a, b), c.order < 0 ? -1 : 0);
        EXPECT_EQ(vxs_greaterthan(a, b), c.order > 0 ? -1 : 0);
        EXPECT_EQ(vxs_lessorequal(a, b), c.order <= 0 ? -1 : 0);
        EXPECT_EQ(vxs_greaterorequal(a, b), c.order >= 0 ? -1 : 0);
        EXPECT_EQ(vxs_equal(a, b), c.order == 0 ? -1 : 0);
        EXPECT_EQ(vxs_notequal(a, b), c.order != 0 ? -1 : 0);
    }
    // Bytes after the shorter length decide nothing unless the common part is equal; a zero byte
    // is an ordinary byte.
    EXPECT_EQ(vxs_equal(vxs_new_txt_len("a\0b", 3), vxs_new_txt_len("a\0c", 3)), 0);
}

TEST_F(StringFunctions, chr_takes_codes_from_0_to_255_only) {
    vxs* zero = func_chr(0);
    // The length must be asserted first, because the next check reads the byte at index 0.
    ASSERT_EQ(zero->length, 1);
    EXPECT_EQ(zero->data[0], 0);
    EXPECT_EQ(text(func_chr(255)), "\xff");
    EXPECT_EQ(frame.new_error, 0);

    for (int32_t code : {256, -1}) {
        // Cleared on each pass, so that the error seen below was raised by this call and not left
        // by the one before.
        frame.new_error = 0;
        vxs* result = func_chr(code);
        // A refused code still yields a usable empty temporary, so the surrounding expression can
        // go on.
        EXPECT_EQ(result->length, 0) << code;
        EXPECT_EQ(result->temporary, 1);
        EXPECT_EQ(frame.new_error, 5) << code;
    }
}

TEST_F(StringFunctions, string_and_space_repeat_the_low_byte_of_the_code) {
    // 461 is 256 + 205, and -51 is 205 - 256; both have the low byte 205, which is \xcd.
    EXPECT_EQ(text(func_string(3, 461)), "\xcd\xcd\xcd");
    EXPECT_EQ(text(func_string(2, -51)), "\xcd\xcd");
    // A count of zero or less gives an empty string and, as the check at the end shows, raises no
    // error.
    EXPECT_EQ(func_string(0, 65)->length, 0);
    EXPECT_EQ(func_string(-4, 65)->length, 0);
    EXPECT_EQ(text(func_space(3)), "   ");
    EXPECT_EQ(func_space(-1)->length, 0);
    EXPECT_EQ(frame.new_error, 0);
}

TEST_F(StringFunctions, asc_reads_a_byte_or_raises_error_5) {
    // The literal is split because a hex escape takes every hex digit that follows, and A would be
    // read as part of it. The result 205 also shows that the byte is read as unsigned.
    EXPECT_EQ(vxs_asc(vxs_new_txt("\xcd"
                                  "A")),
              205);
    EXPECT_EQ(vxs_asc(vxs_new_txt("AB"), 2), 'B');
    EXPECT_EQ(frame.new_error, 0);
    // Positions count from 1, so in a string of two bytes 0 and 3 are the first ones outside at
    // either end.
    for (int32_t position : {0, 3, -1}) {
        frame.new_error = 0;
        EXPECT_EQ(vxs_asc(vxs_new_txt("AB"), position), 0) << position;
        EXPECT_EQ(frame.new_error, 5) << position;
    }
    frame.new_error = 0;
    EXPECT_EQ(vxs_asc(vxs_new_txt("")), 0);
    EXPECT_EQ(frame.new_error, 5);
}

TEST_F(StringFunctions, concatenation_returns_a_non_empty_side_as_it_is) {
    vxs* a = temporary("left");
    vxs* empty = vxs_new_txt("");
    // The same descriptor comes back, so `a` is still alive for the real join further down.
    EXPECT_EQ(vxs_add(a, empty), a);
    EXPECT_EQ(vxs_add(empty, a), a);

    // Read before the join, since the join frees `a` and its descriptor must not be used
    // afterwards.
    uint32_t a_index = a->temp_index;
    // The std::string behind the view lasts until the end of this statement, and the join is done
    // with its bytes by then.
    vxs* joined = vxs_add(a, view(" right"));
    EXPECT_EQ(text(joined), "left right");
    // Both temporary operands are freed; only the result stays listed.
    EXPECT_EQ(strings.vxs_tmp_list[a_index], vxs_list_free);
    // The view was listed directly before the result, so its entry lies one below.
    EXPECT_EQ(strings.vxs_tmp_list[joined->temp_index - 1], vxs_list_free);
    EXPECT_EQ(strings.vxs_tmp_list[joined->temp_index], joined);
}
