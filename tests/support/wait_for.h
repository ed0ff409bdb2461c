// Waiting in a test for a state the product publishes: polls `condition` every millisecond or
// two until it holds, or gives up after `timeout` (an upper bound for a failing test, never a
// measure of how long anything takes).
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

template <typename Condition>
bool wait_for(Condition condition,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace test_support
