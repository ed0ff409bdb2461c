// Function-key strings and user-defined keys (KEY n, text), and the function-key line on the
// bottom row of the screen (KEY ON, KEY OFF, KEY LIST).
#include <algorithm>
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/input/key_internal.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"

namespace {

bool is_function_key_number(int32_t n) {
    return (n >= 1 && n <= 10) || n == 30 || n == 31;
}

// Control bytes in a function-key string are shown as glyphs that stand for them.
uint8_t shown_glyph(uint8_t c) {
    switch (c) {
        case 7:
            return 14;
        case 8:
            return 254;
        case 9:
            return 26;
        case 10:
            return 60;
        case 11:
            return 127;
        case 12:
            return 22;
        case 13:
            return 27;
        case 28:
            return 16;
        case 29:
            return 17;
        case 30:
            return 24;
        case 31:
            return 25;
        default:
            return c;
    }
}

// KEY numbers of the twelve labels of the function-key line, F1 .. F12.
constexpr int32_t line_keys[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 30, 31};

int32_t columns_of(const img_struct& s) {
    if (s.text) {
        return s.width;
    }
    int32_t w = s.font < uint32_t(font_table_size) ? screen.fontwidth[s.font] : 0;
    return w > 0 ? s.width / w : 0;
}
int32_t rows_of(const img_struct& s) {
    if (s.text) {
        return s.height;
    }
    int32_t h = s.font < uint32_t(font_table_size) ? screen.fontheight[s.font] : 0;
    return h > 0 ? s.height / h : 0;
}

// Draws the line (or only clears its row when it is off) on the visible page, leaving the
// caller's output page, cursor and colours as they were.
void draw_function_key_line() {
    img_struct* page = screen.display_page;
    if (page == nullptr || page->data == nullptr) {
        return;
    }
    img_struct* saved_write_page = screen.write_page;
    screen.write_page = page;
    const int16_t saved_x = page->cursor_x, saved_y = page->cursor_y;
    const uint32_t saved_color = page->color, saved_background = page->background_color;
    const uint8_t saved_wrap = page->pending_wrap;

    int32_t columns = columns_of(*page);
    int32_t row = rows_of(*page);
    page->cursor_y = int16_t(row);
    // Each label: the key number, then as much of its string as fits, then a gap.
    uint8_t line[256] = {};
    std::memset(line, ' ', sizeof(line));
    if (keyboard.key_display != 0) {
        int32_t field = std::max(columns / 12, 1);
        for (int32_t i = 0; i < 12; ++i) {
            int32_t at = i * field;
            char number[3] = {};
            int32_t digits = i + 1 >= 10 ? 2 : 1;
            number[0] = char(i + 1 >= 10 ? '1' : '1' + i);
            number[1] = char('0' + (i + 1) % 10);
            for (int32_t d = 0; d < digits && at + d < columns && at + d < 256; ++d) {
                line[at + d] = uint8_t(number[d]);
            }
            const function_key_string& s = keyboard.onkey[line_keys[i]].key_string;
            int32_t room = field - digits - 1;
            for (int32_t k = 0; s.assigned && k < s.length && k < room; ++k) {
                int32_t x = at + digits + k;
                if (x < columns && x < 256) {
                    line[x] = shown_glyph(s.data[k]);
                }
            }
        }
    }
    for (int32_t x = 0; x < columns && x < 256; ++x) {
        page->cursor_x = int16_t(x + 1);
        printchr(line[x]);
    }

    page->cursor_x = saved_x;
    page->cursor_y = saved_y;
    page->color = saved_color;
    page->background_color = saved_background;
    page->pending_wrap = saved_wrap;
    screen.write_page = saved_write_page;
}

}  // namespace

void key_assign(int32_t n, vxs* text) {
    if (error_pending()) {
        return;
    }
    if (is_function_key_number(n)) {
        if (text->length > key_string_capacity) {
            error(illegal_function_call);
            return;
        }
        {
            // The window thread types these bytes while it holds the lock.
            std::lock_guard<std::mutex> lock(keyboard.key_lock);
            function_key_string& s = keyboard.onkey[n].key_string;
            s.assigned = 1;
            s.length = text->length;
            std::memcpy(s.data, text->data, size_t(text->length));
        }
        if (text->temporary != 0) {
            vxs_free(text);
        }
        keyboard.key_display_redraw = 1;
        key_update();
        return;
    }
    if (n >= 15 && n <= 29) {
        std::lock_guard<std::mutex> lock(keyboard.key_lock);
        onkey_entry& e = keyboard.onkey[n];
        if (text->length == 0) {
            e.user_scan = 0;
            return;
        }
        e.user_scan = text->data[text->length - 1];
        e.user_flags = 0;
        for (int32_t i = 0; i + 1 < text->length; ++i) {
            e.user_flags |= text->data[i];
        }
        return;
    }
    error(illegal_function_call);
}

void key_update() {
    bool draw = (keyboard.key_display_redraw != 0 && keyboard.key_display == 1) ||
                keyboard.key_display != keyboard.key_display_state;
    keyboard.key_display_redraw = 0;
    if (!draw) {
        return;
    }
    keyboard.key_display_state = keyboard.key_display;
    draw_function_key_line();
}

void key_on() {
    if (error_pending()) {
        return;
    }
    keyboard.key_display = 1;
    key_update();
}

void key_off() {
    if (error_pending()) {
        return;
    }
    keyboard.key_display = 0;
    key_update();
}

// Prints "F1 text" .. "F12 text", one key a line, on the output page.
void key_list() {
    if (error_pending()) {
        return;
    }
    for (int32_t i = 0; i < 12; ++i) {
        char line[4 + key_string_capacity] = {};
        int32_t length = 0;
        line[length++] = 'F';
        if (i + 1 >= 10) {
            line[length++] = '1';
        }
        line[length++] = char('0' + (i + 1) % 10);
        line[length++] = ' ';
        const function_key_string& s = keyboard.onkey[line_keys[i]].key_string;
        for (int32_t k = 0; s.assigned && k < s.length; ++k) {
            line[length++] = char(shown_glyph(s.data[k]));
        }
        vxs* text = vxs_new_txt_len(line, length);
        vxs_print(text, 1);
        vxs_free(text);
    }
}
