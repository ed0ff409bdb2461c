// Emulated conventional memory, the static heap, array descriptors, DEF SEG, PEEK and POKE, and
// (with the files) memory-image files and file handles.
#pragma once

#include <cstddef>
#include <cstdint>

// Segment S and offset O always denote byte S * 16 + O; every segment:offset pair lies inside.
inline constexpr size_t cmem_size = 1114099;
inline constexpr uint32_t cmem_dblock_offset = 0x500;
inline constexpr uint32_t cmem_static_base_offset = 0x10500;
inline constexpr uint32_t cmem_dynamic_top_offset = 0xA0000;

// The whole emulated memory model of one run. `cmem` is zeroed at start-up; the BIOS data area,
// the default data segment and the static arrays live at fixed places inside it.
struct memory_state {
    alignas(16) uint8_t cmem[cmem_size] = {};
    uint8_t* dblock = nullptr;               // cmem + 0x500, the default data segment
    uint8_t* defseg = nullptr;               // the current DEF SEG segment * 16
    uint32_t vxs_cmem_sp = 0x100;            // strings in the default data segment grow up
    uint32_t cmem_sp = 0x10000;              // the emulated stack grows down
    uint8_t* cmem_static_base = nullptr;     // cmem + 0x10500
    uint8_t* cmem_static_pointer = nullptr;  // next static array in conventional memory
    uint8_t* cmem_dynamic_base = nullptr;    // lowest dynamic block, initially cmem + 0xA0000
};

extern memory_state memory;

// Resets the emulated memory and the static heap to their start-up state.
void memory_init();
