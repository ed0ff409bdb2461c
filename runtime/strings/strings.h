// What the strings half of the data layer offers every layer above it: the runtime string value,
// its storage and temporaries, the string functions and number text. The rule that turns a
// floating value into an integer is rounding.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One string: a descriptor pointing at bytes in the one growable string area (or at constant bytes
// for a read-only view). Descriptors are pooled and recycled, never returned to the system.
struct vxs {
    uint8_t* data = nullptr;  // the first byte
    int32_t length = 0;       // bytes
    // 1 when the bytes lie in the string area of emulated memory (listed in the cmem list).
    uint8_t cmem_resident = 0;
    // A permanent string in emulated memory: its (length, offset) record there, and where that
    // record sits in the default data segment.
    uint16_t* cmem_record = nullptr;
    uint16_t cmem_record_offset = 0;
    uint32_t heap_index = 0;     // place in the heap list (the cmem list when cmem-resident)
    uint8_t temporary = 0;       // 1 for a temporary, freed by its consumer or the statement's end
    uint32_t temp_index = 0;     // place in the temporary list; 0 when not listed
    uint8_t fixed_length = 0;    // 1 for a view onto a variable's own storage of fixed size
    uint8_t read_only = 0;       // 1 for a view of constant bytes, copied before any change
    void* field_link = nullptr;  // a string bound by FIELD; null otherwise
};

// Descriptors are handed out from blocks of this many; a used-up block is kept and a new one made.
inline constexpr uint32_t vxs_descriptor_block_size = 65536;

struct vxs_descriptor_chunk {
    vxs descriptors[vxs_descriptor_block_size] = {};
    vxs_descriptor_chunk* previous = nullptr;  // the blocks handed out before this one
};

// The string storage of one run: six blocks from malloc (the area, three lists, the recycle stack
// and the descriptor chunks). Bytes of every ordinary string sit in one contiguous area that is
// filled by bumping `vxs_heap_top`; the heap list records the strings in address order so that
// compaction can slide them down and growth can move them all at once. Strings that must live in
// emulated memory sit in the default data segment and are listed in the cmem list instead.
// Temporaries are listed in creation order so that a statement can free everything it made by
// lowering `vxs_tmp_list_nexti` back to the mark it recorded. A freed list entry holds
// `vxs_list_free` (all bits set).
struct strings_state {
    uint8_t* vxs_heap_area = nullptr;
    size_t vxs_heap_area_size = 0;
    size_t vxs_heap_top = 0;

    vxs** vxs_heap_list = nullptr;
    uint32_t vxs_heap_list_nexti = 0;
    uint32_t vxs_heap_list_lasti = 0;

    vxs** vxs_tmp_list = nullptr;
    uint32_t vxs_tmp_list_nexti = 1;  // entry 0 is never used, so a temp_index of 0 means unlisted
    uint32_t vxs_tmp_list_lasti = 0;

    vxs_descriptor_chunk* vxs_descriptor_block = nullptr;
    uint32_t vxs_descriptor_block_used = 0;

    vxs** vxs_recycled_descriptors = nullptr;
    uint32_t vxs_recycled_count = 0;
    uint32_t vxs_recycled_capacity = 0;

    vxs** vxs_cmem_list = nullptr;
    uint32_t vxs_cmem_list_nexti = 0;
    uint32_t vxs_cmem_list_lasti = 0;

    // The state owns its blocks (`strings_init` frees them): a copy would free them twice.
    strings_state() = default;
    strings_state(const strings_state&) = delete;
    strings_state& operator=(const strings_state&) = delete;
};

extern strings_state strings;

// The marker of a freed entry in the heap, temporary and cmem lists.
inline vxs* const vxs_list_free = reinterpret_cast<vxs*>(~uintptr_t{0});

// Resets the string storage to its start-up state (empty area, lists and descriptor pool) and
// creates the two strings that live in emulated memory (`nothingstring`, `singlespace`).
void strings_init();

extern vxs* nothingstring;
extern vxs* singlespace;

vxs* vxs_new(int32_t length, int32_t temporary);
vxs* vxs_new_txt(const char* text);
vxs* vxs_new_txt_len(const char* bytes, int32_t length);
// A fixed-length view onto a variable's own storage; a non-zero flag says that the storage lies in
// the default data segment of emulated memory, so the view also gets a record there.
vxs* vxs_new_fixed(uint8_t* storage, int32_t size, int32_t flag);
vxs* vxs_new_cmem(int32_t length, int32_t temporary);
void vxs_maketmp(vxs* s);
void vxs_free(vxs* s);
vxs* vxs_set(vxs* dest, vxs* src);
vxs* vxs_add(vxs* a, vxs* b);
vxs* vxs_ucase(vxs* s);
vxs* vxs_lcase(vxs* s);
vxs* vxs_left(vxs* s, int32_t n);
vxs* vxs_right(vxs* s, int32_t n);
vxs* func_mid(vxs* s, int32_t start, int32_t n, int32_t n_given);
int32_t vxs_equal(vxs* a, vxs* b);
int32_t vxs_notequal(vxs* a, vxs* b);
int32_t vxs_lessthan(vxs* a, vxs* b);
int32_t vxs_greaterthan(vxs* a, vxs* b);
int32_t vxs_lessorequal(vxs* a, vxs* b);
int32_t vxs_greaterorequal(vxs* a, vxs* b);
int32_t vxs_asc(vxs* s);
int32_t vxs_asc(vxs* s, int32_t position);
vxs* func_chr(int32_t code);
vxs* func_string(int32_t count, int32_t code);
vxs* func_space(int32_t count);
int32_t func_instr(int32_t start, vxs* haystack, vxs* needle, int32_t start_given);
int32_t vxs_release_temps(uint32_t mark, int32_t value);

// STR$ of each numeric type.
vxs* vxs_str(float value);
vxs* vxs_str(double value);
vxs* vxs_str(int8_t value);
vxs* vxs_str(int16_t value);
vxs* vxs_str(int32_t value);
vxs* vxs_str(int64_t value);
vxs* vxs_str(uint8_t value);
vxs* vxs_str(uint16_t value);
vxs* vxs_str(uint32_t value);
vxs* vxs_str(uint64_t value);

// The bytes of a string as a C++ string (for diagnostics and tests).
std::string vxs_to_std(const vxs* s);
