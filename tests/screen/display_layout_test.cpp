// Where the presenter places the frame in the window for each full-screen setting, and when it
// may present the next frame.
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "tests/support/runtime_fixture.h"

using DisplayLayout = RuntimeTest;

TEST_F(DisplayLayout, place_frame_places_the_frame_for_each_setting) {
    struct layout_case {
        const char* what;
        int32_t full_screen, smooth, frame_w, frame_h, window_w, window_h;
        int32_t x1, y1, x2, y2, letterbox, smoothing;
        float scale_x, scale_y;
    };
    const std::vector<layout_case> cases = {
        {"frame equals window", 0, 0, 640, 400, 640, 400, 0, 0, 639, 399, 0, 0, 1.0f, 1.0f},
        {"frame equals full screen", 2, 1, 1280, 800, 1280, 800, 0, 0, 1279, 799, 0, 0, 1.0f, 1.0f},
        {"windowed smaller frame", 0, 0, 320, 200, 640, 400, 0, 0, 319, 199, 0, 0, 1.0f, 1.0f},
        {"windowed, smoothing asked", 0, 1, 320, 200, 640, 400, 0, 0, 319, 199, 0, 0, 1.0f, 1.0f},
        {"square pixels on 1920x1080", 2, 0, 320, 200, 1920, 1080, 96, 0, 1823, 1079, 1, 0, 5.4f,
         5.4f},
        {"square pixels on 1280x800", 2, 0, 320, 200, 1280, 800, 0, 0, 1279, 799, 0, 0, 4.0f, 4.0f},
        {"square pixels on 1280x1024", 2, 0, 640, 400, 1280, 1024, 0, 112, 1279, 911, 2, 0, 2.0f,
         2.0f},
        {"square pixels smooth", 2, 1, 640, 400, 1920, 1080, 96, 0, 1823, 1079, 1, 1, 2.7f, 2.7f},
        {"stretched", 1, 0, 320, 200, 1920, 1080, 0, 0, 1919, 1079, 0, 0, 6.0f, 5.4f},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.what);
        display_requests.full_screen.store(c.full_screen);
        display_requests.fullscreen_smooth.store(c.smooth);

        const frame_placement p = place_frame(c.frame_w, c.frame_h, c.window_w, c.window_h, 0);

        EXPECT_EQ(p.x1, c.x1);
        EXPECT_EQ(p.y1, c.y1);
        EXPECT_EQ(p.x2, c.x2);
        EXPECT_EQ(p.y2, c.y2);
        EXPECT_EQ(p.scaled_width, c.x2 - c.x1 + 1);
        EXPECT_EQ(p.scaled_height, c.y2 - c.y1 + 1);
        EXPECT_EQ(p.letterbox, c.letterbox);
        EXPECT_EQ(p.smooth, c.smoothing);
        EXPECT_FLOAT_EQ(p.x_scale, c.scale_x);
        EXPECT_FLOAT_EQ(p.y_scale, c.scale_y);
    }
}

// Times as the presenter would ask: a frame is shown at once unless two were presented within the
// last 1/60 s, and a stream of frames gets no more than 60 presents a second.
TEST(PresentCeiling, holds_back_a_stream_but_not_the_frame_after_one_present) {
    using namespace std::chrono_literals;
    using clock = present_ceiling::clock;
    const clock::time_point t0 = clock::now();
    const auto sixtieth = std::chrono::duration_cast<clock::duration>(1s) / 60;

    present_ceiling first;
    EXPECT_LE(first.earliest(60.0), t0);  // nothing presented yet

    // A blink present, then a key's frame 2 ms later: shown at once. A third 2 ms after that
    // waits until 1/60 s after the first.
    present_ceiling burst;
    burst.presented(t0, 60.0);
    EXPECT_LE(burst.earliest(60.0), t0 + 2ms);
    burst.presented(t0 + 2ms, 60.0);
    EXPECT_GT(burst.earliest(60.0), t0 + 4ms);
    EXPECT_LE(burst.earliest(60.0) - (t0 + sixtieth), 1us);

    // After a quiet spell the budget is whole again, but never more than one frame ahead.
    burst.presented(burst.earliest(60.0), 60.0);
    EXPECT_LE(burst.earliest(60.0), t0 + 1s);
    burst.presented(t0 + 1s, 60.0);
    burst.presented(t0 + 1s, 60.0);
    EXPECT_GT(burst.earliest(60.0), t0 + 1s);

    // A stream of a frame every millisecond for a second: each presented as soon as the ceiling
    // lets it.
    present_ceiling stream;
    int32_t presents = 0;
    for (clock::time_point now = t0; now < t0 + 1s; now += 1ms) {
        if (now >= stream.earliest(60.0)) {
            stream.presented(now, 60.0);
            ++presents;
        }
    }
    EXPECT_GE(presents, 59);
    EXPECT_LE(presents, 61);
}
