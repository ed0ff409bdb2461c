// The wake-up that the program, main-loop and window threads share, of either kind: a signal is
// never lost between a look and the wait after it, several count as one, and a wait with nothing
// given runs to its deadline.
#include "runtime/base/wake_signal.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using clock_type = wake_signal::clock;

class WakeSignal : public testing::TestWithParam<wake_signal::kind> {};

TEST_P(WakeSignal, a_signal_given_before_the_wait_is_taken_once_whatever_the_deadline) {
    struct deadline_case {
        const char* name;
        clock_type::duration from_now;
    };
    const deadline_case cases[] = {
        {"deadline ahead", 5s},
        {"deadline now", 0s},
        {"deadline already past", -1s},
    };
    for (const deadline_case& c : cases) {
        SCOPED_TRACE(c.name);
        wake_signal wake(GetParam());
        wake.signal();
        wake.signal();
        const auto start = clock_type::now();
        EXPECT_TRUE(wake.wait_until(start + c.from_now));
        EXPECT_LT(clock_type::now() - start, 1s);
        // Two signals were one: nothing is left for the next wait.
        EXPECT_FALSE(wake.wait_until(clock_type::now() + 20ms));
        EXPECT_FALSE(wake.take());
    }
}

TEST_P(WakeSignal, a_wait_with_nothing_given_runs_to_its_deadline_and_one_given_meanwhile_ends_it) {
    wake_signal wake(GetParam());
    const auto start = clock_type::now();
    EXPECT_FALSE(wake.wait_until(start + 30ms));
    EXPECT_GE(clock_type::now() - start, 30ms);

    std::thread giver([&] {
        std::this_thread::sleep_for(20ms);
        wake.signal();
    });
    const auto waited_from = clock_type::now();
    EXPECT_TRUE(wake.wait_until(waited_from + 10s));
    EXPECT_LT(clock_type::now() - waited_from, 5s);
    giver.join();

    // Without a deadline the wait lasts until the signal, and takes it.
    std::thread later_giver([&] {
        std::this_thread::sleep_for(20ms);
        wake.signal();
    });
    wake.wait();
    EXPECT_FALSE(wake.take());
    later_giver.join();
}

INSTANTIATE_TEST_SUITE_P(Kinds, WakeSignal,
                         testing::Values(wake_signal::kind::futex_word,
                                         wake_signal::kind::pollable),
                         [](const testing::TestParamInfo<wake_signal::kind>& info) {
                             return info.param == wake_signal::kind::futex_word ? "futex_word"
                                                                                : "pollable";
                         });

}  // namespace
