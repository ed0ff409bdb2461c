// INPUT: one line typed in place on the output page, split into fields and checked after every
// keystroke; the off-screen redraw that takes a character back; the block cursor of a graphics
// page; the end of the input with everything it changed put back.
#include "runtime/input/line_input.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "runtime/base/error.h"
#include "runtime/input/input.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"

line_input_state line_input;

namespace {

constexpr auto console_poll_interval = std::chrono::milliseconds(10);
constexpr auto display_wait_interval = std::chrono::milliseconds(1);

// The cell a graphics page's block cursor has inverted, remembered so that taking the cursor
// away inverts exactly the same pixels.
struct graphics_cursor {
    bool shown = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Everything one INPUT works with. The typed text is kept whole; the fields are cut from it
// anew after every keystroke, so that taking a character back needs no bookkeeping.
struct input_session {
    int32_t n = 0;
    const uint32_t* types = nullptr;  // entries 1..n
    void* const* targets = nullptr;   // entries 1..n

    img_struct* page = nullptr;  // the output page the line is typed on
    int32_t page_handle = 0;
    int32_t before_copy = 0;  // the page as it was before the input
    int32_t work_copy = 0;    // where the line is redrawn before it is shown
    int16_t start_x = 0;
    int16_t start_y = 0;
    uint8_t start_wrap = 0;
    uint8_t saved_cursor_show = 0;
    int32_t saved_autodisplay = 0;
    int32_t saved_source = 0;
    uint32_t temp_mark = 0;

