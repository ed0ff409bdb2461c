/*
 * Resets the global memory state by rebuilding it in place.
 */
#include <memory>

#include "runtime/memory/memory.h"

memory_state memory;

void memory_init() {
    // Frees every static-heap block, so old addresses into them die.
    std::destroy_at(&memory);
    std::construct_at(&memory);
}
