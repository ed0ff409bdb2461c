// PUT: a packed image from a variable combined onto the output page, one routine per colour
// depth, with the clip flag and the key colour.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "runtime/base/error.h"
#include "runtime/graphics/graphics.h"
#include "runtime/graphics/images.h"
#include "runtime/screen/screen.h"

namespace {

// Pixel i of one image row.
template <int32_t Bits>
uint32_t unpack(const uint8_t* row, int64_t plane_bytes, int64_t i) {
    if constexpr (Bits == 1) {
        return (row[i >> 3] >> (7 - (i & 7))) & 1u;
    } else if constexpr (Bits == 2) {
        return (row[i >> 2] >> (6 - 2 * (i & 3))) & 3u;
    } else if constexpr (Bits == 4) {
        const int64_t byte = i >> 3;
        const int32_t shift = static_cast<int32_t>(7 - (i & 7));
        uint32_t pixel = 0;
        for (int32_t p = 0; p < 4; ++p) {
            pixel |= ((row[p * plane_bytes + byte] >> shift) & 1u) << p;
        }
        return pixel;
    } else if constexpr (Bits == 8) {
        return row[i];
    } else {
        const uint8_t* at = row + 4 * i;
        return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
               static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
    }
}

uint32_t combine(int32_t action, uint32_t destination, uint32_t pixel, uint32_t mask) {
    switch (action) {
        case PUT_ACTION_PSET:
            return pixel;
        case PUT_ACTION_PRESET:
            return ~pixel & mask;
        case PUT_ACTION_AND:
            return destination & pixel;
        case PUT_ACTION_OR:
            return destination | pixel;
        default:  // both XOR codes
            return destination ^ pixel;
    }
}

// What one PUT draws: the image rows and columns that fall on the page, already clipped.
struct put_plan {
    const uint8_t* data = nullptr;  // the first image row
    int64_t row_bytes = 0;
    int64_t plane_bytes = 0;
    int64_t x = 0;  // page position of the image's top-left pixel
    int64_t y = 0;
    int64_t first_column = 0;  // image columns and rows drawn, inclusive
    int64_t last_column = 0;
    int64_t first_row = 0;
    int64_t last_row = 0;
    int32_t action = 0;
    bool key_test = false;
    uint32_t key = 0;
};

// A byte of packed pixels spread to one page byte per pixel, leftmost pixel first in memory:
// eight pixels of one plane at 1 bit, four pixels at 2 bits.
template <int32_t Bits>
constexpr auto spread_table() {
    constexpr int32_t per_byte = 8 / Bits;
    using word = std::conditional_t<Bits == 1, uint64_t, uint32_t>;
    std::array<word, 256> table{};
    for (uint32_t b = 0; b < 256; ++b) {
        word w = 0;
        for (int32_t k = 0; k < per_byte; ++k) {
            const uint32_t pixel = (b >> (8 - Bits * (k + 1))) & ((1u << Bits) - 1);
            w |= static_cast<word>(pixel) << (8 * k);
        }
        table[b] = w;
    }
    return table;
}
constexpr auto spread_planes = spread_table<1>();
constexpr auto spread_pairs = spread_table<2>();

// PSET without a key colour at 2 and 4 bits, which draws every tile of a level: whole packed
// bytes become page bytes through a table, and only the pixels at a clipped edge go one by one.
template <int32_t Bits>
void put_rows_pset(img_struct* page, const put_plan& plan) {
    static_assert(std::endian::native == std::endian::little);
    constexpr int64_t group = Bits == 4 ? 8 : 4;
    const uint8_t mask = static_cast<uint8_t>(page->pixel_mask);
    for (int64_t j = plan.first_row; j <= plan.last_row; ++j) {
        const uint8_t* row = plan.data + j * plan.row_bytes;
        uint8_t* line = page->data + (plan.y + j) * page->width + plan.x;
        int64_t i = plan.first_column;
        for (; i <= plan.last_column && i % group != 0; ++i) {
            line[i] = static_cast<uint8_t>(unpack<Bits>(row, plan.plane_bytes, i) & mask);
        }
        for (; i + group - 1 <= plan.last_column; i += group) {
            if constexpr (Bits == 4) {
                const int64_t b = i >> 3;
                const int64_t n = plan.plane_bytes;
                uint64_t pixels = spread_planes[row[b]] | spread_planes[row[n + b]] << 1 |
                                  spread_planes[row[2 * n + b]] << 2 |
                                  spread_planes[row[3 * n + b]] << 3;
                pixels &= mask * 0x0101010101010101ull;
                std::memcpy(line + i, &pixels, sizeof pixels);
            } else {
                const uint32_t pixels = spread_pairs[row[i >> 2]] & (mask * 0x01010101u);
                std::memcpy(line + i, &pixels, sizeof pixels);
            }
        }
        for (; i <= plan.last_column; ++i) {
            line[i] = static_cast<uint8_t>(unpack<Bits>(row, plan.plane_bytes, i) & mask);
        }
    }
}

template <int32_t Bits>
void put_rows(img_struct* page, const put_plan& plan) {
    if constexpr (Bits == 2 || Bits == 4) {
        if (plan.action == PUT_ACTION_PSET && !plan.key_test) {
            put_rows_pset<Bits>(page, plan);
            return;
        }
    }
    const uint32_t mask = page->pixel_mask;
    for (int64_t j = plan.first_row; j <= plan.last_row; ++j) {
        const uint8_t* row = plan.data + j * plan.row_bytes;
        const int64_t line = (plan.y + j) * page->width + plan.x;
        for (int64_t i = plan.first_column; i <= plan.last_column; ++i) {
            const uint32_t pixel = unpack<Bits>(row, plan.plane_bytes, i);
            if (plan.key_test && pixel == plan.key) {
                continue;
            }
            if constexpr (Bits == 32) {
                uint32_t* destination = reinterpret_cast<uint32_t*>(page->data) + line + i;
                *destination = combine(plan.action, *destination, pixel, mask);
            } else {
                uint8_t* destination = page->data + line + i;
                *destination =
                    static_cast<uint8_t>(combine(plan.action, *destination, pixel, mask) & mask);
            }
        }
    }
}

}  // namespace

