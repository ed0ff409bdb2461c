// CLS: clearing the output page, its text viewport or its graphics viewport.
#include <algorithm>
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_internal.h"

namespace {

// Fills the inclusive pixel rectangle with one colour, clipped to the page.
void fill_pixels(img_struct* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    // Clipping comes before the casts to size_t below, where a negative x1 or y1 would turn into a
    // huge offset. A rectangle wholly off the page ends up with x1 > x2 or y1 > y2 and draws
    // nothing.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, s->width - 1);
    y2 = std::min(y2, s->height - 1);
    if (x1 > x2 || y1 > y2 || s->data == nullptr) {
        return;
    }
    const size_t n = static_cast<size_t>(x2 - x1 + 1);
    for (int32_t y = y1; y <= y2; ++y) {
        // The offset counts pixels, not bytes: pixel (5, 2) on a page 320 wide gives 645. The
        // 32-bit branch therefore adds it to a uint32_t pointer, the other to the byte pointer.
        const size_t row = static_cast<size_t>(y) * s->width + x1;
        if (s->bytes_per_pixel == 4) {
            // Clearing sets the colour as it is, without blending.
            uint32_t* p = reinterpret_cast<uint32_t*>(s->data) + row;
            std::fill(p, p + n, colour);
        } else {
            std::memset(s->data + row, static_cast<int>(colour & 0xFF), n);
        }
    }
}

// Rows are 1-based and both ends are included. A cell takes two bytes, so row 3 on a page 80 wide
// starts at byte (3 - 1) * 80 * 2 = 320, while the count handed to fill_cells is in cells.
void fill_rows(img_struct* s, int32_t first_row, int32_t last_row, uint16_t cell) {
    first_row = std::max(first_row, 1);
    last_row = std::min(last_row, static_cast<int32_t>(s->height));
    if (first_row > last_row) {
        return;
    }
    fill_cells(s->data + static_cast<size_t>(first_row - 1) * s->width * 2,
               static_cast<int64_t>(last_row - first_row + 1) * s->width, cell);
}

// Method 1 passes the check in sub_cls but matches no branch here: the page keeps its text and
// only the cursor has moved.
void clear_text_page(img_struct* s, int32_t method, bool method_given, uint32_t background) {
    const uint16_t cell = clearing_cell(s, background);
    if (!method_given) {
        fill_rows(s, s->top_row, s->bottom_row, cell);
        // The text viewport may end above the last row, so that row is blanked separately before
        // the key line is drawn again.
        fill_rows(s, s->height, s->height, cell);
        key_line_redraw();
    } else if (method == 0) {
        fill_rows(s, 1, s->height, cell);
        key_line_redraw();
    } else if (method == 2) {
        fill_rows(s, s->top_row, s->bottom_row, cell);
    }
}

void clear_graphics_page(img_struct* s, int32_t method, bool method_given, uint32_t colour) {
    if (method_given && method == 2) {
        const int32_t cell = screen.fontheight[s->font % font_table_size];
        // Text rows become pixel rows: with top_row 2, bottom_row 24 and cells 8 high, y runs from
        // 8 to 191. The early return leaves the last point and the key line alone.
        fill_pixels(s, 0, (s->top_row - 1) * cell, s->width - 1, s->bottom_row * cell - 1, colour);
        return;
    }
    // Method 0 fills the whole page even while a viewport is set; without a method the viewport,
    // if there is one, limits the fill.
    if ((!method_given || method == 1) && s->clipping_or_scaling != 0) {
        fill_pixels(s, s->view_x1, s->view_y1, s->view_x2, s->view_y2, colour);
    } else {
        fill_pixels(s, 0, 0, s->width - 1, s->height - 1, colour);
    }
    // The last point goes to the middle of the viewport, in logical coordinates under a window.
    const float cx = static_cast<float>((s->view_x2 - s->view_x1 + 1) / 2);
    const float cy = static_cast<float>((s->view_y2 - s->view_y1 + 1) / 2);
    if (s->clipping_or_scaling == 2) {
        // Undoes pixel = logical * scale + offset: a middle of 160 with offset 100 and scale 2
        // gives 30.
        s->x = (cx - s->scaling_offset_x) / s->scaling_x;
        s->y = (cy - s->scaling_offset_y) / s->scaling_y;
    } else {
        s->x = cx;
        s->y = cy;
    }
    key_line_redraw();
}

}  // namespace

void sub_cls(int32_t method, uint32_t colour, int32_t passed) {
    if (error_pending()) {
        return;
    }
    img_struct* s = screen.write_page;
    const bool colour_given = passed & 2, method_given = passed & 1;
    // The limit holds for palette pages only; a 32-bit page takes every colour value. Both
    // argument checks come before the first change to the page, so a refused call leaves it
    // untouched.
    if (colour_given && s->bytes_per_pixel != 4 && colour > s->pixel_mask) {
        error(illegal_function_call);
        return;
    }
    if (method_given && (method < 0 || method > 2)) {
        error(illegal_function_call);
        return;
    }
    const uint32_t background = colour_given ? colour : s->background_color;
    s->cursor_y = s->top_row;
    s->cursor_x = 1;
    // A line end held back from the last column belongs to the text just cleared away: left
    // pending, the first output after CLS would land on the second row.
    s->pending_wrap = 0;
    s->draw_angle = 0.0;
    s->draw_step_scale = 1.0;
    if (s->text) {
        clear_text_page(s, method, method_given, background);
    } else {
        clear_graphics_page(s, method, method_given, background);
    }
}

void sub_clsDest(int32_t method, uint32_t colour, int32_t destination, int32_t passed) {
    if (error_pending()) {
        return;
    }
    if (!(passed & 4)) {
        sub_cls(method, colour, passed & 3);
        return;
    }
    img_struct* saved = screen.write_page;
    const int32_t saved_index = screen.write_page_index;
    const int32_t target = slot_of_handle(destination, invalid_handle);
    if (target == 0) {
        return;
    }
    // The switch waits until the handle has resolved, so the early return above has nothing to
    // undo. Page and index change together and are put back together, also when sub_cls refuses an
    // argument and returns.
    screen.write_page = &screen.img[target];
    screen.write_page_index = target;
    sub_cls(method, colour, passed & 3);
    screen.write_page = saved;
    screen.write_page_index = saved_index;
}
