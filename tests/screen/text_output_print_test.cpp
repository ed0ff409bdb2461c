// The PRINT statement: items with semicolons and commas, numbers, the line end, the fit check
// before each item, a pending error, and the level-number print on the graphics page.
#include <string>
#include <vector>

#include "tests/screen/text_output_support.h"

namespace {

class PrintStatement : public TextOutput {};

vxs* text(const char* literal) {
    return vxs_new_txt(literal);
}

// A glyph cell of one colour digit, in the form `cell_pixels` gives.
std::string filled_cell(char digit) {
    std::string row(8, digit);
    return row + "\n" + row + "\n" + row + "\n" + row + "\n" + row + "\n" + row + "\n" + row +
           "\n" + row;
}

}  // namespace

TEST_F(PrintStatement, separators_decide_between_joining_zones_and_line_ends) {
    locate(5, 1);
    print_statement({{text("ab"), ';'}, {text("cd")}});
    EXPECT_EQ(row_text(5), "abcd");
    EXPECT_EQ(out().cursor_y, 6);
    EXPECT_EQ(out().cursor_x, 1);

    print_statement({{text("a"), ','}, {text("b"), ';'}});
    EXPECT_EQ(row_text(6), "a             b");
    EXPECT_EQ(out().cursor_y, 6) << "a trailing semicolon leaves the line open";
    EXPECT_EQ(out().cursor_x, 16);

    print_statement({{text("c"), ','}});
    EXPECT_EQ(out().cursor_y, 6) << "a trailing comma leaves the line open";
    EXPECT_EQ(out().cursor_x, 29);

    print_statement({});
    EXPECT_EQ(out().cursor_y, 7);
    EXPECT_EQ(out().cursor_x, 1);
}

TEST_F(PrintStatement, an_item_that_does_not_fit_starts_on_the_next_line) {
    locate(5, 78);
    print_statement({{text("ab"), ';'}, {text("cde"), ';'}});
    EXPECT_EQ(row_text(5), std::string(77, ' ') + "ab");
    EXPECT_EQ(row_text(6), "cde");
}

TEST_F(PrintStatement, numbers_print_with_their_sign_place_and_a_trailing_space) {
    locate(5, 1);
    print_statement({{5.0f, ';'}, {-12.0f, ';'}, {text("|")}});
    EXPECT_EQ(row_text(5), " 5 -12 |");
}

TEST_F(PrintStatement, prints_a_variable_and_leaves_it_as_it_was) {
    vxs* variable = vxs_new(0, 0);
    vxs_set(variable, text("kept"));
    locate(5, 1);
    print_statement({{variable, ';'}});
    EXPECT_EQ(row_text(5), "kept");
    ASSERT_EQ(variable->length, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(variable->data), 4), "kept");
}

TEST_F(PrintStatement, prints_nothing_while_an_error_is_pending) {
    locate(5, 3);
    error(5);
    print_statement({{text("not shown")}});
    frame.new_error = 0;
    EXPECT_EQ(row_text(5), "");
    EXPECT_EQ(out().cursor_y, 5);
    EXPECT_EQ(out().cursor_x, 3);
}

// The level number on the 40-column graphics page: "  " and the number's text, each ending in a
// semicolon. A shorter number painted over a longer one leaves the old last cell alone.
TEST_F(PrintStatement, paints_the_level_number_as_glyphs_on_a_graphics_page) {
    vxg_screen(1, 0, 0, 0, 0, 1);
    locate(18, 33);
    print_statement({{text("  "), ';'}, {12.0f, ';'}});
    EXPECT_EQ(out().cursor_x, 39);
    // Colour 2 in the sixth cell (column 38) shows whether the next print paints there.
    for (int32_t y = 17 * 8; y < 18 * 8; ++y) {
        for (int32_t x = 37 * 8; x < 38 * 8; ++x) {
            out().data[y * 320 + x] = 2;
        }
    }

    locate(18, 33);
    print_statement({{text("  "), ';'}, {5.0f, ';'}});
    EXPECT_EQ(out().cursor_y, 18);
    EXPECT_EQ(out().cursor_x, 38);
    EXPECT_EQ(out().pending_wrap, 0);
    for (int32_t column : {33, 34, 35, 37}) {
        EXPECT_EQ(cell_pixels(18, column), filled_cell('0')) << "column " << column;
    }
    // Glyph "5" of the 8x8 set in colour 3 on background 0.
    EXPECT_EQ(cell_pixels(18, 36),
              "33333300\n"
              "33000000\n"
              "33333000\n"
              "00003300\n"
              "00003300\n"
              "33003300\n"
              "03333000\n"
              "00000000");
    EXPECT_EQ(cell_pixels(18, 38), filled_cell('2'));
}
