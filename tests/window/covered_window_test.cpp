// A window that nobody can see: two editors on one server without a window manager, the second
// window over the first, keys typed to the covered one; and a window unmapped. The editor sleeps
// while it cannot show what is new, and shows it once its window can be seen again.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/window/editor_window.h"
// x_session.h (through editor_window.h) comes after gtest.h.

namespace {

using namespace std::chrono_literals;

// The processor time the process has spent so far, every thread of it, user and system.
std::chrono::milliseconds processor_time_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command's name, which may hold spaces, in parentheses.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    uint64_t user = 0, system = 0;
    for (int32_t i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            user = std::stoull(field);
        } else if (i == 15) {
            system = std::stoull(field);
        }
    }
    return std::chrono::milliseconds((user + system) * 1000 / sysconf(_SC_CLK_TCK));
}

// The processor time the process spends over the next five seconds, once the work of the keys
// just typed is done (its processor time stood still for a tenth of a second, or three seconds
// went by: a process that spins never stands still).
std::chrono::milliseconds processor_time_over_5s(pid_t pid) {
    std::chrono::milliseconds last = processor_time_of(pid);
    test_support::wait_for(
        [&] {
            std::this_thread::sleep_for(100ms);
            const std::chrono::milliseconds now = processor_time_of(pid);
            return std::exchange(last, now) == now;
        },
        3s);
    const std::chrono::milliseconds before = processor_time_of(pid);
    std::this_thread::sleep_for(5s);
    return processor_time_of(pid) - before;
}

class CoveredWindow : public window_test::EditorWindow {};

}  // namespace

TEST_F(CoveredWindow, sleeps_while_covered_and_has_its_keys_when_raised) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(start_screen_up());
    const Window covered = window_;
    // The other editor's level, over the whole of the first one's window to come.
    x_session::launched_program other((directory_ / "korel-editor").string(), {},
                                      server().display_name(), "/");
    ASSERT_TRUE(other.started());
    window_ = x_session::find_window_where(
        x(),
        [&](Window w) { return w != covered && x_session::window_title(x(), w) == "Untitled"; },
        10s);
    ASSERT_NE(window_, None);
    x_session::move_window(x(), window_, 0, 0);
    x_session::focus_window(x(), window_);
    ASSERT_TRUE(choose_mode_7());
    window_ = covered;

    // The mode and a cursor move typed to the covered window: frames it cannot show.
    x_session::focus_window(x(), covered);
    tap(XK_7);
    tap(XK_Return);
    tap(XK_6);
    EXPECT_LE(processor_time_over_5s(editor().pid()).count(), 50) << "ms of 5000";

    // Raised, it shows level 1 with the cursor one cell to the right.
    XRaiseWindow(x(), covered);
    XSync(x(), False);
    const editor_test::bytes levels = editor_test::read_file(file("Korel.lev"));
    const editor_test::bytes sheet = editor_test::read_file(file("Korel.e16"));
    EXPECT_TRUE(shows(1280, 800, [&](const std::vector<uint32_t>& p) {
        return level_shown(p, levels, sheet, 1, 3, 2);
    }));
}

// Unmapped (as a window manager hides a window), the editor at its mode prompt still has the
// cursor's blink to show; it sleeps, and once mapped again shows what is new at once.
TEST_F(CoveredWindow, sleeps_while_unmapped_and_shows_new_frames_once_mapped) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(start_screen_up());
    XUnmapWindow(x(), window_);
    XSync(x(), False);
    EXPECT_LE(processor_time_over_5s(editor().pid()).count(), 50) << "ms of 5000";

    XMapWindow(x(), window_);
    XSync(x(), False);
    x_session::focus_window(x(), window_);
    EXPECT_TRUE(choose_mode_7());
}
