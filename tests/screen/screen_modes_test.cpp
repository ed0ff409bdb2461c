// The start-up screen, SCREEN with its modes, errors and page switches, WIDTH, text pages in
// emulated memory and the rebuild hand-shake with the converter.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/memory/memory.h"
#include "tests/screen/screen_support.h"

using ScreenModes = RuntimeTest;

// All three page pointers start on page 0, whose cells are not a buffer of their own but lie in
// emulated memory from 0xB8000.
TEST_F(ScreenModes, starts_with_a_blank_hidden_cursor_text_screen_in_emulated_memory) {
    const img_struct& s = page0();
    EXPECT_EQ(screen.display_page, &s);
    EXPECT_EQ(screen.write_page, &s);
    EXPECT_EQ(screen.read_page, &s);
    EXPECT_EQ(s.data, &memory.cmem[0xB8000]);
    EXPECT_EQ(s.text, 1);
    EXPECT_EQ(s.width, 80);
    EXPECT_EQ(s.height, 25);
    EXPECT_EQ(s.font, 16u);
    EXPECT_EQ(s.cursor_x, 1);
    EXPECT_EQ(s.cursor_y, 1);
    EXPECT_EQ(s.top_row, 1);
    EXPECT_EQ(s.bottom_row, 24);
    EXPECT_EQ(s.cursor_show, 0);
    EXPECT_EQ(s.color, 7u);
    EXPECT_EQ(s.background_color, 0u);
    EXPECT_EQ(s.pixel_mask, 0xFFFFu);
    EXPECT_EQ(screen.width8050switch, 1);
    // Checks the whole 64 KiB, two bytes per cell: a space, then attribute 7. This covers the
    // bytes between the pages as well as their cells.
    for (uint32_t a = 0xB8000; a < 0xC8000; a += 2) {
        ASSERT_EQ(memory.cmem[a], 32) << a;
        ASSERT_EQ(memory.cmem[a + 1], 7) << a;
    }
    // Eight text pages 4096 bytes apart; real surfaces start at slot 2.
    ASSERT_EQ(screen.pages, 8);
    // An 80x25 page needs 80 * 25 * 2 = 4000 bytes, so 96 bytes stay unused before the next one.
    for (int32_t n = 0; n < 8; ++n) {
        EXPECT_EQ(screen.img[screen.page[n]].data, &memory.cmem[0xB8000 + n * 4096]);
    }
    EXPECT_EQ(screen.page[0], 2);
    EXPECT_EQ(screen.img[0].valid, 0);
    EXPECT_EQ(screen.img[1].valid, 0);
}

TEST_F(ScreenModes, builds_the_two_graphics_modes_of_the_editor) {
    struct expected {
        int32_t mode;
        uint32_t pixel_mask, color;
        int32_t entries;
        uint32_t palette[16];
    };
    // Mode 1 names four colours only; the rest of its row is zero-filled, and entries keeps the
    // loop below from comparing it.
    const expected cases[] = {
        {1, 3, 3, 4, {0xFF000000, 0xFF00AAAA, 0xFFAA00AA, 0xFFAAAAAA}},
        {7,
         15,
         15,
         16,
         {0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500,
          0xFFAAAAAA, 0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF,
          0xFFFFFF55, 0xFFFFFFFF}},
    };
    for (const expected& e : cases) {
        SCOPED_TRACE(e.mode);
        // Every case starts from the start-up screen, so no state of the mode before it can carry
        // over.
        runtime_init();
        screen_mode(e.mode);
        ASSERT_EQ(take_error(), 0);
        const img_struct& s = page0();
        EXPECT_EQ(screen.display_page, &s);
        EXPECT_EQ(screen.write_page, &s);
        EXPECT_EQ(s.text, 0);
        EXPECT_EQ(s.mode, e.mode);
        EXPECT_EQ(s.width, 320);
        EXPECT_EQ(s.height, 200);
        EXPECT_EQ(s.bytes_per_pixel, 1);
        EXPECT_EQ(s.pixel_mask, e.pixel_mask);
        EXPECT_EQ(s.color, e.color);
        EXPECT_EQ(s.pen_color, e.color);
        EXPECT_EQ(s.font, 8u);
        EXPECT_EQ(s.cursor_x, 1);
        EXPECT_EQ(s.cursor_y, 1);
        // 200 lines of the 8-pixel font make 25 rows, and the last one is outside the text area.
        EXPECT_EQ(s.bottom_row, 24);
        // The graphics position starts in the middle of the 320x200 page.
        EXPECT_FLOAT_EQ(s.x, 160.0f);
        EXPECT_FLOAT_EQ(s.y, 100.0f);
        EXPECT_EQ(s.view_x2, 319);
        EXPECT_EQ(s.view_y2, 199);
        EXPECT_DOUBLE_EQ(s.draw_step_scale, 1.0);
        for (int32_t i = 0; i < e.entries; ++i) {
            EXPECT_EQ(s.palette[i], e.palette[i]) << i;
        }
        for (int32_t i = 0; i < 320 * 200; ++i) {
            ASSERT_EQ(s.data[i], 0) << i;
        }
        EXPECT_EQ(screen.pages, 1);
        // Was 1 at start-up; choosing a mode clears it.
        EXPECT_EQ(screen.width8050switch, 0);
    }
}

