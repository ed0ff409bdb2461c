// The converter without a window: text pages through the fonts with blinking and the cursor,
// incremental text updates, graphics pages through the palette, and the frame exchange.
#include "runtime/screen/display.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/frame/frame.h"
#include "runtime/screen/font_tables.h"
#include "runtime/screen/screen.h"
#include "tests/screen/screen_support.h"
#include "tests/support/runtime_fixture.h"

namespace {

class PageConversion : public RuntimeTest {
   protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        presentation_init();
    }
};

// The slot of the newest finished frame, or -1.
int32_t newest_frame() {
    int32_t newest = -1;
    for (int32_t i = 0; i < display_frame_slots; ++i) {
        const frame_slot& s = presentation.display_frame[i];
        const int32_t state = s.state.load();
        if ((state == FRAME_READY || state == FRAME_SHOWN) &&
            (newest < 0 || s.order > presentation.display_frame[newest].order)) {
            newest = i;
        }
    }
    return newest;
}

const frame_slot& converted() {
    const int32_t i = newest_frame();
    EXPECT_GE(i, 0);
    return presentation.display_frame[i < 0 ? 0 : i];
}

uint32_t pixel(const frame_slot& f, int32_t x, int32_t y) {
    return f.pixels[static_cast<size_t>(y) * f.width + x];
}

void put_cell(img_struct& s, int32_t column, int32_t row, uint8_t code, uint8_t attribute) {
    uint8_t* c = s.data + (static_cast<size_t>(row) * s.width + column) * 2;
    c[0] = code;
    c[1] = attribute;
}

// What a cell of an 8x16 font must look like: glyph pixels in `fg`, the rest in `bg`.
void expect_cell_8x16(const frame_slot& f, int32_t column, int32_t row, uint8_t code, uint32_t fg,
                      uint32_t bg) {
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const bool set = charset8x16[(code * 16 + y) * 8 + x] != 0;
            ASSERT_EQ(pixel(f, column * 8 + x, row * 16 + y), set ? fg : bg)
                << "cell " << column << "," << row << " pixel " << x << "," << y;
        }
    }
}

// Which rows of the cell at (column, row) hold any pixel of `colour`.
std::vector<int32_t> rows_with(const frame_slot& f, int32_t column, int32_t row, int32_t cw,
                               int32_t ch, uint32_t colour) {
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < ch; ++y) {
        for (int32_t x = 0; x < cw; ++x) {
            if (pixel(f, column * cw + x, row * ch + y) == colour) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

void set_blink_phase(bool on) {
    display_requests.frame.store(on ? 8u : 0u);
}

constexpr uint32_t black = 0xFF000000;
constexpr uint32_t grey = 0xFFAAAAAA;

}  // namespace

TEST_F(PageConversion, text_page_gives_the_exact_640_by_400_frame_of_its_cells) {
    img_struct& page = page0();
    const uint32_t* pal = page.palette;
    put_cell(page, 0, 0, 'A', 0x1E);     // yellow on blue
    put_cell(page, 79, 24, 0xDB, 0x4F);  // full block, white on red
    put_cell(page, 40, 12, 0x84, 0x02);  // a code-page-437 letter, green on black

    display();

    const frame_slot& f = converted();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 400);
    EXPECT_EQ(presentation.x_monitor, 640);
    EXPECT_EQ(presentation.y_monitor, 400);
    expect_cell_8x16(f, 0, 0, 'A', pal[14], pal[1]);
    expect_cell_8x16(f, 79, 24, 0xDB, pal[15], pal[4]);
    expect_cell_8x16(f, 40, 12, 0x84, pal[2], pal[0]);
    // Every other cell is an empty one: all black (a space in grey on black).
    for (int32_t row = 0; row < 25; ++row) {
        for (int32_t column = 0; column < 80; ++column) {
            const bool written = (column == 0 && row == 0) || (column == 79 && row == 24) ||
                                 (column == 40 && row == 12);
            if (!written) {
                ASSERT_EQ(rows_with(f, column, row, 8, 16, grey).size(), 0u);
            }
        }
    }
    EXPECT_EQ(screen.screen_last_valid.load(), 1);
}

