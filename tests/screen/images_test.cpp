// Off-screen surfaces: making, copying and freeing them, the output and input page selection,
// PCOPY's rules, and the surface table's reuse of freed slots.
#include <gtest/gtest.h>

#include "tests/screen/screen_support.h"

using Images = RuntimeTest;

// Handles are negative and their negation is the slot in the surface table, so a test reaches a
// surface's memory through screen.img[-handle].
TEST_F(Images, pcopy_lets_a_page_take_fewer_colours_but_not_more) {
    const int32_t four = func__newimage(320, 200, 1, 1);
    const int32_t sixteen = func__newimage(320, 200, 7, 1);
    const int32_t small = func__newimage(320, 100, 7, 1);
    ASSERT_EQ(take_error(), 0);
    screen.img[-four].data[500] = 3;
    sub_pcopy(four, sixteen);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(screen.img[-sixteen].data[500], 3);

    // Colour 12 does not exist on a four-colour page. Besides the error, the target byte must
    // still be 0, which shows that the refused copy did not write it.
    screen.img[-sixteen].data[600] = 12;
    sub_pcopy(sixteen, four);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(screen.img[-four].data[600], 0);

    // Same mode but 100 rows instead of 200: the sizes must agree too.
    sub_pcopy(sixteen, small);
    EXPECT_EQ(take_error(), 5);
    sub_pcopy(-99, sixteen);
    EXPECT_EQ(take_error(), 5);
    // A text page and a graphics page differ in bytes per cell.
    sub_pcopy(0, sixteen);
    EXPECT_EQ(take_error(), 5);
}

// Numbers from 0 up name screen pages, not handles. The start-up screen has pages 0 to 7, so page
// 3 exists already while page 9 has to be made.
TEST_F(Images, pcopy_copies_text_pages_and_makes_missing_pages) {
    dest().data[0] = 'Q';
    sub_pcopy(0, 3);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(screen.img[screen.page[3]].data[0], 'Q');
    sub_pcopy(9, 0);  // page 9 is made blank on demand
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(screen.pages, 10);
    // The blank source page replaced the 'Q' in the first cell: 0x0720 is attribute 7 in the high
    // byte and a space (0x20) in the low one.
    EXPECT_EQ(cell_at(page0(), 1, 1), 0x0720);
}

// The last argument tells whether a handle was passed; with 0 the current output page is meant. A
// screen page gives error 5, an unknown handle 258.
TEST_F(Images, freeing_refuses_screen_pages_and_moves_output_back_to_the_visible_page) {
    const int32_t visible = -screen.display_page_index;
    sub__freeimage(visible, 1);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(page0().valid, 1);
    sub__freeimage(0, 1);
    EXPECT_EQ(take_error(), 5);
    sub__freeimage(-4000, 1);
    EXPECT_EQ(take_error(), 258);
    sub__freeimage(0, 0);  // the output page, here the visible one
    EXPECT_EQ(take_error(), 5);

    const int32_t image = func__newimage(100, 50, 13, 1);
    sub__dest(image);
    sub__source(image);
    EXPECT_EQ(func__dest(), image);
    EXPECT_EQ(func__source(), image);
    // The same call that failed above now succeeds, because the output page is an image. It is
    // also the input page, so both pointers must leave the freed slot and return to the visible
    // page.
    sub__freeimage(0, 0);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(screen.img[-image].valid, 0);
    EXPECT_EQ(screen.write_page, screen.display_page);
    EXPECT_EQ(screen.read_page, screen.display_page);
    EXPECT_EQ(func__dest(), visible);

    // The freed slot is the next one handed out.
    EXPECT_EQ(func__newimage(8, 8, 32, 1), image);
}

TEST_F(Images, dest_and_source_take_pages_and_refuse_dead_handles) {
    sub__dest(2);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(screen.write_page, &screen.img[screen.page[2]]);
    EXPECT_EQ(func__dest(), -screen.page[2]);
    sub__source(-1);  // slot 1 is reserved
    EXPECT_EQ(take_error(), 258);
    // The refused handle leaves the input page where it was.
    EXPECT_EQ(screen.read_page, &page0());
    sub__dest(-3000);
    EXPECT_EQ(take_error(), 258);
}

