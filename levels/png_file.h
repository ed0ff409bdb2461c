// Pictures of 0xAARRGGBB pixels and their 8-bit RGB PNG encoding in memory; pictures of palette
// indices and their indexed PNG encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace levels {

// A picture held in memory, top row first.
struct picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// `image` with each pixel made a `scale` x `scale` square (nearest neighbour), encoded as a PNG
// file's bytes. Returns false when the encoder fails.
bool encode_png(const picture& image, int32_t scale, std::vector<uint8_t>& png);

// A picture of palette indices, top row first, and its palette (0xRRGGBB); entries from
// `first_transparent` on are fully transparent (none when it is the palette's size).
struct indexed_picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> indices;
    std::vector<uint32_t> palette;
    size_t first_transparent = 0;
};

// `image` scaled as `encode_png` scales, encoded as an indexed PNG of the fewest bits per pixel
// its palette needs (2, 4 or 8) with exactly that palette. Returns false when the encoder fails.
bool encode_indexed_png(const indexed_picture& image, int32_t scale, std::vector<uint8_t>& png);

}  // namespace levels
