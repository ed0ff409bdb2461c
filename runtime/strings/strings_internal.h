// Storage steps that the string operations share: descriptors, listing, compaction and the string
// area in emulated memory. Private to runtime/strings.
#pragma once

#include <cstdint>

#include "runtime/strings/strings.h"

// Bytes of headroom left after each new string, so that a slightly longer assignment grows in
// place.
inline constexpr uint32_t vxs_headroom = 32;

// Strings in the default data segment start at this offset and grow upward towards the stack.
inline constexpr uint32_t vxs_cmem_base_offset = 0x100;

// A zeroed descriptor, from the recycle stack when it holds one, else from the current block.
vxs* vxs_take_descriptor();
// Puts a descriptor on the recycle stack (error 508 when the stack cannot grow).
void vxs_recycle_descriptor(vxs* s);
// Enters s in the temporary list (error 511 when the list cannot grow).
void vxs_list_temporary(vxs* s);
// Frees the temporary-list entry of s and trims trailing free entries.
void vxs_unlist_temporary(vxs* s);

// Slides the area's strings down over gaps and grows the area when a request of `request` bytes
// would leave it more than about half full (error 512 when it cannot grow).
void vxs_compact_heap(size_t request);
// Drops freed heap-list entries, renumbering the strings that move, and enlarges the list when it
// stays at least half full (error 510).
void vxs_compact_list();
// Appends s at the end of the heap list, compacting it first when it is full.
void vxs_heap_list_append(vxs* s);
// Trims trailing freed heap-list entries and puts the area's top just past the last string.
void vxs_heap_trim_top();

// The string area in emulated memory.
// A cmem-resident string without a record: the runtime's own strings, which program code never
// addresses, so that start-up leaves the emulated stack as the memory layout describes it.
vxs* vxs_new_cmem_unrecorded(int32_t length, int32_t temporary);
void vxs_remove_cmem(vxs* s);
void vxs_move_cmem(vxs* s, uint8_t* new_data);
void vxs_copy_cmem(vxs* dest, vxs* src);
// Rewrites the record (length, offset) of a permanent cmem-resident string.
void vxs_write_cmem_record(vxs* s);
// Gives the cmem list entry of `from` to `to` (an assignment that hands bytes over).
void vxs_cmem_hand_over(vxs* to, vxs* from);

// A temporary whose bytes belong to it alone and may be changed in place.
inline bool vxs_writable_temporary(const vxs* s) {
    return s->temporary && !s->fixed_length && !s->read_only && !s->cmem_resident;
}
