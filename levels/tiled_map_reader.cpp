// Reading a level map back from Tiled: the map's shape, its one tile layer in CSV, XML or
// base64 (plain, zlib or gzip), the tilesets that say which value each tile stands for, and the
// properties that carry what the layer does not show.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include <pugixml.hpp>
#include <sys/stat.h>
#include <zlib.h>

#include "levels/tiled_files.h"

namespace levels {

// Turns the XML of one level map into 192 cell values and two property texts, and holds the key
// and position-line formats that go with them. read_level_map leads: it checks the map's shape,
// reads each tileset into a table from tile id to value, decodes the layer into tile numbers and
// looks each number up in the tileset it belongs to. A problem before the lookup ends the reading
// with one message, while problems of single cells are gathered. The helpers return their problem
// as text, empty for success, and the functions share no state beyond their arguments.
std::string tiled_map_name(int32_t level) {
    char name[16] = {};
    std::snprintf(name, sizeof name, "level-%02d.tmx", static_cast<int>(level));
    return name;
}

// Id 0 gives 1 (key A), id 62 gives 63, and the last id, 63, gives 0 for the empty cell.
int32_t value_of_tile_id(int32_t id) {
    return id == empty_tile_id ? 0 : id + 1;
}

std::string key_of_tile_id(int32_t id) {
    return cell_spelling(value_of_tile_id(id));
}

// "." gives 0, "C" gives 3 and "17" gives 17. "Q", "07" and "16" give nothing: the values 1 to 16
// are spelled only as letters.
std::optional<int32_t> value_of_key(const std::string& key) {
    if (key == ".") {
        return 0;
    }
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'P') {
        return key[0] - 'A' + 1;
    }
    if (key.size() == 2 && key[0] != '0') {
        const std::optional<int32_t> n = parse_number(key, 17, 63);
        // Only the spelling to_string produces counts, so each number has a single key text
        // whatever else parse_number may accept.
        if (n && std::to_string(*n) == key) {
            return n;
        }
    }
    return std::nullopt;
}

// The line break goes between entries and not after the last, so no entries give an empty text and
// one entry a text of a single line.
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

