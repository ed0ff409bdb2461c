// What the subcommands share about the editor's data files: reading a memory-image file, the
// level array as the editor holds it after loading, cell positions and the spelling of a cell.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/journal.h"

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

// A cell as the text form, the journal and the diff write it ("." for 0, A..P for 1..16, two
// digits for 17..63, any other value in brackets: "[-1]", "[64]"), a cell's place ("level 3,
// column 5, row 7") and one cell's change: the editor's own spellings.
using ::cell_change;
using ::cell_place;
using ::cell_spelling;

// Where the editor loads its files: DEF SEG at the array's segment and offset 0, so the first
// byte of LEVELS (segment 0x1260) and of SPRITES (segment 0x1050).
inline constexpr uint64_t level_load_address = 0x1260 * 16;
inline constexpr uint64_t sprite_load_address = 0x1050 * 16;

// Opens `path` for reading without waiting (a FIFO or a device never blocks the tool) and keeps
// it only when it is a regular file. Returns the descriptor, or -1 with `error` set to the reason
// ("No such file or directory", "it is a directory, not a regular file").
int open_regular_file(const std::string& path, std::string& error);
// Reads up to `length` bytes; fewer only at the end of the file. On a read error returns false
// with `error` set.
bool read_up_to(int fd, size_t length, bytes& to, std::string& error);

// A memory-image file read as the editor's BLOAD reads it: the 7-byte header, then the block the
// header announces and nothing after it.
struct image_file {
    std::string open_error;              // set when the file could not be opened or read
    uint64_t size = 0;                   // the file's size
    bool has_header = false;             // at least 7 bytes and the identification byte 0xFD
    std::array<uint8_t, 7> header = {};  // the bytes of the header that arrived
    uint32_t segment = 0;                // header fields, valid with `has_header`
    uint32_t offset = 0;
    uint32_t length_field = 0;  // as written, 0..65535
    // The bytes BLOAD loads: the length field, or for a field of 0 the rest of the file when that
    // is a whole segment (65,536 bytes) or more, else nothing.
    uint64_t length = 0;
    uint64_t data_present = 0;  // data bytes in the file after the header
    bytes block;                // the block's bytes that arrived (never more than emulated memory)
};
image_file read_image_file(const std::string& path);

// The error the editor's BLOAD raises when it loads `file` at `address` of emulated memory: 0,
// 54 ("Bad file mode": no header, or fewer bytes than the block) or 6 ("Overflow": the block
// would pass the end of emulated memory, and nothing is loaded).
int32_t bload_error(const image_file& file, uint64_t address);

// What a file means to the editor beyond its bytes, one finding per line of `check`.
enum class finding_kind {
    stops,    // the editor's load stops with an error box
    changes,  // the editor loads it without a box but shows something else than intended
    harmless  // worth knowing; the editor shows the same
};
struct finding {
    finding_kind kind;
    std::string text;
};
// The findings about the header, the length field and the size of `file`, loaded at `address`
// by the editor that expects a block of `expected` bytes.
std::vector<finding> image_findings(const image_file& file, uint64_t address, uint64_t expected);

// Whether `path` is to be taken as a level file: named .lev, or (under another name that is not a
// tile file's) with a header that announces 26,962 bytes.
bool is_level_file(const std::string& path, const image_file& file);

// What a data file holds, told by its content alone: the editor's levels (a header announcing
// 26,962 bytes, or a file of exactly 7 + 26,962 bytes whose header is damaged), its tile images
// (8448 bytes likewise), or anything else. A name is only a hint.
enum class data_kind { levels, tiles, other };
data_kind kind_of_content(const image_file& file);
// The same for the file at `path`, read no further than its header: a look at what an output
// would replace, which is no read of its levels.
data_kind kind_of_file(const std::string& path);
// The same for the header a file is about to be written with; no header is `other`.
data_kind kind_of_header(const uint8_t* header, size_t length);
// "a level file", "a tile file", or for `other` the text given.
const char* data_kind_name(data_kind kind, const char* other);

// The level array as the editor has it after loading `file`: the block's first bytes, the rest
// zero; nothing at all when the load overflows. `complete` is false when the load raises an
// error (the editor then stops with an error box and keeps what arrived).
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
