// Assignment of strings: into a fixed-length view, by handing a temporary's bytes over, or by
// copying in place, growing in place, or relocating the destination to the top of the area.
#include <algorithm>
#include <cstring>

#include "runtime/strings/strings.h"
#include "runtime/strings/strings_internal.h"

namespace {

void assign_fixed(vxs* dest, const vxs* src) {
    size_t n = static_cast<size_t>(std::min(src->length, dest->length));
    std::memmove(dest->data, src->data, n);
    std::memset(dest->data + n, ' ', static_cast<size_t>(dest->length) - n);
}

// dest takes over the bytes of the temporary src; src's descriptor goes back to the pool.
void hand_over(vxs* dest, vxs* src) {
    if (src->cmem_resident) {
        vxs_cmem_hand_over(dest, src);
    } else {
        if (!dest->read_only) {
            strings.vxs_heap_list[dest->heap_index] = vxs_list_free;
        }
        dest->heap_index = src->heap_index;
        strings.vxs_heap_list[dest->heap_index] = dest;
    }
    if (src->temp_index != 0) {
        strings.vxs_tmp_list[src->temp_index] = vxs_list_free;
        if (src->temp_index + 1 == strings.vxs_tmp_list_nexti) {
            --strings.vxs_tmp_list_nexti;
        }
    }
    dest->data = src->data;
    dest->length = src->length;
    dest->read_only = 0;
    vxs_write_cmem_record(dest);
    vxs_recycle_descriptor(src);
}

// Moves dest to the top of the area with room for src's bytes and copies them there.
void relocate(vxs* dest, const vxs* src) {
    size_t n = static_cast<size_t>(src->length);
    if (!dest->read_only) {
        strings.vxs_heap_list[dest->heap_index] = vxs_list_free;
    }
    dest->read_only = 0;
    if (strings.vxs_heap_top + n > strings.vxs_heap_area_size) {
        vxs_compact_heap(n);
    }
    vxs_heap_list_append(dest);
    dest->data = strings.vxs_heap_area + strings.vxs_heap_top;
    strings.vxs_heap_top += n;
    std::memmove(dest->data, src->data, n);
    dest->length = src->length;
}

// Copies a longer src into dest, growing dest in place when no other string's bytes are in the way.
void grow_or_relocate(vxs* dest, const vxs* src) {
    if (dest->read_only) {
        relocate(dest, src);
        return;
    }
    size_t n = static_cast<size_t>(src->length);
    size_t dest_offset = static_cast<size_t>(dest->data - strings.vxs_heap_area);
    bool fits_in_area = dest_offset + n <= strings.vxs_heap_area_size;
    uint32_t i = dest->heap_index + 1;
    while (i < strings.vxs_heap_list_nexti &&
           (strings.vxs_heap_list[i] == vxs_list_free ||
            (src->temporary && strings.vxs_heap_list[i] == src))) {
        ++i;
    }
    if (i < strings.vxs_heap_list_nexti) {
        size_t next_offset =
            static_cast<size_t>(strings.vxs_heap_list[i]->data - strings.vxs_heap_area);
        if (next_offset < dest_offset + n) {
            relocate(dest, src);
            return;
        }
    } else if (fits_in_area) {
        // Nothing but freed entries (and the source about to be freed) follows dest: it becomes
        // the last string and takes the bytes after it.
        strings.vxs_heap_list_nexti = dest->heap_index + 1;
        strings.vxs_heap_top = dest_offset + n;
    } else {
        relocate(dest, src);
        return;
    }
    std::memmove(dest->data, src->data, n);
    dest->length = src->length;
}

}  // namespace

vxs* vxs_set(vxs* dest, vxs* src) {
    if (dest == src) {
        return dest;
    }
    if (dest->fixed_length) {
        assign_fixed(dest, src);
    } else if (src->temporary && !src->fixed_length && !src->read_only &&
               dest->cmem_resident == src->cmem_resident) {
        hand_over(dest, src);
        return dest;
    } else if (src->length <= dest->length && !dest->read_only) {
        std::memmove(dest->data, src->data, static_cast<size_t>(src->length));
        dest->length = src->length;
        vxs_write_cmem_record(dest);
    } else if (dest->cmem_resident) {
        vxs_copy_cmem(dest, src);
    } else {
        grow_or_relocate(dest, src);
    }
    if (src->temporary) {
        vxs_free(src);
    }
    return dest;
}
