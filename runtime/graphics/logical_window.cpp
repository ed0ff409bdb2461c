// WINDOW: the logical coordinate system of the output page, mapped onto its viewport.
#include <utility>

#include "runtime/base/error.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/screen.h"

// Sets the scale and offset that turn a logical coordinate into a viewport position, position =
// logical * scaling + offset, then restates the last point in the new units. clipping_or_scaling
// records the outcome: 2 for a logical window, 1 for clipping to a viewport alone, 0 for neither.
// Without coordinates, or with ones that match the page's pixels exactly, the window is dropped.
void vxg_sub_window(float x1, float y1, float x2, float y2, int32_t passed) {
    if (error_pending()) {
        return;
    }
    img_struct* page = screen.write_page;
    if (page->text || ((passed & WINDOW_SCREEN) && !(passed & WINDOW_COORDINATES))) {
        error(illegal_function_call);
        return;
    }
    // The last point stays where it is on the page; only its logical name changes.
    float point_x = page->x;
    float point_y = page->y;
    // In mode 2 the last point is held in logical units, so it must go through the old scale
    // before the code below overwrites it.
    if (page->clipping_or_scaling == 2) {
        point_x = page->x * page->scaling_x + page->scaling_offset_x;
        point_y = page->y * page->scaling_y + page->scaling_offset_y;
    }
    const float view_width = static_cast<float>(page->view_x2 - page->view_x1);
    const float view_height = static_cast<float>(page->view_y2 - page->view_y1);
    const float last_x = static_cast<float>(page->width - 1);
    const float last_y = static_cast<float>(page->height - 1);
    if (passed & WINDOW_COORDINATES) {
        // Equal corners would divide by zero below. No page field has been written yet, so a
        // refused WINDOW leaves the old mapping intact.
        if (x1 == x2 || y1 == y2) {
            error(illegal_function_call);
            return;
        }
        if (x1 > x2) {
            std::swap(x1, x2);
        }
        if (y1 > y2) {
            std::swap(y1, y2);
        }
        const bool screen_orientation = (passed & WINDOW_SCREEN) != 0;
        if (!screen_orientation) {
            std::swap(y1, y2);  // y grows upward
        }
        page->clipping_or_scaling = 2;
        page->scaling_x = view_width / (x2 - x1);
        // Without SCREEN y1 is now the larger value, so the scale is negative: for y from 0 to 100
        // on a view_height of 199 it is -1.99 with offset 199, which puts 100 at 0 and 0 at 199.
        page->scaling_y = view_height / (y2 - y1);
        page->scaling_offset_x = -x1 * page->scaling_x;
        page->scaling_offset_y =
            screen_orientation ? -y1 * page->scaling_y : -y2 * page->scaling_y + view_height;
        page->window_x1 = x1;
        page->window_y1 = y1;
        page->window_x2 = x2;
        page->window_y2 = y2;
        const bool identity = x1 == 0 && y1 == 0 && x2 == last_x && y2 == last_y &&
                              page->scaling_x == 1 && page->scaling_y == 1 &&
                              page->scaling_offset_x == 0 && page->scaling_offset_y == 0;
        if (!identity) {
            // Inverse of the new mapping: position 160 at scale 3.19 and offset 0 becomes about
            // 50.16.
            page->x = (point_x - page->scaling_offset_x) / page->scaling_x;
            page->y = (point_y - page->scaling_offset_y) / page->scaling_y;
            return;
        }
    }
    page->clipping_or_scaling = 1;
    page->scaling_x = 1;
    page->scaling_y = 1;
    page->scaling_offset_x = 0;
    page->scaling_offset_y = 0;
    page->window_x1 = 0;
    page->window_y1 = 0;
    page->window_x2 = last_x;
    page->window_y2 = last_y;
    // Mode 0 needs a viewport that covers the whole page with no offset; otherwise drawing must
    // still be clipped to it.
    if (page->view_x1 == 0 && page->view_y1 == 0 && page->view_x2 == page->width - 1 &&
        page->view_y2 == page->height - 1 && page->view_offset_x == 0 && page->view_offset_y == 0) {
        page->clipping_or_scaling = 0;
    }
    page->x = point_x;
    page->y = point_y;
}
