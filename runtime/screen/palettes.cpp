// The built-in colour tables and the default palette of each mode.
#include "runtime/screen/font_tables.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_internal.h"

namespace {

// The 16 standard colours of the text and the 4- and 16-colour modes.
constexpr uint32_t standard_colours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace

void palettes_init() {
    for (int32_t i = 0; i < 256; ++i) {
        const uint32_t rgb = i < 16 ? standard_colours[i] : palette_256_rgb[i];
        screen.palette_256[i] = 0xFF000000u | rgb;
    }
    // An EGA colour index carries two bits per component: the low bit adds 0xAA, the high 0x55.
    for (uint32_t c = 0; c < 64; ++c) {
        const uint32_t r = ((c & 4) ? 0xAA : 0) + ((c & 32) ? 0x55 : 0);
        const uint32_t g = ((c & 2) ? 0xAA : 0) + ((c & 16) ? 0x55 : 0);
        const uint32_t b = ((c & 1) ? 0xAA : 0) + ((c & 8) ? 0x55 : 0);
        screen.palette_64[c] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
}

void restorepalette(img_struct* s) {
    uint32_t* p = s->palette;
    if (s->mode == 32 || p == nullptr) {
        return;
    }
    const uint32_t* standard = screen.palette_256;
    switch (s->mode) {
        case 1:
            p[0] = standard[0];
            p[1] = standard[3];
            p[2] = standard[5];
            p[3] = standard[7];
            break;
        case 2:
        case 11:
            p[0] = 0xFF000000u;
            p[1] = 0xFFFFFFFFu;
            break;
        case 9:
            for (int32_t i = 0; i < 6; ++i) {
                p[i] = screen.palette_64[i];
            }
            p[6] = screen.palette_64[20];
            p[7] = screen.palette_64[7];
            for (int32_t i = 8; i < 16; ++i) {
                p[i] = screen.palette_64[48 + i];
            }
            break;
        case 10:
            // Indices into the blink table of the monochrome mode, not colours.
            p[4] = 0;
            p[5] = 4;
            p[6] = 6;
            p[7] = 8;
            break;
        case 13:
        case 256:
            for (int32_t i = 0; i < 256; ++i) {
                p[i] = standard[i];
            }
            break;
        default:
            for (int32_t i = 0; i < 16; ++i) {
                p[i] = standard[i];
            }
            break;
    }
}
