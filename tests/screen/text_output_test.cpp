// Printing on text and graphics pages: the held last-column cursor, line ends, scrolling, the
// fit check, control characters, print zones and glyphs that must stay inside their surface.
#include <cstring>
#include <string>
#include <vector>

#include "tests/screen/text_output_support.h"

namespace {

// Writes a marker letter at the start of rows 1 to 25, so that scrolling shows which row went
// where.
void mark_rows() {
    for (int32_t row = 1; row <= 25; ++row) {
        locate(row, 1);
        print(std::string(1, char('A' + row - 1)));
    }
}

}  // namespace

TEST_F(TextOutput, holds_the_cursor_in_the_last_column_then_scrolls_on_the_next_print) {
    mark_rows();
    locate(25, 1);
    print(std::string(80, 'x'));

    EXPECT_EQ(out().cursor_y, 25);
    EXPECT_EQ(out().cursor_x, 80);
    EXPECT_EQ(out().pending_wrap, 1);
    EXPECT_EQ(row_text(1), "A") << "a full bottom row must not scroll";

    print("y");
    // The viewport (rows 1 to 24) moved up; the bottom row lies outside it and stays.
    EXPECT_EQ(row_text(1), "B");
    EXPECT_EQ(row_text(23), "X");
    EXPECT_EQ(row_text(24), "y");
    EXPECT_EQ(row_text(25), std::string(80, 'x'));
    EXPECT_EQ(out().cursor_y, 24);
    EXPECT_EQ(out().cursor_x, 2);
    EXPECT_EQ(out().pending_wrap, 0);
}

TEST_F(TextOutput, a_locate_after_the_held_cursor_drops_the_due_line_end) {
    mark_rows();
    locate(25, 1);
    print(std::string(80, 'x'));
    locate(25, 1);
    EXPECT_EQ(out().pending_wrap, 0);
    print("y");
    EXPECT_EQ(row_text(1), "A");
    EXPECT_EQ(row_text(25), "y" + std::string(79, 'x'));
}

TEST_F(TextOutput, ends_a_printed_line_once_however_it_filled_the_row) {
    struct line_case {
        int32_t length;
        int32_t row_after;
    };
    const std::vector<line_case> cases = {{79, 11}, {80, 11}, {81, 12}, {160, 12}};
    for (const line_case& c : cases) {
        fresh_runtime();
        locate(10, 1);
        print(std::string(c.length, 'x'), 1);
        EXPECT_EQ(out().cursor_y, c.row_after) << c.length << " characters";
        EXPECT_EQ(out().cursor_x, 1) << c.length << " characters";
        EXPECT_EQ(out().pending_wrap, 0) << c.length << " characters";
        EXPECT_EQ(row_text(c.row_after), "") << c.length << " characters";
    }
}

TEST_F(TextOutput, a_bare_line_end_after_the_held_cursor_moves_down_one_row) {
    locate(5, 1);
    print(std::string(80, 'x'));
    print("", 1);
    EXPECT_EQ(out().cursor_y, 6);
    EXPECT_EQ(out().cursor_x, 1);
    EXPECT_EQ(out().pending_wrap, 0);
}

TEST_F(TextOutput, writes_the_current_colours_into_printed_and_scrolled_cells) {
    vxg_sub_color(30, 1, 0, 3);  // blinking yellow on blue
    locate(24, 1);
    print("a", 1);
    // The printed cell carries the colours; the row the scroll blanked carries them as well.
    EXPECT_EQ(char_at(23, 1), 'a');
    EXPECT_EQ(attribute_at(23, 1), 0x80 + 0x10 + 14);
    EXPECT_EQ(char_at(24, 1), ' ');
    EXPECT_EQ(attribute_at(24, 80), 0x80 + 0x10 + 14);
}

