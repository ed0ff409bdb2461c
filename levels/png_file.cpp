// PNG encoding through the system's PNG library, into memory: the file is then saved the way the
// editor saves, so a failing write never leaves half a picture in place of the old file.
#include "levels/png_file.h"

#include <png.h>

namespace levels {

bool encode_png(const picture& image, int32_t scale, std::vector<uint8_t>& png) {
    const size_t width = static_cast<size_t>(image.width) * scale;
    const size_t height = static_cast<size_t>(image.height) * scale;
    std::vector<uint8_t> rgb(width * height * 3);
    for (size_t y = 0; y < height; ++y) {
        const uint32_t* source = image.pixels.data() + (y / scale) * image.width;
        uint8_t* target = rgb.data() + y * width * 3;
        for (size_t x = 0; x < width; ++x) {
            const uint32_t p = source[x / scale];
            target[3 * x] = static_cast<uint8_t>(p >> 16);
            target[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            target[3 * x + 2] = static_cast<uint8_t>(p);
        }
    }
    png_image description = {};
    description.version = PNG_IMAGE_VERSION;
    description.width = static_cast<png_uint_32>(width);
    description.height = static_cast<png_uint_32>(height);
    description.format = PNG_FORMAT_RGB;
    // The first call measures, the second writes.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&description, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        png_image_free(&description);
        return false;
    }
    png.resize(size);
    if (!png_image_write_to_memory(&description, png.data(), &size, 0, rgb.data(), 0, nullptr)) {
        png_image_free(&description);
        return false;
    }
    png.resize(size);
    return true;
}

}  // namespace levels
