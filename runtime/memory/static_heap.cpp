// The static heap: growable scratch memory for descriptors and views, released by restoring a
// pointer recorded on entry to a routine.
#include <cstdlib>
#include <new>

#include "runtime/base/error.h"
#include "runtime/memory/memory.h"

uint8_t* mem_static_malloc(uint32_t size) {
    // Rounded in 64 bits so that a size near 4 GiB cannot wrap round to a tiny block.
    const uint64_t rounded = (static_cast<uint64_t>(size) + 7) & ~uint64_t{7};
    const uint64_t room =
        static_cast<uint64_t>(memory.mem_static_limit - memory.mem_static_pointer);
    if (rounded < room) {
        uint8_t* start = memory.mem_static_pointer;
        memory.mem_static_pointer += rounded;
        return start;
    }

    // Grow: the old block is abandoned for new allocations but stays alive, since what was handed
    // out from it is still in use.
    const size_t grown = 2 * memory.mem_static_size + rounded;
    uint8_t* block = static_cast<uint8_t*>(std::calloc(grown, 1));
    if (block == nullptr) {
        error(out_of_memory_static_heap);
        return nullptr;
    }
    try {
        memory.mem_static_blocks.emplace_back(block);
    } catch (const std::bad_alloc&) {
        std::free(block);
        error(out_of_memory_static_heap);
        return nullptr;
    }
    memory.mem_static_size = grown;
    memory.mem_static = block;
    memory.mem_static_pointer = block + rounded;
    memory.mem_static_limit = block + grown;
    return block;
}

void mem_static_restore(uint8_t* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    if (at >= reinterpret_cast<uintptr_t>(memory.mem_static) &&
        at <= reinterpret_cast<uintptr_t>(memory.mem_static_limit)) {
        memory.mem_static_pointer = address;
    } else {
        memory.mem_static_pointer = memory.mem_static;
    }
}
