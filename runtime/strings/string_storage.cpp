// The string area, the heap and temporary lists, the descriptor pool, creation and freeing of
// strings, compaction and growth of the area, and the statement clean-up of temporaries.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#include "runtime/base/error.h"
#include "runtime/strings/strings.h"
#include "runtime/strings/strings_internal.h"

// Allocates, frees and moves the bytes behind string descriptors. vxs_new takes space at the top
// of one contiguous area and appends the descriptor to the heap list, so list order stays address
// order, which lets compaction slide strings down in a single pass. Freeing only marks a list
// entry; the space comes back when the tail is trimmed or the area is compacted. strings_init has
// to run first, since it allocates the area and lists that the rest write to. Creating a string
// can move the area, so a raw data pointer must be read again from its descriptor afterwards.
strings_state strings;
vxs* nothingstring = nullptr;
vxs* singlespace = nullptr;

namespace {

constexpr size_t initial_area_bytes = 1048576;
// The index of the last usable entry, not a count: both lists start with 65536 entries, 0 to
// 65535.
constexpr uint32_t initial_list_lasti = 65535;
constexpr uint32_t initial_recycle_capacity = 65536;

// Views of a null or empty text point here, so that every string has a valid address.
const uint8_t empty_text[1] = {0};

// A block of descriptors, all zero (a zero descriptor is an empty one). Taken from calloc, the
// block's pages stay untouched until descriptors are handed out, so the large pool costs memory
// only as it is used.
static_assert(std::is_aggregate_v<vxs_descriptor_chunk> &&
                  std::is_trivially_destructible_v<vxs_descriptor_chunk>,
              "calloc must be able to make a descriptor block");
vxs_descriptor_chunk* new_descriptor_chunk() {
    return static_cast<vxs_descriptor_chunk*>(std::calloc(1, sizeof(vxs_descriptor_chunk)));
}

// Grows a list of descriptor pointers to `new_count` entries, zeroing the new ones.
bool grow_list(vxs**& list, size_t old_count, size_t new_count) {
    // A failed realloc leaves the old block valid, so the caller's list is replaced only on
    // success.
    void* grown = std::realloc(list, new_count * sizeof(vxs*));
    if (grown == nullptr) {
        return false;
    }
    list = static_cast<vxs**>(grown);
    std::fill(list + old_count, list + new_count, nullptr);
    return true;
}

void release_storage() {
    // On the first run these pointers are still null, which free ignores.
    std::free(strings.vxs_heap_area);
    std::free(strings.vxs_heap_list);
    std::free(strings.vxs_tmp_list);
    std::free(strings.vxs_recycled_descriptors);
    std::free(strings.vxs_cmem_list);
    for (vxs_descriptor_chunk* block = strings.vxs_descriptor_block; block != nullptr;) {
        vxs_descriptor_chunk* previous = block->previous;
        std::free(block);
        block = previous;
    }
    // Assignment is deleted for this type, so the object is rebuilt in place to restore its
    // defaults, among them a vxs_tmp_list_nexti of 1.
    std::destroy_at(&strings);
    std::construct_at(&strings);
}

}  // namespace

void strings_init() {
    // Every string of an earlier run dies with its storage: the whole runtime is reset together.
    release_storage();
    strings.vxs_heap_area = static_cast<uint8_t*>(std::malloc(initial_area_bytes));
    strings.vxs_heap_area_size = initial_area_bytes;
    strings.vxs_heap_list_lasti = initial_list_lasti;
    strings.vxs_heap_list = static_cast<vxs**>(std::calloc(initial_list_lasti + 1, sizeof(vxs*)));
    strings.vxs_tmp_list_lasti = initial_list_lasti;
    strings.vxs_tmp_list = static_cast<vxs**>(std::calloc(initial_list_lasti + 1, sizeof(vxs*)));
    strings.vxs_recycled_capacity = initial_recycle_capacity;
    strings.vxs_recycled_descriptors =
        static_cast<vxs**>(std::calloc(initial_recycle_capacity, sizeof(vxs*)));
    strings.vxs_descriptor_block = new_descriptor_chunk();
    if (strings.vxs_heap_area == nullptr || strings.vxs_heap_list == nullptr ||
        strings.vxs_tmp_list == nullptr || strings.vxs_recycled_descriptors == nullptr ||
        strings.vxs_descriptor_block == nullptr) {
        error(out_of_memory_string_storage);
        return;
    }

    nothingstring = vxs_new_cmem_unrecorded(0, 0);
    singlespace = vxs_new_cmem_unrecorded(1, 0);
    singlespace->data[0] = ' ';
}

