// Writing a picture of 0xAARRGGBB pixels as an 8-bit RGB PNG file.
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

// Each pixel becomes a `scale` x `scale` square (nearest neighbour).
picture scaled(const picture& from, int32_t scale);

// Writes `image` to `path`; returns an empty string or the reason it failed (then no file is
// left behind).
std::string write_png(const std::string& path, const picture& image);

}  // namespace levels
