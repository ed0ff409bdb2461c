// The window-message queue: one-shot completions, queueing from any thread, and the window
// thread's pass that executes the requests.
#include "runtime/frame/window_queue.h"

window_queue_state window_queue;

void completion::wait() {
    std::unique_lock lock(mutex);
    finished_changed.wait(lock, [this] { return finished; });
}

void completion::finish() {
    const std::lock_guard lock(mutex);
    finished = true;
    finished_changed.notify_all();
}

void window_queue_set_accepting(bool accepting) {
    window_queue.window_up.store(accepting);
}

void queue_window_message(window_message* message) {
    {
        const std::lock_guard lock(window_queue.mutex);
        if (window_queue.window_up.load()) {
            window_queue.messages.push_back(message);
            window_queue.work.signal();  // the window thread may be asleep with nothing to show
            return;
        }
    }
    if (message->done != nullptr) {
        message->done->finish();
    } else {
        delete message;
    }
}

void process_window_queue() {
    const std::lock_guard lock(window_queue.mutex);
    while (!window_queue.messages.empty()) {
        window_message* message = window_queue.messages.front();
        window_queue.messages.pop_front();
        completion* done = message->done;
        message->execute();
        if (done != nullptr) {
            done->finish();  // the sender owns the message
        } else {
            delete message;
        }
    }
}
