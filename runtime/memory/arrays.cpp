// Array descriptors: placing static arrays, the bounds check, reaching elements, VARSEG, LBOUND
// and UBOUND.
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/memory/memory.h"

namespace {

// A fresh descriptor from the static heap with its dimension groups filled from the declared
// bounds; returns the total element count through `elements`.
array_descriptor* new_descriptor(int32_t n, const array_bounds* bounds, int64_t flags,
                                 int64_t& elements) {
    uint8_t* record = mem_static_malloc(array_descriptor_bytes(n));
    if (record == nullptr) {
        return nullptr;
    }
    std::memset(record, 0, array_descriptor_bytes(n));
    auto* a = reinterpret_cast<array_descriptor*>(record);
    int64_t multiplier = 1;
    for (int32_t d = 1; d <= n; ++d) {
        array_dimension& dim = array_dim(a, d, n);
        dim.lbound = bounds[d - 1].lower;
        dim.count = bounds[d - 1].upper - bounds[d - 1].lower + 1;
        dim.multiplier = multiplier;
        multiplier *= dim.count;
    }
    // No memory-block facility here, so the lock reference stays empty.
    array_lock_reference(a, n) = 0;
    a->flags = flags;
    elements = multiplier;
    return a;
}

bool valid_dimension(const array_descriptor* a, int32_t d, int32_t n) {
    return a != nullptr && (a->flags & ARRAY_ALLOCATED) != 0 && d >= 1 && d <= n;
}

}  // namespace

uint64_t array_check(uint64_t offset, uint64_t count) {
    if (offset < count) {
        return offset;
    }
    error(subscript_out_of_range);
    return 0;
}

array_descriptor* array_place_cmem(int32_t n, const array_bounds* bounds, int32_t element_size) {
    int64_t elements = 0;
    array_descriptor* a =
        new_descriptor(n, bounds, ARRAY_ALLOCATED | ARRAY_DECLARED | ARRAY_IN_CMEM, elements);
    if (a == nullptr) {
        return nullptr;
    }
    const int64_t bytes = elements * element_size;
    const int64_t rounded = (bytes + 15) & ~int64_t{15};

    // Conventional memory holds a static array only on a 64 KB segment of its own below the
    // lowest dynamic block; the checks come before anything is written there.
    uint8_t* start = memory.cmem_static_pointer;
    if (bytes > 65536 || rounded > memory.cmem_dynamic_base - start) {
        error(out_of_memory_for_arrays);
        return nullptr;
    }
    memory.cmem_static_pointer = start + rounded;
    a->data_start = reinterpret_cast<int64_t>(start);
    std::memset(start, 0, static_cast<size_t>(bytes));
    return a;
}

array_descriptor* array_place_static(int32_t n, const array_bounds* bounds, int32_t element_size) {
    int64_t elements = 0;
    array_descriptor* a = new_descriptor(n, bounds, ARRAY_ALLOCATED | ARRAY_DECLARED, elements);
    if (a == nullptr) {
        return nullptr;
    }
    const auto bytes = static_cast<uint32_t>(elements * element_size);
    uint8_t* data = mem_static_malloc(bytes);
    if (data == nullptr) {
        return nullptr;
    }
    std::memset(data, 0, bytes);
    a->data_start = reinterpret_cast<int64_t>(data);
    return a;
}

int64_t array_element_number(const array_descriptor* a, int32_t n, const int64_t* indices) {
    int64_t number = 0;
    for (int32_t d = 1; d <= n; ++d) {
        const array_dimension& dim = array_dim(a, d, n);
        const uint64_t offset = array_check(static_cast<uint64_t>(indices[d - 1] - dim.lbound),
                                            static_cast<uint64_t>(dim.count));
        number += static_cast<int64_t>(offset) * dim.multiplier;
    }
    return number;
}

int32_t array_varseg(const array_descriptor* a) {
    return static_cast<int32_t>(
        (a->data_start - reinterpret_cast<int64_t>(static_cast<uint8_t*>(memory.cmem))) / 16);
}

int64_t func_lbound(const array_descriptor* a, int32_t d, int32_t n) {
    if (!valid_dimension(a, d, n)) {
        error(subscript_out_of_range);
        return 0;
    }
    return array_dim(a, d, n).lbound;
}

int64_t func_ubound(const array_descriptor* a, int32_t d, int32_t n) {
    if (!valid_dimension(a, d, n)) {
        error(subscript_out_of_range);
        return 0;
    }
    const array_dimension& dim = array_dim(a, d, n);
    return dim.lbound + dim.count - 1;
}
