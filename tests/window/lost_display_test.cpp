// The display going away under the real editor (its private X server ended, as when the user logs
// out or the display server restarts) at the start screen, the mode prompt, the command loop,
// the error box and the END prompt: each time the editor ends within two seconds with exit code 1
// and one line on standard error, and the level file stays as it was. A fault signal ends it as a
// lost display only when it is the editor's own fault and the display has gone.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/window/editor_window.h"
// x_session.h (through editor_window.h) comes after gtest.h.

namespace {

using namespace std::chrono_literals;
using editor_test::bytes;
using editor_test::read_file;

const std::string lost_line = "korel-editor: lost the connection to the display\n";

enum class moment { window_mapped, start_screen, mode_prompt, command_loop, error_box, end_prompt };

// One try: where the editor is brought, the key typed there (NoSymbol for none, held with Alt
// when `alt` is set), how long after it the server is ended, and with which signal (SIGTERM as a
// display server that stops, SIGKILL as one that dies).
struct lost_display_try {
    const char* name;
    moment when;
    KeySym key;
    bool alt;
    int32_t delay_ms;
    int signal;
};

void PrintTo(const lost_display_try& t, std::ostream* out) {
    *out << t.name;
}

// How many times the file holds the lost-display line.
size_t lost_lines_in(const std::filesystem::path& text_file) {
    std::ifstream text(text_file);
    const std::string said((std::istreambuf_iterator<char>(text)),
                           std::istreambuf_iterator<char>());
    size_t lines = 0;
    for (size_t at = said.find(lost_line); at != std::string::npos;
         at = said.find(lost_line, at + 1)) {
        ++lines;
    }
    return lines;
}

const lost_display_try tries[] = {
    // As soon as the window is mapped (the first frame may not be there yet), and once the start
    // screen is shown.
    {"window_mapped", moment::window_mapped, NoSymbol, false, 0, SIGKILL},
    {"window_mapped_40ms", moment::window_mapped, NoSymbol, false, 40, SIGTERM},
    {"start_screen_shown", moment::start_screen, NoSymbol, false, 0, SIGTERM},
    {"start_screen_shown_150ms", moment::start_screen, NoSymbol, false, 150, SIGKILL},
    // INPUT waiting for the mode, with a digit typed.
    {"mode_typed", moment::mode_prompt, XK_7, false, 0, SIGTERM},
    {"mode_typed_30ms", moment::mode_prompt, XK_7, false, 30, SIGKILL},
    {"mode_prompt_idle", moment::mode_prompt, NoSymbol, false, 200, SIGTERM},
    {"mode_entered", moment::mode_prompt, XK_Return, false, 0, SIGKILL},
    // The level on the full screen, an unsaved edit in memory or a full-screen change under way.
    {"tile_placed", moment::command_loop, XK_a, false, 0, SIGKILL},
    {"tile_placed_25ms", moment::command_loop, XK_a, false, 25, SIGTERM},
    {"cursor_moved_100ms", moment::command_loop, XK_6, false, 100, SIGTERM},
    {"alt_enter", moment::command_loop, XK_Return, true, 10, SIGKILL},
    // The dialog program's box for the missing tile sheet.
    {"box_shown", moment::error_box, NoSymbol, false, 0, SIGTERM},
    {"box_shown_100ms", moment::error_box, NoSymbol, false, 100, SIGKILL},
    {"box_shown_400ms", moment::error_box, NoSymbol, false, 400, SIGTERM},
    {"box_answered_yes", moment::error_box, XK_Return, false, 0, SIGKILL},
    // END's key wait: after a mode the editor refuses, and after F8 in the command loop.
    {"end_after_a_wrong_mode", moment::end_prompt, NoSymbol, false, 0, SIGTERM},
    {"end_after_a_wrong_mode_250ms", moment::end_prompt, NoSymbol, false, 250, SIGKILL},
    {"end_after_f8", moment::end_prompt, XK_F8, false, 150, SIGKILL},
    {"end_after_f8_400ms", moment::end_prompt, XK_F8, false, 400, SIGTERM},
};

class LostDisplay : public window_test::EditorWindow,
                    public ::testing::WithParamInterface<lost_display_try> {
   protected:
    // The text screen once END has printed its prompt: the frame's bottom line has gone from row
    // 25 beyond the prompt's text.
    static bool end_prompt_shown(const std::vector<uint32_t>& pixels) {
        for (size_t y = 384; y < 400; ++y) {
            for (size_t x = 240; x < 632; ++x) {
                if ((pixels[y * 640 + x] & 0xFFFFFF) != 0) {
                    return false;
                }
            }
        }
        return true;
    }

    // Brings the editor to the try's moment.
    void reach(const lost_display_try& t) {
        if (t.when == moment::error_box) {
            std::filesystem::remove(file("Korel.e16"));
        }
        ASSERT_NO_FATAL_FAILURE(start(error_file().string()));
        if (t.when == moment::window_mapped) {
            return;
        }
        ASSERT_TRUE(start_screen_up());
        Window box = None;
        switch (t.when) {
            case moment::window_mapped:
            case moment::start_screen:
            case moment::mode_prompt:
                if (t.key == XK_Return) {
                    tap(XK_7);
                }
                break;
            case moment::command_loop:
                ASSERT_TRUE(choose_mode_7());
                break;
            case moment::error_box:
                tap(XK_7);
                tap(XK_Return);
                box = error_box(53);
                ASSERT_NE(box, None);
                x_session::focus_window(x(), box);  // for the key that answers it
                break;
            case moment::end_prompt:
                if (t.key == XK_F8) {
                    ASSERT_TRUE(choose_mode_7());
                } else {
                    tap(XK_3);
                    tap(XK_Return);
                    ASSERT_TRUE(shows(640, 400, end_prompt_shown));
                }
                break;
        }
    }

    std::filesystem::path error_file() const { return file("stderr.txt"); }
};

}  // namespace

