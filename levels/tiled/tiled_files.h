// The level set as a Tiled project: the names of its files, the tiles' values, and reading one
// level map back (the XML or JSON of the map and of its tilesets, the layer in any of Tiled's
// encodings).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "levels/level_file.h"

namespace levels {

// The files of an exported project, all in one directory. Tiled keeps the project's session (the
// zoom of each map, the open files) beside the project file, under its name.
inline constexpr const char* tiled_project_name = "korel.tiled-project";
inline constexpr const char* tiled_session_name = "korel.tiled-session";
inline constexpr const char* tiled_tileset_name = "korel-tiles.tsx";
inline constexpr const char* tiled_tileset_image_name = "korel-tiles.png";
// "level-01.tmx" ... "level-60.tmx".
std::string tiled_map_name(int32_t level);

// One file of the project and its bytes.
struct project_file {
    std::string name;
    std::string content;
};
// Writes the files into `directory` (made when it is missing) through a new folder beside it:
// each file replaces what held its name there (a link is replaced, never followed), and when
// anything fails the directory is left as it was. Returns an empty string or the message.
std::string write_project(const std::string& directory, const std::vector<project_file>& files);

// The formats Tiled saves a map in: its XML (.tmx) and its JSON (.tmj, or .json).
enum class map_format { xml, json };
// The format a file name's extension names (case ignored); nothing for other names.
std::optional<map_format> map_format_of(const std::string& name);
// The format a map's or tileset's text is in, whatever its name says (Tiled writes the format of
// the file type chosen in its dialog under the name typed): JSON when it starts with "{" or "[",
// XML with "<", after a UTF-8 byte-order mark, which both of Tiled's readers take; else the
// `named` format. Returns an empty string or the problem (JSON in UTF-16, which Tiled's reader
// refuses).
std::string text_format(const std::string& text, map_format named, map_format& format);
// The level a map's file name gives: "level-NN" with NN 01..60 and a map extension; 0 for any
// other name.
int32_t level_of_map_name(const std::string& name);

// The tileset holds the key tiles A..P as tile ids 0..15, then one tile for each other value the
// levels use (17..63, in rising order), so a map's tile number (gid, the tileset starting at 1) is
// the cell value for A..P. The tiles lie in one row of the tile sheet; Tiled wraps them in its
// tileset view. An empty cell is an empty place in the layer (Tiled's eraser).
inline constexpr int32_t key_tiles = 16;
inline constexpr int32_t cell_pixels = 16;
inline constexpr int32_t grid_columns = 16;
inline constexpr int32_t grid_rows = 12;
inline constexpr int32_t grid_cells = grid_columns * grid_rows;

// Where a cell is, for messages: the level, the editor's column and row (1..16, 1..12, the outer
// ring included) and the place Tiled's status bar shows, x = column - 1, y = row - 1.
std::string tiled_cell_place(int32_t level, int32_t column, int32_t row);

// The "key" property of the tile for `value`: A..P, 17..63 ("." in older exports, for the empty
// cell).
std::string key_of_value(int32_t value);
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
// On a map: the fingerprint of its level's values as the export wrote them, so that a later
// export tells a map worked on in Tiled from one that is as it was written.
inline constexpr const char* exported_property = "exported";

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
    std::string exported;
};

// A tileset as the levels see it: the value and drawability of each tile id that has a key, and
// the tileset's "level 0" property.
struct tile_info {
    int32_t value = 0;
    bool drawable = true;
};
struct tileset_tiles {
    std::map<uint32_t, tile_info> tiles;
    std::string level_0;
};
// Reads a tileset file (Tiled's XML, or its JSON when the text starts with '{'). Returns an
// empty string or the problem.
std::string read_tileset(const std::string& text, tileset_tiles& tiles);

// Gives the tileset that a map names (`source` as written in the map), read once however many
// maps name it, or returns the reason it cannot.
using tileset_loader =
    std::function<std::string(const std::string& source, const tileset_tiles*& tiles)>;
// A level map names one tileset; more than this many references are refused unread.
inline constexpr size_t tileset_reference_limit = 16;

// Reads one level map of `level` (1..60, for the messages). Returns the problems found (empty
// when `map` is filled): one for a map that is no level map, one per cell for cells that are not
// KOREL tiles.
std::vector<std::string> read_level_map(const std::string& map_text, map_format format,
                                        int32_t level, const tileset_loader& load, level_map& map);

// The project's tilesets, each read once however many maps name it, and only from inside the
// project's folder (after links): a map cannot point a reader at files elsewhere.
class project_tilesets {
   public:
    explicit project_tilesets(std::string directory);
    std::string load(const std::string& source, const tileset_tiles*& tiles);
    // The loader for maps: a map keeps its tileset by a path from where it was saved, so a
    // tileset it cannot reach here says what the designer can do.
    tileset_loader loader() {
        return [this](const std::string& source, const tileset_tiles*& tiles) {
            std::string problem = load(source, tiles);
            if (problem.rfind("cannot open: ", 0) == 0 || problem.rfind("lies outside", 0) == 0) {
                problem += std::string("; save the map from the project's folder, or copy ") +
                           tiled_tileset_name + " beside it";
            }
            return problem;
        };
    }

   private:
    struct entry {
        std::string problem;
        tileset_tiles tiles;
    };
    std::string directory_;
    std::string real_directory_;
    std::map<std::string, entry> read_;
};

// The maps in a project's folder: for each level the names that claim it (sorted), and every
// other map by name.
struct project_maps {
    std::array<std::vector<std::string>, 61> of_level;
    std::vector<std::string> strays;
    bool any = false;
};
// Lists the maps of `directory`; returns an empty string or the system's reason.
std::string list_maps(const std::string& directory, project_maps& maps);

// Reads the map at `path` as level `level` into `values` as import-tiled takes it: the grid's
// cells, the values of column 0 and row 0 it keeps, and the undrawable cells it left empty.
// Returns the problems (empty when read), each without the path; `exported` gets the map's
// fingerprint from its export ("" when it has none).
std::vector<std::string> read_map_level(const std::string& path, int32_t level,
                                        const tileset_loader& load, level_array& values,
                                        std::string& exported);

// The fingerprint of level `level`'s values, as a map's "exported" property keeps it.
std::string level_fingerprint(const level_array& values, int32_t level);

// Whether a JSON text is one of Tiled's maps (its "type" is "map").
bool is_json_map(const std::string& text);

// The largest map or tileset file read; a level map is a few kilobytes.
inline constexpr size_t tiled_file_limit = 1 << 20;

// Reads a whole regular file of at most `tiled_file_limit` bytes. Returns an empty string or
// the problem.
std::string read_small_file(const std::string& path, std::string& text);

}  // namespace levels
