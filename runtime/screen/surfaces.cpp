// The surface table: taking and freeing slots, making surfaces over given or own memory, their
// per-mode defaults, handles and the screen-page table.
#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/base/error.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_internal.h"

// Keeps a table of drawing surfaces that other code reaches by slot number, signed handle or
// screen-page number. A new surface passes from slot allocation through mode defaults and palette
// to geometry, and `imgnew` then adds memory of its own. Flags in each slot record whether its
// pixels and palette must be deleted with it. Slot number 0 doubles as the failure result
// throughout. Screen pages are made on first use as copies of page 0's size, mode and font, and
// they borrow its palette, so page 0 has to exist first and outlive them.
screen_state screen;

// Deletes only what a slot is flagged as owning. Pages made by `validatepage` share page 0's
// palette without the flag, so that array is deleted once.
screen_state::~screen_state() {
    for (img_struct& s : img) {
        if (s.valid && (s.flags & FLAG_OWNS_DATA)) {
            delete[] s.data;
        }
        if (s.valid && (s.flags & FLAG_OWNS_PALETTE)) {
            delete[] s.palette;
        }
    }
}

namespace {

// Growth step, in entries, of both the surface table and the list of freed slots.
constexpr int32_t table_block = 4096;

// Steps shared by a new surface and a reverted one: the mode's bits, colours, font, text
// viewport and graphics coordinate fields. Returns 0 for a mode that has no surfaces.
int32_t apply_mode_defaults(img_struct* s) {
    s->bytes_per_pixel = 1;
    s->font = 16;
    s->color = 15;
    s->background_color = 0;
    s->printmode = 3;
    s->draw_angle = 0.0;
    s->draw_step_scale = 1.0;
    switch (s->mode) {
        case 0:
            s->bits_per_pixel = 16;
            s->bytes_per_pixel = 2;
            s->color = 7;
            s->text = 1;
            s->cursor_show = 0;
            s->cursor_firstvalue = 4;
            s->cursor_lastvalue = 4;
            break;
        case 1:
            s->bits_per_pixel = 2;
            s->font = 8;
            s->color = 3;
            break;
        case 2:
            s->bits_per_pixel = 1;
            s->font = 8;
            s->color = 1;
            break;
        case 7:
        case 8:
            s->bits_per_pixel = 4;
            s->font = 8;
            break;
        case 9:
            s->bits_per_pixel = 4;
            s->font = 14;
            break;
        case 10:
            s->bits_per_pixel = 2;
            s->font = 14;
            s->color = 3;
            break;
        case 11:
            s->bits_per_pixel = 1;
            s->color = 1;
            break;
        case 12:
            s->bits_per_pixel = 4;
            break;
        case 13:
            s->bits_per_pixel = 8;
            s->font = 8;
            break;
        case 256:
            s->bits_per_pixel = 8;
            break;
        case 32:
            s->bits_per_pixel = 32;
            s->bytes_per_pixel = 4;
            s->color = 0xFFFFFFFF;
            s->background_color = 0xFF000000;
            break;
        default:
            return 0;
    }
    s->pen_color = s->color;
    return 1;
}

// The mask, the text viewport and cursor, and the graphics point, viewport and window.
void apply_geometry_defaults(img_struct* s) {
    // Shifting a 32-bit value by 32 is undefined, so 32-bit surfaces get the full mask directly.
    // With 4 bits per pixel the mask is 15.
    s->pixel_mask = s->bits_per_pixel < 32 ? (1u << s->bits_per_pixel) - 1 : 0xFFFFFFFFu;
    s->cursor_x = 1;
    s->cursor_y = 1;
    s->top_row = 1;
    // `surface_rows` reads the font and the text flag, so the mode defaults must already be set.
    // The last row stays outside the viewport: 480 pixels with 16-pixel cells give 30 rows and a
    // bottom row of 29. The minimum of 1 covers surfaces with fewer than two rows.
    s->bottom_row = static_cast<int16_t>(std::max(1, surface_rows(s) - 1));
    if (!s->text) {
        s->x = static_cast<float>(s->width * 0.5);
        s->y = static_cast<float>(s->height / 2);
        s->view_x2 = s->width - 1;
        s->view_y2 = s->height - 1;
        s->scaling_x = 1.0f;
        s->scaling_y = 1.0f;
        s->window_x2 = static_cast<float>(s->view_x2);
        s->window_y2 = static_cast<float>(s->view_y2);
    }
}

}  // namespace

// Copies the raw bytes from `view_x1` through `draw_step_scale`. Declaration order in `img_struct`
// decides what is carried, so moving a field into or out of that range changes what this copies.
void page_state_block_copy(img_struct* to, const img_struct* from) {
    constexpr size_t first = offsetof(img_struct, view_x1);
    constexpr size_t end = offsetof(img_struct, draw_step_scale) + sizeof(double);
    std::memcpy(reinterpret_cast<char*>(to) + first, reinterpret_cast<const char*>(from) + first,
                end - first);
}

