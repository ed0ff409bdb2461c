// The built-in character sets and the default 256-colour palette.

#include "runtime/screen/font_tables.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A glyph to check. The height is both the number of rows compared and the table's row count per
// glyph, so it must match the table, and rows must hold at least that many bytes because the loop
// reads them unchecked.
struct glyph_case {
    const char* name = "";
    const uint8_t* table = nullptr;
    int height = 0;
    int glyph = 0;
    std::vector<uint8_t> rows = {};  // one byte per row, bit 7 the leftmost pixel
};

}  // namespace

// Each row is compared pixel by pixel, so a mirrored, shifted or wrongly spaced table fails.
TEST(FontTables, glyphs_hold_one_byte_per_pixel_leftmost_pixel_first) {
    const std::vector<glyph_case> cases = {
        {"A 8x8", charset8x8, 8, 'A', {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
        {"space 8x8", charset8x8, 8, 32, std::vector<uint8_t>(8, 0x00)},
        {"full block 8x8", charset8x8, 8, 219, std::vector<uint8_t>(8, 0xFF)},
        {"double top-left corner 8x16",
         charset8x16,
         16,
         0xC9,
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x30, 0x37, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
          0x36}},
        {"A 8x16",
         charset8x16,
         16,
         'A',
         {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00,
          0x00}},
        {"space 8x16", charset8x16, 16, 32, std::vector<uint8_t>(16, 0x00)},
    };
    for (const glyph_case& c : cases) {
        for (int r = 0; r < c.height; ++r) {
            // Glyphs lie one after another, height rows of 8 bytes each. Row 2 of 'A' (65) in the
            // 8x16 set starts at (65 * 16 + 2) * 8 = 8336.
            const uint8_t* pixels = c.table + (c.glyph * c.height + r) * 8;
            for (int x = 0; x < 8; ++x) {
                // Bit 7 belongs to x = 0, hence the shift by 7 - x: a row of 0x30 sets pixels 2
                // and 3 only. A set pixel must be exactly 255, not just nonzero.
                const uint8_t expected = (c.rows[r] >> (7 - x) & 1) ? 255 : 0;
                ASSERT_EQ(pixels[x], expected) << c.name << " row " << r << " pixel " << x;
            }
        }
    }
}

TEST(FontTables, palette_starts_with_the_sixteen_standard_colours) {
    const std::array<uint32_t, 16> standard = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) {
        // The entries carry no alpha: comparing the whole word also demands a zero top byte.
        EXPECT_EQ(palette_256_rgb[i], standard[i]) << "entry " << i;
    }
}

TEST(FontTables, palette_has_the_grey_ramp_and_a_black_tail) {
    EXPECT_EQ(palette_256_rgb[16], 0x000000u);
    EXPECT_EQ(palette_256_rgb[17], 0x141414u);
    EXPECT_EQ(palette_256_rgb[30], 0xE3E3E3u);
    EXPECT_EQ(palette_256_rgb[31], 0xFFFFFFu);
    // Starts at 17 because each entry is compared with the one before it; entry 16 is the black
    // below the ramp.
    for (int i = 17; i < 32; ++i) {
        const uint32_t grey = palette_256_rgb[i] & 0xFF;
        // Multiplying by 0x010101 repeats the low byte in all three channels: 0x14 becomes
        // 0x141414.
        EXPECT_EQ(palette_256_rgb[i], grey * 0x010101u) << "entry " << i << " is not grey";
        EXPECT_GT(grey, palette_256_rgb[i - 1] & 0xFF) << "entry " << i << " does not rise";
    }
    EXPECT_EQ(palette_256_rgb[32], 0x0000FFu);  // the colour ramps start at full blue
    for (int i = 248; i < 256; ++i) {
        EXPECT_EQ(palette_256_rgb[i], 0x000000u) << "entry " << i;
    }
}
