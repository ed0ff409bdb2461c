// Reading a level map back from Tiled, whichever format it was saved in: the map's shape, its one
// tile layer, the tilesets that say which value each tile stands for, and the properties that
// carry what the layer does not show. The names of the project's files and the keys of its tiles
// are here too.
#include <cctype>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "levels/tiled/tiled_map_parts.h"

namespace levels {

// Level 7 gives "level-07.tmx". The two-digit padding is what level_of_map_name relies on when it
// expects the dot at index 8.
std::string tiled_map_name(int32_t level) {
    char name[16] = {};
    std::snprintf(name, sizeof name, "level-%02d.tmx", static_cast<int>(level));
    return name;
}

// Looks only at what follows the last dot, in any letter case: "level-07.TMX" is XML. A name
// without a dot or with another extension gives nullopt.
std::optional<map_format> map_format_of(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return std::nullopt;
    }
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        // tolower is undefined for negative values, which a plain char can hold for bytes above
        // 127; hence the cast to unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension == "tmx") {
        return map_format::xml;
    }
    if (extension == "tmj" || extension == "json") {
        return map_format::json;
    }
    return std::nullopt;
}

// Judges by content before name: the first visible character decides, '{' or '[' for JSON and '<'
// for XML, and `named` counts only when it is something else. `format` is set even when a problem
// is returned.
std::string text_format(const std::string& text, map_format named, map_format& format) {
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // UTF-16 is recognized by a byte-order mark, or by exactly one zero among the first two bytes,
    // as in a '<' stored as 3C 00 or 00 3C.
    const bool utf16 = text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0 ||
                       (text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0'));
    if (utf16 && text[0] != '\0' && text[1] != '\0') {
        at = 2;  // the byte-order mark
    }
    // The first character that is not white space (the zero bytes of UTF-16 skipped).
    while (at < text.size() &&
           (text[at] == '\0' || std::isspace(static_cast<unsigned char>(text[at])))) {
        ++at;
    }
    const char first = at < text.size() ? text[at] : '\0';
    format = first == '{' || first == '[' ? map_format::json
             : first == '<'               ? map_format::xml
                                          : named;
    if (utf16 && format == map_format::json) {
        return "is JSON in UTF-16; Tiled reads JSON only in UTF-8 (save it again from Tiled)";
    }
    return "";
}

// Accepts "level-", two digits and a known extension, and returns 0 for anything else.
// "level-07.tmj" gives 7, while "level-7.tmx", "level-00.tmx" and "level-61.tmx" give 0. Requiring
// the dot at index 8 also guarantees that the two digit positions exist.
int32_t level_of_map_name(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (!map_format_of(name) || dot != 8 || name.compare(0, 6, "level-") != 0 ||
        !std::isdigit(static_cast<unsigned char>(name[6])) ||
        !std::isdigit(static_cast<unsigned char>(name[7]))) {
        return 0;
    }
    const int32_t level = (name[6] - '0') * 10 + (name[7] - '0');
    return level >= 1 && level <= 60 ? level : 0;
}

// Tiled counts from 0 and its map leaves out column 0 and row 0, so both numbers are one lower:
// column 16, row 12 is x 15, y 11.
std::string tiled_cell_place(int32_t level, int32_t column, int32_t row) {
    return cell_place(level, column, row) + " (Tiled x " + std::to_string(column - 1) + ", y " +
           std::to_string(row - 1) + ")";
}

// Keys share the spelling used in messages, so a designer sees the same text on a tile and in a
// report.
std::string key_of_value(int32_t value) {
    return cell_spelling(value);
}

// The values 1 to 16 have only their letters, so "C" is 3 but "3" is refused. Numbers are taken
// from 17 to 63.
std::optional<int32_t> value_of_key(const std::string& key) {
    if (key == ".") {
        return 0;
    }
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'P') {
        return key[0] - 'A' + 1;
    }
    if (key.size() == 2 && key[0] != '0') {
        const std::optional<int32_t> n = parse_number(key, 17, 63);
        // The number must print back as the same text, which keeps one spelling for each value.
        if (n && std::to_string(*n) == key) {
            return n;
        }
    }
    return std::nullopt;
}

