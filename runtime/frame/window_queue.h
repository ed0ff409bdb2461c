// The queue through which other threads ask the window thread to act, and the window values it
// caches. No window system here: the window backend defines the messages and does their work.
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

// The window values that queries get at once, without waiting for the window thread; the window
// thread reads them again on the first idle pass after the window may have moved.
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
    // Called at the start of each pass to bring the cached values up to date; the window backend
    // installs it with its window.
    void (*refresh_cached)(window_cached_values& cached) = nullptr;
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
