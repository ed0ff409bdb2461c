// PNG decoding through the system's PNG library with its limits set: the size is checked before
// any row is decoded, and ancillary chunks are held to a few small ones.
#include "levels/tiles/png_read.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

namespace levels {

namespace {

// The largest size the header may announce before it is looked at; a sheet is far smaller, so a
// size past this is refused by the library itself.
constexpr uint32_t header_size_limit = 1u << 16;
// Ancillary chunks: at most this many kept, none larger than this (text, profiles and the like).
constexpr png_uint_32 chunk_count_limit = 64;
constexpr png_alloc_size_t chunk_bytes_limit = 1u << 20;

struct memory_source {
    const uint8_t* at = nullptr;
    size_t left = 0;
};

void read_from_memory(png_structp png, png_bytep to, size_t length) {
    auto* source = static_cast<memory_source*>(png_get_io_ptr(png));
    if (length > source->left) {
        png_error(png, "the file ends early");
    }
    std::memcpy(to, source->at, length);
    source->at += length;
    source->left -= length;
}

void keep_message(png_structp png, png_const_charp message) {
    auto* problem = static_cast<std::string*>(png_get_error_ptr(png));
    *problem = message;
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// The reader and its description, released however the reading ends.
struct png_reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_reader(const png_reader&) = delete;
    png_reader& operator=(const png_reader&) = delete;
    png_reader() = default;
    ~png_reader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

}  // namespace

std::string decode_png(const uint8_t* bytes, size_t length, bool (*accept)(uint32_t, uint32_t),
                       rgba_picture& picture, bool& size_refused) {
    size_refused = false;
    if (length < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
        return "not a PNG file";
    }
    std::string problem;
    png_reader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &problem, keep_message, ignore_warning);
    if (r.png == nullptr) {
        return "the PNG library cannot start";
    }
    r.info = png_create_info_struct(r.png);
    if (r.info == nullptr) {
        return "the PNG library cannot start";
    }
    memory_source source{bytes, length};
    // A failure inside the library jumps back here. Every object it could pass was made before
    // this point and lives in memory, so the jump skips no destructor and finds them intact.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(r.png)) != 0) {
        return "damaged PNG file (" + problem + ")";
    }
    png_set_user_limits(r.png, header_size_limit, header_size_limit);
    png_set_chunk_cache_max(r.png, chunk_count_limit);
    png_set_chunk_malloc_max(r.png, chunk_bytes_limit);
    png_set_read_fn(r.png, &source, read_from_memory);
    png_read_info(r.png, r.info);

    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    picture.width = width;
    picture.height = height;
    if (!accept(width, height)) {
        size_refused = true;
        return "";
    }
    const int colour_type = png_get_color_type(r.png, r.info);
    picture.indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
    if (picture.indexed) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(r.png, r.info, &entries, &count) != 0) {
            for (int i = 0; i < count; ++i) {
                picture.palette.push_back((uint32_t(entries[i].red) << 16) |
                                          (uint32_t(entries[i].green) << 8) | entries[i].blue);
            }
        }
        picture.palette_alpha.assign(picture.palette.size(), 255);
        png_bytep alphas = nullptr;
        int alpha_count = 0;
        if (png_get_tRNS(r.png, r.info, &alphas, &alpha_count, nullptr) != 0) {
            for (int i = 0; i < alpha_count && i < count; ++i) {
                picture.palette_alpha[static_cast<size_t>(i)] = alphas[i];
            }
        }
    }
    // Every kind of PNG becomes 8-bit RGBA: palettes and small grey depths expanded, a
    // transparent colour made alpha, 16-bit samples scaled to 8 bits exactly (0xAAAA is 0xAA).
    png_set_expand(r.png);
    png_set_scale_16(r.png);
    png_set_gray_to_rgb(r.png);
    if ((colour_type & PNG_COLOR_MASK_ALPHA) == 0 &&
        png_get_valid(r.png, r.info, PNG_INFO_tRNS) == 0) {
        png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != size_t{width} * 4) {
        return "the PNG library gave rows of an unexpected size";
    }
    picture.pixels.assign(size_t{width} * height * 4, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = picture.pixels.data() + size_t{y} * width * 4;
    }
    png_read_image(r.png, rows.data());
    // Nothing after the rows is read: what follows them cannot change a pixel, and a stream that
    // goes on past them would only cost time.
    return "";
}

}  // namespace levels
