// LOCATE with its errors and the one-time 80x50 switch, POS and CSRLIN around the held cursor,
// VIEW PRINT and the printed width of a text.
#include <string>
#include <vector>

#include "tests/screen/text_output_support.h"

namespace {

// Drives LOCATE, VIEW PRINT and the cursor queries directly, then reads the outcome from the
// output page's cursor, viewport and text and from the code left in frame.new_error. That code is
// set back to 0 by hand wherever a later step has to check it afresh. The table tests call
// fresh_runtime for each case, because the viewport, the held line end and the one-time switch to
// 50 rows would otherwise carry over into the next one. Tests about plain row limits first set the
// width, which turns that switch off; the others leave it armed on purpose.
class Locate : public TextOutput {};

// Bits of the last argument of vxg_sub_locate, telling which of the five values count. Row and
// column together give 1 | 2 = 3. A value without its bit is ignored: row 0 is refused when
// row_given is set, but passes as a filler when it is not.
constexpr int32_t row_given = 1;
constexpr int32_t column_given = 2;
constexpr int32_t cursor_given = 4;
constexpr int32_t start_given = 8;
constexpr int32_t stop_given = 16;

}  // namespace

TEST_F(Locate, accepts_the_viewport_and_the_last_row_and_refuses_the_rest) {
    struct locate_case {
        const char* name;
        int32_t row, column, cursor, start, stop, passed;
        int32_t error;
    };
    const std::vector<locate_case> cases = {
        {"row 24", 24, 1, 0, 0, 0, row_given | column_given, 0},
        {"row 25, the last row", 25, 80, 0, 0, 0, row_given | column_given, 0},
        {"row 26", 26, 1, 0, 0, 0, row_given | column_given, 5},
        {"row 0", 0, 1, 0, 0, 0, row_given | column_given, 5},
        {"column 81", 5, 81, 0, 0, 0, row_given | column_given, 5},
        {"column 0", 5, 0, 0, 0, 0, row_given | column_given, 5},
        {"cursor 2", 5, 1, 2, 0, 0, row_given | cursor_given, 5},
        {"start 32", 5, 1, 0, 32, 0, row_given | start_given, 5},
        {"stop -1", 5, 1, 0, 0, -1, row_given | stop_given, 5},
    };
    for (const locate_case& c : cases) {
        fresh_runtime();
        vxsub_width(0, 80, 0, 1);  // the program has set the screen: no 80x50 switch
        // A known position away from the start, so that a refused request can be shown to have
        // moved neither row nor column.
        locate(3, 4);
        frame.new_error = 0;
        vxg_sub_locate(c.row, c.column, c.cursor, c.start, c.stop, c.passed);
        EXPECT_EQ(frame.new_error, c.error) << c.name;
        if (c.error != 0) {
            EXPECT_EQ(out().cursor_y, 3) << c.name << " must change nothing";
            EXPECT_EQ(out().cursor_x, 4) << c.name << " must change nothing";
        } else {
            EXPECT_EQ(out().cursor_y, c.row) << c.name;
        }
    }
}

TEST_F(Locate, the_first_row_past_25_after_start_up_switches_to_80x50_and_keeps_the_text) {
    // A colour other than the usual grey, so the checks below can tell that both the cells'
    // attributes and the current colour survive the switch.
    vxg_sub_color(14, 0, 0, 1);
    locate(1, 1);
    print("KEEP");
    // Row 25 is the last row of the 25-row screen, so going there does not use up the switch; row
    // 26 below still gets it.
    locate(25, 1);
    print("last");

    locate(26, 1);
    ASSERT_EQ(frame.new_error, 0);
    EXPECT_EQ(out().width, 80);
    EXPECT_EQ(out().height, 50);
    EXPECT_EQ(row_text(1), "KEEP");
    EXPECT_EQ(attribute_at(1, 1), 14);
    EXPECT_EQ(row_text(25), "last");
    EXPECT_EQ(row_text(26), "");
    EXPECT_EQ(out().color, 14u);
    EXPECT_EQ(out().cursor_y, 26);

    // Only once: row 51 of the 50-row screen is an error, not another switch.
    locate(51, 1);
    EXPECT_EQ(frame.new_error, 5);
}

