// The start-up layout of emulated memory and the placement of the editor's arrays.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tests/memory/memory_test_support.h"
#include "tests/support/runtime_fixture.h"

using MemoryLayout = RuntimeTest;

TEST_F(MemoryLayout, starts_with_the_fixed_segments_and_an_empty_static_heap) {
    // The memory model alone: later start-up steps take string and key-buffer space in it.
    memory_init();
    EXPECT_EQ(cmem_index(memory.dblock), 0x500);
    EXPECT_EQ(memory.defseg, memory.dblock);
    EXPECT_EQ(memory.vxs_cmem_sp, 0x100u);
    EXPECT_EQ(memory.cmem_sp, 0xFFF8u);
    // The stack pointer is an offset from dblock, so 0xFFF8 lands at 0x500 + 0xFFF8 = 0x104F8,
    // eight bytes below the end of the 64 KiB block.
    EXPECT_EQ(cmem_index(memory.nothingvalue), 0x500 + 0xFFF8);
    // Static arrays begin right after that block: 0x500 + 0x10000 = 0x10500, which is segment
    // 0x1050.
    EXPECT_EQ(cmem_index(memory.cmem_static_pointer), 0x10500);
    EXPECT_EQ(cmem_index(memory.cmem_dynamic_base), 0xA0000);
    EXPECT_EQ(memory.mem_static_size, 1048576u);
    EXPECT_EQ(memory.mem_static_pointer, memory.mem_static);
    EXPECT_EQ(memory.mem_static_limit, memory.mem_static + 1048576);
    EXPECT_EQ(__ARRAY_SINGLE_SPRITES, nullptr);
}

TEST_F(MemoryLayout, a_new_run_zeroes_what_the_last_one_left) {
    place_editor_arrays();
    memory.cmem[0x10] = 0x1E;
    memory.cmem[0x12600] = 7;
    // Moves the current segment off its default, so that the check after memory_init proves a
    // reset.
    memory.defseg = memory.cmem + 0x12600;
    memory_init();
    EXPECT_EQ(memory.cmem[0x10], 0);
    EXPECT_EQ(memory.cmem[0x12600], 0);
    EXPECT_EQ(memory.defseg, memory.dblock);
    // The descriptor lived in the static heap, which memory_init hands out again from its start; a
    // pointer left over would name storage that later allocations reuse.
    EXPECT_EQ(__ARRAY_INTEGER_LEVELS, nullptr);
}

TEST_F(MemoryLayout, places_the_editor_arrays_at_their_fixed_segments) {
    place_editor_arrays();
    const array_descriptor* sprites = __ARRAY_SINGLE_SPRITES;
    const array_descriptor* levels = __ARRAY_INTEGER_LEVELS;
    const array_descriptor* defspr = __ARRAY_SINGLE_DEFSPR;
    ASSERT_NE(sprites, nullptr);
    ASSERT_NE(levels, nullptr);
    ASSERT_NE(defspr, nullptr);

    // A segment number is the offset in cmem divided by 16: 0x10500 gives 0x1050 and 0x12600 gives
    // 0x1260.
    EXPECT_EQ(array_varseg(sprites), 0x1050);
    EXPECT_EQ(array_varseg(levels), 0x1260);
    EXPECT_EQ(cmem_index(sprites), 0x10500);
    EXPECT_EQ(cmem_index(levels), 0x12600);
    // LEVELS occupies 0x12600..0x18F51, so its last element's second byte is 0x18F51.
    EXPECT_EQ(cmem_index(array_element(levels, 2, 60, 16, 12)) + 1, 0x18F51);
    // SPRITES takes 64 * 33 elements of 4 bytes, 8448 or 0x2100 in all, so it ends exactly where
    // LEVELS begins.
    EXPECT_GE(cmem_index(levels), 0x10500 + 8448);
    // LEVELS ends at 0x12600 + 26962 = 0x18F52, and the pointer moves up to the next multiple of
    // 16.
    EXPECT_EQ(cmem_index(memory.cmem_static_pointer), 0x18F60);
    // Offsets count from the array's own segment, so a first element on a 16-byte boundary has
    // offset 0.
    EXPECT_EQ(array_varptr(sprites, 4, 0, 0), 0);
    EXPECT_EQ(array_varptr(levels, 2, 0, 0, 0), 0);

    // Descriptors and DEFSPR's data come from the static heap, not from conventional memory.
    EXPECT_TRUE(in_static_heap(sprites));
    EXPECT_TRUE(in_static_heap(levels));
    EXPECT_TRUE(in_static_heap(defspr));
    EXPECT_TRUE(in_static_heap(reinterpret_cast<const void*>(defspr->data_start)));
}

