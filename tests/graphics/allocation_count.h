// Counts the heap allocations of the graphics test binary, so that a test can show that an
// operation on a hot path obtains no memory.
#pragma once

#include <cstdint>

// Allocations made through operator new since the program started (all threads).
uint64_t allocations_so_far();