vxs* vxs_take_descriptor() {
    // A recycled descriptor keeps its old fields until it is reused, so it is cleared here; one
    // from a block is already zero.
    if (strings.vxs_recycled_count > 0) {
        vxs* s = strings.vxs_recycled_descriptors[--strings.vxs_recycled_count];
        *s = vxs{};
        return s;
    }
    if (strings.vxs_descriptor_block == nullptr ||
        strings.vxs_descriptor_block_used == vxs_descriptor_block_size) {
        auto* block = new_descriptor_chunk();
        if (block == nullptr) {
            // No code of its own: the pool is exhausted like its recycle stack.
            error(out_of_memory_string_descriptors);
            static vxs exhausted;
            exhausted = vxs{};
            return &exhausted;
        }
        // The full block stays linked behind the new one: its descriptors may still be in use, and
        // release_storage finds it through this link.
        block->previous = strings.vxs_descriptor_block;
        strings.vxs_descriptor_block = block;
        strings.vxs_descriptor_block_used = 0;
    }
    return &strings.vxs_descriptor_block->descriptors[strings.vxs_descriptor_block_used++];
}

void vxs_recycle_descriptor(vxs* s) {
    if (strings.vxs_recycled_count == strings.vxs_recycled_capacity) {
        uint32_t capacity = strings.vxs_recycled_capacity * 2;
        if (!grow_list(strings.vxs_recycled_descriptors, strings.vxs_recycled_capacity, capacity)) {
            error(out_of_memory_string_descriptors);
            return;
        }
        strings.vxs_recycled_capacity = capacity;
    }
    strings.vxs_recycled_descriptors[strings.vxs_recycled_count++] = s;
}

void vxs_list_temporary(vxs* s) {
    // The limit is an index, so growth passes it plus one as the count: 65535 doubles to 131070,
    // and the list goes from 65536 to 131071 entries.
    if (strings.vxs_tmp_list_nexti > strings.vxs_tmp_list_lasti) {
        uint32_t lasti = strings.vxs_tmp_list_lasti * 2;
        if (!grow_list(strings.vxs_tmp_list, size_t{strings.vxs_tmp_list_lasti} + 1,
                       size_t{lasti} + 1)) {
            error(out_of_memory_temporary_string_list);
            return;
        }
        strings.vxs_tmp_list_lasti = lasti;
    }
    s->temp_index = strings.vxs_tmp_list_nexti++;
    strings.vxs_tmp_list[s->temp_index] = s;
    s->temporary = 1;
}

void vxs_unlist_temporary(vxs* s) {
    if (s->temp_index == 0) {
        return;
    }
    // An entry in the middle is only marked, so the indexes held by other temporaries stay right.
    // With 5, 6 and 7 in use, freeing 6 leaves the next index at 8; freeing 7 then drops it to 6.
    strings.vxs_tmp_list[s->temp_index] = vxs_list_free;
    s->temp_index = 0;
    // Entry 0 is never free, so the walk stops there at the latest.
    while (strings.vxs_tmp_list[strings.vxs_tmp_list_nexti - 1] == vxs_list_free) {
        --strings.vxs_tmp_list_nexti;
    }
}

void vxs_compact_list() {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < strings.vxs_heap_list_nexti; ++i) {
        vxs* s = strings.vxs_heap_list[i];
        if (s != vxs_list_free) {
            // kept never passes i, so no unread entry is overwritten and the address order
            // survives.
            strings.vxs_heap_list[kept] = s;
            s->heap_index = kept++;
        }
    }
    strings.vxs_heap_list_nexti = kept;
    // A list that stays this full would soon need compacting again, so it doubles: with a last
    // index of 65535, that happens from 32767 kept entries.
    if (kept >= strings.vxs_heap_list_lasti / 2) {
        uint32_t lasti = strings.vxs_heap_list_lasti * 2;
        if (!grow_list(strings.vxs_heap_list, size_t{strings.vxs_heap_list_lasti} + 1,
                       size_t{lasti} + 1)) {
            error(out_of_memory_string_heap_list);
            return;
        }
        strings.vxs_heap_list_lasti = lasti;
    }
}

void vxs_heap_list_append(vxs* s) {
    if (strings.vxs_heap_list_nexti > strings.vxs_heap_list_lasti) {
        vxs_compact_list();
    }
    s->heap_index = strings.vxs_heap_list_nexti++;
    strings.vxs_heap_list[s->heap_index] = s;
}

