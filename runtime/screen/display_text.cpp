// The converter's text pages: cells through the built-in fonts with 16 colours, blinking and the
// text cursor, rebuilt cell by cell from the newest frame.
#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/base/error.h"
#include "runtime/screen/display.h"
#include "runtime/screen/screen.h"

namespace {

// Fonts 9, 15 and 17 show every source pixel twice.
bool doubled_width(uint32_t font) {
    return font == 9 || font == 15 || font == 17;
}

struct cell_geometry {
    int32_t width = 8;
    int32_t height = 16;
    int32_t frame_width = 0;  // pixels per frame row
};

void draw_cell(uint32_t* frame_pixels, const cell_geometry& g, uint32_t font, int32_t column,
               int32_t row, uint8_t code, uint8_t attribute, bool blink_enable, bool blink_hidden,
               cursor_row_span cursor) {
    const uint32_t* pal = presentation.paldata;
    const uint32_t foreground_index = attribute & 15u;
    uint32_t background_index = blink_enable ? (attribute >> 4) & 7u : attribute >> 4;
    const uint32_t background = pal[background_index];
    // A blinking character in its hidden phase is drawn in its background colour.
    const uint32_t foreground = blink_enable && (attribute & 0x80) != 0 && blink_hidden
                                    ? background
                                    : pal[foreground_index];
    const uint8_t* glyph = font_glyph(font, code);
    const bool doubled = doubled_width(font);
    uint32_t* out = frame_pixels + static_cast<size_t>(row) * g.height * g.frame_width +
                    static_cast<size_t>(column) * g.width;
    for (int32_t y = 0; y < g.height; ++y, out += g.frame_width) {
        const uint8_t* source = glyph + y * 8;
#if defined(__SSE2__)
        if (!doubled) {
            // The eight pixels of a glyph row at once: a mask of the background pixels, widened
            // from bytes to 32 bits, chooses between the two colours.
            const __m128i row_bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source));
            const __m128i unset = _mm_cmpeq_epi8(row_bytes, _mm_setzero_si128());
            const __m128i unset16 = _mm_unpacklo_epi8(unset, unset);
            const __m128i left = _mm_unpacklo_epi16(unset16, unset16);
            const __m128i right = _mm_unpackhi_epi16(unset16, unset16);
            const __m128i fg = _mm_set1_epi32(static_cast<int32_t>(foreground));
            const __m128i bg = _mm_set1_epi32(static_cast<int32_t>(background));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                             _mm_or_si128(_mm_and_si128(left, bg), _mm_andnot_si128(left, fg)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4),
                             _mm_or_si128(_mm_and_si128(right, bg), _mm_andnot_si128(right, fg)));
            continue;
        }
#endif
        if (doubled) {
            for (int32_t x = 0; x < 8; ++x) {
                const uint32_t c = source[x] != 0 ? foreground : background;
                out[x * 2] = c;
                out[x * 2 + 1] = c;
            }
        } else {
            for (int32_t x = 0; x < 8; ++x) {
                out[x] = source[x] != 0 ? foreground : background;
            }
        }
    }
    if (cursor.count > 0) {
        // The cursor takes the cell's own foreground colour, blinking or not.
        const uint32_t colour = pal[foreground_index];
        uint32_t* line = frame_pixels +
                         (static_cast<size_t>(row) * g.height + cursor.first) * g.frame_width +
                         static_cast<size_t>(column) * g.width;
        for (int32_t y = 0; y < cursor.count; ++y, line += g.frame_width) {
            std::fill(line, line + g.width, colour);
        }
    }
}

}  // namespace

cursor_row_span text_cursor_rows(int32_t start, int32_t stop, int32_t cell_height) {
    const int32_t h = cell_height;
    // Rows "at the bottom" end one row early in a 16-row cell, where the last row stays blank.
    const int32_t bottom = h == 16 ? 14 : h - 1;
    int32_t first = 0;
    int32_t last = -1;
    const int32_t s = start;
    const int32_t e = stop;
    if (e == 0) {
        if (s == 0) {
            last = 0;
        }
    } else if (e < s) {
        first = e;
        last = h - 1;
    } else if (s == e) {
        first = s <= 3 ? s : bottom;
        last = first;
    } else if (s <= 1) {
        first = s;
        last = e <= 3 ? e : h - 1;
    } else if (s == 2) {
        if (e == 3) {
            first = 2;
            last = 3;
        } else if (e == 4) {
            first = bottom - 2;
            last = bottom;
        } else {
            first = 2;
            last = h - 1;
        }
    } else if (e - s == 1) {
        first = bottom - 1;
        last = bottom;
    } else if (e - s == 2) {
        first = bottom - 2;
        last = bottom;
    } else {
        first = h - h / 2;
        last = h - 1;
    }
    first = std::max(first, 0);
    last = std::min(last, h - 1);
    if (first >= h || last < first) {
        return {};
    }
    return {first, last - first + 1};
}

