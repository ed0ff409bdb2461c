// The window presents what is new and nothing else, under a private X server: an unchanged page
// is not drawn again, a changed one exactly once, the text cursor's blink once per phase; a
// covered window shows its frame again once uncovered; the pause holds the image.
#include <algorithm>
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
#include "tests/support/window_test.h"

namespace {

using namespace std::chrono_literals;

const std::string present_count_path = std::string(KOREL_TEST_PROGRAMS_DIR) + "/present_count";

// What the program's title says: its window's buffer swaps and the conversion beats, read at
// the same moment.
struct counts {
    uint64_t presents = 0;
    uint64_t beats = 0;
    uint64_t bands = 0;  // swaps that showed only the rows a frame changed in
    int32_t x = 0;       // the cached window position
    int32_t y = 0;
    uint64_t refreshes = 0;  // reads of the cached values from the window system
};

counts counts_of(const std::string& title) {
    counts c;
    unsigned long long presents = 0, beats = 0, bands = 0, refreshes = 0;
    int at_x = 0, at_y = 0;
    if (std::sscanf(title.c_str(), "presents %llu beats %llu bands %llu at %d,%d refreshes %llu",
                    &presents, &beats, &bands, &at_x, &at_y, &refreshes) == 6) {
        c.presents = presents;
        c.beats = beats;
        c.bands = bands;
        c.x = at_x;
        c.y = at_y;
        c.refreshes = refreshes;
    }
    return c;
}

// The test program on the test's server, its window settled: once its swaps have stopped
// changing for half a second (a blinking text screen never stops: it is taken after two seconds).
class PresentOnChange : public x_session::WindowTest {
   protected:
    void start_settled(const std::vector<std::string>& arguments) {
        ASSERT_NO_FATAL_FAILURE(start_program({.path = present_count_path,
                                               .arguments = arguments,
                                               .title = "presents ",
                                               .title_prefix = true}));
        uint64_t last = counts_now().presents;
        const auto give_up = std::chrono::steady_clock::now() + 2s;
        for (auto quiet_since = std::chrono::steady_clock::now();
             std::chrono::steady_clock::now() - quiet_since < 500ms &&
             std::chrono::steady_clock::now() < give_up;) {
            std::this_thread::sleep_for(20ms);
            const uint64_t now = counts_now().presents;
            if (now != last) {
                last = now;
                quiet_since = std::chrono::steady_clock::now();
            }
        }
    }

    counts counts_now() const { return counts_of(title()); }
    // A window of the test's own over the program's, at 0,0 of the screen.
    Window covering_window(unsigned width, unsigned height) const {
        return XCreateSimpleWindow(x(), DefaultRootWindow(x()), 0, 0, width, height, 0,
                                   WhitePixel(x(), 0), WhitePixel(x(), 0));
    }
};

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

// The converter's frames of the text page of the program in its "text" mode, made here without a
// window: the cursor in its shown and its hidden phase, and the same once a key has changed the
// first byte of the page.
std::vector<std::vector<uint32_t>> blinking_text_frames() {
    std::vector<std::vector<uint32_t>> frames;
    for (const bool keyed : {false, true}) {
        for (const uint32_t beat : {0u, 8u}) {
            runtime_init();
            presentation_init();
            img_struct& page = *screen.display_page;
            present_fill_text_page(page);
            page.cursor_x = 2;
            page.cursor_y = 1;
            page.cursor_show = 1;
            if (keyed) {
                page.data[present_text_keyed_byte] ^= 0x0F;
            }
            display_requests.frame.store(beat);
            display();
            bool newly = false;
            const int32_t slot = display_frame_take(&newly);
            if (slot < 0) {
                return {};
            }
            const display_frame_view view = display_frame_shown(slot);
            std::vector<uint32_t> rgb(view.pixels,
                                      view.pixels + static_cast<size_t>(view.width) * view.height);
            for (uint32_t& pixel : rgb) {
                pixel &= 0xFFFFFF;
            }
            frames.push_back(std::move(rgb));
        }
    }
    return frames;
}

}  // namespace