TEST_P(LostDisplay, ends_the_editor_at_once_with_exit_code_1_and_leaves_the_levels) {
    const lost_display_try& t = GetParam();
    const bytes before = read_file(file("Korel.lev"));
    ASSERT_NO_FATAL_FAILURE(reach(t));
    if (t.key != NoSymbol) {
        x_session::tap_key(x(), t.key,
                           t.alt ? std::vector<KeySym>{XK_Alt_L} : std::vector<KeySym>{});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(t.delay_ms));
    ASSERT_TRUE(editor().running());

    server().end_now(t.signal);

    EXPECT_EQ(editor().wait_for_exit(2s), 1);
    EXPECT_TRUE(read_file(file("Korel.lev")) == before);
    EXPECT_EQ(lost_lines_in(error_file()), 1u);
}

INSTANTIATE_TEST_SUITE_P(Moments, LostDisplay, ::testing::ValuesIn(tries),
                         [](const ::testing::TestParamInfo<lost_display_try>& info) {
                             return std::string(info.param.name);
                         });

// The server may also end one connection and keep the others: the window's connection killed as
// a user does with a tool that kills a window's client. The editor ends in the same way, and the
// dialog program's box, whose display is still there, goes with it.
using LostConnection = window_test::EditorWindow;

TEST_F(LostConnection, window_connection_killed_under_the_error_box_ends_the_editor_and_its_box) {
    const std::filesystem::path error_file = file("stderr.txt");
    ASSERT_TRUE(choose_mode_7_without_its_tile_sheet(error_file.string()));
    const Window box = error_box(53);
    ASSERT_NE(box, None);

    XKillClient(x(), window_);
    XSync(x(), False);

    EXPECT_EQ(editor().wait_for_exit(2s), 1);
    EXPECT_TRUE(test_support::wait_for([&] { return !x_session::window_exists(x(), box); }, 2s));
    EXPECT_EQ(lost_lines_in(error_file), 1u);
}

