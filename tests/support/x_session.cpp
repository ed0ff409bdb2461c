// Window-test helpers: the private X server, launched programs, windows, pixels and keys.
#include "tests/support/x_session.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs Xvfb and the tested programs as child processes and drives their windows through the test's
// own Xlib connection. The xvfb_server constructor learns its display number from a pipe, then
// connects; that display name goes into a launched program's environment, and the window helpers
// take the connection. Changes made by another process are awaited by polling. The error handler
// installed with the server is shared state: with it, a request on a vanished window yields an
// empty result instead of ending the test.
extern char** environ;

namespace x_session {

namespace {

// Starts `argv` with `environment`, in `directory` when it is not empty, and the file actions
// given; returns the child's pid or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& directory, posix_spawn_file_actions_t* actions) {
    // The pointers refer into the strings of `argv` and `environment`, which outlive the call.
    // Both arrays must end with a null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : environment) {
        env.push_back(const_cast<char*>(e.c_str()));
    }
    env.push_back(nullptr);
    if (!directory.empty()) {
        // File actions run in the order they were added, so the directory changes after the
        // caller's actions: a relative error file is opened from the test's directory, while a
        // relative program path with a slash is resolved from the new one.
        posix_spawn_file_actions_addchdir_np(actions, directory.c_str());
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), env.data()) != 0) {
        return -1;
    }
    return pid;
}

std::vector<std::string> environment_with_display(const std::string& display) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        // Comparing eight characters includes the "=", so a variable whose name merely begins with
        // DISPLAY is kept. Dropping the inherited entry leaves no second DISPLAY beside the one
        // added below.
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) {
            environment.emplace_back(*e);
        }
    }
    if (!display.empty()) {
        environment.push_back("DISPLAY=" + display);
    }
    return environment;
}

// Follows the shell's convention: exit(3) gives 3, and death by SIGKILL (9) gives 128 + 9 = 137.
int exit_code_of(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Reads the display number Xvfb writes once it accepts connections.
std::string read_display_number(int fd, std::chrono::milliseconds timeout) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A blocking read would hold the loop past its deadline if the server stayed silent.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < deadline) {
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n == 1) {
            // The number counts only once its newline has arrived, so "12" cut off from "123\n" is
            // never taken for the whole.
            if (c == '\n') {
                return number;
            }
            number += c;
        } else if (n == 0) {
            return {};  // the server went away
        } else {
            std::this_thread::sleep_for(2ms);
        }
    }
    return {};
}

// Swallows the errors of requests on windows that vanished in between.
int ignore_x_error(Display*, XErrorEvent*) {
    // Xlib ignores the value; what matters is returning at all, since its default handler ends the
    // process.
    return 0;
}