bool display_text_page(const img_struct& page, int32_t slot) {
    presentation_state& p = presentation;
    const int32_t columns = page.width;
    const int32_t rows = page.height;
    const int64_t cell_bytes = static_cast<int64_t>(columns) * rows * 2;

    bool valid = screen.screen_last_valid.load() != 0;
    if (p.screen_last_size != cell_bytes) {
        p.screen_last.resize(static_cast<size_t>(cell_bytes));
        p.screen_now.resize(static_cast<size_t>(cell_bytes));
        p.screen_last_size = cell_bytes;
        valid = false;
    }
    // The program goes on writing the page while it is converted: the cells are read once, and
    // the band, the pixels and the memory of this conversion all come from that one reading. A
    // band worked out from an earlier state of the page than the pixels were drawn from would
    // leave cells that changed in between drawn in the frame but never in the window.
    std::memcpy(p.screen_now.data(), page.data, static_cast<size_t>(cell_bytes));
    const uint8_t* cells = p.screen_now.data();
    const bool blink_enable = p.H3C0_blink_enable.load() != 0;
    if (p.previous_blink_enable != (blink_enable ? 1 : 0)) {
        valid = false;
    }
    if (!valid) {
        std::memcpy(p.paldata, page.palette, sizeof(p.paldata));
    } else if (std::memcmp(p.paldata, page.palette, sizeof(p.paldata)) != 0) {
        std::memcpy(p.paldata, page.palette, sizeof(p.paldata));
        valid = false;
    }

    const int32_t phase = (display_requests.frame.load() & 8u) != 0 ? 1 : 0;
    int32_t cursor_x = page.cursor_x - 1;
    int32_t cursor_y = page.cursor_y - 1;
    if (page.pending_wrap == 2 && cursor_y < rows - 1) {
        cursor_x = 0;
        cursor_y += 1;
    }
    const bool cursor_moved = cursor_x != p.previous_cursor_x || cursor_y != p.previous_cursor_y;
    const bool phase_changed = phase != p.previous_blink_phase;
    const bool cursor_phase_changed = phase != p.previous_cursor_phase;
    if (valid && !phase_changed && !cursor_phase_changed && !cursor_moved &&
        std::memcmp(cells, p.screen_last.data(), static_cast<size_t>(cell_bytes)) == 0) {
        return false;
    }

    // The cells in which this frame will differ from the last one published, when that is the
    // text frame built last, as the rectangle around them: changed cells, blinking cells when
    // the phase changed, and the old and the new cursor cell (whose look may change with the
    // phase, its visibility or its shape).
    const size_t row_bytes = static_cast<size_t>(columns) * 2;
    const bool band_known = valid && p.last_text_order != 0 && p.last_text_font == page.font &&
                            p.last_published_order.load() == p.last_text_order;
    int32_t band_top = rows;
    int32_t band_bottom = -1;
    int32_t band_left = columns;
    int32_t band_right = -1;
    const auto band_takes = [&](int32_t row, int32_t column) {
        column = std::clamp(column, 0, columns - 1);
        band_top = std::min(band_top, row);
        band_bottom = std::max(band_bottom, row);
        band_left = std::min(band_left, column);
        band_right = std::max(band_right, column);
    };
    if (band_known) {
        for (int32_t row = 0; row < rows; ++row) {
            const uint8_t* now = cells + row * row_bytes;
            const uint8_t* before = p.screen_last.data() + row * row_bytes;
            if (row == cursor_y) {
                band_takes(row, cursor_x);
            }
            if (row == p.previous_cursor_y) {
                band_takes(row, p.previous_cursor_x);
            }
            if (!phase_changed && std::memcmp(now, before, row_bytes) == 0) {
                continue;
            }
            for (int32_t column = 0; column < columns; ++column) {
                const size_t at = static_cast<size_t>(column) * 2;
                if (now[at] != before[at] || now[at + 1] != before[at + 1] ||
                    (phase_changed && (now[at + 1] & 0x80) != 0)) {
                    band_takes(row, column);
                }
            }
        }
    }

    if (!valid) {
        ++p.text_epoch;
    }
    // The slot is brought up to date from what it showed itself, so only the cells that differ
    // from its own are drawn and no whole frame is copied.
    frame_slot& out = p.display_frame[slot];
    frame_slot_size(out, p.x_monitor, p.y_monitor);
    if (out.text_cells.size() != static_cast<size_t>(cell_bytes)) {
        out.text_cells.resize(static_cast<size_t>(cell_bytes));
        out.text_epoch = 0;
    }
    bool slot_valid = out.text_epoch == p.text_epoch;
    if (valid && !slot_valid) {
        // A slot not drawn since the last full redraw starts as a copy of the newest frame.
        const int32_t previous = display_frame_newest_finished(slot);
        const frame_slot* from = previous >= 0 ? &p.display_frame[previous] : nullptr;
        if (from == nullptr) {
            gui_alert("Text Screen Update: Failed to locate previous frame's data for comparison",
                      "Alert", "ok");
        } else if (from->text_epoch == p.text_epoch && from->width == out.width &&
                   from->height == out.height && from->text_cells.size() == out.text_cells.size()) {
            std::memcpy(out.pixels.data(), from->pixels.data(),
                        static_cast<size_t>(out.width) * out.height * sizeof(uint32_t));
            std::memcpy(out.text_cells.data(), from->text_cells.data(), out.text_cells.size());
            out.text_cursor_x = from->text_cursor_x;
            out.text_cursor_y = from->text_cursor_y;
            out.text_cursor_phase = from->text_cursor_phase;
            out.text_blink_phase = from->text_blink_phase;
            slot_valid = true;
        }
    }
    const bool slot_cursor_moved = cursor_x != out.text_cursor_x || cursor_y != out.text_cursor_y;
    const bool slot_phase_changed = phase != out.text_blink_phase;
    const bool slot_cursor_phase_changed = phase != out.text_cursor_phase;

    const uint32_t font = page.font;
    cell_geometry g;
    g.width = screen.fontwidth[font];
    g.height = screen.fontheight[font];
    g.frame_width = p.x_monitor;
    const cursor_row_span cursor_rows =
        text_cursor_rows(page.cursor_firstvalue, page.cursor_lastvalue, g.height);
    const bool cursor_on = page.cursor_show != 0 && phase == 1;
    uint8_t* shown = out.text_cells.data();
    for (int32_t row = 0; row < rows; ++row) {
        // A row whose cells are as the slot shows them, without a cursor to move or a blink
        // phase to follow, is passed with one comparison.
        if (slot_valid && !slot_phase_changed && row != cursor_y && row != out.text_cursor_y &&
            std::memcmp(cells + row * row_bytes, shown + row * row_bytes, row_bytes) == 0) {
            continue;
        }
        for (int32_t column = 0; column < columns; ++column) {
            const size_t at = (static_cast<size_t>(row) * columns + column) * 2;
            const uint8_t code = cells[at];
            const uint8_t attribute = cells[at + 1];
            const bool is_cursor = column == cursor_x && row == cursor_y;
            const bool was_cursor = column == out.text_cursor_x && row == out.text_cursor_y;
            const bool redraw = !slot_valid || code != shown[at] || attribute != shown[at + 1] ||
                                ((attribute & 0x80) != 0 && slot_phase_changed) ||
                                (is_cursor && (slot_cursor_phase_changed || slot_cursor_moved)) ||
                                (was_cursor && slot_cursor_moved);
            if (!redraw) {
                continue;
            }
            draw_cell(out.pixels.data(), g, font, column, row, code, attribute, blink_enable,
                      phase == 1, is_cursor && cursor_on ? cursor_rows : cursor_row_span{});
            shown[at] = code;
            shown[at + 1] = attribute;
        }
    }
    out.text_cursor_x = cursor_x;
    out.text_cursor_y = cursor_y;
    out.text_cursor_phase = phase;
    out.text_blink_phase = phase;
    out.text_epoch = p.text_epoch;
    const bool band = band_bottom >= band_top;
    out.band_since = band ? p.last_text_order : 0;
    out.band_first = band ? band_top * g.height : 0;
    out.band_height = band ? (band_bottom - band_top + 1) * g.height : 0;
    out.band_left = band ? band_left * g.width : 0;
    out.band_width = band ? (band_right - band_left + 1) * g.width : 0;
    p.last_text_order = out.order.load();
    p.last_text_font = font;
    std::swap(p.screen_last, p.screen_now);
    p.previous_cursor_x = cursor_x;
    p.previous_cursor_y = cursor_y;
    p.previous_cursor_phase = phase;
    p.previous_blink_phase = phase;
    p.previous_blink_enable = blink_enable ? 1 : 0;
    return true;
}
