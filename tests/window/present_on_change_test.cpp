// The window presents what is new and nothing else, under a private X server: an unchanged page
// is not drawn again, a changed one exactly once, the text cursor's blink once per phase; a
// covered window shows its frame again once uncovered; the pause holds the image.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "tests/programs/present_pages.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;
using x_session::launched_program;
using x_session::xvfb_server;

const std::string present_count_path = std::string(KOREL_TEST_PROGRAMS_DIR) + "/present_count";

// What the program's title says: its window's buffer swaps and the conversion beats, read at
// the same moment.
struct counts {
    uint64_t presents = 0;
    uint64_t beats = 0;
};

counts counts_of(Display* x, Window window) {
    counts c;
    unsigned long long presents = 0, beats = 0;
    if (std::sscanf(x_session::window_title(x, window).c_str(), "presents %llu beats %llu",
                    &presents, &beats) == 2) {
        c.presents = presents;
        c.beats = beats;
    }
    return c;
}

// The program's window, moved wholly onto the screen (it opens at -1, -1) and given the
// keyboard, once its swaps have stopped changing for half a second (a blinking text screen never
// stops: it is taken after two seconds).
Window settled_window(Display* x) {
    const Window window = x_session::find_window_titled(x, "presents ");
    if (window == None) {
        return None;
    }
    x_session::move_window(x, window, 0, 0);
    x_session::focus_window(x, window);
    uint64_t last = counts_of(x, window).presents;
    const auto give_up = std::chrono::steady_clock::now() + 2s;
    for (auto quiet_since = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - quiet_since < 500ms &&
         std::chrono::steady_clock::now() < give_up;) {
        std::this_thread::sleep_for(20ms);
        const uint64_t now = counts_of(x, window).presents;
        if (now != last) {
            last = now;
            quiet_since = std::chrono::steady_clock::now();
        }
    }
    return window;
}

// Whether the 320x200 window shows the SCREEN 7 page of the program pixel for pixel.
bool shows_graphics_page(const std::vector<uint32_t>& pixels) {
    if (pixels.size() != 320u * 200u) {
        return false;
    }
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            const uint32_t expected = screen.palette_256[present_graphics_colour(x, y)] & 0xFFFFFF;
            if (pixels[static_cast<size_t>(y) * 320 + x] != expected) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

TEST(PresentOnChange, unchanged_page_is_not_presented_again_and_a_changed_one_exactly_once) {
    runtime_init();
    const xvfb_server server;
    ASSERT_TRUE(server.started());
    launched_program program(present_count_path, {}, server.display_name());
    Display* x = server.connection();
    const Window window = settled_window(x);
    ASSERT_NE(window, None);

    const counts before = counts_of(x, window);
    std::this_thread::sleep_for(2s);
    const counts idle = counts_of(x, window);
    // The beat went on converting all the while; it found nothing new.
    EXPECT_GE(idle.beats, before.beats + 40);
    EXPECT_EQ(idle.presents, before.presents);

    x_session::tap_key(x, XK_a);
    ASSERT_TRUE(
        x_session::wait_until([&] { return counts_of(x, window).presents > idle.presents; }, 2s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(counts_of(x, window).presents, idle.presents + 1);
}

TEST(PresentOnChange, text_cursor_blink_is_one_present_every_8_beats) {
    const xvfb_server server;
    ASSERT_TRUE(server.started());
    launched_program program(present_count_path, {"text"}, server.display_name());
    Display* x = server.connection();
    const Window window = settled_window(x);
    ASSERT_NE(window, None);

    // Four blink cycles of 16 beats: the phase changes 8 times, each change one frame.
    const counts start = counts_of(x, window);
    ASSERT_TRUE(
        x_session::wait_until([&] { return counts_of(x, window).beats >= start.beats + 64; }, 5s));
    const counts end = counts_of(x, window);
    const double per_64_beats = static_cast<double>(end.presents - start.presents) * 64.0 /
                                static_cast<double>(end.beats - start.beats);
    EXPECT_GE(per_64_beats, 7.0);
    EXPECT_LE(per_64_beats, 9.0);
}

TEST(PresentOnChange, covered_and_uncovered_window_shows_its_frame_again) {
    runtime_init();
    const xvfb_server server;
    ASSERT_TRUE(server.started());
    launched_program program(present_count_path, {}, server.display_name());
    Display* x = server.connection();
    const Window window = settled_window(x);
    ASSERT_NE(window, None);
    ASSERT_TRUE(x_session::wait_until(
        [&] { return shows_graphics_page(x_session::read_pixels(x, window)); }, 5s));

    const Window cover = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 400, 300, 0,
                                             WhitePixel(x, 0), WhitePixel(x, 0));
    XMapRaised(x, cover);
    XSync(x, False);
    const bool covered = x_session::wait_until(
        [&] { return !shows_graphics_page(x_session::read_pixels(x, window)); }, 2s);
    XUnmapWindow(x, cover);
    XSync(x, False);
    EXPECT_TRUE(x_session::wait_until(
        [&] { return shows_graphics_page(x_session::read_pixels(x, window)); }, 2s));
    // The cover must have hidden the image for its return to mean anything.
    EXPECT_TRUE(covered);
    XDestroyWindow(x, cover);
}

TEST(PresentOnChange, pause_holds_the_image_until_the_next_key) {
    const xvfb_server server;
    ASSERT_TRUE(server.started());
    launched_program program(present_count_path, {"text"}, server.display_name());
    Display* x = server.connection();
    const Window window = settled_window(x);
    ASSERT_NE(window, None);
    const auto image_changes = [&](std::chrono::milliseconds within) {
        const std::vector<uint32_t> before = x_session::read_pixels(x, window);
        return x_session::wait_until([&] { return x_session::read_pixels(x, window) != before; },
                                     within);
    };
    // The cursor blinks: the image changes every quarter of a second.
    ASSERT_TRUE(image_changes(1s));

    x_session::tap_key(x, XK_Pause);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(image_changes(1s));

    x_session::tap_key(x, XK_a);
    EXPECT_TRUE(image_changes(1s));
}