TEST_F(PresentOnChange, unchanged_page_is_not_presented_again_and_a_changed_one_exactly_once) {
    runtime_init();
    ASSERT_NO_FATAL_FAILURE(start_settled({}));

    // Forty beats go by, converting all the while; they find nothing new.
    const counts before = counts_now();
    EXPECT_TRUE(
        test_support::wait_for([&] { return counts_now().beats >= before.beats + 40; }, 5s));
    const counts idle = counts_now();
    EXPECT_EQ(idle.presents, before.presents);

    tap(XK_a);
    ASSERT_TRUE(test_support::wait_for([&] { return counts_now().presents > idle.presents; }, 2s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(counts_now().presents, idle.presents + 1);
}

// The 60-a-second ceiling holds a stream back, not the one frame that follows a present: a page
// changed right after the cursor's blink was presented (as a key's answer comes) is shown at
// once, not when 1/60 s has passed since the blink.
TEST_F(PresentOnChange, a_frame_right_after_a_present_is_shown_without_waiting_for_the_ceiling) {
    ASSERT_NO_FATAL_FAILURE(start_settled({"answer"}));
    const auto held_and_answered = [&](unsigned long long& held, unsigned long long& answered) {
        const std::string said = title();
        const size_t at = said.find(" held ");
        return at != std::string::npos &&
               std::sscanf(said.c_str() + at, " held %llu answered %llu", &held, &answered) == 2;
    };
    unsigned long long held = 0, answered = 0;
    ASSERT_TRUE(held_and_answered(held, answered));
    const unsigned long long held_before = held, answered_before = answered;
    ASSERT_TRUE(test_support::wait_for(
        [&] { return held_and_answered(held, answered) && answered >= answered_before + 6; }, 10s));
    EXPECT_EQ(held, held_before);
}

// The window's position and frame are asked of the server only after an event that can change
// them: an idle window costs no round trips, and a moved one has its new place at once.
TEST_F(PresentOnChange, cached_window_position_is_read_again_after_a_move_and_never_while_idle) {
    ASSERT_NO_FATAL_FAILURE(start_settled({}));
    const auto cached_at = [&](int32_t at_x, int32_t at_y) {
        return test_support::wait_for(
            [&] {
                const counts c = counts_now();
                return c.x == at_x && c.y == at_y;
            },
            2s);
    };
    ASSERT_TRUE(cached_at(0, 0));

    // Forty beats go by, the title changing all the while; the window stays where it was.
    const counts before = counts_now();
    EXPECT_TRUE(
        test_support::wait_for([&] { return counts_now().beats >= before.beats + 40; }, 5s));
    EXPECT_EQ(counts_now().refreshes, before.refreshes);

    x_session::move_window(x(), window_, 120, 90);
    ASSERT_TRUE(cached_at(120, 90)) << title();
    EXPECT_GT(counts_now().refreshes, before.refreshes);
}

TEST_F(PresentOnChange, text_cursor_blink_is_one_present_every_8_beats) {
    ASSERT_NO_FATAL_FAILURE(start_settled({"text"}));

    // Four blink cycles of 16 beats: the phase changes 8 times, each change one frame.
    const counts start = counts_now();
    ASSERT_TRUE(test_support::wait_for([&] { return counts_now().beats >= start.beats + 64; }, 5s));
    const counts end = counts_now();
    const double per_64_beats = static_cast<double>(end.presents - start.presents) * 64.0 /
                                static_cast<double>(end.beats - start.beats);
    EXPECT_GE(per_64_beats, 7.0);
    EXPECT_LE(per_64_beats, 9.0);
}

TEST_F(PresentOnChange, blink_and_key_shown_in_their_rows_alone_keep_every_pixel_of_the_frames) {
    const std::vector<std::vector<uint32_t>> frames = blinking_text_frames();
    ASSERT_EQ(frames.size(), 4u);
    ASSERT_NE(frames[0], frames[1]);  // the cursor shows in one phase only
    ASSERT_NO_FATAL_FAILURE(start_settled({"text"}));

    // Over several blinks, before and after a key, the window shows one of the frames whole at
    // every look: a band drawn alone leaves no row of an older frame behind.
    const auto every_look_is_a_frame = [&](size_t first) {
        size_t looks = 0;
        bool both_phases[2] = {false, false};
        const auto until = std::chrono::steady_clock::now() + 1500ms;
        while (std::chrono::steady_clock::now() < until) {
            const std::vector<uint32_t> pixels = window_pixels();
            const bool on = pixels == frames[first];
            const bool off = pixels == frames[first + 1];
            EXPECT_TRUE(on || off) << "look " << looks;
            if (!on && !off) {
                return;
            }
            both_phases[on ? 0 : 1] = true;
            ++looks;
            std::this_thread::sleep_for(40ms);
        }
        EXPECT_TRUE(both_phases[0] && both_phases[1]);
    };
    every_look_is_a_frame(0);
    const counts before_key = counts_now();
    tap(XK_a);
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            const std::vector<uint32_t> pixels = window_pixels();
            return pixels == frames[2] || pixels == frames[3];
        },
        2s));
    every_look_is_a_frame(2);
    // The blink was shown by band; the window system here offers the copy of a part.
    EXPECT_GT(counts_now().bands, before_key.bands);
}