int32_t surface_rows(const img_struct* s) {
    if (s->text) {
        return s->height;
    }
    // The modulo keeps the index inside the metrics table. A font with no height recorded makes
    // each pixel line count as a row, which avoids dividing by zero.
    const int32_t cell = screen.fontheight[s->font % font_table_size];
    return cell > 0 ? s->height / cell : s->height;
}

int32_t surface_columns(const img_struct* s) {
    if (s->text) {
        return s->width;
    }
    const int32_t cell = screen.fontwidth[s->font % font_table_size];
    return s->width / (cell > 0 ? cell : 1);
}

void fill_cells(uint8_t* cells, int64_t count, uint16_t cell) {
    const uint8_t character = static_cast<uint8_t>(cell & 0xFF);
    const uint8_t attribute = static_cast<uint8_t>(cell >> 8);
    for (int64_t i = 0; i < count; ++i) {
        cells[i * 2] = character;
        cells[i * 2 + 1] = attribute;
    }
}

// Reuses the most recently freed slot first and takes a fresh one only when the free list is
// empty, which a negative `lastfimg` marks. Returns 0 after raising an error if the table cannot
// grow.
int32_t newimg() {
    int32_t i = 0;
    if (screen.lastfimg < 0) {
        if (screen.nextimg >= screen.nimg) {
            try {
                screen.img.resize(static_cast<size_t>(screen.nimg) + table_block);
            } catch (const std::bad_alloc&) {
                error(out_of_memory_surface_table);
                return 0;
            }
            // The deque grew at its end: the visible, output and input pages did not move.
            screen.nimg += table_block;
        }
        i = screen.nextimg++;
    } else {
        i = screen.fimg[screen.lastfimg--];
    }
    screen.img[i].valid = 1;
    return i;
}

// Returns a slot to the free list without deleting its pixels or palette; `free_surface` does that
// beforehand. The result is 0 for a slot that is out of range or not in use.
int32_t freeimg(int32_t i) {
    if (i < 0 || i >= screen.nimg || !screen.img[i].valid) {
        return 0;
    }
    // `lastfimg` is the index of the top entry, so `lastfimg` + 1 entries are in use. Room is made
    // before the slot is reset, so a failed allocation leaves it marked valid.
    if (screen.lastfimg + 1 >= screen.nfimg) {
        try {
            screen.fimg.resize(static_cast<size_t>(screen.nfimg) + table_block);
        } catch (const std::bad_alloc&) {
            error(out_of_memory_free_surface_list);
            return 0;
        }
        screen.nfimg += table_block;
    }
    // No memory-block lock exists on our road, so `mem_lock_serial` is always 0 here.
    screen.img[i] = img_struct{};
    screen.fimg[++screen.lastfimg] = i;
    return 1;
}

// Memory handed to `imgframe` by a caller is not flagged as owned and stays with that caller. The
// page table is not touched, so whoever frees a screen page must also drop its entry.
void free_surface(int32_t i) {
    if (i < 0 || i >= screen.nimg || !screen.img[i].valid) {
        return;
    }
    img_struct& s = screen.img[i];
    if (s.flags & FLAG_OWNS_DATA) {
        delete[] s.data;
    }
    if (s.flags & FLAG_OWNS_PALETTE) {
        delete[] s.palette;
    }
    s.data = nullptr;
    s.palette = nullptr;
    freeimg(i);
}

// Builds a surface over the given memory, which may be null, and returns its slot or 0. Both sides
// are limited to 65535 because they are stored in 16 bits.
int32_t imgframe(uint8_t* memory, int32_t w, int32_t h, int32_t mode) {
    if (w < 1 || h < 1 || w > 65535 || h > 65535) {
        return 0;
    }
    const int32_t i = newimg();
    if (i == 0) {
        return 0;
    }
    img_struct* s = &screen.img[i];
    s->data = memory;
    s->width = static_cast<uint16_t>(w);
    s->height = static_cast<uint16_t>(h);
    s->mode = static_cast<uint16_t>(mode);
    // The range test uses the full `mode` argument because the stored copy is cut to 16 bits:
    // 65545 would otherwise pass as mode 9. No palette exists yet, so `freeimg` is enough here.
    if (mode < 0 || mode > 256 || !apply_mode_defaults(s)) {
        freeimg(i);
        return 0;
    }
    if (mode != 32) {
        s->palette = new (std::nothrow) uint32_t[256]();
        if (s->palette == nullptr) {
            freeimg(i);
            return 0;
        }
        s->flags |= FLAG_OWNS_PALETTE;
        restorepalette(s);
        s->clear_color = -1;
    }
    apply_geometry_defaults(s);
    return i;
}

int32_t imgnew(int32_t w, int32_t h, int32_t mode) {
    const int32_t i = imgframe(nullptr, w, h, mode);
    if (i == 0) {
        return 0;
    }
    img_struct* s = &screen.img[i];
    // Widening before multiplying matters, since large sides overflow 32 bits. An 80 by 25 text
    // page takes 80 * 25 * 2 = 4000 bytes.
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * s->bytes_per_pixel;
    s->data = new (std::nothrow) uint8_t[bytes];
    if (s->data == nullptr) {
        // The palette is already owned at this point, so `free_surface` is needed to delete it.
        free_surface(i);
        return 0;
    }
    if (s->text) {
        // The low byte 0x20 is a space and the high byte 0x07 is the attribute, so a text page
        // starts blank in colour 7 on 0.
        fill_cells(s->data, static_cast<int64_t>(w) * h, 0x0720);
    } else {
        std::memset(s->data, 0, bytes);
    }
    s->flags |= FLAG_OWNS_DATA;
    return i;
}

