// The browser backend as the run's host: the frame started with it, and what it answers the
// runtime's requests with (the title and the end of the run on the page, frames drawn on the
// page's thread, the box as a dialog of the page, the lock keys as the page's key events tell
// them, and durability as a write-back of the files to the browser's storage).
#include <cerrno>
#include <new>

#include <unistd.h>

#include "runtime/web/web.h"
#include "runtime/web/web_internal.h"

namespace {

class web_host final : public frame_host {
   public:
    void prepare() override {}
    // The page made the canvas before the program started.
    bool open_window(int, char**) override { return true; }
    void run_event_loop(int, char**) override {
        // The page's own thread runs its event loop and draws; this thread runs the main loop.
        MAIN_LOOP();
    }

    void set_title(const std::string& text) override { web_set_title(text); }
    void frame_published() override { web_frame_published(); }
    void exit_program(int32_t code) override {
        // Whatever was written is in the browser's storage before the run ends; the page hears
        // of the end from the runtime's exit. As natively, no exit handler runs meanwhile.
        web_store_files();
        process_exit_now(code);
    }
    int32_t message_box(const char* message, const char* title, const char* buttons) override {
        return web_message_box(message, title, buttons);
    }
    std::optional<host_lock_states> lock_states() override { return web_lock_states(); }
    int make_durable(int fd, bool contents_only) override {
        // The browser's file system keeps its files in memory: written back to the browser's
        // storage, they last.
        if (const int err = runtime_host::make_durable(fd, contents_only);
            err != 0 && err != EINVAL && err != ENOSYS) {
            return err;
        }
        return web_store_files();
    }
};

// The host serves every thread until the run ends, so it is never destroyed.
web_host* const the_web_host = new web_host;

}  // namespace

int web_main(int argc, char** argv, program_body body) {
    return frame_main(argc, argv, body, *the_web_host);
}
