// What the text-output tests share: a fresh runtime with control characters on, printing a byte
// string, and reading back the cells and glyph pixels of the output page.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"
#include "tests/support/runtime_fixture.h"

class TextOutput : public RuntimeTest {
   protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        text_output_init();
    }
};

// A fresh runtime inside a test that runs a table of cases.
inline void fresh_runtime() {
    runtime_init();
    text_output_init();
}

inline img_struct& out() {
    return *screen.write_page;
}

inline void print(const std::string& text, int32_t line_end = 0) {
    vxs_print(vxs_new_txt_len(text.data(), int32_t(text.size())), line_end);
}

inline void locate(int32_t row, int32_t column) {
    vxg_sub_locate(row, column, 0, 0, 0, 3);
}

// Character and attribute of the text cell at a 1-based row and column of the output page.
inline uint8_t char_at(int32_t row, int32_t column) {
    return out().data[((row - 1) * out().width + (column - 1)) * 2];
}
inline uint8_t attribute_at(int32_t row, int32_t column) {
    return out().data[((row - 1) * out().width + (column - 1)) * 2 + 1];
}

// The characters of one row of the text page, trailing blanks dropped.
inline std::string row_text(int32_t row) {
    std::string text;
    for (int32_t column = 1; column <= out().width; ++column) {
        text += char(char_at(row, column));
    }
    return text.erase(text.find_last_not_of(' ') + 1);
}

// The pixels of the 8x8 glyph cell at a 1-based row and column of a graphics page, as eight
// rows of eight colour digits, e.g. "03300000".
inline std::string cell_pixels(int32_t row, int32_t column) {
    std::string pixels;
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            uint8_t value = out().data[((row - 1) * 8 + y) * out().width + (column - 1) * 8 + x];
            pixels += char('0' + value);
        }
        pixels += y < 7 ? "\n" : "";
    }
    return pixels;
}
