// Pieces the converter's files share (private to this folder): the frame exchange with its slots
// and the converter's memory, the exchange as the converter sees it and the two kinds of page
// conversion.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/screen/screen.h"

// States of a frame slot.
inline constexpr int32_t FRAME_FREE = 1;
inline constexpr int32_t FRAME_WRITING = 2;  // the converter is building a frame in it
inline constexpr int32_t FRAME_READY = 3;    // finished, not yet taken by the presenter
inline constexpr int32_t FRAME_SHOWN = 4;    // the presenter draws from it

// One slot of the frame exchange: width x height pixels 0xAARRGGBB, top row first. The pixel
// buffer keeps its largest size, so the converter allocates only when a frame grows.
struct frame_slot {
    std::atomic<int32_t> state{FRAME_FREE};
    std::atomic<uint64_t> order{0};
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    // What a text frame in this slot shows: its cells and the cursor and blink phase it was
    // drawn with, so that the next text frame built here redraws only the cells that differ
    // from its own (converter only). `text_epoch` 0: the pixels are no text frame of the screen.
    std::vector<uint8_t> text_cells;
    int32_t text_cursor_x = -1;
    int32_t text_cursor_y = -1;
    int32_t text_cursor_phase = -1;
    int32_t text_blink_phase = -1;
    uint64_t text_epoch = 0;
    // The rectangle of pixels outside which this frame is as the frame of order `band_since` (0:
    // it may differ anywhere), for the presenter to redraw only that: rows `band_first` on,
    // `band_height` of them, columns `band_left` on, `band_width` of them.
    uint64_t band_since = 0;
    int32_t band_first = 0;
    int32_t band_height = 0;
    int32_t band_left = 0;
    int32_t band_width = 0;
};

inline constexpr int32_t display_frame_slots = 3;

// The presentation: the frame exchange between the converter (main-loop thread) and the presenter
// (window thread), and the converter's copies of what it converted last. The converter owns a slot
// while it is FRAME_WRITING, the presenter while it is FRAME_SHOWN; every change of a slot's state
// happens under `display_frame_lock`, so both sides never pick the same slot. The pixel work itself
// runs outside the lock.
struct presentation_state {
    frame_slot display_frame[display_frame_slots];
    std::mutex display_frame_lock;
    std::atomic<uint64_t> display_frame_order_next{1};
    // Order of the last frame the converter finished or discarded.
    std::atomic<uint64_t> last_hardware_display_frame_order{0};
    // Order of the last frame published (not discarded).
    std::atomic<uint64_t> last_published_order{0};

    // Size of the frame being built.
    int32_t x_monitor = 0;
    int32_t y_monitor = 0;

    // The converter's memory of its last conversion (converter only).
    std::vector<uint8_t> screen_last;  // text cells as last converted
    std::vector<uint8_t> screen_now;   // text cells as this conversion read them
    int64_t screen_last_size = 0;
    uint32_t paldata[256] = {};      // palette as last converted
    std::vector<uint8_t> pixeldata;  // graphics page bytes as last converted
    int64_t pixeldatasize = 0;
    int32_t previous_cursor_x = -1;  // cursor cell of the last text frame, 0-based
    int32_t previous_cursor_y = -1;
    int32_t previous_cursor_phase = -1;
    int32_t previous_blink_phase = -1;
    int32_t previous_blink_enable = -1;
    // Advances whenever every cell must be drawn anew (new size, palette or blink mode): a slot
    // drawn in an earlier epoch is redrawn whole.
    uint64_t text_epoch = 1;
    // The text frame last built (its order and font): the next one says which rows differ from
    // it while it is still the last frame published.
    uint64_t last_text_order = 0;
    uint32_t last_text_font = 0;

    // 1: attribute bit 7 blinks and backgrounds are 0..7; 0: bit 7 gives backgrounds 8..15.
    std::atomic<int32_t> H3C0_blink_enable{1};
    // While set the converter does nothing.
    std::atomic<int32_t> screen_hide{0};

    presentation_state() = default;
    presentation_state(const presentation_state&) = delete;
    presentation_state& operator=(const presentation_state&) = delete;
};

extern presentation_state presentation;

// Picks the slot for this run and marks it FRAME_WRITING with the next order number: the oldest
// ready frame, or rather any free slot. -1 when every slot is taken.
int32_t display_frame_claim();
// The frame in `slot` is finished: FRAME_READY, and it becomes the last frame converted.
void display_frame_publish(int32_t slot);
// Nothing new was built in `slot`: it goes back to FRAME_FREE; the run still counts as converted.
void display_frame_discard(int32_t slot);
// The newest frame that is ready or shown, other than `except`; -1 when there is none.
int32_t display_frame_newest_finished(int32_t except);

// Gives the slot's pixels room for `width` x `height` values (allocating only to grow).
void frame_slot_size(frame_slot& slot, int32_t width, int32_t height);

// Converts a text page into `slot` cell by cell. Returns true when a new frame was built, false
// when nothing visible changed.
bool display_text_page(const img_struct& page, int32_t slot);

// The cursor's pixel rows within a cell of `cell_height` rows, for start line `start` and stop
// line `stop`; `count` is 0 when no cursor shows.
struct cursor_row_span {
    int32_t first = 0;
    int32_t count = 0;
};
cursor_row_span text_cursor_rows(int32_t start, int32_t stop, int32_t cell_height);
