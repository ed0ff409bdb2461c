// Pictures of 0xAARRGGBB pixels and their 8-bit RGB PNG encoding in memory.
#pragma once

#include <cstdint>
#include <string>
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

}  // namespace levels
