// SCREEN: choosing the screen mode, building its pages, switching the active and visible page;
// the start-up screen and the rebuild hand-shake with the converter.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "runtime/base/error.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_internal.h"

namespace {

screen_hooks installed_hooks;

constexpr int32_t text_screen_pages = 8;

struct text_geometry {
    int32_t columns = 0;
    int32_t rows = 0;
};

// Character cells of the screen being replaced; 0 x 0 when there is none.
text_geometry previous_geometry(int32_t current) {
    if (current == 0) {
        return {};
    }
    const img_struct* s = &screen.img[current];
    return {surface_columns(s), surface_rows(s)};
}

// Chooses columns, rows and font of a new text screen from WIDTH's pending values or, without
// them, from the screen it replaces; clears the pending values it used.
void choose_text_geometry(text_geometry previous, int32_t* columns, int32_t* rows, int32_t* font) {
    int32_t& pending_columns = screen.sub_screen_width_in_characters;
    int32_t& pending_rows = screen.sub_screen_height_in_characters;
    int32_t& pending_font = screen.sub_screen_font;
    if (pending_columns != -1 && pending_rows != -1 && pending_font != -1) {
        *columns = pending_columns;
        *rows = pending_rows;
        *font = pending_font;
        pending_columns = pending_rows = pending_font = -1;
    } else if (pending_columns != -1) {
        *columns = pending_columns;
        *rows = 25;
        *font = 16;
        if (previous.rows == 43) {
            *rows = 43;
            *font = 14;
        } else if (previous.rows == 50) {
            *rows = 50;
            *font = 8;
        }
        if (*columns == 40) {
            *font += 1;
        }
        pending_columns = -1;
    } else if (pending_rows != -1) {
        *rows = pending_rows;
        *font = *rows == 43 ? 14 : *rows == 50 ? 8 : 16;
        *columns = 80;
        if (previous.columns == 40) {
            *columns = 40;
            *font += 1;
        }
        pending_rows = -1;
    } else {
        *columns = previous.columns == 40 ? 40 : 80;
        *rows = 25;
        *font = previous.columns == 40 ? 17 : 16;
        if ((previous.columns == 80 || previous.columns == 40) &&
            (previous.rows == 50 || previous.rows == 43)) {
            *rows = previous.rows;
            *font = previous.columns == 80 ? 8 : 9;
        } else if (previous.columns != 40 || previous.rows != 25) {
            *columns = 80;
            *font = 16;
        }
    }
    if (*columns == 40 && *rows == 25) {
        *font = 17;
    } else if (*columns == 80 && *rows == 25) {
        *font = 16;
    }
}

// Makes the eight pages of a text screen; those that fit lie in emulated memory from 0xB8000.
// Returns 0 (and makes nothing) when memory for a page cannot be had.
int32_t make_text_pages(text_geometry previous, int32_t slots[text_screen_pages]) {
    int32_t columns = 0, rows = 0, font = 0;
    choose_text_geometry(previous, &columns, &rows, &font);
    const int64_t spacing = columns == 40 && rows == 25   ? 2048
                            : columns == 80 && rows == 25 ? 4096
                                                          : int64_t{columns} * rows * 2;
    const int64_t in_memory = std::min<int64_t>(text_screen_pages, text_pages_bytes / spacing);
    for (int32_t n = 0; n < text_screen_pages; ++n) {
        slots[n] = n < in_memory
                       ? imgframe(&memory.cmem[text_pages_address + n * spacing], columns, rows, 0)
                       : imgnew(columns, rows, 0);
        if (slots[n] == 0) {
            for (int32_t k = 0; k < n; ++k) {
                free_surface(slots[k]);
            }
            return 0;
        }
        img_struct* s = &screen.img[slots[n]];
        selectfont(font, s);
        s->flags |= FLAG_SCREEN_PAGE;
    }
    return 1;
}

// Makes page 0 of a graphics mode; 0 when its memory cannot be had.
int32_t make_graphics_page(int32_t mode, text_geometry previous) {
    int32_t w = 640, h = 200;
    switch (mode) {
        case 1:
        case 7:
        case 13:
            w = 320;
            break;
        case 9:
        case 10:
            h = 350;
            break;
        case 11:
        case 12:
            h = 480;
            break;
        default:
            break;
    }
    int32_t i = 0;
    if (mode == 13) {
        std::memset(&memory.cmem[mode13_address], 0, mode13_bytes);
        i = imgframe(&memory.cmem[mode13_address], w, h, mode);
    } else {
        i = imgnew(w, h, mode);
    }
    if (i == 0) {
        return 0;
    }
    img_struct* s = &screen.img[i];
    if (((mode == 9 || mode == 10) && previous.columns == 80 && previous.rows == 43) ||
        ((mode == 11 || mode == 12) && previous.columns == 80 && previous.rows == 60)) {
        selectfont(8, s);
    }
    s->flags |= FLAG_SCREEN_PAGE;
    return i;
}

// Frees the pages of the screen being replaced; `keep` is a surface that becomes the new page 0.
void free_screen_pages(int32_t keep) {
    for (int32_t n = 1; n < screen.pages; ++n) {
        if (screen.page[n] != 0 && screen.page[n] != keep) {
            free_surface(screen.page[n]);
        }
    }
    const int32_t first = screen.page[0];
    if (first != 0 && first != keep) {
        if (screen.sub_screen_keep_page0) {
            screen.img[first].flags &= ~FLAG_SCREEN_PAGE;
        } else {
            free_surface(first);
        }
    }
    screen.sub_screen_keep_page0 = 0;
    screen.pages = 1;
    screen.page.assign(1, 0);
}

void set_visible_output_input(int32_t slot) {
    img_struct* s = &screen.img[slot];
    screen.display_page = screen.write_page = screen.read_page = s;
    screen.display_page_index = screen.write_page_index = screen.read_page_index = slot;
}

// After a page switch the output page starts with its mode's colours and the default text
// viewport; a cursor below the last row goes back to row 1.
void reset_output_page_text() {
    defaultcolors();
    img_struct* s = screen.write_page;
    s->top_row = 1;
    const int32_t rows = surface_rows(s);
    if (s->cursor_y > rows) {
        s->cursor_y = 1;
    }
    s->bottom_row = static_cast<int16_t>(std::max(1, rows - 1));
}

}  // namespace

