// The static heap: 8-byte steps, growth that keeps earlier blocks alive, and restoring a pointer.
#include <cstring>

#include <gtest/gtest.h>

#include "tests/memory/memory_test_support.h"
#include "tests/support/runtime_fixture.h"

using StaticHeap = RuntimeTest;

TEST_F(StaticHeap, hands_out_8_byte_steps) {
    uint8_t* start = memory.mem_static_pointer;
    uint8_t* a = mem_static_malloc(1);
    uint8_t* b = mem_static_malloc(12);
    uint8_t* c = mem_static_malloc(0);
    uint8_t* d = mem_static_malloc(8);
    EXPECT_EQ(a, start);
    EXPECT_EQ(b, start + 8);
    EXPECT_EQ(c, start + 24);
    EXPECT_EQ(d, start + 24);
    EXPECT_EQ(memory.mem_static_pointer, start + 32);
}

TEST_F(StaticHeap, growth_keeps_earlier_addresses_valid) {
    uint8_t* first_block = memory.mem_static;
    uint8_t* early = mem_static_malloc(100);
    std::memset(early, 0x5C, 100);

    // Taking exactly what is left does not fit: the pointer must stay below the limit.
    const auto left = static_cast<uint32_t>(memory.mem_static_limit - memory.mem_static_pointer);
    uint8_t* grown = mem_static_malloc(left);
    EXPECT_NE(memory.mem_static, first_block);
    EXPECT_EQ(grown, memory.mem_static);
    EXPECT_EQ(memory.mem_static_size, 2 * 1048576u + left);
    EXPECT_EQ(memory.mem_static_pointer, grown + left);
    EXPECT_EQ(memory.mem_static_limit, grown + memory.mem_static_size);

    // The abandoned block still holds and accepts what was handed out from it.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(early[i], 0x5C) << i;
    }
    early[99] = 1;
    grown[left - 1] = 2;
    EXPECT_EQ(mem_static_malloc(8), grown + left);
}

TEST_F(StaticHeap, a_request_near_4_gib_is_not_wrapped_to_a_small_block) {
    // The rounding happens in 64 bits: 0xFFFFFFFF bytes must not become 0.
    uint8_t* before = memory.mem_static_pointer;
    uint8_t* got = mem_static_malloc(0xFFFFFFFFu);
    if (got == nullptr) {
        GTEST_SKIP() << "the system does not supply 4 GiB here";
    }
    EXPECT_NE(got, before);
    EXPECT_EQ(memory.mem_static_pointer, got + 0x100000000ull);
}

TEST_F(StaticHeap, restore_accepts_only_addresses_of_the_current_block) {
    uint8_t* old_block_address = mem_static_malloc(64);
    mem_static_malloc(static_cast<uint32_t>(memory.mem_static_limit - memory.mem_static_pointer));
    uint8_t* base = memory.mem_static;
    uint8_t* inside = mem_static_malloc(64);
    struct restore_case {
        const char* name;
        uint8_t* address;
        uint8_t* pointer;
    };
    const restore_case cases[] = {
        {"start", base, base},
        {"inside", inside, inside},
        {"limit", memory.mem_static_limit, memory.mem_static_limit},
        {"past the limit", memory.mem_static_limit + 8, base},
        {"before the block", base - 8, base},
        {"abandoned block", old_block_address, base},
        {"null", nullptr, base},
    };
    for (const restore_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory.mem_static_pointer = inside + 64;
        mem_static_restore(c.address);
        EXPECT_EQ(memory.mem_static_pointer, c.pointer);
    }
}

TEST_F(StaticHeap, a_routine_releases_its_scratch_by_restoring_its_entry_pointer) {
    place_editor_arrays();
    uint8_t* entry = memory.mem_static_pointer;
    mem_static_malloc(12);
    mem_static_malloc(12);
    mem_static_restore(entry);
    EXPECT_EQ(mem_static_malloc(12), entry);
    // The arrays placed before the routine are untouched by the release.
    EXPECT_EQ(array_varseg(__ARRAY_INTEGER_LEVELS), 0x1260);
    EXPECT_EQ(func_ubound(__ARRAY_SINGLE_DEFSPR, 1, 1), 32);
}
