// Reporting runtime errors: the frame flags, the pending-error rule, the critical errors that end
// the process at once, the error-information functions, and the hooks through which the layers
// below the program frame reach its waiting steps.
#include "runtime/base/error.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <thread>

#include "runtime/base/wake_signal.h"

frame_state frame;

namespace {

frame_wait_hooks wait_hooks;

// A critical error's box: its text and title.
struct critical_box {
    const char* text = nullptr;
    const char* title = nullptr;
};

constexpr const char* critical_title_numbered[] = {
    "Critical Error #2",  "Critical Error #3",  "Critical Error #4",  "Critical Error #5",
    "Critical Error #6",  "Critical Error #7",  "Critical Error #8",  "Critical Error #9",
    "Critical Error #10", "Critical Error #11", "Critical Error #12", "Critical Error #13",
    "Critical Error #14", "Critical Error #15", "Critical Error #16", "Critical Error #17",
    "Critical Error #18",
};

// The codes that cannot wait for the statement's end; text is nullptr for every other code.
critical_box critical_box_of(int32_t code) {
    switch (code) {
        case division_by_zero:
            return {"Division by zero", "Critical Error"};
        case out_of_stack_space:
            return {"Out of stack space", "Critical Error"};
        case out_of_memory_for_arrays:
            return {"Out of memory", "Critical Error #1"};
        case 259:
            return {"Cannot find dynamic library file", "Critical Error"};
        case 260:
        case 261:
            return {"Sub/Function does not exist in dynamic library", "Critical Error"};
        case 270:
            return {"_GL command called outside of SUB _GL's scope", "Critical Error"};
        case 271:
            return {"END/SYSTEM called within SUB _GL's scope", "Critical Error"};
        default:
            break;
    }
    // Each allocator of the runtime has its own code from 502 up, numbered in the title.
    if (code >= 502 && code <= 518) {
        return {"Out of memory", critical_title_numbered[code - 502]};
    }
    return {};
}

}  // namespace

void error(int32_t code) {
    // The diagnostic log writes nothing unless a log handler is named; there is none to feed here.
    const critical_box critical = critical_box_of(code);
    if (critical.text != nullptr) {
        gui_alert(critical.text, critical.title, "ok");
        // A critical error is a failure: the process must not report success.
        process_exit_now(1);
    }
    if (error_pending()) {
        return;  // only the first error of a statement is reported
    }
    frame.new_error = code <= 0 ? illegal_function_call : code;
    frame.vxevent.store(1);
}

void error_set_line(uint32_t line, uint32_t included_line, const char* included_file) {
    frame.error_line = line;
    frame.error_included_line = included_line;
    frame.error_included_file = included_file != nullptr ? included_file : "";
}

void clear_error() {
    frame.new_error = 0;
    frame.error_err = 0;
}

int32_t get_error_err() {
    return frame.error_err;
}

uint32_t get_error_erl() {
    return frame.error_line;
}

uint32_t func__errorline() {
    return frame.error_line;
}

uint32_t func__inclerrorline() {
    return frame.error_included_line;
}

std::string func__inclerrorfile() {
    return frame.error_included_line != 0 ? frame.error_included_file : std::string();
}

std::string func__errormessage(int32_t code, int32_t passed) {
    return name_of(passed != 0 ? code : frame.error_err);
}

void process_exit_now(int32_t code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

void frame_install_wait_hooks(const frame_wait_hooks& hooks) {
    wait_hooks = hooks;
}

void frame_event_check(uint32_t line) {
    if (wait_hooks.event_check != nullptr) {
        wait_hooks.event_check(line);
    }
}

std::atomic<bool>& key_wait_mark::state() const {
    return kind_ == box_answer ? frame.program_waiting_for_answer : frame.program_waiting_for_key;
}

void key_wait_mark::begin() {
    begun_ = true;
    state().store(true);
    main_loop_wake.signal();
}

void key_wait_mark::end() {
    if (!begun_) {
        return;
    }
    begun_ = false;
    state().store(false);
    if (wait_hooks.key_wait_ended != nullptr) {
        wait_hooks.key_wait_ended();
    }
    main_loop_wake.signal();
}

void frame_request_exit(int32_t bits) {
    frame.exit_value.fetch_or(bits);
    main_loop_wake.signal();
}

void frame_park() {
    if (wait_hooks.park != nullptr) {
        wait_hooks.park();
    }
    // Only a frame that installed no hook gets here: the thread waits for the end of the process.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}
