#include "runtime/memory/memory.h"
#include "tests/support/runtime_fixture.h"

TEST_F(RuntimeTest, starts_with_no_pending_event) {
    EXPECT_EQ(frame.vxevent.load(), 0);
    EXPECT_EQ(frame.autodisplay.load(), 1);
}
