// WIDTH for the screen: a new text geometry, a font that fits a graphics page, or the switch
// from a graphics page to text.
#include <cstring>
#include <new>

#include "runtime/base/error.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_internal.h"

namespace {

// The text font for a number of rows, one wider for 40 columns or fewer.
int32_t text_font(int32_t columns, int32_t rows) {
    // 80 by 25 gives 16, 80 by 43 gives 14 and 80 by 50 gives 8; 40 by 50 gives 9.
    const int32_t font = rows >= 50 ? 8 : rows >= 43 ? 14 : 16;
    return columns <= 40 ? font + 1 : font;
}

// Leaves the geometry for the next text screen and builds it.
void rebuild_text_screen(int32_t columns, int32_t rows, int32_t font) {
    // The call below carries no geometry in its arguments, so these three fields must be set
    // before it.
    screen.sub_screen_width_in_characters = columns;
    screen.sub_screen_height_in_characters = rows;
    screen.sub_screen_font = font;
    vxg_screen(0, 0, 0, 0, 0, 1);
}

void width_of_text_page(const img_struct* s, int32_t columns, int32_t rows, int32_t passed) {
    const bool columns_given = passed & 1, rows_given = passed & 2;
    // The upper limits are tested whether or not the argument was passed, so an omitted one must
    // still hold a value of at most 65535.
    if ((columns_given && columns < 1) || (rows_given && rows < 1) || columns > 65535 ||
        rows > 65535) {
        error(illegal_function_call);
        return;
    }
    if (!columns_given) {
        columns = s->width;
    }
    if (!rows_given) {
        rows = s->height;
    }
    // The font is chosen after the omitted dimension is filled in: asking only for 40 columns on
    // an 80 by 50 page gives font 9.
    const int32_t font = text_font(columns, rows);
    if (static_cast<int32_t>(s->font) == font && s->width == columns && s->height == rows) {
        return;
    }
    rebuild_text_screen(columns, rows, font);
}

// Only page 0 stays; it is cleared, gets its mode's colours back and the new font.
void refit_graphics_page(int32_t font) {
    // The display lock is held just while the other pages are freed; it is released before page 0
    // is reset.
    const int32_t taken = display_lock();
    free_pages_after_first();
    display_unlock(taken);
    const int32_t first = screen.page[0];
    imgrevert(first);
    selectfont(font, &screen.img[first]);
}

// Page heights of 350 and 480 pixels choose between the 8-pixel font and a taller one.
void width_of_tall_page(img_struct* s, int32_t columns, int32_t rows, int32_t passed,
                        int32_t tall_font) {
    const bool columns_given = passed & 1, rows_given = passed & 2;
    // Zero stands for "no font fits" and becomes the error below.
    int32_t font = 0;
    if (columns_given && columns * 8 != s->width) {
        font = 0;
    } else if (rows_given) {
        // 43 rows of 8 pixels cover 344 of 350 lines, so the exact product test would refuse them;
        // they are accepted by name.
        if (rows * 8 == s->height || (s->height == 350 && rows == 43)) {
            font = 8;
        } else if (rows * screen.fontheight[tall_font] == s->height) {
            font = tall_font;
        }
    } else {
        // With only the columns given, the height class of the current font is kept: above 8
        // pixels selects the tall font, otherwise 8.
        font = screen.fontheight[s->font % font_table_size] > 8 ? tall_font : 8;
    }
    if (font == 0) {
        error(illegal_function_call);
        return;
    }
    if (static_cast<int32_t>(s->font) == font) {
        return;
    }
    refit_graphics_page(font);
    // The write page s may be one of the pages just freed, so page 0 is looked up afresh. Its
    // window is then set to the view's own extent, with no scaling.
    img_struct* page = &screen.img[screen.page[0]];
    page->window_x1 = 0.0f;
    page->window_y1 = 0.0f;
    page->window_x2 = static_cast<float>(page->view_x2);
    page->window_y2 = static_cast<float>(page->view_y2);
    page->clipping_or_scaling = 0;
}

// An image surface of 256 or 32-bit colour takes the size of the requested cells.
void width_of_image(img_struct* s, int32_t slot, int32_t columns, int32_t rows, int32_t passed) {
    const int32_t cell_w = screen.fontwidth[s->font % font_table_size];
    const int32_t cell_h = screen.fontheight[s->font % font_table_size];
    // The products are taken in 64 bits so that a huge count, such as 600000000 columns of 8
    // pixels, reaches the range test below instead of overflowing.
    const int64_t w = (passed & 1) ? int64_t{columns} * cell_w : s->width;
    const int64_t h = (passed & 2) ? int64_t{rows} * cell_h : s->height;
    // Both sizes must fit the 16-bit width and height fields, and the surface must own its pixels
    // because they are freed below.
    if (w < 1 || h < 1 || w > 65535 || h > 65535 || !(s->flags & FLAG_OWNS_DATA)) {
        error(illegal_function_call);
        return;
    }
    // The new block is obtained before the old one is released, so a failed allocation leaves the
    // surface as it was.
    uint8_t* data = new (std::nothrow) uint8_t[static_cast<size_t>(w * h) * s->bytes_per_pixel];
    if (data == nullptr) {
        error(illegal_function_call);
        return;
    }
    delete[] s->data;
    s->data = data;
    s->width = static_cast<uint16_t>(w);
    s->height = static_cast<uint16_t>(h);
    // Colours and font are saved across imgrevert and put back afterwards, so resizing does not
    // change them.
    const uint32_t color = s->color, background = s->background_color;
    const int32_t font = static_cast<int32_t>(s->font);
    imgrevert(slot);
    s->color = color;
    s->background_color = background;
    selectfont(font, s);
}

}  // namespace

