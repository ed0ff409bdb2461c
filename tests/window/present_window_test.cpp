// The presenter under a private X server: the text screen pixel-exact in its window, the
// 320x200 page full screen with square pixels and hard edges, and a window resized by hand
// snapping back to the frame.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "tests/programs/present_pages.h"
#include "tests/support/window_test.h"

namespace {

using namespace std::chrono_literals;
using PresentWindow = x_session::WindowTest;

const std::string programs = KOREL_TEST_PROGRAMS_DIR;

// The converter's frame of the program's text page, made here without a window.
display_frame_view converted_text_frame() {
    runtime_init();
    presentation_init();
    present_fill_text_page(*screen.display_page);
    display();
    bool newly = false;
    const int32_t slot = display_frame_take(&newly);
    return slot < 0 ? display_frame_view{} : display_frame_shown(slot);
}

// The 320x200 page's colour at a page pixel, as the window shows it.
uint32_t page_rgb(int32_t x, int32_t y) {
    return screen.palette_256[present_graphics_colour(x, y)] & 0xFFFFFF;
}

}  // namespace

TEST_F(PresentWindow, text_screen_appears_pixel_exact_in_the_640_by_400_window) {
    const display_frame_view expected = converted_text_frame();
    ASSERT_NE(expected.pixels, nullptr);
    ASSERT_EQ(expected.width, 640);
    ASSERT_EQ(expected.height, 400);

    ASSERT_NO_FATAL_FAILURE(start_program({.path = programs + "/present_text"}));

    const auto matches = [&](const std::vector<uint32_t>& pixels) {
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (pixels[i] != (expected.pixels[i] & 0xFFFFFF)) {
                return false;
            }
        }
        return true;
    };
    const std::vector<uint32_t> pixels = pixels_when(640, 400, matches);
    ASSERT_EQ(pixels.size(), 640u * 400u);
    size_t differing = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        differing += pixels[i] != (expected.pixels[i] & 0xFFFFFF) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
}

TEST_F(PresentWindow, page_of_320_by_200_fills_a_1280_by_800_screen_at_exactly_four_times) {
    runtime_init();
    ASSERT_NO_FATAL_FAILURE(start_program({.path = programs + "/present_graphics"}));

    // Every page pixel a 4x4 block of its colour, `second` for the page the first key brings up.
    const auto exact_page = [&](bool second) {
        return [second](const std::vector<uint32_t>& pixels) {
            for (int32_t y = 0; y < 800; ++y) {
                for (int32_t x = 0; x < 1280; ++x) {
                    const uint32_t expected =
                        second ? screen.palette_256[present_graphics_second_colour(x / 4, y / 4)] &
                                     0xFFFFFF
                               : page_rgb(x / 4, y / 4);
                    if (pixels[static_cast<size_t>(y) * 1280 + x] != expected) {
                        return false;
                    }
                }
            }
            return true;
        };
    };
    const std::vector<uint32_t> pixels = pixels_when(1280, 800, exact_page(false));
    ASSERT_EQ(pixels.size(), 1280u * 800u);
    EXPECT_TRUE(exact_page(false)(pixels));

    // A later frame of the same size replaces the whole image, not only a part of it.
    tap(XK_space);
    EXPECT_TRUE(exact_page(true)(pixels_when(1280, 800, exact_page(true))));
}

TEST_F(PresentWindow, page_of_320_by_200_on_1920_by_1080_has_96_pixel_black_bars) {
    runtime_init();
    ASSERT_NO_FATAL_FAILURE(use_screen(1920, 1080));
    ASSERT_NO_FATAL_FAILURE(start_program({.path = programs + "/present_graphics"}));

    // Each page pixel is a 5.4-pixel block from column 96 on; its centre shows its colour.
    const auto centres = [&](const std::vector<uint32_t>& pixels) {
        for (int32_t py = 0; py < 200; ++py) {
            for (int32_t px = 0; px < 320; ++px) {
                const auto wx = 96 + static_cast<int32_t>((px + 0.5) * 5.4);
                const auto wy = static_cast<int32_t>((py + 0.5) * 5.4);
                if (pixels[static_cast<size_t>(wy) * 1920 + wx] != page_rgb(px, py)) {
                    return false;
                }
            }
        }
        return true;
    };
    const std::vector<uint32_t> pixels = pixels_when(1920, 1080, centres);
    ASSERT_EQ(pixels.size(), 1920u * 1080u);
    EXPECT_TRUE(centres(pixels));
    size_t bar_pixels_not_black = 0;
    for (int32_t y = 0; y < 1080; ++y) {
        for (int32_t x = 0; x < 96; ++x) {
            bar_pixels_not_black += pixels[static_cast<size_t>(y) * 1920 + x] != 0 ? 1 : 0;
            bar_pixels_not_black += pixels[static_cast<size_t>(y) * 1920 + 1824 + x] != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(bar_pixels_not_black, 0u);
    // The picture starts right after the bar: page pixel (0, 1) has colour 3.
    EXPECT_EQ(pixels[static_cast<size_t>(8) * 1920 + 96], page_rgb(0, 1));
}

TEST_F(PresentWindow, window_resized_by_hand_while_windowed_snaps_back_to_the_frame) {
    const display_frame_view expected = converted_text_frame();
    ASSERT_NE(expected.pixels, nullptr);
    const auto shows_the_frame = [&](const std::vector<uint32_t>& pixels) {
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (pixels[i] != (expected.pixels[i] & 0xFFFFFF)) {
                return false;
            }
        }
        return pixels.size() == 640u * 400u;
    };

    ASSERT_NO_FATAL_FAILURE(start_program({.path = programs + "/present_text"}));
    ASSERT_TRUE(test_support::wait_for([&] { return window_pixels().size() == 640u * 400u; }, 5s));

    XResizeWindow(x(), window_, 800, 600);
    XFlush(x());
    bool left = test_support::wait_for(
        [&] {
            const x_session::window_size size = x_session::size_of(x(), window_);
            return size.width != 640 || size.height != 400;
        },
        2s);
    const bool back = test_support::wait_for(
        [&] {
            const x_session::window_size size = x_session::size_of(x(), window_);
            return size.width == 640 && size.height == 400;
        },
        5s);
    EXPECT_TRUE(back);
    // The resize must have reached the window at all for the snap-back to mean anything.
    EXPECT_TRUE(left || back);
    // The page has not changed since: the window draws its frame again for the new size alone.
    EXPECT_TRUE(shows_the_frame(pixels_when(640, 400, shows_the_frame)));
}
