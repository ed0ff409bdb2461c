// The Linux form of `wake_signal`: an eventfd, or a futex word.
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>

#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "runtime/base/wake_signal.h"

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word is a plain word");

timespec timespec_of(std::chrono::nanoseconds ns) {
    return {static_cast<time_t>(ns.count() / 1'000'000'000),
            static_cast<long>(ns.count() % 1'000'000'000)};
}

}  // namespace

wake_signal::wake_signal(kind k)
    : kind_(k), fd_(k == kind::pollable ? eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC) : -1) {}

wake_signal::~wake_signal() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void wake_signal::signal() {
    if (kind_ == kind::futex_word) {
        if (given_.exchange(1) == 0) {
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&given_), FUTEX_WAKE_PRIVATE, 1, nullptr,
                    nullptr, 0);
        }
        return;
    }
    if (fd_ >= 0) {
        const uint64_t one = 1;
        (void)!write(fd_, &one, sizeof one);
    }
}

bool wake_signal::take() {
    if (kind_ == kind::futex_word) {
        return given_.exchange(0) != 0;
    }
    uint64_t count = 0;
    return fd_ >= 0 && read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

bool wake_signal::wait_until(clock::time_point deadline) {
    return kind_ == kind::futex_word ? wait_on_word(&deadline) : wait_on_fd(&deadline);
}

void wake_signal::wait() {
    while (!(kind_ == kind::futex_word ? wait_on_word(nullptr) : wait_on_fd(nullptr))) {
    }
}

bool wake_signal::wait_on_word(const clock::time_point* deadline) {
    // The futex measures an absolute deadline on the monotonic clock, the steady clock's own.
    const timespec until =
        deadline != nullptr ? timespec_of(deadline->time_since_epoch()) : timespec{};
    for (;;) {
        if (take()) {
            return true;
        }
        if (deadline != nullptr && clock::now() >= *deadline) {
            return false;
        }
        const long waited =
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&given_), FUTEX_WAIT_BITSET_PRIVATE, 0,
                    deadline != nullptr ? &until : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
        if (waited != 0 && errno == ETIMEDOUT) {
            return take();
        }
        if (waited != 0 && errno != EAGAIN && errno != EINTR) {
            // A futex the system refuses: wait in short sleeps instead.
            const auto nap = clock::now() + std::chrono::milliseconds(10);
            std::this_thread::sleep_until(deadline != nullptr ? std::min(*deadline, nap) : nap);
            if (take()) {
                return true;
            }
        }
    }
}

bool wake_signal::wait_on_fd(const clock::time_point* deadline) {
    if (fd_ < 0) {
        // Without a descriptor there is nothing to wait on: a wait without deadline sleeps in
        // short steps, so that a caller that looks again still sees what it waits for.
        std::this_thread::sleep_until(
            deadline != nullptr ? *deadline : clock::now() + std::chrono::milliseconds(10));
        return deadline == nullptr;
    }
    // No look before the poll: a signal already given makes it return at once, so a wait that
    // runs out costs one system call, not two.
    for (;;) {
        timespec timeout{};
        if (deadline != nullptr) {
            const auto left = *deadline - clock::now();
            if (left <= clock::duration::zero()) {
                return take();
            }
            timeout = timespec_of(std::chrono::duration_cast<std::chrono::nanoseconds>(left));
        }
        pollfd wait{fd_, POLLIN, 0};
        const int ready = ppoll(&wait, 1, deadline != nullptr ? &timeout : nullptr, nullptr);
        if (ready == 0) {
            return false;  // the poll measures on the same monotonic clock
        }
        if (ready > 0 && take()) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            std::this_thread::sleep_until(
                deadline != nullptr ? *deadline : clock::now() + std::chrono::milliseconds(10));
            return take() || deadline == nullptr;
        }
    }
}
