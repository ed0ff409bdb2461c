// The coordinate mapping of the graphics statements: logical coordinates through the logical
// window and the viewport origin to page pixels, and back.
#include "runtime/graphics/graphics.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/rounding.h"

// Converts between logical coordinates and page pixels, and defines the shared graphics state. In
// each function the page's clipping_or_scaling picks the mapping: 2 applies scale, scale offset
// and view offset, 1 the view offset alone, other values neither. The pixel functions round, the
// exact ones keep fractions, and the logical ones invert the exact mapping, so a change to one
// formula must be matched in the others.
graphics_state graphics;

// The window's product and sum stay in single precision, as the page keeps its factors.
int32_t pixel_x_of(const img_struct* page, float x) {
    if (page->clipping_or_scaling == 2) {
        const float scaled = x * page->scaling_x + page->scaling_offset_x;
        // Only the scaled value is rounded; the view offset is added afterwards. With scale 2,
        // scale offset 10 and view offset 5, x = 3 gives 16 + 5 = 21.
        return round_half_even_i32(scaled) + page->view_offset_x;
    }
    if (page->clipping_or_scaling == 1) {
        return round_half_even_i32(x) + page->view_offset_x;
    }
    return round_half_even_i32(x);
}

int32_t pixel_y_of(const img_struct* page, float y) {
    if (page->clipping_or_scaling == 2) {
        const float scaled = y * page->scaling_y + page->scaling_offset_y;
        return round_half_even_i32(scaled) + page->view_offset_y;
    }
    if (page->clipping_or_scaling == 1) {
        return round_half_even_i32(y) + page->view_offset_y;
    }
    return round_half_even_i32(y);
}

double exact_pixel_x_of(const img_struct* page, float x) {
    if (page->clipping_or_scaling == 2) {
        return static_cast<double>(x) * page->scaling_x + page->scaling_offset_x +
               page->view_offset_x;
    }
    if (page->clipping_or_scaling == 1) {
        return static_cast<double>(x) + page->view_offset_x;
    }
    return x;
}

double exact_pixel_y_of(const img_struct* page, float y) {
    if (page->clipping_or_scaling == 2) {
        return static_cast<double>(y) * page->scaling_y + page->scaling_offset_y +
               page->view_offset_y;
    }
    if (page->clipping_or_scaling == 1) {
        return static_cast<double>(y) + page->view_offset_y;
    }
    return y;
}

float logical_x_of(const img_struct* page, double px) {
    if (page->clipping_or_scaling == 2) {
        // Undoes the mapping steps in reverse order: pixel 21 with view offset 5, scale offset 10
        // and scale 2 gives (21 - 5 - 10) / 2 = 3.
        return static_cast<float>((px - page->view_offset_x - page->scaling_offset_x) /
                                  page->scaling_x);
    }
    if (page->clipping_or_scaling == 1) {
        return static_cast<float>(px - page->view_offset_x);
    }
    return static_cast<float>(px);
}

float logical_y_of(const img_struct* page, double py) {
    if (page->clipping_or_scaling == 2) {
        return static_cast<float>((py - page->view_offset_y - page->scaling_offset_y) /
                                  page->scaling_y);
    }
    if (page->clipping_or_scaling == 1) {
        return static_cast<float>(py - page->view_offset_y);
    }
    return static_cast<float>(py);
}
