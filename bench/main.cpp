// The benchmark binary's entry.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