// The slot alone proves little, since a rebuild could get the same one back; the marked pixel
// shows that the page was not cleared.
TEST_F(ScreenModes, keeps_the_page_when_the_mode_does_not_change) {
    screen_mode(1);
    const int32_t slot = screen.page[0];
    page0().data[1234] = 2;
    screen_mode(1);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(screen.page[0], slot);
    EXPECT_EQ(page0().data[1234], 2);
}

TEST_F(ScreenModes, returns_to_forty_columns_and_width_80_gives_the_80x25_screen) {
    for (int32_t mode : {1, 7}) {
        SCOPED_TRACE(mode);
        runtime_init();
        screen_mode(mode);
        screen_mode(0);
        EXPECT_EQ(page0().width, 40);
        EXPECT_EQ(page0().height, 25);
        EXPECT_EQ(page0().font, 17u);
        EXPECT_EQ(page0().data, &memory.cmem[0xB8000]);
        // Pages lie closer together at 40 columns: 40 * 25 * 2 = 2000 bytes fit in steps of 2048.
        EXPECT_EQ(screen.img[screen.page[1]].data, &memory.cmem[0xB8000 + 2048]);

        width_columns(80);
        EXPECT_EQ(take_error(), 0);
        EXPECT_EQ(page0().width, 80);
        EXPECT_EQ(page0().height, 25);
        EXPECT_EQ(page0().font, 16u);
        EXPECT_EQ(page0().bottom_row, 24);
        // The last cell, which a page still laid out for 40 columns would not have.
        EXPECT_EQ(cell_at(page0(), 25, 80), 0x0720);

        // A second WIDTH 80 finds the screen as asked and leaves it, text and all.
        const int32_t slot = screen.page[0];
        page0().data[0] = 'K';
        width_columns(80);
        EXPECT_EQ(take_error(), 0);
        EXPECT_EQ(screen.page[0], slot);
        EXPECT_EQ(page0().data[0], 'K');
    }
}

TEST_F(ScreenModes, refuses_modes_and_handles_that_are_no_screen_and_keeps_the_screen) {
    struct refused {
        int32_t mode;
        int32_t code;
    };
    // Positive numbers that are no supported mode give error 5; a negative number is taken as a
    // handle, and an unknown one gives 258.
    for (const refused r : {refused{3, 5}, refused{14, 5}, refused{-5, 258}, refused{6, 5}}) {
        SCOPED_TRACE(r.mode);
        runtime_init();
        // Starts in mode 7 with a marked pixel, so that a fall-back to the text screen or a
        // cleared page would be noticed after the refusal.
        screen_mode(7);
        const int32_t slot = screen.page[0];
        page0().data[10] = 9;
        screen_mode(r.mode);
        EXPECT_EQ(take_error(), r.code);
        EXPECT_EQ(screen.page[0], slot);
        EXPECT_EQ(screen.display_page, &page0());
        EXPECT_EQ(page0().mode, 7);
        EXPECT_EQ(page0().data[10], 9);
    }
}

