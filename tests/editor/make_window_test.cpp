// The text frame routine on the 80x25 text page: the full-screen frame, degenerate sizes, an
// unknown style and the shadow.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "runtime/screen/screen.h"
#include "tests/editor/editor_fixture.h"

namespace {

class MakeWindow : public editor_test::EditorTest {
   protected:
    void SetUp() override {
        EditorTest::SetUp();
        mark_cells();
    }

    // Marks every cell, so that what the routine writes (spaces included) stands out.
    static void mark_cells() {
        img_struct& page = *screen.write_page;
        for (int32_t i = 0; i < page.width * page.height; ++i) {
            page.data[2 * i] = '.';
            page.data[2 * i + 1] = 0x70;
        }
    }

    static void make_window(float row, float column, float width, float height, float shadow,
                            float style) {
        SUB_MAKEWINDOW(row, column, width, height, shadow, style);
    }

    // The characters of `count` cells of row `row` from column `column` (1-based).
    static std::string chars(int32_t row, int32_t column, int32_t count) {
        const img_struct& page = *screen.write_page;
        std::string text;
        for (int32_t c = column; c < column + count; ++c) {
            text += static_cast<char>(page.data[2 * ((row - 1) * page.width + c - 1)]);
        }
        return text;
    }
    static uint8_t attribute(int32_t row, int32_t column) {
        const img_struct& page = *screen.write_page;
        return page.data[2 * ((row - 1) * page.width + column - 1) + 1];
    }
    static std::string repeat(int32_t n, char c) { return std::string(static_cast<size_t>(n), c); }
};

}  // namespace

TEST_F(MakeWindow, frames_the_whole_screen_without_scrolling) {
    make_window(1, 1, 80, 25, 0, 0);

    EXPECT_EQ(chars(1, 1, 80), "\xC9" + repeat(78, '\xCD') + "\xBB");
    for (int32_t row = 2; row <= 24; ++row) {
        ASSERT_EQ(chars(row, 1, 80), "\xBA" + repeat(78, ' ') + "\xBA") << "row " << row;
    }
    EXPECT_EQ(chars(25, 1, 80), "\xC8" + repeat(78, '\xCD') + "\xBC");
    // The cursor is held in the last cell; nothing has scrolled.
    EXPECT_EQ(screen.write_page->cursor_y, 25);
    EXPECT_EQ(screen.write_page->cursor_x, 80);
    EXPECT_EQ(frame.new_error, 0);
}

TEST_F(MakeWindow, draws_each_style_with_its_own_pieces) {
    struct style_case {
        float style;
        const char* top;
        const char* side;
        const char* bottom;
    };
    const style_case cases[] = {
        {1, "\xD5\xCD\xCD\xB8", "\xB3  \xB3", "\xD4\xCD\xCD\xBE"},
        {2, "\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xC4\xC4\xD9"},
        {3, "\xB0\xB0\xB0\xB0", "\xB0  \xB0", "\xB0\xB0\xB0\xB0"},
        {6, "\xDB\xDB\xDB\xDB", "\xDB  \xDB", "\xDB\xDB\xDB\xDB"},
    };
    for (const style_case& c : cases) {
        make_window(3, 5, 4, 3, 0, c.style);
        EXPECT_EQ(chars(3, 5, 4), c.top) << "style " << c.style;
        EXPECT_EQ(chars(4, 5, 4), c.side) << "style " << c.style;
        EXPECT_EQ(chars(5, 5, 4), c.bottom) << "style " << c.style;
        EXPECT_EQ(chars(3, 4, 1) + chars(3, 9, 1), "..");  // nothing outside the frame
    }
}

TEST_F(MakeWindow, height_1_puts_the_bottom_line_over_the_top_line) {
    make_window(3, 5, 6, 1, 0, 2);
    EXPECT_EQ(chars(3, 5, 6), "\xC0\xC4\xC4\xC4\xC4\xD9");
    EXPECT_EQ(chars(2, 5, 6) + chars(4, 5, 6), repeat(12, '.'));
}

TEST_F(MakeWindow, width_2_has_corners_and_sides_only) {
    make_window(3, 5, 2, 4, 0, 0);
    EXPECT_EQ(chars(3, 5, 3), "\xC9\xBB.");
    EXPECT_EQ(chars(4, 5, 3), "\xBA\xBA.");
    EXPECT_EQ(chars(5, 5, 3), "\xBA\xBA.");
    EXPECT_EQ(chars(6, 5, 3), "\xC8\xBC.");
}

TEST_F(MakeWindow, an_unknown_style_prints_only_the_blank_inside_from_the_left_column) {
    for (const float style : {7.0f, 0.5f, -1.0f}) {
        mark_cells();
        make_window(3, 5, 6, 4, 0, style);
        EXPECT_EQ(chars(3, 4, 8), repeat(8, '.')) << "style " << style;
        EXPECT_EQ(chars(4, 4, 8), ".    ...") << "style " << style;
        EXPECT_EQ(chars(5, 4, 8), ".    ...") << "style " << style;
        // The last side row lies on the bottom line's row, whose empty pieces leave it.
        EXPECT_EQ(chars(6, 4, 8), ".    ...") << "style " << style;
        EXPECT_EQ(chars(7, 4, 8), repeat(8, '.')) << "style " << style;
    }
}

TEST_F(MakeWindow, the_shadow_lies_right_of_and_under_the_frame_in_7_on_0) {
    vxg_sub_color(14, 1, 0, 3);
    make_window(2, 3, 10, 5, 1, 0);

    EXPECT_EQ(attribute(2, 3), 0x1E);  // the frame in the colours set before
    for (int32_t row = 3; row <= 7; ++row) {
        EXPECT_EQ(chars(row, 13, 3), "  .") << "row " << row;
        EXPECT_EQ(attribute(row, 13), 0x07);
        EXPECT_EQ(attribute(row, 14), 0x07);
    }
    EXPECT_EQ(chars(2, 13, 2), "..");
    EXPECT_EQ(chars(7, 3, 1), ".");
    EXPECT_EQ(chars(7, 4, 10), repeat(10, ' '));
    EXPECT_EQ(attribute(7, 4), 0x07);
    // The colours stay 7 on 0 and the last shadow print ended its line.
    EXPECT_EQ(screen.write_page->color, 7u);
    EXPECT_EQ(screen.write_page->background_color, 0u);
    EXPECT_EQ(screen.write_page->cursor_y, 8);
    EXPECT_EQ(screen.write_page->cursor_x, 1);
}

TEST_F(MakeWindow, a_shadow_past_the_right_edge_raises_error_5) {
    make_window(2, 75, 6, 3, 1, 0);
    EXPECT_EQ(chars(2, 75, 6), "\xC9\xCD\xCD\xCD\xCD\xBB");
    // Each shadow LOCATE of a side row (column 81) fails; on continue the routine goes on.
    const std::string box = editor_test::box_text(297, "Illegal function call");
    EXPECT_EQ(editor_test::boxes.taken(), (std::vector<std::string>{box, box, box}));
}
