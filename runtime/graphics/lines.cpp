// Straight lines: the clipper, the solid and the styled line steppers, and the LINE statement with
// its box forms.
#include <cmath>
#include <cstdlib>

#include "runtime/base/error.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/rounding.h"

namespace {

// The nearest integer of a clipped edge crossing: the double goes to single precision first.
int32_t round_crossing(double value) {
    return round_half_even_i32(static_cast<float>(value));
}

// Moves the end point (x, y) that lies outside the rectangle onto the first edge its segment
// toward (to_x, to_y) crosses inside the rectangle. False when there is no such edge.
bool move_onto_edge(int32_t& x, int32_t& y, int32_t to_x, int32_t to_y, int32_t left, int32_t top,
                    int32_t right, int32_t bottom) {
    // A zero divisor gives an infinite quotient, which is what the edge tests want.
    const double sx = (static_cast<double>(to_x) - x) / std::fabs(static_cast<double>(y) - to_y);
    const double sy = (static_cast<double>(to_y) - y) / std::fabs(static_cast<double>(x) - to_x);
    if (x > right && sx < 0) {
        const double cy = (static_cast<double>(x) - right) * sy + y;
        if (cy >= top && cy <= bottom) {
            x = right;
            y = round_crossing(cy);
            return true;
        }
    }
    if (x < left && sx > 0) {
        const double cy = (static_cast<double>(left) - x) * sy + y;
        if (cy >= top && cy <= bottom) {
            x = left;
            y = round_crossing(cy);
            return true;
        }
    }
    if (y < top && sy > 0) {
        const double cx = (static_cast<double>(top) - y) * sx + x;
        if (cx >= left && cx <= right) {
            x = round_crossing(cx);
            y = top;
            return true;
        }
    }
    if (y > bottom && sy < 0) {
        const double cx = (static_cast<double>(y) - bottom) * sx + x;
        if (cx >= left && cx <= right) {
            x = round_crossing(cx);
            y = bottom;
            return true;
        }
    }
    return false;
}

bool inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
}

// One pixel coordinate of the minor axis: the running value rounded half away from zero.
int32_t minor_pixel(float value) {
    return value < 0 ? static_cast<int32_t>(value - 0.5f) : static_cast<int32_t>(value + 0.5f);
}

// Steps the clipped segment in `graphics` pixel by pixel along its longer axis; `draw` is asked
// for each pixel first, so a style can leave gaps.
template <typename Draw>
void step_clipped_line(uint32_t col, Draw draw) {
    const int32_t x1 = graphics.lineclip_x1;
    const int32_t y1 = graphics.lineclip_y1;
    const int32_t x2 = graphics.lineclip_x2;
    const int32_t y2 = graphics.lineclip_y2;
    const int64_t dx = std::llabs(static_cast<int64_t>(x2) - x1);
    const int64_t dy = std::llabs(static_cast<int64_t>(y2) - y1);
    if (dx > dy) {
        const int32_t step = x2 >= x1 ? 1 : -1;
        const float increment =
            static_cast<float>(static_cast<int64_t>(y2) - y1) / static_cast<float>(dx);
        float y = static_cast<float>(y1);
        int32_t x = x1;
        for (int64_t n = 0; n <= dx; ++n, x += step, y += increment) {
            if (draw()) {
                pset(x, minor_pixel(y), col);
            }
        }
    } else {
        const int32_t step = y2 >= y1 ? 1 : -1;
        const float increment =
            dy == 0 ? 0.0f
                    : static_cast<float>(static_cast<int64_t>(x2) - x1) / static_cast<float>(dy);
        float x = static_cast<float>(x1);
        int32_t y = y1;
        for (int64_t n = 0; n <= dy; ++n, y += step, x += increment) {
            if (draw()) {
                pset(minor_pixel(x), y, col);
            }
        }
    }
}

}  // namespace

