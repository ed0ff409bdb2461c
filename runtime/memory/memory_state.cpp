// The one memory model of the run and its start-up state.
#include <cstring>
#include <memory>
#include <utility>

#include "runtime/base/error.h"
#include "runtime/memory/memory.h"

alignas(16) uint8_t conventional_memory_bytes[cmem_size];
memory_state memory;

namespace {

memory_hooks installed_hooks;

// The bytes are zero until the first run writes them: only a later reset clears them.
bool cmem_written = false;

}  // namespace

void memory_install_hooks(const memory_hooks& hooks) {
    installed_hooks = hooks;
}

void memory_init() {
    // Reconstructing the state releases every static-heap block and the dynamic link table of an
    // earlier run; the descriptors that lived there go with them.
    std::destroy_at(&memory);
    std::construct_at(&memory);
    if (std::exchange(cmem_written, true)) {
        std::memset(conventional_memory_bytes, 0, cmem_size);
    }
    if (installed_hooks.forget_placed != nullptr) {
        installed_hooks.forget_placed();
    }

    memory.dblock = memory.cmem + cmem_dblock_offset;
    memory.defseg = memory.dblock;

    // The top 8 bytes of the default data segment hold a zero value that stays there for the
    // whole run; the emulated stack starts below it.
    memory.cmem_sp -= 8;
    memory.nothingvalue = memory.dblock + memory.cmem_sp;

    memory.cmem_static_base = memory.cmem + cmem_static_base_offset;
    memory.cmem_static_pointer = memory.cmem_static_base;
    memory.cmem_dynamic_base = memory.cmem + cmem_dynamic_top_offset;

    uint8_t* block = static_cast<uint8_t*>(std::calloc(mem_static_initial_size, 1));
    if (block == nullptr) {
        error(out_of_memory_static_heap);
        return;
    }
    memory.mem_static_blocks.emplace_back(block);
    memory.mem_static = block;
    memory.mem_static_pointer = block;
    memory.mem_static_limit = block + mem_static_initial_size;
    memory.mem_static_size = mem_static_initial_size;
}
