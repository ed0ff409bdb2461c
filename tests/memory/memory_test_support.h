// Small helpers the memory tests share: positions inside emulated memory and raw descriptor words.
#pragma once

#include <cstdint>

#include "editor/editor.h"
#include "runtime/memory/memory.h"

// Byte index of an address inside `cmem`.
inline int64_t cmem_index(const void* address) {
    return static_cast<const uint8_t*>(address) - memory.cmem;
}

// Byte index inside `cmem` of an array's data start.
inline int64_t cmem_index(const array_descriptor* a) {
    return a->data_start - reinterpret_cast<int64_t>(static_cast<uint8_t*>(memory.cmem));
}

// The descriptor record as the plain 64-bit words it is made of.
inline const int64_t* descriptor_words(const array_descriptor* a) {
    return reinterpret_cast<const int64_t*>(a);
}

// True when the address lies in the current static-heap block.
inline bool in_static_heap(const void* address) {
    const auto* p = static_cast<const uint8_t*>(address);
    return p >= memory.mem_static && p < memory.mem_static_limit;
}
