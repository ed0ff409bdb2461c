// What the window tests of the real editor share: a copy of the editor beside the sample data in
// a directory of its own, started on the test's 1280x800 server, and the checks of what its window
// shows (the start screen, a level at four times) and of its error boxes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "tests/editor/level_files.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/window_test.h"

namespace window_test {

using namespace std::chrono_literals;
using editor_test::bytes;
using editor_test::read_file;
using x_session::launched_program;

inline const std::filesystem::path editor_build = KOREL_EDITOR_PATH;

// A copy of the editor with the sample data in a directory of its own, started from another
// current directory (it changes to its own).
class EditorWindow : public x_session::WindowTest {
   protected:
    void SetUp() override {
        runtime_init();  // the colour tables and fonts the expected pixels come from
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        scratch_ = std::make_unique<test_support::scratch_directory>("korel-window");
        ASSERT_TRUE(scratch_->made());
        directory_ = scratch_->path();
        std::filesystem::copy_file(editor_build, directory_ / "korel-editor");
        ASSERT_TRUE(test_support::write_samples(directory_)) << "the sample-data tool is missing";
    }
    void TearDown() override {
        WindowTest::TearDown();
        scratch_.reset();
    }

    std::filesystem::path file(const char* name) const { return directory_ / name; }
    launched_program& editor() const { return program(); }

    // Starts the editor (its standard error into `error_file` when given) and waits for its
    // window, moved onto the screen and given the focus.
    void start(const std::string& error_file = "") {
        start_program({.path = (directory_ / "korel-editor").string(),
                       .directory = "/",
                       .error_file = error_file});
    }

    // Whether the window comes to show the start screen.
    bool start_screen_up() {
        return shows(640, 400,
                     [](const std::vector<uint32_t>& p) { return start_screen_shown(p); });
    }

    // Types the mode and Enter and waits until level 1 fills the screen at four times.
    bool choose_mode_7() {
        if (!start_screen_up()) {
            return false;
        }
        tap(XK_7);
        tap(XK_Return);
        const bytes levels = read_file(file("Korel.lev"));
        const bytes sheet = read_file(file("Korel.e16"));
        return shows(1280, 800, [&](const std::vector<uint32_t>& p) {
            return level_shown(p, levels, sheet, 1, 2, 2);
        });
    }

    // Starts the editor without its 16-colour tile sheet (its standard error into `error_file`
    // when given) and types mode 7 at the start screen: the load of the sheet is about to fail
    // with "File not found" (53).
    bool choose_mode_7_without_its_tile_sheet(const std::string& error_file = "") {
        std::filesystem::remove(file("Korel.e16"));
        start(error_file);
        if (HasFatalFailure() || !start_screen_up()) {
            return false;
        }
        tap(XK_7);
        tap(XK_Return);
        return true;
    }

    // Taps `key` every half second until the editor has ended; its exit code.
    std::optional<int> tap_until_exit(KeySym key) {
        for (int32_t i = 0; i < 20; ++i) {
            if (const std::optional<int> code = editor().wait_for_exit(500ms)) {
                return code;
            }
            tap(key);
        }
        return editor().wait_for_exit(0ms);
    }

    // The error box titled "Unhandled Error #<code> ...", once it is up (None after 20 s).
    Window error_box(int32_t code) const {
        return x_session::find_window_titled(x(), "Unhandled Error #" + std::to_string(code), 20s);
    }

    // Answers the error box titled "Unhandled Error #<code> ..." with `key`, until the box has
    // gone.
    bool answer_box(int32_t code, KeySym key) {
        const Window box = error_box(code);
        return box != None && answer(box, key, [&] { return !x_session::window_exists(x(), box); });
    }

    // The 80x25 start screen in the 640x400 window: every cell drawn with the 8x16 font, grey on
    // black, except the cell after the prompt where the input cursor blinks.
    static bool start_screen_shown(const std::vector<uint32_t>& pixels) {
        std::vector<std::string> rows(25, std::string(80, ' '));
        rows[0] = "\xC9" + std::string(78, '\xCD') + "\xBB";
        for (int32_t r = 1; r < 24; ++r) {
            rows[r].front() = rows[r].back() = '\xBA';
        }
        rows[24] = "\xC8" + std::string(78, '\xCD') + "\xBC";
        const auto put = [&](int32_t row, int32_t column, const std::string& text) {
            rows[row - 1].replace(column - 1, text.size(), text);
        };
        put(6, 30, "  K O R E L ");
        put(9, 30, " Leveleditor ");
        put(14, 15, "Bitte Grafikmodus w\x84hlen: ");
        put(16, 20, " 1 - CGA (Color Graphic Adapter)");
        put(17, 20, " 7 - EGA (Enhanced Graphic Adapter)");
        const uint32_t grey = screen.palette_256[7] & 0xFFFFFF;
        const uint32_t black = screen.palette_256[0] & 0xFFFFFF;
        for (int32_t row = 0; row < 25; ++row) {
            for (int32_t column = 0; column < 80; ++column) {
                if (row == 13 && column == 40) {
                    continue;
                }
                const uint8_t* glyph = font_glyph(16, static_cast<uint8_t>(rows[row][column]));
                for (int32_t y = 0; y < 16; ++y) {
                    for (int32_t p = 0; p < 8; ++p) {
                        const uint32_t shown =
                            pixels[static_cast<size_t>(row * 16 + y) * 640 + column * 8 + p];
                        if (shown != (glyph[y * 8 + p] != 0 ? grey : black)) {
                            return false;
                        }
                    }
                }
            }
        }
        return true;
    }

    // Level l of `levels` on the 320x200 page at exactly four times: every grid cell but the
    // cursor's shows its tile from the 16-colour sheet, and the legend's "Level:" stands in row 17.
    static bool level_shown(const std::vector<uint32_t>& pixels, const bytes& levels,
                            const bytes& sheet, int32_t l, int32_t cursor_x, int32_t cursor_y) {
        const auto page_pixel = [&](int32_t px, int32_t py) {
            return pixels[static_cast<size_t>(py * 4 + 1) * 1280 + px * 4 + 1];
        };
        for (int32_t cx = 1; cx <= 16; ++cx) {
            for (int32_t cy = 1; cy <= 12; ++cy) {
                if (cx == cursor_x && cy == cursor_y) {
                    continue;
                }
                for (int32_t py = 0; py < 16; ++py) {
                    for (int32_t px = 0; px < 16; ++px) {
                        const uint8_t colour =
                            editor_test::cell_pixel(levels, sheet, l, cx, cy, px, py, true);
                        if (page_pixel(16 * cx - 16 + px, 16 * cy - 16 + py) !=
                            (screen.palette_256[colour] & 0xFFFFFF)) {
                            return false;
                        }
                    }
                }
            }
        }
        const std::string legend = " Level: ";
        for (size_t i = 0; i < legend.size(); ++i) {
            const uint8_t* glyph = font_glyph(8, static_cast<uint8_t>(legend[i]));
            for (int32_t y = 0; y < 8; ++y) {
                for (int32_t p = 0; p < 8; ++p) {
                    const bool lit =
                        page_pixel(256 + 8 * static_cast<int32_t>(i) + p, 128 + y) != 0;
                    if (lit != (glyph[y * 8 + p] != 0)) {
                        return false;
                    }
                }
            }
        }
        return true;
    }

    std::unique_ptr<test_support::scratch_directory> scratch_;
    std::filesystem::path directory_;
};

}  // namespace window_test
