// PSET and PRESET, and the logical window's mapping of coordinates to pixels.
#include <cstdint>

#include "tests/graphics/graphics_fixture.h"

using Pixels = GraphicsTest;

// stored_15 is 15 cut down to the bits a pixel of the mode can hold: 15 & 3 = 3 in mode 1, while
// mode 7 keeps 15.
struct pset_case {
    int32_t mode = 0;
    uint8_t stored_15 = 0;  // what colour 15 leaves in the page
    uint32_t default_colour = 0;
};

class PsetInMode : public GraphicsTest, public ::testing::WithParamInterface<pset_case> {};

// The steps build on one another: the first PSET leaves the last point at (20, 20), so the STEP
// offset (1, 2) lands on (21, 22).
TEST_P(PsetInMode, stores_the_masked_colour_and_keeps_the_unmasked_pen) {
    const pset_case c = GetParam();
    img_struct* page = use_screen(c.mode);
    sub_pset(20, 20, 15, PSET_COLOR);
    EXPECT_EQ(at(20, 20), c.stored_15);
    EXPECT_EQ(lit().size(), 1u);
    EXPECT_EQ(page->x, 20.0f);
    EXPECT_EQ(page->y, 20.0f);
    // The pen holds the colour as it was passed, so in mode 1 it reads 15 although the pixel holds
    // 3.
    EXPECT_EQ(page->pen_color, 15u);

    // Without a colour PSET takes the foreground, PRESET the background; STEP is relative.
    sub_pset(1, 2, 0, PSET_STEP);
    EXPECT_EQ(at(21, 22), c.default_colour);
    EXPECT_EQ(page->pen_color, c.default_colour);
    // With no flags the point is absolute again. It overwrites the first pixel with background 0,
    // where a relative reading would have hit (41, 42).
    sub_preset(20, 20, 0, 0);
    EXPECT_EQ(at(20, 20), 0);
    EXPECT_EQ(page->pen_color, 0u);
}

INSTANTIATE_TEST_SUITE_P(Pixels, PsetInMode,
                         ::testing::Values(pset_case{1, 3, 3}, pset_case{7, 15, 15}));

TEST_F(Pixels, pset_off_the_page_draws_nothing_but_moves_the_last_point) {
    img_struct* page = use_screen(7);
    // The three points lie just outside a 320x200 page: x below 0, x equal to the width and y
    // equal to the height.
    for (const auto& [x, y] : {std::pair{-1.0f, 5.0f}, {320.0f, 0.0f}, {0.0f, 200.0f}}) {
        sub_pset(x, y, 15, PSET_COLOR);
        EXPECT_EQ(page->x, x);
        EXPECT_EQ(page->y, y);
    }
    EXPECT_TRUE(lit().empty());
    EXPECT_EQ(frame.new_error, 0);
}

TEST_F(Pixels, pset_rounds_halves_to_even) {
    use_screen(7);
    // The two halves tell the rounding rules apart: rounding up would give (3, 4) and truncation
    // (2, 3), but halves to even give (2, 4).
    sub_pset(2.5f, 3.5f, 9, PSET_COLOR);
    EXPECT_EQ(lit(), (pixel_set{{2, 4}}));
}

TEST_F(Pixels, pset_on_a_text_page_is_error_5_and_keeps_the_last_point) {
    img_struct* page = screen.write_page;  // the start-up text screen
    const float x = page->x;
    sub_pset(3, 4, 1, PSET_COLOR);
    EXPECT_EQ(frame.new_error, 5);
    EXPECT_EQ(page->x, x);
}

TEST_F(Pixels, every_statement_does_nothing_while_an_error_is_pending) {
    img_struct* page = use_screen(7);
    error(9);
    sub_pset(1, 1, 15, PSET_COLOR);
    sub_preset(2, 2, 15, PSET_COLOR);
    sub_line(0, 5, 10, 5, 15, 0, 0, LINE_FIRST_POINT | LINE_COLOR);
    draw("R5");
    vxg_sub_window(0, 0, 10, 10, WINDOW_COORDINATES);
    EXPECT_TRUE(lit().empty());
    // 160 is the middle of the 320-pixel row, where the point stood before the calls, so neither
    // PSET nor DRAW moved it.
    EXPECT_EQ(page->x, 160.0f);
    EXPECT_EQ(page->clipping_or_scaling, 0);
    EXPECT_EQ(frame.new_error, 9);
}

