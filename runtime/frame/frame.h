// The program frame: start-up, the four threads, the statement event check, END and the shutdown
// handshake, the window-message queue, the return-point stack, and runtime errors with their box.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// A program body: the editor runs VXMAIN; tests and test programs run bodies of their own.
using program_body = void (*)();

// The frame flags that the threads share. Each has one writer per transition and is polled by the
// others with short sleeps, so every access is atomic.
struct frame_state {
    std::atomic<int32_t> vxevent{0};
    std::atomic<uint8_t> stop_program{0};
    std::atomic<uint8_t> suspend_program{0};
    std::atomic<uint8_t> close_program{0};
    std::atomic<int32_t> exit_value{0};
    std::atomic<int32_t> exit_blocked{0};
    std::atomic<int32_t> exit_ok{0};
    std::atomic<int32_t> exit_code{0};
    std::atomic<int32_t> lock_mainloop{0};
    std::atomic<int32_t> autodisplay{1};
    double max_fps = 60.0;
    std::atomic<int32_t> vertical_retrace_happened{0};
    std::atomic<int32_t> vertical_retrace_in_progress{0};

    // The error being handled: only the first error counts until the event check has shown it.
    // Read and written by the program thread only.
    int32_t new_error = 0;
    int32_t error_err = 0;
    uint32_t error_line = 0;
    uint32_t error_included_line = 0;
    std::string error_included_file;

    // The command line as stored at start-up: the program path and the remaining arguments.
    std::string program_path;
    std::string command_string;
    std::string start_directory;
};

extern frame_state frame;

// Resets every subsystem's state to its start-up value and runs the start-up steps that need no
// window (tables, emulated memory, strings, key tables, screen mode 0), in start-up order. Tests
// call it so that each starts from a fresh runtime.
void runtime_init();

// The process entry: the start-up sequence with the window, then the window event loop; the
// program thread runs `body`. Returns only when the window cannot be created.
int frame_main(int argc, char** argv, program_body body);

// ---- Statement events, END, shutdown ----
void evnt(uint32_t line, uint32_t included_line = 0, const char* included_file = nullptr);
void events();
[[noreturn]] void end();
[[noreturn]] void sub_end();
int32_t stop_program_state();
int32_t func__exit();
void sub__fullscreen(int32_t method, int32_t passed);
void sub__title(const std::string& text);

// ---- Runtime errors ----
void error(int32_t code);
void error_set_line(uint32_t line, uint32_t included_line, const char* included_file);
void fix_error();
const char* name_of(int32_t code);
void clear_error();
int32_t get_error_err();
uint32_t get_error_erl();
uint32_t func__errorline();
uint32_t func__inclerrorline();
std::string func__inclerrorfile();
std::string func__errormessage(int32_t code, int32_t passed);

// The modal message box: buttons "ok" or "yesno", error icon, first button default. Returns 1 for
// OK or Yes, 0 for No or a box closed without a choice.
int32_t gui_alert(const char* message, const char* title, const char* buttons);

// Ends the process with the given code without the shutdown handshake (critical errors).
[[noreturn]] void process_exit_now(int32_t code);
