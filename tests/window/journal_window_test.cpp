// No edit is lost however the editor ends: after edits on two levels the editor is left with
// F8, Backspace, the close button, Alt+F4 and Break, killed, and cut off from its display; each
// time the level tool's recover applies its journal to give exactly the edited levels. An F3 in
// between leaves only the edits after it in the journal.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/window/editor_window.h"

namespace {

using namespace std::chrono_literals;
using editor_test::bytes;
using editor_test::read_file;
using window_test::EditorWindow;

class JournalWindow : public EditorWindow {
   protected:
    // The level file with P where the edits go, so that each of them is a change; the edits the
    // test makes, as the level file holds them.
    void SetUp() override {
        EditorWindow::SetUp();
        start_levels = read_file(file("Korel.lev"));
        for (const auto& [level, column] : {std::pair{1, 2}, {1, 3}, {2, 2}}) {
            editor_test::set_level_value(start_levels, level, column, 2, 16);
        }
        editor_test::write_file(file("Korel.lev"), start_levels);
        edited = start_levels;
        editor_test::set_level_value(edited, 1, 2, 2, 1);
        editor_test::set_level_value(edited, 1, 3, 2, 2);
        editor_test::set_level_value(edited, 2, 2, 2, 3);
    }

    size_t journal_lines() const {
        const bytes journal = read_file(file("Korel.lev.unsaved"));
        return static_cast<size_t>(std::count(journal.begin(), journal.end(), '\n'));
    }

    // A on (2, 2) and B on (3, 2) of level 1, C on (2, 2) of level 2; true once the journal
    // holds them.
    bool edit() {
        for (const KeySym key : {XK_a, XK_6, XK_b, XK_F1, XK_c}) {
            tap(key);
        }
        return test_support::wait_for([&] { return journal_lines() == 4; }, 10s);
    }

    // The levels that `korel-levels recover` makes of Korel.lev and its journal.
    bytes recovered() const {
        const std::string command = std::string("cd '") + directory_.string() + "' && '" +
                                    KOREL_LEVELS_PATH +
                                    "' recover Korel.lev -o recovered.lev 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            return {};
        }
        return read_file(file("recovered.lev"));
    }

    bytes start_levels;
    bytes edited;
};

TEST_F(JournalWindow, every_way_of_ending_leaves_a_journal_that_recovers_the_edits) {
    struct ending {
        const char* name;
        std::function<void()> end;
        int exit_code;
    };
    const std::vector<ending> endings = {
        {"F8", [this] { tap(XK_F8); }, 0},
        {"Backspace", [this] { tap(XK_BackSpace); }, 0},
        {"close button", [this] { x_session::send_close_request(x(), window_); }, 0},
        {"Alt+F4", [this] { x_session::tap_key(x(), XK_F4, {XK_Alt_L}); }, 0},
        {"Break", [this] { x_session::tap_key(x(), XK_Pause, {XK_Control_L}); }, 0},
        {"killed", [this] { ::kill(editor().pid(), SIGKILL); }, 128 + SIGKILL},
    };
    for (const ending& e : endings) {
        SCOPED_TRACE(e.name);
        if (program_ != nullptr) {
            TearDown();
            SetUp();
        }
        start();
        ASSERT_TRUE(choose_mode_7());
        ASSERT_TRUE(edit());
        e.end();
        // F8 and Backspace leave through the END prompt, which any key answers.
        EXPECT_EQ(tap_until_exit(XK_space), e.exit_code);
        EXPECT_TRUE(read_file(file("Korel.lev")) == start_levels) << "nothing was saved";
        EXPECT_TRUE(recovered() == edited);
    }
}

TEST_F(JournalWindow, a_lost_display_leaves_the_journal_and_f3_ends_the_one_before_it) {
    start();
    ASSERT_TRUE(choose_mode_7());
    tap(XK_a);
    ASSERT_TRUE(test_support::wait_for([&] { return journal_lines() == 2; }, 10s));
    tap(XK_F3);
    bytes saved = start_levels;
    editor_test::set_level_value(saved, 1, 2, 2, 1);
    ASSERT_TRUE(test_support::wait_for([&] { return read_file(file("Korel.lev")) == saved; }, 10s));
    ASSERT_TRUE(test_support::wait_for(
        [&] { return !std::filesystem::exists(file("Korel.lev.unsaved")); }, 10s));
    for (const KeySym key : {XK_6, XK_b, XK_F1, XK_c}) {
        tap(key);
    }
    ASSERT_TRUE(test_support::wait_for([&] { return journal_lines() == 3; }, 10s))
        << "only the two edits after F3";

    server().end_now(SIGKILL);
    EXPECT_EQ(editor().wait_for_exit(5s), 1);
    EXPECT_TRUE(read_file(file("Korel.lev")) == saved);
    EXPECT_TRUE(recovered() == edited);
}

}  // namespace
