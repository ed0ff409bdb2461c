// INPUT into a single, as the editor reads its screen mode: what each keystroke leaves in the
// variable and on the screen, the limits of the single type, the empty line, a pending error.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/input/line_input_support.h"

using LineInputSingle = RuntimeTest;

namespace {

// Types keystrokes into a waiting INPUT with one float target, then compares the number stored and
// the characters left on the page. A table row passes through expect_single_cases, which adds
// Enter and lets a feeder thread type while the statement waits on the test thread. A refused key
// does not end the line: the keys after it are still tried, so value and shown together tell which
// keys were taken. The last three tests place the cursor or raise an error themselves, because the
// shared prompt position does not suit them.
struct single_case {
    std::string name;
    std::vector<user_key> keys;  // Enter follows
    float value = 0.0f;
    std::string shown;
};

// Each case starts from a fresh runtime, so no key, error or cursor position of one case reaches
// the next.
void expect_single_cases(const std::vector<single_case>& cases) {
    for (const single_case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime_init();
        // 99 is the result of no case, so a variable that INPUT left alone shows up, above all for
        // Enter only, which must store 0.
        float SCR = 99.0f;
        input_at_prompt(c.keys + keys_of(std::string(1, enter)), {&SCR});
        EXPECT_EQ(SCR, c.value);
        EXPECT_EQ(shown_at_prompt(), c.shown);
        // The line end follows the input; the page's cursor is hidden again.
        EXPECT_EQ(func_csrlin(), prompt_row + 1);
        // Row 15, column 1: Enter must end the line although INPUT began in column 41.
        EXPECT_EQ(func_pos(0), 1);
        EXPECT_EQ(screen.display_page->cursor_show, 0);
    }
}

}  // namespace

// In 1E39 the 9 is refused, because 1E39 is beyond a single; 1E3 stays and gives 1000. In 7,1 the
// comma is refused and the 1 joins the 7 to make 71.
TEST_F(LineInputSingle, takes_the_screen_mode_as_the_editor_reads_it) {
    expect_single_cases({
        {"7", keys_of("7"), 7.0f, "7"},
        {"1", keys_of("1"), 1.0f, "1"},
        {"Enter only", {}, 0.0f, ""},
        {"7, Backspace, 1", keys_of("7\b1"), 1.0f, "1"},
        {"a, 7: the a is taken back", keys_of("a7"), 7.0f, "7"},
        {"0, 7: no digit after a leading 0", keys_of("07"), 0.0f, "0"},
        {"7, comma, 1: one target only", keys_of("7,1"), 71.0f, "71"},
        {"quoted 7", keys_of("\"7\""), 7.0f, "\"7\""},
        {"-, 7", keys_of("-7"), -7.0f, "-7"},
        {"7, ., 5", keys_of("7.5"), 7.5f, "7.5"},
        {"1, E, 3, 9: beyond the range", keys_of("1E39"), 1000.0f, "1E3"},
        {"&, H, F", keys_of("&HF"), 15.0f, "&HF"},
        {"space, 7", keys_of(" 7"), 7.0f, "7"},
        {"Up arrow, F1 without a string, 7",
         std::vector<user_key>{special(special_key::up), special(special_key::f1)} + keys_of("7"),
         7.0f, "7"},
        {"Tab, 7: each pending space is refused", keys_of("\t7"), 7.0f, "7"},
    });
}

