// Pieces of text output that its files share: the output page seen as a grid of character cells,
// and printing raw bytes without a string descriptor.
#pragma once

#include <cstdint>

#include "runtime/screen/screen.h"

// Character columns and rows of a surface: its size on a text page, its size in glyph cells on a
// graphics page (integer division, so a partial cell at the right or bottom edge does not count).
int32_t text_columns(const img_struct& s);
int32_t text_rows(const img_struct& s);

// Width of `length` characters on a surface: columns on a text page, pixels on a graphics page.
int32_t text_width_on(const img_struct& s, int32_t length);

// Prints `length` bytes on the output page exactly as a string of them would be printed.
void print_text(const uint8_t* bytes, int32_t length, int32_t line_end);

// Moves the rows `top_row` + 1 .. `bottom_row` of the output page up by one text row and blanks
// row `bottom_row`. The cursor is left alone.
void scroll_text_viewport(img_struct& s);

// Glyph cell of a surface's font in pixels; 0 for a font the built-in tables do not describe.
inline int32_t font_cell_width(const img_struct& s) {
    return s.font < uint32_t(font_table_size) ? screen.fontwidth[s.font] : 0;
}
inline int32_t font_cell_height(const img_struct& s) {
    return s.font < uint32_t(font_table_size) ? screen.fontheight[s.font] : 0;
}
