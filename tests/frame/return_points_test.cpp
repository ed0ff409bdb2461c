// The return-point stack: resume codes in call order, growth past its first capacity, and the
// RETURN that finds no call.
#include <vector>

#include "runtime/frame/frame.h"
#include "tests/support/runtime_fixture.h"

using ReturnPoints = RuntimeTest;

TEST_F(ReturnPoints, return_point_stack_doubles_past_16384_entries_and_keeps_them) {
    const uint32_t calls = 16384 + 5;
    for (uint32_t i = 0; i < calls; ++i) {
        return_point_push(i % 2);
    }
    EXPECT_EQ(frame_private.return_points, 32768u);
    EXPECT_EQ(frame_private.next_return_point, calls);

    for (uint32_t i = calls; i-- > 0;) {
        ASSERT_EQ(return_point_pop(), static_cast<int32_t>(i % 2)) << "entry " << i;
    }
    EXPECT_EQ(frame.new_error, 0);

    EXPECT_EQ(return_point_pop(), -1);
    EXPECT_EQ(frame.new_error, 3);
}

TEST_F(ReturnPoints, return_to_an_unknown_resume_point_raises_error_3) {
    return_point_push(1);
    return_point_push(2);

    EXPECT_EQ(return_point_pop(), -1);
    EXPECT_EQ(frame.new_error, 3);
    EXPECT_EQ(frame.vxevent.load(), 1);
}