// The error is raised by hand and not taken back in between, so both statements meet it and must
// return without touching the page.
TEST_F(ScreenModes, does_nothing_while_an_error_is_pending) {
    error(7);
    screen_mode(1);
    width_columns(40);
    EXPECT_EQ(page0().mode, 0);
    EXPECT_EQ(page0().width, 80);
}

TEST_F(ScreenModes, shows_a_poke_into_the_text_area_in_the_page_cells) {
    // Segment 0xB800 times 16 is 0xB8000, the address of page 0. The first poke goes to offset (2
    // * 80 + 4) * 2 = 328.
    sub_defseg(0xB800, 1);
    sub_poke((2 * 80 + 4) * 2, 'A');       // row 3, column 5
    sub_poke((2 * 80 + 4) * 2 + 1, 0x1E);  // yellow on blue
    sub_poke(4096, 'Z');                   // first cell of page 1
    // The attribute is the high byte and the character the low one: 0x1E and 'A' (0x41).
    EXPECT_EQ(cell_at(page0(), 3, 5), 0x1E41);
    EXPECT_EQ(screen.img[screen.page[1]].data[0], 'Z');
}

TEST_F(ScreenModes, switches_active_and_visible_pages_of_a_graphics_screen) {
    screen_mode(7);
    page0().view_x1 = 10;  // drawing state travels with the active page
    page0().draw_angle = 90.0;
    // The last argument is a bit mask of the arguments given: 4 for the active page, 8 for the
    // visible one. Page 1 is made on demand and written to while page 0 stays in view.
    vxg_screen(0, 0, 1, 0, 0, 4 | 8);
    ASSERT_EQ(take_error(), 0);
    ASSERT_EQ(screen.pages, 2);
    img_struct& one = screen.img[screen.page[1]];
    EXPECT_EQ(screen.write_page, &one);
    EXPECT_EQ(screen.read_page, &one);
    EXPECT_EQ(screen.display_page, &page0());
    // Page 1 borrows the palette of page 0 and must not carry the owner flag, or the same memory
    // would have two owners.
    EXPECT_EQ(one.palette, page0().palette);
    EXPECT_EQ(one.flags & FLAG_OWNS_PALETTE, 0u);
    EXPECT_NE(one.flags & FLAG_SCREEN_PAGE, 0u);
    EXPECT_EQ(one.view_x1, 10);
    EXPECT_DOUBLE_EQ(one.draw_angle, 90.0);
    EXPECT_EQ(one.color, 15u);

    // SCREEN ,,1 shows the page it writes to; a negative page is refused.
    vxg_screen(0, 0, 1, 0, 0, 4);
    EXPECT_EQ(screen.display_page, &one);
    vxg_screen(0, 0, -1, 0, 0, 4);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(screen.display_page, &one);
}

// Page 0 becomes the program's own surface rather than a copy. The keep flag matters at the next
// SCREEN, which must drop the surface from the screen without freeing it.
TEST_F(ScreenModes, takes_a_surface_of_the_program_as_the_screen_and_keeps_it) {
    const int32_t handle = func__newimage(320, 200, 13, 1);
    screen_mode(handle);
    ASSERT_EQ(take_error(), 0);
    EXPECT_EQ(screen.page[0], -handle);
    EXPECT_EQ(screen.display_page, &screen.img[-handle]);
    EXPECT_EQ(screen.sub_screen_keep_page0, 1);
    screen_mode(0);
    EXPECT_EQ(screen.img[-handle].valid, 1);
    // Without the screen page flag the handle is an ordinary image again, so the program can free
    // it below.
    EXPECT_EQ(screen.img[-handle].flags & FLAG_SCREEN_PAGE, 0u);
    sub__freeimage(handle, 1);
    EXPECT_EQ(take_error(), 0);
}