    bool ordinary_commas = false;  // commas and quotation marks are plain characters
    std::string text;              // typed so far
    std::string accepted;          // the last text that passed the check
    std::vector<std::string> vxs_input_arguements;  // field texts, entries 1..n
    vxs* key = nullptr;                             // one byte, for echo and redraw
    int32_t tab_spaces = 0;                         // spaces still to be typed for a Tab
    graphics_cursor cursor;
};

bool known_type(uint32_t type) {
    const uint32_t size = type & input_type_size_mask;
    if (type & input_type_string) {
        return true;
    }
    if (type & input_type_float) {
        return size == 32 || size == 64 || size == 256;
    }
    return size == 8 || size == 16 || size == 32 || size == 64;
}

void print_byte(input_session& s, uint8_t c) {
    s.key->data[0] = c;
    s.key->length = 1;
    vxs_print(s.key, 0);
}

// Cuts the typed text into fields and checks the last one reached against its target.
bool split_and_check(input_session& s) {
    int32_t field = 1;
    s.vxs_input_arguements[1].clear();
    bool at_field_start = true;
    bool quoted = false;
    bool quote_closed = false;
    for (const char ch : s.text) {
        const auto c = static_cast<uint8_t>(ch);
        if (!s.ordinary_commas && c == ',' && !quoted) {
            if (field == s.n) {
                return false;  // one field more than there are targets
            }
            ++field;
            s.vxs_input_arguements[field].clear();
            at_field_start = true;
            quote_closed = false;
            continue;
        }
        if (!s.ordinary_commas && c == '"' && (at_field_start || quoted)) {
            // The marks around a quoted field are not part of its text.
            quoted = at_field_start;
            quote_closed = !quoted;
            at_field_start = false;
            continue;
        }
        if (quote_closed) {
            return false;  // only a comma may follow a closed quotation
        }
        s.vxs_input_arguements[field].push_back(ch);
        at_field_start = false;
    }
    const std::string& f = s.vxs_input_arguements[field];
    return input_check_field(s.types[field], s.targets[field],
                             reinterpret_cast<const uint8_t*>(f.data()),
                             static_cast<int32_t>(f.size()));
}

// Shortens the text by its last character. The line is redrawn on the work copy, from the page
// as it was before the input, and then shown in one copy, so the display never catches it half
// drawn.
void take_back(input_session& s) {
    if (s.text.empty()) {
        return;
    }
    s.text.pop_back();
    sub_pcopy(s.before_copy, s.work_copy);
    sub__dest(s.work_copy);
    img_struct* work = screen.write_page;
    work->cursor_x = s.start_x;
    work->cursor_y = s.start_y;
    work->pending_wrap = s.start_wrap;
    for (const char c : s.text) {
        print_byte(s, static_cast<uint8_t>(c));
    }
    sub__dest(s.page_handle);
    sub_pcopy(s.work_copy, s.page_handle);
    s.page->cursor_x = work->cursor_x;
    s.page->cursor_y = work->cursor_y;
    // A line that ends in the last column holds a line end for the next character; without it
    // that character would overwrite the last one shown.
    s.page->pending_wrap = work->pending_wrap;
}

void invert_cell(img_struct* p, const graphics_cursor& c) {
    const uint8_t saved_no_blend = p->no_blend;
    p->no_blend = 1;
    for (int32_t y = std::max(c.y, 0); y < std::min(c.y + c.height, int32_t(p->height)); ++y) {
        for (int32_t x = std::max(c.x, 0); x < std::min(c.x + c.width, int32_t(p->width)); ++x) {
            const size_t at = size_t(y) * p->width + size_t(x);
            if (p->bytes_per_pixel == 4) {
                reinterpret_cast<uint32_t*>(p->data)[at] ^= p->color;
            } else {
                p->data[at] ^= static_cast<uint8_t>(p->color & p->pixel_mask);
            }
        }
    }
    p->no_blend = saved_no_blend;
}

// With a loaded font or on a 256-colour or 32-bit page a graphics page's cursor is one pixel
// wide and blinks by the clock: shown while bit 9 of the millisecond count is clear.
bool thin_graphics_cursor(const img_struct* p) {
    return !p->text && (p->font >= 32 || p->bits_per_pixel >= 8);
}

// The time until a thin cursor's next turn, so that the key wait wakes for it and for nothing
// else.
std::chrono::milliseconds until_cursor_turn() {
    return std::chrono::milliseconds(512 - (GetTicks() & 511));
}

// A graphics page has no cursor of its own: the input inverts the cell at the cursor.
// True when the cursor was drawn or taken away.
bool update_graphics_cursor(input_session& s) {
    img_struct* p = s.page;
    if (p->text) {
        return false;
    }
    const uint32_t font = p->font;
    const bool thin = thin_graphics_cursor(p);
    const bool wanted = !thin || (GetTicks() & 512) == 0;
    if (wanted == s.cursor.shown) {
        return false;
    }
    if (wanted) {
        const int32_t font_width = font < font_table_size ? screen.fontwidth[font] : 0;
        const int32_t font_height = font < font_table_size ? screen.fontheight[font] : 0;
        const int32_t cell_width = font_width == 0 ? 1 : font_width;
        s.cursor.x = (p->cursor_x - 1) * cell_width;
        s.cursor.y = (p->cursor_y - 1) * font_height;
        s.cursor.width = (thin || font_width == 0) ? 1 : font_width;
        s.cursor.height = font_height;
    }
    invert_cell(p, s.cursor);
    s.cursor.shown = wanted;
    return true;
}

void remove_graphics_cursor(input_session& s) {
    if (s.cursor.shown) {
        invert_cell(s.page, s.cursor);
        s.cursor.shown = false;
    }
}

// The host console's surface reads standard input; a line feed, and the end of the input,
// end the line.
bool console_key(uint8_t& key) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0) {
        return false;
    }
    uint8_t c = 0;
    key = (read(STDIN_FILENO, &c, 1) != 1 || c == 10) ? 13 : c;
    return true;
}

// Waits for a one-byte key. False when the program is being stopped.
bool wait_for_key(input_session& s, uint8_t& key) {
    key_wait_mark waiting;
    for (;;) {
        if (update_graphics_cursor(s) && waiting.begun()) {
            waiting.begin();  // the cursor's blink is shown as it is drawn
        }
        bool got = false;
        if (s.tab_spaces > 0) {
            --s.tab_spaces;
            key = ' ';
            got = true;
        } else {
            if (s.page->console) {
                std::this_thread::sleep_for(console_poll_interval);
                got = console_key(key);
            } else {
                // The line as typed so far is shown before the wait, not at the next beat.
                if (!waiting.begun()) {
                    waiting.begin();
                }
                // Extended keys (two bytes) mean nothing to a line of text. Until a key or the
                // stop, or a thin cursor's turn: nothing else wakes the thread.
                const bool waiting_key =
                    thin_graphics_cursor(s.page) ? key_wait(until_cursor_turn()) : key_wait();
                // The wait ends before the key leaves the buffer: while the program is marked
                // as waiting, every key taken has been dealt with.
                waiting.end();
                if (waiting_key) {
                    const vxs* k = vxs_inkey();
                    if (k->length == 1) {
                        key = k->data[0];
                        got = true;
                    }
                }
            }
            vxs_release_temps(s.temp_mark, 0);
        }
        if (frame.stop_program.load() != 0) {
            return false;
        }
        if (got) {
            break;
        }
    }
    remove_graphics_cursor(s);
    return true;
}