TEST_F(TextOutput, makefit_starts_a_new_line_only_for_an_item_that_would_not_fit) {
    struct fit_case {
        int32_t mode;  // 0: 80-column text page; 7: 40-column graphics page
        int32_t column;
        int32_t length;
        bool new_line;
    };
    const std::vector<fit_case> cases = {
        {0, 79, 3, true}, {0, 79, 2, false}, {0, 1, 200, false},
        {7, 39, 3, true}, {7, 39, 2, false}, {7, 1, 100, false},
    };
    for (const fit_case& c : cases) {
        fresh_runtime();
        if (c.mode != 0) {
            vxg_screen(c.mode, 0, 0, 0, 0, 1);
        }
        locate(5, c.column);
        makefit(vxs_new_txt(std::string(c.length, 'x').c_str()));
        EXPECT_EQ(out().cursor_y, c.new_line ? 6 : 5)
            << c.mode << " " << c.column << " " << c.length;
        EXPECT_EQ(out().cursor_x, c.new_line ? 1 : c.column) << c.mode << " " << c.column;
    }
}

TEST_F(TextOutput, makefit_leaves_a_held_line_end_to_the_print) {
    locate(5, 1);
    print(std::string(80, 'x'));
    makefit(vxs_new_txt("abc"));
    EXPECT_EQ(out().cursor_y, 5);
    EXPECT_EQ(out().pending_wrap, 1);
    print("abc");
    EXPECT_EQ(row_text(6), "abc");
}

TEST_F(TextOutput, control_characters_move_the_cursor_and_print_nothing) {
    struct control_case {
        const char* name;
        int32_t row, column;
        std::string text;
        int32_t row_after, column_after;
        uint8_t start_cell;  // what the cell at the start position holds afterwards
    };
    const std::vector<control_case> cases = {
        {"CR LF", 5, 3, "\r\n", 7, 1, ' '},
        {"backspace is a glyph", 5, 3, "\x08", 5, 4, 8},
        {"beep", 5, 3, "\x07", 5, 3, ' '},
        {"tab from 1", 5, 1, "\t", 5, 9, ' '},
        {"tab from 8", 5, 8, "\t", 5, 9, ' '},
        {"tab from 9", 5, 9, "\t", 5, 17, ' '},
        {"home", 5, 9, "\x0B", 1, 1, ' '},
        {"right", 5, 9, "\x1C", 5, 10, ' '},
        {"right past the last column", 5, 80, "\x1C", 6, 1, ' '},
        {"right on the bottom row", 24, 80, "\x1C", 24, 80, ' '},
        {"left", 5, 9, "\x1D", 5, 8, ' '},
        {"left from column 1", 5, 1, "\x1D", 4, 80, ' '},
        {"left from column 1 of the top row", 1, 1, "\x1D", 1, 1, ' '},
        {"up", 5, 9, "\x1E", 4, 9, ' '},
        {"up on the top row", 1, 9, "\x1E", 1, 9, ' '},
        {"down", 5, 9, "\x1F", 6, 9, ' '},
        {"down on the bottom row", 24, 9, "\x1F", 24, 9, ' '},
    };
    for (const control_case& c : cases) {
        fresh_runtime();
        locate(c.row, c.column);
        print(c.text);
        EXPECT_EQ(out().cursor_y, c.row_after) << c.name;
        EXPECT_EQ(out().cursor_x, c.column_after) << c.name;
        EXPECT_EQ(char_at(c.row, c.column), c.start_cell) << c.name;
    }
}

TEST_F(TextOutput, form_feed_clears_the_screen_and_homes_the_cursor) {
    locate(10, 10);
    print("left over");
    locate(25, 1);
    print("bottom");
    print("\x0C");
    for (int32_t row = 1; row <= 25; ++row) {
        ASSERT_EQ(row_text(row), "") << "row " << row;
    }
    EXPECT_EQ(out().cursor_y, 1);
    EXPECT_EQ(out().cursor_x, 1);
}

TEST_F(TextOutput, with_control_characters_off_every_byte_is_a_glyph) {
    sub__controlchr(2);
    EXPECT_EQ(func__controlchr(), -1);
    locate(5, 1);
    print("\r\n\x0C\t", 0);
    EXPECT_EQ(row_text(5), "\r\n\x0C\t");
    EXPECT_EQ(out().cursor_x, 5);

    sub__controlchr(1);
    EXPECT_EQ(func__controlchr(), 0);
    print("\r");
    EXPECT_EQ(out().cursor_y, 6);
}

