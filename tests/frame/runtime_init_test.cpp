// What a fresh runtime starts with: no pending event, and the display refreshed by itself.
#include "runtime/memory/memory.h"
#include "tests/support/runtime_fixture.h"

using RuntimeInit = RuntimeTest;

TEST_F(RuntimeInit, starts_with_no_pending_event) {
    EXPECT_EQ(frame.vxevent.load(), 0);
    EXPECT_EQ(frame.autodisplay.load(), 1);
}
