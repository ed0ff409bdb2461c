// The window thread's side of the frame: creating the window, its event loop and idle callback,
// and the queue through which other threads ask the window thread to act. No GL here: the
// messages' work is done in window.cpp.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

// A one-shot event: a sender waits until the window thread has finished its request.
struct completion {
    std::mutex mutex;
    std::condition_variable finished_changed;
    bool finished = false;

    void wait();
    void finish();
};

// A request for the window thread. A sender that waits for the answer gives a completion and
// owns the message; without one the queue owns it and destroys it once executed.
struct glut_message {
    explicit glut_message(completion* done) : done(done) {}
    virtual ~glut_message() = default;
    glut_message(const glut_message&) = delete;
    glut_message& operator=(const glut_message&) = delete;

    virtual void execute() = 0;

    completion* done = nullptr;
};

struct glut_message_set_cursor : glut_message {
    glut_message_set_cursor(int32_t style, completion* done) : glut_message(done), style(style) {}
    void execute() override;
    int32_t style = 0;
};

struct glut_message_warp_pointer : glut_message {
    glut_message_warp_pointer(int32_t x, int32_t y, completion* done)
        : glut_message(done), x(x), y(y) {}
    void execute() override;
    int32_t x = 0;
    int32_t y = 0;
};

struct glut_message_get : glut_message {
    glut_message_get(int32_t query, completion* done) : glut_message(done), query(query) {}
    void execute() override;
    int32_t query = 0;
    int32_t result = 0;
};

struct glut_message_iconify_window : glut_message {
    explicit glut_message_iconify_window(completion* done) : glut_message(done) {}
    void execute() override;
};

struct glut_message_position_window : glut_message {
    glut_message_position_window(int32_t x, int32_t y, completion* done)
        : glut_message(done), x(x), y(y) {}
    void execute() override;
    int32_t x = 0;
    int32_t y = 0;
};

struct glut_message_show_window : glut_message {
    explicit glut_message_show_window(completion* done) : glut_message(done) {}
    void execute() override;
};

struct glut_message_hide_window : glut_message {
    explicit glut_message_hide_window(completion* done) : glut_message(done) {}
    void execute() override;
};

struct glut_message_set_window_title : glut_message {
    glut_message_set_window_title(std::string title, completion* done)
        : glut_message(done), title(std::move(title)) {}
    void execute() override;
    std::string title;
};

struct glut_message_exit_program : glut_message {
    glut_message_exit_program(int32_t code, completion* done) : glut_message(done), code(code) {}
    void execute() override;
    int32_t code = 0;
};

// The window values that queries get at once, without waiting for the window thread; refreshed
// on every idle pass.
struct window_cached_values {
    int32_t x = 0;
    int32_t y = 0;
    int32_t border_width = 0;
    int32_t header_height = 0;
};

// The queue and the cache share one mutex; the window thread holds it for a whole pass.
struct window_queue_state {
    std::mutex mutex;
    std::deque<glut_message*> messages;
    window_cached_values cached;
    std::atomic<bool> window_up{false};
};

extern window_queue_state window_queue;

bool window_is_up();
// Tests that run the queue without a window say whether it takes messages.
void window_queue_set_accepting(bool accepting);

// Appends a message for the window thread. With no window up it is never executed: a waiting
// sender is released at once, a message without a completion is destroyed.
void queue_window_message(glut_message* message);
// The window thread's pass over the queue: refresh the cache, then execute every message.
void process_window_queue();
// Refreshes the cached values from the window (window.cpp; nothing when there is no window).
void window_refresh_cached_values(window_cached_values& cached);
// A window-system value: the four cached ones at once, any other by asking the window thread.
int32_t window_get(int32_t query);

void window_set_title(const std::string& text);
// Asks the window thread to end the process; ends it here should the request ever come back.
[[noreturn]] void window_exit_program(int32_t code);

// Creates the 640x400 window on the calling (initial) thread and registers the callbacks;
// false when the display mode is not available.
bool window_presetup(int argc, char** argv);
// Starts the main-loop thread, then runs the window event loop on the calling thread.
[[noreturn]] void run_window_loop(int argc, char** argv);
void GLUT_IDLEFUNC();
