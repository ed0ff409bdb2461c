// The three-slot exchange of finished frames between the converter and the presenter.
#include <memory>
#include <mutex>

#include "runtime/screen/display.h"
#include "runtime/screen/screen.h"

// Finished frames pass from converter to presenter through slots that move between free, writing,
// ready and shown. A conversion claims a slot, fills it without holding the lock, then publishes
// or discards it; the presenter takes the newest ready one. State changes happen under one lock,
// while the order numbers handed out at claim time decide which frame is newer.
presentation_state presentation;

void presentation_init() {
    // Rebuilt in place, so the address stays the same, but the mutex inside is destroyed too: no
    // thread may be using the exchange here.
    std::destroy_at(&presentation);
    std::construct_at(&presentation);
}

// Takes no lock and copies no pixels. The pointer holds only until frame_slot_size enlarges that
// slot's buffer; a slot in the shown state is never claimed, so it keeps its pixels.
display_frame_view display_frame_shown(int32_t slot) {
    const frame_slot& s = presentation.display_frame[slot];
    return {s.pixels.data(), s.width,       s.height,    s.order.load(), s.band_since,
            s.band_first,    s.band_height, s.band_left, s.band_width};
}

uint64_t display_frame_last_converted() {
    return presentation.last_hardware_display_frame_order.load();
}

uint64_t display_frame_last_published() {
    return presentation.last_published_order.load();
}

// Returns -1 when every slot is being written or shown. With ready 5, shown 6 and ready 7, the
// slot of frame 5 is reused and its new frame gets the next number.
int32_t display_frame_claim() {
    presentation_state& p = presentation;
    const std::lock_guard lock(p.display_frame_lock);
    int32_t chosen = -1;
    for (int32_t i = 0; i < display_frame_slots; ++i) {
        const frame_slot& s = p.display_frame[i];
        if (s.state.load() == FRAME_READY &&
            (chosen < 0 || s.order.load() < p.display_frame[chosen].order.load())) {
            chosen = i;
        }
    }
    // A free slot is better still: reusing a ready frame throws it away unshown.
    for (int32_t i = 0; i < display_frame_slots; ++i) {
        if (p.display_frame[i].state.load() == FRAME_FREE) {
            chosen = i;
        }
    }
    if (chosen < 0) {
        return -1;
    }
    frame_slot& s = p.display_frame[chosen];
    s.state.store(FRAME_WRITING);
    s.order.store(p.display_frame_order_next.fetch_add(1));
    return chosen;
}

void display_frame_publish(int32_t slot) {
    presentation_state& p = presentation;
    const std::lock_guard lock(p.display_frame_lock);
    p.display_frame[slot].state.store(FRAME_READY);
    p.last_hardware_display_frame_order.store(p.display_frame[slot].order.load());
    p.last_published_order.store(p.display_frame[slot].order.load());
}

// Counts the frame as converted but not as published, so the two order queries part here. After a
// dropped text frame display_text_page finds last_published_order unequal to its last_text_order
// and gives the next frame no band.
void display_frame_discard(int32_t slot) {
    presentation_state& p = presentation;
    const std::lock_guard lock(p.display_frame_lock);
    frame_slot& s = p.display_frame[slot];
    if (s.state.load() == FRAME_WRITING) {
        p.last_hardware_display_frame_order.store(s.order.load());
        s.state.store(FRAME_FREE);
    }
}

int32_t display_frame_newest_finished(int32_t except) {
    presentation_state& p = presentation;
    const std::lock_guard lock(p.display_frame_lock);
    int32_t newest = -1;
    for (int32_t i = 0; i < display_frame_slots; ++i) {
        const frame_slot& s = p.display_frame[i];
        const int32_t state = s.state.load();
        if (i != except && (state == FRAME_READY || state == FRAME_SHOWN) &&
            (newest < 0 || s.order.load() > p.display_frame[newest].order.load())) {
            newest = i;
        }
    }
    return newest;
}

int32_t display_frame_take(bool* newly_shown) {
    presentation_state& p = presentation;
    const std::lock_guard lock(p.display_frame_lock);
    int32_t shown = -1;
    for (int32_t i = 0; i < display_frame_slots; ++i) {
        if (p.display_frame[i].state.load() == FRAME_SHOWN) {
            shown = i;
        }
    }
    // With nothing shown the bound is 0, so ready frames numbered from 1 up qualify.
    const uint64_t shown_order = shown >= 0 ? p.display_frame[shown].order.load() : 0;
    int32_t candidate = -1;
    for (int32_t i = 0; i < display_frame_slots; ++i) {
        const frame_slot& s = p.display_frame[i];
        if (s.state.load() == FRAME_READY && s.order.load() > shown_order &&
            (candidate < 0 || s.order.load() > p.display_frame[candidate].order.load())) {
            candidate = i;
        }
    }
    *newly_shown = candidate >= 0;
    if (candidate < 0) {
        // Nothing newer is ready: the caller gets the slot already shown, or -1 before the first
        // frame.
        return shown;
    }
    const uint64_t candidate_order = p.display_frame[candidate].order.load();
    // With shown 4 and ready 5 and 6, frame 6 is taken and the slots of 4 and 5 become free. A
    // slot still being written is left to its converter.
    for (int32_t i = 0; i < display_frame_slots; ++i) {
        frame_slot& s = p.display_frame[i];
        const int32_t state = s.state.load();
        if ((state == FRAME_READY || state == FRAME_SHOWN) && s.order.load() < candidate_order) {
            s.state.store(FRAME_FREE);
        }
    }
    p.display_frame[candidate].state.store(FRAME_SHOWN);
    return candidate;
}

// The buffer only grows, so it may hold more than width * height pixels; rows are packed by the
// current width, and old contents are not rearranged.
void frame_slot_size(frame_slot& slot, int32_t width, int32_t height) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (slot.pixels.size() < count) {
        slot.pixels.resize(count);
    }
    slot.width = width;
    slot.height = height;
}
