// COLOR and PALETTE by mode, and CLS with each method on text and graphics pages.
#include <set>

#include <gtest/gtest.h>

#include "tests/screen/screen_support.h"

using ColorsAndClearing = RuntimeTest;

TEST_F(ColorsAndClearing, color_sets_colours_or_palette_entries_by_mode) {
    // One COLOR call and the state expected after it. `passed` is a bit mask of the arguments
    // given: 1 for `fg`, 2 for `bg`, 4 for `border`. `code` is the expected error, 0 for none.
    struct row {
        int32_t mode;
        uint32_t fg, bg, border;
        int32_t passed;
        int32_t code;
        uint32_t color, background;  // after the call
        int32_t entry;               // palette entry to look at, -1 none
        uint32_t entry_value;
    };
    // The first argument is the foreground except in mode 1, where it sets palette entry 0 and the
    // second selects the colours of entries 1 to 3. In modes 7 and 9 the second argument goes to
    // palette entry 0 and the background stays 0; in mode 13 it becomes the background itself.
    // Rows with code 5 expect the mode's starting colours, such as 7 in text or 15 in mode 7,
    // since a rejected call changes nothing, not even through its valid arguments.
    const row cases[] = {
        {0, 14, 0, 0, 1, 0, 14, 0, -1, 0},
        {0, 31, 0, 0, 1, 0, 31, 0, -1, 0},  // blinking white
        {0, 32, 0, 0, 1, 5, 7, 0, -1, 0},
        {0, 0, 9, 0, 2, 0, 7, 1, -1, 0},  // background keeps three bits
        {0, 1, 16, 0, 3, 5, 7, 0, -1, 0},
        {0, 0xFFFFFFFF, 0, 0, 1, 5, 7, 0, -1, 0},  // negative is out of range
        {0, 2, 0, 99, 5, 0, 2, 0, -1, 0},          // border ignored in text
        {1, 1, 0, 0, 1, 0, 3, 0, 0, 0xFF0000AA},   // screen background blue
        {1, 0, 0, 0, 2, 0, 3, 0, 1, 0xFF00AA00},   // green, red, brown
        {1, 0, 0, 0, 2, 0, 3, 0, 3, 0xFFAA5500},
        {1, 0, 1, 0, 2, 0, 3, 0, 2, 0xFFAA00AA},  // cyan, magenta, light grey
        {1, 16, 0, 0, 1, 5, 3, 0, 0, 0xFF000000},
        {1, 0, 0, 1, 4, 5, 3, 0, -1, 0},
        {7, 12, 0, 0, 1, 0, 12, 0, -1, 0},
        {7, 0, 2, 0, 2, 0, 15, 0, 0, 0xFF00AA00},
        {7, 16, 0, 0, 1, 5, 15, 0, -1, 0},
        {7, 1, 1, 1, 7, 5, 15, 0, 0, 0xFF000000},  // border: nothing changes
        {13, 200, 100, 0, 3, 0, 200, 100, -1, 0},
        {13, 256, 0, 0, 1, 5, 15, 0, -1, 0},
        {2, 1, 15, 0, 3, 0, 1, 0, 0, 0xFFFFFFFF},
        {2, 2, 0, 0, 1, 5, 1, 0, -1, 0},
        {9, 3, 63, 0, 3, 0, 3, 0, 0, 0xFFFFFFFF},
        {10, 4, 0, 0, 1, 5, 3, 0, -1, 0},
        {12, 9, 4, 0, 3, 0, 9, 4, -1, 0},
    };
    for (const row& r : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << r.mode << " COLOR " << r.fg << "," << r.bg
                                          << " passed " << r.passed);
        // Each row starts afresh, because colours and palette entries set by one row would
        // otherwise show in the next.
        runtime_init();
        screen_mode(r.mode);
        // Read after the mode is set, so that the later comparison shows COLOR itself leaves the
        // pen alone.
        const uint32_t pen = dest().pen_color;
        vxg_sub_color(r.fg, r.bg, r.border, r.passed);
        EXPECT_EQ(take_error(), r.code);
        EXPECT_EQ(dest().color, r.color);
        EXPECT_EQ(dest().background_color, r.background);
        EXPECT_EQ(dest().pen_color, pen);
        if (r.entry >= 0) {
            EXPECT_EQ(dest().palette[r.entry], r.entry_value);
        }
    }
}

