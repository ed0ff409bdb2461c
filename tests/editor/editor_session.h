// The editor's body run on the headless frame in a temporary directory that holds the sample
// data, with a script of key presses played beside it on a thread of its own, and checks of what
// its pages show.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor.h"
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/level_files.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace editor_test {

using namespace std::chrono_literals;

using test_support::wait_for;
using test_support::write_samples;

// Whether the keyboard buffer in emulated memory is empty.
inline bool key_buffer_empty() {
    const uint8_t* c = memory.cmem;
    return c[keybuf_head_address] == c[keybuf_tail_address];
}

// Waits until the editor has dealt with every key typed and waits for the next one.
inline bool settle() {
    return wait_for([] { return key_buffer_empty() && frame.program_waiting_for_key.load(); });
}

inline void type(int32_t character) {
    key_sink_character(character, 1, 0);
    key_sink_character(character, 0, 0);
}
inline void type(const std::string& text) {
    for (const char c : text) {
        type(static_cast<uint8_t>(c));
    }
}
inline void press_special(int32_t key) {
    key_sink_special(key, 1);
    key_sink_special(key, 0);
}

// The characters of `count` cells of row `row` from column `column` of a text page.
inline std::string text_cells(int32_t row, int32_t column, int32_t count) {
    const img_struct& page = *screen.display_page;
    std::string text;
    for (int32_t c = column; c < column + count; ++c) {
        text += static_cast<char>(page.data[2 * ((row - 1) * page.width + c - 1)]);
    }
    return text;
}
inline uint8_t text_attribute(int32_t row, int32_t column) {
    const img_struct& page = *screen.display_page;
    return page.data[2 * ((row - 1) * page.width + column - 1) + 1];
}

// Cells of level `l` (columns 1..16, rows 1..12) whose pixels on the graphics page differ from
// the level as drawn from the files; the cursor's cell is left out.
inline int32_t cells_unlike_the_level(const bytes& level_file, const bytes& sheet, int32_t l,
                                      bool sixteen_colours, int32_t cursor_x, int32_t cursor_y) {
    const img_struct& page = *screen.display_page;
    int32_t wrong = 0;
    for (int32_t x = 1; x <= 16; ++x) {
        for (int32_t y = 1; y <= 12; ++y) {
            if (x == cursor_x && y == cursor_y) {
                continue;
            }
            bool same = true;
            for (int32_t py = 0; py < 16 && same; ++py) {
                for (int32_t px = 0; px < 16 && same; ++px) {
                    same = page.data[(16 * y - 16 + py) * page.width + 16 * x - 16 + px] ==
                           cell_pixel(level_file, sheet, l, x, y, px, py, sixteen_colours);
                }
            }
            wrong += same ? 0 : 1;
        }
    }
    return wrong;
}

// Whether text cell (row, column) of the graphics page shows `c` in a non-zero colour on 0.
inline bool shows_glyph(int32_t row, int32_t column, uint8_t c) {
    const img_struct& page = *screen.display_page;
    const uint8_t* glyph = font_glyph(8, c);
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t p = 0; p < 8; ++p) {
            const uint8_t pixel =
                page.data[((row - 1) * 8 + r) * page.width + (column - 1) * 8 + p];
            if ((glyph[r * 8 + p] != 0) != (pixel != 0)) {
                return false;
            }
        }
    }
    return true;
}

inline bool shows_text(int32_t row, int32_t column, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (!shows_glyph(row, column + static_cast<int32_t>(i), static_cast<uint8_t>(text[i]))) {
            return false;
        }
    }
    return true;
}

// A session: a fresh runtime, the sample data in a directory of its own as the current
// directory, and error boxes answered with Yes.
class EditorSession : public EditorTest {
   protected:
    void SetUp() override {
        EditorTest::SetUp();
        frame_private.program_path = "/games/KOREL.EXE";
        scratch_ = std::make_unique<test_support::scratch_directory>("korel-editor");
        ASSERT_TRUE(scratch_->made());
        directory_ = scratch_->path();
        previous_directory_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_);
        ASSERT_TRUE(write_samples(directory_)) << "the sample-data tool (make-samples) is missing";
    }
    void TearDown() override {
        std::filesystem::current_path(previous_directory_);
        scratch_.reset();
        EditorTest::TearDown();
    }

   public:
    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path file(const char* name) const { return directory_ / name; }

   protected:
    // A fresh runtime in the same directory, as for a second start of the editor.
    static void restart_runtime() {
        runtime_init();
        frame_private.program_path = "/games/KOREL.EXE";
        boxes.host.clear();
    }

    // Runs VXMAIN until the frame ends, `script` playing on a thread beside it. A script that
    // returns without ending the editor has it closed as the window's close button would.
    int32_t run(const std::function<void()>& script) {
        std::thread player([&] {
            script();
            frame_request_exit(1);
        });
        const int32_t code = frame_run_headless(VXMAIN, boxes.host);
        player.join();
        return code;
    }

    // Types the mode and Enter at the start screen and waits until the level is shown.
    static bool choose_mode(const std::string& mode) {
        if (!wait_for(
                [] { return screen.display_page->text && text_cells(14, 15, 5) == "Bitte"; })) {
            return false;
        }
        type(mode);
        type(13);
        return wait_for([] { return !screen.display_page->text; }) && settle();
    }

   private:
    std::unique_ptr<test_support::scratch_directory> scratch_;
    std::filesystem::path directory_;
    std::filesystem::path previous_directory_;
};

}  // namespace editor_test
