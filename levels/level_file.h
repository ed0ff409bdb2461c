// What the subcommands share about the editor's data files: reading a memory-image file, the
// level array as the editor holds it after loading, cell positions and the spelling of a cell.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace levels {

using bytes = std::vector<uint8_t>;

// The level array: levels 0..60, columns 0..16, rows 0..12, 16-bit values. The level index varies
// fastest, so each grid position keeps the 61 levels' values side by side.
inline constexpr int32_t level_count = 61;
inline constexpr int32_t column_count = 17;
inline constexpr int32_t row_count = 13;
inline constexpr int32_t level_values = level_count * column_count * row_count;  // 13,481
inline constexpr int32_t level_data_bytes = 2 * level_values;                    // 26,962
inline constexpr int32_t sprite_data_bytes = 8448;  // 64 image slots of 132 bytes
inline constexpr int32_t slot_bytes = 132;
inline constexpr int32_t header_bytes = 7;

// The header the editor writes in front of its levels: segment 0x1260, offset 0, 26,962 bytes.
inline constexpr std::array<uint8_t, 7> editor_level_header = {0xFD, 0x60, 0x12, 0x00,
                                                               0x00, 0x52, 0x69};

// Index of (level, column, row) among the 13,481 values.
constexpr int32_t value_index(int32_t level, int32_t column, int32_t row) {
    return level + level_count * column + level_count * column_count * row;
}
// The values the editor shows are levels 1..60, columns 1..16, rows 1..12; the rest (level 0,
// column 0, row 0) it loads and saves untouched.
constexpr bool is_shown(int32_t level, int32_t column, int32_t row) {
    return level >= 1 && column >= 1 && row >= 1;
}
// Values the editor can draw: 0 (black box) and the image slots 1..63.
constexpr bool is_drawable(int32_t value) {
    return value >= 0 && value <= 63;
}

using level_array = std::array<int16_t, level_values>;

level_array levels_from_data(const uint8_t* data);
void levels_to_data(const level_array& levels, uint8_t* data);

// A cell as the text form and the diff write it: "." for 0, A..P for 1..16, two digits for
// 17..63, any other value in brackets ("[-1]", "[64]").
std::string cell_spelling(int32_t value);

// A memory-image file as read from disk.
struct image_file {
    bytes content;            // the whole file
    std::string open_error;   // set when the file could not be read
    bool has_header = false;  // at least 7 bytes and the identification byte 0xFD
    uint32_t segment = 0;     // header fields, valid with `has_header`
    uint32_t offset = 0;
    uint32_t length = 0;      // the length field, with 0 standing for 65,536
    size_t data_present = 0;  // data bytes in the file after the header
};
image_file read_image_file(const std::string& path);

// The level array as the editor has it after loading `file`: the first `length` data bytes, the
// rest zero. `complete` is false when the file holds fewer bytes than its length field promises
// (the editor then stops with "Bad file mode" and keeps what arrived).
struct loaded_levels {
    level_array values = {};
    bool complete = false;
};
loaded_levels levels_as_loaded(const image_file& file);

// The two graphics modes and the header of a 16x16 image block in each (width field, height).
bool slot_fits_mode(const uint8_t* slot, int32_t mode);
std::string describe_slot_header(const uint8_t* slot, int32_t mode);

// The mode of a sprite file from its extension: .c04 is 4 colours (mode 1), .e16 is 16 colours
// (mode 7); case is ignored. Nothing for other names.
std::optional<int32_t> mode_of_sprite_name(const std::string& path);
bool has_level_extension(const std::string& path);

// Parses a whole decimal number in [low, high].
std::optional<int32_t> parse_number(const std::string& text, int32_t low, int32_t high);

}  // namespace levels
