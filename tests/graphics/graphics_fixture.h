// The fixture of the pixel, line and DRAW tests: a fresh runtime switched to a graphics screen,
// and small readers of the output page.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "runtime/frame/frame.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"
#include "tests/support/runtime_fixture.h"

using pixel_set = std::set<std::pair<int32_t, int32_t>>;  // (x, y)

class GraphicsTest : public RuntimeTest {
   protected:
    img_struct* use_screen(int32_t mode) {
        vxg_screen(mode, 0, 0, 0, 0, 1);
        EXPECT_EQ(frame.new_error, 0);
        return screen.write_page;
    }

    static uint8_t at(int32_t x, int32_t y) {
        const img_struct* page = screen.write_page;
        return page->data[static_cast<int64_t>(y) * page->width + x];
    }

    // Every pixel of the output page that is not 0.
    static pixel_set lit() {
        pixel_set result;
        const img_struct* page = screen.write_page;
        for (int32_t y = 0; y < page->height; ++y) {
            for (int32_t x = 0; x < page->width; ++x) {
                if (at(x, y) != 0) {
                    result.insert({x, y});
                }
            }
        }
        return result;
    }

    static void fill_page(uint8_t value) {
        const img_struct* page = screen.write_page;
        std::fill_n(page->data, static_cast<int64_t>(page->width) * page->height, value);
    }

    static void draw(const std::string& commands) {
        sub_draw(vxs_new_txt_len(commands.data(), static_cast<int32_t>(commands.size())));
    }
};
