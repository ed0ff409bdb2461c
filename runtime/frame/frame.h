// The program frame: start-up, the four threads, the statement event check, END and the shutdown
// handshake, the window-message queue, the return-point stack, and runtime errors with their box.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "runtime/strings/strings.h"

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

    // The title the window is created with; none means "Untitled". Set by `sub__title`.
    std::optional<std::string> window_title;

    // The return-point stack of the program body's internal routine calls. It starts with room
    // for `return_points` entries and doubles whenever it fills up.
    struct free_delete {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    static constexpr uint32_t initial_return_points = 16384;
    uint32_t return_points = initial_return_points;
    std::unique_ptr<uint32_t, free_delete> return_point{
        static_cast<uint32_t*>(std::malloc(initial_return_points * sizeof(uint32_t)))};
    uint32_t next_return_point = 0;

    // Set while END waits for the key that dismisses its prompt.
    std::atomic<bool> end_prompt_waiting{false};
    // Main-loop passes completed since start-up; the shutdown begins between two passes.
    std::atomic<uint64_t> main_loop_passes{0};
    // Set while the frame runs without a window (tests): `program_exit` hands the exit code back
    // instead of ending the process, and the lock-key follow-up, which asks X, is skipped.
    std::atomic<bool> headless{false};
    // For tests only: while set, the main loop's beat neither converts the page nor counts a
    // frame, so every frame published comes from a program starting to wait for a key.
    std::atomic<bool> hold_conversion_beat{false};
};

extern frame_state frame;

// Resets every subsystem's state to its start-up value and runs the start-up steps that need no
// window (tables, emulated memory, strings, key tables, screen mode 0), in start-up order. Tests
// call it so that each starts from a fresh runtime.
void runtime_init();

// The process entry: the start-up sequence with the window, then the window event loop; the
// program thread runs `body`. Returns only when the window cannot be created.
int frame_main(int argc, char** argv, program_body body);

// Runs `body` on the program thread beside the timer and main-loop threads, with no window and
// no X, until the shutdown ends; returns the code `program_exit` was given instead of ending the
// process. The caller resets the runtime first (the test fixture does). The timer and main-loop
// threads are joined; the program thread stays parked for good inside `end`, touching nothing,
// so the next run starts clean.
int frame_run_headless(program_body body);

// Milliseconds since start-up, from a high-resolution counter, rounded to the nearest.
int64_t GetTicks();

// The directory part of the executable's path: cut at the last "\", "/" or ":", keeping a
// colon (a drive root stays a directory) and keeping a lone leading "/" (the root); empty when
// the path has no directory part.
std::string executable_directory_of(const std::string& path);

// The thread bodies and the last step of every orderly exit.
void MAIN_LOOP();
void TIMERTHREAD();
// Ends the process with `code` through the window thread (directly when no window is up); in a
// headless run it hands the code to `frame_run_headless` and returns.
void program_exit(int32_t code);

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

// ---- The statement frame ----

// The epilogue that follows every statement of a program body: release the statement's
// temporary strings and, only when something is pending, run the event check. A body or routine
// takes one on entry (which records the temporary-string mark) and ends each statement with it:
//     statement_frame f;
//     sub_cls();
//     f.end(12);
struct statement_frame {
    uint32_t mark = strings.vxs_tmp_list_nexti;

    void end(uint32_t line) const {
        release_temps();
        if (frame.vxevent.load(std::memory_order_relaxed) != 0) {
            evnt(line);
        }
    }
    // For a condition: releases the temporaries its evaluation made and returns its value.
    int32_t release(int32_t value) const { return vxs_release_temps(mark, value); }
    void release_temps() const {
        if (strings.vxs_tmp_list_nexti > mark) {
            vxs_release_temps(mark, 0);
        }
    }
};

// ---- Return points ----

// A call of an internal routine pushes the code of its resume point.
void return_point_push(uint32_t code);
// RETURN: takes the resume code (1 resumes after the call, 0 leaves the program body). An empty
// stack or any other code raises error 3 and gives -1: the statement's event check then shows
// the error and END follows.
int32_t return_point_pop();
// Doubles the stack; error 256 when it cannot grow.
void more_return_points();

// ---- Requests for the presenter ----

// What the program and the keys ask of the window image: the full-screen setting, its
// smoothing, and a forced rebuild of the next frame. Written by `sub__fullscreen` and the
// full-screen key, consumed by the converter and the presenter.
struct display_requests_state {
    std::atomic<int32_t> full_screen{0};       // 0 windowed, 1 stretched, 2 square pixels
    std::atomic<int32_t> full_screen_set{-1};  // pending setting, -1 when none
    std::atomic<int32_t> fullscreen_smooth{0};
    std::atomic<int32_t> fullscreen_allowedmode{0};
    std::atomic<int32_t> fullscreen_allowedsmooth{0};
    std::atomic<int32_t> force_display_update{0};
    // Beats of the main loop's conversion (whether or not it converted); bit 3 is the blink
    // phase. The extra conversions for a program that starts to wait for a key do not count.
    std::atomic<uint32_t> frame{0};
    // Whether the OpenGL in use offers framebuffer objects, noted when the window is made.
    std::atomic<int32_t> framebufferobjects_supported{0};
};

extern display_requests_state display_requests;