TEST_F(PageConversion, forty_columns_with_font_17_draw_each_glyph_pixel_twice_in_640_by_400) {
    screen_mode(7);
    screen_mode(0);
    img_struct& page = page0();
    ASSERT_EQ(page.width, 40);
    ASSERT_EQ(page.font, 17u);
    put_cell(page, 39, 24, 'W', 0x0F);

    display();

    const frame_slot& f = converted();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 400);
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const bool set = charset8x16[('W' * 16 + y) * 8 + x / 2] != 0;
            ASSERT_EQ(pixel(f, 39 * 16 + x, 24 * 16 + y), set ? page.palette[15] : black);
        }
    }
}

TEST_F(PageConversion, one_changed_character_redraws_only_its_cell_of_a_new_frame) {
    img_struct& page = page0();
    display();
    const int32_t first = newest_frame();
    ASSERT_GE(first, 0);
    // A mark in the finished frame, far from the cell that changes: an incremental update
    // starts from this frame and keeps the mark; a full redraw would lose it.
    presentation.display_frame[first].pixels[0] = 0xFF123456;
    const uint64_t first_order = presentation.display_frame[first].order;
    put_cell(page, 10, 5, 'Z', 0x0E);

    display();

    const int32_t second = newest_frame();
    ASSERT_NE(second, first);
    const frame_slot& f = presentation.display_frame[second];
    EXPECT_GT(f.order.load(), first_order);
    EXPECT_EQ(f.pixels[0], 0xFF123456u);
    expect_cell_8x16(f, 10, 5, 'Z', page.palette[14], black);
}

TEST_F(PageConversion, an_unchanged_text_page_gives_no_new_frame_until_the_phase_turns) {
    display();
    const int32_t first = newest_frame();
    const uint64_t first_order = presentation.display_frame[first].order;

    display();
    EXPECT_EQ(newest_frame(), first);
    EXPECT_EQ(presentation.display_frame[first].order.load(), first_order);
    // The run still counts as converted, so the presenter draws again.
    EXPECT_GT(presentation.last_hardware_display_frame_order.load(), first_order);

    set_blink_phase(true);
    display();
    EXPECT_NE(newest_frame(), first);
}

TEST_F(PageConversion, each_text_frame_names_the_cells_it_differs_in_from_the_frame_before) {
    img_struct& page = page0();
    page.cursor_show = 1;
    page.cursor_x = 1;
    page.cursor_y = 21;  // text row 20
    display();
    EXPECT_EQ(converted().band_since, 0u);  // nothing shown before it

    // Each step: what changes, then the text rows and columns around what the new frame must
    // redraw (the cursor's cells, old and new, always among them); top -1: the frame may differ
    // anywhere.
    struct step {
        const char* what;
        void (*change)(img_struct&);
        int32_t top, bottom, left, right;
    };
    const step steps[] = {
        {"a cell on the cursor's row", [](img_struct& s) { put_cell(s, 70, 20, 'Q', 0x07); }, 20,
         20, 0, 70},
        {"a cell above it", [](img_struct& s) { put_cell(s, 3, 6, 'R', 0x07); }, 6, 20, 0, 3},
        {"the cursor moved up and right",
         [](img_struct& s) {
             s.cursor_y = 3;
             s.cursor_x = 41;
         },
         2, 20, 0, 40},
        {"the phase turned, a blinking cell on row 9",
         [](img_struct& s) {
             put_cell(s, 12, 9, 'B', 0x87);
             set_blink_phase(true);
         },
         2, 9, 12, 40},
        {"the phase turned back", [](img_struct&) { set_blink_phase(false); }, 2, 9, 12, 40},
        {"a cell right of the cursor", [](img_struct& s) { put_cell(s, 60, 2, 'Z', 0x07); }, 2, 2,
         40, 60},
        {"a new palette entry", [](img_struct& s) { s.palette[7] = 0xFF102030; }, -1, -1, -1, -1},
    };
    for (const step& c : steps) {
        const uint64_t before = converted().order.load();
        c.change(page);
        display();
        const frame_slot& f = converted();
        ASSERT_GT(f.order.load(), before) << c.what;
        if (c.top < 0) {
            EXPECT_EQ(f.band_since, 0u) << c.what;
            continue;
        }
        EXPECT_EQ(f.band_since, before) << c.what;
        EXPECT_EQ(f.band_first, c.top * 16) << c.what;
        EXPECT_EQ(f.band_height, (c.bottom - c.top + 1) * 16) << c.what;
        EXPECT_EQ(f.band_left, c.left * 8) << c.what;
        EXPECT_EQ(f.band_width, (c.right - c.left + 1) * 8) << c.what;
    }

    // After a graphics frame the next text frame differs from it anywhere.
    screen_mode(7);
    display();
    screen_mode(0);
    display();
    EXPECT_EQ(converted().band_since, 0u);
}

