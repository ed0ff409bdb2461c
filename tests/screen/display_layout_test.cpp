// Where the presenter places the frame in the window for each full-screen setting.
#include <vector>

#include <gtest/gtest.h>

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "tests/support/runtime_fixture.h"

using DisplayLayout = RuntimeTest;

TEST_F(DisplayLayout, prepare_environment_2d_places_the_frame_for_each_setting) {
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
        presentation_init();
        display_requests.full_screen.store(c.full_screen);
        display_requests.fullscreen_smooth.store(c.smooth);
        presenter_state& p = presenter;
        p.environment_2d__screen_width = c.frame_w;
        p.environment_2d__screen_height = c.frame_h;
        p.environment__window_width = c.window_w;
        p.environment__window_height = c.window_h;

        prepare_environment_2d();

        EXPECT_EQ(p.environment_2d__screen_x1, c.x1);
        EXPECT_EQ(p.environment_2d__screen_y1, c.y1);
        EXPECT_EQ(p.environment_2d__screen_x2, c.x2);
        EXPECT_EQ(p.environment_2d__screen_y2, c.y2);
        EXPECT_EQ(p.environment_2d__screen_scaled_width, c.x2 - c.x1 + 1);
        EXPECT_EQ(p.environment_2d__screen_scaled_height, c.y2 - c.y1 + 1);
        EXPECT_EQ(p.environment_2d__letterbox, c.letterbox);
        EXPECT_EQ(p.environment_2d__screen_smooth, c.smoothing);
        EXPECT_FLOAT_EQ(p.environment_2d__screen_x_scale, c.scale_x);
        EXPECT_FLOAT_EQ(p.environment_2d__screen_y_scale, c.scale_y);
    }
}
