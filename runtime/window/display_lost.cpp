// The end of the process when a connection to the display breaks: one line on standard error and
// exit code 1, at once, from whichever thread noticed first.
//
// Xlib's own handler for a broken connection calls exit(), which runs the exit handlers (the
// window library's tear-down, the GL library's destructors) on the thread that noticed while the
// other threads go on; when a second thread's connection breaks too, both sit in exit() waiting
// for each other's locks and the process never ends. Ending with _exit runs no exit handler and
// makes no further window-system or GL call; edits not yet saved are lost, as with the close
// button.
#include <atomic>
#include <cerrno>
#include <cstring>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include "runtime/window/window_internal.h"

namespace {

std::atomic<bool> ending{false};
// The dialog program showing a box for this process, 0 while none is up.
std::atomic<pid_t> dialog_program{0};

int on_broken_connection(Display*) {
    platform_display_lost();
}

}  // namespace

void platform_watch_display_connections() {
    // One handler serves every connection of the process, those opened later included.
    XSetIOErrorHandler(on_broken_connection);
    // A request written to a connection the server has already closed would end the process with
    // SIGPIPE before Xlib could see the break; ignored, the write fails and Xlib reports it. The
    // dialog programs start with default dispositions.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void platform_note_dialog_program(pid_t pid) {
    dialog_program.store(pid);
}

void platform_display_lost() {
    if (ending.exchange(true)) {
        // Another thread is ending the process; this one must not go on with its connection.
        for (;;) {
            pause();
        }
    }
    // A box on the screen belongs to the program that is going away.
    if (const pid_t box = dialog_program.load(); box > 0) {
        kill(box, SIGTERM);
    }
    static const char lost[] = ": lost the connection to the display\n";
    iovec line[2] = {{program_invocation_short_name, std::strlen(program_invocation_short_name)},
                     {const_cast<char*>(lost), sizeof lost - 1}};
    while (writev(STDERR_FILENO, line, 2) < 0 && errno == EINTR) {
    }
    _exit(1);
}
