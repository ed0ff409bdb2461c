// Views of a variable's bytes for GET and PUT (`byte_element`), the views of whole arrays and of
// an array's tail, and the size of a packed image block.
#include "runtime/graphics/images.h"

#include "runtime/base/error.h"
#include "runtime/graphics/graphics.h"
#include "runtime/memory/memory.h"

byte_element_struct* byte_element(uint64_t address, int32_t length, byte_element_struct* record) {
    record->address = address;
    record->length = length < 0 ? 0 : length;
    return record;
}

byte_element_struct* byte_element(uint64_t address, int32_t length) {
    uint8_t* record = mem_static_malloc(sizeof(byte_element_struct));
    if (record == nullptr) {
        return nullptr;  // error 504 is pending; GET and PUT will not run
    }
    return byte_element(address, length, reinterpret_cast<byte_element_struct*>(record));
}

namespace {

// Bytes of an allocated array's data: every dimension's count times the element size.
int64_t array_total_bytes(const array_descriptor* a, int32_t n, int32_t element_size) {
    int64_t total = element_size;
    for (int32_t d = 1; d <= n; ++d) {
        total *= array_dim(a, d, n).count;
    }
    return total;
}

// A view length as the record keeps it: never negative, and no more than 32 bits can describe.
int32_t view_length(int64_t bytes) {
    if (bytes <= 0) {
        return 0;
    }
    return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

}  // namespace

byte_element_struct* byte_element_array(const array_descriptor* a, int32_t n, int32_t element_size,
                                        byte_element_struct* record) {
    const bool allocated = (a->flags & ARRAY_ALLOCATED) != 0;
    const int64_t bytes = allocated ? array_total_bytes(a, n, element_size) : 0;
    return byte_element(static_cast<uint64_t>(a->data_start), view_length(bytes), record);
}

byte_element_struct* byte_element_array_tail(const array_descriptor* a, int32_t n,
                                             int32_t element_size, int64_t element_number,
                                             byte_element_struct* record) {
    const int64_t offset = element_number * element_size;
    const bool allocated = (a->flags & ARRAY_ALLOCATED) != 0;
    const int64_t bytes = allocated ? array_total_bytes(a, n, element_size) - offset : 0;
    return byte_element(static_cast<uint64_t>(a->data_start + offset), view_length(bytes), record);
}

int64_t image_block_bytes(int32_t bits_per_pixel, int64_t w, int64_t h) {
    if (!image_depth_supported(bits_per_pixel) || w < 0 || h < 0) {
        return 0;
    }
    return image_header_bytes + h * image_row_bytes(bits_per_pixel, w);
}
