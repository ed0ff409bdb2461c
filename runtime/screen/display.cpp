// The converter `display`: turns the visible page into a 32-bit frame for the presenter, on the
// main-loop thread every second pass (or when the program asks for one frame).
#include "runtime/screen/display.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "runtime/base/error.h"
#include "runtime/base/host.h"
#include "runtime/screen/screen.h"

namespace {

// Mode 10 shows four attributes whose palette entries 4..7 pick a pair of colours from this
// table: the first row in one half of a blink cycle, the second in the other.
constexpr uint32_t mode10_blink_table[2][9] = {
    {0xFF000000, 0xFF000000, 0xFF000000, 0xFFAAAAAA, 0xFFAAAAAA, 0xFFAAAAAA, 0xFFFFFFFF, 0xFFFFFFFF,
     0xFFFFFFFF},
    {0xFF000000, 0xFFAAAAAA, 0xFFFFFFFF, 0xFF000000, 0xFFAAAAAA, 0xFFFFFFFF, 0xFF000000, 0xFFAAAAAA,
     0xFFFFFFFF},
};

#if defined(__x86_64__)
// The page bytes of a screen of up to 16 colours through the palette, 16 pixels at a time: each
// byte of the palette's colours is a 16-entry table that one shuffle looks up for 16 pixels.
// Returns false, with `to` partly written, when a byte of 16 or more turns up; the shuffle sees
// only the low four bits, so such a page goes through the plain lookup instead.
__attribute__((target("ssse3"))) bool lookup_16_colours(const uint8_t* from, uint32_t* to,
                                                        int64_t count, const uint32_t* pal) {
    alignas(16) uint8_t planes[4][16] = {};
    for (int32_t c = 0; c < 16; ++c) {
        for (int32_t k = 0; k < 4; ++k) {
            planes[k][c] = static_cast<uint8_t>(pal[c] >> (8 * k));
        }
    }
    const __m128i p0 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[0]));
    const __m128i p1 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[1]));
    const __m128i p2 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[2]));
    const __m128i p3 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[3]));
    __m128i seen = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        seen = _mm_or_si128(seen, index);
        const __m128i b0 = _mm_shuffle_epi8(p0, index);
        const __m128i b1 = _mm_shuffle_epi8(p1, index);
        const __m128i b2 = _mm_shuffle_epi8(p2, index);
        const __m128i b3 = _mm_shuffle_epi8(p3, index);
        const __m128i low01 = _mm_unpacklo_epi8(b0, b1);
        const __m128i high01 = _mm_unpackhi_epi8(b0, b1);
        const __m128i low23 = _mm_unpacklo_epi8(b2, b3);
        const __m128i high23 = _mm_unpackhi_epi8(b2, b3);
        __m128i* out = reinterpret_cast<__m128i*>(to + i);
        _mm_storeu_si128(out + 0, _mm_unpacklo_epi16(low01, low23));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low01, low23));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high01, high23));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high01, high23));
    }
    alignas(16) uint8_t seen_bytes[16] = {};
    _mm_store_si128(reinterpret_cast<__m128i*>(seen_bytes), seen);
    uint8_t high = 0;
    for (const uint8_t b : seen_bytes) {
        high |= b;
    }
    for (; i < count; ++i) {
        high |= from[i];
        to[i] = pal[from[i] & 15];
    }
    return (high & 0xF0) == 0;
}

bool has_ssse3() {
    static const bool present = __builtin_cpu_supports("ssse3") != 0;
    return present;
}
#endif

// A rebuild of the screen asked the converter to keep off the pages: say it may go ahead.
void answer_lock_request() {
    if (screen.lock_display.load() == 1) {
        screen.lock_display.store(2);
        std::this_thread::yield();
    }
}

void apply_mode10_blink(img_struct& page) {
    const int32_t row = (GetTicks() & 512) != 0 ? 1 : 0;
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t column = page.palette[4 + i];
        page.palette[i] = mode10_blink_table[row][column < 9 ? column : 0];
    }
}

