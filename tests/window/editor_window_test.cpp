// The real editor under a private X server, driven with real key events: its start screen in the
// window, edits across two levels saved with F3 and F8 to leave, the dialog program's error box
// for a missing tile sheet answered with keys, the close button leaving the levels unsaved, a
// pipe in place of the level file, and an editor that cannot find its own directory.
#include "tests/window/editor_window.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using editor_test::bytes;
using editor_test::read_file;
using window_test::EditorWindow;

}  // namespace

TEST_F(EditorWindow, start_screen_shows_the_frame_the_title_and_the_prompt_in_its_window) {
    start();
    EXPECT_TRUE(start_screen_up());
    EXPECT_EQ(editor().current_directory(), std::filesystem::canonical(directory_).string());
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
        test_support::wait_for([&] { return read_file(file("Korel.lev")) == expected; }, 10s));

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
        if (program_ != nullptr) {
            TearDown();
            SetUp();
        }
        ASSERT_TRUE(choose_mode_7_without_its_tile_sheet());
        ASSERT_TRUE(answer_box(53, c.answer));
        if (c.goes_on) {
            // The editor loaded the levels and draws them with the empty tile slots: PUT refuses
            // each block with error 5, which this time is answered No.
            ASSERT_TRUE(answer_box(5, XK_Escape));
        }
        EXPECT_EQ(editor().wait_for_exit(5s), 0);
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

    EXPECT_EQ(editor().wait_for_exit(5s), 0);
    EXPECT_TRUE(read_file(file("Korel.lev")) == before);
}

TEST_F(EditorWindow, alt_let_go_while_shift_is_down_leaves_the_command_keys_working) {
    start();
    ASSERT_TRUE(choose_mode_7());
    x_session::press_key(x(), XK_Alt_L);
    x_session::press_key(x(), XK_Shift_L);
    x_session::release_key(x(), XK_Alt_L);  // the window system names it Meta here
    x_session::release_key(x(), XK_Shift_L);
    tap(XK_6);
    const bytes levels = read_file(file("Korel.lev"));
    const bytes sheet = read_file(file("Korel.e16"));
    EXPECT_TRUE(shows(1280, 800, [&](const std::vector<uint32_t>& p) {
        return level_shown(p, levels, sheet, 1, 3, 2);
    }));
}

