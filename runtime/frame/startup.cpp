// Process start-up: the clock, the runtime tables, the executable's directory, the command line,
// the keyboard seeding, the window, and the four threads.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include <signal.h>

#include "runtime/base/platform.h"
#include "runtime/frame/frame.h"
#include "runtime/frame/threads.h"
#include "runtime/input/input.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/rounding.h"

namespace {

// A division by zero that reaches the processor is critical: `error` shows its box and ends the
// process, so the faulting instruction never runs again.
void on_arithmetic_fault(int) {
    error(division_by_zero);
}

void install_arithmetic_fault_handler() {
    struct sigaction action {};
    action.sa_handler = on_arithmetic_fault;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
}

// A write past the process's file-size limit would otherwise end the program with SIGXFSZ and take
// the levels in memory with it; ignored, the write fails with EFBIG and the save reports an error.
void ignore_file_size_signal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

std::string joined_arguments(int argc, char** argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            joined += ' ';
        }
        joined += argv[i];
    }
    return joined;
}

}  // namespace

std::string executable_directory_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/:");
    if (cut == std::string::npos) {
        return {};  // no directory part: stay where we are
    }
    if (path[cut] == ':' || cut == 0) {
        return path.substr(0, cut + 1);  // "C:" and "/" stay directories
    }
    return path.substr(0, cut);
}

void run_program_body(program_body body) {
    set_program_float_mode();
    install_arithmetic_fault_handler();
    ignore_file_size_signal();
    // The converter now runs beside the program: a screen rebuild must wait until it has let go of
    // the pages it frees.
    screen.lock_display_required.store(1);
    body();
    sub_end();
}

int frame_main(int argc, char** argv, program_body body, frame_host& host) {
    start_ticks();
    host_install(host);
    host.prepare();
    runtime_init();

    frame_private.start_directory = platform_current_directory();
    // The data files are read and written in the program's own directory and nowhere else: when
    // it cannot be found or entered, the program stops rather than use another directory's files.
    const std::string exe_path = platform_executable_path();
    const int path_error = errno;
    const std::string exe_dir = executable_directory_of(exe_path);
    if (exe_dir.empty() || !platform_change_directory(exe_dir)) {
        const int err = exe_path.empty() ? path_error : errno;
        std::fprintf(
            stderr,
            "%s: cannot enter the directory that holds the program (%s: %s); its data "
            "files are kept there, so it stops\n",
            argc > 0 && argv[0] != nullptr ? argv[0] : "korel-editor",
            exe_path.empty() ? "/proc/self/exe" : exe_dir.c_str(),
            exe_dir.empty() && !exe_path.empty() ? "no directory in the path" : std::strerror(err));
        return 1;
    }

    frame_private.program_path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    frame_private.command_string = joined_arguments(argc, argv);

    keyboard_seed_from_platform();
    // Screen mode 0 is already set: runtime_init() ends with the start-up screen.

    if (!host.open_window(argc, argv)) {
        return 1;
    }

    std::thread(run_program_body, body).detach();
    std::thread(TIMERTHREAD).detach();
    host.run_event_loop(argc, argv);
    // The event loop never returns; should it, the shutdown ends the process.
    frame_request_exit(1);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}
