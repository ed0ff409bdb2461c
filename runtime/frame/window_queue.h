// The queue through which other threads ask a window thread to act, with the wake-up it sleeps
// on. No window system here: the window backend defines the messages and does their work.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "runtime/base/wake_signal.h"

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
struct window_message {
    explicit window_message(completion* done) : done(done) {}
    virtual ~window_message() = default;
    window_message(const window_message&) = delete;
    window_message& operator=(const window_message&) = delete;

    virtual void execute() = 0;

    completion* done = nullptr;
};

struct window_queue_state {
    std::mutex mutex;
    std::deque<window_message*> messages;
    std::atomic<bool> window_up{false};
    // Given when the window thread has something to do: a message queued, and, from its host, a
    // frame published. The window thread sleeps on it (beside its display connection) while
    // there is nothing new to show.
    wake_signal work{wake_signal::kind::pollable};
};

extern window_queue_state window_queue;

// The window thread opens the queue once its window is up and closes it when the window has gone.
void window_queue_set_accepting(bool accepting);

// Appends a message for the window thread. With no window up it is never executed: a waiting
// sender is released at once, a message without a completion is destroyed.
void queue_window_message(window_message* message);
// The window thread's pass over the queue: execute every message.
void process_window_queue();