// Full screen scales the 640x400 text frame to the 1280x800 screen. Stretched without smoothing,
// each frame pixel is a square of four: a look is the frame scaled exactly. Smoothed, each screen
// row blends two frame rows, so a band reaches past the rows that changed; a whole draw (the
// window uncovered), the bands drawn and the bands put again from what was drawn must then give
// the same two images.
TEST_F(PresentOnChange, blink_shown_in_its_rows_alone_in_full_screen_keeps_every_pixel) {
    const std::vector<std::vector<uint32_t>> frames = blinking_text_frames();
    ASSERT_EQ(frames.size(), 4u);
    const auto doubled = [](const std::vector<uint32_t>& frame) {
        std::vector<uint32_t> out(1280u * 800u);
        for (size_t y = 0; y < 800; ++y) {
            for (size_t x = 0; x < 1280; ++x) {
                out[y * 1280 + x] = frame[(y / 2) * 640 + x / 2];
            }
        }
        return out;
    };
    const std::vector<uint32_t> shown_on = doubled(frames[0]);
    const std::vector<uint32_t> shown_off = doubled(frames[1]);
    ASSERT_NO_FATAL_FAILURE(start_settled({"text"}));

    tap(XK_Return, {XK_Alt_L});  // stretched, not smoothed
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            const std::vector<uint32_t> pixels = window_pixels();
            return pixels == shown_on || pixels == shown_off;
        },
        5s));
    const counts stretched = counts_now();
    bool both_phases[2] = {false, false};
    for (const auto until = std::chrono::steady_clock::now() + 1500ms;
         std::chrono::steady_clock::now() < until;) {
        const std::vector<uint32_t> pixels = window_pixels();
        const bool on = pixels == shown_on;
        ASSERT_TRUE(on || pixels == shown_off);
        both_phases[on ? 0 : 1] = true;
        std::this_thread::sleep_for(40ms);
    }
    EXPECT_TRUE(both_phases[0] && both_phases[1]);
    EXPECT_GT(counts_now().bands, stretched.bands);

    tap(XK_Return, {XK_Alt_L});  // stretched and smoothed
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            const std::vector<uint32_t> pixels = window_pixels();
            return pixels.size() == shown_on.size() && pixels != shown_on && pixels != shown_off;
        },
        5s));
    // A key changes a cell to its edges; what is drawn from then on must agree with whole draws.
    // (The full block's cell is column 59 of row 2: its middle is at 951, 80 of the screen.)
    const size_t block_middle = 80u * 1280u + 951u;
    const uint32_t block_before = window_pixels().at(block_middle);
    tap(XK_a);
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            const std::vector<uint32_t> pixels = window_pixels();
            return pixels.size() > block_middle && pixels[block_middle] != block_before;
        },
        2s));
    const counts smoothed = counts_now();
    const Window cover = covering_window(1280, 800);
    std::vector<std::vector<uint32_t>> images;
    const auto look = [&] {
        std::vector<uint32_t> pixels = window_pixels();
        if (std::find(images.begin(), images.end(), pixels) == images.end()) {
            images.push_back(std::move(pixels));
        }
    };
    for (int32_t round = 0; round < 8; ++round) {
        look();
        std::this_thread::sleep_for(std::chrono::milliseconds(70 + 23 * round));
        look();
        XMapRaised(x(), cover);  // the uncovered window is drawn whole
        XSync(x(), False);
        std::this_thread::sleep_for(20ms);
        XUnmapWindow(x(), cover);
        XSync(x(), False);
        std::this_thread::sleep_for(40ms);
        look();
    }
    XDestroyWindow(x(), cover);
    // Left alone, the blink turns again and again over the same cell: from the third turn on it
    // is put from the image kept of an earlier turn, which must be the image drawn then.
    for (const auto until = std::chrono::steady_clock::now() + 1500ms;
         std::chrono::steady_clock::now() < until;) {
        look();
        std::this_thread::sleep_for(40ms);
    }
    EXPECT_EQ(images.size(), 2u);
    EXPECT_GT(counts_now().bands, smoothed.bands);
}

