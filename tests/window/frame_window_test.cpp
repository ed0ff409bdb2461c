// The real program under a private X server: its window, the window system's close request,
// the directory it runs in, and a title set by the program reaching the window.
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;
using x_session::launched_program;
using x_session::xvfb_server;

const std::string editor_path = KOREL_EDITOR_PATH;
const std::string titled_window_path = std::string(KOREL_TEST_PROGRAMS_DIR) + "/titled_window";
const std::string slow_to_stop_path = std::string(KOREL_TEST_PROGRAMS_DIR) + "/slow_to_stop";
const std::string counting_title_path = std::string(KOREL_TEST_PROGRAMS_DIR) + "/counting_title";

}  // namespace

TEST(FrameWindow, opens_a_640_by_400_window_titled_untitled) {
    const xvfb_server server;
    ASSERT_TRUE(server.started());
    launched_program editor(editor_path, {}, server.display_name());

    const Window window = x_session::find_window(server.connection(), "Untitled");
    ASSERT_NE(window, None);
    const x_session::window_size size = x_session::size_of(server.connection(), window);
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.height, 400);
    EXPECT_TRUE(editor.running());
}

TEST(FrameWindow, close_request_ends_the_program_with_exit_code_0_within_a_second) {
    const xvfb_server server;
    ASSERT_TRUE(server.started());
    launched_program editor(editor_path, {"any", "arguments", "-display", "ignored"},
                            server.display_name());
    const Window window = x_session::find_window(server.connection(), "Untitled");
    ASSERT_NE(window, None);

    x_session::send_close_request(server.connection(), window);

    EXPECT_EQ(editor.wait_for_exit(1s), 0);
}

TEST(FrameWindow, window_stays_up_until_the_shutdown_has_ended) {
    const xvfb_server server;
    ASSERT_TRUE(server.started());
    launched_program program(slow_to_stop_path, {}, server.display_name());
    Display* x = server.connection();
    const Window window = x_session::find_window(x, "Untitled");
    ASSERT_NE(window, None);

    x_session::send_close_request(x, window);
    // The program's statement in progress holds the shutdown for half a second.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(x_session::window_exists(x, window));
    EXPECT_TRUE(program.running());

    EXPECT_EQ(program.wait_for_exit(2s), 0);
    EXPECT_FALSE(x_session::window_exists(x, window));
}

TEST(FrameWindow, runs_in_the_executables_directory_whatever_it_was_started_from) {
    const xvfb_server server;
    ASSERT_TRUE(server.started());
    launched_program editor(editor_path, {}, server.display_name(), "/tmp");
    ASSERT_NE(x_session::find_window(server.connection(), "Untitled"), None);

    EXPECT_EQ(editor.current_directory(),
              std::filesystem::canonical(editor_path).parent_path().string());
}

TEST(FrameWindow, title_set_by_the_program_reaches_its_window) {
    const xvfb_server server;
    ASSERT_TRUE(server.started());
    launched_program program(titled_window_path, {}, server.display_name());

    EXPECT_NE(x_session::find_window(server.connection(), "Frame test title"), None);
}

TEST(FrameWindow, exits_with_code_1_when_no_window_can_be_made) {
    // A display number no server listens on.
    launched_program editor(editor_path, {}, ":4095");

    EXPECT_EQ(editor.wait_for_exit(10s), 1);
}

TEST(FrameWindow, pause_key_holds_the_program_until_the_next_key) {
    const xvfb_server server;
    ASSERT_TRUE(server.started());
    launched_program program(counting_title_path, {}, server.display_name());
    Display* x = server.connection();
    const Window window = x_session::find_window_titled(x, "count ");
    ASSERT_NE(window, None);
    const auto title_moves_on = [&] {
        const std::string before = x_session::window_title(x, window);
        return test_support::wait_for([&] { return x_session::window_title(x, window) != before; },
                                      2s);
    };
    ASSERT_TRUE(title_moves_on());
    x_session::focus_window(x, window);

    x_session::tap_key(x, XK_Pause);
    std::this_thread::sleep_for(200ms);  // the statement in progress ends, the title settles
    const std::string held = x_session::window_title(x, window);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(x_session::window_title(x, window), held);

    x_session::tap_key(x, XK_a);
    EXPECT_TRUE(title_moves_on());
}

TEST(FrameWindow, ctrl_pause_breaks_the_program_off_with_exit_code_0) {
    const xvfb_server server;
    ASSERT_TRUE(server.started());
    launched_program program(counting_title_path, {}, server.display_name());
    Display* x = server.connection();
    const Window window = x_session::find_window_titled(x, "count ");
    ASSERT_NE(window, None);
    x_session::focus_window(x, window);

    x_session::tap_key(x, XK_Pause, {XK_Control_L});

    EXPECT_EQ(program.wait_for_exit(2s), 0);
}