namespace {

std::string text_of(const std::filesystem::path& path) {
    std::ifstream text(path);
    return std::string((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
}

// The server's listening sockets on `display_name` (the abstract name and the path), taken over
// by this process: a dying server closes its clients' connections before them, and under load
// they can outlive the clients a while. Descriptors of this process, -1 where none was found.
std::vector<int> listening_sockets_of(pid_t server, const std::string& display_name) {
    const std::string path = "/tmp/.X11-unix/X" + display_name.substr(1);
    std::vector<std::string> inodes;
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        // Num RefCount Protocol Flags Type St Inode Path; a listening socket's flags hold 0x10000.
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, name;
        fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> name;
        if ((std::stoul(flags, nullptr, 16) & 0x10000) != 0 &&
            (name == path || name == "@" + path)) {
            inodes.push_back("socket:[" + inode + "]");
        }
    }
    std::vector<int> taken;
    const int process = static_cast<int>(syscall(SYS_pidfd_open, server, 0));
    if (process < 0) {
        return taken;
    }
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(server) + "/fd")) {
        std::error_code failed;
        const std::string target = std::filesystem::read_symlink(entry.path(), failed).string();
        if (!failed && std::find(inodes.begin(), inodes.end(), target) != inodes.end()) {
            taken.push_back(static_cast<int>(
                syscall(SYS_pidfd_getfd, process, std::stoi(entry.path().filename()), 0)));
        }
    }
    close(process);
    return taken;
}

}  // namespace

// The server dies while the editor starts its window system, at every moment of the first 60 ms:
// the window system's libraries never fault the editor; it ends with exit code 1 and says why.
// Also when the server's listening sockets outlive its clients' connections for a moment, as
// they do when a server dies under load: a connection taken then is no sign of a live display.
TEST_F(LostConnection, a_display_that_dies_while_the_window_system_starts_ends_the_editor_with_1) {
    const std::filesystem::path said = directory_ / "start.err";
    // Numbers of this test's own, one a server: a picked number never reaches them.
    const int32_t first_number = 20000 + static_cast<int32_t>(getpid() % 1000) * 32;
    for (const bool listeners_outlive_clients : {false, true}) {
        for (int32_t delay_ms = 0; delay_ms <= 60; delay_ms += 4) {
            SCOPED_TRACE(testing::Message() << "delay " << delay_ms << " ms, listeners outlive "
                                            << listeners_outlive_clients);
            x_session::xvfb_server server(
                1280, 800, first_number + (listeners_outlive_clients ? 16 : 0) + delay_ms / 4);
            ASSERT_TRUE(server.started());
            x_session::launched_program editor((directory_ / "korel-editor").string(), {},
                                               server.display_name(), "/", said.string());
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            std::vector<int> listeners;
            if (listeners_outlive_clients) {
                listeners = listening_sockets_of(server.pid(), server.display_name());
                ASSERT_EQ(listeners.size(), 2u);
            }
            server.end_now(SIGKILL);
            if (listeners_outlive_clients) {
                // The dying server's last moment, then its listening sockets go too.
                std::this_thread::sleep_for(300ms);
                for (const int fd : listeners) {
                    close(fd);
                }
            }
            EXPECT_EQ(editor.wait_for_exit(5s), 1);
            const std::string text = text_of(said);
            EXPECT_TRUE(text.find(lost_line) != std::string::npos ||
                        text.find("failed to open display") != std::string::npos)
                << text;
        }
    }
}

// A full standard error pipe, which nobody reads, holds up neither the end after a lost display
// nor the message: the editor ends within two seconds.
TEST_F(LostConnection, a_full_standard_error_pipe_does_not_hold_up_the_end) {
    const std::filesystem::path fifo = directory_ / "stderr.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open for reading and writing, so that the editor's open does not wait; filled up.
    const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::vector<char> block(4096, 'x');
    while (write(held, block.data(), block.size()) > 0) {
    }
    start(fifo.string());
    ASSERT_TRUE(start_screen_up());
    server().end_now(SIGKILL);
    EXPECT_EQ(editor().wait_for_exit(2s), 1);
    close(held);
}