// The first viewable window below `parent` (to `depth` levels) that `matches`.
Window search_windows(Display* display, Window parent, const std::function<bool(Window)>& matches,
                      int depth) {
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) {
        return None;
    }
    Window found = None;
    // Children come in stacking order, bottom first, so the lowest of several matches wins.
    for (unsigned int i = 0; i < count && found == None; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && matches(children[i])) {
            found = children[i];
        } else if (depth > 0) {
            // An unmapped or non-matching child is searched too. Starting at the root with depth 1
            // covers the top-level windows and their children; depth 0 covers the top-level ones
            // alone.
            found = search_windows(display, children[i], matches, depth - 1);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace

xvfb_server::xvfb_server(int width, int height, int display_number) {
    int fds[2] = {-1, -1};
    if (pipe(fds) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps the write end, whose number it gets as -displayfd, and has no use for the
    // read end.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                     "-screen",   "0",          screen,
                                     "-nolisten", "tcp",        "-noreset"};
    if (display_number >= 0) {
        argv.insert(argv.begin() + 1, ":" + std::to_string(display_number));
    }
    pid_ = spawn(argv, environment_with_display(""), "", &actions);
    posix_spawn_file_actions_destroy(&actions);
    // With the test's copy of the write end closed, a server that dies leaves the pipe without a
    // writer, and read_display_number sees end of file at once instead of waiting out its 10 s.
    close(fds[1]);
    if (pid_ > 0) {
        const std::string number = read_display_number(fds[0], 10s);
        // Without a number or a connection started() stays false, but pid_ is kept so that the
        // destructor still ends the child.
        if (!number.empty()) {
            display_name_ = ":" + number;
            connection_ = XOpenDisplay(display_name_.c_str());
        }
    }
    close(fds[0]);
    XSetErrorHandler(ignore_x_error);
}

xvfb_server::~xvfb_server() {
    // The connection closes while the server still lives; Xlib treats a broken connection as fatal
    // and would end the test process.
    if (connection_ != nullptr) {
        XCloseDisplay(connection_);
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

void xvfb_server::end_now(int signal) {
    if (connection_ != nullptr) {
        XCloseDisplay(connection_);
        connection_ = nullptr;
    }
    if (pid_ > 0) {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        // Clearing pid_, like connection_ above, keeps the destructor from signalling or closing a
        // second time; the number may by then belong to another process.
        pid_ = -1;
        // A server that died leaves its socket and lock file, which keep the number taken.
        if (!display_name_.empty()) {
            const std::string number = display_name_.substr(1);
            unlink(("/tmp/.X11-unix/X" + number).c_str());
            unlink(("/tmp/.X" + number + "-lock").c_str());
        }
    }
}

launched_program::launched_program(const std::string& path,
                                   const std::vector<std::string>& arguments,
                                   const std::string& display, const std::string& directory,
                                   const std::string& error_file) {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!error_file.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_ = spawn(argv, environment_with_display(display), directory, &actions);
    posix_spawn_file_actions_destroy(&actions);
}

launched_program::~launched_program() {
    // running() has just found the child not yet reaped, so its pid cannot have passed to another
    // process. The wait after the kill reaps it.
    if (running()) {
        kill(pid_, SIGKILL);
        wait_for_exit(5s);
    }
}

bool launched_program::running() {
    // A zero timeout still checks once, and that check reaps an ended child and stores its exit
    // code.
    return started() && !wait_for_exit(0ms).has_value();
}

std::optional<int> launched_program::wait_for_exit(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so the stored code answers later calls. Without a child
    // pid_ is -1, which waitpid would take to mean any child of the test.
    if (exit_code_.has_value() || !started()) {
        return exit_code_;
    }
    test_support::wait_for(
        [this] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_code_ = exit_code_of(status);
            }
            return exit_code_.has_value();
        },
        timeout);
    return exit_code_;
}

std::string launched_program::current_directory() const {
    std::error_code failed;
    const auto target =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/cwd", failed);
    return failed ? std::string() : target.string();
}

Window find_window_where(Display* display, const std::function<bool(Window)>& matches,
                         std::chrono::milliseconds timeout, int depth) {
    Window found = None;
    test_support::wait_for(
        [&] {
            // Each round walks the tree afresh, because windows may appear, go or change their
            // title between rounds.
            found = search_windows(display, DefaultRootWindow(display), matches, depth);
            return found != None;
        },
        timeout);
    return found;
}

Window find_window(Display* display, const std::string& title, std::chrono::milliseconds timeout) {
    return find_window_where(
        display, [&](Window w) { return window_title(display, w) == title; }, timeout);
}

Window find_window_titled(Display* display, const std::string& prefix,
                          std::chrono::milliseconds timeout) {
    return find_window_where(
        display, [&](Window w) { return window_title(display, w).rfind(prefix, 0) == 0; }, timeout);
}

bool window_exists(Display* display, Window window) {
    XWindowAttributes attributes{};
    // A vanished window raises an X error, which ignore_x_error swallows, and the call then
    // returns 0.
    return XGetWindowAttributes(display, window, &attributes) != 0;
}

std::string window_title(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) {
        return {};
    }
    std::string title(name);
    XFree(name);
    return title;
}

std::string window_utf8_title(Display* display, Window window) {
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length is in 32-bit units: 1024 of them allow titles of up to 4096 bytes. UTF8_STRING
    // data has 8-bit items, so `count` is the length in bytes.
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return title;
}

window_size size_of(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return {};
    }
    return {attributes.width, attributes.height};
}

position position_of(Display* display, Window window) {
    Window child = None;
    position p;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &p.x, &p.y, &child);
    return p;
}

std::vector<uint32_t> read_pixels(Display* display, Window window) {
    const window_size size = size_of(display, window);
    if (size.width <= 0 || size.height <= 0) {
        return {};
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(size.width),
                              static_cast<unsigned>(size.height), AllPlanes, ZPixmap);
    // Null also covers a window that shrank or moved partly off the screen after its size was
    // read.
    if (image == nullptr) {
        return {};
    }
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(size.width) * static_cast<size_t>(size.height));
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            // The mask keeps the 24 colour bits, so callers can compare with 0xRRGGBB values
            // directly.
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
        }
    }
    XDestroyImage(image);
    return pixels;
}

void move_window(Display* display, Window window, int x, int y) {
    XMoveWindow(display, window, x, y);
    XSync(display, False);
    // A window manager may take over the move and carry it out later, so the position is polled
    // even after the sync. After 2 s the method returns wherever the window is.
    test_support::wait_for(
        [&] {
            const position at = position_of(display, window);
            return at.x == x && at.y == y;
        },
        2s);
}

void send_close_request(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the event to the client that created the window, whatever events
    // it selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

void focus_window(Display* display, Window window) {
    // If the window later goes away, the focus falls back to whichever window is under the
    // pointer.
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
}

void press_key(Display* display, KeySym key) {
    // XTest names no window: the key goes wherever the focus is, so focus_window comes first. The
    // last argument is a delay in milliseconds, and CurrentTime is 0. A keycode carries no shift
    // state, so a shifted symbol needs its modifier pressed too.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    XFlush(display);
}

void release_key(Display* display, KeySym key) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
    XFlush(display);
}

void move_pointer(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
}

void tap_key(Display* display, KeySym key, const std::vector<KeySym>& modifiers) {
    for (KeySym modifier : modifiers) {
        press_key(display, modifier);
    }
    press_key(display, key);
    release_key(display, key);
    // Modifiers are released in reverse, as fingers would: Control, Shift and S go down in that
    // order, and S, Shift and Control come up.
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) {
        release_key(display, *m);
    }
}

}  // namespace x_session