// Bit 0 of passed marks columns as given and bit 1 rows. A pending error or a nonzero target makes
// the call do nothing.
void vxsub_width(int32_t target, int32_t columns, int32_t rows, int32_t passed) {
    if (error_pending() || target != 0) {
        return;
    }
    screen.width8050switch = 0;
    if (!(passed & 3)) {
        error(illegal_function_call);
        return;
    }
    img_struct* s = screen.write_page;
    const bool columns_given = passed & 1, rows_given = passed & 2;
    if ((columns_given && columns < 1) || (rows_given && rows < 1)) {
        error(illegal_function_call);
        return;
    }
    if (s->text) {
        // A console page ignores the request without raising an error.
        if (!s->console) {
            width_of_text_page(s, columns, rows, passed);
        }
        return;
    }
    if (s->mode == 32 || s->mode == 256) {
        width_of_image(s, screen.write_page_index, columns, rows, passed);
        return;
    }
    switch (s->mode) {
        case 9:
        case 10:
            // An omitted argument counts as fitting. On 350 lines, 25 rows match through 14 pixels
            // and 43 through the exception.
            if ((!columns_given || columns * 8 == s->width) &&
                (!rows_given || rows * 8 == s->height || rows * 14 == s->height ||
                 (s->height == 350 && rows == 43))) {
                width_of_tall_page(s, columns, rows, passed, 14);
                return;
            }
            break;
        case 11:
        case 12:
            if ((!columns_given || columns * 8 == s->width) &&
                (!rows_given || rows * 8 == s->height || rows * 16 == s->height)) {
                // On 480 lines, 60 rows fit the 8-pixel font and 30 the 16-pixel one.
                width_of_tall_page(s, columns, rows, passed, 16);
                return;
            }
            break;
        default:
            if ((!columns_given || columns * 8 == s->width) &&
                (!rows_given || rows * 8 == s->height)) {
                // A page already in font 8 is left alone, contents included.
                if (s->font != 8) {
                    refit_graphics_page(8);
                }
                return;
            }
            break;
    }
    // A geometry no font of the page fits: text mode, when it is one the text screen knows.
    if ((!columns_given || columns == 40 || columns == 80) &&
        (!rows_given || rows == 25 || rows == 43 || rows == 50)) {
        // Asking for 40 columns on a 640-pixel page ends here, since 40 * 8 is 320. An omitted
        // dimension is passed on as -1, and the font too unless both are known.
        screen.sub_screen_width_in_characters = columns_given ? columns : -1;
        screen.sub_screen_height_in_characters = rows_given ? rows : -1;
        screen.sub_screen_font = columns_given && rows_given ? text_font(columns, rows) : -1;
        vxg_screen(0, 0, 0, 0, 0, 1);
        return;
    }
    error(illegal_function_call);
}
