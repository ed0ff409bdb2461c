// What window tests share: a private X server on a free display, programs started on it, their
// windows found by title, pixels read back, keys sent with XTest and close requests sent as a
// window manager would. Xlib's macros (Bool, None, Status, ...) clash with some test headers:
// include this one after <gtest/gtest.h>.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/types.h>

#include "tests/support/wait_for.h"

namespace x_session {

using namespace std::chrono_literals;

// An Xvfb server of the test's own. It picks a free display number itself, so tests can run in
// parallel; the server is ended when the object goes. A test that kills servers under programs
// still starting gives a number of its own (`display_number`, from a range no picked number
// reaches), so that such a program can never meet another test's server under a reused number.
class xvfb_server {
   public:
    explicit xvfb_server(int width = 1280, int height = 800, int display_number = -1);
    ~xvfb_server();
    xvfb_server(const xvfb_server&) = delete;
    xvfb_server& operator=(const xvfb_server&) = delete;

    bool started() const { return connection_ != nullptr; }
    // ":N", for DISPLAY.
    const std::string& display_name() const { return display_name_; }
    // The test's own client connection to the server.
    Display* connection() const { return connection_; }
    // The server's process, -1 once it has ended.
    pid_t pid() const { return pid_; }
    // Ends the server at once with `signal`, as when the display goes away under its clients.
    // The test's own connection is closed first, so the test never sees it break.
    void end_now(int signal);

   private:
    pid_t pid_ = -1;
    std::string display_name_;
    Display* connection_ = nullptr;
};

// A program started for a test with DISPLAY set and, when given, its own current directory and
// a file that takes its standard error. A program still running when the object goes is killed.
class launched_program {
   public:
    launched_program(const std::string& path, const std::vector<std::string>& arguments,
                     const std::string& display, const std::string& directory = "",
                     const std::string& error_file = "");
    ~launched_program();
    launched_program(const launched_program&) = delete;
    launched_program& operator=(const launched_program&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Whether the process is still there (not yet exited).
    bool running();
    // Its exit code once it has exited within `timeout` (128 + signal when killed by one), or
    // nothing when it still runs.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
    // The process's current directory as the system shows it.
    std::string current_directory() const;

   private:
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
};

// The first viewable window, at most `depth` levels below the top-level ones, for which `matches`
// holds, once there is one (None after `timeout`). A window manager puts its frames between
// the root and the programs' windows: a depth of 1 finds those below such a frame.
Window find_window_where(Display* display, const std::function<bool(Window)>& matches,
                         std::chrono::milliseconds timeout, int depth = 1);
// The top-level window whose title is `title`, once it is mapped (None after `timeout`).
Window find_window(Display* display, const std::string& title,
                   std::chrono::milliseconds timeout = 5s);
// The top-level window whose title starts with `prefix`, for programs that change their title.
Window find_window_titled(Display* display, const std::string& prefix,
                          std::chrono::milliseconds timeout = 5s);
// Whether the window still exists on the server.
bool window_exists(Display* display, Window window);
std::string window_title(Display* display, Window window);
// The title as a window manager shows it (UTF-8, which the plain title cannot always carry).
std::string window_utf8_title(Display* display, Window window);

struct window_size {
    int width = 0;
    int height = 0;
};
window_size size_of(Display* display, Window window);
struct position {
    int x = 0;
    int y = 0;
};
// Where the window's top-left pixel is on the screen.
position position_of(Display* display, Window window);

// The window's pixels as 0xRRGGBB, row by row, top row first. The server reads only a window
// that lies wholly on the screen: a window placed partly off it (a program's window starts at
// -1,-1 when no window manager places it) gives nothing; move it first.
std::vector<uint32_t> read_pixels(Display* display, Window window);
// Moves the window to x, y of the screen and waits until the server has done it.
void move_window(Display* display, Window window, int x, int y);

// Sends what a window manager sends when the user closes the window: WM_PROTOCOLS with
// WM_DELETE_WINDOW.
void send_close_request(Display* display, Window window);

// Gives the window the keyboard focus (without a window manager nobody else does).
void focus_window(Display* display, Window window);
// Presses and releases a key through XTest, holding the given modifier keys around it.
void tap_key(Display* display, KeySym key, const std::vector<KeySym>& modifiers = {});
void press_key(Display* display, KeySym key);
void release_key(Display* display, KeySym key);
// Moves the pointer to x, y of the screen through XTest, as a user's mouse would.
void move_pointer(Display* display, int x, int y);

}  // namespace x_session
