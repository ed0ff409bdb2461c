// The level view: drawing a level on the grid of 16x16 cells, placing and erasing tiles.
#include <cstdint>
#include <cstring>

#include "editor/editor.h"
#include "editor/journal.h"
#include "editor/own_edits.h"
#include "runtime/frame/frame.h"
#include "runtime/graphics/graphics.h"
#include "runtime/memory/memory.h"
#include "runtime/strings/rounding.h"
#include "runtime/strings/strings.h"

namespace {

// The cell value of level `l` at column `x`, row `y`; error 9 (and the value of the first
// cell) for an index outside the array.
int16_t cell_value(float l, float x, float y) {
    int16_t value = 0;
    const uint8_t* at = array_element(__ARRAY_INTEGER_LEVELS, 2, l, x, y);
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Stores `value` in cell (x, y) of level `l` when the indices raised no error; a change is one
// of the editor's own edits and goes to the journal of unsaved edits.
void set_cell_value(float l, float x, float y, float value) {
    uint8_t* at = array_element(__ARRAY_INTEGER_LEVELS, 2, l, x, y);
    if (error_pending()) {
        return;
    }
    const auto stored = static_cast<int16_t>(round_half_even_i32(value));
    int16_t old = 0;
    std::memcpy(&old, at, sizeof old);
    std::memcpy(at, &stored, sizeof stored);
    if (old != stored) {
        const int32_t level = round_half_even_i32(l), column = round_half_even_i32(x),
                      row = round_half_even_i32(y);
        own_edit_made(level, column, row);
        journal_cell_changed(level, column, row, old, stored);
    }
}

// PUT of tile image `k` at pixel (x, y): the view of SPRITES(0, k) runs from slot k to the end of
// the array. The index check of the slot comes first; with it failed the PUT does nothing.
void put_tile(float x, float y, float k, byte_element_struct* view) {
    const int64_t element = array_element_number_of(__ARRAY_SINGLE_SPRITES, 0, k);
    byte_element_array_tail(__ARRAY_SINGLE_SPRITES, 2, 4, element, view);
    sub_graphics_put(x, y, view, PUT_ACTION_PSET, 0, 0);
}

// The routine's scratch (its image-block view) lives in the static heap until it returns.
struct routine_scratch {
    uint8_t* mark = memory.mem_static_pointer;
    byte_element_struct* view =
        reinterpret_cast<byte_element_struct*>(mem_static_malloc(sizeof(byte_element_struct)));

    routine_scratch() = default;
    routine_scratch(const routine_scratch&) = delete;
    routine_scratch& operator=(const routine_scratch&) = delete;
    ~routine_scratch() { mem_static_restore(mark); }
};

}  // namespace

void SUB_LOADLEVEL(float& L) {
    if (error_pending()) {
        return;
    }
    const statement_frame f;
    const routine_scratch s;
    // Its own counters, apart from the cursor's X and Y; the grid is drawn column by column.
    float X = 1.0f, Y = 1.0f;
    f.end(213);
    for (; X <= 16.0f; X = X + 1.0f) {
        Y = 1.0f, f.end(214);
        for (; Y <= 12.0f; Y = Y + 1.0f) {
            const bool filled = cell_value(L, X, Y) != 0;
            f.end(215);
            if (filled) {
                put_tile(X * 16 - 16, Y * 16 - 16, cell_value(L, X, Y), s.view), f.end(216);
            }
            const bool empty = cell_value(L, X, Y) == 0;
            f.end(218);
            if (empty) {
                // Both corners count: the box is 17x17 and reaches into the next cells.
                sub_line(X * 16 - 16, Y * 16 - 16, X * 16, Y * 16, 0, LINE_KIND_BOXFILL, 0,
                         LINE_FIRST_POINT | LINE_COLOR),
                    f.end(219);
            }
            f.end(221);
        }
        f.end(222);
    }
}

void SUB_CREATE(float& X, float& Y, float& T) {
    if (error_pending()) {
        return;
    }
    const statement_frame f;
    const routine_scratch s;
    put_tile(X * 16 - 16, Y * 16 - 16, T, s.view), f.end(156);
    set_cell_value(editor.LEVELNR, X, Y, T), f.end(157);
}

void SUB_DELETE(float& X, float& Y) {
    if (error_pending()) {
        return;
    }
    const statement_frame f;
    const routine_scratch s;
    put_tile(X * 16 - 16, Y * 16 - 16, 13, s.view), f.end(162);
    set_cell_value(editor.LEVELNR, X, Y, 13), f.end(163);
}