void finish(input_session& s, int32_t newline) {
    s.vxs_input_arguements.clear();
    if (newline == 1 && !s.page->console) {
        vxs_print(nothingstring, 1);
    }
    vxs_free(s.key);
    s.key = nullptr;
    s.page->cursor_show = s.saved_cursor_show;
    sub__freeimage(s.before_copy, 1);
    sub__freeimage(s.work_copy, 1);
    if (s.saved_autodisplay == 0) {
        // One last frame shows the finished line, then the display is the program's again. A
        // stop needs the program thread at its end, so it does not wait for that frame.
        frame.autodisplay.store(-1);
        while (frame.autodisplay.load() != 0 && frame.stop_program.load() == 0) {
            std::this_thread::sleep_for(display_wait_interval);
        }
    }
    sub__source(s.saved_source);
}

}  // namespace

void vxs_input(int32_t n, int32_t newline) {
    if (error_pending()) {
        return;
    }
    const std::vector<uint32_t>& types = line_input.vxs_input_variabletypes;
    const std::vector<void*>& targets = line_input.vxs_input_variableoffsets;
    if (n < 1 || size_t(n) >= types.size() || size_t(n) >= targets.size()) {
        error(illegal_function_call);
        return;
    }
    for (int32_t i = 1; i <= n; ++i) {
        if (targets[size_t(i)] == nullptr || !known_type(types[size_t(i)])) {
            error(illegal_function_call);
            return;
        }
    }

    input_session s;
    s.n = n;
    s.types = types.data();
    s.targets = targets.data();
    s.saved_autodisplay = frame.autodisplay.exchange(1);
    s.saved_source = func__source();
    sub__source(func__dest());
    s.page_handle = func__dest();
    s.page = screen.write_page;
    // A copy is the handle of a surface slot (-2 or below); -1 means it could not be made.
    s.before_copy = func__copyimage(s.page_handle, 0, 0);
    if (s.before_copy >= -1) {
        error(out_of_memory_input_before_copy);
        return;
    }
    s.work_copy = func__copyimage(s.page_handle, 0, 0);
    if (s.work_copy >= -1) {
        error(out_of_memory_input_work_copy);
        return;
    }
    s.start_x = s.page->cursor_x;
    s.start_y = s.page->cursor_y;
    s.start_wrap = s.page->pending_wrap;
    s.temp_mark = strings.vxs_tmp_list_nexti;
    s.ordinary_commas = (types[1] & input_type_string) && (types[1] & input_type_whole_line);
    s.saved_cursor_show = s.page->cursor_show;
    s.page->cursor_show = 1;
    s.key = vxs_new(1, 0);
    s.vxs_input_arguements.assign(size_t(n) + 1, std::string());
    for (int32_t i = 1; i <= n; ++i) {
        input_clear_target(types[size_t(i)], targets[size_t(i)]);
    }

    for (;;) {
        if (!split_and_check(s)) {
            take_back(s);
            continue;
        }
        s.accepted = s.text;
        bool text_changed = false;
        while (!text_changed) {
            uint8_t key = 0;
            if (!wait_for_key(s, key)) {
                return;  // the program ends; nothing is put back
            }
            switch (key) {
                case 7:
                    print_byte(s, key);  // the bell
                    break;
                case 10:
                case 11:
                case 12:
                case 28:
                case 29:
                case 30:
                case 31:
                    break;
                case 9:
                    s.tab_spaces = 8 - int32_t(s.accepted.size() % 8);
                    break;
                case 13:
                    finish(s, newline);
                    return;
                case 8:
                    take_back(s);
                    text_changed = true;
                    break;
                default:
                    s.text.push_back(static_cast<char>(key));
                    if (!s.page->console) {
                        print_byte(s, key);
                    }
                    text_changed = true;
                    break;
            }
        }
    }
}
