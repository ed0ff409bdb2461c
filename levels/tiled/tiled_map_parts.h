// What a level map says, whichever format Tiled saved it in: the XML and JSON readers fill the
// same record, and one set of checks and one cell lookup read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "levels/tiled/tiled_files.h"

namespace levels {

// A tileset the map names: a file (`source`) or tiles kept in the map itself.
struct tileset_reference {
    std::string firstgid;  // as written; only a whole number from 1 up is taken
    std::optional<std::string> source;
    std::string name;     // an embedded tileset's name, for messages
    std::string problem;  // why the embedded tiles cannot be read
    tileset_tiles embedded;
};

// A layer at the top of the map: "tile", "object", "image" or "group", and its name.
struct map_layer {
    std::string kind;
    std::string name;
    // For a group: the name of a tile layer somewhere inside it.
    std::optional<std::string> tile_layer_inside;
};

// The cells of the one tile layer as written: tile numbers given one by one (`gids`, never more
// than one past a level's 192), or CSV or base64 text with its compression.
struct layer_data {
    std::string encoding;  // "" for numbers given one by one, "csv" or "base64"
    std::string compression;
    std::string text;
    std::vector<uint32_t> gids;
    std::string problem;  // a number given one by one that is no tile number
    bool chunks = false;
};

struct map_parts {
    std::string orientation;
    bool infinite = false;
    // Sizes as written (text, so that a damaged one shows as it is).
    std::string width, height, tile_width, tile_height;
    std::vector<map_layer> layers;
    // The first tile layer at the top, when there is one.
    std::string layer_width, layer_height;
    layer_data data;
    std::vector<tileset_reference> tilesets;
    // More references than the limit: the rest are not read.
    size_t tileset_count = 0;
    std::string hidden, undrawable, exported;
};

// Fills `parts` from a map's text; returns an empty string or why the text is no map.
std::string read_xml_map(const std::string& text, map_parts& parts);
std::string read_json_map(const std::string& text, map_parts& parts);
// Reads a tileset's tiles and its "level 0" property from its text.
std::string read_xml_tileset(const std::string& text, tileset_tiles& tiles);
std::string read_json_tileset(const std::string& text, tileset_tiles& tiles);

// The tile number of each of the layer's 192 cells. Returns an empty string or the problem.
std::string decode_layer(const layer_data& data, std::array<uint32_t, grid_cells>& gids);

// What a tile with a "key" (and perhaps a "drawable") property stands for; `id` for messages.
// Returns an empty string or the problem.
std::string add_keyed_tile(tileset_tiles& tiles, uint32_t id, const std::string& key,
                           bool drawable);

}  // namespace levels
