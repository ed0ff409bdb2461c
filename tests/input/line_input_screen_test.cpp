// What INPUT does to the page and the frame: a character taken back shows the page as it was
// under it, the line's end in the last column, the block cursor of a graphics page, everything
// put back at the end, and a stop request that ends the wait and the program.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/base/wake_signal.h"
#include "tests/input/line_input_support.h"
#include "tests/support/wait_for.h"

using LineInputScreen = RuntimeTest;

namespace {

using namespace std::chrono_literals;

int32_t live_surfaces() {
    int32_t count = 0;
    for (const img_struct& s : screen.img) {
        count += s.valid;
    }
    return count;
}

using test_support::wait_for;

// The pixels of one 8x8 cell of a graphics page, row by row.
std::string cell_pixels(const img_struct* page, int32_t row, int32_t column) {
    std::string pixels;
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            pixels.push_back(static_cast<char>(page->data[size_t((row - 1) * 8 + y) * page->width +
                                                          size_t((column - 1) * 8 + x)]));
        }
    }
    return pixels;
}

// The targets of a direct call of vxs_input, as the statement code fills them.
void set_targets(std::initializer_list<input_target> targets) {
    line_input.vxs_input_variabletypes.assign(1, 0);
    line_input.vxs_input_variableoffsets.assign(1, nullptr);
    for (const input_target& t : targets) {
        line_input.vxs_input_variabletypes.push_back(t.type);
        line_input.vxs_input_variableoffsets.push_back(t.address);
    }
}

}  // namespace

TEST_F(LineInputScreen, character_taken_back_shows_what_the_page_showed_under_it) {
    vxg_sub_locate(5, 1, 0, 0, 0, 3);
    vxs_print(vxs_new_txt("XXXXXXXX"), 0);
    vxg_sub_locate(5, 1, 0, 0, 0, 3);
    vxs* A = vxs_new(0, 0);
    const key_feeder feeder(keys_of("ab\bc\r"));
    input_statement(vxs_new_txt(""), 0, {A});

    EXPECT_EQ(vxs_to_std(A), "ac");
    EXPECT_EQ(row_text(screen.display_page, 5, 1, 80), "acXXXXXX");
}

TEST_F(LineInputScreen, refused_character_after_the_last_column_keeps_the_line_end_due) {
    int32_t N = 0;
    vxg_sub_locate(5, 79, 0, 0, 0, 3);
    const key_feeder feeder(keys_of("12a3\r"));
    input_statement(vxs_new_txt(""), 0, {&N});

    EXPECT_EQ(N, 123);
    EXPECT_EQ(row_text(screen.display_page, 5, 79, 2), "12");
    EXPECT_EQ(row_text(screen.display_page, 6, 1, 80), "3");
}

TEST_F(LineInputScreen, end_of_input_puts_back_the_cursor_the_source_the_display_and_the_copies) {
    const int32_t image = func__newimage(8, 8, 13, 1);
    sub__source(image);
    frame.autodisplay.store(0);
    screen.display_page->cursor_show = 0;
    const int32_t surfaces = live_surfaces();

    std::atomic<bool> cursor_shown_while_typing{false};
    std::atomic<bool> automatic_display_while_typing{false};
    std::thread display_side([&] {
        // While the line is typed the display runs by itself and shows the cursor; at the end
        // the input asks for one frame (-1), which the display side answers with 0.
        ASSERT_TRUE(wait_for([] { return screen.display_page->cursor_show == 1; }));
        automatic_display_while_typing = frame.autodisplay.load() == 1;
        cursor_shown_while_typing = true;
        type_key(ch('4'));
        type_key(ch('\r'));
        ASSERT_TRUE(wait_for([] { return frame.autodisplay.load() == -1; }));
        frame.autodisplay.store(0);
    });
    float S = 0.0f;
    input_statement(vxs_new_txt(""), 0, {&S});
    display_side.join();

    EXPECT_EQ(S, 4.0f);
    EXPECT_TRUE(cursor_shown_while_typing);
    EXPECT_TRUE(automatic_display_while_typing);
    EXPECT_EQ(screen.display_page->cursor_show, 0);
    EXPECT_EQ(frame.autodisplay.load(), 0);
    EXPECT_EQ(func__source(), image);
    EXPECT_EQ(func__dest(), -screen.display_page_index);
    EXPECT_EQ(live_surfaces(), surfaces);
}

