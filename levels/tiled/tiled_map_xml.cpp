// A level map and its tilesets in Tiled's XML (.tmx, .tsx), read into the record the checks share.
#include <cstring>

#include <pugixml.hpp>

#include "levels/tiled/tiled_map_parts.h"

namespace levels {

namespace {

// The text of property `name` below `owner` (Tiled writes a text of several lines as the
// element's content, one line as its value attribute); nothing when there is none.
std::optional<std::string> property_text(const pugi::xml_node& owner, const char* name) {
    // A missing `properties` element gives a null node with no children, so the loop simply does
    // not run. Of two properties with the same name, the first wins.
    for (const pugi::xml_node p : owner.child("properties").children("property")) {
        if (std::strcmp(p.attribute("name").value(), name) == 0) {
            const pugi::xml_attribute value = p.attribute("value");
            return value ? std::string(value.value()) : std::string(p.child_value());
        }
    }
    return std::nullopt;
}

std::string parse_problem(const pugi::xml_parse_result& result) {
    return std::string("not a complete XML file (") + result.description() + " at byte " +
           std::to_string(result.offset) + ")";
}

// A missing size attribute reads as 0 and is refused like a wrong one. The message quotes the
// attributes as written: 32 by 32 gives "has tiles of 32 x 32 pixels, not 16 x 16". The "16 x 16"
// is fixed text, so it must change together with `cell_pixels`.
std::string tile_size_problem(const pugi::xml_node& tileset) {
    if (tileset.attribute("tilewidth").as_int() != cell_pixels ||
        tileset.attribute("tileheight").as_int() != cell_pixels) {
        return "has tiles of " + std::string(tileset.attribute("tilewidth").value()) + " x " +
               tileset.attribute("tileheight").value() + " pixels, not 16 x 16";
    }
    return "";
}

// Serves both a tileset embedded in a map and one in its own file. It stops at the first problem,
// and `into` then keeps the tiles added before it, so its content counts only when "" is returned.
std::string read_tiles(const pugi::xml_node& tileset, tileset_tiles& into) {
    if (std::string problem = tile_size_problem(tileset); !problem.empty()) {
        return problem;
    }
    for (const pugi::xml_node tile : tileset.children("tile")) {
        const std::optional<std::string> key = property_text(tile, key_property);
        // A tile without the key property is passed over without a problem.
        if (!key) {
            continue;
        }
        const std::optional<std::string> drawable = property_text(tile, drawable_property);
        // Only the exact text "false" marks a tile as not drawable. The export writes the property
        // for such tiles alone, so a missing one has to mean drawable.
        if (std::string problem = add_keyed_tile(into, tile.attribute("id").as_uint(), *key,
                                                 !drawable || *drawable != "false");
            !problem.empty()) {
            return problem;
        }
    }
    into.level_0 = property_text(tileset, level_0_property).value_or("");
    return "";
}

// The layer kinds of Tiled's XML, by element name; "" for an element that is no layer.
std::string layer_kind(const pugi::xml_node& node) {
    const std::string name = node.name();
    return name == "layer"         ? "tile"
           : name == "objectgroup" ? "object"
           : name == "imagelayer"  ? "image"
           : name == "group"       ? "group"
                                   : "";
}

// Groups inside groups are looked into this deep; a map is a few kilobytes, and a hostile one
// must not run the stack out.
constexpr int32_t group_depth_limit = 16;

// The name of the first tile layer inside a group.
std::optional<std::string> tile_layer_in(const pugi::xml_node& group, int32_t depth = 1) {
    // Searches depth first in document order. The outermost group is depth 1, so the sixteenth
    // nested group is still searched for tile layers, but groups inside it are not entered.
    for (const pugi::xml_node child : group.children()) {
        const std::string kind = layer_kind(child);
        if (kind == "tile") {
            return std::string(child.attribute("name").value());
        }
        if (kind == "group" && depth < group_depth_limit) {
            if (std::optional<std::string> inside = tile_layer_in(child, depth + 1)) {
                return inside;
            }
        }
    }
    return std::nullopt;
}

// Fills either `text` or `gids`, depending on the encoding. A missing data element arrives as a
// null node and leaves the strings empty, `chunks` false and no gids.
void read_data(const pugi::xml_node& data, layer_data& into) {
    into.encoding = data.attribute("encoding").value();
    into.compression = data.attribute("compression").value();
    into.chunks = static_cast<bool>(data.child("chunk"));
    // With an encoding named, the content is handed on undecoded; only data without one has its
    // cells as `tile` elements.
    if (!into.encoding.empty()) {
        into.text = data.child_value();
        return;
    }
    for (const pugi::xml_node tile : data.children("tile")) {
        into.gids.push_back(tile.attribute("gid").as_uint());
        // Stops at one gid more than the grid holds: enough for the size to show that there are
        // too many, without storing an endless list.
        if (into.gids.size() > grid_cells) {
            return;
        }
    }
}

}  // namespace

// Returns "" once the text is read as a map, which does not yet mean that its values are
// acceptable: sizes and orientation are copied as text, and a problem in an embedded tileset is
// left in its own reference.
std::string read_xml_map(const std::string& text, map_parts& parts) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) {
        return parse_problem(parsed);
    }
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "map") != 0) {
        return "is not a map (no <map> element at the top)";
    }
    parts.orientation = root.attribute("orientation").value();
    parts.infinite = root.attribute("infinite").as_int() != 0;
    parts.width = root.attribute("width").value();
    parts.height = root.attribute("height").value();
    parts.tile_width = root.attribute("tilewidth").value();
    parts.tile_height = root.attribute("tileheight").value();
    bool tile_layer_seen = false;
    for (const pugi::xml_node child : root.children()) {
        const std::string kind = layer_kind(child);
        // Elements such as `properties` and `tileset` are children of the map too, but no layers.
        if (kind.empty()) {
            continue;
        }
        map_layer layer{kind, child.attribute("name").value(), std::nullopt};
        if (kind == "group") {
            layer.tile_layer_inside = tile_layer_in(child);
        }
        parts.layers.push_back(std::move(layer));
        // Every top-level layer is listed, but size and data come from the first tile layer alone.
        // One inside a group is noted by name and its cells are not read.
        if (kind == "tile" && !tile_layer_seen) {
            tile_layer_seen = true;
            parts.layer_width = child.attribute("width").value();
            parts.layer_height = child.attribute("height").value();
            read_data(child.child("data"), parts.data);
        }
    }
    for (const pugi::xml_node ts : root.children("tileset")) {
        // Counting goes on past the limit while storing stops, so `tileset_count` can be larger
        // than the number of entries in `tilesets`.
        if (++parts.tileset_count > tileset_reference_limit) {
            continue;
        }
        tileset_reference reference;
        reference.firstgid = ts.attribute("firstgid").value();
        // The presence of the attribute decides, not its text: an empty `source` still makes the
        // reference an external one.
        if (const pugi::xml_attribute source = ts.attribute("source")) {
            reference.source = source.value();
        } else {
            reference.name = ts.attribute("name").value();
            reference.problem = read_tiles(ts, reference.embedded);
        }
        parts.tilesets.push_back(std::move(reference));
    }
    // The export leaves out the hidden and undrawable properties when it has nothing to list, so
    // "" is an ordinary value for them here.
    parts.hidden = property_text(root, hidden_property).value_or("");
    parts.undrawable = property_text(root, undrawable_property).value_or("");
    parts.exported = property_text(root, exported_property).value_or("");
    return "";
}

std::string read_xml_tileset(const std::string& text, tileset_tiles& tiles) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) {
        return parse_problem(parsed);
    }
    if (std::strcmp(doc.document_element().name(), "tileset") != 0) {
        return "is not a tileset";
    }
    return read_tiles(doc.document_element(), tiles);
}

}  // namespace levels