// At start-up a row below the viewport that is not the last row asks for the 50-row screen,
// whether it lies past row 25 or inside the screen under VIEW PRINT; the last row and a row
// above the viewport do not.
TEST_F(Locate, a_row_below_the_viewport_at_start_up_decides_the_80x50_switch) {
    // Expected results for one start-up request; still_set is the value width8050switch must have
    // afterwards. With rows 5 to 10, row 11 is below 10 and is not row 25, so the screen grows to
    // 50 rows and the cursor lands on 11. Row 3 is above 5: error 5, 25 rows, and the switch stays
    // armed.
    struct below_case {
        const char* name;
        int32_t top, bottom;  // VIEW PRINT's rows, 0 for none
        int32_t row;
        int32_t error, height, still_set;
    };
    const std::vector<below_case> cases = {
        {"row 26", 0, 0, 26, 0, 50, 0},
        {"row 15 under VIEW PRINT 5 TO 10", 5, 10, 15, 0, 50, 0},
        {"row 11 under VIEW PRINT 5 TO 10", 5, 10, 11, 0, 50, 0},
        {"row 25, the last row, under VIEW PRINT 5 TO 10", 5, 10, 25, 0, 25, 1},
        {"row 3 under VIEW PRINT 5 TO 10", 5, 10, 3, 5, 25, 1},
    };
    for (const below_case& c : cases) {
        fresh_runtime();
        // Printed before VIEW PRINT, since row 1 could not be reached once the viewport starts at
        // row 5.
        locate(1, 1);
        print("KEEP");
        if (c.top != 0) {
            vxg_sub_view_print(c.top, c.bottom, 1);
        }
        frame.new_error = 0;
        locate(c.row, 1);
        EXPECT_EQ(frame.new_error, c.error) << c.name;
        EXPECT_EQ(out().height, c.height) << c.name;
        EXPECT_EQ(screen.width8050switch, c.still_set) << c.name;
        EXPECT_EQ(row_text(1), "KEEP") << c.name;
        if (c.error == 0) {
            EXPECT_EQ(out().cursor_y, c.row) << c.name;
        }
    }
}

TEST_F(Locate, the_80x50_switch_is_spent_by_a_refused_request_and_by_a_screen_change) {
    // Here the first request is itself refused and still spends the switch. Row 51 is too far even
    // for 50 rows; row 26 with column 81 asks for the switch but has a bad column. Row 26, column
    // 1 would have worked as a first request, yet afterwards it gives error 5 and the screen keeps
    // 25 rows.
    struct switch_case {
        const char* name;
        bool change_screen_first;
        int32_t row, column;
    };
    const std::vector<switch_case> cases = {
        {"row 51", false, 51, 1},
        {"column 81", false, 26, 81},
        {"after SCREEN 7 and back", true, 26, 1},
    };
    for (const switch_case& c : cases) {
        fresh_runtime();
        if (c.change_screen_first) {
            vxg_screen(7, 0, 0, 0, 0, 1);
            vxg_screen(0, 0, 0, 0, 0, 1);
            // SCREEN 0 after SCREEN 7 comes back with 40 columns, so the width is set to 80 again.
            vxsub_width(0, 80, 0, 1);
        } else {
            locate(c.row, c.column);
            EXPECT_EQ(frame.new_error, 5) << c.name;
            frame.new_error = 0;
        }
        locate(26, 1);
        EXPECT_EQ(frame.new_error, 5) << c.name;
        EXPECT_EQ(out().height, 25) << c.name;
    }
}

TEST_F(Locate, pos_and_csrlin_report_the_row_after_a_held_character) {
    struct held_case {
        int32_t row;
        int32_t csrlin;
    };
    // Row 24 is the viewport's last row and row 25 lies below it: the next output starts on 24.
    const std::vector<held_case> cases = {{5, 6}, {24, 24}, {25, 24}};
    for (const held_case& c : cases) {
        fresh_runtime();
        locate(c.row, 1);
        EXPECT_EQ(func_pos(0), 1);
        // Exactly 80 characters fill the row and leave its end pending: the page's cursor_x stays
        // at 80, while POS already answers 1, the column of the next character.
        print(std::string(80, 'x'));
        EXPECT_EQ(func_pos(0), 1) << "row " << c.row;
        EXPECT_EQ(func_csrlin(), c.csrlin) << "row " << c.row;
    }
    // The contrast: three characters leave room on the row, so nothing is held and the next column
    // is simply 4 on the same row.
    fresh_runtime();
    locate(5, 1);
    print("abc");
    EXPECT_EQ(func_pos(0), 4);
    EXPECT_EQ(func_csrlin(), 5);
}

