// Filled rectangles: the mapped and clipped box of LINE ... BF, and the plain pixel fill the text
// parts clear character cells with.
#include <cstring>
#include <utility>

#include "runtime/graphics/graphics.h"
#include "runtime/screen/screen.h"

// Fills solid rectangles on the output page. vx32_boxfill maps two logical corners to pixels, puts
// them in order and clips them to the viewport, then hands them to fast_boxfill, which writes row
// by row: memset on pages of one byte per pixel, pset otherwise. fast_boxfill checks nothing
// itself, so its corners must arrive ordered and on the page.
void fast_boxfill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col) {
    img_struct* page = screen.write_page;
    if (page->bytes_per_pixel == 1) {
        const uint8_t value = static_cast<uint8_t>(col & page->pixel_mask);
        const size_t count = static_cast<size_t>(x2 - x1 + 1);
        for (int32_t y = y1; y <= y2; ++y) {
            std::memset(page->data + static_cast<int64_t>(y) * page->width + x1, value, count);
        }
        return;
    }
    for (int32_t y = y1; y <= y2; ++y) {
        for (int32_t x = x1; x <= x2; ++x) {
            pset(x, y, col);
        }
    }
}

void vx32_boxfill(float x1, float y1, float x2, float y2, uint32_t col) {
    const img_struct* page = screen.write_page;
    int32_t px1 = pixel_x_of(page, x1);
    int32_t py1 = pixel_y_of(page, y1);
    int32_t px2 = pixel_x_of(page, x2);
    int32_t py2 = pixel_y_of(page, y2);
    if (px1 > px2) {
        std::swap(px1, px2);
    }
    if (py1 > py2) {
        std::swap(py1, py2);
    }
    // This test has to precede the clamping: with px2 = -5 and view_x1 = 0, clamping alone would
    // leave the right edge left of the left one.
    if (px2 < page->view_x1 || px1 > page->view_x2 || py2 < page->view_y1 || py1 > page->view_y2) {
        return;
    }
    px1 = px1 < page->view_x1 ? page->view_x1 : px1;
    px2 = px2 > page->view_x2 ? page->view_x2 : px2;
    py1 = py1 < page->view_y1 ? page->view_y1 : py1;
    py2 = py2 > page->view_y2 ? page->view_y2 : py2;
    fast_boxfill(px1, py1, px2, py2, col);
}
