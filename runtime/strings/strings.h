// The runtime string value, its storage and temporaries, string functions, number text and the
// rounding of floating values to integers.
#pragma once

#include <cstdint>

// One string: a descriptor pointing at bytes in the one growable string area (or at constant bytes
// for a read-only view). Descriptors are pooled and recycled, never returned to the system.
struct vxs {
    uint8_t* data;
    int32_t length;
    uint8_t cmem_resident;
    uint16_t* cmem_record;
    uint16_t cmem_record_offset;
    uint32_t heap_index;
    uint8_t temporary;
    uint32_t temp_index;
    uint8_t fixed_length;
    uint8_t read_only;
    void* field_link;
};

// Resets the string storage to its start-up state (empty area, lists and descriptor pool) and
// creates the two strings that live in emulated memory (`nothingstring`, `singlespace`).
void strings_init();

extern vxs* nothingstring;
extern vxs* singlespace;

vxs* vxs_new(int32_t length, int32_t temporary);
vxs* vxs_new_txt(const char* text);
vxs* vxs_new_txt_len(const char* bytes, int32_t length);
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

uint64_t round_half_even_u64(long double value);
int32_t round_half_even_i32(float value);