TEST_F(Locate, without_a_position_it_keeps_the_held_line_end_and_sets_the_cursor_look) {
    locate(5, 1);
    print(std::string(80, 'x'));
    // The row and column bits are missing, so the two zeros are not a position and the pending
    // line end from the 80 characters must survive.
    vxg_sub_locate(0, 0, 1, 6, 7, cursor_given | start_given | stop_given);
    ASSERT_EQ(frame.new_error, 0);
    EXPECT_EQ(out().pending_wrap, 2);
    EXPECT_EQ(out().cursor_x, 80);
    // The cursor's look is the screen's: every existing page of the text screen gets it.
    for (int32_t n = 0; n < screen.pages; ++n) {
        // An entry of 0 means that this page has not been created, so there is no cursor look to
        // compare.
        if (screen.page[n] == 0) {
            continue;
        }
        const img_struct& p = screen.img[screen.page[n]];
        EXPECT_EQ(p.cursor_show, 1) << "page " << n;
        EXPECT_EQ(p.cursor_firstvalue, 6) << "page " << n;
        EXPECT_EQ(p.cursor_lastvalue, 7) << "page " << n;
    }
    // The held line end takes effect only now, which puts the letter at the start of row 6.
    print("y");
    EXPECT_EQ(row_text(6), "y");
}

TEST_F(Locate, view_print_sets_the_scrolling_rows) {
    vxsub_width(0, 80, 0, 1);  // the program has set the screen: no 80x50 switch
    // Without rows the whole screen scrolls, the last row included.
    locate(1, 1);
    print("A");
    locate(2, 1);
    print("B");
    vxg_sub_view_print(0, 0, 0);
    EXPECT_EQ(out().cursor_y, 1);
    locate(25, 1);
    // Ending the line on row 25 scrolls all 25 rows up by one: A is lost, B moves from row 2 to 1,
    // Z from 25 to 24, and the cursor stays on row 25.
    print("Z", 1);
    EXPECT_EQ(row_text(1), "B");
    EXPECT_EQ(row_text(24), "Z");
    EXPECT_EQ(out().cursor_y, 25);

    vxg_sub_view_print(5, 10, 3);
    EXPECT_EQ(out().top_row, 5);
    EXPECT_EQ(out().bottom_row, 10);
    EXPECT_EQ(out().cursor_y, 5);
    EXPECT_EQ(out().cursor_x, 1);
    locate(4, 1);
    EXPECT_EQ(frame.new_error, 5) << "row above the viewport";
    frame.new_error = 0;
    // With the same viewport at start-up, row 11 would switch to 50 rows; it is an error here
    // because the WIDTH call above has already turned the switch off.
    locate(11, 1);
    EXPECT_EQ(frame.new_error, 5) << "row below the viewport";
    frame.new_error = 0;
    locate(25, 1);
    EXPECT_EQ(frame.new_error, 0) << "the last row stays reachable";
}

TEST_F(Locate, view_print_refuses_rows_outside_the_screen_and_changes_nothing) {
    struct view_case {
        int32_t top, bottom;
    };
    // In turn: a top row before the first, a bottom row above the top one, a bottom row past 25,
    // and both rows past 25.
    const std::vector<view_case> cases = {{0, 5}, {5, 4}, {5, 26}, {26, 26}};
    for (const view_case& c : cases) {
        fresh_runtime();
        locate(3, 4);
        vxg_sub_view_print(c.top, c.bottom, 3);
        EXPECT_EQ(frame.new_error, 5) << c.top << " to " << c.bottom;
        // Rows 1 to 24 are the start-up viewport, which leaves the last row out of the scrolling.
        EXPECT_EQ(out().top_row, 1);
        EXPECT_EQ(out().bottom_row, 24);
        EXPECT_EQ(out().cursor_y, 3);
    }
}

TEST_F(Locate, printwidth_counts_columns_on_text_and_pixels_on_graphics_pages) {
    EXPECT_EQ(func__printwidth(vxs_new_txt("abc"), 0, 0), 3);
    EXPECT_EQ(func__printwidth(vxs_new_txt(""), 0, 0), 0);
    vxg_screen(1, 0, 0, 0, 0, 1);
    // Three characters of 8 pixels each make 24.
    EXPECT_EQ(func__printwidth(vxs_new_txt("abc"), 0, 0), 24);
    int32_t text_page = imgnew(40, 25, 0);
    ASSERT_NE(text_page, 0);
    // A page is named by its negated index, and the final 1 says that one is given. The answer
    // follows that page and not the current graphics screen, so it is 3 columns, not 24 pixels.
    EXPECT_EQ(func__printwidth(vxs_new_txt("abc"), -text_page, 1), 3);
    EXPECT_EQ(frame.new_error, 0);
    // No page has this handle, so the result is 0 with error 258 pending.
    EXPECT_EQ(func__printwidth(vxs_new_txt("abc"), -4000, 1), 0);
    EXPECT_EQ(frame.new_error, 258);
    frame.new_error = 0;
    free_surface(text_page);
}
