// What the benchmark cases share: a fresh runtime for each case, the allocation counter, and
// the measurement of a physical baseline beside the operation, reported as a ratio.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "tests/support/allocation_count.h"

// A fresh runtime whose error boxes are answered at once instead of being shown, and whose
// errors are counted: a case that raises one measures the wrong thing.
void bench_runtime();
// The error the runtime left pending, cleared.
int32_t bench_take_error();

// Mean nanoseconds of one call of `baseline`, over at least `budget` of repeated calls.
template <typename F>
double baseline_ns(F&& baseline, std::chrono::nanoseconds budget = std::chrono::milliseconds(20)) {
    using clock = std::chrono::steady_clock;
    baseline();  // once to warm the caches the same way the operation's loop does
    int64_t calls = 0;
    const clock::time_point start = clock::now();
    clock::time_point now = start;
    do {
        for (int32_t i = 0; i < 16; ++i) {
            baseline();
        }
        calls += 16;
        now = clock::now();
    } while (now - start < budget);
    return std::chrono::duration<double, std::nano>(now - start).count() /
           static_cast<double>(calls);
}

// Runs `operation` as the case's timed loop and reports beside the time: the allocations per
// call, and, when a baseline is given, its time and the ratio of the two.
template <typename Op>
void measure(benchmark::State& state, Op&& operation, double baseline = 0.0) {
    using clock = std::chrono::steady_clock;
    // A few calls first: the steady state is measured, not the first growth of a buffer.
    for (int32_t i = 0; i < 4; ++i) {
        operation();
    }
    const uint64_t allocations_before = allocations_so_far();
    const clock::time_point start = clock::now();
    for (auto _ : state) {
        operation();
    }
    const double elapsed = std::chrono::duration<double, std::nano>(clock::now() - start).count();
    const uint64_t allocations = allocations_so_far() - allocations_before;
    const double calls = static_cast<double>(state.iterations());
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations) / calls);
    state.counters["op_ns"] = benchmark::Counter(elapsed / calls);
    if (baseline > 0.0) {
        state.counters["base_ns"] = benchmark::Counter(baseline);
        state.counters["ratio"] = benchmark::Counter(elapsed / calls / baseline);
    }
    if (const int32_t code = bench_take_error(); code != 0) {
        state.SkipWithError(("the operation raised error " + std::to_string(code)).c_str());
    }
}

// The same with an untimed `prepare` before each call (a key to read, a file to replace): each
// call is timed on its own, and only its own allocations count.
template <typename Prepare, typename Op>
void measure_prepared(benchmark::State& state, Prepare&& prepare, Op&& operation,
                      double baseline = 0.0) {
    using clock = std::chrono::steady_clock;
    double elapsed = 0.0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        const uint64_t allocations_before = allocations_so_far();
        const clock::time_point start = clock::now();
        operation();
        elapsed += std::chrono::duration<double, std::nano>(clock::now() - start).count();
        allocations += allocations_so_far() - allocations_before;
    }
    const double calls = static_cast<double>(state.iterations());
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations) / calls);
    state.counters["op_ns"] = benchmark::Counter(elapsed / calls);
    if (baseline > 0.0) {
        state.counters["base_ns"] = benchmark::Counter(baseline);
        state.counters["ratio"] = benchmark::Counter(elapsed / calls / baseline);
    }
    if (const int32_t code = bench_take_error(); code != 0) {
        state.SkipWithError(("the operation raised error " + std::to_string(code)).c_str());
    }
}
