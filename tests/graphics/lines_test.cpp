// LINE with its box forms, styles and STEP points, the clipper, and filled boxes.
#include <cstdint>
#include <vector>

#include "tests/graphics/graphics_fixture.h"

using Lines = GraphicsTest;

TEST_F(Lines, line_steps_along_x_and_rounds_the_growing_y) {
    img_struct* page = use_screen(7);
    sub_line(0, 0, 10, 4, 15, LINE_KIND_LINE, 0, LINE_FIRST_POINT | LINE_COLOR);
    const int32_t ys[] = {0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4};
    pixel_set expected;
    for (int32_t x = 0; x <= 10; ++x) {
        expected.insert({x, ys[x]});
    }
    EXPECT_EQ(lit(), expected);
    EXPECT_EQ(page->x, 10.0f);
    EXPECT_EQ(page->y, 4.0f);
    EXPECT_EQ(page->pen_color, 15u);
}

TEST_F(Lines, line_points_come_from_step_and_the_last_point) {
    img_struct* page = use_screen(7);
    // A single point is one pixel.
    sub_line(3, 3, 3, 3, 1, LINE_KIND_LINE, 0, LINE_FIRST_POINT | LINE_COLOR);
    EXPECT_EQ(lit(), (pixel_set{{3, 3}}));
    // Without a first point the line starts at the last point, here (3, 3).
    sub_line(0, 0, 3, 6, 2, LINE_KIND_LINE, 0, LINE_COLOR);
    EXPECT_EQ(at(3, 6), 2);
    EXPECT_EQ(at(3, 4), 2);
    // STEP on both points: the first is relative to (3, 6), the second to the first.
    sub_line(2, 3, 4, 0, 3, LINE_KIND_LINE, 0,
             LINE_FIRST_POINT | LINE_STEP_FIRST | LINE_STEP_SECOND | LINE_COLOR);
    EXPECT_EQ(at(5, 9), 3);
    EXPECT_EQ(at(9, 9), 3);
    EXPECT_EQ(page->x, 9.0f);
    EXPECT_EQ(page->y, 9.0f);
    // No colour: the foreground.
    sub_line(20, 20, 20, 20, 0, LINE_KIND_LINE, 0, LINE_FIRST_POINT);
    EXPECT_EQ(at(20, 20), 15);
}

struct style_case {
    float x1 = 0;
    float x2 = 0;
    uint32_t style = 0;
    std::vector<int32_t> columns;  // drawn pixels of row 5
};

class LineStyle : public GraphicsTest, public ::testing::WithParamInterface<style_case> {};

