// The portable form of `wake_signal`, for a system with neither futex nor eventfd (a browser): the
// word under a mutex, waited for on a condition. Both kinds are the same there.
#include "runtime/base/wake_signal.h"

wake_signal::wake_signal(kind k) : kind_(k) {}

wake_signal::~wake_signal() = default;

void wake_signal::signal() {
    {
        const std::lock_guard lock(mutex_);
        given_.store(1);
    }
    given_changed_.notify_one();
}

bool wake_signal::take() {
    return given_.exchange(0) != 0;
}

bool wake_signal::wait_until(clock::time_point deadline) {
    return wait_on_word(&deadline);
}

void wake_signal::wait() {
    wait_on_word(nullptr);
}

bool wake_signal::wait_on_word(const clock::time_point* deadline) {
    std::unique_lock lock(mutex_);
    const auto given = [this] { return given_.load() != 0; };
    if (deadline == nullptr) {
        given_changed_.wait(lock, given);
    } else if (!given_changed_.wait_until(lock, *deadline, given)) {
        return false;
    }
    given_.store(0);
    return true;
}

bool wake_signal::wait_on_fd(const clock::time_point* deadline) {
    return wait_on_word(deadline);
}
