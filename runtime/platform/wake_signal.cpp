// The eventfd behind `wake_signal`, and the shared wake-ups.
#include "runtime/platform/wake_signal.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

wake_signal program_waits_for_key;
wake_signal window_work;

wake_signal::wake_signal() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

wake_signal::~wake_signal() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void wake_signal::signal() {
    if (fd_ >= 0) {
        const uint64_t one = 1;
        (void)!write(fd_, &one, sizeof one);
    }
}

bool wake_signal::take() {
    uint64_t count = 0;
    return fd_ >= 0 && read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

bool wake_signal::wait_until(clock::time_point deadline) {
    if (fd_ < 0) {
        std::this_thread::sleep_until(deadline);
        return false;
    }
    // No look before the poll: a signal already given makes it return at once, so a wait that
    // runs out costs one system call, not two.
    for (;;) {
        const auto left = deadline - clock::now();
        if (left <= clock::duration::zero()) {
            return take();
        }
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                               static_cast<long>(ns % 1'000'000'000)};
        pollfd wait{fd_, POLLIN, 0};
        const int ready = ppoll(&wait, 1, &timeout, nullptr);
        if (ready == 0) {
            return false;  // the poll measures on the same monotonic clock
        }
        if (ready > 0 && take()) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            std::this_thread::sleep_until(deadline);
            return take();
        }
    }
}