// Puts a surface back to its mode's defaults while keeping its size, mode and memory. Graphics
// pixels are zeroed, but the cells of a text page are left as they are.
void imgrevert(int32_t i) {
    if (i < 0 || i >= screen.nimg || !screen.img[i].valid) {
        return;
    }
    img_struct* s = &screen.img[i];
    apply_mode_defaults(s);
    if (s->mode != 32) {
        restorepalette(s);
        s->clear_color = -1;
    }
    apply_geometry_defaults(s);
    if (!s->text && s->data != nullptr) {
        std::memset(s->data, 0, static_cast<size_t>(s->width) * s->height * s->bytes_per_pixel);
    }
}

int32_t selectfont(int32_t font, img_struct* s) {
    // The font has to be stored before `surface_rows` runs, because the row count of a graphics
    // surface depends on it.
    s->font = static_cast<uint32_t>(font);
    s->cursor_x = 1;
    s->cursor_y = 1;
    s->top_row = 1;
    s->bottom_row = static_cast<int16_t>(std::max(1, surface_rows(s) - 1));
    return 1;
}

// Resets the output page's colours to the same values `apply_mode_defaults` gives, so the two
// switches must be kept in step.
void defaultcolors() {
    img_struct* s = screen.write_page;
    if (s == nullptr) {
        return;
    }
    s->color = 15;
    s->background_color = 0;
    switch (s->mode) {
        case 0:
            s->color = 7;
            break;
        case 1:
        case 10:
            s->color = 3;
            break;
        case 2:
        case 11:
            s->color = 1;
            break;
        case 32:
            s->color = 0xFFFFFFFF;
            s->background_color = 0xFF000000;
            break;
        default:
            break;
    }
    s->pen_color = s->color;
}

// Makes sure page `n` has a surface, growing the page table with zeros as needed. Without a page 0
// there is nothing to copy, and the entry stays 0 with no error raised.
void validatepage(int32_t n) {
    if (n < 0) {
        return;
    }
    if (n >= screen.pages) {
        try {
            screen.page.resize(static_cast<size_t>(n) + 1, 0);
        } catch (const std::bad_alloc&) {
            error(illegal_function_call);
            return;
        }
        screen.pages = n + 1;
    }
    if (screen.page[n] != 0 || screen.page[0] == 0) {
        return;
    }
    const img_struct* first = &screen.img[screen.page[0]];
    // `first` stays usable across this call even if the table grows, because growing a deque at
    // its end does not move its elements.
    const int32_t i = imgnew(first->width, first->height, first->mode);
    if (i == 0) {
        // The page table keeps its 0: nothing was made.
        error(illegal_function_call);
        return;
    }
    img_struct* s = &screen.img[i];
    if (s->mode != 32) {
        // The palette that `imgnew` made is swapped for page 0's, so the pages share one set of
        // colours. Clearing the flag keeps this page from deleting the shared array.
        delete[] s->palette;
        s->flags &= ~FLAG_OWNS_PALETTE;
        s->palette = first->palette;
    }
    s->flags |= FLAG_SCREEN_PAGE;
    selectfont(static_cast<int32_t>(first->font), s);
    screen.page[n] = i;
}

// Negative handles name slots, so -5 means slot 5; others are page numbers, and a missing page is
// made on the spot.
int32_t slot_of_handle(int32_t handle, int32_t invalid_handle_error) {
    if (handle < 0) {
        // Negating in 64 bits keeps the lowest 32-bit value from overflowing.
        const int64_t i = -static_cast<int64_t>(handle);
        if (i >= screen.nextimg || !screen.img[i].valid) {
            error(invalid_handle_error);
            return 0;
        }
        return static_cast<int32_t>(i);
    }
    validatepage(handle);
    // This must come before the lookup: if the page table could not grow, `handle` lies past its
    // end.
    if (error_pending()) {
        return 0;
    }
    return screen.page[handle];
}

img_struct* surface_of_handle(int32_t handle, int32_t invalid_handle_error) {
    const int32_t i = slot_of_handle(handle, invalid_handle_error);
    return i == 0 ? nullptr : &screen.img[i];
}

void free_pages_after_first() {
    for (int32_t n = 1; n < screen.pages; ++n) {
        if (screen.page[n] != 0) {
            free_surface(screen.page[n]);
        }
    }
    screen.pages = 1;
    screen.page.resize(1);
    img_struct* first = &screen.img[screen.page[0]];
    // These pointers may have referred to pages just freed, so all three return to page 0. The
    // matching index fields hold its slot number, not the page number 0.
    screen.display_page = screen.write_page = screen.read_page = first;
    screen.display_page_index = screen.write_page_index = screen.read_page_index = screen.page[0];
}