void vxs_compact_heap(size_t request) {
    uint8_t* area = strings.vxs_heap_area;
    uint8_t* previous_end = area;
    for (uint32_t i = 0; i < strings.vxs_heap_list_nexti; ++i) {
        vxs* s = strings.vxs_heap_list[i];
        if (s == vxs_list_free) {
            continue;
        }
        // Small gaps stay: moving a string to win a few bytes costs more than it saves.
        if (s->data - previous_end > static_cast<ptrdiff_t>(vxs_headroom)) {
            // Source and target may overlap. After a 10-byte string at offset 0, one at offset 100
            // leaves a gap of 90 and moves to offset 10; at offset 42 the gap is exactly 32 and it
            // stays.
            std::memmove(previous_end, s->data, static_cast<size_t>(s->length));
            s->data = previous_end;
        }
        previous_end = s->data + s->length;
    }
    strings.vxs_heap_top = static_cast<size_t>(previous_end - area);

    // With 600000 bytes kept in an area of 1048576, a request of 132 gives 1200164, so the area
    // grows to 132 + 2097152 = 2097284 bytes.
    if (request + 2 * strings.vxs_heap_top + vxs_headroom < strings.vxs_heap_area_size) {
        return;
    }
    size_t new_size = request + 2 * strings.vxs_heap_area_size;
    // realloc may move the block while the strings still hold old addresses; the base is kept as
    // an integer so that each offset can be worked out afterwards.
    uintptr_t old_base = reinterpret_cast<uintptr_t>(area);
    void* grown = std::realloc(area, new_size);
    if (grown == nullptr) {
        error(out_of_memory_string_storage);
        return;
    }
    strings.vxs_heap_area = static_cast<uint8_t*>(grown);
    strings.vxs_heap_area_size = new_size;
    for (uint32_t i = 0; i < strings.vxs_heap_list_nexti; ++i) {
        vxs* s = strings.vxs_heap_list[i];
        if (s != vxs_list_free) {
            s->data = strings.vxs_heap_area + (reinterpret_cast<uintptr_t>(s->data) - old_base);
        }
    }
}

void vxs_heap_trim_top() {
    while (strings.vxs_heap_list_nexti > 0 &&
           strings.vxs_heap_list[strings.vxs_heap_list_nexti - 1] == vxs_list_free) {
        --strings.vxs_heap_list_nexti;
    }
    if (strings.vxs_heap_list_nexti == 0) {
        strings.vxs_heap_top = 0;
        return;
    }
    const vxs* last = strings.vxs_heap_list[strings.vxs_heap_list_nexti - 1];
    // With 10 bytes at offset 0 and 20 at offset 42 the top is 94; freeing the second string
    // brings it back to 42.
    size_t end = static_cast<size_t>(last->data - strings.vxs_heap_area) +
                 static_cast<size_t>(last->length) + vxs_headroom;
    strings.vxs_heap_top = std::min(end, strings.vxs_heap_area_size);
}

vxs* vxs_new(int32_t length, int32_t temporary) {
    size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    // Even an empty string takes its 32 bytes of headroom. Compaction must come before the address
    // is computed, because it can change both the area and its top.
    if (strings.vxs_heap_top + n + vxs_headroom > strings.vxs_heap_area_size) {
        vxs_compact_heap(n + vxs_headroom);
    }
    vxs* s = vxs_take_descriptor();
    s->length = static_cast<int32_t>(n);
    s->data = strings.vxs_heap_area + strings.vxs_heap_top;
    strings.vxs_heap_top += n + vxs_headroom;
    vxs_heap_list_append(s);
    if (temporary) {
        vxs_list_temporary(s);
    }
    return s;
}

vxs* vxs_new_txt(const char* text) {
    return vxs_new_txt_len(text, text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text)));
}

vxs* vxs_new_txt_len(const char* bytes, int32_t length) {
    vxs* s = vxs_take_descriptor();
    // Null, zero and negative lengths all become an empty view.
    if (bytes == nullptr || length <= 0) {
        s->data = const_cast<uint8_t*>(empty_text);
        s->length = 0;
    } else {
        // The view never writes through this pointer: read_only sends every change to a copy.
        s->data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes));
        s->length = length;
    }
    // The view copies nothing, so the caller's bytes must outlive it.
    vxs_list_temporary(s);
    s->read_only = 1;
    return s;
}

void vxs_maketmp(vxs* s) {
    // A second listing would leave two entries for one string, and the clean-up would free it
    // twice.
    if (s->temp_index == 0) {
        vxs_list_temporary(s);
    }
}

void vxs_free(vxs* s) {
    // Strings bound to a file record are not part of this runtime; dropping the link detaches them.
    s->field_link = nullptr;
    vxs_unlist_temporary(s);
    // Fixed-length and read-only strings have no heap entry. Their heap_index is 0, a real entry,
    // so marking it would drop another string from the list.
    if (!s->fixed_length && !s->read_only) {
        if (s->cmem_resident) {
            vxs_remove_cmem(s);
        } else {
            strings.vxs_heap_list[s->heap_index] = vxs_list_free;
            vxs_heap_trim_top();
        }
    }
    vxs_recycle_descriptor(s);
}

int32_t vxs_release_temps(uint32_t mark, int32_t value) {
    // The mark must be at least 1, since entry 0 holds no string. Freeing may trim the list
    // further, so the index is read afresh on each turn.
    while (strings.vxs_tmp_list_nexti > mark) {
        vxs* s = strings.vxs_tmp_list[--strings.vxs_tmp_list_nexti];
        if (s != vxs_list_free) {
            vxs_free(s);
        }
    }
    // Handing the value back lets a caller compute a result from temporaries as the argument and
    // have them freed afterwards.
    return value;
}

std::string vxs_to_std(const vxs* s) {
    // The length is passed explicitly, so zero bytes inside the string are kept.
    return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}