TEST_F(Pixels, window_maps_through_single_precision_and_rounds_halves_to_even) {
    // The scale is 638 / 319 = 2 logical units a pixel across and 398 / 199 = 2 down.
    img_struct* page = use_screen(7);
    // A window twice the page: every logical unit is half a pixel.
    vxg_sub_window(0, 0, 638, 398, WINDOW_COORDINATES | WINDOW_SCREEN);
    EXPECT_EQ(page->clipping_or_scaling, 2);
    sub_pset(5, 7, 1, PSET_COLOR);  // 2.5 -> 2, 3.5 -> 4
    sub_pset(7, 5, 2, PSET_COLOR);  // 3.5 -> 4, 2.5 -> 2
    // Without SCREEN y grows upward from the bottom row: 199 - 3.5 = 195.5 -> 196.
    vxg_sub_window(0, 0, 638, 398, WINDOW_COORDINATES);
    sub_pset(5, 7, 3, PSET_COLOR);
    EXPECT_EQ(lit(), (pixel_set{{2, 4}, {4, 2}, {2, 196}}));
    EXPECT_EQ(at(2, 196), 3);
}

TEST_F(Pixels, window_renames_the_last_point_and_without_coordinates_restores_pixels) {
    img_struct* page = use_screen(7);
    sub_pset(100, 50, 1, PSET_COLOR);
    vxg_sub_window(0, 0, 638, 398, WINDOW_COORDINATES | WINDOW_SCREEN);
    // The last point stays on its pixel and changes its name: pixel (100, 50) times 2 units a
    // pixel is (200, 100).
    EXPECT_EQ(page->x, 200.0f);
    EXPECT_EQ(page->y, 100.0f);
    EXPECT_EQ(page->window_x2, 638.0f);

    vxg_sub_window(0, 0, 0, 0, 0);
    EXPECT_EQ(page->clipping_or_scaling, 0);  // the view is the whole page
    EXPECT_EQ(page->x, 100.0f);
    EXPECT_EQ(page->y, 50.0f);
    EXPECT_EQ(page->scaling_x, 1.0f);
    EXPECT_EQ(page->window_y2, 199.0f);

    // The page's own coordinates as a window are no window at all.
    vxg_sub_window(319, 199, 0, 0, WINDOW_COORDINATES | WINDOW_SCREEN);
    // The corners were given in reverse, (319, 199) before (0, 0), so they must be put in order
    // before they are compared with the page's own.
    EXPECT_EQ(page->clipping_or_scaling, 0);
    EXPECT_EQ(page->x, 100.0f);
}

TEST_F(Pixels, window_refuses_text_pages_screen_alone_and_empty_ranges) {
    struct refused {
        int32_t mode;
        float x1, y1, x2, y2;
        int32_t passed;
    };
    for (const refused& r :
         {refused{0, 0, 0, 10, 10, WINDOW_COORDINATES}, refused{7, 0, 0, 0, 0, WINDOW_SCREEN},
          refused{7, 4, 0, 4, 10, WINDOW_COORDINATES},
          refused{7, 0, 3, 10, 3, WINDOW_COORDINATES | WINDOW_SCREEN}}) {
        // A pending error makes WINDOW do nothing, so without a fresh runtime the 5 of one case
        // would satisfy the check of the next.
        runtime_init();
        // Mode 0 needs no call because the runtime starts on a text page.
        if (r.mode != 0) {
            use_screen(r.mode);
        }
        vxg_sub_window(r.x1, r.y1, r.x2, r.y2, r.passed);
        EXPECT_EQ(frame.new_error, 5) << "mode " << r.mode << " passed " << r.passed;
        EXPECT_EQ(screen.write_page->clipping_or_scaling, 0);
    }
}
