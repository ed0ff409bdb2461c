// A wake-up that threads give and one thread waits for, with a deadline; and the two wake-ups
// that the layers above share without knowing of each other.
#pragma once

#include <chrono>

// A signal given while nobody waits is kept for the next wait, so none is lost between a check
// and the wait that follows it; several signals before a wait count as one. It is an eventfd, so
// the window thread can wait for it beside its display connection.
class wake_signal {
   public:
    using clock = std::chrono::steady_clock;

    wake_signal();
    ~wake_signal();
    wake_signal(const wake_signal&) = delete;
    wake_signal& operator=(const wake_signal&) = delete;

    // Any thread, any time; costs one system call.
    void signal();
    // Waits until the signal is given or `deadline` passes; true when it was given (it is then
    // taken). Without a descriptor (the system refused one) it only sleeps to the deadline.
    bool wait_until(clock::time_point deadline);
    // Takes a signal that was given, without waiting; false when there was none.
    bool take();
    // For poll(); -1 when there is none.
    int fd() const { return fd_; }

   private:
    int fd_ = -1;
};

// Given by the program thread as it begins to wait for a key (INPUT$, the INPUT statement, END's
// prompt, the error box): the main-loop thread converts the page at once instead of at its next
// beat, so the screen shows what the program drew before it waits.
extern wake_signal program_waits_for_key;

// Given when the window thread has something to do: a frame has been published, a window message
// queued. The window thread sleeps on it while there is nothing new to show.
extern wake_signal window_work;
