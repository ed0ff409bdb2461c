// Dynamic conventional-memory blocks, carved top-down below the video memory; their lowest start
// bounds the area the static arrays may grow into.
#include <new>

#include "runtime/base/error.h"
#include "runtime/memory/memory.h"

namespace {

// The link table and the stack of released indices are only needed once a block is asked for.
bool link_table_ready() {
    if (memory.cmem_dynamic_link) {
        return true;
    }
    memory.cmem_dynamic_link.reset(new (std::nothrow)
                                       cmem_dynamic_link_type[cmem_dynamic_link_records]());
    memory.cmem_dynamic_free_list.reset(new (std::nothrow) uint32_t[cmem_dynamic_link_records]());
    return memory.cmem_dynamic_link && memory.cmem_dynamic_free_list;
}

uint8_t* dynamic_top() {
    return memory.cmem + cmem_dynamic_top_offset;
}

}  // namespace

uint8_t* cmem_dynamic_malloc(uint32_t size) {
    if (size > 65536) {
        error(out_of_memory_dynamic_block_size);
        return nullptr;
    }
    if (size == 0) {
        return dynamic_top();
    }
    const uint32_t rounded = (size + 15) & ~uint32_t{15};

    // Find the highest gap that holds the block: between the running top (the start of the block
    // above, or the top of the area) and the end of the next block down.
    uint8_t* top = dynamic_top();
    cmem_dynamic_link_type* above = nullptr;
    cmem_dynamic_link_type* below = memory.cmem_dynamic_link_first;
    while (below != nullptr && top - below->end < static_cast<ptrdiff_t>(rounded)) {
        top = below->start;
        above = below;
        below = below->next;
    }
    const bool lowest = below == nullptr;
    if (lowest && top - memory.cmem_static_pointer < static_cast<ptrdiff_t>(rounded)) {
        error(out_of_memory_dynamic_area);
        return nullptr;
    }

    uint32_t index = 0;
    if (memory.cmem_dynamic_free_link > 0) {
        index = memory.cmem_dynamic_free_list[--memory.cmem_dynamic_free_link];
    } else {
        if (memory.cmem_dynamic_next_link >= cmem_dynamic_link_records || !link_table_ready()) {
            error(out_of_memory_dynamic_links);
            return nullptr;
        }
        index = memory.cmem_dynamic_next_link++;
    }

    cmem_dynamic_link_type& record = memory.cmem_dynamic_link[index];
    record.start = top - rounded;
    record.end = top;
    record.size = rounded;
    record.index = index;
    record.next = below;
    if (above == nullptr) {
        memory.cmem_dynamic_link_first = &record;
    } else {
        above->next = &record;
    }
    if (lowest) {
        memory.cmem_dynamic_base = record.start;
    }
    return record.start;
}

void cmem_dynamic_free(uint8_t* address) {
    if (memory.cmem_dynamic_link_first == nullptr || address == nullptr ||
        address == dynamic_top()) {
        return;
    }
    cmem_dynamic_link_type* above = nullptr;
    for (cmem_dynamic_link_type* record = memory.cmem_dynamic_link_first; record != nullptr;
         record = record->next) {
        if (record->start == address) {
            if (above == nullptr) {
                memory.cmem_dynamic_link_first = record->next;
            } else {
                above->next = record->next;
            }
            record->next = nullptr;
            memory.cmem_dynamic_free_list[memory.cmem_dynamic_free_link++] = record->index;
            return;
        }
        above = record;
    }
}
