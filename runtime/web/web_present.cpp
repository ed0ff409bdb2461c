// Frames on the page's canvas. A published frame sets a word in the shared memory and wakes
// whoever waits on it: the page's thread itself, waiting without blocking (Atomics.waitAsync),
// or, where the browser cannot wait so, a presenting thread that asks the page's thread to draw
// (a message to it takes up to a frame interval longer). On the page's thread the newest frame
// is taken and only what changed since the frame the canvas shows (the band) is copied, as the
// canvas's colour order, and put on it. The page scales the canvas by a whole number, without
// smoothing. Nothing is drawn between frames.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <emscripten.h>
#include <emscripten/threading.h>
#include <unistd.h>

#include "runtime/base/shared_byte.h"
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/web/web_internal.h"

wake_signal web_present_wake;

namespace {

// 1 while a published frame waits for the page's thread; the page waits on this word.
std::atomic<uint32_t> frame_waiting{0};
static_assert(sizeof(frame_waiting) == sizeof(uint32_t), "the page waits on a plain word");

// Set while a draw waits on the page's thread, so that a burst of frames asks for one draw.
std::atomic<bool> draw_asked{false};

// The page thread's memory of the canvas.
struct canvas_state {
    int32_t width = 0;
    int32_t height = 0;
    uint64_t order = 0;  // of the frame the canvas shows, 0 before the first
    int32_t full_screen = 0;
    bool end_prompt = false;
    std::vector<uint32_t> rgba;  // the band in the canvas's byte order, kept at its largest
};

canvas_state canvas;

// 0xAARRGGBB to the bytes R, G, B, A.
uint32_t canvas_pixel(uint32_t argb) {
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

}  // namespace

void web_frame_published() {
    if (frame_waiting.exchange(1) == 0) {
        emscripten_futex_wake(&frame_waiting, 1);
    }
    web_present_wake.signal();
}

// The word the page waits on for frames.
extern "C" EMSCRIPTEN_KEEPALIVE uintptr_t korel_web_frame_word() {
    return reinterpret_cast<uintptr_t>(&frame_waiting);
}

// For a browser whose page cannot wait on the word: a thread that waits and asks the page.
extern "C" EMSCRIPTEN_KEEPALIVE void korel_web_present_by_thread() {
    std::thread(web_present_loop).detach();
}

void web_present_loop() {
    for (;;) {
        web_present_wake.wait();
        if (!draw_asked.exchange(true)) {
            // The draw first: it lets the next frame or request ask again before the requests
            // so far are taken.
            MAIN_THREAD_ASYNC_EM_ASM({
                Module._korel_web_draw();
                Module._korel_web_take_requests();
            });
        }
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void korel_web_draw() {
    draw_asked.store(false);
    frame_waiting.store(0);
    // Alt+Enter and the program's full-screen statement: the page's full-screen mode.
    display_requests_state& d = display_requests;
    const int32_t pending = d.full_screen_set.exchange(-1);
    if (pending >= 0) {
        d.full_screen.store(pending);
    }
    if (d.full_screen.load() != canvas.full_screen) {
        canvas.full_screen = d.full_screen.load();
        EM_ASM({ Module.korelFullScreen($0); }, canvas.full_screen);
    }
    const bool end_prompt = frame_private.end_prompt_waiting.load();
    if (end_prompt != canvas.end_prompt) {
        canvas.end_prompt = end_prompt;
        EM_ASM({ Module.korelEndPrompt($0); }, end_prompt ? 1 : 0);
    }

    bool newly_shown = false;
    const int32_t slot = display_frame_take(&newly_shown);
    if (slot < 0 || !newly_shown) {
        return;
    }
    const display_frame_view shown = display_frame_shown(slot);
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = shown.width;
    int32_t height = shown.height;
    if (shown.width == canvas.width && shown.height == canvas.height && canvas.order != 0 &&
        shown.band_since == canvas.order) {
        left = shown.band_left;
        top = shown.band_first;
        width = shown.band_width;
        height = shown.band_height;
    }
    canvas.width = shown.width;
    canvas.height = shown.height;
    canvas.order = shown.order;
    if (width <= 0 || height <= 0) {
        return;  // nothing changed on the canvas
    }
    const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (canvas.rgba.size() < needed) {
        canvas.rgba.resize(needed);
    }
    uint32_t* to = canvas.rgba.data();
    for (int32_t y = top; y < top + height; ++y) {
        const uint32_t* from = shown.pixels + static_cast<size_t>(y) * shown.width + left;
        for (int32_t x = 0; x < width; ++x) {
            *to++ = canvas_pixel(from[x]);
        }
    }
    EM_ASM({ Module.korelPut($0, $1, $2, $3, $4, $5, $6); }, canvas.rgba.data(), shown.width,
           shown.height, left, top, width, height);
}

// The page left its full-screen mode on its own (the user pressed Escape): the setting follows.
extern "C" EMSCRIPTEN_KEEPALIVE void korel_web_left_full_screen() {
    display_requests.full_screen.store(0);
    canvas.full_screen = 0;
}

// Whether the page shows what the program last published and the program waits for a key with
// none typed ahead: the state in which whoever types may look at the page.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t korel_web_settled() {
    return shared_byte(memory.cmem[keybuf_head_address]).load() ==
                       shared_byte(memory.cmem[keybuf_tail_address]).load() &&
                   frame.program_waiting_for_key.load() &&
                   display_frame_last_converted() > web_converted_at_key.load() &&
                   canvas.order == display_frame_last_published()
               ? 1
               : 0;
}

// Where the emulated memory lies in the module's memory, for whoever reads the page's state
// (the BIOS data area: the keyboard buffer, the shift states).
extern "C" EMSCRIPTEN_KEEPALIVE uintptr_t korel_web_memory() {
    return reinterpret_cast<uintptr_t>(memory.cmem);
}

// Draws the page anew from the program's page (after the canvas was cleared, or to be sure the
// canvas shows the page as it is now): the converter builds a whole frame at its next look.
// Returns the order of the last frame published before, which the new one will pass.
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t korel_web_redraw() {
    const auto before = static_cast<uint32_t>(display_frame_last_published());
    display_requests.force_display_update.store(1);
    main_loop_wake.signal();
    return before;
}

// The order of the frame the canvas shows (0 before the first).
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t korel_web_shown_order() {
    return static_cast<uint32_t>(canvas.order);
}

// The top of the program's heap in the module's memory (what of the reservation is in use).
extern "C" EMSCRIPTEN_KEEPALIVE uintptr_t korel_web_heap_top() {
    return reinterpret_cast<uintptr_t>(sbrk(0));
}
