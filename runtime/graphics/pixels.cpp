// Single pixels: storing and reading one pixel, and the PSET and PRESET statements.
#include "runtime/base/error.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/screen.h"

namespace {

// Source-over blending of a partly transparent colour onto a 32-bit pixel.
uint32_t blend(uint32_t dst, uint32_t src) {
    const uint32_t a = src >> 24;
    const uint32_t da = dst >> 24;
    // Integer division truncates: a = 128 over an opaque pixel gives 128 + 127 = 255.
    const uint32_t out_a = a + da * (255 - a) / 255;
    if (out_a == 0) {
        return 0;
    }
    uint32_t out = out_a << 24;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (src >> shift) & 255;
        const uint32_t d = (dst >> shift) & 255;
        // Each channel is weighted by its alpha and divided by the resulting one. The sum is at
        // most 255 * 255 * 255, which fits 32 bits.
        const uint32_t c = (s * a * 255 + d * da * (255 - a)) / (out_a * 255);
        // The truncated out_a can push the quotient past 255: two white pixels of alpha 1 give
        // 509, which would spill into the next channel.
        out |= (c > 255 ? 255 : c) << shift;
    }
    return out;
}

void pset_or_preset(float x, float y, uint32_t col, int32_t passed, bool preset) {
    if (error_pending()) {
        return;
    }
    img_struct* page = screen.write_page;
    if (page->mode == 0) {
        error(illegal_function_call);
        return;
    }
    // The last point moves, and the pen colour below is set, even when the pixel is then clipped
    // away.
    if (passed & PSET_STEP) {
        page->x += x;
        page->y += y;
    } else {
        page->x = x;
        page->y = y;
    }
    if (!(passed & PSET_COLOR)) {
        col = preset ? page->background_color : page->color;
    }
    page->pen_color = col;
    const int32_t px = pixel_x_of(page, page->x);
    const int32_t py = pixel_y_of(page, page->y);
    // pset does no bounds check, so the pixel is tested here, against the viewport in modes 1 and
    // 2 and against the page in mode 0.
    if (page->clipping_or_scaling != 0) {
        if (px < page->view_x1 || px > page->view_x2 || py < page->view_y1 || py > page->view_y2) {
            return;
        }
    } else if (px < 0 || px >= page->width || py < 0 || py >= page->height) {
        return;
    }
    pset(px, py, col);
}

}  // namespace

// Callers must pass a position on the page; the line steppers get theirs from lineclip.
void pset(int32_t x, int32_t y, uint32_t col) {
    img_struct* page = screen.write_page;
    const int64_t at = static_cast<int64_t>(y) * page->width + x;
    if (page->bytes_per_pixel == 1) {
        page->data[at] = static_cast<uint8_t>(col & page->pixel_mask);
        return;
    }
    uint32_t* pixel = reinterpret_cast<uint32_t*>(page->data) + at;
    const uint32_t alpha = col >> 24;
    // With no_blend even alpha 0 is stored as it is; otherwise alpha 0 leaves the pixel untouched
    // and 255 skips the blend.
    if (page->no_blend || alpha == 255) {
        *pixel = col;
    } else if (alpha != 0) {
        *pixel = blend(*pixel, col);
    }
}

// Reads the read page, which need not be the page pset writes to, and expects x and y to lie on
// it.
uint32_t point(int32_t x, int32_t y) {
    const img_struct* page = screen.read_page;
    const int64_t at = static_cast<int64_t>(y) * page->width + x;
    if (page->bytes_per_pixel == 1) {
        return page->data[at] & page->pixel_mask;
    }
    return reinterpret_cast<const uint32_t*>(page->data)[at];
}

void sub_pset(float x, float y, uint32_t col, int32_t passed) {
    pset_or_preset(x, y, col, passed, false);
}

void sub_preset(float x, float y, uint32_t col, int32_t passed) {
    pset_or_preset(x, y, col, passed, true);
}
