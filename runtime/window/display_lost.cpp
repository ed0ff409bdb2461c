// The end of the process when a connection to the display breaks: one line on standard error and
// exit code 1, at once, from whichever thread noticed first.
//
// Xlib's own handler for a broken connection calls exit(), which runs the exit handlers (the
// window library's tear-down, the GL library's destructors) on the thread that noticed while the
// other threads go on; when a second thread's connection breaks too, both sit in exit() waiting
// for each other's locks and the process never ends. Ending with _exit runs no exit handler and
// makes no further window-system or GL call; edits not yet saved are lost, as with the close
// button.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "runtime/base/platform.h"
#include "runtime/window/window_internal.h"

namespace {

std::atomic<bool> ending{false};
// The dialog program showing a box for this process, 0 while none is up.
std::atomic<pid_t> dialog_program{0};

int on_broken_connection(Display*) {
    window_display_lost();
}

// Ending the process by a signal (a terminal's Ctrl+C, a kill, a closed terminal) ends the box
// it shows too, then ends the process as the signal would have.
void on_termination(int signal) {
    if (const pid_t box = dialog_program.load(); box > 0) {
        kill(box, SIGTERM);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// The display's local socket, named before the window system starts: inside a fault handler
// only system calls may be made.
sockaddr_un display_socket{};
socklen_t display_socket_length = 0;

// Whether the display's server still answers on its local socket (the abstract name first, then
// the path). A connection taken is not enough: a server that is dying closes its clients'
// connections before its listening sockets, and in that moment a connect still succeeds though
// nobody will ever accept it. So this asks for a connection setup and waits for the first byte
// of the reply: a server that is there gives one, a dying one closes the socket without a word.
// One that stays silent a whole second counts as there: a busy server is still a server.
bool display_answers() {
    // Byte order, protocol 11.0, no authorisation: every server replies, if only to refuse.
    static const unsigned char setup[12] = {
        std::endian::native == std::endian::little ? 'l' : 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    unsigned char request[sizeof setup];
    std::memcpy(request, setup, sizeof request);
    const uint16_t major = 11;
    std::memcpy(request + 2, &major, sizeof major);
    for (const bool abstract : {true, false}) {
        sockaddr_un address = display_socket;
        socklen_t length = display_socket_length;
        if (abstract) {
            std::memmove(address.sun_path + 1, address.sun_path, sizeof address.sun_path - 1);
            address.sun_path[0] = '\0';
            length += 1;
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return true;  // nothing to tell from
        }
        bool answered = false;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            send(fd, request, sizeof request, MSG_NOSIGNAL) ==
                static_cast<ssize_t>(sizeof request)) {
            pollfd reply{fd, POLLIN, 0};
            int ready = 0;
            do {
                ready = poll(&reply, 1, 1000);
            } while (ready < 0 && errno == EINTR);
            unsigned char first = 0;
            answered = ready == 0 || (ready > 0 && recv(fd, &first, 1, MSG_DONTWAIT) == 1);
        }
        close(fd);
        if (answered) {
            return true;
        }
    }
    return false;
}

// The window system's libraries read replies that a broken connection never brings (during
// their start-up above all), and fault: the kernel's signal for a fault of the program's own
// while the display no longer answers is the end of a lost display. Every other one (raised
// inside the process, sent from another process, or any with the display there) ends the
// process as the signal would, core and status: raised again with the default action, delivered
// as the handler returns.
void on_fault(int signal, siginfo_t* info, void*) {
    const bool own_fault = info != nullptr && info->si_code > 0;
    if (own_fault && display_socket_length != 0 && !display_answers()) {
        window_display_lost();
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// ":N" or ":N.S" (a local display) gives /tmp/.X11-unix/XN; any other name, nothing.
void name_display_socket() {
    const char* display = std::getenv("DISPLAY");
    display_socket_length = 0;
    if (display == nullptr || display[0] != ':') {
        return;
    }
    std::string number(display + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        return;
    }
    const std::string path = "/tmp/.X11-unix/X" + number;
    display_socket = {};
    display_socket.sun_family = AF_UNIX;
    if (path.size() + 2 > sizeof display_socket.sun_path) {
        return;
    }
    std::memcpy(display_socket.sun_path, path.c_str(), path.size());
    display_socket_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
}

}  // namespace

void window_watch_display_connections() {
    // One handler serves every connection of the process, those opened later included.
    XSetIOErrorHandler(on_broken_connection);
    // A request written to a connection the server has already closed would end the process with
    // SIGPIPE before Xlib could see the break; ignored, the write fails and Xlib reports it. The
    // dialog programs start with default dispositions.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    name_display_socket();
    for (const int signal : {SIGSEGV, SIGBUS}) {
        struct sigaction fault {};
        fault.sa_sigaction = on_fault;
        fault.sa_flags = SA_SIGINFO;
        sigemptyset(&fault.sa_mask);
        sigaction(signal, &fault, nullptr);
    }
    // Unless the process was started to ignore them (nohup), the signals that end it end the
    // dialog program of a box that is up.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_DFL) {
            struct sigaction end {};
            end.sa_handler = on_termination;
            sigemptyset(&end.sa_mask);
            sigaction(signal, &end, nullptr);
        }
    }
}

void window_note_dialog_program(pid_t pid) {
    dialog_program.store(pid);
}

void window_display_lost() {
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
    // One write, made without waiting: a full standard error pipe must not hold the end up.
    static const char lost[] = ": lost the connection to the display\n";
    char line[256] = {};
    const size_t name = std::min(std::strlen(program_invocation_short_name), sizeof line - 64);
    std::memcpy(line, program_invocation_short_name, name);
    std::memcpy(line + name, lost, sizeof lost - 1);
    platform_write_error_output(line, name + sizeof lost - 1);
    _exit(1);
}
