// Reading a PNG file's bytes through the system's PNG library, bounded: the size is read from the
// header before any pixel is decoded, and the library's own limits keep a hostile file from
// costing more than a small picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace levels {

// A decoded picture: 8-bit red, green, blue and alpha for every pixel, top row first, as the file
// holds them (no gamma or colour-space conversion: a paint program's exact values).
struct rgba_picture {
    uint32_t width = 0;
    uint32_t height = 0;
    bool indexed = false;                // the file keeps a palette and an index per pixel
    std::vector<uint32_t> palette;       // the file's palette as 0xRRGGBB (indexed files only)
    std::vector<uint8_t> palette_alpha;  // the alpha of each palette entry, 255 where not given
    std::vector<uint8_t> pixels;         // width x height x 4 bytes
};

// Reads the header of `png` and, when `accept(width, height)` holds, the pixels. Returns "" or
// the problem: not a PNG, damaged, or (with `size_refused` set) a size `accept` refused, when
// nothing past the header was decoded.
std::string decode_png(const uint8_t* png, size_t length, bool (*accept)(uint32_t, uint32_t),
                       rgba_picture& picture, bool& size_refused);

}  // namespace levels
