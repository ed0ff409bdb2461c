// The editor's record of its own edits since the last load or save, and F3's save that adds them
// to a version of the level file another program wrote meanwhile.
#include "editor/own_edits.h"

#include <array>
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "runtime/base/error.h"
#include "runtime/memory/memory.h"
#include "runtime/strings/rounding.h"
#include "runtime/strings/strings.h"

namespace {

// The level array: 61 levels x 17 columns x 13 rows of 16-bit values, the level index fastest,
// so the file keeps the 61 levels of one cell side by side.
constexpr int32_t level_count = 61;
constexpr int32_t column_count = 17;
constexpr int32_t value_count = level_count * column_count * 13;
constexpr size_t data_bytes = 2 * value_count;  // 26,962
constexpr size_t header_bytes = 7;

using level_values = std::array<int16_t, value_count>;

struct own_edits_state {
    level_values base = {};                     // the levels as last loaded or saved
    std::array<bool, value_count> marked = {};  // cells the editor set since
};
own_edits_state own;

uint8_t* levels_data() {
    return array_element(__ARRAY_INTEGER_LEVELS, 2, 0, 0, 0);
}

level_values levels_in_memory() {
    level_values values = {};
    std::memcpy(values.data(), levels_data(), data_bytes);
    return values;
}

// The levels of a level file as the editor's load brings them in; false when the file does not
// load whole (no memory-image header, a block of another length, fewer or more bytes than the
// block: what the levels do not hold is kept with the file).
bool levels_of_file(const outside_file& file, level_values& values) {
    const std::vector<uint8_t>& b = file.bytes;
    if (!file.whole || b.size() != header_bytes + data_bytes || b[0] != 0xFD ||
        (b[5] | b[6] << 8) != static_cast<int>(data_bytes)) {
        return false;
    }
    std::memcpy(values.data(), b.data() + header_bytes, data_bytes);
    return true;
}

// Whether cell `i` lies on the grid of the level shown.
bool shown(int32_t i) {
    const int32_t level = i % level_count;
    const int32_t column = i / level_count % column_count;
    const int32_t row = i / (level_count * column_count);
    return level == round_half_even_i32(editor.LEVELNR) && column >= 1 && column <= 16 &&
           row >= 1 && row <= 12;
}

// The version of the level file on disk merged into the levels in memory, before they are
// saved. Raises 64 when a version that must be kept cannot be. True when the level shown changed.
bool merge_outside_change(const char* path) {
    const outside_file now = read_outside_file(path);
    if (!now.exists || !now.regular) {
        return false;  // the save makes the file, or refuses what is not a regular file
    }
    level_values outside = {};
    if (!levels_of_file(now, outside)) {
        if (!settle_outside_file(now, outside_keep::kept_as_damaged)) {
            error(bad_file_name);
        }
        return false;
    }
    if (outside == own.base) {
        settle_outside_file(now, outside_keep::taken_in);
        return false;
    }
    const level_values current = levels_in_memory();
    level_values merged = outside;
    bool conflict = false;
    for (int32_t i = 0; i < value_count; ++i) {
        if (own.marked[i] && current[i] != own.base[i]) {
            merged[i] = current[i];
            conflict = conflict || (outside[i] != own.base[i] && outside[i] != current[i]);
        }
    }
    // The other version is kept before anything changes here, so a failure leaves all as it was.
    if (!settle_outside_file(now,
                             conflict ? outside_keep::kept_as_changed : outside_keep::taken_in)) {
        error(bad_file_name);
        return false;
    }
    bool redraw = false;
    for (int32_t i = 0; i < value_count; ++i) {
        redraw = redraw || (merged[i] != current[i] && shown(i));
        // The editor's own edits stay its own, now counted from the version on disk.
        own.marked[i] = merged[i] != outside[i];
    }
    own.base = outside;
    std::memcpy(levels_data(), merged.data(), data_bytes);
    return redraw;
}

}  // namespace

void own_edits_loaded() {
    own.base = levels_in_memory();
    own.marked.fill(false);
}

void own_edit_made(int32_t level, int32_t column, int32_t row) {
    own.marked[level + level_count * column + level_count * column_count * row] = true;
}

void save_levels_merging(vxs* name, int32_t offset, int32_t length) {
    if (error_pending()) {
        return;
    }
    const std::string path = filepath_fix_directory(name);
    bool redraw = false;
    {
        const writers_lock lock(path.c_str());
        redraw = merge_outside_change(path.c_str());
        sub_bsave(name, offset, length);
    }
    if (!error_pending()) {
        own_edits_loaded();  // the levels saved are the version the next edits count from
    }
    // Drawn once the lock is given up: a cell the routine cannot draw stops it with an error
    // box, which must not hold other writers up.
    if (redraw) {
        float level = editor.LEVELNR;
        SUB_LOADLEVEL(level);
    }
}
