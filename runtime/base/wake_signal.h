// A wake-up that threads give and one thread waits for, with a deadline; and the two wake-ups
// that the layers above share without knowing of each other.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A signal given while nobody waits is kept for the next wait, so none is lost between a check
// and the wait that follows it; several signals before a wait count as one. A pollable one is an
// eventfd, so the window thread can wait for it beside its display connection; the others are a
// futex word, whose timed wait is the cheapest the system has: an idle program is made of such
// waits running out. Where the system has neither (a browser), both kinds are a word guarded by
// a mutex and a condition, and `fd` is always -1.
class wake_signal {
   public:
    using clock = std::chrono::steady_clock;
    enum class kind { futex_word, pollable };

    explicit wake_signal(kind k = kind::futex_word);
    ~wake_signal();
    wake_signal(const wake_signal&) = delete;
    wake_signal& operator=(const wake_signal&) = delete;

    // Any thread, any time; costs one system call.
    void signal();
    // Waits until the signal is given or `deadline` passes; true when it was given (it is then
    // taken). A pollable one without a descriptor (the system refused one) only sleeps to the
    // deadline.
    bool wait_until(clock::time_point deadline);
    // Waits until the signal is given, however long that takes, and takes it.
    void wait();
    // Takes a signal that was given, without waiting; false when there was none.
    bool take();
    // For poll(); -1 when there is none (always, for a futex word).
    int fd() const { return fd_; }

   private:
    // Without a deadline (null) the waits last until the signal is given.
    bool wait_on_word(const clock::time_point* deadline);
    bool wait_on_fd(const clock::time_point* deadline);

    [[maybe_unused]] const kind kind_;  // one kind only, in the portable form
    int fd_ = -1;
    std::atomic<uint32_t> given_{0};  // the futex word: 1 while a signal waits to be taken
    // The portable form's wait for the word.
    std::mutex mutex_;
    std::condition_variable given_changed_;
};

// Wakes the program thread from a key wait (INPUT$, the INPUT statement, END's prompt, a pause):
// given for every key put into the keyboard buffer, as a pause begins or ends, for the stop, and
// for an event the program must check. The waits have no other reason to wake.
extern wake_signal program_wake;

// Wakes the main-loop thread from its sleep: given as the program thread begins or ends a key
// wait, and after a flag the main loop acts on at once is set (a close request, a forced frame).
extern wake_signal main_loop_wake;
