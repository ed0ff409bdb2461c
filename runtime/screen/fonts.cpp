// The built-in fonts: their cell metrics and where their glyph pixels come from.
#include "runtime/screen/font_tables.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_internal.h"

void fonts_init() {
    struct metrics {
        int32_t font, width, height;
    };
    // 14-line glyphs are the 16-line ones without their top and bottom rows; 9, 15 and 17 are
    // 8, 14 and 16 at double width.
    constexpr metrics built_in[] = {{8, 8, 8},  {14, 8, 14},  {16, 8, 16},
                                    {9, 16, 8}, {15, 16, 14}, {17, 16, 16}};
    for (const metrics& m : built_in) {
        screen.fontwidth[m.font] = m.width;
        screen.fontheight[m.font] = m.height;
        screen.fontflags[m.font] = fontflags_fixed_pitch;
    }
}

const uint8_t* font_glyph(uint32_t font, uint8_t code) {
    switch (font) {
        case 8:
        case 9:
            return &charset8x8[static_cast<size_t>(code) * 8 * 8];
        case 14:
        case 15:
            return &charset8x16[(static_cast<size_t>(code) * 16 + 1) * 8];
        default:
            return &charset8x16[static_cast<size_t>(code) * 16 * 8];
    }
}
