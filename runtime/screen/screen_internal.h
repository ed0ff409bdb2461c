// Pieces the screen's own files share: start-up of the built-in tables, the rebuild hand-shake
// with the converter, and small helpers on surfaces.
#pragma once

#include <cstdint>

#include "runtime/screen/screen.h"

// Fills `screen.palette_256` and `screen.palette_64` from the built-in colours.
void palettes_init();
// Fills the metrics of the built-in fonts.
void fonts_init();

// Asks the converter to leave the pages alone while a screen is rebuilt. Returns 1 when the
// request was made (then `display_unlock` must follow), 0 when no converter runs automatically.
int32_t display_lock();
void display_unlock(int32_t taken);

// Asks for the function-key line to be drawn again after the screen changed.
void key_line_redraw();

// Character rows of a surface: cells on a text page, font cells on a graphics page.
int32_t surface_rows(const img_struct* s);
int32_t surface_columns(const img_struct* s);

// The text cell that clears to background `background` with the surface's foreground.
inline uint16_t clearing_cell(const img_struct* s, uint32_t background) {
    const uint32_t attribute = (s->color & 15) + (background & 7) * 16 + (s->color & 16) * 8;
    return static_cast<uint16_t>(32 | ((attribute & 0xFF) << 8));
}

// Stores `count` cells (character, attribute) from `cells` on.
void fill_cells(uint8_t* cells, int64_t count, uint16_t cell);

// Frees screen pages 1 and up, so that only page 0 is left and made the visible, output and
// input page.
void free_pages_after_first();

// Where the text pages of the screen start in emulated memory, and how much they may use.
inline constexpr uint32_t text_pages_address = 0xB8000;
inline constexpr uint32_t text_pages_bytes = 65536;
inline constexpr uint32_t mode13_address = 0xA0000;
inline constexpr uint32_t mode13_bytes = 64000;
