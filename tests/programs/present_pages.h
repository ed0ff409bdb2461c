// The page contents the presentation's window programs show, shared with the tests that
// compare the window against them.
#pragma once

#include <cstdint>

#include "runtime/screen/screen.h"

// Every cell a different character and colour pair; no blinking attribute and no cursor, so the
// frame does not change with the blink phase.
inline void present_fill_text_page(img_struct& page) {
    for (int32_t i = 0; i < page.width * page.height; ++i) {
        page.data[i * 2] = static_cast<uint8_t>(i % 256);
        page.data[i * 2 + 1] = static_cast<uint8_t>((i * 7 + i / 80) % 128);
    }
}

// The byte of the text page a key changes: the colours of the full block (character 219), whose
// glyph fills its cell to the edges, so that its change reaches the rows around its cell where a
// frame is scaled with smoothing.
inline constexpr int32_t present_text_keyed_byte = 219 * 2 + 1;

// Neighbouring pixels of a 16-colour page all differ, so any smoothing would show.
inline uint8_t present_graphics_colour(int32_t x, int32_t y) {
    return static_cast<uint8_t>((x + 3 * y) % 16);
}

// The second page a key brings up: every pixel in the opposite colour.
inline uint8_t present_graphics_second_colour(int32_t x, int32_t y) {
    return static_cast<uint8_t>(15 - present_graphics_colour(x, y));
}

inline void present_fill_graphics_page(img_struct& page, bool second = false) {
    for (int32_t y = 0; y < page.height; ++y) {
        for (int32_t x = 0; x < page.width; ++x) {
            page.data[y * page.width + x] =
                second ? present_graphics_second_colour(x, y) : present_graphics_colour(x, y);
        }
    }
}
