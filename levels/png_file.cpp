// PNG encoding through the system's PNG library, into memory: the file is then saved the way the
// editor saves, so a failing write never leaves half a picture in place of the old file.
#include "levels/png_file.h"

#include <csetjmp>

#include <png.h>

namespace levels {

// Turns pictures into PNG bytes by two routes, both enlarging by integer division of the target
// coordinates: at scale 3, target columns 0 to 2 read source column 0. True-colour pictures are
// spread into RGB bytes and given to libpng's simplified interface. Indexed pictures are packed
// into rows first and go through the full interface, which lets the caller fix palette and bit
// depth. There a callback appends the output to the caller's vector. The scale must be at least 1,
// and the result counts only when true is returned.
bool encode_png(const picture& image, int32_t scale, std::vector<uint8_t>& png) {
    const size_t width = static_cast<size_t>(image.width) * scale;
    const size_t height = static_cast<size_t>(image.height) * scale;
    std::vector<uint8_t> rgb(width * height * 3);
    for (size_t y = 0; y < height; ++y) {
        const uint32_t* source = image.pixels.data() + (y / scale) * image.width;
        uint8_t* target = rgb.data() + y * width * 3;
        for (size_t x = 0; x < width; ++x) {
            const uint32_t p = source[x / scale];
            // The casts keep the low eight bits, so 0xFF12AB34 gives 0x12, 0xAB, 0x34 and the
            // alpha is dropped.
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
    // A null buffer asks only for the size. The row stride of 0 means rows follow each other
    // without padding, as `rgb` is laid out.
    if (!png_image_write_to_memory(&description, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        png_image_free(&description);
        return false;
    }
    png.resize(size);
    if (!png_image_write_to_memory(&description, png.data(), &size, 0, rgb.data(), 0, nullptr)) {
        png_image_free(&description);
        return false;
    }
    // The second call sets `size` to the bytes really written, so any surplus is trimmed.
    png.resize(size);
    return true;
}

namespace {

// The pointer comes from png_set_write_fn and is the address of the caller's vector.
void append_to_vector(png_structp png, png_bytep from, size_t length) {
    auto* to = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    to->insert(to->end(), from, from + length);
}

// With a null flush function libpng would use its own, which takes the pointer for a FILE.
void flush_nothing(png_structp) {}

// What an indexed PNG file is written from.
struct indexed_layout {
    size_t width = 0;
    size_t height = 0;
    int bits = 8;
    // These three point to vectors owned by encode_indexed_png, which must outlive the write.
    const std::vector<png_color>* colours = nullptr;
    const std::vector<png_byte>* alphas = nullptr;
    const std::vector<png_bytep>* rows = nullptr;
    bool transparent = false;
};

// The library's calls alone, so that its jump back on a failure passes no local that changed.
bool write_indexed(const indexed_layout& layout, std::vector<uint8_t>& png) {
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
    // Covers both failed creations; the destroy call accepts a null writer.
    if (info == nullptr) {
        png_destroy_write_struct(&writer, nullptr);
        return false;
    }
    // Must precede the calls below, as libpng reports their errors by jumping here. `writer` and
    // `info` do not change afterwards, so they still hold what has to be released.
    if (setjmp(png_jmpbuf(writer)) != 0) {
        png_destroy_write_struct(&writer, &info);
        return false;
    }
    png_set_write_fn(writer, &png, append_to_vector, flush_nothing);
    png_set_IHDR(writer, info, static_cast<png_uint_32>(layout.width),
                 static_cast<png_uint_32>(layout.height), layout.bits, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(writer, info, layout.colours->data(), static_cast<int>(layout.colours->size()));
    if (layout.transparent) {
        png_set_tRNS(writer, info, layout.alphas->data(), static_cast<int>(layout.alphas->size()),
                     nullptr);
    }
    png_write_info(writer, info);
    // Rows are taken as already packed to the header's bit depth, since no packing is requested.
    // The cast only satisfies the library's parameter type.
    png_write_image(writer, const_cast<png_bytepp>(layout.rows->data()));
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return true;
}

}  // namespace

bool encode_indexed_png(const indexed_picture& image, int32_t scale, std::vector<uint8_t>& png) {
    const size_t width = static_cast<size_t>(image.width) * scale;
    const size_t height = static_cast<size_t>(image.height) * scale;
    const size_t entries = image.palette.size();
    // Four colours take 2 bits, 5 take 4 and 17 take 8.
    const int bits = entries <= 4 ? 2 : entries <= 16 ? 4 : 8;
    const size_t per_byte = 8 / bits;
    // The rows packed as the file keeps them, leftmost pixel in the top bits.
    const size_t row_bytes = (width + per_byte - 1) / per_byte;
    std::vector<uint8_t> packed(row_bytes * height, 0);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* source = image.indices.data() + (y / scale) * image.width;
        uint8_t* target = packed.data() + y * row_bytes;
        for (size_t x = 0; x < width; ++x) {
            // At 2 bits, pixels 0 to 3 of a byte shift by 6, 4, 2 and 0. The OR relies on the
            // zeroed buffer and on indices that fit in `bits`.
            const size_t shift = 8 - bits - (x % per_byte) * bits;
            target[x / per_byte] =
                static_cast<uint8_t>(target[x / per_byte] | (source[x / scale] << shift));
        }
    }
    std::vector<png_color> colours(entries);
    for (size_t i = 0; i < entries; ++i) {
        colours[i] = {static_cast<png_byte>(image.palette[i] >> 16),
                      static_cast<png_byte>(image.palette[i] >> 8),
                      static_cast<png_byte>(image.palette[i])};
    }
    // With 16 entries and `first_transparent` 15, this gives fifteen 255s and one 0.
    std::vector<png_byte> alphas(image.first_transparent, 255);
    alphas.resize(entries, 0);
    std::vector<png_bytep> rows(height);
    for (size_t y = 0; y < height; ++y) {
        rows[y] = packed.data() + y * row_bytes;
    }

    const indexed_layout layout{
        width, height, bits, &colours, &alphas, &rows, image.first_transparent < entries};
    // The callback only appends, so old contents would end up ahead of the PNG signature.
    png.clear();
    return write_indexed(layout, png);
}

}  // namespace levels
