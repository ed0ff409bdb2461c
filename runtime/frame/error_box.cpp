// The error box shown at the statement's event check: the line, the message and "Continue?", and
// what Yes and No do.
#include <cstdint>
#include <new>
#include <string>

#include "runtime/frame/frame.h"

namespace {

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
                program_name_of(frame_private.program_path);
    } catch (const std::bad_alloc&) {
        // Without memory for the texts no box can be shown; this is a failure like any other.
        process_exit_now(1);
    }
    // The window shows the page as the failing statement left it while the box waits.
    key_wait_mark waiting(key_wait_mark::box_answer);
    waiting.begin();
    if (critical) {
        gui_alert(body.c_str(), title.c_str(), "ok");
        process_exit_now(1);
    }
    const int32_t answer = gui_alert(body.c_str(), title.c_str(), "yesno");
    waiting.end();
    if (answer == 1) {
        // The failed statement is not repeated; the program goes on with the next one.
        frame.new_error = 0;
        return;
    }
    // No, or a box closed without a choice: the main-loop thread shuts down once this thread is
    // parked; nothing is saved.
    frame.close_program.store(1);
    end();
}