// The program writes the page while the converter reads it. The presenter redraws only the band
// of a frame that names the frame before it, so each such frame must equal that one everywhere
// outside its band, or the cells written in between stay undrawn in the window.
TEST_F(PageConversion, a_page_written_during_conversion_changes_its_frame_only_inside_the_band) {
    img_struct& page = page0();
    display();
    std::vector<uint32_t> before = converted().pixels;
    uint64_t before_order = converted().order.load();
    std::atomic<bool> done{false};
    // One cell after the other, row by row, each a new letter on every pass over the page.
    std::thread program([&] {
        for (uint32_t i = 0; !done.load(); ++i) {
            const auto cell = static_cast<int32_t>(i % 2000);
            put_cell(page, cell % 80, cell / 80, static_cast<uint8_t>('A' + (i / 2000) % 26), 0x07);
            std::this_thread::yield();
        }
    });
    int32_t compared = 0;
    int32_t outside = 0;
    for (int32_t run = 0; run < 1'000'000 && compared < 100; ++run) {
        display();
        const frame_slot& f = converted();
        if (f.order.load() == before_order) {
            continue;
        }
        if (f.band_since == before_order) {
            ++compared;
            for (int32_t y = 0; y < f.height; ++y) {
                const bool band_row = y >= f.band_first && y < f.band_first + f.band_height;
                for (int32_t x = 0; x < f.width; ++x) {
                    const bool in_band =
                        band_row && x >= f.band_left && x < f.band_left + f.band_width;
                    const size_t at = static_cast<size_t>(y) * f.width + x;
                    outside += !in_band && f.pixels[at] != before[at] ? 1 : 0;
                }
            }
        }
        before = f.pixels;
        before_order = f.order.load();
    }
    done.store(true);
    program.join();
    EXPECT_GT(compared, 0);
    EXPECT_EQ(outside, 0);
}

TEST_F(PageConversion, blinking_cells_hide_in_the_on_phase_and_bright_backgrounds_without_blink) {
    img_struct& page = page0();
    put_cell(page, 3, 2, 'X', 0x87);  // blinking grey on black
    const uint32_t dark_grey = page.palette[8];

    display();
    expect_cell_8x16(converted(), 3, 2, 'X', grey, black);

    set_blink_phase(true);
    display();
    expect_cell_8x16(converted(), 3, 2, 'X', black, black);

    set_blink_phase(false);
    display();
    expect_cell_8x16(converted(), 3, 2, 'X', grey, black);

    presentation.H3C0_blink_enable.store(0);
    set_blink_phase(true);
    display();
    expect_cell_8x16(converted(), 3, 2, 'X', grey, dark_grey);
}