// A copy of the editor whose own path is longer than the system lets /proc/self/exe tell,
// started by a relative path from its directory, where a level file lies: the editor cannot know
// its own directory, so it stops with a message and exit code 1 before it opens a window, and
// the level file stays as it was.
TEST_F(EditorWindow, an_editor_that_cannot_find_its_own_directory_stops_with_a_message) {
    // Directories of 200 characters each, 25 deep: a path of more than 5,000 bytes, made and
    // entered one step at a time since no single call takes it whole.
    const std::string step(200, 'd');
    int deep = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(deep, 0);
    for (int32_t i = 0; i < 25; ++i) {
        ASSERT_EQ(mkdirat(deep, step.c_str(), 0755), 0);
        const int next = openat(deep, step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(deep);
        ASSERT_GE(next, 0);
        deep = next;
    }
    const auto copy_in = [&](const std::filesystem::path& from, const char* name, mode_t mode) {
        const bytes content = read_file(from);
        const int out = openat(deep, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        const bool whole =
            out >= 0 && write(out, content.data(), content.size()) == ssize_t(content.size());
        close(out);
        return whole;
    };
    ASSERT_TRUE(copy_in(directory_ / "korel-editor", "korel-editor", 0755));
    ASSERT_TRUE(copy_in(file("Korel.lev"), "Korel.lev", 0644));
    const bytes levels = read_file(file("Korel.lev"));
    struct stat before = {};
    ASSERT_EQ(fstatat(deep, "Korel.lev", &before, 0), 0);

    int err_pipe[2] = {-1, -1};
    ASSERT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err_pipe[1], STDERR_FILENO);
        setenv("DISPLAY", server().display_name().c_str(), 1);
        if (fchdir(deep) == 0) {
            execl("./korel-editor", "./korel-editor", static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    close(err_pipe[1]);
    int status = 0;
    const bool ended =
        test_support::wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    std::string message;
    char chunk[512];
    for (ssize_t n; (n = read(err_pipe[0], chunk, sizeof chunk)) > 0;) {
        message.append(chunk, static_cast<size_t>(n));
    }
    close(err_pipe[0]);
    ASSERT_TRUE(ended) << "the editor went on without its own directory";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(message.find("cannot enter the directory that holds the program"), std::string::npos)
        << message;

    struct stat after = {};
    ASSERT_EQ(fstatat(deep, "Korel.lev", &after, 0), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    const int lev = openat(deep, "Korel.lev", O_RDONLY | O_CLOEXEC);
    bytes now(levels.size() + 1);
    const ssize_t n = read(lev, now.data(), now.size());
    close(lev);
    now.resize(n < 0 ? 0 : static_cast<size_t>(n));
    EXPECT_TRUE(now == levels);
    close(deep);
    // The deep tree is too long for a single call to remove: undo it a step at a time.
    ASSERT_EQ(chdir(directory_.c_str()), 0);
    for (int32_t i = 0; i < 25; ++i) {
        ASSERT_EQ(chdir(step.c_str()), 0);
    }
    unlink("korel-editor");
    unlink("Korel.lev");
    for (int32_t i = 0; i < 25; ++i) {
        ASSERT_EQ(chdir(".."), 0);
        ASSERT_EQ(rmdir(step.c_str()), 0);
    }
    ASSERT_EQ(chdir("/"), 0);
}

// A pipe in place of the level file: the load refuses it at once with "Bad file mode" instead of
// waiting for a writer, and after Yes the close button and Alt+F4 end the editor as usual.
TEST_F(EditorWindow, a_pipe_as_the_level_file_is_refused_and_the_editor_still_closes) {
    struct close_case {
        const char* name;
        bool close_button;
    };
    for (const close_case& c : {close_case{"close button", true}, close_case{"Alt+F4", false}}) {
        SCOPED_TRACE(c.name);
        if (program_ != nullptr) {
            TearDown();
            SetUp();
        }
        std::filesystem::remove(file("Korel.lev"));
        ASSERT_EQ(mkfifo(file("Korel.lev").c_str(), 0644), 0);
        start();
        ASSERT_TRUE(start_screen_up());
        tap(XK_7);
        tap(XK_Return);
        ASSERT_TRUE(answer_box(54, XK_Return));
        x_session::focus_window(x(), window_);
        if (c.close_button) {
            x_session::send_close_request(x(), window_);
        } else {
            x_session::tap_key(x(), XK_F4, {XK_Alt_L});
        }
        EXPECT_EQ(editor().wait_for_exit(5s), 0);
        struct stat st = {};
        ASSERT_EQ(lstat(file("Korel.lev").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

// The keys go where the keyboard focus is, wherever the pointer is: with the window at 320x200
// and the pointer off it, and with the pointer crossing in and out between keys, every key
// still does its work. F3 writes the file, F1 steps a level, Alt+a gives no tile, the arrows do
// nothing.
TEST_F(EditorWindow, keys_work_with_the_pointer_outside_the_window_and_crossing_it) {
    const bytes before = read_file(file("Korel.lev"));
    start();
    ASSERT_TRUE(choose_mode_7());
    // Full screen, stretched and smoothed, then windowed at the page's size.
    x_session::tap_key(x(), XK_Return, {XK_Alt_L});
    x_session::tap_key(x(), XK_Return, {XK_Alt_L});
    const bytes sheet = read_file(file("Korel.e16"));
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            const x_session::window_size size = x_session::size_of(x(), window_);
            return size.width == 320 && size.height == 200;
        },
        10s));
    x_session::move_pointer(x(), 1000, 700);
    tap(XK_b);
    tap(XK_F3);
    bytes expected = before;
    editor_test::set_level_value(expected, 1, 2, 2, 2);
    EXPECT_TRUE(
        test_support::wait_for([&] { return read_file(file("Korel.lev")) == expected; }, 10s))
        << "F3 with the pointer off the window";

    // The pointer crosses the window between the keys.
    const auto cross = [&] {
        x_session::move_pointer(x(), 100, 100);
        x_session::move_pointer(x(), 1000, 700);
    };
    for (const KeySym key : {XK_Right, XK_Down}) {
        cross();
        tap(key);
    }
    cross();
    x_session::tap_key(x(), XK_a, {XK_Alt_L});
    cross();
    tap(XK_F1);
    cross();
    tap(XK_c);
    cross();
    tap(XK_F3);
    editor_test::set_level_value(expected, 2, 2, 2, 3);
    EXPECT_TRUE(
        test_support::wait_for([&] { return read_file(file("Korel.lev")) == expected; }, 10s))
        << "F1, c and F3 with the pointer crossing the window";
}

// The editor ended by a signal while its error box is up (a terminal's Ctrl+C, a kill, the
// terminal closed): the box goes with it.
TEST_F(EditorWindow, a_signal_that_ends_the_editor_ends_its_error_box_too) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        if (program_ != nullptr) {
            TearDown();
            SetUp();
        }
        ASSERT_TRUE(choose_mode_7_without_its_tile_sheet());
        const Window box = error_box(53);
        ASSERT_NE(box, None);
        ::kill(editor().pid(), signal);
        EXPECT_EQ(editor().wait_for_exit(5s), 128 + signal);
        EXPECT_TRUE(test_support::wait_for([&] { return !x_session::window_exists(x(), box); }, 5s))
            << "the box outlived the editor";
    }
}