// Every expected value is what the accepted keys spell. 0.0E5 loses its E, so the 5 becomes a
// fraction digit and the result is 0.05. 1234567890.5 loses the 5, since with a fraction the
// digits are limited to eight, but keeps its point.
TEST_F(LineInputSingle, checks_the_form_of_a_decimal_number_keystroke_by_keystroke) {
    expect_single_cases({
        {"a leading + is refused", keys_of("+7"), 7.0f, "7"},
        {"- and the point alone", keys_of("-."), 0.0f, "-."},
        {"ends in the exponent sign", keys_of("1E-"), 1.0f, "1E-"},
        {"&H alone", keys_of("&H"), 0.0f, "&H"},
        {"no sign before &", keys_of("-&H1"), -1.0f, "-1"},
        {"other letters after &", keys_of("&G1"), 0.0f, "&"},
        {"no exponent straight after the point", keys_of("1.E5"), 1.5f, "1.5"},
        {"exponent after a fraction digit", keys_of("1.0E5"), 100000.0f, "1.0E5"},
        {"no exponent without a significant digit", keys_of("0.0E5"), 0.05f, "0.05"},
        {"exponent of an integer", keys_of("5e3"), 5000.0f, "5e3"},
        {"explicit exponent sign", keys_of("2E+2"), 200.0f, "2E+2"},
        {"no leading 0 in the exponent", keys_of("1E05"), 1.0f, "1E0"},
        {"D is no exponent letter of a single", keys_of("1D3"), 13.0f, "13"},
        {"a second point", keys_of("1..5"), 1.5f, "1.5"},
        {"eight digits with a fraction", keys_of("1.23456789"), 1.2345678f, "1.2345678"},
        {"a pure fraction counts from its first digit", keys_of("0.0123456789"), 0.012345678f,
         "0.012345678"},
        {"an integer has no digit limit", keys_of("123456789012"), 123456789012.0f, "123456789012"},
        {"one 0 after the point keeps it an integer", keys_of("1234567890.0"), 1234567890.0f,
         "1234567890.0"},
        {"but another fraction digit counts", keys_of("1234567890.5"), 1234567890.0f,
         "1234567890."},
        {"a comma inside quotation marks", keys_of("\"7,\""), 7.0f, "\"7\""},
        {"the smallest value", keys_of("1.401298E-45"), std::numeric_limits<float>::denorm_min(),
         "1.401298E-45"},
        {"below the smallest value", keys_of("1.401297E-45"), 1.401297E-4f, "1.401297E-4"},
    });
}

// The second case shows that the check is made on the number so far: 3.5E3 is fine, and the 8 that
// would make it 3.5E38 is refused.
TEST_F(LineInputSingle, accepts_the_largest_single_and_refuses_the_digit_beyond_it) {
    expect_single_cases({
        {"3.4028235E38", keys_of("3.4028235E38"), std::numeric_limits<float>::max(),
         "3.4028235E38"},
        {"3.5E38", keys_of("3.5E38"), 3500.0f, "3.5E3"},
    });
}

// The point and 43 zeros take 44 cells, more than the 40 from the prompt column to the edge, so
// this line starts in column 1.
TEST_F(LineInputSingle, single_takes_no_more_than_43_zeros_after_the_point) {
    const std::string zeros_43(43, '0');
    float S = 1.0f;
    vxg_sub_locate(1, 1, 0, 0, 0, 3);
    const key_feeder feeder(keys_of("." + zeros_43 + "0" + enter));
    input_statement(vxs_new_txt(""), 0, {&S});

    EXPECT_EQ(S, 0.0f);
    EXPECT_EQ(row_text(screen.display_page, 1, 1, 80), "." + zeros_43);
}

// The prompt has 26 characters, so from column 15 it ends just before column 41. Backspace comes
// twice before the first digit and once more than needed after the 7; neither may eat into the
// prompt.
TEST_F(LineInputSingle, backspace_on_an_empty_line_leaves_the_prompt_alone) {
    vxg_sub_locate(prompt_row, 15, 0, 0, 0, 3);
    vxs_print(vxs_new_txt("Bitte Grafikmodus w\x84hlen: "), 0);
    ASSERT_EQ(func_pos(0), prompt_column);
    float SCR = 5.0f;
    const key_feeder feeder(keys_of("\b\b7\b\b1\r"));
    input_statement(vxs_new_txt(""), 0, {&SCR});

    EXPECT_EQ(SCR, 1.0f);
    EXPECT_EQ(row_text(screen.display_page, prompt_row, 15, 66), "Bitte Grafikmodus w\x84hlen: 1");
}

// No Enter is typed, so an INPUT that did start reading would wait on. The 7 must still be in the
// buffer afterwards, and not even the prompt may be printed.
TEST_F(LineInputSingle, pending_error_reads_no_key_and_keeps_the_variable) {
    type_key(ch('7'));
    error(5);
    float SCR = 3.0f;
    input_statement(vxs_new_txt("prompt"), 0, {&SCR});

    EXPECT_EQ(SCR, 3.0f);
    EXPECT_EQ(buffer_entries().size(), 1u);
    EXPECT_EQ(row_text(screen.display_page, 1, 1, 80), "");
}