int32_t display_lock() {
    if (!frame.autodisplay.load() || !screen.lock_display_required.load()) {
        return 0;
    }
    screen.lock_display.store(1);
    // Only a running converter answers; without one (no window) there is nobody to wait for.
    while (screen.display_converter_running.load() && screen.lock_display.load() != 2 &&
           !frame.stop_program.load()) {
        std::this_thread::yield();
    }
    return 1;
}

void display_unlock(int32_t taken) {
    if (taken) {
        screen.lock_display.store(0);
    }
}

void screen_install_hooks(const screen_hooks& hooks) {
    installed_hooks = hooks;
}

void key_line_redraw() {
    // The line is the keyboard's: the keyboard installs the redraw, which draws nothing unless
    // the program turned the line on.
    if (installed_hooks.redraw_key_line != nullptr) {
        installed_hooks.redraw_key_line();
    }
}

void vxg_screen(int32_t mode, int32_t, int32_t active_page, int32_t visual_page, int32_t,
                int32_t passed) {
    if (error_pending()) {
        return;
    }
    if (screen.width8050switch && !(passed == 1 && mode == 0)) {
        screen.width8050switch = 0;
    }

    // Decide what changes before anything does, so that a refused call leaves the screen.
    const int32_t current = screen.page[0];
    bool rebuild = false;
    int32_t supplied = 0;
    if (passed & 1) {
        if (mode < 0) {
            const int64_t slot = -static_cast<int64_t>(mode);
            if (slot >= screen.nextimg || !screen.img[slot].valid) {
                error(invalid_handle);
                return;
            }
            supplied = static_cast<int32_t>(slot);
            rebuild = supplied != current;
        } else {
            if ((mode >= 3 && mode <= 6) || mode > 13) {
                error(illegal_function_call);
                return;
            }
            rebuild = current == 0 || screen.img[current].mode != mode ||
                      screen.sub_screen_width_in_characters != -1 ||
                      screen.sub_screen_height_in_characters != -1 || screen.sub_screen_font != -1;
        }
    }
    const bool active_given = (passed & 4) != 0;
    const bool visual_given = (passed & 8) != 0 || active_given;
    const int32_t visual = (passed & 8) ? visual_page : active_page;
    if (active_given && active_page < 0) {
        error(illegal_function_call);
        return;
    }
    if (visual_given && visual < 0) {
        error(illegal_function_call);
        return;
    }
    bool page_switch = false;
    bool visual_switch = false;
    if (!rebuild) {
        if (active_given) {
            validatepage(active_page);
            if (error_pending()) {
                return;
            }
            const img_struct* s = &screen.img[screen.page[active_page]];
            page_switch = s != screen.write_page || s != screen.read_page;
        }
        if (visual_given) {
            validatepage(visual);
            if (error_pending()) {
                return;
            }
            visual_switch = &screen.img[screen.page[visual]] != screen.display_page;
        }
        if (!page_switch && !visual_switch) {
            return;
        }
    }

    const int32_t taken = rebuild ? display_lock() : 0;
    screen.screen_last_valid.store(0);

    if (rebuild) {
        const text_geometry previous = previous_geometry(current);
        int32_t slots[text_screen_pages] = {};
        int32_t new_pages = 1;
        if (supplied != 0) {
            slots[0] = supplied;
        } else if (mode == 0) {
            if (!make_text_pages(previous, slots)) {
                error(illegal_function_call);
                display_unlock(taken);
                return;
            }
            new_pages = text_screen_pages;
        } else {
            slots[0] = make_graphics_page(mode, previous);
            if (slots[0] == 0) {
                error(illegal_function_call);
                display_unlock(taken);
                return;
            }
        }
        free_screen_pages(supplied);
        screen.page.assign(new_pages, 0);
        std::copy(slots, slots + new_pages, screen.page.begin());
        screen.pages = new_pages;
        if (supplied != 0) {
            screen.img[supplied].flags |= FLAG_SCREEN_PAGE;
            screen.sub_screen_keep_page0 = 1;
        }
        if (mode == 0 && supplied == 0) {
            fill_cells(&memory.cmem[text_pages_address], text_pages_bytes / 2, 0x0720);
        }
        set_visible_output_input(slots[0]);
        screen.write_page->draw_angle = 0.0;
        screen.write_page->draw_step_scale = 1.0;
        screen.last_active_page = 0;
        key_line_redraw();
    }

    if (active_given) {
        validatepage(active_page);
        if (error_pending()) {
            display_unlock(taken);
            return;
        }
        const int32_t slot = screen.page[active_page];
        img_struct* s = &screen.img[slot];
        if (s != screen.write_page || s != screen.read_page) {
            screen.write_page = screen.read_page = s;
            screen.write_page_index = screen.read_page_index = slot;
            reset_output_page_text();
            if (active_page != screen.last_active_page && !s->text) {
                validatepage(screen.last_active_page);
                if (!error_pending()) {
                    page_state_block_copy(s, &screen.img[screen.page[screen.last_active_page]]);
                }
            }
            screen.last_active_page = active_page;
        }
    }
    if (visual_given && !error_pending()) {
        validatepage(visual);
        if (!error_pending()) {
            const int32_t slot = screen.page[visual];
            if (&screen.img[slot] != screen.display_page) {
                screen.display_page = &screen.img[slot];
                screen.display_page_index = slot;
                reset_output_page_text();
            }
        }
    }
    display_unlock(taken);
}

void screen_init() {
    // Surfaces a previous run left behind give their memory back as the old state goes.
    std::destroy_at(&screen);
    std::construct_at(&screen);
    palettes_init();
    fonts_init();
    screen.img.resize(4096);
    screen.nimg = 4096;
    screen.fimg.assign(4096, 0);
    screen.nfimg = 4096;
    // Slots 0 and 1 are taken and left invalid, so handles 0 and -1 never name a surface.
    screen.img[newimg()].valid = 0;
    screen.img[newimg()].valid = 0;
    vxg_screen(0, 0, 0, 0, 0, 1);
    screen.width8050switch = 1;
}
