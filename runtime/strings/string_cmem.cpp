// Strings kept in the default data segment of emulated memory. Their bytes grow upward from offset
// 0x100 (`vxs_cmem_sp`) towards the emulated stack; a permanent one made for the program also has a
// record of two words (length, offset) on that stack, through which program code finds it in
// emulated memory.
#include <cstdlib>
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/memory/memory.h"
#include "runtime/strings/strings.h"
#include "runtime/strings/strings_internal.h"

namespace {

constexpr uint32_t initial_cmem_list_lasti = 1023;
constexpr uint32_t cmem_record_bytes = 4;

uint32_t offset_in_dblock(const uint8_t* p) {
    return static_cast<uint32_t>(p - memory.dblock);
}

void put_word(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Takes a record from the emulated stack for s; `code` is raised when it would reach string bytes.
bool take_cmem_record(vxs* s, int32_t code) {
    if (memory.cmem_sp < memory.vxs_cmem_sp + cmem_record_bytes) {
        error(code);
        return false;
    }
    memory.cmem_sp -= cmem_record_bytes;
    s->cmem_record_offset = static_cast<uint16_t>(memory.cmem_sp);
    s->cmem_record = reinterpret_cast<uint16_t*>(memory.dblock + memory.cmem_sp);
    vxs_write_cmem_record(s);
    return true;
}

void cmem_list_append(vxs* s) {
    if (strings.vxs_cmem_list == nullptr ||
        strings.vxs_cmem_list_nexti > strings.vxs_cmem_list_lasti) {
        uint32_t lasti = strings.vxs_cmem_list == nullptr ? initial_cmem_list_lasti
                                                          : strings.vxs_cmem_list_lasti * 2 + 1;
        void* grown = std::realloc(strings.vxs_cmem_list, (size_t{lasti} + 1) * sizeof(vxs*));
        if (grown == nullptr) {
            error(out_of_memory_cmem_string_list);
            return;
        }
        strings.vxs_cmem_list = static_cast<vxs**>(grown);
        strings.vxs_cmem_list_lasti = lasti;
    }
    s->heap_index = strings.vxs_cmem_list_nexti++;
    strings.vxs_cmem_list[s->heap_index] = s;
}

// Slides every cmem-resident string down to close all gaps and drops the freed list entries.
void compact_cmem() {
    uint8_t* previous_end = memory.dblock + vxs_cmem_base_offset;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < strings.vxs_cmem_list_nexti; ++i) {
        vxs* s = strings.vxs_cmem_list[i];
        if (s == vxs_list_free) {
            continue;
        }
        if (s->data != previous_end) {
            vxs_move_cmem(s, previous_end);
        }
        previous_end = s->data + s->length;
        strings.vxs_cmem_list[kept] = s;
        s->heap_index = kept++;
    }
    strings.vxs_cmem_list_nexti = kept;
    memory.vxs_cmem_sp = offset_in_dblock(previous_end);
}

// Makes room for `length` more bytes at the top of the cmem string area (error 513 when none).
bool reserve_cmem(uint32_t length) {
    if (memory.vxs_cmem_sp + length > memory.cmem_sp) {
        compact_cmem();
        if (memory.vxs_cmem_sp + length > memory.cmem_sp) {
            error(out_of_memory_cmem_strings);
            return false;
        }
    }
    return true;
}

}  // namespace

void vxs_write_cmem_record(vxs* s) {
    if (s->cmem_record == nullptr) {
        return;
    }
    uint8_t* record = memory.dblock + s->cmem_record_offset;
    put_word(record, static_cast<uint32_t>(s->length));
    put_word(record + 2, offset_in_dblock(s->data));
}

vxs* vxs_new_cmem_unrecorded(int32_t length, int32_t temporary) {
    uint32_t n = length > 0 ? static_cast<uint32_t>(length) : 0;
    vxs* s = vxs_take_descriptor();
    s->cmem_resident = 1;
    s->data = memory.dblock + memory.vxs_cmem_sp;
    if (reserve_cmem(n)) {
        s->data = memory.dblock + memory.vxs_cmem_sp;
        s->length = static_cast<int32_t>(n);
        memory.vxs_cmem_sp += n;
    }
    cmem_list_append(s);
    if (temporary) {
        vxs_list_temporary(s);
    }
    return s;
}

vxs* vxs_new_cmem(int32_t length, int32_t temporary) {
    vxs* s = vxs_new_cmem_unrecorded(length, temporary);
    if (!temporary) {
        take_cmem_record(s, 514);
    }
    return s;
}

vxs* vxs_new_fixed(uint8_t* storage, int32_t size, int32_t flag) {
    vxs* s = vxs_take_descriptor();
    s->data = storage;
    s->length = size > 0 ? size : 0;
    s->fixed_length = 1;
    if (flag) {
        s->cmem_resident = 1;
        take_cmem_record(s, 515);
    }
    return s;
}

void vxs_remove_cmem(vxs* s) {
    strings.vxs_cmem_list[s->heap_index] = vxs_list_free;
    if (s->heap_index + 1 == strings.vxs_cmem_list_nexti) {
        --strings.vxs_cmem_list_nexti;
    }
}

void vxs_move_cmem(vxs* s, uint8_t* new_data) {
    std::memmove(new_data, s->data, static_cast<size_t>(s->length));
    s->data = new_data;
    vxs_write_cmem_record(s);
}

void vxs_cmem_hand_over(vxs* to, vxs* from) {
    strings.vxs_cmem_list[to->heap_index] = vxs_list_free;
    to->heap_index = from->heap_index;
    strings.vxs_cmem_list[to->heap_index] = to;
}

// Assigns a longer src to a cmem-resident dest: in place when the following bytes are free, else
// at the top of the area.
void vxs_copy_cmem(vxs* dest, vxs* src) {
    uint32_t n = static_cast<uint32_t>(src->length);
    uint32_t dest_offset = offset_in_dblock(dest->data);
    uint32_t i = dest->heap_index + 1;
    while (i < strings.vxs_cmem_list_nexti &&
           (strings.vxs_cmem_list[i] == vxs_list_free ||
            (src->temporary && strings.vxs_cmem_list[i] == src))) {
        ++i;
    }
    bool fits_below_stack = dest_offset + n <= memory.cmem_sp;
    bool in_place = false;
    if (i < strings.vxs_cmem_list_nexti) {
        in_place = offset_in_dblock(strings.vxs_cmem_list[i]->data) >= dest_offset + n;
    } else if (fits_below_stack) {
        strings.vxs_cmem_list_nexti = dest->heap_index + 1;
        memory.vxs_cmem_sp = dest_offset + n;
        in_place = true;
    }
    if (!in_place) {
        vxs_remove_cmem(dest);
        if (!reserve_cmem(n)) {
            cmem_list_append(dest);
            dest->data = memory.dblock + memory.vxs_cmem_sp;
            dest->length = 0;
            vxs_write_cmem_record(dest);
            return;
        }
        dest->data = memory.dblock + memory.vxs_cmem_sp;
        memory.vxs_cmem_sp += n;
        cmem_list_append(dest);
    }
    std::memmove(dest->data, src->data, n);
    dest->length = static_cast<int32_t>(n);
    vxs_write_cmem_record(dest);
}
