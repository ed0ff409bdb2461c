// The page's key events into the key sink. The page reads each browser key event as the window
// library would report the same key (a character with the modifiers held, or a special key's
// number), so the key table gives the same results as with a window; it also tells the lock
// states the event carried, and the loss and return of the focus.
#include <atomic>
#include <cstdint>
#include <mutex>

#include <emscripten.h>

#include "runtime/base/shared_byte.h"
#include "runtime/input/input.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/web/web_internal.h"

namespace {

// What kind of key the page hands over.
constexpr int32_t page_key_character = 0;
constexpr int32_t page_key_special = 1;
constexpr int32_t page_key_pause = 2;  // Pause, or Break with Ctrl held
constexpr int32_t page_key_break = 3;

// Bits of the lock states the page passes: Caps Lock 1, Num Lock 2, Scroll Lock 4; bit 8 set
// once an event has told them.
std::atomic<int32_t> page_locks{0};

}  // namespace

std::atomic<uint64_t> web_converted_at_key{0};

std::optional<host_lock_states> web_lock_states() {
    const int32_t locks = page_locks.load();
    if ((locks & 8) == 0) {
        return std::nullopt;
    }
    return host_lock_states{(locks & 1) != 0, (locks & 2) != 0, (locks & 4) != 0};
}

extern "C" EMSCRIPTEN_KEEPALIVE void korel_web_key(int32_t kind, int32_t value, int32_t down,
                                                   int32_t modifiers, int32_t locks) {
    // A key that goes into the keyboard buffer ends the program's wait for it: the page has
    // settled again once the program converted its page after that.
    const uint64_t converted = display_frame_last_converted();
    const uint8_t tail = shared_byte(memory.cmem[keybuf_tail_address]).load();
    if (locks >= 0) {
        page_locks.store((locks & 7) | 8);
    }
    switch (kind) {
        case page_key_character:
            key_sink_character(value, down, modifiers);
            break;
        case page_key_special:
            key_sink_special(value, down);
            break;
        case page_key_pause:
        case page_key_break:
            vexa_custom_event(down != 0 ? custom_event_key_down : custom_event_key_up,
                              kind == page_key_break ? key_code_break : key_code_pause);
            break;
        default:
            break;
    }
    if (shared_byte(memory.cmem[keybuf_tail_address]).load() != tail) {
        web_converted_at_key.store(converted);
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void korel_web_focus(int32_t has_focus) {
    key_window_focus(has_focus);
}
