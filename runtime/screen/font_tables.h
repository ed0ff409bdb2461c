// The built-in code-page-437 character sets and the default 256-colour palette, as data.
#pragma once

#include <cstdint>

// 8x8 glyphs, one byte per pixel (0 = background, 255 = foreground); glyph g row r starts at
// byte (g * 8 + r) * 8.
extern const uint8_t charset8x8[256 * 8 * 8];

// 8x16 glyphs in the same encoding; glyph g row r starts at byte (g * 16 + r) * 8.
extern const uint8_t charset8x16[256 * 16 * 8];

// The default 256-colour palette as 0xRRGGBB (no alpha): the 16 standard colours, a grey ramp at
// 16-31, colour ramps at 32-247 and black at 248-255.
extern const uint32_t palette_256_rgb[256];
