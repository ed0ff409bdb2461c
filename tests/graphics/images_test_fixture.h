// The fixture of the image-block tests: a fresh runtime on a page of any colour depth, pixel
// access that works at every depth, patterned pages and views of test-owned bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/graphics/graphics_fixture.h"

inline constexpr uint8_t untouched = 0xEE;

// A graphics fixture that can reach every colour depth: the screen modes 2, 1, 7 and 13 for 1 to
// 8 bits per pixel, a 320x200 32-bit surface as input and output page for 32.
class ImageTest : public GraphicsTest {
   protected:
    img_struct* use_depth(int32_t bits) {
        switch (bits) {
            case 1:
                return use_screen(2);
            case 2:
                return use_screen(1);
            case 4:
                return use_screen(7);
            case 8:
                return use_screen(13);
            default: {
                use_screen(7);
                const int32_t handle = func__newimage(320, 200, 32, 1);
                sub__dest(handle);
                sub__source(handle);
                EXPECT_EQ(screen.write_page->bits_per_pixel, 32);
                return screen.write_page;
            }
        }
    }

    static void set(int32_t x, int32_t y, uint32_t value) {
        img_struct* page = screen.write_page;
        const int64_t i = static_cast<int64_t>(y) * page->width + x;
        if (page->bytes_per_pixel == 4) {
            reinterpret_cast<uint32_t*>(page->data)[i] = value;
        } else {
            page->data[i] = static_cast<uint8_t>(value);
        }
    }

    static uint32_t get(int32_t x, int32_t y) {
        const img_struct* page = screen.write_page;
        const int64_t i = static_cast<int64_t>(y) * page->width + x;
        if (page->bytes_per_pixel == 4) {
            return reinterpret_cast<const uint32_t*>(page->data)[i];
        }
        return page->data[i];
    }

    // A value for every pixel that differs from its neighbours, within the page's range.
    static uint32_t pattern(int32_t x, int32_t y) {
        const uint32_t v = static_cast<uint32_t>(x * 5 + y * 3 + x * y + 1);
        return screen.write_page->bits_per_pixel == 32 ? v * 0x01000193u
                                                       : v & screen.write_page->pixel_mask;
    }

    static void paint_pattern() {
        const img_struct* page = screen.write_page;
        for (int32_t y = 0; y < page->height; ++y) {
            for (int32_t x = 0; x < page->width; ++x) {
                set(x, y, pattern(x, y));
            }
        }
    }

    static void paint(uint32_t value) {
        const img_struct* page = screen.write_page;
        for (int32_t y = 0; y < page->height; ++y) {
            for (int32_t x = 0; x < page->width; ++x) {
                set(x, y, value);
            }
        }
    }

    // A view of `bytes`, in a record of the test's own.
    byte_element_struct* view_of(std::vector<uint8_t>& bytes) {
        return byte_element(reinterpret_cast<uint64_t>(bytes.data()),
                            static_cast<int32_t>(bytes.size()), &record);
    }

    // GET of the rectangle into `size` fresh bytes, expected to succeed.
    std::vector<uint8_t> grab(float x1, float y1, float x2, float y2, size_t size) {
        std::vector<uint8_t> bytes(size, untouched);
        sub_graphics_get(x1, y1, x2, y2, view_of(bytes), 0, 0);
        EXPECT_EQ(frame.new_error, 0);
        return bytes;
    }

    byte_element_struct record;  // the one view record every view_of refills
};

using bytes = std::vector<uint8_t>;
