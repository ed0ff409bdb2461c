// A tile drawn in a paint program and brought back with korel-levels import-tiles: the real
// editor, started on the new sheet, draws the new tile wherever the level uses it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/window/editor_window.h"

namespace {

using editor_test::bytes;
using editor_test::read_file;
using window_test::EditorWindow;

const std::filesystem::path levels_tool = window_test::editor_build.parent_path() / "korel-levels";
const char* const imagemagick = "/usr/bin/convert";

}  // namespace

TEST_F(EditorWindow, a_tile_changed_in_a_picture_and_imported_is_drawn_where_the_level_uses_it) {
    if (!std::filesystem::exists(imagemagick)) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    // Tile A (slot 1, at 16..31 of the sheet's first row) becomes a yellow square with a blue
    // middle, and the sheet goes back into Korel.e16.
    const std::string d = "'" + directory_.string() + "'";
    const std::string commands =
        "cd " + d + " && '" + levels_tool.string() + "' export-tiles Korel.e16 -o sheet.png && " +
        imagemagick +
        " sheet.png -fill '#FFFF55' -draw 'rectangle 16,0 31,15' -fill '#0000AA' -draw "
        "'rectangle 20,4 27,11' PNG24:changed.png && '" +
        levels_tool.string() + "' import-tiles changed.png -o Korel.e16 >/dev/null 2>&1";
    ASSERT_EQ(std::system(commands.c_str()), 0);
    const bytes sheet = read_file(file("Korel.e16"));
    const bytes levels = read_file(file("Korel.lev"));
    // The sample level 1 has a wall (tile A) at column 1, row 1.
    ASSERT_EQ(levels[7 + 2 * (1 + 61 * 1 + 1037 * 1)], 1);

    start();
    ASSERT_TRUE(choose_mode_7());
    // Every cell as the new sheet draws it (choose_mode_7 compares the whole grid), and the
    // wall at column 1, row 1 in the new colours at four times: its corner yellow, its middle
    // blue.
    const std::vector<uint32_t> p = x_session::read_pixels(x(), window_);
    ASSERT_EQ(p.size(), 1280u * 800u);
    EXPECT_EQ(p[1 * 1280 + 1] & 0xFFFFFF, 0xFFFF55u);
    EXPECT_EQ(p[(8 * 4 + 1) * 1280 + 8 * 4 + 1] & 0xFFFFFF, 0x0000AAu);
    EXPECT_TRUE(level_shown(p, levels, sheet, 1, 2, 2));
}
