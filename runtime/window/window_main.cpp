// The process entry with a window: the program frame started with this backend as its host, and
// the requests the frame sends to the window thread.
#include <new>

#include "runtime/base/message_box.h"
#include "runtime/screen/screen.h"
#include "runtime/window/window.h"
#include "runtime/window/window_internal.h"

void window_set_title(const std::string& text) {
    auto* message = new (std::nothrow) glut_message_set_window_title(text, nullptr);
    if (message != nullptr) {
        queue_window_message(message);
    }
}

void window_exit_program(int32_t code) {
    completion done;
    glut_message_exit_program message(code, &done);
    queue_window_message(&message);
    done.wait();
    process_exit_now(code);
}

namespace {

void prepare_window_system() {
    window_prepare_threads();
    window_watch_display_connections();
    platform_install_keyboard_queries({window_query_lock_states, window_query_held_keys});
    message_box_install(message_box_show);
    window_queue.refresh_cached = window_refresh_cached_values;
}

}  // namespace

int window_main(int argc, char** argv, program_body body) {
    frame_host host;
    host.prepare = prepare_window_system;
    host.open_window = window_presetup;
    host.run_event_loop = run_window_loop;
    host.set_title = window_set_title;
    host.exit_program = window_exit_program;
    return frame_main(argc, argv, body, host);
}