void sub_graphics_put(float x, float y, byte_element_struct* view, int32_t action, uint32_t key,
                      int32_t flags) {
    if (error_pending()) {
        return;
    }
    img_struct* page = screen.write_page;
    if (page->text || !image_depth_supported(page->bits_per_pixel)) {
        error(illegal_function_call);
        return;
    }
    if (flags & PUT_STEP) {
        x += page->x;
        y += page->y;
        page->x = x;
        page->y = y;
    }
    const int64_t px = pixel_x_of(page, x);
    const int64_t py = pixel_y_of(page, y);

    if (view == nullptr || view->length < image_header_bytes) {
        error(illegal_function_call);
        return;
    }
    const uint8_t* in = reinterpret_cast<const uint8_t*>(view->address);
    const int64_t width_field = in[0] | in[1] << 8;
    const int64_t h = in[2] | in[3] << 8;
    const int32_t bits = page->bits_per_pixel;
    const int64_t w = image_width_of_field(bits, width_field);
    if (w < 0) {
        error(illegal_function_call);
        return;
    }

    const bool clip = (flags & PUT_CLIP) != 0;
    if (!clip) {
        // An empty image (a zeroed block) has no pixel that could lie on the page.
        const bool on_page =
            w > 0 && h > 0 && px >= 0 && py >= 0 && px + w <= page->width && py + h <= page->height;
        if (!on_page) {
            error(illegal_function_call);
            return;
        }
    }
    if (image_block_bytes(bits, w, h) > view->length) {
        error(illegal_function_call);
        return;
    }
    if (action < PUT_ACTION_XOR || action > PUT_ACTION_XOR_ALSO) {
        return;  // no such action: the page stays as it is
    }

    put_plan plan;
    plan.data = in + image_header_bytes;
    plan.row_bytes = image_row_bytes(bits, w);
    plan.plane_bytes = image_plane_bytes(w);
    plan.x = px;
    plan.y = py;
    // Clipping only narrows the columns and rows drawn; the image data is still read at each
    // pixel's own place.
    plan.first_column = std::max<int64_t>(0, -px);
    plan.last_column = std::min<int64_t>(w - 1, page->width - 1 - px);
    plan.first_row = std::max<int64_t>(0, -py);
    plan.last_row = std::min<int64_t>(h - 1, page->height - 1 - py);
    plan.action = action;
    plan.key_test = (flags & ~(PUT_STEP | PUT_CLIP)) != 0;
    plan.key = key & image_colour_range(bits);
    if (plan.first_column > plan.last_column || plan.first_row > plan.last_row) {
        return;
    }
    switch (bits) {
        case 1:
            put_rows<1>(page, plan);
            break;
        case 2:
            put_rows<2>(page, plan);
            break;
        case 4:
            put_rows<4>(page, plan);
            break;
        case 8:
            put_rows<8>(page, plan);
            break;
        default:
            put_rows<32>(page, plan);
            break;
    }
}
