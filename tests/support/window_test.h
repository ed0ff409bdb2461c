// The set-up every window test shares: a private X server of the test's own, the program under
// test started on it, its window found by title, moved wholly onto the screen and given the
// keyboard; then the window's pixels awaited, keys typed and boxes answered. A test keeps only what
// differs: the program, its arguments and title, and what it checks. Include after <gtest/gtest.h>
// (see x_session.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/x_session.h"

namespace x_session {

// What a window test starts, and the window it waits for.
struct program_launch {
    std::string path;
    std::vector<std::string> arguments = {};
    // The window's whole title, or how it begins when `title_prefix` is set (for a program that
    // changes its title as it runs).
    std::string title = "Untitled";
    bool title_prefix = false;
    // Its current directory (the test's own when empty) and the file that takes its standard
    // error (the test's own when empty).
    std::string directory = "";
    std::string error_file = "";
};

class WindowTest : public ::testing::Test {
   protected:
    explicit WindowTest(int screen_width = 1280, int screen_height = 800)
        : screen_width_(screen_width), screen_height_(screen_height) {}

    // Starts the server (once: a test that sets up again keeps it).
    void SetUp() override;
    // Ends the program.
    void TearDown() override;

    // A new server with a screen of `width` x `height`, for the one test of a suite that needs
    // another screen.
    void use_screen(int width, int height);

    xvfb_server& server() const { return *server_; }
    Display* x() const { return server_->connection(); }

    // Starts the program on the server and waits for its window, which it moves to the screen's
    // top-left corner (a program's window opens at -1,-1, where the server cannot read it back)
    // and gives the keyboard focus (no window manager does). Fails the test when either is
    // missing; call it under ASSERT_NO_FATAL_FAILURE to stop there.
    void start_program(const program_launch& launch);
    launched_program& program() const { return *program_; }

    // The window's pixels as 0xRRGGBB, and its title.
    std::vector<uint32_t> window_pixels() const { return read_pixels(x(), window_); }
    std::string title() const { return window_title(x(), window_); }

    void tap(KeySym key, const std::vector<KeySym>& modifiers = {}) const {
        tap_key(x(), key, modifiers);
    }

    // The window's pixels once it has `width` x `height` of them and `ready` holds for them
    // (the last ones read, or none, after `timeout`).
    template <typename Ready>
    std::vector<uint32_t> pixels_when(int width, int height, Ready ready,
                                      std::chrono::milliseconds timeout = 10s) const {
        std::vector<uint32_t> shown;
        test_support::wait_for(
            [&] {
                const window_size size = size_of(x(), window_);
                if (size.width != width || size.height != height) {
                    return false;
                }
                shown = read_pixels(x(), window_);
                return shown.size() == static_cast<size_t>(width) * height && ready(shown);
            },
            timeout);
        return shown;
    }
    // Whether the window comes to have `width` x `height` pixels for which `ready` holds.
    template <typename Ready>
    bool shows(int width, int height, Ready ready) const {
        bool held = false;
        pixels_when(width, height, [&](const std::vector<uint32_t>& p) { return held = ready(p); });
        return held;
    }

    // Answers a box (another program's window, or one of the program's own) with `key`: gives it
    // the focus and presses the key again every half second until `answered` holds (a dialog may
    // miss a key that comes before it is ready for it). False when it never does within `timeout`.
    bool answer(Window box, KeySym key, const std::function<bool()>& answered,
                std::chrono::milliseconds timeout = 20s) const;

    std::unique_ptr<xvfb_server> server_;
    std::unique_ptr<launched_program> program_;
    Window window_ = None;

   private:
    int screen_width_;
    int screen_height_;
};

}  // namespace x_session