// Writes the form that read_position_lines reads: column 3, row 5, value -2 becomes "column 3 row
// 5: -2". Lines are separated, not ended, by a newline, and an empty list gives an empty text.
std::string position_lines(const std::vector<position_value>& entries) {
    std::string text;
    for (const position_value& e : entries) {
        if (!text.empty()) {
            text += '\n';
        }
        text += "column " + std::to_string(e.column) + " row " + std::to_string(e.row) + ": " +
                std::to_string(e.value);
    }
    return text;
}

// Adds to `entries` line by line and stops at the first problem, so entries from earlier lines are
// already there when it fails. `allowed` decides which positions may appear, and `allowed_text`
// completes the message for one that may not.
std::string read_position_lines(const std::string& text,
                                const std::function<bool(int32_t, int32_t)>& allowed,
                                const std::string& allowed_text,
                                std::vector<position_value>& entries) {
    std::array<bool, column_count* row_count> seen = {};
    size_t start = 0;
    // The test is <= so that a last line without a newline is still read; a text ending in a
    // newline yields one more empty line, which is skipped. Blank lines count too, so the number
    // in a message matches what a text editor shows.
    for (int32_t line = 1; start <= text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string content = text.substr(start, end - start);
        start = end + 1;
        if (!content.empty() && content.back() == '\r') {
            content.pop_back();
        }
        if (content.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        char column_text[8] = {}, row_text[8] = {}, value_text[8] = {};
        int used = 0;
        // The widths of 7 leave room for the closing zero in the 8-byte buffers. %n stores how
        // much was consumed, and comparing it with the length refuses anything after the value.
        // Spaces in the pattern match any amount of white space, including none.
        const bool shaped =
            std::sscanf(content.c_str(), " column %7[0-9] row %7[0-9] : %7[-0-9] %n", column_text,
                        row_text, value_text, &used) == 3 &&
            static_cast<size_t>(used) == content.size();
        const std::optional<int32_t> column = parse_number(column_text, 0, 16);
        const std::optional<int32_t> row = parse_number(row_text, 0, 12);
        // This range is what makes the cast to int16_t below lossless.
        const std::optional<int32_t> value = parse_number(value_text, -32768, 32767);
        const std::string where = "line " + std::to_string(line) + ": ";
        if (!shaped || !column || !row || !value) {
            return where + "expected \"column X row Y: V\" (X 0..16, Y 0..12, V -32768..32767)";
        }
        if (!allowed(*column, *row)) {
            return where + "column " + std::to_string(*column) + " row " + std::to_string(*row) +
                   " is not " + allowed_text;
        }
        // Column times row_count plus row gives each position a slot of its own, because a row is
        // always below row_count. The reference lets the same slot be tested and then marked.
        bool& was = seen[static_cast<size_t>(*column * row_count + *row)];
        if (was) {
            return where + "column " + std::to_string(*column) + " row " + std::to_string(*row) +
                   " is given twice";
        }
        was = true;
        entries.push_back({*column, *row, static_cast<int16_t>(*value)});
    }
    return "";
}

std::string read_small_file(const std::string& path, std::string& text) {
    std::string error;
    const int fd = open_regular_file(path, error);
    if (fd < 0) {
        return "cannot open: " + error;
    }
    bytes content;
    // Asking for one byte more than the limit tells a file of exactly the limit, which is
    // accepted, from a longer one, without reading all of the latter.
    const bool read = read_up_to(fd, tiled_file_limit + 1, content, error);
    ::close(fd);
    if (!read) {
        return "cannot read: " + error;
    }
    if (content.size() > tiled_file_limit) {
        return "larger than " + std::to_string(tiled_file_limit) + " bytes";
    }
    text.assign(content.begin(), content.end());
    return "";
}

namespace {

// The map's shape: orthogonal, finite, 16 x 12 cells of 16 x 16 pixels, one tile layer at the
// top.
std::string check_shape(const map_parts& map) {
    if (map.orientation != "orthogonal") {
        return "is " + map.orientation + ", not orthogonal";
    }
    if (map.infinite) {
        return "is an infinite map; a level is 16 x 12 cells";
    }
    if (map.width != "16" || map.height != "12" || map.tile_width != "16" ||
        map.tile_height != "16") {
        return "is " + map.width + " x " + map.height + " cells of " + map.tile_width + " x " +
               map.tile_height + " pixels; a level is 16 x 12 cells of 16 x 16 pixels";
    }
    // Groups are looked for before the layers are counted, because a map whose only layer is a
    // group would otherwise be told that it has 1 layers.
    for (const map_layer& layer : map.layers) {
        if (layer.kind != "group") {
            continue;
        }
        // Moving the layer out is enough only when the group is the sole top layer and holds a
        // tile layer. In other cases the wider advice below applies.
        if (map.layers.size() == 1 && layer.tile_layer_inside) {
            return "keeps its tile layer \"" + *layer.tile_layer_inside +
                   "\" inside the group layer \"" + layer.name +
                   "\"; a level map has its one tile layer at the top (move the layer out of "
                   "the group and delete the group)";
        }
        return "has the group layer \"" + layer.name +
               "\"; a level map has exactly one tile layer and nothing else (move the tile "
               "layer out of the group and delete the others)";
    }
    // The size is tested first, so layers[0] is read only when it exists. A map without layers is
    // reported as having 0.
    if (map.layers.size() != 1 || map.layers[0].kind != "tile") {
        return "has " + std::to_string(map.layers.size()) +
               " layers; a level map has exactly one tile layer (merge or delete the others)";
    }
    // These sizes were taken from the first tile layer at the top, which by now is known to be the
    // only layer.
    if (map.layer_width != "16" || map.layer_height != "12") {
        return "has a tile layer of " + map.layer_width + " x " + map.layer_height +
               " cells, not 16 x 12";
    }
    return "";
}

// The tiles a reference stands for, with its name for messages. Returns "" or the problem.
std::string tiles_of(const tileset_reference& reference, const tileset_loader& load,
                     const tileset_tiles*& tiles, uint32_t& firstgid_value, std::string& name) {
    // The name is set before anything can fail, because the caller puts it in front of whatever
    // problem comes back.
    if (reference.source) {
        name = *reference.source;
    } else {
        name = "the tileset \"" + reference.name + "\"";
    }
    // The upper bound keeps the top four bits clear, where Tiled stores the flip and rotation
    // flags of a cell.
    const std::optional<int32_t> firstgid = parse_number(reference.firstgid, 1, 0x0FFFFFFF);
    if (!firstgid) {
        return "has the first tile number (firstgid) \"" + reference.firstgid +
               "\"; tile numbers start at 1";
    }
    firstgid_value = static_cast<uint32_t>(*firstgid);
    if (!reference.source) {
        // Points into the reference itself, so the map_parts that holds it must outlive the
        // lookup. For a file, the tileset behind the loader's pointer has to live as long.
        tiles = &reference.embedded;
        return reference.problem;
    }
    return load(*reference.source, tiles);
}

// A tileset owns the numbers from its firstgid up to the next higher firstgid, so no upper end is
// stored.
struct tileset_in_map {
    uint32_t firstgid = 0;
    const tileset_tiles* tiles = nullptr;
};

}  // namespace

std::string add_keyed_tile(tileset_tiles& tiles, uint32_t id, const std::string& key,
                           bool drawable) {
    const std::optional<int32_t> value = value_of_key(key);
    if (!value) {
        return "tile " + std::to_string(id) + " has the key \"" + key + "\" (A..P, 17..63 or .)";
    }
    // A tile id given twice keeps the later key. Several ids may share one key and then stand for
    // the same value.
    tiles.tiles[id] = {*value, drawable};
    return "";
}

std::string read_tileset(const std::string& text, tileset_tiles& tiles) {
    map_format format = map_format::xml;
    if (std::string problem = text_format(text, map_format::xml, format); !problem.empty()) {
        return problem;
    }
    return format == map_format::json ? read_json_tileset(text, tiles)
                                      : read_xml_tileset(text, tiles);
}

// Problems with the map as a whole end the read at once with a single message. Problems with cells
// are collected, so that the designer sees them all in one run. An empty list means success; after
// cell problems `map` is filled too, with 0 in the cells concerned.
std::vector<std::string> read_level_map(const std::string& map_text, map_format format,
                                        int32_t level, const tileset_loader& load, level_map& map) {
    map_parts parts;
    if (std::string problem = format == map_format::xml ? read_xml_map(map_text, parts)
                                                        : read_json_map(map_text, parts);
        !problem.empty()) {
        return {problem};
    }
    if (std::string problem = check_shape(parts); !problem.empty()) {
        return {problem};
    }
    // Going on with part of the list would credit tiles of an unread tileset to one with a lower
    // firstgid, so the map is refused.
    if (parts.tileset_count > tileset_reference_limit) {
        return {"names " + std::to_string(parts.tileset_count) + " tilesets; a level map uses " +
                tiled_tileset_name + " (at most " + std::to_string(tileset_reference_limit) +
                " tilesets are read)"};
    }

    std::vector<tileset_in_map> tilesets;
    for (const tileset_reference& reference : parts.tilesets) {
        tileset_in_map in_map;
        std::string name;
        if (std::string problem = tiles_of(reference, load, in_map.tiles, in_map.firstgid, name);
            !problem.empty()) {
            return {"tileset " + name + ": " + problem};
        }
        tilesets.push_back(in_map);
    }

    std::array<uint32_t, grid_cells> gids = {};
    if (std::string problem = decode_layer(parts.data, gids); !problem.empty()) {
        return {problem};
    }
    std::vector<std::string> problems;
    for (size_t i = 0; i < grid_cells; ++i) {
        const uint32_t gid = gids[i];
        // The layer runs row by row, and the added 1 steps over column 0 and row 0: cell 17 is
        // column 2, row 2.
        const std::string place =
            tiled_cell_place(level, static_cast<int32_t>(i % grid_columns) + 1,
                             static_cast<int32_t>(i / grid_columns) + 1);
        // Kept apart because an empty cell and a tile with the key "." both leave 0 in `cells`.
        map.cell_empty[i] = gid == 0;
        map.cells[i] = 0;
        if (gid == 0) {
            continue;
        }
        // Has to come before the lookup: with a flag set, the number is above any accepted
        // firstgid and would be searched for in the wrong place.
        if ((gid & 0xF0000000u) != 0) {
            problems.push_back(place +
                               ": the tile is flipped or rotated; the editor draws tiles only "
                               "as they are");
            continue;
        }
        const tileset_in_map* owner = nullptr;
        for (const tileset_in_map& t : tilesets) {
            // The owner is the tileset with the highest firstgid not above the number, whatever
            // order the map lists them in. With 1 and 65, number 64 is tile 63 of the first and
            // number 70 is tile 5 of the second.
            if (t.firstgid <= gid && (owner == nullptr || t.firstgid > owner->firstgid)) {
                owner = &t;
            }
        }
        // The default iterator only gives the expression a value when there is no owner; the next
        // test checks the owner first, so it is never compared.
        const auto tile = owner != nullptr ? owner->tiles->tiles.find(gid - owner->firstgid)
                                           : std::map<uint32_t, tile_info>::const_iterator();
        if (owner == nullptr || tile == owner->tiles->tiles.end()) {
            problems.push_back(place + ": tile " + std::to_string(gid) +
                               " is not a KOREL tile (it has no key)");
        } else if (!tile->second.drawable) {
            problems.push_back(place + ": tile " + cell_spelling(tile->second.value) +
                               " has no image the editor can draw");
        } else {
            map.cells[i] = static_cast<int16_t>(tile->second.value);
        }
    }
    // Handed on as written, without a check here, even when some cells had problems.
    map.hidden = parts.hidden;
    map.undrawable = parts.undrawable;
    map.exported = parts.exported;
    return problems;
}

}  // namespace levels