TEST_F(MemoryLayout, descriptors_keep_their_fields_last_dimension_first) {
    place_editor_arrays();
    struct expected_descriptor {
        const char* name;
        const array_descriptor* a;
        std::vector<int64_t> words_after_data_start;  // flags, groups, lock reference
    };
    // After the flags, each dimension has three words: lower bound, element count and multiplier.
    // The first index varies fastest, so its group comes last with multiplier 1. For LEVELS the
    // multipliers are 1, 61 and 61 * 17 = 1037; element (60, 16, 12) is number 60 + 16 * 61 + 12 *
    // 1037 = 13480, the last of 13481.
    const expected_descriptor cases[] = {
        {"SPRITES", __ARRAY_SINGLE_SPRITES, {7, 0, 64, 33, 0, 33, 1, 0}},
        {"LEVELS", __ARRAY_INTEGER_LEVELS, {7, 0, 13, 1037, 0, 17, 61, 0, 61, 1, 0}},
        {"DEFSPR", __ARRAY_SINGLE_DEFSPR, {3, 0, 33, 1, 0}},
    };
    for (const expected_descriptor& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t* words = descriptor_words(c.a);
        // The data address depends on where the array was placed, so it is checked against the
        // field and only the other words against constants.
        EXPECT_EQ(words[0], c.a->data_start);
        const std::vector<int64_t> rest(words + 1, words + 1 + c.words_after_data_start.size());
        EXPECT_EQ(rest, c.words_after_data_start);
    }
}

TEST_F(MemoryLayout, fresh_arrays_read_as_zero_over_old_bytes) {
    // Leftovers where the arrays will go: conventional memory and the static heap both.
    std::memset(memory.cmem + 0x10500, 0xAA, 0x18F60 - 0x10500);
    std::memset(memory.mem_static, 0xAA, 4096);
    place_editor_arrays();
    const std::vector<uint8_t> zeros(26962, 0);
    EXPECT_EQ(std::memcmp(memory.cmem + 0x10500, zeros.data(), 8448), 0);
    EXPECT_EQ(std::memcmp(memory.cmem + 0x12600, zeros.data(), 26962), 0);
    // DEFSPR holds 33 elements of 4 bytes, hence 132.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(__ARRAY_SINGLE_DEFSPR->data_start),
                          zeros.data(), 132),
              0);
    // The padding up to the next segment boundary is not part of LEVELS.
    EXPECT_EQ(memory.cmem[0x12600 + 26962], 0xAA);
}

TEST_F(MemoryLayout, placing_again_keeps_the_arrays_and_their_contents) {
    place_editor_arrays();
    const array_descriptor* levels = __ARRAY_INTEGER_LEVELS;
    *array_element(levels, 2, 1, 1, 1) = 9;
    // Taken after the first placement: an unchanged pointer afterwards shows that the second call
    // allocated no new descriptor or DEFSPR data.
    uint8_t* const heap_pointer = memory.mem_static_pointer;
    place_editor_arrays();
    EXPECT_EQ(__ARRAY_INTEGER_LEVELS, levels);
    EXPECT_EQ(*array_element(levels, 2, 1, 1, 1), 9);
    EXPECT_EQ(cmem_index(memory.cmem_static_pointer), 0x18F60);
    EXPECT_EQ(memory.mem_static_pointer, heap_pointer);
}

TEST_F(MemoryLayout, static_arrays_start_on_segment_boundaries) {
    // 3 bytes round up to 16, so the next array starts on the next segment.
    const array_bounds three_bytes[] = {{0, 2}};
    const array_bounds eight_bytes[] = {{1, 4}};
    const array_descriptor* first = array_place_cmem(1, three_bytes, 1);
    const array_descriptor* second = array_place_cmem(1, eight_bytes, 2);
    EXPECT_EQ(cmem_index(first), 0x10500);
    EXPECT_EQ(cmem_index(second), 0x10510);
    EXPECT_EQ(array_varseg(second), 0x1051);
    // Bounds 1 to 4 with 2-byte elements make 8 bytes, so the end at 0x10518 rounds up to 0x10520.
    EXPECT_EQ(cmem_index(memory.cmem_static_pointer), 0x10520);
    EXPECT_EQ(frame.new_error, 0);
}

TEST_F(MemoryLayout, a_full_segment_array_fits_in_conventional_memory) {
    // 32768 elements of 2 bytes are 65536 bytes, the most that 16-bit offsets within one segment
    // can reach.
    const array_bounds bounds[] = {{0, 32767}};
    const array_descriptor* a = array_place_cmem(1, bounds, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cmem_index(memory.cmem_static_pointer), 0x10500 + 65536);
    EXPECT_EQ(frame.new_error, 0);
}
