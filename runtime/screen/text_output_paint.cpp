// Painting text into a page: one character into a text cell or as a glyph on a graphics page,
// and moving the text viewport up by one row. Both are clipped to the page's memory.
#include <algorithm>
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/text_output.h"

namespace {

// Attribute of a printed character: foreground in the low nibble, the whole background above it
// and the blink bit from foregrounds 16..31.
uint8_t print_attribute(const img_struct& s) {
    return uint8_t((s.color & 15) + s.background_color * 16 + (s.color & 16) * 8);
}

// Attribute of a blank cell left by scrolling: the background is limited to the eight that a
// cell can show without blinking.
uint8_t blank_attribute(const img_struct& s) {
    return uint8_t((s.color & 15) + (s.background_color & 7) * 16 + (s.color & 16) * 8);
}

// Stores one pixel as the drawing statements do: the colour masked to the page's depth on pages
// of one byte per pixel; on 32-bit pages a fully transparent colour leaves the pixel alone.
inline void store_pixel(img_struct& s, uint8_t* at, uint32_t colour) {
    if (s.bytes_per_pixel == 1) {
        *at = uint8_t(colour & s.pixel_mask);
    } else if (s.no_blend || (colour >> 24) != 0) {
        std::memcpy(at, &colour, 4);
    }
}

// Fills pixel rows [first, end) of a graphics page with one colour.
void fill_pixel_rows(img_struct& s, int32_t first, int32_t end, uint32_t colour) {
    if (first >= end) {
        return;
    }
    uint8_t* at = s.data + size_t(first) * s.width * s.bytes_per_pixel;
    size_t pixels = size_t(end - first) * s.width;
    if (s.bytes_per_pixel == 1) {
        std::memset(at, int(colour & s.pixel_mask), pixels);
        return;
    }
    for (size_t i = 0; i < pixels; ++i) {
        std::memcpy(at + i * 4, &colour, 4);
    }
}

}  // namespace

int32_t text_columns(const img_struct& s) {
    if (s.text) {
        return s.width;
    }
    int32_t cell_width = font_cell_width(s);
    return cell_width > 0 ? s.width / cell_width : 0;
}

int32_t text_rows(const img_struct& s) {
    if (s.text) {
        return s.height;
    }
    int32_t cell_height = font_cell_height(s);
    return cell_height > 0 ? s.height / cell_height : 0;
}

int32_t text_width_on(const img_struct& s, int32_t length) {
    if (s.text) {
        return length;
    }
    return length * font_cell_width(s);
}

int32_t chrwidth(uint32_t) {
    if (error_pending()) {
        return 0;
    }
    return font_cell_width(*screen.write_page);
}

void printchr(int32_t code) {
    if (error_pending()) {
        return;
    }
    img_struct& s = *screen.write_page;
    uint8_t character = uint8_t(code);
    int32_t column = s.cursor_x - 1;
    int32_t row = s.cursor_y - 1;
    if (column < 0 || row < 0) {
        return;
    }

    if (s.text) {
        if (column >= s.width || row >= s.height) {
            return;
        }
        uint8_t* cell = s.data + (size_t(row) * s.width + column) * 2;
        cell[0] = character;
        cell[1] = print_attribute(s);
        return;
    }

    int32_t cell_width = font_cell_width(s);
    int32_t cell_height = font_cell_height(s);
    if (cell_width <= 0 || cell_height <= 0) {
        return;  // proportional fonts are not painted here
    }
    const uint8_t* glyph = font_glyph(s.font, character);
    if (glyph == nullptr) {
        return;
    }
    // A surface smaller than the cell (or a cell past its edge) shows only the part of the glyph
    // that lies on it; nothing is ever written outside the surface's memory.
    int32_t left = column * cell_width;
    int32_t top = row * cell_height;
    int32_t visible_width = std::min(cell_width, int32_t(s.width) - left);
    int32_t visible_height = std::min(cell_height, int32_t(s.height) - top);
    if (visible_width <= 0 || visible_height <= 0) {
        return;
    }
    bool paint_foreground = (s.printmode & 1) != 0;
    bool paint_background = (s.printmode & 2) != 0;
    int32_t doubled = cell_width > 8 ? 1 : 0;  // 16-pixel fonts show each glyph pixel twice
    size_t row_bytes = size_t(s.width) * s.bytes_per_pixel;
    uint8_t* origin = s.data + size_t(top) * row_bytes + size_t(left) * s.bytes_per_pixel;
    for (int32_t y = 0; y < visible_height; ++y) {
        const uint8_t* glyph_row = glyph + y * 8;
        uint8_t* at = origin + y * row_bytes;
        for (int32_t x = 0; x < visible_width; ++x, at += s.bytes_per_pixel) {
            if (glyph_row[x >> doubled]) {
                if (paint_foreground) {
                    store_pixel(s, at, s.color);
                }
            } else if (paint_background) {
                store_pixel(s, at, s.background_color);
            }
        }
    }
}

void scroll_text_viewport(img_struct& s) {
    int32_t cell_height = 1;
    if (!s.text) {
        cell_height = font_cell_height(s);
        if (cell_height <= 0) {
            return;
        }
    }
    // Pixel (or cell) rows of the viewport, limited to what the page really holds.
    int32_t first = (s.top_row - 1) * cell_height;
    int32_t end = std::min(s.bottom_row * cell_height, int32_t(s.height));
    if (first < 0 || first >= end) {
        return;
    }
    size_t row_bytes = size_t(s.width) * s.bytes_per_pixel;
    if (end - first > cell_height) {
        std::memmove(s.data + size_t(first) * row_bytes,
                     s.data + size_t(first + cell_height) * row_bytes,
                     size_t(end - first - cell_height) * row_bytes);
    }
    // The rows that had nothing below them to take over become blank.
    int32_t blank_from = std::max(first, end - cell_height);
    if (!s.text) {
        fill_pixel_rows(s, blank_from, end, s.background_color);
        return;
    }
    uint8_t attribute = blank_attribute(s);
    uint8_t* cell = s.data + size_t(blank_from) * row_bytes;
    for (size_t i = 0; i < size_t(end - blank_from) * s.width; ++i, cell += 2) {
        cell[0] = 32;
        cell[1] = attribute;
    }
}
