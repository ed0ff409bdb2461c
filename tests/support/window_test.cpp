// The window tests' shared set-up: the server, the program and its window.
#include "tests/support/window_test.h"

namespace x_session {

// Keeps a private server and the program running on it for one test. SetUp or use_screen has to
// bring the server up before start_program, which fills program_ and window_ for the header's
// pixel helpers. The program is ended before the server it is a client of.
void WindowTest::SetUp() {
    if (server_ == nullptr) {
        server_ = std::make_unique<xvfb_server>(screen_width_, screen_height_);
    }
    ASSERT_TRUE(server_->started()) << "no X server could be started";
}

void WindowTest::TearDown() {
    program_.reset();
    window_ = None;
}

void WindowTest::use_screen(int width, int height) {
    program_.reset();
    window_ = None;
    screen_width_ = width;
    screen_height_ = height;
    // Resetting first ends the old server before the new one starts; the assignment alone would
    // build the new one while the old still ran.
    server_.reset();
    server_ = std::make_unique<xvfb_server>(width, height);
    ASSERT_TRUE(server_->started()) << "no X server could be started";
}

void WindowTest::start_program(const program_launch& launch) {
    program_ =
        std::make_unique<launched_program>(launch.path, launch.arguments, server_->display_name(),
                                           launch.directory, launch.error_file);
    ASSERT_TRUE(program_->started()) << launch.path;
    window_ = launch.title_prefix ? find_window_titled(x(), launch.title, 10s)
                                  : find_window(x(), launch.title, 10s);
    ASSERT_NE(window_, None) << "no window titled " << launch.title;
    move_window(x(), window_, 0, 0);
    focus_window(x(), window_);
}

bool WindowTest::answer(Window box, KeySym key, const std::function<bool()>& answered,
                        std::chrono::milliseconds timeout) const {
    if (box != None) {
        focus_window(x(), box);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!answered()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        tap(key);
        // Returns as soon as `answered` holds, so half a second is the upper bound between two
        // presses, not a fixed delay.
        test_support::wait_for(answered, 500ms);
    }
    return true;
}

}  // namespace x_session