TEST_F(Images, newimage_checks_its_arguments_and_copies_the_output_page_without_a_mode) {
    struct refused {
        int32_t w, h, mode, passed;
    };
    // In turn: zero width, negative height, and two numbers that are no mode. Each call returns 0,
    // which is never a valid image handle.
    for (const refused r : {refused{0, 10, 13, 1}, refused{10, -1, 13, 1}, refused{10, 10, 3, 1},
                            refused{10, 10, 33, 1}}) {
        EXPECT_EQ(func__newimage(r.w, r.h, r.mode, r.passed), 0);
        EXPECT_EQ(take_error(), 5);
    }

    // Colour and palette are moved off their defaults first, so that a new surface with plain mode
    // 7 settings could not pass for a copy of the output page's.
    screen_mode(7);
    vxg_sub_color(4, 0, 0, 1);
    vxg_palette(1, 14, 3);
    const int32_t like = func__newimage(16, 16, 0, 0);
    // Slot 0 means failure and slot 1 is reserved, so a real handle is at most -2.
    ASSERT_LT(like, -1);
    const img_struct& s = screen.img[-like];
    EXPECT_EQ(s.mode, 7);
    EXPECT_EQ(s.color, 4u);
    // Entry 1 was set to colour 14, and 0xFFFF55 with full alpha is that yellow.
    EXPECT_EQ(s.palette[1], 0xFFFFFF55u);
    EXPECT_NE(s.palette, dest().palette);
    EXPECT_EQ(s.flags & FLAG_SCREEN_PAGE, 0u);
    // The last of the 16 * 16 one-byte pixels: the settings are copied, the picture is not.
    EXPECT_EQ(s.data[255], 0);

    const int32_t text = func__newimage(20, 5, 0, 1);
    EXPECT_EQ(cell_at(screen.img[-text], 5, 20), 0x0720);
    // The text area leaves out the last row: 4 of 5 here, as 24 of 25 on the start-up screen.
    EXPECT_EQ(screen.img[-text].bottom_row, 4);
}

TEST_F(Images, copyimage_gives_an_own_copy_of_memory_and_palette) {
    screen_mode(7);
    dest().data[77] = 11;
    const int32_t copy = func__copyimage(0, 0, 0);
    ASSERT_EQ(take_error(), 0);
    img_struct& c = screen.img[-copy];
    EXPECT_EQ(c.data[77], 11);
    EXPECT_NE(c.data, dest().data);
    EXPECT_NE(c.palette, dest().palette);
    // Exact equality, so the copy must not inherit the screen page flag from its source; with it,
    // freeing would be refused.
    EXPECT_EQ(c.flags, FLAG_OWNS_DATA | FLAG_OWNS_PALETTE);
    // Changes the source after the copy; shared memory or a shared palette would show up in the
    // two checks below.
    dest().data[77] = 1;
    dest().palette[3] = 0;
    EXPECT_EQ(c.data[77], 11);
    EXPECT_EQ(c.palette[3], 0xFF00AAAAu);
    // Freeing the copy leaves the page alone.
    sub__freeimage(copy, 1);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(dest().data[77], 1);

    // The two failures differ in their result: a mode that does not suit the source gives -1, a
    // dead handle gives 0.
    EXPECT_EQ(func__copyimage(0, 13, 1), -1);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(func__copyimage(-3000, 0, 0), 0);
    EXPECT_EQ(take_error(), 258);
}

TEST_F(Images, the_surface_table_grows_past_its_first_block) {
    std::vector<int32_t> handles;
    for (int32_t i = 0; i < 4200; ++i) {
        handles.push_back(func__newimage(1, 1, 13, 1));
    }
    ASSERT_EQ(take_error(), 0);
    EXPECT_EQ(screen.nimg, 8192);
    EXPECT_EQ(screen.display_page, &page0());  // pages did not move
    for (const int32_t h : handles) {
        sub__freeimage(h, 1);
    }
    EXPECT_EQ(take_error(), 0);
    // All 4200 freed slots are on the list for reuse, and its last index counts from 0.
    EXPECT_EQ(screen.lastfimg, 4199);
}
