// Pieces the converter's files share: the frame exchange as the converter sees it and the two
// kinds of page conversion.
#pragma once

#include <cstdint>

#include "runtime/screen/screen.h"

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