TEST_F(LineInputScreen, graphics_page_inverts_the_cell_at_the_cursor_while_waiting) {
    vxg_screen(7, 0, 0, 0, 0, 1);
    ASSERT_EQ(frame.new_error, 0);
    const img_struct* page = screen.display_page;
    vxg_sub_locate(3, 5, 0, 0, 0, 3);
    const std::string inverted(64, 15);
    const std::string blank(64, 0);

    std::atomic<bool> first_cell_inverted{false};
    std::atomic<bool> second_cell_inverted{false};
    std::thread typist([&] {
        first_cell_inverted = wait_for([&] { return cell_pixels(page, 3, 5) == inverted; });
        type_key(ch('7'));
        second_cell_inverted = wait_for([&] { return cell_pixels(page, 3, 6) == inverted; });
        type_key(ch('\r'));
    });
    float S = 0.0f;
    input_statement(vxs_new_txt(""), 0, {&S});
    typist.join();

    EXPECT_EQ(S, 7.0f);
    EXPECT_TRUE(first_cell_inverted);
    EXPECT_TRUE(second_cell_inverted);
    // The cursor is gone; the 7 stands as a glyph in colour 15 on 0.
    EXPECT_EQ(cell_pixels(page, 3, 6), blank);
    std::string seven;
    const uint8_t* glyph = font_glyph(page->font, '7');
    for (int32_t i = 0; i < 64; ++i) {
        seven.push_back(glyph[(i / 8) * 8 + i % 8] ? 15 : 0);
    }
    EXPECT_EQ(cell_pixels(page, 3, 5), seven);
}

TEST_F(LineInputScreen, stop_request_ends_the_wait_and_leaves_everything_as_it_is) {
    frame.autodisplay.store(0);
    const int32_t surfaces = live_surfaces();
    float S = 0.0f;
    set_targets({&S});
    std::thread program([] { vxs_input(1, 1); });
    type_key(ch('1'));
    type_key(ch('2'));
    ASSERT_TRUE(wait_for([&] { return S == 12.0f; }));
    frame.stop_program.store(1);
    program_wake.signal();  // as the shutdown gives the stop
    program.join();

    EXPECT_EQ(row_text(screen.display_page, 1, 1, 80), "12");
    EXPECT_EQ(func_pos(0), 3);  // no line end
    EXPECT_EQ(screen.display_page->cursor_show, 1);
    EXPECT_EQ(frame.autodisplay.load(), 1);
    EXPECT_EQ(live_surfaces(), surfaces + 2);
}

TEST_F(LineInputScreen, input_statement_ends_the_program_when_it_is_stopped_while_waiting) {
    static std::atomic<bool> ran_past_the_input{false};
    ran_past_the_input = false;
    std::thread closer([] {
        ASSERT_TRUE(wait_for([] { return screen.display_page->cursor_show == 1; }));
        frame_request_exit(1);  // the window's close button
    });
    const int code = frame_run_headless(
        [] {
            static float SCR = 0.0f;
            const statement_frame f;
            input_statement(vxs_new_txt(""), 0, {&SCR});
            f.end(23);
            ran_past_the_input = true;
            f.end(24);
        },
        no_window);
    closer.join();

    EXPECT_EQ(code, 0);
    EXPECT_FALSE(ran_past_the_input);
    EXPECT_EQ(frame_private.exit_ok.load(), 3);
}

TEST_F(LineInputScreen, input_without_targets_or_with_an_unknown_type_raises_error_5) {
    set_targets({});
    vxs_input(1, 1);
    EXPECT_EQ(frame.new_error, 5);

    runtime_init();
    float S = 0.0f;
    set_targets({input_target(input_type_float | 16, &S)});
    vxs_input(1, 1);
    EXPECT_EQ(frame.new_error, 5);
}
