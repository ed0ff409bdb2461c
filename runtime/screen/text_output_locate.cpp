// Where text goes and what is known about it: LOCATE (with the one-time switch of the start-up
// screen to 80x50), VIEW PRINT, POS, CSRLIN, the control-character switch and the printed width of
// a text.
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/text_output.h"
#include "runtime/strings/strings.h"

namespace {

constexpr int32_t locate_row_given = 1;
constexpr int32_t locate_column_given = 2;
constexpr int32_t locate_cursor_given = 4;
constexpr int32_t locate_start_given = 8;
constexpr int32_t locate_stop_given = 16;

constexpr uint32_t text_screen_address = 0xB8000;
constexpr size_t text_screen_80x25_bytes = 80 * 25 * 2;

// Turns the 80x25 text screen into 80x50 and keeps what it showed in rows 1 to 25, together with
// the output page's colours, which the rebuild would reset.
void switch_to_80x50() {
    uint8_t saved_cells[text_screen_80x25_bytes];
    std::memcpy(saved_cells, memory.cmem + text_screen_address, sizeof saved_cells);
    uint32_t saved_color = screen.write_page->color;
    uint32_t saved_background = screen.write_page->background_color;
    vxsub_width(0, 80, 50, 3);
    if (error_pending()) {
        return;
    }
    std::memcpy(memory.cmem + text_screen_address, saved_cells, sizeof saved_cells);
    screen.write_page->color = saved_color;
    screen.write_page->background_color = saved_background;
}

// Applies `apply` to the output page, and to every page of the screen when it is one of them:
// the cursor's look belongs to the screen, not to one page.
template <typename Apply>
void on_screen_pages(Apply apply) {
    img_struct& s = *screen.write_page;
    apply(s);
    if (!(s.flags & FLAG_SCREEN_PAGE)) {
        return;
    }
    for (int32_t n = 0; n < screen.pages; ++n) {
        int32_t slot = screen.page[n];
        if (slot != 0 && &screen.img[slot] != &s) {
            apply(screen.img[slot]);
        }
    }
}

}  // namespace

void vxg_sub_locate(int32_t row, int32_t column, int32_t cursor, int32_t start, int32_t stop,
                    int32_t passed) {
    if (error_pending()) {
        return;
    }
    bool row_given = (passed & locate_row_given) != 0;
    bool column_given = (passed & locate_column_given) != 0;
    img_struct* s = screen.write_page;
    int32_t columns = text_columns(*s);
    int32_t rows = text_rows(*s);

    if (row_given) {
        if (row < s->top_row) {
            error(illegal_function_call);
            return;
        }
        if (row > s->bottom_row && row != rows) {
            // Until the program first changes the screen, a row below the viewport (inside the
            // start-up screen under VIEW PRINT, or past its last row) asks for the 50-row text
            // screen. Only the first such request counts; later ones are refused.
            if (!screen.width8050switch) {
                error(illegal_function_call);
                return;
            }
            screen.width8050switch = 0;
            if (row > 50 || (column_given && (column < 1 || column > columns))) {
                error(illegal_function_call);
                return;
            }
            switch_to_80x50();
            if (error_pending()) {
                return;
            }
            s = screen.write_page;
            columns = text_columns(*s);
            rows = text_rows(*s);
        }
    }
    if (column_given && (column < 1 || column > columns)) {
        error(illegal_function_call);
        return;
    }
    if ((passed & locate_cursor_given) && cursor != 0 && cursor != 1) {
        error(illegal_function_call);
        return;
    }
    if (((passed & locate_start_given) && (start < 0 || start > 31)) ||
        ((passed & locate_stop_given) && (stop < 0 || stop > 31))) {
        error(illegal_function_call);
        return;
    }

    if (row_given) {
        s->cursor_y = int16_t(row);
        s->pending_wrap = 0;
    }
    if (column_given) {
        s->cursor_x = int16_t(column);
        s->pending_wrap = 0;
    }
    // A LOCATE that names no position keeps the held line end but shows the cursor where the
    // next output will start.
    if (!row_given && !column_given && s->pending_wrap) {
        s->pending_wrap = 2;
    }
    if (passed & locate_cursor_given) {
        uint8_t show = cursor ? 1 : 0;
        on_screen_pages([show](img_struct& p) { p.cursor_show = show; });
    }
    if (passed & (locate_start_given | locate_stop_given)) {
        if (passed & locate_start_given) {
            s->cursor_firstvalue = uint8_t(start);
        }
        if (passed & locate_stop_given) {
            s->cursor_lastvalue = uint8_t(stop);
        }
        uint8_t first = s->cursor_firstvalue;
        uint8_t last = s->cursor_lastvalue;
        on_screen_pages([first, last](img_struct& p) {
            p.cursor_firstvalue = first;
            p.cursor_lastvalue = last;
        });
    }
}

void vxg_sub_view_print(int32_t top, int32_t bottom, int32_t passed) {
    if (error_pending()) {
        return;
    }
    img_struct& s = *screen.write_page;
    int32_t rows = text_rows(s);
    if (passed == 0) {
        top = 1;
        bottom = rows;
    } else if (top < 1 || top > rows || bottom < top || bottom > rows) {
        error(illegal_function_call);
        return;
    }
    s.top_row = int16_t(top);
    s.bottom_row = int16_t(bottom);
    s.cursor_y = int16_t(top);
    s.cursor_x = 1;
    s.pending_wrap = 0;
}

int32_t func_pos(int32_t) {
    if (error_pending()) {
        return 0;
    }
    const img_struct& s = *screen.write_page;
    return s.pending_wrap ? 1 : s.cursor_x;
}

int32_t func_csrlin() {
    if (error_pending()) {
        return 0;
    }
    // While a line end is held back, the row is the one the next output will start on.
    const img_struct& s = *screen.write_page;
    if (s.pending_wrap) {
        return s.cursor_y < s.bottom_row ? s.cursor_y + 1 : s.bottom_row;
    }
    return s.cursor_y;
}

void sub__controlchr(int32_t value) {
    if (error_pending()) {
        return;
    }
    text_output.no_control_characters2 = value == 2 ? 1 : 0;
}

int32_t func__controlchr() {
    if (error_pending()) {
        return 0;
    }
    return -text_output.no_control_characters2;
}

int32_t func__printwidth(vxs* text, int32_t handle, int32_t passed) {
    if (error_pending()) {
        return 0;
    }
    img_struct* s = screen.write_page;
    if (passed & 1) {
        s = surface_of_handle(handle, 258);
        if (s == nullptr || error_pending()) {
            return 0;
        }
    }
    int32_t length = text ? text->length : 0;
    if (length == 0) {
        return 0;
    }
    return text_width_on(*s, length);
}
