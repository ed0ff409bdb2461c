// The real editor under a private X server, driven with real key events: its start screen in the
// window, edits across two levels saved with F3 and F8 to leave, the dialog program's error box
// for a missing tile sheet answered with keys, and the close button leaving the levels unsaved.
#include "tests/window/editor_window.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
// x_session.h (through editor_window.h) comes after gtest.h.

namespace {

using namespace std::chrono_literals;
using editor_test::bytes;
using editor_test::read_file;
using window_test::EditorWindow;

}  // namespace

TEST_F(EditorWindow, start_screen_shows_the_frame_the_title_and_the_prompt_in_its_window) {
    start();
    EXPECT_TRUE(
        shows(640, 400, [](const std::vector<uint32_t>& p) { return start_screen_shown(p); }));
    EXPECT_EQ(editor_->current_directory(), std::filesystem::canonical(directory_).string());
}

TEST_F(EditorWindow, edits_on_two_levels_saved_with_f3_are_exactly_what_the_file_holds_after_f8) {
    const bytes before = read_file(file("Korel.lev"));
    start();
    ASSERT_TRUE(choose_mode_7());
    // Level 1: A at (2, 2), B at (3, 2); level 2: C at (2, 2), then the eraser at (2, 3).
    for (const KeySym key : {XK_a, XK_6, XK_b, XK_F1, XK_c, XK_2, XK_space}) {
        tap(key);
    }
    bytes expected = before;
    editor_test::set_level_value(expected, 1, 2, 2, 1);
    editor_test::set_level_value(expected, 1, 3, 2, 2);
    editor_test::set_level_value(expected, 2, 2, 2, 3);
    editor_test::set_level_value(expected, 2, 2, 3, 13);
    const bytes sheet = read_file(file("Korel.e16"));
    // Level 2 with its edits, the cursor back on (2, 3).
    EXPECT_TRUE(shows(1280, 800, [&](const std::vector<uint32_t>& p) {
        return level_shown(p, expected, sheet, 2, 2, 3);
    }));
    tap(XK_F3);
    EXPECT_TRUE(
        x_session::wait_until([&] { return read_file(file("Korel.lev")) == expected; }, 10s));

    tap(XK_F8);
    // F8 leaves through the END prompt, which any key answers.
    EXPECT_EQ(tap_until_exit(XK_space), 0);
    EXPECT_TRUE(read_file(file("Korel.lev")) == expected);
}

TEST_F(EditorWindow, error_box_for_a_missing_tile_sheet_ends_on_no_and_goes_on_on_yes) {
    struct answer_case {
        const char* name;
        KeySym answer;
        bool goes_on;
    };
    for (const answer_case& c : {answer_case{"No (Escape)", XK_Escape, false},
                                 answer_case{"Yes (Return)", XK_Return, true}}) {
        SCOPED_TRACE(c.name);
        if (editor_ != nullptr) {
            TearDown();
            SetUp();
        }
        std::filesystem::remove(file("Korel.e16"));
        start();
        ASSERT_TRUE(
            shows(640, 400, [](const std::vector<uint32_t>& p) { return start_screen_shown(p); }));
        tap(XK_7);
        tap(XK_Return);
        ASSERT_TRUE(answer_box(53, c.answer));
        if (c.goes_on) {
            // The editor loaded the levels and draws them with the empty tile slots: PUT refuses
            // each block with error 5, which this time is answered No.
            ASSERT_TRUE(answer_box(5, XK_Escape));
        }
        EXPECT_EQ(editor_->wait_for_exit(5s), 0);
    }
}

TEST_F(EditorWindow, close_button_ends_the_editor_without_saving) {
    const bytes before = read_file(file("Korel.lev"));
    start();
    ASSERT_TRUE(choose_mode_7());
    bytes edited = before;
    editor_test::set_level_value(edited, 1, 3, 2, 1);
    const bytes sheet = read_file(file("Korel.e16"));
    tap(XK_6);
    tap(XK_a);
    tap(XK_6);
    ASSERT_TRUE(shows(1280, 800, [&](const std::vector<uint32_t>& p) {
        return level_shown(p, edited, sheet, 1, 4, 2);
    }));

    x_session::send_close_request(x(), window_);

    EXPECT_EQ(editor_->wait_for_exit(5s), 0);
    EXPECT_TRUE(read_file(file("Korel.lev")) == before);
}