// A page of one byte per pixel through its palette, or a 32-bit page as it is. Returns true
// when a new frame was built.
bool display_pixel_page(img_struct& page, int32_t slot) {
    presentation_state& p = presentation;
    const bool truecolour = page.bytes_per_pixel == 4;
    const int64_t count = static_cast<int64_t>(page.width) * page.height;
    const int64_t bytes = count * page.bytes_per_pixel;
    const int32_t colours = truecolour ? 0 : 1 << std::min<int32_t>(page.bits_per_pixel, 8);
    const size_t palette_bytes = static_cast<size_t>(colours) * sizeof(uint32_t);

    if (page.mode == 10 && page.palette != nullptr) {
        apply_mode10_blink(page);
    }
    if (display_requests.force_display_update.load() == 0 && screen.screen_last_valid.load() != 0 &&
        p.pixeldatasize == bytes &&
        (truecolour || std::memcmp(p.paldata, page.palette, palette_bytes) == 0) &&
        std::memcmp(p.pixeldata.data(), page.data, static_cast<size_t>(bytes)) == 0) {
        return false;
    }

    if (p.pixeldatasize != bytes) {
        p.pixeldata.resize(static_cast<size_t>(bytes));
        p.pixeldatasize = bytes;
    }
    frame_slot& out = p.display_frame[slot];
    frame_slot_size(out, p.x_monitor, p.y_monitor);
    out.text_epoch = 0;
    out.band_since = 0;
    uint8_t* kept = p.pixeldata.data();
    const uint8_t* source = page.data;
    uint32_t* target = out.pixels.data();
    // The program may be drawing on the page meanwhile: the frame is made from the bytes kept for
    // the next comparison, so that it shows exactly what that comparison takes it to show.
    if (truecolour) {
        std::memcpy(kept, source, static_cast<size_t>(bytes));
        std::memcpy(target, kept, static_cast<size_t>(bytes));
        return true;
    }
    std::memcpy(p.paldata, page.palette, palette_bytes);
    // Keep the bytes for the next comparison, then look each up in the palette. The four
    // buffers never overlap; saying so lets the lookup run without reloading after each store.
    std::memcpy(kept, source, static_cast<size_t>(count));
#if defined(__x86_64__)
    if (colours <= 16 && has_ssse3() && lookup_16_colours(kept, target, count, p.paldata)) {
        return true;
    }
#endif
    const uint32_t* __restrict pal = p.paldata;
    const uint8_t* __restrict from = kept;
    uint32_t* __restrict to = target;
    for (int64_t i = 0; i < count; ++i) {
        to[i] = pal[from[i]];
    }
    return true;
}

void convert(img_struct& page) {
    presentation_state& p = presentation;
    const int32_t slot = display_frame_claim();
    if (slot < 0) {
        gui_alert("Software frame buffer: Failed to find available frame", "Alert", "ok");
        return;
    }

    bool built = false;
    if (page.text) {
        const int32_t cell_width = page.font < font_table_size ? screen.fontwidth[page.font] : 0;
        const int32_t cell_height = page.font < font_table_size ? screen.fontheight[page.font] : 0;
        // Only the built-in fixed-pitch fonts draw text cells.
        if (cell_width > 0 && cell_height > 0 && page.palette != nullptr) {
            p.x_monitor = page.width * cell_width;
            p.y_monitor = page.height * cell_height;
            built = display_text_page(page, slot);
        }
    } else if ((page.bytes_per_pixel == 1 && page.palette != nullptr) ||
               page.bytes_per_pixel == 4) {
        p.x_monitor = page.width;
        p.y_monitor = page.height;
        built = display_pixel_page(page, slot);
    }

    if (built) {
        display_requests.force_display_update.store(0);
        screen.screen_last_valid.store(1);
        display_frame_publish(slot);
        host_in_use().frame_published();  // the window thread presents it
    } else {
        display_frame_discard(slot);
    }
}

}  // namespace

bool display_follows_the_clock() {
    // The page is looked at as the converter looks at it, so that a screen rebuild never frees
    // it meanwhile.
    screen.display_converter_running.store(1);
    answer_lock_request();
    const bool follows = screen.lock_display.load() == 0 && screen.display_page != nullptr &&
                         screen.display_page->mode == 10;
    answer_lock_request();
    screen.display_converter_running.store(0);
    return follows;
}

bool display_blink_shows() {
    screen.display_converter_running.store(1);
    answer_lock_request();
    // A page being rebuilt is taken to blink: the main loop then keeps the beats that turn the
    // phase.
    bool shows = true;
    const img_struct* page = screen.display_page;
    if (screen.lock_display.load() == 0 && page != nullptr && page->data != nullptr) {
        shows = page->text && page->cursor_show != 0;
        if (page->text && !shows && presentation.H3C0_blink_enable.load() != 0) {
            const int64_t cells = static_cast<int64_t>(page->width) * page->height;
            for (int64_t i = 0; i < cells && !shows; ++i) {
                shows = (page->data[i * 2 + 1] & 0x80) != 0;
            }
        }
    }
    answer_lock_request();
    screen.display_converter_running.store(0);
    return shows;
}

void display() {
    // While this is set a screen rebuild waits for the answer below before it frees any page.
    screen.display_converter_running.store(1);
    answer_lock_request();
    if (presentation.screen_hide.load() == 0 && screen.lock_display.load() == 0 &&
        screen.display_page != nullptr && screen.display_page->data != nullptr) {
        convert(*screen.display_page);
    }
    answer_lock_request();
    screen.display_converter_running.store(0);
    if (frame.autodisplay.load() == -1) {
        frame.autodisplay.store(0);
    }
}