TEST_F(ColorsAndClearing, palette_sets_one_entry_or_restores_the_default) {
    // `entry` is the palette slot inspected, which differs from `attribute` where the attribute
    // wraps or the mode redirects it.
    struct row {
        int32_t mode, attribute, colour, code, entry;
        uint32_t value;
    };
    // Attribute 257 wraps to 1, while 16 stays out of range in text. In mode 13 the colour holds
    // red in its low byte, then green, then blue, each from 0 to 63 and scaled to 255 with
    // rounding: 31 gives 125 (0x7D) and 32 gives 130 (0x82). In mode 10 attribute 1 lands in entry
    // 5 and stores the plain number 8, not an RGB value. Rejected rows expect the default entry.
    const row cases[] = {
        {0, 1, 63, 0, 1, 0xFFFFFFFF},             // EGA colours in text
        {0, 257, 4, 0, 1, 0xFFAA0000},            // attribute taken modulo 256
        {0, 16, 1, 5, 0, 0xFF000000},             //
        {0, 1, 64, 5, 1, 0xFF0000AA},             //
        {7, 2, 14, 0, 2, 0xFFFFFF55},             // standard colours
        {7, 2, 16, 5, 2, 0xFF00AA00},             //
        {1, 3, 4, 0, 3, 0xFFAA0000},              //
        {13, 200, 0x3F0000, 0, 200, 0xFF0000FF},  // 6-bit blue at full strength
        {13, 5, 0x00201F, 0, 5, 0xFF7D8200},      // 31 and 32 of 63
        {13, 5, 0x000040, 5, 5, 0xFFAA00AA},      // component above 63
        {10, 1, 8, 0, 5, 8},                      // monochrome: blink-table index
        {10, 4, 1, 5, 4, 0},
    };
    for (const row& r : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << r.mode << " PALETTE " << r.attribute << "," << r.colour);
        runtime_init();
        screen_mode(r.mode);
        vxg_palette(r.attribute, r.colour, 3);
        EXPECT_EQ(take_error(), r.code);
        EXPECT_EQ(dest().palette[r.entry], r.value);
    }
    // Entry 0 is changed by PALETTE and entries 1 to 3 by COLOR; PALETTE without arguments must
    // undo both. Entry 1 therefore returns to cyan, the mode's default, and not to the green that
    // COLOR selected.
    runtime_init();
    screen_mode(1);
    vxg_palette(0, 9, 3);
    vxg_sub_color(0, 0, 0, 2);
    vxg_palette(0, 0, 0);
    EXPECT_EQ(dest().palette[0], 0xFF000000u);
    EXPECT_EQ(dest().palette[1], 0xFF00AAAAu);
}

TEST_F(ColorsAndClearing, cls_clears_the_text_rows_each_method_names_and_homes_the_cursor) {
    struct row {
        int32_t method, passed;
        std::set<int32_t> cleared;
    };
    std::set<int32_t> all;
    for (int32_t r = 1; r <= 25; ++r) {
        all.insert(r);
    }
    // Bit 1 of `passed` says that a method was given. Without it only the text viewport and row 25
    // are cleared, whereas an explicit 0 clears every row. Method 1 clears no text.
    const row cases[] = {
        {0, 0, {5, 6, 7, 8, 9, 10, 25}},  // the viewport and the last row
        {0, 1, all},
        {1, 1, {}},
        {2, 1, {5, 6, 7, 8, 9, 10}},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(::testing::Message() << "method " << c.method << " passed " << c.passed);
        runtime_init();
        img_struct& s = dest();
        // Each cell is a 16-bit word with the character in the low byte and the attribute in the
        // high byte: 0x1F58 is "X" in bright white on blue.
        fill_page_cells(s, 0x1F58);
        s.top_row = 5;
        s.bottom_row = 10;
        // The cursor waits at the right edge with a wrap pending, so a CLS that moved it but kept
        // the wrap would be noticed.
        s.cursor_x = 80;
        s.cursor_y = 9;
        s.pending_wrap = 1;
        vxg_sub_color(14, 1, 0, 3);  // cleared cells take the colours: yellow on blue
        sub_clsDest(c.method, 0, 0, c.passed);
        EXPECT_EQ(take_error(), 0);
        for (int32_t r = 1; r <= 25; ++r) {
            // 0x1E20 is a space (0x20) with foreground 14 on background 1.
            const uint16_t expected = c.cleared.count(r) ? 0x1E20 : 0x1F58;
            EXPECT_EQ(cell_at(s, r, 1), expected) << "row " << r;
            EXPECT_EQ(cell_at(s, r, 80), expected) << "row " << r;
        }
        // The cursor goes to the top row of the viewport, not of the screen, even for method 1,
        // which cleared nothing.
        EXPECT_EQ(s.cursor_y, 5);
        EXPECT_EQ(s.cursor_x, 1);
        EXPECT_EQ(s.pending_wrap, 0);
    }
}

