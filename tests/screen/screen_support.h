// What the screen tests share: SCREEN and WIDTH as the program calls them, the page table in
// short, and a fresh runtime for each case of a table.
#pragma once

#include <cstdint>

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "tests/support/runtime_fixture.h"

inline void screen_mode(int32_t mode) {
    vxg_screen(mode, 0, 0, 0, 0, 1);
}
inline void width_columns(int32_t columns) {
    vxsub_width(0, columns, 0, 1);
}
inline img_struct& page0() {
    return screen.img[screen.page[0]];
}
inline img_struct& dest() {
    return *screen.write_page;
}

// The error a runtime operation left pending; cleared for the next step.
inline int32_t take_error() {
    const int32_t code = frame.new_error;
    frame.new_error = 0;
    frame.vxevent = 0;
    return code;
}

// Text cell (character, attribute) at a 1-based row and column.
inline uint16_t cell_at(const img_struct& s, int32_t row, int32_t column) {
    const uint8_t* c = s.data + ((row - 1) * s.width + (column - 1)) * 2;
    return static_cast<uint16_t>(c[0] | (c[1] << 8));
}

inline void fill_page_cells(img_struct& s, uint16_t cell) {
    for (int32_t i = 0; i < s.width * s.height; ++i) {
        s.data[i * 2] = static_cast<uint8_t>(cell);
        s.data[i * 2 + 1] = static_cast<uint8_t>(cell >> 8);
    }
}
