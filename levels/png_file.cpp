// PNG output through the system's PNG library. The library reports failure by a long jump back
// into `write_rows`, so everything that needs cleaning up lives outside that function.
#include "levels/png_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <png.h>

namespace levels {

picture scaled(const picture& from, int32_t scale) {
    picture to;
    to.width = from.width * scale;
    to.height = from.height * scale;
    to.pixels.resize(static_cast<size_t>(to.width) * to.height);
    for (int32_t y = 0; y < to.height; ++y) {
        const uint32_t* source = from.pixels.data() + static_cast<size_t>(y / scale) * from.width;
        uint32_t* target = to.pixels.data() + static_cast<size_t>(y) * to.width;
        for (int32_t x = 0; x < to.width; ++x) {
            target[x] = source[x / scale];
        }
    }
    return to;
}

namespace {

// Returns false when the library gave up. No C++ object with a destructor lives in here.
bool write_rows(std::FILE* out, int32_t width, int32_t height, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string write_png(const std::string& path, const picture& image) {
    std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * image.height * 3);
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint32_t p = image.pixels[i];
        rgb[3 * i] = static_cast<uint8_t>(p >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(p >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(p);
    }
    for (int32_t y = 0; y < image.height; ++y) {
        rows[static_cast<size_t>(y)] = rgb.data() + static_cast<size_t>(y) * image.width * 3;
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return "cannot write " + path + ": " + std::strerror(errno);
    }
    const bool written = write_rows(out, image.width, image.height, rows.data());
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        return "cannot write " + path;
    }
    return "";
}

}  // namespace levels