TEST_F(PageConversion, cursor_covers_the_rows_of_its_shape_in_the_cells_foreground) {
    struct shape_case {
        int32_t start, stop, cell_height;
        std::vector<int32_t> rows;
    };
    const std::vector<int32_t> none;
    const std::vector<shape_case> cases = {
        {0, 0, 16, {0}},
        {5, 0, 16, none},
        {9, 6, 16, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {3, 3, 16, {3}},
        {4, 4, 16, {14}},  // the start-up cursor
        {4, 4, 8, {7}},
        {1, 3, 16, {1, 2, 3}},
        {0, 5, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {2, 3, 16, {2, 3}},
        {2, 4, 16, {12, 13, 14}},
        {2, 4, 8, {5, 6, 7}},
        {2, 9, 8, {2, 3, 4, 5, 6, 7}},
        {5, 6, 16, {13, 14}},
        {5, 7, 16, {12, 13, 14}},
        {3, 9, 16, {8, 9, 10, 11, 12, 13, 14, 15}},
        {3, 7, 8, {4, 5, 6, 7}},
        {20, 0, 16, none},
        {31, 25, 16, none},  // a start row beyond the cell
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "start " << c.start << " stop " << c.stop << " height " << c.cell_height);
        runtime_init();
        presentation_init();
        if (c.cell_height == 8) {
            vxsub_width(0, 80, 50, 3);
        }
        img_struct& page = page0();
        ASSERT_EQ(screen.fontheight[page.font], c.cell_height);
        page.cursor_show = 1;
        page.cursor_firstvalue = static_cast<uint8_t>(c.start);
        page.cursor_lastvalue = static_cast<uint8_t>(c.stop);
        page.cursor_x = 6;
        page.cursor_y = 4;
        put_cell(page, 5, 3, ' ', 0x1C);  // light red on blue: the cursor is light red

        set_blink_phase(true);
        display();
        EXPECT_EQ(rows_with(converted(), 5, 3, 8, c.cell_height, page.palette[12]), c.rows);

        set_blink_phase(false);
        display();
        EXPECT_EQ(rows_with(converted(), 5, 3, 8, c.cell_height, page.palette[12]), none);
    }
}

TEST_F(PageConversion, cursor_follows_a_pending_line_end_and_leaves_its_old_cell_clean) {
    img_struct& page = page0();
    page.cursor_show = 1;
    page.cursor_x = 80;
    page.cursor_y = 3;
    page.pending_wrap = 2;
    set_blink_phase(true);
    display();
    EXPECT_EQ(rows_with(converted(), 0, 3, 8, 16, grey), std::vector<int32_t>{14});
    EXPECT_TRUE(rows_with(converted(), 79, 2, 8, 16, grey).empty());

    page.pending_wrap = 0;
    page.cursor_x = 2;
    page.cursor_y = 1;
    display();
    EXPECT_TRUE(rows_with(converted(), 0, 3, 8, 16, grey).empty());
    EXPECT_EQ(rows_with(converted(), 1, 0, 8, 16, grey), std::vector<int32_t>{14});
}

TEST_F(PageConversion, graphics_page_goes_through_its_palette_and_unchanged_gives_no_new_frame) {
    screen_mode(7);
    img_struct& page = page0();
    page.data[0] = 1;
    page.data[320 * 200 - 1] = 14;

    display();
    const int32_t first = newest_frame();
    ASSERT_GE(first, 0);
    const frame_slot& f = presentation.display_frame[first];
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    EXPECT_EQ(pixel(f, 0, 0), page.palette[1]);
    EXPECT_EQ(pixel(f, 319, 199), page.palette[14]);
    EXPECT_EQ(pixel(f, 100, 100), black);
    const uint64_t first_order = f.order;

    display();
    EXPECT_EQ(newest_frame(), first);
    EXPECT_EQ(presentation.display_frame[first].order.load(), first_order);

    // A palette change redraws the whole page.
    page.palette[0] = 0xFF102030;
    display();
    const int32_t second = newest_frame();
    ASSERT_NE(second, first);
    EXPECT_EQ(pixel(presentation.display_frame[second], 100, 100), 0xFF102030u);
    EXPECT_EQ(pixel(presentation.display_frame[second], 0, 0), page.palette[1]);

    // So does a forced update, with nothing changed; it is consumed.
    display_requests.force_display_update.store(1);
    display();
    EXPECT_NE(newest_frame(), second);
    EXPECT_EQ(display_requests.force_display_update.load(), 0);
}

TEST_F(PageConversion, four_colour_page_uses_only_its_own_four_palette_entries) {
    screen_mode(1);
    img_struct& page = page0();
    std::memset(page.data, 3, 320 * 200);
    display();
    const int32_t first = newest_frame();
    EXPECT_EQ(pixel(presentation.display_frame[first], 160, 100), grey);

    // Entries beyond the page's four colours do not count as a change.
    page.palette[9] = 0xFF00FF00;
    display();
    EXPECT_EQ(newest_frame(), first);

    page.data[5] = 1;
    display();
    ASSERT_NE(newest_frame(), first);
    EXPECT_EQ(pixel(converted(), 5, 0), 0xFF00AAAAu);
}

TEST_F(PageConversion, leaves_the_pages_alone_while_a_rebuild_holds_the_lock) {
    screen.lock_display.store(1);
    display();
    EXPECT_EQ(screen.lock_display.load(), 2);
    EXPECT_EQ(newest_frame(), -1);
    for (const frame_slot& s : presentation.display_frame) {
        EXPECT_EQ(s.state.load(), FRAME_FREE);
    }

    screen.lock_display.store(0);
    presentation.screen_hide.store(1);
    display();
    EXPECT_EQ(newest_frame(), -1);
    EXPECT_EQ(screen.display_converter_running.load(), 0);
}

TEST_F(PageConversion, display_statement_converts_at_once_when_automatic_refresh_is_off) {
    EXPECT_EQ(func__autodisplay(), -1);
    frame.autodisplay.store(0);
    EXPECT_EQ(func__autodisplay(), 0);
    sub__display();
    EXPECT_GE(newest_frame(), 0);
    sub__autodisplay();
    EXPECT_EQ(frame.autodisplay.load(), 1);
}

TEST_F(PageConversion, full_screen_queries_report_the_pending_setting_first) {
    EXPECT_EQ(func__fullscreen(), 0);
    sub__fullscreen(3, 1);
    EXPECT_EQ(func__fullscreen(), 2);
    EXPECT_EQ(func__fullscreensmooth(), -1);
    display_requests.full_screen.store(2);
    display_requests.full_screen_set.store(-1);
    EXPECT_EQ(func__fullscreen(), 2);
}

TEST_F(PageConversion, converter_and_presenter_never_hold_the_same_slot) {
    // Each frame shows one colour over the whole page; a converter writing into a slot the
    // presenter holds would leave a frame of two colours.
    screen_mode(13);
    img_struct& page = page0();
    std::atomic<bool> done{false};
    std::atomic<int32_t> torn{0};
    std::atomic<int32_t> taken{0};
    std::thread presenter([&] {
        while (!done.load()) {
            bool newly = false;
            const int32_t slot = display_frame_take(&newly);
            if (slot < 0) {
                continue;
            }
            const frame_slot& s = presentation.display_frame[slot];
            if (s.state.load() != FRAME_SHOWN) {
                torn.fetch_add(1);
            }
            const size_t count = static_cast<size_t>(s.width) * s.height;
            const uint32_t first = s.pixels[0];
            for (int repeat = 0; repeat < 3; ++repeat) {
                for (size_t i = 0; i < count; i += 97) {
                    if (s.pixels[i] != first) {
                        torn.fetch_add(1);
                        break;
                    }
                }
            }
            taken.fetch_add(newly ? 1 : 0);
        }
    });
    for (int32_t run = 0; run < 600; ++run) {
        // The page changes only between conversions, as after a finished statement.
        std::memset(page.data, 1 + run % 200, 320 * 200);
        display();
    }
    done.store(true);
    presenter.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(taken.load(), 0);
    int32_t shown = 0;
    for (const frame_slot& s : presentation.display_frame) {
        EXPECT_NE(s.state.load(), FRAME_WRITING);
        shown += s.state.load() == FRAME_SHOWN ? 1 : 0;
    }
    EXPECT_LE(shown, 1);
}