TEST_P(LineStyle, draws_where_the_pattern_says_and_keeps_its_phase_after_a_left_clip) {
    const style_case c = GetParam();
    use_screen(7);
    sub_line(c.x1, 5, c.x2, 5, 15, LINE_KIND_LINE, c.style,
             LINE_FIRST_POINT | LINE_COLOR | LINE_STYLE);
    pixel_set expected;
    for (int32_t x : c.columns) {
        expected.insert({x, 5});
    }
    EXPECT_EQ(lit(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineStyle,
    ::testing::Values(
        // The most significant bit governs the first pixel.
        style_case{0, 7, 0xAAAA, {0, 2, 4, 6}}, style_case{0, 7, 0x5555, {1, 3, 5, 7}},
        // The pattern repeats every 16 pixels; the bits above 16 are not used.
        style_case{0, 20, 0xFFFF8000, {0, 16}},
        // From x = -11 the pattern puts pixels on odd columns; the clipped line keeps them there.
        style_case{-11, 10, 0xAAAA, {1, 3, 5, 7, 9}},
        // 21 pixels cut off: 0xF000 draws pixels 32..35 of the full line, columns 11..14.
        style_case{-21, 15, 0xF000, {11, 12, 13, 14}},
        // Style 0 draws nothing at all.
        style_case{0, 7, 0, {}}));

TEST_F(Lines, lineclip_moves_end_points_onto_the_rectangle) {
    struct clip_case {
        int32_t x1, y1, x2, y2;
        int32_t draw, cx1, cy1, cx2, cy2, skipped;
    };
    const clip_case cases[] = {
        {2, 3, 8, 9, 1, 2, 3, 8, 9, 0},         // inside
        {5, 5, 5, 5, 1, 5, 5, 5, 5, 0},         // one point inside
        {-10, 5, 10, 5, 1, 0, 5, 10, 5, 10},    // in from the left
        {5, -4, 5, 30, 1, 5, 0, 5, 19, 4},      // through top and bottom
        {30, 10, 5, 10, 1, 19, 10, 5, 10, 11},  // in from the right
        {5, 5, 40, 15, 1, 5, 5, 19, 9, 0},      // out on the right: y = 5 + 14 * 10/35
        {-5, -5, 25, 25, 1, 0, 0, 19, 19, 5},   // corner to corner
        {-5, 5, -1, 9, 0, 0, 0, 0, 0, 0},       // both left
        {-1, -1, -1, -1, 0, 0, 0, 0, 0, 0},     // one point outside
        {-10, 5, 5, -10, 0, 0, 0, 0, 0, 0},     // passes the corner outside
        {10, -3, 10, -1, 0, 0, 0, 0, 0, 0},     // both above
    };
    for (const clip_case& c : cases) {
        lineclip(c.x1, c.y1, c.x2, c.y2, 0, 0, 19, 19);
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2);
        EXPECT_EQ(graphics.lineclip_draw, c.draw);
        if (c.draw) {
            EXPECT_EQ(graphics.lineclip_x1, c.cx1);
            EXPECT_EQ(graphics.lineclip_y1, c.cy1);
            EXPECT_EQ(graphics.lineclip_x2, c.cx2);
            EXPECT_EQ(graphics.lineclip_y2, c.cy2);
            EXPECT_EQ(graphics.lineclip_skippixels, c.skipped);
        }
    }
}

TEST_F(Lines, box_draws_four_sides_that_each_start_the_pattern_anew) {
    use_screen(7);
    sub_line(2, 2, 6, 5, 4, LINE_KIND_BOX, 0, LINE_FIRST_POINT | LINE_COLOR);
    pixel_set outline;
    for (int32_t x = 2; x <= 6; ++x) {
        outline.insert({x, 2});
        outline.insert({x, 5});
    }
    for (int32_t y = 2; y <= 5; ++y) {
        outline.insert({2, y});
        outline.insert({6, y});
    }
    EXPECT_EQ(lit(), outline);

    fill_page(0);
    sub_line(10, 10, 14, 14, 4, LINE_KIND_BOX, 0x8000, LINE_FIRST_POINT | LINE_COLOR | LINE_STYLE);
    EXPECT_EQ(lit(), (pixel_set{{10, 10}, {14, 10}, {14, 14}, {10, 14}}));
}

TEST_F(Lines, filled_box_covers_both_corners) {
    img_struct* page = use_screen(7);
    fill_page(9);
    // The editor clears cell (2, 2): colour 0, first point and colour given.
    sub_line(16, 16, 32, 32, 0, LINE_KIND_BOXFILL, 0, LINE_FIRST_POINT | LINE_COLOR);
    int32_t cleared = 0;
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            const bool inside = x >= 16 && x <= 32 && y >= 16 && y <= 32;
            EXPECT_EQ(at(x, y), inside ? 0 : 9) << x << "," << y;
            cleared += at(x, y) == 0;
        }
    }
    EXPECT_EQ(cleared, 17 * 17);
    EXPECT_EQ(page->x, 32.0f);
    EXPECT_EQ(page->y, 32.0f);
    EXPECT_EQ(page->pen_color, 0u);
}

TEST_F(Lines, filled_box_off_the_page_draws_nothing_and_partly_off_is_clamped) {
    use_screen(1);
    sub_line(-50, 10, -10, 20, 2, LINE_KIND_BOXFILL, 0, LINE_FIRST_POINT | LINE_COLOR);
    sub_line(100, 250, 120, 200, 2, LINE_KIND_BOXFILL, 0, LINE_FIRST_POINT | LINE_COLOR);
    EXPECT_TRUE(lit().empty());

    // Corners in either order; colour 6 AND 3 is 2.
    sub_line(3, 2, -5, -5, 6, LINE_KIND_BOXFILL, 0, LINE_FIRST_POINT | LINE_COLOR);
    sub_line(310, 190, 400, 300, 6, LINE_KIND_BOXFILL, 0, LINE_FIRST_POINT | LINE_COLOR);
    pixel_set expected;
    for (int32_t y = 0; y <= 2; ++y) {
        for (int32_t x = 0; x <= 3; ++x) {
            expected.insert({x, y});
        }
    }
    for (int32_t y = 190; y < 200; ++y) {
        for (int32_t x = 310; x < 320; ++x) {
            expected.insert({x, y});
        }
    }
    EXPECT_EQ(lit(), expected);
    EXPECT_EQ(at(0, 0), 2);
}

TEST_F(Lines, line_on_a_text_page_is_error_5) {
    sub_line(0, 0, 5, 5, 1, LINE_KIND_LINE, 0, LINE_FIRST_POINT | LINE_COLOR);
    EXPECT_EQ(frame.new_error, 5);
}
