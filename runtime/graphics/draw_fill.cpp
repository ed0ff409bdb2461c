// The border fill of DRAW's P: every pixel connected to the start (across edges, not corners) that
// is not of the border colour takes the fill colour, within the viewport.
#include <cstring>
#include <new>

#include "runtime/base/error.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/screen.h"

namespace {

// The scratch lives in `graphics` and only grows: a mark per pixel, so that pixels that already
// hold the fill colour are still passed through, and room for every run the fill can make (runs
// never overlap, so there are at most as many as pixels, and one row holds at most width/2 + 1).
bool reserve_scratch(int64_t pixels) {
    try {
        if (graphics.fill_reached.size() < static_cast<size_t>(pixels)) {
            graphics.fill_reached.resize(static_cast<size_t>(pixels));
        }
        if (graphics.fill_spans.size() < static_cast<size_t>(pixels) * 3 + 3) {
            graphics.fill_spans.resize(static_cast<size_t>(pixels) * 3 + 3);
        }
    } catch (const std::bad_alloc&) {
        error(out_of_memory);
        return false;
    }
    return true;
}

uint32_t pixel_value(const img_struct* page, int64_t at) {
    if (page->bytes_per_pixel == 1) {
        return page->data[at] & page->pixel_mask;
    }
    return reinterpret_cast<const uint32_t*>(page->data)[at];
}

// One fill over the viewport rectangle of the page.
struct fill_run {
    const img_struct* page = nullptr;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint32_t fill = 0;
    uint32_t border = 0;
    size_t pending = 0;  // values in use on `graphics.fill_spans`

    bool open(int32_t x, int32_t y) const {
        const int64_t at = static_cast<int64_t>(y) * page->width + x;
        return graphics.fill_reached[at] == 0 && pixel_value(page, at) != border;
    }

    // Takes the whole run of open pixels through (x, y), fills it and queues it.
    void take_run(int32_t x, int32_t y) {
        int32_t l = x;
        int32_t r = x;
        while (l > left && open(l - 1, y)) {
            --l;
        }
        while (r < right && open(r + 1, y)) {
            ++r;
        }
        const int64_t row = static_cast<int64_t>(y) * page->width;
        std::memset(graphics.fill_reached.data() + row + l, 1, static_cast<size_t>(r - l + 1));
        for (int32_t px = l; px <= r; ++px) {
            pset(px, y, fill);
        }
        graphics.fill_spans[pending++] = y;
        graphics.fill_spans[pending++] = l;
        graphics.fill_spans[pending++] = r;
    }

    // Takes every open run that touches columns l..r of row y.
    void take_row(int32_t y, int32_t l, int32_t r) {
        if (y < top || y > bottom) {
            return;
        }
        for (int32_t x = l; x <= r; ++x) {
            if (open(x, y)) {
                take_run(x, y);
            }
        }
    }
};

}  // namespace

void draw_fill(float x, float y, uint32_t fill, uint32_t border) {
    if (error_pending()) {
        return;
    }
    const img_struct* page = screen.write_page;
    const int32_t px = pixel_x_of(page, x);
    const int32_t py = pixel_y_of(page, y);
    if (px < page->view_x1 || px > page->view_x2 || py < page->view_y1 || py > page->view_y2) {
        return;
    }
    const int64_t pixels = static_cast<int64_t>(page->width) * page->height;
    if (!reserve_scratch(pixels)) {
        return;
    }
    fill_run run;
    run.page = page;
    run.left = page->view_x1;
    run.top = page->view_y1;
    run.right = page->view_x2;
    run.bottom = page->view_y2;
    run.fill = page->bytes_per_pixel == 1 ? fill & page->pixel_mask : fill;
    run.border = page->bytes_per_pixel == 1 ? border & page->pixel_mask : border;
    // Only the rows of the viewport can be reached; clear their marks.
    for (int32_t row = run.top; row <= run.bottom; ++row) {
        std::memset(
            graphics.fill_reached.data() + static_cast<int64_t>(row) * page->width + run.left, 0,
            static_cast<size_t>(run.right - run.left + 1));
    }
    if (!run.open(px, py)) {
        return;
    }
    run.take_run(px, py);
    while (run.pending != 0) {
        run.pending -= 3;
        const int32_t row = graphics.fill_spans[run.pending];
        const int32_t l = graphics.fill_spans[run.pending + 1];
        const int32_t r = graphics.fill_spans[run.pending + 2];
        run.take_row(row - 1, l, r);
        run.take_row(row + 1, l, r);
    }
}