TEST_F(TextOutput, tab_advances_to_the_next_print_zone) {
    struct zone_case {
        int32_t mode;
        int32_t column;
        int32_t column_after;
        uint8_t pending_wrap_after;
    };
    // Zones start at 15, 29, 43 and 57 on 80 columns and only at 15 on 40; past the last zone
    // the spaces run to the last column without wrapping.
    const std::vector<zone_case> cases = {
        {0, 1, 15, 0},  {0, 14, 15, 0}, {0, 15, 29, 0}, {0, 43, 57, 0}, {0, 57, 80, 0},
        {0, 70, 80, 0}, {0, 80, 80, 1}, {7, 1, 15, 0},  {7, 15, 40, 0}, {7, 40, 40, 1},
    };
    for (const zone_case& c : cases) {
        fresh_runtime();
        if (c.mode != 0) {
            vxg_screen(c.mode, 0, 0, 0, 0, 1);
        }
        locate(5, c.column);
        tab();
        EXPECT_EQ(out().cursor_y, 5) << c.mode << " from " << c.column;
        EXPECT_EQ(out().cursor_x, c.column_after) << c.mode << " from " << c.column;
        EXPECT_EQ(out().pending_wrap, c.pending_wrap_after) << c.mode << " from " << c.column;
    }
}

TEST_F(TextOutput, tab_after_the_held_cursor_only_ends_the_line) {
    locate(5, 1);
    print(std::string(80, 'x'));
    tab();
    EXPECT_EQ(out().cursor_y, 6);
    EXPECT_EQ(out().cursor_x, 1);
    EXPECT_EQ(out().pending_wrap, 0);
}

TEST_F(TextOutput, scrolls_a_graphics_viewport_by_one_glyph_row) {
    vxg_screen(7, 0, 0, 0, 0, 1);
    locate(2, 1);
    print("A");
    locate(25, 1);
    print("Z");
    const std::string glyph_a = cell_pixels(2, 1);
    const std::string glyph_z = cell_pixels(25, 1);
    locate(24, 1);
    print("B", 1);

    EXPECT_EQ(cell_pixels(1, 1), glyph_a);
    EXPECT_EQ(cell_pixels(25, 1), glyph_z) << "the row below the viewport never moves";
    EXPECT_EQ(out().cursor_y, 24);
    // Text row 24 is blank in the background colour, every pixel of it.
    for (int32_t y = 23 * 8; y < 24 * 8; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            ASSERT_EQ(out().data[y * 320 + x], 0) << x << ", " << y;
        }
    }
}

// A surface lower and narrower than one glyph cell: the glyph shows only where the surface is,
// and the bytes after the surface's memory stay as they were, also when printing scrolls.
TEST_F(TextOutput, clips_glyphs_at_the_right_and_bottom_edge_of_a_small_surface) {
    constexpr int32_t width = 6;
    constexpr int32_t height = 5;
    std::vector<uint8_t> memory(width * height + 64, 0xEE);
    int32_t slot = imgframe(memory.data(), width, height, 7);
    ASSERT_NE(slot, 0);
    sub__dest(-slot);
    ASSERT_EQ(frame.new_error, 0);

    printchr('5');
    // Glyph "5" of the 8x8 set, rows FC C0 F8 0C 0C: its first six columns and five rows.
    const char* expected[height] = {"ffffff", "ff0000", "fffff0", "0000ff", "0000ff"};
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x) {
            row += memory[y * width + x] == 15 ? 'f' : memory[y * width + x] == 0 ? '0' : '?';
        }
        EXPECT_EQ(row, expected[y]) << "row " << y;
    }
    print("many characters on a surface without a whole cell", 1);
    for (size_t i = width * height; i < memory.size(); ++i) {
        ASSERT_EQ(memory[i], 0xEE) << "byte " << i << " past the surface was written";
    }
    sub__dest(0);
    free_surface(slot);
}