void lineclip(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left, int32_t top,
              int32_t right, int32_t bottom) {
    graphics.lineclip_skippixels = 0;
    graphics.lineclip_draw = 0;
    if (!inside(x1, y1, left, top, right, bottom)) {
        if (x1 == x2 && y1 == y2) {
            return;
        }
        if ((x1 < left && x2 < left) || (x1 > right && x2 > right) || (y1 < top && y2 < top) ||
            (y1 > bottom && y2 > bottom)) {
            return;
        }
        const int32_t old_x = x1;
        const int32_t old_y = y1;
        if (!move_onto_edge(x1, y1, x2, y2, left, top, right, bottom)) {
            return;
        }
        const int64_t moved_x = std::llabs(static_cast<int64_t>(old_x) - x1);
        const int64_t moved_y = std::llabs(static_cast<int64_t>(old_y) - y1);
        graphics.lineclip_skippixels = static_cast<int32_t>(moved_x > moved_y ? moved_x : moved_y);
    }
    if (!inside(x2, y2, left, top, right, bottom)) {
        if (!move_onto_edge(x2, y2, x1, y1, left, top, right, bottom)) {
            return;
        }
    }
    graphics.lineclip_x1 = x1;
    graphics.lineclip_y1 = y1;
    graphics.lineclip_x2 = x2;
    graphics.lineclip_y2 = y2;
    graphics.lineclip_draw = 1;
}

void fast_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col) {
    const img_struct* page = screen.write_page;
    lineclip(x1, y1, x2, y2, page->view_x1, page->view_y1, page->view_x2, page->view_y2);
    if (!graphics.lineclip_draw) {
        return;
    }
    step_clipped_line(col, [] { return true; });
}

void vx32_line(float x1, float y1, float x2, float y2, uint32_t col, uint32_t style) {
    const img_struct* page = screen.write_page;
    lineclip(pixel_x_of(page, x1), pixel_y_of(page, y1), pixel_x_of(page, x2), pixel_y_of(page, y2),
             page->view_x1, page->view_y1, page->view_x2, page->view_y2);
    if (!graphics.lineclip_draw) {
        return;
    }
    // The 16-bit style twice over, turned on by the pixels the clipper cut off, so that a clipped
    // line keeps the phase of its pattern.
    uint32_t pattern = (style & 0xFFFF) | (style << 16);
    const uint32_t skip = static_cast<uint32_t>(graphics.lineclip_skippixels) & 15;
    pattern = skip == 0 ? pattern : (pattern << skip) | (pattern >> (32 - skip));
    step_clipped_line(col, [&pattern] {
        pattern = (pattern << 1) | (pattern >> 31);
        return (pattern & 1) != 0;
    });
}

void sub_line(float x1, float y1, float x2, float y2, uint32_t col, int32_t bf, uint32_t style,
              int32_t passed) {
    if (error_pending()) {
        return;
    }
    img_struct* page = screen.write_page;
    if (page->text) {
        error(illegal_function_call);
        return;
    }
    if (passed & LINE_FIRST_POINT) {
        if (passed & LINE_STEP_FIRST) {
            x1 += page->x;
            y1 += page->y;
        }
        page->x = x1;
        page->y = y1;
    } else {
        x1 = page->x;
        y1 = page->y;
    }
    if (passed & LINE_STEP_SECOND) {
        x2 += page->x;
        y2 += page->y;
    }
    page->x = x2;
    page->y = y2;
    if (!(passed & LINE_STYLE)) {
        style = 0xFFFF;
    }
    if (!(passed & LINE_COLOR)) {
        col = page->color;
    }
    page->pen_color = col;
    if (bf == LINE_KIND_BOXFILL) {
        vx32_boxfill(x1, y1, x2, y2, col);
    } else if (bf == LINE_KIND_BOX) {
        vx32_line(x1, y1, x2, y1, col, style);
        vx32_line(x2, y1, x2, y2, col, style);
        vx32_line(x2, y2, x1, y2, col, style);
        vx32_line(x1, y2, x1, y1, col, style);
    } else {
        vx32_line(x1, y1, x2, y2, col, style);
    }
}