// In passed, bit 1 stands for the columns and bit 2 for the rows, so 3 means both. The second line
// of fields holds what must be found afterwards; a refused request keeps mode and font.
TEST_F(ScreenModes, width_refits_or_leaves_a_graphics_page_and_refuses_impossible_counts) {
    struct request {
        int32_t mode, columns, rows, passed;
        int32_t code, mode_after, font_after, columns_after;
    };
    const request cases[] = {
        {7, 40, 0, 1, 0, 7, 8, 40},     // already fits
        {7, 80, 0, 1, 0, 0, 16, 80},    // no font fits 80 columns: text screen
        {7, 40, 25, 3, 0, 7, 8, 40},    //
        {12, 80, 60, 3, 0, 12, 8, 80},  // 60 rows need the 8-pixel font
        {12, 80, 30, 3, 0, 12, 16, 80}, {9, 80, 43, 3, 0, 9, 8, 80},
        {7, 0, 0, 1, 5, 7, 8, 40},  // a count below 1
        {7, 0, 0, 0, 5, 7, 8, 40},  // no count
        {7, 33, 0, 1, 5, 7, 8, 40},     {0, 0, 0, 0, 5, 0, 16, 80},
        {0, 40, 0, 1, 0, 0, 17, 40},    {0, 80, 50, 3, 0, 0, 8, 80},
        {0, 80, 43, 3, 0, 0, 14, 80},
    };
    for (const request& r : cases) {
        SCOPED_TRACE(::testing::Message() << r.mode << ": " << r.columns << "," << r.rows);
        runtime_init();
        screen_mode(r.mode);
        vxsub_width(0, r.columns, r.rows, r.passed);
        EXPECT_EQ(take_error(), r.code);
        EXPECT_EQ(page0().mode, r.mode_after);
        EXPECT_EQ(page0().font, static_cast<uint32_t>(r.font_after));
        // A text page's width already counts columns, while a graphics page's counts pixels: 320 /
        // 8 gives 40.
        EXPECT_EQ(page0().text ? page0().width : page0().width / screen.fontwidth[page0().font],
                  r.columns_after);
        EXPECT_EQ(screen.width8050switch, 0);
    }
}

TEST_F(ScreenModes, a_rebuild_waits_for_a_running_converter_and_not_for_a_missing_one) {
    // Sets up the conditions for the hand-shake, while the running flag is still 0. If the rebuild
    // waited regardless, the next call would never return.
    frame.autodisplay = 1;
    screen.lock_display_required = 1;
    screen_mode(1);  // no converter runs: returns at once
    EXPECT_EQ(page0().mode, 1);
    EXPECT_EQ(screen.lock_display, 0);

    std::atomic<int32_t> answered{0};
    std::atomic<bool> stop{false};
    screen.display_converter_running = 1;
    // Stands in for the converter: a rebuild asks by setting the lock to 1, and the answer 2 tells
    // it that the pages are free to change.
    std::thread converter([&] {
        while (!stop) {
            // Has to be set anew on each turn: a failed exchange stores the value it found here,
            // and with 0 left in it the next turn would turn an idle lock into 2.
            int32_t asked = 1;
            if (screen.lock_display.compare_exchange_strong(asked, 2)) {
                ++answered;
            }
            std::this_thread::yield();
        }
    });
    // Returns only once the thread has answered, so stop may be set only after it; stopping
    // earlier could leave the rebuild waiting.
    screen_mode(7);
    stop = true;
    // The thread uses answered and stop by reference, so it must end before the test does.
    converter.join();
    screen.display_converter_running = 0;
    EXPECT_EQ(page0().mode, 7);
    // One rebuild asks exactly once, and the lock is back at 0 afterwards.
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(screen.lock_display, 0);
    EXPECT_EQ(screen.screen_last_valid, 0);
}
