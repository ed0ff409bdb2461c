// Screen rebuilds while the converter runs: the program frees and makes pages only once the
// converter has let go of them.
#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/frame/frame.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/screen.h"
#include "tests/support/runtime_fixture.h"

using ScreenRebuild = RuntimeTest;

namespace {

using namespace std::chrono_literals;

std::atomic<int32_t> lock_required_in_body{-1};

}  // namespace

// Each SCREEN frees the pages the converter may be reading at that moment; without the
// hand-shake the converter reads freed memory (the sanitizer build sees it at once).
TEST_F(ScreenRebuild, screen_rebuilds_beside_the_running_converter_take_the_display_lock) {
    const int code = frame_run_headless(
        [] {
            const statement_frame f;
            lock_required_in_body.store(screen.lock_display_required.load());
            for (int32_t i = 0; i < 40; ++i) {
                vxg_screen(i % 3 == 0 ? 0 : (i % 3 == 1 ? 7 : 13), 0, 0, 0, 0, 1);
                if (!screen.write_page->text) {
                    sub_line(0, 0, 100, 100, 15, 0, 0, 0);
                }
                std::this_thread::sleep_for(3ms);  // long enough for the converter to take the page
                f.end(10);
            }
            frame_request_exit(1);  // as the window's close button
            for (;;) {
                std::this_thread::sleep_for(10ms);
                f.end(20);
            }
        },
        no_window);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(lock_required_in_body.load(), 1);
}
