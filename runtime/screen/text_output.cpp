// Printing strings on the output page: the held cursor in the last column, line ends and
// scrolling, the control characters, the fit check before an item and PRINT's print zones.
#include "runtime/screen/text_output.h"

#include <memory>

#include "runtime/base/error.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"

text_output_state text_output;

void text_output_init() {
    std::destroy_at(&text_output);
    std::construct_at(&text_output);
}

void newline() {
    if (error_pending()) {
        return;
    }
    img_struct& s = *screen.write_page;
    s.cursor_y = int16_t(s.cursor_y + 1);
    s.cursor_x = 1;
    // A line end on or below the viewport's last row scrolls the viewport; rows outside it, such
    // as the function-key row at the bottom of the screen, never move.
    if (s.cursor_y > s.bottom_row) {
        scroll_text_viewport(s);
        s.cursor_y = s.bottom_row;
    }
}

namespace {

bool is_control_character(uint8_t c) {
    switch (c) {
        case 7:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 28:
        case 29:
        case 30:
        case 31:
            return true;
        default:
            return false;
    }
}

// The per-string view of the page that printing one byte needs.
struct print_run {
    img_struct* page = nullptr;
    int32_t columns = 0;
    int32_t line_end = 0;
    bool last_byte = false;  // the byte being printed is the string's last
    bool wrapped = false;    // printing the current byte moved the cursor to a new line
};

// Puts one glyph at the cursor and advances. Past the last column the cursor is held there when
// nothing follows in this string and no line end is due, so that a full bottom row does not
// scroll the screen; otherwise the output continues on the next line.
void put_glyph(print_run& run, uint8_t c, bool may_hold) {
    img_struct& s = *run.page;
    printchr(c);
    s.cursor_x = int16_t(s.cursor_x + 1);
    if (s.cursor_x > run.columns) {
        if (may_hold && run.last_byte && !run.line_end) {
            s.cursor_x = int16_t(run.columns);
            s.pending_wrap = 1;
        } else {
            newline();
            run.wrapped = true;
        }
    }
}

void perform_control_character(print_run& run, uint8_t c) {
    img_struct& s = *run.page;
    switch (c) {
        case 7:
            break;  // the beep: the runtime has no sound output
        case 9:
            // Spaces up to the next of columns 9, 17, 25, ...; the last space may be held in the
            // last column like any printed character.
            for (;;) {
                int32_t column_before = s.cursor_x;
                bool final_space = column_before % 8 == 0;
                run.wrapped = false;
                put_glyph(run, 32, final_space);
                if (final_space) {
                    break;
                }
            }
            break;
        case 10:
        case 13:
            newline();
            break;
        case 11:
            s.cursor_x = 1;
            s.cursor_y = s.top_row;
            break;
        case 12:
            sub_cls(0, 0, 0);
            break;
        case 28:
            if (s.cursor_y < s.bottom_row) {
                s.cursor_x = int16_t(s.cursor_x + 1);
                if (s.cursor_x > run.columns) {
                    s.cursor_x = 1;
                    s.cursor_y = int16_t(s.cursor_y + 1);
                }
            } else if (s.cursor_x < run.columns) {
                s.cursor_x = int16_t(s.cursor_x + 1);
            }
            break;
        case 29:
            if (s.cursor_x == 1 && (s.cursor_y == s.top_row || s.cursor_y > s.bottom_row)) {
                break;
            }
            if (s.cursor_x > 1) {
                s.cursor_x = int16_t(s.cursor_x - 1);
            } else {
                s.cursor_x = int16_t(run.columns);
                s.cursor_y = int16_t(s.cursor_y - 1);
            }
            break;
        case 30:
            if (s.top_row < s.cursor_y && s.cursor_y <= s.bottom_row) {
                s.cursor_y = int16_t(s.cursor_y - 1);
            }
            break;
        case 31:
            if (s.top_row <= s.cursor_y && s.cursor_y < s.bottom_row) {
                s.cursor_y = int16_t(s.cursor_y + 1);
            }
            break;
        default:
            break;
    }
}

}  // namespace

void print_text(const uint8_t* bytes, int32_t length, int32_t line_end) {
    if (error_pending()) {
        return;
    }
    img_struct& s = *screen.write_page;
    // A line end held back by the previous output is due now, unless there is nothing to print;
    // a bare line end then takes its place instead of adding a second one.
    if (s.pending_wrap) {
        if (length > 0) {
            s.pending_wrap = 0;
            newline();
        } else if (line_end) {
            s.pending_wrap = 0;
        }
    }
    bool controls_on = !text_output.no_control_characters && !text_output.no_control_characters2;
    print_run run;
    run.page = &s;
    run.columns = text_columns(s);
    run.line_end = line_end;
    for (int32_t i = 0; i < length && !error_pending(); ++i) {
        uint8_t c = bytes[i];
        run.wrapped = false;
        run.last_byte = i == length - 1;
        if (controls_on && is_control_character(c)) {
            perform_control_character(run, c);
        } else {
            put_glyph(run, c, true);
        }
    }
    // A string that filled the line to its last column has already moved down: one line end,
    // not two.
    if (line_end && !run.wrapped) {
        newline();
    }
}

void vxs_print(vxs* text, int32_t line_end) {
    if (error_pending()) {
        return;
    }
    if (text == nullptr) {
        print_text(nullptr, 0, line_end);
        return;
    }
    print_text(text->data, text->length, line_end);
}

void makefit(vxs* text) {
    if (error_pending()) {
        return;
    }
    img_struct& s = *screen.write_page;
    if (s.pending_wrap || s.cursor_x == 1) {
        return;
    }
    int32_t length = text ? text->length : 0;
    if (s.text) {
        if (s.cursor_x + length - 1 > text_columns(s)) {
            newline();
        }
        return;
    }
    if (length > 0 && (s.cursor_x - 1) * font_cell_width(s) + text_width_on(s, length) > s.width) {
        newline();
    }
}

void tab() {
    if (error_pending()) {
        return;
    }
    img_struct& s = *screen.write_page;
    if (s.pending_wrap) {
        newline();
        s.pending_wrap = 0;
        return;
    }
    // Print zones are 14 columns wide; a zone that would start in the last 13 columns is not one,
    // so from there the spaces run to the last column and stop without wrapping.
    static const uint8_t space = 32;
    int32_t columns = text_columns(s);
    print_text(&space, 1, 0);
    while (!error_pending() && s.cursor_x != 1 && s.cursor_x < columns &&
           ((s.cursor_x - 1) % 14 != 0 || s.cursor_x > columns - 13)) {
        print_text(&space, 1, 0);
    }
}