// Entries are appended line by line, so after a problem `entries` still holds the lines before it
// and the caller must not use them. An empty text is no problem and adds nothing.
std::string read_position_lines(const std::string& text,
                                const std::function<bool(int32_t, int32_t)>& allowed,
                                const std::string& allowed_text,
                                std::vector<position_value>& entries) {
    std::array<bool, column_count* row_count> seen = {};
    size_t start = 0;
    // With <= the text after the last line break is read too, even when it is empty. At the end of
    // a text of 20 characters `end` is 20 and `start` becomes 21, which stops the loop. Blank
    // lines are counted, so that the number in a message matches the text.
    for (int32_t line = 1; start <= text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string content = text.substr(start, end - start);
        start = end + 1;
        // Lines that end in CR LF are read like those that end in LF.
        if (!content.empty() && content.back() == '\r') {
            content.pop_back();
        }
        if (content.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        // Eight places hold the seven characters that the format lets through and the closing
        // zero; the two widths must change together.
        char column_text[8] = {}, row_text[8] = {}, value_text[8] = {};
        int used = 0;
        // %n stores how much was consumed and is not counted in the 3. Comparing it with the
        // length refuses a line with something after the value, such as "column 3 row 2: 40 x". A
        // space in the format matches any amount of white space, none included.
        const bool shaped =
            std::sscanf(content.c_str(), " column %7[0-9] row %7[0-9] : %7[-0-9] %n", column_text,
                        row_text, value_text, &used) == 3 &&
            static_cast<size_t>(used) == content.size();
        // These run even for a line of the wrong shape, where the zero-filled buffers may be
        // empty; the results are used only after `shaped` has been tested.
        const std::optional<int32_t> column = parse_number(column_text, 0, 16);
        const std::optional<int32_t> row = parse_number(row_text, 0, 12);
        const std::optional<int32_t> value = parse_number(value_text, -32768, 32767);
        const std::string where = "line " + std::to_string(line) + ": ";
        if (!shaped || !column || !row || !value) {
            return where + "expected \"column X row Y: V\" (X 0..16, Y 0..12, V -32768..32767)";
        }
        if (!allowed(*column, *row)) {
            return where + "column " + std::to_string(*column) + " row " + std::to_string(*row) +
                   " is not " + allowed_text;
        }
        bool& was = seen[static_cast<size_t>(*column * row_count + *row)];
        if (was) {
            return where + "column " + std::to_string(*column) + " row " + std::to_string(*row) +
                   " is given twice";
        }
        was = true;
        // The cast loses nothing, as the value was held to -32768..32767 above.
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
    // Asks for one byte more than the limit, so that a file of exactly 1048576 bytes can be told
    // from a larger one.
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

// The text of property `name` below `owner` (Tiled writes a text of several lines as the
// element's content, one line as its value attribute); nothing when there is none.
std::optional<std::string> property_text(const pugi::xml_node& owner, const char* name) {
    // Looks only at the owner's own <properties>, so a property of a tile is not taken for one of
    // its tileset. The first of several with the same name wins.
    for (const pugi::xml_node p : owner.child("properties").children("property")) {
        if (std::strcmp(p.attribute("name").value(), name) == 0) {
            const pugi::xml_attribute value = p.attribute("value");
            // A value attribute counts even when it is empty; the element's content is read only
            // when the attribute is absent.
            return value ? std::string(value.value()) : std::string(p.child_value());
        }
    }
    return std::nullopt;
}

std::string parse_problem(const pugi::xml_parse_result& result) {
    return std::string("not a complete XML file (") + result.description() + " at byte " +
           std::to_string(result.offset) + ")";
}

// The tiles of one tileset: the value and drawability of each tile id that has a key.
struct tile_info {
    // 0 to 63, as value_of_key gives it.
    int32_t value = 0;
    bool drawable = true;
};
struct tileset_tiles {
    // The tile number in the map that stands for tile id 0 of this tileset.
    uint32_t firstgid = 0;
    std::string name;  // as the map names it, for messages
    // Keyed by the id within the tileset, not by the map's tile number. A tile without a key has
    // no entry, which is how a cell that uses it is found out.
    std::map<uint32_t, tile_info> tiles;
};

// Fills `into.tiles` from a <tileset> element, whether it stands in the map or is the root of a
// file of its own. After a problem the table may be half filled.
std::string read_tiles(const pugi::xml_node& tileset, tileset_tiles& into) {
    // A missing attribute reads as 0 and is refused as well.
    if (tileset.attribute("tilewidth").as_int() != cell_pixels ||
        tileset.attribute("tileheight").as_int() != cell_pixels) {
        return "has tiles of " + std::string(tileset.attribute("tilewidth").value()) + " x " +
               tileset.attribute("tileheight").value() + " pixels, not 16 x 16";
    }
    for (const pugi::xml_node tile : tileset.children("tile")) {
        const std::optional<std::string> key = property_text(tile, key_property);
        if (!key) {
            // A tile without a key is no problem here, only when a cell uses it. A wrong key,
            // below, refuses the whole tileset even if no cell uses the tile.
            continue;
        }
        const std::optional<int32_t> value = value_of_key(*key);
        if (!value) {
            return "tile " + std::string(tile.attribute("id").value()) + " has the key \"" + *key +
                   "\" (A..P, 17..63 or .)";
        }
        const std::optional<std::string> drawable = property_text(tile, drawable_property);
        // Only the exact text "false" makes a tile undrawable; without the property it can be
        // drawn.
        into.tiles[tile.attribute("id").as_uint()] = {*value, !drawable || *drawable != "false"};
    }
    return "";
}

// The cells' tile numbers of the layer's <data>, 192 of them. Returns an empty string or the
// problem.
std::string decode_csv(const char* text, std::array<uint32_t, grid_cells>& gids) {
    size_t count = 0;
    const char* p = text;
    const auto skip_space = [&] {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            ++p;
        }
    };
    skip_space();
    // Each turn reads one number and the comma after it. A comma after the last number is
    // accepted, because the loop then finds the end of the text; two commas in a row or two
    // numbers with only a space between are refused.
    while (*p != '\0') {
        uint64_t n = 0;
        size_t digits = 0;
        while (*p >= '0' && *p <= '9') {
            n = n * 10 + static_cast<uint64_t>(*p - '0');
            // Checked after every digit, so `n` stays far below what 64 bits hold: 4294967296 is
            // refused at its tenth digit. The limit on digits also stops an endless run of leading
            // zeros.
            if (++digits > 10 || n > 0xFFFFFFFFu) {
                return "a tile number in the layer is larger than 4294967295";
            }
            ++p;
        }
        if (digits == 0) {
            return "the layer's CSV data holds something other than tile numbers";
        }
        // Comes before the store, so `count` never indexes past the array.
        if (count == grid_cells) {
            return "the layer holds more than 192 cells";
        }
        gids[count++] = static_cast<uint32_t>(n);
        skip_space();
        if (*p == ',') {
            ++p;
            skip_space();
        } else if (*p != '\0') {
            return "the layer's CSV data holds something other than tile numbers";
        }
    }
    if (count != grid_cells) {
        return "the layer holds " + std::to_string(count) + " cells, not 192";
    }
    return "";
}

// Gives 0 to 63 for a character of the base64 alphabet and -1 for any other: 'A' is 0, 'a' 26, '0'
// 52.
int32_t base64_digit(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// Each character adds six bits, and a byte is taken out as soon as eight are held. "TW" gives 19
// and 22, together 1238 in 12 bits; shifted right by 4 that is the byte 77, and four bits remain.
// Bits left at the end are dropped. The number of bytes is not judged here but by decode_layer.
std::string decode_base64(const char* text, std::vector<uint8_t>& out) {
    uint32_t bits = 0;
    int32_t held = 0;
    bool padding = false;
    for (const char* p = text; *p != '\0'; ++p) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        if (c == '=') {
            // After the first '=' only more '=' and white space may follow. How many there are is
            // not checked.
            padding = true;
            continue;
        }
        const int32_t d = base64_digit(c);
        if (d < 0 || padding) {
            return "the layer's base64 data is damaged";
        }
        bits = (bits << 6) | static_cast<uint32_t>(d);
        held += 6;
        if (held >= 8) {
            held -= 8;
            // Bits already taken out stay in the upper part of `bits`; the cast to a byte cuts
            // them off.
            out.push_back(static_cast<uint8_t>(bits >> held));
        }
    }
    return "";
}

// Unpacks a zlib or gzip stream into exactly the 768 bytes of a level's layer; anything that
// would unpack to more stops at the 769th byte.
std::string inflate_layer(const std::vector<uint8_t>& packed, bool gzip,
                          std::array<uint8_t, 4 * grid_cells>& out) {
    z_stream z = {};
    // Adding 16 to the window size makes zlib expect a gzip header; without it a zlib header is
    // expected.
    if (inflateInit2(&z, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) {
        return "cannot unpack the layer";
    }
    uint8_t spill = 0;
    // The cast is for zlib's interface, whose input pointer may be declared without const; inflate
    // only reads from it.
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int status = inflate(&z, Z_FINISH);
    // With the buffer full and no end seen, either just the stream's closing part is left or more
    // data follows. One spare byte decides it: the total stays at 768 or reaches 769.
    if (status != Z_STREAM_END && z.avail_out == 0) {
        z.next_out = &spill;
        z.avail_out = 1;
        status = inflate(&z, Z_FINISH);
    }
    // Taken before the stream is released. The release comes ahead of the checks, so that each
    // return below leaves nothing allocated.
    const uLong produced = z.total_out;
    inflateEnd(&z);
    // Must come before the test of `status`: a stream stopped at the 769th byte has usually not
    // reached its end and would be called damaged.
    if (produced > out.size()) {
        return "the compressed layer unpacks to more than the 768 bytes of 192 cells";
    }
    if (status != Z_STREAM_END) {
        return "the compressed layer is damaged or cut short";
    }
    if (produced != out.size()) {
        // Four bytes make a cell, so a sound stream of 400 bytes is reported as 100 cells.
        return "the layer holds " + std::to_string(produced / 4) + " cells, not 192";
    }
    return "";
}

// Brings each of the accepted forms of <data> to the same 192 tile numbers, flag bits included.
// The array is complete only when the returned text is empty.
std::string decode_layer(const pugi::xml_node& data, std::array<uint32_t, grid_cells>& gids) {
    const std::string encoding = data.attribute("encoding").value();
    const std::string compression = data.attribute("compression").value();
    // Without an encoding the cells are <tile> elements, one for each cell.
    if (encoding.empty()) {
        size_t count = 0;
        for (const pugi::xml_node tile : data.children("tile")) {
            if (count == grid_cells) {
                return "the layer holds more than 192 cells";
            }
            // A <tile> without a gid reads as 0, the number of an empty cell, and still counts as
            // a cell.
            gids[count++] = tile.attribute("gid").as_uint();
        }
        return count == grid_cells ? ""
                                   : "the layer holds " + std::to_string(count) + " cells, not 192";
    }
    if (encoding == "csv" && compression.empty()) {
        return decode_csv(data.child_value(), gids);
    }
    if (encoding != "base64") {
        return "the layer's encoding \"" + encoding + "\" is not CSV or base64";
    }
    if (!compression.empty() && compression != "zlib" && compression != "gzip") {
        return "the layer's compression \"" + compression +
               "\" is not supported (choose CSV, base64, zlib or gzip as the tile layer format)";
    }
    std::vector<uint8_t> packed;
    if (std::string problem = decode_base64(data.child_value(), packed); !problem.empty()) {
        return problem;
    }
    std::array<uint8_t, 4 * grid_cells> raw = {};
    if (compression.empty()) {
        // The size must be exact before the copy, which takes 768 bytes whatever `packed` holds.
        if (packed.size() != raw.size()) {
            return "the layer holds " + std::to_string(packed.size() / 4) + " cells, not 192";
        }
        std::memcpy(raw.data(), packed.data(), raw.size());
    } else if (std::string problem = inflate_layer(packed, compression == "gzip", raw);
               !problem.empty()) {
        return problem;
    }
    for (size_t i = 0; i < grid_cells; ++i) {
        // The bytes are stored lowest first, so 05 01 00 00 is 5 + 256 = 261. Building the number
        // from shifts gives the same result on a machine of either byte order, and widening first
        // keeps the top byte from being shifted into the sign of an int.
        gids[i] = uint32_t(raw[4 * i]) | uint32_t(raw[4 * i + 1]) << 8 |
                  uint32_t(raw[4 * i + 2]) << 16 | uint32_t(raw[4 * i + 3]) << 24;
    }
    return "";
}

// The kinds of layer a map can hold; other children, such as tilesets and properties, do not
// count. A group counts as one layer, whatever is in it.
bool is_layer(const pugi::xml_node& node) {
    const std::string name = node.name();
    return name == "layer" || name == "objectgroup" || name == "imagelayer" || name == "group";
}

// The map's shape: orthogonal, finite, 16 x 12 cells of 16 x 16 pixels, one tile layer.
std::string check_shape(const pugi::xml_node& map) {
    // A missing orientation reads as an empty text and is refused, while a missing "infinite"
    // below reads as 0 and passes as finite.
    if (std::strcmp(map.attribute("orientation").value(), "orthogonal") != 0) {
        return std::string("is ") + map.attribute("orientation").value() + ", not orthogonal";
    }
    if (map.attribute("infinite").as_int() != 0) {
        return "is an infinite map; a level is 16 x 12 cells";
    }
    const int32_t width = map.attribute("width").as_int(),
                  height = map.attribute("height").as_int();
    const int32_t tile_width = map.attribute("tilewidth").as_int();
    const int32_t tile_height = map.attribute("tileheight").as_int();
    if (width != grid_columns || height != grid_rows || tile_width != cell_pixels ||
        tile_height != cell_pixels) {
        return "is " + std::to_string(width) + " x " + std::to_string(height) + " cells of " +
               std::to_string(tile_width) + " x " + std::to_string(tile_height) +
               " pixels; a level is 16 x 12 cells of 16 x 16 pixels";
    }
    int32_t layers = 0;
    for (const pugi::xml_node child : map.children()) {
        layers += is_layer(child) ? 1 : 0;
    }
    const pugi::xml_node layer = map.child("layer");
    // Both tests are needed: a map whose single layer is an object layer or a group has the right
    // count but no tile layer of its own.
    if (layers != 1 || !layer) {
        return "has " + std::to_string(layers) +
               " layers; a level map has exactly one tile layer (merge or delete the others)";
    }
    // The layer carries its own size, which is checked apart from the map's.
    if (layer.attribute("width").as_int() != grid_columns ||
        layer.attribute("height").as_int() != grid_rows) {
        return "has a tile layer of " + std::string(layer.attribute("width").value()) + " x " +
               layer.attribute("height").value() + " cells, not 16 x 12";
    }
    if (layer.child("data").child("chunk")) {
        return "keeps its layer in chunks, as infinite maps do";
    }
    return "";
}

// Counts from 1, as the position lines do for cells of the grid: cell 20 is column 5, row 2.
std::string cell_place(size_t i) {
    return "column " + std::to_string(i % grid_columns + 1) + ", row " +
           std::to_string(i / grid_columns + 1);
}

}  // namespace

// A cell with a problem is left at 0 in `map`, and an early return leaves `map` untouched, so
// callers may use it only when the returned list is empty.
std::vector<std::string> read_level_map(const std::string& map_text, const tileset_loader& load,
                                        level_map& map) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(map_text.data(), map_text.size());
    if (!parsed) {
        return {parse_problem(parsed)};
    }
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "map") != 0) {
        return {"is not a map (no <map> element at the top)"};
    }
    if (std::string problem = check_shape(root); !problem.empty()) {
        return {problem};
    }

    std::vector<tileset_tiles> tilesets;
    for (const pugi::xml_node ts : root.children("tileset")) {
        tileset_tiles tiles;
        tiles.firstgid = ts.attribute("firstgid").as_uint();
        const pugi::xml_attribute source = ts.attribute("source");
        std::string problem;
        // With a source the tiles are in a file that `load` fetches; without one they are written
        // in the map itself. Both end in the same table.
        if (source) {
            tiles.name = source.value();
            std::string text;
            pugi::xml_document tileset_doc;
            // The parsed tileset lives only for this pass of the loop. That is enough, as
            // read_tiles copies what it needs into `tiles`.
            if (problem = load(tiles.name, text); problem.empty()) {
                const pugi::xml_parse_result r = tileset_doc.load_buffer(text.data(), text.size());
                // The order matters: the root's name means something only once parsing succeeded,
                // and its tiles only once it is a tileset.
                problem = !r ? parse_problem(r)
                          : std::strcmp(tileset_doc.document_element().name(), "tileset") != 0
                              ? "is not a tileset"
                              : read_tiles(tileset_doc.document_element(), tiles);
            }
        } else {
            tiles.name = std::string("the tileset \"") + ts.attribute("name").value() + "\"";
            problem = read_tiles(ts, tiles);
        }
        if (!problem.empty()) {
            return {"tileset " + tiles.name + ": " + problem};
        }
        tilesets.push_back(std::move(tiles));
    }

    std::array<uint32_t, grid_cells> gids = {};
    if (std::string problem = decode_layer(root.child("layer").child("data"), gids);
        !problem.empty()) {
        return {problem};
    }
    std::vector<std::string> problems;
    for (size_t i = 0; i < grid_cells; ++i) {
        const uint32_t gid = gids[i];
        // Both fields are set before any check, so that a cell skipped below does not keep what
        // the caller's map held before.
        map.cell_empty[i] = gid == 0;
        map.cells[i] = 0;
        if (gid == 0) {
            continue;
        }
        // Tiled keeps flipping and rotation in the top four bits of a tile number: 0x80000005 is
        // tile 5 mirrored left to right. Such a number has to be stopped before the lookup, which
        // takes all of its bits for the number.
        if ((gid & 0xF0000000u) != 0) {
            problems.push_back(cell_place(i) +
                               ": the tile is flipped or rotated; the editor draws tiles only "
                               "as they are");
            continue;
        }
        const tileset_tiles* owner = nullptr;
        // The owner is the tileset with the largest first number not above `gid`, in whatever
        // order the map lists them. With first numbers 1 and 65, tile 70 is id 5 of the second.
        for (const tileset_tiles& t : tilesets) {
            if (t.firstgid <= gid && (owner == nullptr || t.firstgid > owner->firstgid)) {
                owner = &t;
            }
        }
        // Without an owner this is an empty iterator that must not be compared or followed, which
        // is why the next line tests `owner` first.
        const auto tile = owner != nullptr ? owner->tiles.find(gid - owner->firstgid)
                                           : std::map<uint32_t, tile_info>::const_iterator();
        if (owner == nullptr || tile == owner->tiles.end()) {
            problems.push_back(cell_place(i) + ": tile " + std::to_string(gid) +
                               " is not a KOREL tile (it has no key)");
        } else if (!tile->second.drawable) {
            problems.push_back(cell_place(i) + ": tile " + cell_spelling(tile->second.value) +
                               " has no image the editor can draw");
        } else {
            // The value comes from the tile's key, not from its number, so the map may number its
            // tiles differently. The tile with the key "." also stores 0, but its cell does not
            // count as empty: an "undrawable" entry there is not brought back.
            map.cells[i] = static_cast<int16_t>(tile->second.value);
        }
    }
    // The texts are handed on unread. A missing property becomes an empty text, which
    // read_position_lines takes as no entries.
    map.hidden = property_text(root, hidden_property).value_or("");
    map.undrawable = property_text(root, undrawable_property).value_or("");
    return problems;
}

std::string read_tileset_property(const std::string& tileset_text, const std::string& name,
                                  std::string& value) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(tileset_text.data(), tileset_text.size());
    if (!parsed) {
        return parse_problem(parsed);
    }
    if (std::strcmp(doc.document_element().name(), "tileset") != 0) {
        return "is not a tileset";
    }
    // A tileset without the property is no problem: `value` is emptied and the caller sees
    // success.
    value = property_text(doc.document_element(), name.c_str()).value_or("");
    return "";
}

}  // namespace levels
