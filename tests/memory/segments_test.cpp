// DEF SEG, PEEK and POKE.
#include <gtest/gtest.h>

#include "tests/memory/memory_test_support.h"
#include "tests/support/runtime_fixture.h"

using Segments = RuntimeTest;

namespace {

// Turns the byte position of `defseg` into a segment number; segments start 16 bytes apart, so
// index 0x12600 gives 0x1260.
int64_t current_segment() {
    return cmem_index(memory.defseg) / 16;
}

}  // namespace

TEST_F(Segments, def_seg_takes_the_low_16_bits_and_rejects_the_rest) {
    struct defseg_case {
        int32_t argument;
        int32_t passed;
        int64_t segment;
        int32_t error;
    };
    // Accepted arguments run from -65536 to 65535 and keep their low 16 bits, so -4000 becomes
    // 61536. With `passed` 0 the argument is ignored and segment 0x50 returns. The rejected rows
    // expect 0x1234, the segment set just before.
    const defseg_case cases[] = {
        {0x1260, 1, 0x1260, 0}, {0, 1, 0, 0},          {65535, 1, 0xFFFF, 0},
        {-1, 1, 0xFFFF, 0},     {-65536, 1, 0, 0},     {-4000, 1, 0x10000 - 4000, 0},
        {99, 0, 0x50, 0},       {65536, 1, 0x1234, 6}, {-65537, 1, 0x1234, 6},
    };
    for (const defseg_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "DEF SEG " << c.argument << ", passed " << c.passed);
        // An error left by the previous row would make both calls below do nothing.
        frame.new_error = 0;
        sub_defseg(0x1234, 1);
        sub_defseg(c.argument, c.passed);
        EXPECT_EQ(current_segment(), c.segment);
        EXPECT_EQ(frame.new_error, c.error);
    }
}

TEST_F(Segments, def_seg_does_nothing_while_an_error_is_pending) {
    sub_defseg(0x1260, 1);
    error(9);
    sub_defseg(0x1050, 1);
    EXPECT_EQ(current_segment(), 0x1260);
    sub_defseg(0, 0);
    EXPECT_EQ(current_segment(), 0x1260);
    EXPECT_EQ(frame.new_error, 9);
}

TEST_F(Segments, peek_reads_the_current_segment_up_to_the_last_byte) {
    sub_defseg(0xFFFF, 1);
    memory.cmem[0xFFFF0 + 0xFFFF] = 0x5A;  // 0xFFFF:0xFFFF, the highest address there is
    memory.cmem[0xFFFF0] = 0x11;
    // Offsets wrap like segments: -1 reads offset 65535 and -65536 reads offset 0.
    EXPECT_EQ(func_peek(-1), 0x5A);
    EXPECT_EQ(func_peek(65535), 0x5A);
    EXPECT_EQ(func_peek(-65536), 0x11);
    EXPECT_EQ(frame.new_error, 0);

    // Offset 0 holds 0x11, so a result of 0 shows that 65536 was refused and not wrapped.
    EXPECT_EQ(func_peek(65536), 0);
    EXPECT_EQ(frame.new_error, 6);
}

TEST_F(Segments, peek_of_the_default_segment_sees_the_data_segment) {
    // No DEF SEG has run, so the base is segment 0x50, which is byte 0x500.
    memory.cmem[0x500 + 0x10] = 0x77;
    EXPECT_EQ(func_peek(0x10), 0x77);
}

TEST_F(Segments, poke_stores_the_low_8_bits) {
    sub_defseg(0x2000, 1);
    sub_poke(10, 0x1FF);
    sub_poke(-1, -2);
    // The low byte of 256 is 0; byte 12 is checked below because a 16-bit store would put a 1
    // there.
    sub_poke(11, 256);
    EXPECT_EQ(memory.cmem[0x20000 + 10], 0xFF);
    EXPECT_EQ(memory.cmem[0x20000 + 0xFFFF], 0xFE);
    EXPECT_EQ(memory.cmem[0x20000 + 11], 0x00);
    EXPECT_EQ(memory.cmem[0x20000 + 12], 0x00);
    EXPECT_EQ(frame.new_error, 0);
}

TEST_F(Segments, poke_stores_nothing_out_of_range_or_while_an_error_is_pending) {
    sub_defseg(0x2000, 1);
    sub_poke(65536, 0x42);
    EXPECT_EQ(frame.new_error, 6);
    EXPECT_EQ(memory.cmem[0x20000], 0);  // no wrap to offset 0

    sub_poke(5, 0x42);  // error 6 still pending
    EXPECT_EQ(memory.cmem[0x20000 + 5], 0);
}
