// GET: a rectangle of the input page packed into a variable, one routine per colour depth.
#include <algorithm>

#include "runtime/base/error.h"
#include "runtime/graphics/graphics.h"
#include "runtime/graphics/images.h"
#include "runtime/screen/screen.h"

namespace {

// Reads the page pixels of one rectangle; pixels off the page (only with GET_OFF_PAGE) take the
// fill colour. Coordinates are 64-bit: with corners off the page a rectangle may be wider than
// any page.
struct get_source {
    const img_struct* page = nullptr;
    uint32_t fill = 0;

    uint32_t at(int64_t x, int64_t y) const {
        if (x < 0 || y < 0 || x >= page->width || y >= page->height) {
            return fill;
        }
        const int64_t i = y * page->width + x;
        if (page->bytes_per_pixel == 4) {
            return reinterpret_cast<const uint32_t*>(page->data)[i];
        }
        return page->data[i];
    }
};

// Packs one row of w pixels starting at (x, y) into `row`. Partly filled last bytes keep their
// pixels in the top bits and zero below them.
template <int32_t Bits>
void pack_row(const get_source& source, int64_t x, int64_t y, int64_t w, uint8_t* row) {
    if constexpr (Bits == 1) {
        uint32_t bits = 0;
        int32_t count = 0;
        for (int64_t i = 0; i < w; ++i) {
            bits = (bits << 1) | (source.at(x + i, y) != 0 ? 1u : 0u);
            if (++count == 8) {
                *row++ = static_cast<uint8_t>(bits);
                bits = 0;
                count = 0;
            }
        }
        if (count != 0) {
            *row = static_cast<uint8_t>(bits << (8 - count));
        }
    } else if constexpr (Bits == 2) {
        uint32_t bits = 0;
        int32_t count = 0;
        for (int64_t i = 0; i < w; ++i) {
            bits = (bits << 2) | (source.at(x + i, y) & 3u);
            if (++count == 4) {
                *row++ = static_cast<uint8_t>(bits);
                bits = 0;
                count = 0;
            }
        }
        if (count != 0) {
            *row = static_cast<uint8_t>(bits << (2 * (4 - count)));
        }
    } else if constexpr (Bits == 4) {
        // Four plane rows one after the other; plane p holds colour bit p of every pixel.
        const int64_t plane_bytes = image_plane_bytes(w);
        uint32_t planes[4] = {};
        int32_t count = 0;
        int64_t byte = 0;
        for (int64_t i = 0; i < w; ++i) {
            const uint32_t pixel = source.at(x + i, y);
            for (int32_t p = 0; p < 4; ++p) {
                planes[p] = (planes[p] << 1) | ((pixel >> p) & 1u);
            }
            if (++count == 8 || i == w - 1) {
                for (int32_t p = 0; p < 4; ++p) {
                    row[p * plane_bytes + byte] = static_cast<uint8_t>(planes[p] << (8 - count));
                    planes[p] = 0;
                }
                count = 0;
                ++byte;
            }
        }
    } else if constexpr (Bits == 8) {
        for (int64_t i = 0; i < w; ++i) {
            row[i] = static_cast<uint8_t>(source.at(x + i, y));
        }
    } else {
        for (int64_t i = 0; i < w; ++i) {
            const uint32_t pixel = source.at(x + i, y);
            for (int32_t b = 0; b < 4; ++b) {
                row[4 * i + b] = static_cast<uint8_t>(pixel >> (8 * b));
            }
        }
    }
}

template <int32_t Bits>
void pack_rows(const get_source& source, int64_t x1, int64_t y1, int64_t w, int64_t h,
               uint8_t* data) {
    const int64_t row_bytes = image_row_bytes(Bits, w);
    for (int64_t j = 0; j < h; ++j) {
        pack_row<Bits>(source, x1, y1 + j, w, data + j * row_bytes);
    }
}

bool on_page(const img_struct* page, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < page->width && y < page->height;
}

void put_u16(uint8_t* at, int64_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

void sub_graphics_get(float x1, float y1, float x2, float y2, byte_element_struct* view,
                      uint32_t fill, int32_t flags) {
    if (error_pending()) {
        return;
    }
    img_struct* page = screen.read_page;
    if (page->text || !image_depth_supported(page->bits_per_pixel)) {
        error(illegal_function_call);
        return;
    }

    // The last point ends at the second corner as the caller gave it, even if GET fails later.
    if (flags & GET_STEP_FIRST) {
        x1 += page->x;
        y1 += page->y;
    }
    page->x = x1;
    page->y = y1;
    if (flags & GET_STEP_SECOND) {
        x2 += page->x;
        y2 += page->y;
    }
    page->x = x2;
    page->y = y2;

    int64_t px1 = pixel_x_of(page, x1);
    int64_t py1 = pixel_y_of(page, y1);
    int64_t px2 = pixel_x_of(page, x2);
    int64_t py2 = pixel_y_of(page, y2);
    if (px1 > px2) {
        std::swap(px1, px2);
    }
    if (py1 > py2) {
        std::swap(py1, py2);
    }
    if (!(flags & GET_OFF_PAGE) && !(on_page(page, px1, py1) && on_page(page, px2, py2))) {
        error(illegal_function_call);
        return;
    }

    const int32_t bits = page->bits_per_pixel;
    const int64_t w = px2 - px1 + 1;
    const int64_t h = py2 - py1 + 1;
    // A rectangle whose width field or height the 16-bit header cannot hold would be saved under
    // a header that describes another image; it is refused like one too large for the view.
    const int64_t width_field = image_width_field(bits, w);
    if (width_field > image_field_limit || h > image_field_limit) {
        error(illegal_function_call);
        return;
    }
    if (view == nullptr || image_block_bytes(bits, w, h) > view->length) {
        error(illegal_function_call);
        return;
    }

    uint8_t* out = reinterpret_cast<uint8_t*>(view->address);
    put_u16(out, width_field);
    put_u16(out + 2, h);
    const get_source source{page, fill & image_colour_range(bits)};
    uint8_t* data = out + image_header_bytes;
    switch (bits) {
        case 1:
            pack_rows<1>(source, px1, py1, w, h, data);
            break;
        case 2:
            pack_rows<2>(source, px1, py1, w, h, data);
            break;
        case 4:
            pack_rows<4>(source, px1, py1, w, h, data);
            break;
        case 8:
            pack_rows<8>(source, px1, py1, w, h, data);
            break;
        default:
            pack_rows<32>(source, px1, py1, w, h, data);
            break;
    }
}
