// A level map and its tilesets in Tiled's JSON (.tmj, .json, .tsj), read into the record the
// checks share.
#include <nlohmann/json.hpp>

#include "levels/tiled/tiled_map_parts.h"

namespace levels {

namespace {

using json = nlohmann::json;

// Tiled's maps nest a few levels deep; deeper text is refused before it is parsed, so that no
// walk over it can run the stack out.
constexpr int32_t nesting_limit = 64;
// Bounds the recursion of tile_layer_in. A group inside a group costs two levels of JSON nesting,
// its object and its "layers" array, so nesting_limit alone would let about thirty of them
// through.
constexpr int32_t group_depth_limit = 16;

// Counts open brackets in one pass without recursion, so it can run on any text before the parser
// does. Brackets inside strings are ignored, and unbalanced ones are left for the parser to
// refuse.
bool nested_too_deep(const std::string& text) {
    int32_t depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the character after a backslash, so that an escaped quote does not end the
                // string and expose the brackets behind it.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > nesting_limit) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Parses `text` into `doc`; returns an empty string or the problem.
std::string parse(const std::string& text, json& doc) {
    if (nested_too_deep(text)) {
        return "not a Tiled JSON file (nested deeper than " + std::to_string(nesting_limit) +
               " levels)";
    }
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        // A syntax error, or a number too large for any type (out of range); the library's
        // "[json.exception...] " in front of the reason is left out.
        const std::string what = e.what();
        const size_t reason = what.find("] ");
        return "not a complete JSON file (" +
               (reason == std::string::npos ? what : what.substr(reason + 2)) + ")";
    }
    // The callers look members up by name as soon as this function succeeds, so an array or a bare
    // value at the top is refused here.
    if (!doc.is_object()) {
        return "is JSON with " + std::string(doc.is_array() ? "an array" : doc.type_name()) +
               " at the top; Tiled's maps and tilesets are one JSON object";
    }
    return "";
}

// A member as text: a string as it is, a number in decimal, true or false, "" when missing.
std::string text_of(const json& object, const char* name) {
    // Everything is turned into text so that the checks can compare and print one form: the number
    // 16 and the string "16" both give "16".
    const auto it = object.find(name);
    if (it == object.end()) {
        return "";
    }
    if (it->is_string()) {
        return it->get<std::string>();
    }
    if (it->is_boolean()) {
        return it->get<bool>() ? "true" : "false";
    }
    // Has to come before the test for integers, which is also true for unsigned numbers; read as a
    // signed one, a value above the signed 64-bit range would change.
    if (it->is_number_unsigned()) {
        return std::to_string(it->get<uint64_t>());
    }
    if (it->is_number_integer()) {
        return std::to_string(it->get<int64_t>());
    }
    // Fractions, null, arrays and objects end here. They are cut to 32 characters so that a large
    // value cannot flood a message; 16.0 stays "16.0" and so does not pass for "16".
    return it->dump().substr(0, 32);
}

// The pointer leads into `object` and holds only while that document is alive and unchanged. A
// member whose value is null is still found; nullptr means there is no such member.
const json* member(const json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// The value of property `name` in the object's "properties" array as text.
std::optional<std::string> property_text(const json& owner, const char* name) {
    const json* properties = member(owner, "properties");
    if (properties == nullptr || !properties->is_array()) {
        return std::nullopt;
    }
    for (const json& p : *properties) {
        // The first property of that name wins. One without a value gives "", which callers can
        // tell from nullopt, the answer when the property itself is absent.
        if (p.is_object() && text_of(p, "name") == name) {
            return text_of(p, "value");
        }
    }
    return std::nullopt;
}

// Serves a tileset file and a tileset embedded in a map alike. Tiles without a key are passed
// over, and the first bad one ends the read, with the tiles before it already in `into`.
std::string read_tiles(const json& tileset, tileset_tiles& into) {
    const std::string width = text_of(tileset, "tilewidth"),
                      height = text_of(tileset, "tileheight");
    if (width != "16" || height != "16") {
        return "has tiles of " + width + " x " + height + " pixels, not 16 x 16";
    }
    if (const json* tiles = member(tileset, "tiles"); tiles != nullptr && tiles->is_array()) {
        for (const json& tile : *tiles) {
            if (!tile.is_object()) {
                continue;
            }
            const std::optional<std::string> key = property_text(tile, key_property);
            if (!key) {
                continue;
            }
            const std::optional<int32_t> id = parse_number(text_of(tile, "id"), 0, 1 << 30);
            if (!id) {
                return "a tile with the key \"" + *key + "\" has no tile id";
            }
            const std::optional<std::string> drawable = property_text(tile, drawable_property);
            // A tile counts as drawable unless the property says "false". Because text_of spells a
            // boolean as text, a boolean false and the string "false" have the same effect.
            if (std::string problem = add_keyed_tile(into, static_cast<uint32_t>(*id), *key,
                                                     !drawable || *drawable != "false");
                !problem.empty()) {
                return problem;
            }
        }
    }
    into.level_0 = property_text(tileset, level_0_property).value_or("");
    return "";
}

// Translates JSON type names into the words that map_layer uses and check_shape compares. An
// unknown type is passed on as it stands, so the layer is still counted and is not taken for a
// tile layer.
std::string layer_kind(const json& layer) {
    const std::string type = text_of(layer, "type");
    return type == "tilelayer"     ? "tile"
           : type == "objectgroup" ? "object"
           : type == "imagelayer"  ? "image"
           : type == "group"       ? "group"
                                   : type;
}

// Searches depth first in document order and gives the name of the first tile layer found. Depth 1
// is the list directly in `group`; groups found at depth 16 are not entered and count as holding
// no tile layer.
std::optional<std::string> tile_layer_in(const json& group, int32_t depth = 1) {
    const json* layers = member(group, "layers");
    if (layers == nullptr || !layers->is_array()) {
        return std::nullopt;
    }
    for (const json& child : *layers) {
        if (!child.is_object()) {
            continue;
        }
        const std::string kind = layer_kind(child);
        if (kind == "tile") {
            return text_of(child, "name");
        }
        if (kind == "group" && depth < group_depth_limit) {
            if (std::optional<std::string> inside = tile_layer_in(child, depth + 1)) {
                return inside;
            }
        }
    }
    return std::nullopt;
}

// Data given as a string keeps its encoding for decode_layer to unpack. Data given as an array
// leaves `encoding` empty, which is what sends decode_layer to `gids`.
void read_data(const json& layer, layer_data& into) {
    into.chunks = member(layer, "chunks") != nullptr;
    into.compression = text_of(layer, "compression");
    const json* data = member(layer, "data");
    if (data != nullptr && data->is_string()) {
        into.encoding = text_of(layer, "encoding");
        into.text = data->get<std::string>();
        return;
    }
    if (data == nullptr || !data->is_array()) {
        // A layer in chunks normally has no "data" member. No problem is set for it, since
        // decode_layer looks at `chunks` first and gives the fitting message.
        into.problem = into.chunks ? "" : "the layer has no data";
        return;
    }
    for (const json& gid : *data) {
        // The library stores whole numbers from 0 up as unsigned, so this one test turns away
        // negative numbers, fractions and strings.
        if (!gid.is_number_unsigned() || gid.get<uint64_t>() > 0xFFFFFFFFu) {
            into.problem = "the layer's data holds something other than tile numbers";
            return;
        }
        into.gids.push_back(static_cast<uint32_t>(gid.get<uint64_t>()));
        // One number past 192 is enough for decode_layer to report too many cells, so the rest of
        // a long array is not copied.
        if (into.gids.size() > grid_cells) {
            return;
        }
    }
}

}  // namespace

// Copies what the map says without judging its shape: sizes stay text for check_shape. Only a text
// that does not parse or is no map fails here; trouble inside an embedded tileset is kept with its
// reference.
std::string read_json_map(const std::string& text, map_parts& parts) {
    json doc;
    if (std::string problem = parse(text, doc); !problem.empty()) {
        return problem;
    }
    if (text_of(doc, "type") != "map") {
        return "is not a map (its \"type\" is not \"map\")";
    }
    parts.orientation = text_of(doc, "orientation");
    parts.infinite = text_of(doc, "infinite") == "true";
    parts.width = text_of(doc, "width");
    parts.height = text_of(doc, "height");
    parts.tile_width = text_of(doc, "tilewidth");
    parts.tile_height = text_of(doc, "tileheight");
    bool tile_layer_seen = false;
    if (const json* layers = member(doc, "layers"); layers != nullptr && layers->is_array()) {
        for (const json& layer : *layers) {
            if (!layer.is_object()) {
                continue;
            }
            map_layer seen{layer_kind(layer), text_of(layer, "name"), std::nullopt};
            if (seen.kind == "group") {
                // The name found here lets check_shape tell the designer which layer to move out
                // of the group.
                seen.tile_layer_inside = tile_layer_in(layer);
            }
            // The cells come from the first tile layer at the top. Later ones are still added to
            // `layers`, so the count in check_shape refuses the map instead of dropping them
            // unnoticed.
            if (seen.kind == "tile" && !tile_layer_seen) {
                tile_layer_seen = true;
                parts.layer_width = text_of(layer, "width");
                parts.layer_height = text_of(layer, "height");
                read_data(layer, parts.data);
            }
            parts.layers.push_back(std::move(seen));
        }
    }
    if (const json* tilesets = member(doc, "tilesets");
        tilesets != nullptr && tilesets->is_array()) {
        for (const json& ts : *tilesets) {
            // Objects past the limit are still counted though not read, so that read_level_map can
            // state how many tilesets the map names. Entries that are not objects are not counted.
            if (!ts.is_object() || ++parts.tileset_count > tileset_reference_limit) {
                continue;
            }
            tileset_reference reference;
            reference.firstgid = text_of(ts, "firstgid");
            if (const json* source = member(ts, "source")) {
                // A source that is not a string becomes "" but stays set, so the reference is
                // still treated as a file and not as an embedded tileset.
                reference.source = source->is_string() ? source->get<std::string>() : "";
            } else {
                reference.name = text_of(ts, "name");
                reference.problem = read_tiles(ts, reference.embedded);
            }
            parts.tilesets.push_back(std::move(reference));
        }
    }
    parts.hidden = property_text(doc, hidden_property).value_or("");
    parts.undrawable = property_text(doc, undrawable_property).value_or("");
    parts.exported = property_text(doc, exported_property).value_or("");
    return "";
}

// Parses the whole text to find out, and treats text that does not parse as a plain no. The shape
// of the map is not looked at.
bool is_json_map(const std::string& text) {
    json doc;
    return parse(text, doc).empty() && text_of(doc, "type") == "map";
}

std::string read_json_tileset(const std::string& text, tileset_tiles& tiles) {
    json doc;
    if (std::string problem = parse(text, doc); !problem.empty()) {
        return problem;
    }
    if (text_of(doc, "type") != "tileset") {
        return "is not a tileset";
    }
    return read_tiles(doc, tiles);
}

}  // namespace levels
