// The real editor and the level tool on one level file: the tool writes level 7 while the editor
// has the file open, the editor edits level 3 and saves with F3. The file holds both, and the
// editor's window shows level 7 as the tool wrote it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/wait_for.h"
#include "tests/window/editor_window.h"

namespace {

using editor_test::bytes;
using editor_test::level_value;
using editor_test::read_file;
using editor_test::set_level_value;
using editor_test::write_file;
using window_test::EditorWindow;

const std::filesystem::path levels_tool = window_test::editor_build.parent_path() / "korel-levels";

}  // namespace

TEST_F(EditorWindow, f3_adds_the_editors_edit_to_the_level_the_tool_wrote_and_shows_it) {
    const bytes before = read_file(file("Korel.lev"));
    bytes outside = before;
    for (int32_t x = 2; x <= 12; ++x) {
        for (int32_t y = 2; y <= 6; ++y) {
            set_level_value(outside, 7, x, y, level_value(before, 7, x, y) == 14 ? 15 : 14);
        }
    }
    write_file(file("outside.lev"), outside);
    start();
    ASSERT_TRUE(choose_mode_7());
    const std::string tool = "'" + levels_tool.string() + "'";
    const std::string commands = "cd '" + directory_.string() + "' && " + tool +
                                 " dump outside.lev > outside.txt && " + tool +
                                 " load outside.txt -o Korel.lev 2>/dev/null";
    ASSERT_EQ(std::system(commands.c_str()), 0);
    const bool a = level_value(before, 3, 2, 2) != 1;
    for (const KeySym key : {XK_F1, XK_F1, a ? XK_a : XK_b, XK_F3}) {
        tap(key);
    }
    bytes expected = outside;
    set_level_value(expected, 3, 2, 2, a ? 1 : 2);
    EXPECT_TRUE(test_support::wait_for([&] { return read_file(file("Korel.lev")) == expected; },
                                       std::chrono::seconds(10)));
    for (int32_t i = 0; i < 4; ++i) {
        tap(XK_F1);
    }
    const bytes sheet = read_file(file("Korel.e16"));
    EXPECT_TRUE(shows(1280, 800, [&](const std::vector<uint32_t>& p) {
        return level_shown(p, expected, sheet, 7, 2, 2);
    }));
    EXPECT_FALSE(std::filesystem::exists(file("Korel.lev.changed")));
}
