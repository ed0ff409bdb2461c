// Reporting runtime errors: the pending-error rule, the critical errors that end the process at
// once, the error box shown at the statement's event check, and the error-information functions.
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "runtime/frame/frame.h"
#include "runtime/platform/wake_signal.h"

namespace {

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
        case 11:
            return {"Division by zero", "Critical Error"};
        case 256:
            return {"Out of stack space", "Critical Error"};
        case 257:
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

// The program name shown in the box's title: the program path without its directory part, which
// may be written with either separator.
std::string program_name_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Errors from 300 to 315 concern the program's own memory blocks and checks; going on after them
// would only fail again, so their box offers no choice.
bool ends_the_program(int32_t code) {
    return code >= 300 && code <= 315;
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
    if (frame.new_error != 0) {
        return;  // only the first error of a statement is reported
    }
    frame.new_error = code <= 0 ? 5 : code;
    frame.vxevent.store(1);
}

void error_set_line(uint32_t line, uint32_t included_line, const char* included_file) {
    frame.error_line = line;
    frame.error_included_line = included_line;
    frame.error_included_file = included_file != nullptr ? included_file : "";
}

void fix_error() {
    const int32_t code = frame.new_error;
    const bool critical = ends_the_program(code);
    std::string title;
    std::string body;
    try {
        const bool in_included = frame.error_included_line != 0;
        const uint32_t line = in_included ? frame.error_included_line : frame.error_line;
        const std::string file = in_included ? frame.error_included_file : "main module";
        body = "Line: " + std::to_string(line) + " (in " + file + ")\n" + name_of(code) +
               (critical ? "" : "\nContinue?");
        title = std::string(critical ? "Critical Error #" : "Unhandled Error #") +
                std::to_string(static_cast<uint32_t>(code)) + " - " +
                program_name_of(frame.program_path);
    } catch (const std::bad_alloc&) {
        // Without memory for the texts no box can be shown; this is a failure like any other.
        process_exit_now(1);
    }
    // The window shows the page as the failing statement left it while the box waits.
    program_waits_for_key.signal();
    if (critical) {
        gui_alert(body.c_str(), title.c_str(), "ok");
        process_exit_now(1);
    }
    if (gui_alert(body.c_str(), title.c_str(), "yesno") == 1) {
        // The failed statement is not repeated; the program goes on with the next one.
        frame.new_error = 0;
        return;
    }
    // No, or a box closed without a choice: the main-loop thread shuts down once this thread is
    // parked; nothing is saved.
    frame.close_program.store(1);
    end();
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
