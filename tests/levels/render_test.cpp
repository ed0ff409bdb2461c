// render: the level exactly as the editor's window shows it (the converter's frame of an editor
// run), in both modes; the contact sheet and scaling; levels the editor cannot draw are refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/base/wake_signal.h"
#include "tests/editor/editor_session.h"
#include "tests/levels/levels_support.h"

namespace {

using namespace editor_test;
using levels_test::read_png;
using levels_test::run_tool;
using levels_test::tool_run;

// The next frame the converter builds of the visible page, taken as the window would take it.
std::vector<uint32_t> converted_frame() {
    const uint64_t before = display_frame_last_published();
    display_requests.force_display_update.store(1);
    main_loop_wake.signal();  // as the full-screen key does: the main loop may sleep in a key wait
    if (!wait_for([&] { return display_frame_last_published() > before; })) {
        return {};
    }
    bool newly_shown = false;
    const int32_t slot = display_frame_take(&newly_shown);
    if (slot < 0 || display_frame_shown(slot).width != 320) {
        return {};
    }
    const display_frame_view taken = display_frame_shown(slot);
    return std::vector<uint32_t>(taken.pixels, taken.pixels + 320 * 200);
}

// Pixels of the grid (256 x 192) where a picture and a 320-wide frame differ, leaving out the
// cursor's cell (2, 2).
int32_t grid_pixels_unlike(const levels_test::png_picture& picture,
                           const std::vector<uint32_t>& frame) {
    int32_t unlike = 0;
    for (int32_t y = 0; y < 192; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            const bool cursor_cell = x >= 16 && x < 32 && y >= 16 && y < 32;
            if (!cursor_cell && picture.pixels[y * 256 + x] != (frame[y * 320 + x] | 0xFF000000u)) {
                ++unlike;
            }
        }
    }
    return unlike;
}

class RenderMatchesEditor : public EditorSession {};

TEST_F(RenderMatchesEditor, render_equals_the_editors_window_image_in_both_modes) {
    struct mode_case {
        const char* typed;
        const char* sheet;
    };
    for (const mode_case& m : {mode_case{"1", "Korel.c04"}, mode_case{"7", "Korel.e16"}}) {
        SCOPED_TRACE(m.sheet);
        TearDown();
        SetUp();
        // Level 1 after start-up, and level 5 after four presses of F1.
        std::vector<uint32_t> level1, level5;
        run([&] {
            ASSERT_TRUE(choose_mode(m.typed));
            level1 = converted_frame();
            for (int32_t i = 0; i < 4; ++i) {
                ASSERT_TRUE(wait_for(key_buffer_empty));
                press_special(special_key::f1);
            }
            ASSERT_TRUE(settle());
            level5 = converted_frame();
        });
        ASSERT_EQ(level1.size(), 320u * 200u);
        ASSERT_EQ(level5.size(), 320u * 200u);
        const std::filesystem::path dir = file("Korel.lev").parent_path();
        for (const auto& [level, frame] : {std::pair{1, &level1}, std::pair{5, &level5}}) {
            const tool_run r = run_tool(dir, {"render", "Korel.lev", m.sheet, "--level",
                                              std::to_string(level), "-o", "level.png"});
            ASSERT_EQ(r.status, 0) << r.err;
            const levels_test::png_picture picture = read_png(dir / "level.png");
            ASSERT_EQ(picture.width, 256);
            ASSERT_EQ(picture.height, 192);
            EXPECT_EQ(grid_pixels_unlike(picture, *frame), 0) << "level " << level;
        }
    }
}

class Render : public levels_test::SampleFiles {};

TEST_F(Render, the_sheet_and_the_scaled_picture_hold_the_same_pixels_as_one_level) {
    ASSERT_EQ(tool({"render", "Korel.lev", "Korel.e16", "--level", "60", "-o", "one.png"}).status,
              0);
    ASSERT_EQ(tool({"render", "Korel.lev", "Korel.e16", "--level", "60", "--scale", "3", "-o",
                    "three.png"})
                  .status,
              0);
    ASSERT_EQ(tool({"render", "Korel.lev", "Korel.e16", "--all", "-o", "all.png"}).status, 0);
    const auto one = read_png(at("one.png"));
    const auto three = read_png(at("three.png"));
    const auto all = read_png(at("all.png"));
    ASSERT_EQ(three.width, 768);
    ASSERT_EQ(three.height, 576);
    // Ten levels to a row, each a 12-pixel label strip and the grid, 8 pixels apart.
    ASSERT_EQ(all.width, 8 + 10 * 264);
    ASSERT_EQ(all.height, 8 + 6 * 212);
    const int32_t left = 8 + 9 * 264, top = 8 + 5 * 212 + 12;  // level 60, the last one
    int32_t unlike_scaled = 0, unlike_sheet = 0;
    for (int32_t y = 0; y < 192; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            const uint32_t p = one.pixels[y * 256 + x];
            unlike_scaled += three.pixels[(3 * y + 2) * 768 + 3 * x + 1] != p;
            unlike_sheet += all.pixels[(top + y) * all.width + left + x] != p;
        }
    }
    EXPECT_EQ(unlike_scaled, 0);
    EXPECT_EQ(unlike_sheet, 0);
}

TEST_F(Render, refuses_a_level_the_editor_cannot_draw_and_writes_nothing) {
    bytes lev = levels_test::read_bytes(at("Korel.lev"));
    levels_test::set_value(lev, 2, 4, 6, 64);
    levels_test::write_bytes(at("bad.lev"), lev);
    bytes tiles = levels_test::read_bytes(at("Korel.c04"));
    tiles[7 + 132 * 1] = 0;  // slot 1 (tile A) gets the width field 0
    levels_test::write_bytes(at("bad.c04"), tiles);

    struct refusal {
        std::vector<std::string> args;
        std::string err;
    };
    for (const refusal& c : {
             refusal{{"render", "bad.lev", "Korel.e16", "--level", "2", "-o", "x.png"},
                     "korel-levels: level 2, column 4, row 6: value 64 cannot be drawn (0..63)\n"
                     "korel-levels: nothing written: the editor cannot draw this (see "
                     "'korel-levels check')\n"},
             refusal{{"render", "missing.lev", "Korel.e16", "-o", "x.png"},
                     "korel-levels: missing.lev: cannot open: No such file or directory\n"},
         }) {
        SCOPED_TRACE(c.args[1]);
        const tool_run r = tool(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(at("x.png")));
    }
    // Level 2 alone is refused; the others draw.
    EXPECT_EQ(tool({"render", "bad.lev", "Korel.e16", "--level", "3", "-o", "y.png"}).status, 0);
    // A tile slot that is no 16 x 16 block is refused where a level uses it: one line for the
    // image, however many cells of however many levels use it.
    for (const char* which : {"--level=1", "--all"}) {
        SCOPED_TRACE(which);
        const tool_run r = tool({"render", "Korel.lev", "bad.c04", which, "-o", "x.png"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.substr(0, r.err.find(" (used in ")),
                  "korel-levels: image 1 does not fit mode 1: it holds an image of 0 x 16, not 16 "
                  "x 16");
        EXPECT_NE(r.err.find("cells, first at level 1, column 1, row 1)\n"), std::string::npos);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        EXPECT_FALSE(std::filesystem::exists(at("x.png")));
    }
}

}  // namespace