namespace {

// How a fault signal reaches the editor: sent from outside to the process or to its first
// thread; or from inside, as the kernel sends a fault of the program's own or as the program
// raises it, with the display there or gone.
enum class origin {
    sent_to_the_process,
    sent_to_a_thread,
    own_fault,
    own_fault_display_gone,
    raised_inside,
    raised_inside_display_gone,
};

struct fault_try {
    const char* name;
    int signal;
    origin from;
    int exit_code;  // 128 + the signal when the signal ends the process
};

void PrintTo(const fault_try& t, std::ostream* out) {
    *out << t.name;
}

const fault_try fault_tries[] = {
    {"segv_sent", SIGSEGV, origin::sent_to_the_process, 128 + SIGSEGV},
    {"bus_sent", SIGBUS, origin::sent_to_the_process, 128 + SIGBUS},
    {"segv_sent_to_a_thread", SIGSEGV, origin::sent_to_a_thread, 128 + SIGSEGV},
    {"segv_own_fault", SIGSEGV, origin::own_fault, 128 + SIGSEGV},
    {"bus_own_fault", SIGBUS, origin::own_fault, 128 + SIGBUS},
    {"segv_own_fault_display_gone", SIGSEGV, origin::own_fault_display_gone, 1},
    {"bus_own_fault_display_gone", SIGBUS, origin::own_fault_display_gone, 1},
    {"segv_raised_inside", SIGSEGV, origin::raised_inside, 128 + SIGSEGV},
    {"segv_raised_inside_display_gone", SIGSEGV, origin::raised_inside_display_gone, 128 + SIGSEGV},
};

// Delivers `signal` to the editor's first thread as the kernel delivers a fault (or, with
// `raised`, as the editor's own raise() does): the test traces the thread, holds it at the
// signal (running `while_held` then) and gives the signal that origin before the editor's
// handler sees it.
bool deliver_from_inside(pid_t pid, int signal, bool raised,
                         const std::function<void()>& while_held) {
    if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0) {
        return false;
    }
    syscall(SYS_tgkill, pid, pid, signal);
    int status = 0;
    if (waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status) || WSTOPSIG(status) != signal) {
        return false;
    }
    while_held();
    siginfo_t info{};
    if (ptrace(PTRACE_GETSIGINFO, pid, nullptr, &info) != 0) {
        return false;
    }
    if (raised) {
        info.si_code = SI_TKILL;
        info.si_pid = pid;
    } else {
        info.si_code =
            signal == SIGSEGV ? static_cast<int>(SEGV_MAPERR) : static_cast<int>(BUS_ADRERR);
    }
    return ptrace(PTRACE_SETSIGINFO, pid, nullptr, &info) == 0 &&
           ptrace(PTRACE_DETACH, pid, nullptr, reinterpret_cast<void*>(intptr_t{signal})) == 0;
}

class FaultSignal : public window_test::EditorWindow,
                    public ::testing::WithParamInterface<fault_try> {
   protected:
    void SetUp() override {
        // The signals that end the editor leave no core in its folder.
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        EditorWindow::SetUp();
    }
};

}  // namespace

// Only a fault of the editor's own after the display stopped answering is a lost display; a
// signal sent from outside, or one from inside with the display there, ends the editor as the
// signal does.
TEST_P(FaultSignal, ends_as_a_lost_display_only_for_its_own_fault_once_the_display_is_gone) {
    const fault_try& t = GetParam();
    const std::filesystem::path said = file("stderr.txt");
    ASSERT_NO_FATAL_FAILURE(start(said.string()));
    ASSERT_TRUE(start_screen_up());
    const pid_t pid = editor().pid();
    switch (t.from) {
        case origin::sent_to_the_process:
            ASSERT_EQ(kill(pid, t.signal), 0);
            break;
        case origin::sent_to_a_thread:
            ASSERT_EQ(syscall(SYS_tgkill, pid, pid, t.signal), 0);
            break;
        case origin::own_fault:
        case origin::raised_inside:
            ASSERT_TRUE(deliver_from_inside(pid, t.signal, t.from == origin::raised_inside, [] {}));
            break;
        case origin::own_fault_display_gone:
        case origin::raised_inside_display_gone:
            ASSERT_TRUE(deliver_from_inside(pid, t.signal,
                                            t.from == origin::raised_inside_display_gone,
                                            [&] { server().end_now(SIGKILL); }));
            break;
    }
    EXPECT_EQ(editor().wait_for_exit(5s), t.exit_code);
    EXPECT_EQ(lost_lines_in(said), t.exit_code == 1 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Origins, FaultSignal, ::testing::ValuesIn(fault_tries),
                         [](const ::testing::TestParamInfo<fault_try>& info) {
                             return std::string(info.param.name);
                         });
