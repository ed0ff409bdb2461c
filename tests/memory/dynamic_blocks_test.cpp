// Dynamic conventional-memory blocks: carved top-down, freed records reused.
#include <gtest/gtest.h>

#include "tests/memory/memory_test_support.h"
#include "tests/support/runtime_fixture.h"

using DynamicBlocks = RuntimeTest;

TEST_F(DynamicBlocks, are_carved_top_down_in_16_byte_steps) {
    uint8_t* a = cmem_dynamic_malloc(100);
    uint8_t* b = cmem_dynamic_malloc(16);
    uint8_t* c = cmem_dynamic_malloc(1);
    EXPECT_EQ(cmem_index(a), 0xA0000 - 112);
    EXPECT_EQ(cmem_index(b), 0xA0000 - 128);
    EXPECT_EQ(cmem_index(c), 0xA0000 - 144);
    EXPECT_EQ(memory.cmem_dynamic_base, c);
    EXPECT_EQ(frame.new_error, 0);
}

TEST_F(DynamicBlocks, a_size_of_zero_takes_nothing) {
    EXPECT_EQ(cmem_index(cmem_dynamic_malloc(0)), 0xA0000);
    EXPECT_EQ(memory.cmem_dynamic_link_first, nullptr);
    EXPECT_EQ(cmem_index(cmem_dynamic_malloc(16)), 0xA0000 - 16);
}

TEST_F(DynamicBlocks, a_freed_gap_is_reused_with_its_record) {
    uint8_t* top = cmem_dynamic_malloc(64);
    uint8_t* middle = cmem_dynamic_malloc(64);
    uint8_t* bottom = cmem_dynamic_malloc(64);
    const uint32_t middle_index = memory.cmem_dynamic_link_first->next->index;

    cmem_dynamic_free(middle);
    // Too big for the freed gap: goes below the lowest block, and takes the released record.
    uint8_t* large = cmem_dynamic_malloc(80);
    EXPECT_EQ(large, bottom - 80);
    EXPECT_EQ(memory.cmem_dynamic_base, large);
    EXPECT_EQ(memory.cmem_dynamic_link_first->next->next->index, middle_index);
    EXPECT_EQ(memory.cmem_dynamic_free_link, 0u);

    // Fits the gap: lands at its top, with the next never-used record.
    uint8_t* small = cmem_dynamic_malloc(48);
    EXPECT_EQ(small, top - 48);
    EXPECT_EQ(memory.cmem_dynamic_link_first->next->start, small);
    EXPECT_EQ(memory.cmem_dynamic_link_first->next->index, 3u);

    // The list stays ordered from the highest block down.
    const uint8_t* expected[] = {top, small, bottom, large};
    const cmem_dynamic_link_type* record = memory.cmem_dynamic_link_first;
    for (const uint8_t* start : expected) {
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->start, start);
        record = record->next;
    }
    EXPECT_EQ(record, nullptr);
}

TEST_F(DynamicBlocks, freeing_the_lowest_block_does_not_raise_the_base) {
    cmem_dynamic_malloc(32);
    uint8_t* low = cmem_dynamic_malloc(32);
    cmem_dynamic_free(low);
    EXPECT_EQ(memory.cmem_dynamic_base, low);
    // The next block takes the freed place again.
    EXPECT_EQ(cmem_dynamic_malloc(32), low);
}

TEST_F(DynamicBlocks, free_ignores_what_it_did_not_hand_out) {
    cmem_dynamic_free(memory.cmem + 0x9FF00);  // empty list
    uint8_t* a = cmem_dynamic_malloc(32);
    cmem_dynamic_free(nullptr);
    cmem_dynamic_free(memory.cmem + 0xA0000);  // the address of a size-0 block
    cmem_dynamic_free(a + 16);                 // inside a block, not its start
    EXPECT_EQ(memory.cmem_dynamic_link_first->start, a);
    EXPECT_EQ(memory.cmem_dynamic_free_link, 0u);
    cmem_dynamic_free(a);
    EXPECT_EQ(memory.cmem_dynamic_link_first, nullptr);
    EXPECT_EQ(memory.cmem_dynamic_free_link, 1u);
}

TEST_F(DynamicBlocks, fill_exactly_down_to_the_static_arrays) {
    place_editor_arrays();
    const auto room = static_cast<uint32_t>(memory.cmem_dynamic_base - memory.cmem_static_pointer);
    // Whole 64 KB blocks, then the remainder: the last one ends on the static pointer.
    uint8_t* last = nullptr;
    uint32_t left = room;
    while (left > 0) {
        const uint32_t size = left > 65536 ? 65536 : left;
        last = cmem_dynamic_malloc(size);
        left -= size;
    }
    EXPECT_EQ(last, memory.cmem_static_pointer);
    EXPECT_EQ(frame.new_error, 0);
}
