// Counts the heap allocations of a test or benchmark binary that links the counting operator
// new, so that a test or a benchmark case can show how many an operation makes (on a hot path,
// none).
#pragma once

#include <cstdint>

// Allocations made through operator new since the program started (all threads).
uint64_t allocations_so_far();
