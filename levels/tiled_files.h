// The level set as a Tiled project: the names of its files, the tiles' values, and reading one
// level map back (the XML of the map and of its tilesets, the layer in any of Tiled's encodings).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "levels/level_file.h"

namespace levels {

// The files of an exported project, all in one directory.
inline constexpr const char* tiled_project_name = "korel.tiled-project";
inline constexpr const char* tiled_tileset_name = "korel-tiles.tsx";
inline constexpr const char* tiled_tileset_image_name = "korel-tiles.png";
// "level-01.tmx" ... "level-60.tmx".
std::string tiled_map_name(int32_t level);

// The tile sheet has 16 tiles to a row: tile id k shows image slot k + 1, so that the first row
// holds the key tiles A..P and a map's tile number (gid, the tileset starting at 1) is the cell
// value. Slot 0 is never drawn; the last place, tile id 63, is the empty cell (a black box).
inline constexpr int32_t tile_sheet_columns = 16;
inline constexpr int32_t tile_sheet_rows = 4;
inline constexpr int32_t tile_count = tile_sheet_columns * tile_sheet_rows;
inline constexpr int32_t empty_tile_id = tile_count - 1;
inline constexpr int32_t cell_pixels = 16;
inline constexpr int32_t grid_columns = 16;
inline constexpr int32_t grid_rows = 12;
inline constexpr int32_t grid_cells = grid_columns * grid_rows;

// The value a tile id stands for, and its "key" property: A..P, 17..63, "." for the empty cell.
int32_t value_of_tile_id(int32_t id);
std::string key_of_tile_id(int32_t id);
// The value a "key" property names; nothing for any other text.
std::optional<int32_t> value_of_key(const std::string& key);

// Property names: on a map, the level's values of column 0 and row 0 that are not zero
// ("hidden") and the cells kept because the editor cannot draw them ("undrawable"); on the
// tileset, the values of level 0 that are not zero. Each is one "column X row Y: V" per line.
inline constexpr const char* hidden_property = "hidden";
inline constexpr const char* undrawable_property = "undrawable";
inline constexpr const char* level_0_property = "level 0";
inline constexpr const char* key_property = "key";
inline constexpr const char* drawable_property = "drawable";

// One "column X row Y: V" line.
struct position_value {
    int32_t column = 0;
    int32_t row = 0;
    int16_t value = 0;
};
std::string position_lines(const std::vector<position_value>& entries);
// Reads such lines; `allowed` says which positions the property may name. Returns an empty
// string or the problem with its line.
std::string read_position_lines(const std::string& text,
                                const std::function<bool(int32_t column, int32_t row)>& allowed,
                                const std::string& allowed_text,
                                std::vector<position_value>& entries);

// A level map as read: the cells (top row first, left to right) and the texts of its
// properties. `cell_empty` marks the cells the layer leaves empty.
struct level_map {
    std::array<int16_t, grid_cells> cells = {};
    std::array<bool, grid_cells> cell_empty = {};
    std::string hidden;
    std::string undrawable;
};

// Gives the text of the tileset file that a map names (`source` as written in the map), or
// returns the reason it cannot.
using tileset_loader = std::function<std::string(const std::string& source, std::string& text)>;

// Reads the XML of one level map. Returns the problems found (empty when `map` is filled):
// one for a map that is no level map, one per cell for cells that are not KOREL tiles.
std::vector<std::string> read_level_map(const std::string& map_text, const tileset_loader& load,
                                        level_map& map);

// The property `name` of a tileset file's XML, empty when it has none. Returns an empty string
// or the problem.
std::string read_tileset_property(const std::string& tileset_text, const std::string& name,
                                  std::string& value);

// The largest map or tileset file read; a level map is a few kilobytes.
inline constexpr size_t tiled_file_limit = 1 << 20;

// Reads a whole regular file of at most `tiled_file_limit` bytes. Returns an empty string or
// the problem.
std::string read_small_file(const std::string& path, std::string& text);

}  // namespace levels