TEST_F(PresentOnChange, covered_and_uncovered_window_shows_its_frame_again) {
    runtime_init();
    ASSERT_NO_FATAL_FAILURE(start_settled({}));
    ASSERT_TRUE(test_support::wait_for([&] { return shows_graphics_page(window_pixels()); }, 5s));

    const Window cover = covering_window(400, 300);
    XMapRaised(x(), cover);
    XSync(x(), False);
    const bool covered =
        test_support::wait_for([&] { return !shows_graphics_page(window_pixels()); }, 2s);
    XUnmapWindow(x(), cover);
    XSync(x(), False);
    EXPECT_TRUE(test_support::wait_for([&] { return shows_graphics_page(window_pixels()); }, 2s));
    // The cover must have hidden the image for its return to mean anything.
    EXPECT_TRUE(covered);
    XDestroyWindow(x(), cover);
}

TEST_F(PresentOnChange, pause_holds_the_image_until_the_next_key) {
    ASSERT_NO_FATAL_FAILURE(start_settled({"text"}));
    const auto image_changes = [&](std::chrono::milliseconds within) {
        const std::vector<uint32_t> before = window_pixels();
        return test_support::wait_for([&] { return window_pixels() != before; }, within);
    };
    // The cursor blinks: the image changes every quarter of a second.
    ASSERT_TRUE(image_changes(1s));

    tap(XK_Pause);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(image_changes(1s));

    tap(XK_a);
    EXPECT_TRUE(image_changes(1s));
}

// A paused window that is covered and uncovered shows the image it held again, not what the
// cover left behind; the pause still shows nothing newer.
TEST_F(PresentOnChange, covered_and_uncovered_while_paused_shows_the_held_image_again) {
    ASSERT_NO_FATAL_FAILURE(start_settled({"text"}));
    tap(XK_Pause);
    std::this_thread::sleep_for(100ms);
    const std::vector<uint32_t> held = window_pixels();
    ASSERT_TRUE(test_support::wait_for([&] { return counts_now().beats > 0; }, 2s));

    const Window cover = covering_window(400, 300);
    XMapRaised(x(), cover);
    XSync(x(), False);
    const bool covered = test_support::wait_for([&] { return window_pixels() != held; }, 2s);
    XUnmapWindow(x(), cover);
    XSync(x(), False);
    EXPECT_TRUE(test_support::wait_for([&] { return window_pixels() == held; }, 2s));
    EXPECT_TRUE(covered);
    XDestroyWindow(x(), cover);

    tap(XK_a);
    EXPECT_TRUE(test_support::wait_for([&] { return window_pixels() != held; }, 2s));
}
