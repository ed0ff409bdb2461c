// The real program under a private X server: its window, the window system's close request,
// the directory it runs in, and a title set by the program reaching the window.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sched.h>

#include "tests/support/scratch_directory.h"
#include "tests/support/window_test.h"

namespace {

using namespace std::chrono_literals;
using x_session::launched_program;
using FrameWindow = x_session::WindowTest;

const std::string editor_path = KOREL_EDITOR_PATH;
const std::string titled_window_path = std::string(KOREL_TEST_PROGRAMS_DIR) + "/titled_window";
const std::string slow_to_stop_path = std::string(KOREL_TEST_PROGRAMS_DIR) + "/slow_to_stop";
const std::string counting_title_path = std::string(KOREL_TEST_PROGRAMS_DIR) + "/counting_title";

// The software rasteriser's threads in a process, by their names.
int32_t rasteriser_threads(pid_t pid) {
    int32_t count = 0;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name.rfind("llvmpipe-", 0) == 0 ? 1 : 0;
    }
    return count;
}

}  // namespace

// Where OpenGL is drawn in software, the rasteriser runs a thread for each CPU the program may
// run on, four at the most: a program held to fewer CPUs than the machine has gets no threads
// that could only wait for each other.
TEST_F(FrameWindow, software_rasteriser_has_a_thread_for_each_cpu_the_program_may_use) {
    if (std::getenv("LP_NUM_THREADS") != nullptr) {
        GTEST_SKIP() << "the rasteriser's thread count is set by hand";
    }
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof(own), &own), 0);
    for (const int32_t allowed : {1, 2, 4}) {
        if (allowed > CPU_COUNT(&own)) {
            continue;
        }
        SCOPED_TRACE(allowed);
        cpu_set_t held;
        CPU_ZERO(&held);
        for (int32_t cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < allowed; ++cpu) {
            if (CPU_ISSET(cpu, &own)) {
                CPU_SET(cpu, &held);
                ++taken;
            }
        }
        // The program started now inherits the CPUs of the thread that starts it.
        ASSERT_EQ(sched_setaffinity(0, sizeof(held), &held), 0);
        launched_program program(titled_window_path, {}, server().display_name());
        ASSERT_EQ(sched_setaffinity(0, sizeof(own), &own), 0);
        ASSERT_TRUE(program.started());
        // The threads start with the window's drawing context, before its first frame.
        test_support::wait_for([&] { return rasteriser_threads(program.pid()) >= allowed; }, 5s);
        const int32_t threads = rasteriser_threads(program.pid());
        if (threads == 0) {
            GTEST_SKIP() << "OpenGL is not drawn by a rasteriser with threads here";
        }
        std::this_thread::sleep_for(200ms);  // none more come
        EXPECT_EQ(rasteriser_threads(program.pid()), allowed);
    }
}

TEST_F(FrameWindow, opens_a_640_by_400_window_titled_untitled) {
    // A failed start ends the test here, so that the checks below do not run on a window that
    // never came up.
    ASSERT_NO_FATAL_FAILURE(start_program({.path = editor_path}));

    const x_session::window_size size = x_session::size_of(x(), window_);
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.height, 400);
    EXPECT_TRUE(program().running());
}

TEST_F(FrameWindow, close_request_ends_the_program_with_exit_code_0_within_a_second) {
    // None of the arguments may change the run: the window still has to open on the test's server
    // and the exit code has to stay 0.
    ASSERT_NO_FATAL_FAILURE(start_program(
        {.path = editor_path, .arguments = {"any", "arguments", "-display", "ignored"}}));

    x_session::send_close_request(x(), window_);

    // A program still running after the second gives no exit code, which does not equal 0 either,
    // so this one check covers both the time limit and the code.
    EXPECT_EQ(program().wait_for_exit(1s), 0);
}

TEST_F(FrameWindow, window_stays_up_until_the_shutdown_has_ended) {
    ASSERT_NO_FATAL_FAILURE(start_program({.path = slow_to_stop_path}));

    x_session::send_close_request(x(), window_);
    // The program's statement in progress holds the shutdown for half a second.
    std::this_thread::sleep_for(200ms);
    // At 200 ms about 300 ms of the half-second hold are left, so both the window and the process
    // must still be there.
    EXPECT_TRUE(x_session::window_exists(x(), window_));
    EXPECT_TRUE(program().running());

    EXPECT_EQ(program().wait_for_exit(2s), 0);
    EXPECT_FALSE(x_session::window_exists(x(), window_));
}

TEST_F(FrameWindow, runs_in_the_executables_directory_whatever_it_was_started_from) {
    ASSERT_NO_FATAL_FAILURE(start_program({.path = editor_path, .directory = "/tmp"}));

    // The expected path is made canonical so that symbolic links in the build path cannot make the
    // comparison fail.
    EXPECT_EQ(program().current_directory(),
              std::filesystem::canonical(editor_path).parent_path().string());
}

TEST_F(FrameWindow, title_set_by_the_program_reaches_its_window) {
    ASSERT_NO_FATAL_FAILURE(
        start_program({.path = titled_window_path, .title = "Frame test title"}));
    EXPECT_EQ(title(), "Frame test title");
}

TEST_F(FrameWindow, exits_with_code_1_when_no_window_can_be_made) {
    // A display number no server listens on.
    launched_program editor(editor_path, {}, ":4095");

    EXPECT_EQ(editor.wait_for_exit(10s), 1);
}

TEST_F(FrameWindow, pause_key_holds_the_program_until_the_next_key) {
    const test_support::scratch_directory scratch("korel-pause");
    ASSERT_TRUE(scratch.made());
    const std::filesystem::path said = scratch.path() / "paused.txt";
    ASSERT_NO_FATAL_FAILURE(start_program({.path = counting_title_path,
                                           .arguments = {said.string()},
                                           .title = "count ",
                                           .title_prefix = true}));
    const auto title_moves_on = [&] {
        const std::string before = title();
        return test_support::wait_for([&] { return title() != before; }, 2s);
    };
    ASSERT_TRUE(title_moves_on());

    // Held: the program thread waits in the pause, its title at the count it stopped at.
    tap(XK_Pause);
    std::string paused;
    ASSERT_TRUE(test_support::wait_for([&] {
        std::ifstream in(said);
        std::string word;
        paused.clear();
        in >> word >> paused;
        return word == "paused" && !paused.empty();
    }));
    EXPECT_TRUE(test_support::wait_for([&] { return title() == "count " + paused; }, 2s));

    tap(XK_a);
    EXPECT_TRUE(title_moves_on());
}

TEST_F(FrameWindow, ctrl_pause_breaks_the_program_off_with_exit_code_0) {
    ASSERT_NO_FATAL_FAILURE(
        start_program({.path = counting_title_path, .title = "count ", .title_prefix = true}));

    // With Ctrl down the key ends the program; a plain Pause would only hold it, and the wait
    // below would run out.
    tap(XK_Pause, {XK_Control_L});

    EXPECT_EQ(program().wait_for_exit(2s), 0);
}
