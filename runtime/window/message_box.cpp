// The modal message box: a dialog program (zenity, else xmessage) started with an argument
// vector and no shell, since the texts hold paths and messages that a shell would interpret.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/base/platform.h"
#include "runtime/window/window_internal.h"

extern char** environ;

namespace {

// What became of one attempt to show the box.
enum class box_outcome { yes, no, not_shown };

// Starts the program with the argument vector, optionally feeding `input` to its standard input,
// and returns its exit status, or -1 when it could not be started or did not exit normally.
int run_dialog(const std::vector<const char*>& argv, const char* input) {
    int input_channel[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input != nullptr) {
        // A socket pair in place of a pipe: writing to a dialog that died early then fails
        // quietly instead of raising SIGPIPE in this process.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input_channel) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, input_channel[0], STDIN_FILENO);
    }
    std::vector<char*> args;
    for (const char* arg : argv) {
        args.push_back(const_cast<char*>(arg));
    }
    args.push_back(nullptr);
    // The dialog starts with no signal blocked and default dispositions, whatever the calling
    // thread has set for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        window_note_dialog_program(child);
    }
    if (input != nullptr) {
        close(input_channel[0]);
        if (spawned == 0) {
            std::size_t left = std::strlen(input);
            while (left > 0) {
                const ssize_t written = send(input_channel[1], input, left, MSG_NOSIGNAL);
                if (written < 0 && errno == EINTR) {
                    continue;
                }
                if (written <= 0) {
                    break;
                }
                input += written;
                left -= static_cast<std::size_t>(written);
            }
        }
        close(input_channel[1]);
    }
    if (spawned != 0) {
        return -1;
    }
    // The dialog is waited for without reaping it, and forgotten before it is reaped, so that its
    // process number never names another process while it is noted.
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR) {
            window_note_dialog_program(0);
            return -1;
        }
    }
    window_note_dialog_program(0);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// zenity: 0 is OK or Yes, 1 is No or a closed box; any other status means it could not show one.
box_outcome show_with_zenity(const char* message, const char* title, bool yes_no) {
    std::vector<const char*> argv = {"zenity", yes_no ? "--question" : "--error"};
    if (yes_no) {
        argv.push_back("--icon-name=dialog-error");
    }
    argv.insert(argv.end(), {"--no-markup", "--title", title, "--text", message});
    switch (run_dialog(argv, nullptr)) {
        case 0:
            return box_outcome::yes;
        case 1:
            return box_outcome::no;
        default:
            return box_outcome::not_shown;
    }
}

// xmessage: the text comes through standard input so that no part of it is taken for an option;
// its buttons exit with 101 (OK, Yes) and 102 (No); anything else is a closed box.
box_outcome show_with_xmessage(const char* message, const char* title, bool yes_no) {
    const std::vector<const char*> argv = {"xmessage", "-center",
                                           "-title",   title,
                                           "-buttons", yes_no ? "Yes:101,No:102" : "OK:101",
                                           "-default", yes_no ? "Yes" : "OK",
                                           "-file",    "-"};
    const int status = run_dialog(argv, message);
    if (status < 0) {
        return box_outcome::not_shown;
    }
    return status == 101 ? box_outcome::yes : box_outcome::no;
}

// The box's own connection to the display, held while the box is up. A box needs a display that
// accepts a connection; without one a dialog program would fail in a way that looks like a No.
Display* open_box_connection() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    return XOpenDisplay(name);
}

}  // namespace

int32_t message_box_show(const char* message, const char* title, const char* buttons) {
    const bool yes_no = std::strcmp(buttons, "yesno") == 0;
    if (Display* connection = open_box_connection(); connection != nullptr) {
        box_outcome outcome = show_with_zenity(message, title, yes_no);
        if (outcome == box_outcome::not_shown) {
            outcome = show_with_xmessage(message, title, yes_no);
        }
        // A dialog program whose display went away ends as if answered No. A round trip on the
        // box's connection tells that from a No: a broken connection ends the process here, as
        // every broken connection does, even when a new server has come up under the same name.
        if (outcome != box_outcome::yes) {
            XSync(connection, False);
        }
        XCloseDisplay(connection);
        if (outcome != box_outcome::not_shown) {
            return outcome == box_outcome::yes ? 1 : 0;
        }
    }
    // Nothing may hold the program up here, not even a full standard error pipe.
    const std::string text = std::string(title) + "\n" + message + "\n";
    platform_write_error_output(text.data(), text.size());
    return 1;
}