TEST_F(ColorsAndClearing, cls_with_a_colour_and_blink_writes_that_attribute) {
    // Foreground 18 is colour 2 plus 16 for blinking. With background 4 from CLS the attribute is
    // 0x80 + 0x40 + 0x02 = 0xC2, so the cell reads 0xC220.
    vxg_sub_color(16 + 2, 0, 0, 1);
    sub_cls(0, 4, 3);
    EXPECT_EQ(cell_at(dest(), 1, 1), (0x80 | 0x40 | 0x02) << 8 | 32);
    // Methods end at 2, so 3 gives error 5.
    sub_cls(3, 0, 1);
    EXPECT_EQ(take_error(), 5);
    sub_cls(0, 16, 2);  // a text page takes any colour up to its 16-bit mask
    EXPECT_EQ(take_error(), 0);
}

TEST_F(ColorsAndClearing, cls_on_a_graphics_page_fills_page_or_viewport_and_centres_the_point) {
    screen_mode(7);
    img_struct& s = dest();
    std::fill(s.data, s.data + 320 * 200, uint8_t{9});
    // The point starts off centre, so the check for (160, 100) proves that CLS moved it.
    s.x = 3;
    s.y = 4;
    sub_cls(0, 0, 0);
    EXPECT_EQ(take_error(), 0);
    for (int32_t i = 0; i < 320 * 200; ++i) {
        ASSERT_EQ(s.data[i], 0) << i;
    }
    EXPECT_FLOAT_EQ(s.x, 160.0f);
    EXPECT_FLOAT_EQ(s.y, 100.0f);
    EXPECT_EQ(s.cursor_y, 1);

    sub_cls(0, 16, 2);  // above the 16-colour mask
    EXPECT_EQ(take_error(), 5);

    // A viewport of 20x10 pixels at (100, 50): only it takes the colour.
    s.clipping_or_scaling = 1;
    // Both corners are inclusive: columns 100 to 119 and rows 50 to 59 make 20 x 10 = 200 pixels.
    s.view_x1 = 100;
    s.view_y1 = 50;
    s.view_x2 = 119;
    s.view_y2 = 59;
    sub_cls(0, 5, 2);
    // Counting over the whole page catches a fill that spills outside the viewport, which the two
    // corner checks alone would miss.
    int32_t filled = 0;
    for (int32_t i = 0; i < 320 * 200; ++i) {
        filled += s.data[i] == 5;
    }
    EXPECT_EQ(filled, 200);
    EXPECT_EQ(s.data[50 * 320 + 100], 5);
    EXPECT_EQ(s.data[59 * 320 + 119], 5);
    // The centre is relative to the viewport's own corner, hence (10, 5) and not (110, 55).
    EXPECT_FLOAT_EQ(s.x, 10.0f);
    EXPECT_FLOAT_EQ(s.y, 5.0f);

    // Method 0 ignores the viewport; method 2 clears the text viewport's pixel rows only.
    sub_cls(0, 6, 3);
    EXPECT_EQ(s.data[0], 6);
    // Text rows are 8 pixels high here, so rows 2 and 3 cover pixel rows 8 to 23. The checks take
    // the first and last pixel inside that band and one pixel row on either side, which must keep
    // colour 6.
    s.top_row = 2;
    s.bottom_row = 3;
    sub_cls(2, 1, 3);
    EXPECT_EQ(s.data[7 * 320], 6);
    EXPECT_EQ(s.data[8 * 320], 1);
    EXPECT_EQ(s.data[23 * 320 + 319], 1);
    EXPECT_EQ(s.data[24 * 320], 6);
}
