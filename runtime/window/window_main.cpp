// The window backend as the run's host: the frame started with it, and what it answers the
// runtime's requests with (title and exit through the window thread's queue, frames woken on the
// same wake-up, the box through the dialog program, lock keys over a connection of its own).
#include <new>

#include "runtime/window/window.h"
#include "runtime/window/window_internal.h"

namespace {

class window_host final : public frame_host {
   public:
    void prepare() override {
        window_prepare_threads();
        window_watch_display_connections();
    }
    bool open_window(int argc, char** argv) override { return window_presetup(argc, argv); }
    void run_event_loop(int argc, char** argv) override { run_window_loop(argc, argv); }

    void set_title(const std::string& text) override {
        // Before the window is up the queue drops it: the window is created with the title the
        // frame remembered.
        auto* message = new (std::nothrow) window_message_set_title(text, nullptr);
        if (message != nullptr) {
            queue_window_message(message);
        }
    }
    void frame_published() override { window_queue.work.signal(); }
    void exit_program(int32_t code) override {
        // With the window up, the window thread ends the process; with none, it ends here.
        completion done;
        window_message_exit_program message(code, &done);
        queue_window_message(&message);
        done.wait();
        process_exit_now(code);
    }
    int32_t message_box(const char* message, const char* title, const char* buttons) override {
        return message_box_show(message, title, buttons);
    }
    std::optional<host_lock_states> lock_states() override { return window_query_lock_states(); }
    host_held_keys held_keys() override { return window_query_held_keys(); }
    host_window_values window_values() override {
        const std::lock_guard lock(window_cache.mutex);
        return window_cache.values;
    }
};

// The host serves every thread until the process ends, so it is never destroyed.
window_host* const the_window_host = new window_host;

}  // namespace

int window_main(int argc, char** argv, program_body body) {
    return frame_main(argc, argv, body, *the_window_host);
}
