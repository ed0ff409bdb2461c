// The program frame: start-up, the four threads, the statement event check, END and the shutdown
// handshake, the window-message queue, the return-point stack, and the error box. The error
// reporting itself is the base layer's (error.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "runtime/base/error.h"
#include "runtime/base/host.h"
#include "runtime/strings/strings.h"

// The frame's own state, which no layer below the frame sees (the flags those layers share are
// `frame`, runtime/base/error.h). Reset by `runtime_init` like every subsystem's state.
struct frame_private_state {
    std::atomic<int32_t> exit_ok{0};
    std::atomic<int32_t> exit_code{0};
    std::atomic<int32_t> lock_mainloop{0};
    double max_fps = 60.0;
    std::atomic<int32_t> vertical_retrace_happened{0};
    std::atomic<int32_t> vertical_retrace_in_progress{0};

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
    // Main-loop passes completed since start-up; the shutdown begins between two passes. The
    // passes slept through during a key wait are not counted.
    std::atomic<uint64_t> main_loop_passes{0};
};

extern frame_private_state frame_private;

// A program body: the editor runs VXMAIN; tests and test programs run bodies of their own.
using program_body = void (*)();

// Resets every subsystem's state to its start-up value and runs the start-up steps that need no
// window (tables, emulated memory, strings, key tables, screen mode 0), in start-up order. Tests
// call it so that each starts from a fresh runtime.
void runtime_init();

// A host with a window of its own to start: besides answering the runtime's requests, it takes
// part in the start-up. The window backend is one; the frame never includes it.
class frame_host : public runtime_host {
   public:
    // Before any connection to the display is opened (first start-up steps).
    virtual void prepare() = 0;
    // Creates the 640x400 window on the calling (initial) thread; false when it cannot.
    virtual bool open_window(int argc, char** argv) = 0;
    // Starts the main-loop thread, then runs the window event loop; never returns.
    virtual void run_event_loop(int argc, char** argv) = 0;
};

// The process entry: the start-up sequence with the host's window, then its event loop; the
// program thread runs `body`. Returns only when the window cannot be created.
int frame_main(int argc, char** argv, program_body body, frame_host& host);

// Runs `body` on the program thread beside the timer and main-loop threads, with `host` and no
// window of the frame's own, until the shutdown ends; returns the code the run ended with (the
// host's `exit_program` returns for such a run). The caller resets the runtime first (the test
// fixture does). The timer and main-loop threads are joined; the program thread stays parked for
// good inside `end`, touching nothing, so the next run starts clean.
int frame_run_headless(program_body body, runtime_host& host);

// The directory part of the executable's path: cut at the last "\", "/" or ":", keeping a
// colon (a drive root stays a directory) and keeping a lone leading "/" (the root); empty when
// the path has no directory part.
std::string executable_directory_of(const std::string& path);

// The thread bodies and the last step of every orderly exit.
void MAIN_LOOP();
void TIMERTHREAD();
// The last step of every orderly exit: the host ends the process with `code`, or, in a run
// started by `frame_run_headless`, returns.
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

// ---- The error box ----
// Shows the pending error's box at the statement's event check; returns only when the user
// chose to go on.
void fix_error();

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
