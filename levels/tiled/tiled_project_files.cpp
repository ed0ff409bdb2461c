// export-tiled's files: the tile sheet drawn by the editor's own level routine into one PNG with
// a tileset over it, one map per level with the values it does not show kept in properties, the
// project and its session.
#include <algorithm>
#include <cstring>
#include <sstream>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "editor/editor.h"
#include "levels/commands.h"
#include "levels/page_render.h"
#include "levels/png_file.h"
#include "levels/tiled/tiled_export.h"
#include "runtime/memory/memory.h"

namespace levels {

namespace {

const uint8_t* sprite_slot(int32_t k) {
    return reinterpret_cast<const uint8_t*>(__ARRAY_SINGLE_SPRITES->data_start) + slot_bytes * k;
}

}  // namespace

// What the editor does with a cell value: draws it, or stops with an error.
bool editor_draws(int32_t value, int32_t mode) {
    return value == 0 || (is_drawable(value) && slot_fits_mode(sprite_slot(value), mode));
}

namespace {

// Tiled's project file for a project of this one folder.
constexpr const char* project_text =
    "{\n"
    "    \"automappingRulesFile\": \"\",\n"
    "    \"commands\": [\n"
    "    ],\n"
    "    \"extensionsPath\": \"extensions\",\n"
    "    \"folders\": [\n"
    "        \".\"\n"
    "    ],\n"
    "    \"objectTypesFile\": \"\",\n"
    "    \"propertyTypes\": [\n"
    "    ]\n"
    "}\n";

// The zoom the project's maps open at in Tiled: a level's 256 x 192 pixels as they are fit whole
// beside Tiled's docks on a 1280 x 800 screen, where twice their size would not, and a zoom
// between the two is drawn smoothed (blurred). The tileset view shows its tiles at twice their
// size.
constexpr int32_t map_zoom = 1;
constexpr int32_t tileset_zoom = 2;

// The names of the sample set's tiles A..P (tools/make_samples.cpp draws them), which Tiled shows
// as each tile's class.
constexpr std::array<const char*, key_tiles> key_tile_names = {
    "brick wall",  "stone block", "blue gem",         "red gem",
    "wooden door", "key",         "the player",       "exit stairs",
    "water",       "boulder",     "gold coin",        "monster",
    "floor",       "bush",        "locked iron door", "spikes"};

// The tile sheet: the tiles for `values` side by side in one row, laid out as cells of a scratch
// level that the editor's level routine draws. A slot that does not fit the mode stays a black
// box. (The tiles are drawn here with the editor's own routine, so that a sheet of the tile art
// written elsewhere can share this drawing.)
picture draw_tile_sheet(int32_t mode, const std::vector<int32_t>& values,
                        std::vector<bool>& drawable) {
    auto* cells = reinterpret_cast<uint8_t*>(__ARRAY_INTEGER_LEVELS->data_start);
    constexpr int32_t scratch_level = 1;
    drawable.assign(values.size(), false);
    for (int32_t column = 1; column <= grid_columns; ++column) {
        for (int32_t row = 1; row <= grid_rows; ++row) {
            const size_t id = static_cast<size_t>((row - 1) * grid_columns + column - 1);
            const int32_t value = id < values.size() ? values[id] : 0;
            const bool draws = editor_draws(value, mode);
            if (id < values.size()) {
                drawable[id] = draws;
            }
            const int16_t stored = static_cast<int16_t>(draws ? value : 0);
            std::memcpy(cells + 2 * value_index(scratch_level, column, row), &stored,
                        sizeof stored);
        }
    }
    const std::vector<uint32_t> grid = level_page_draw(scratch_level);
    picture sheet;
    sheet.width = static_cast<int32_t>(values.size()) * cell_pixels;
    sheet.height = cell_pixels;
    sheet.pixels.resize(static_cast<size_t>(sheet.width) * sheet.height);
    for (size_t id = 0; id < values.size(); ++id) {
        const size_t from_x = id % grid_columns * cell_pixels,
                     from_y = id / grid_columns * cell_pixels;
        for (size_t y = 0; y < static_cast<size_t>(cell_pixels); ++y) {
            std::copy_n(
                grid.begin() + static_cast<std::ptrdiff_t>((from_y + y) * grid_width + from_x),
                cell_pixels,
                sheet.pixels.begin() +
                    static_cast<std::ptrdiff_t>(y * sheet.width + id * cell_pixels));
        }
    }
    return sheet;
}

void add_property(pugi::xml_node& properties, const char* name, const std::string& text,
                  const char* type = nullptr) {
    pugi::xml_node p = properties.append_child("property");
    p.append_attribute("name") = name;
    if (type != nullptr) {
        p.append_attribute("type") = type;
    }
    // Tiled keeps a text of one line in the attribute and a longer one as the content.
    if (text.find('\n') == std::string::npos) {
        p.append_attribute("value") = text.c_str();
    } else {
        p.text() = text.c_str();
    }
}

pugi::xml_document new_document() {
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    return doc;
}

std::string document_text(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, " ", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

std::string tileset_text(int32_t mode, const level_array& values,
                         const std::vector<int32_t>& tile_values,
                         const std::vector<bool>& drawable) {
    const int32_t count = static_cast<int32_t>(tile_values.size());
    pugi::xml_document doc = new_document();
    pugi::xml_node ts = doc.append_child("tileset");
    ts.append_attribute("version") = "1.8";
    ts.append_attribute("name") = "KOREL tiles";
    ts.append_attribute("tilewidth") = cell_pixels;
    ts.append_attribute("tileheight") = cell_pixels;
    ts.append_attribute("tilecount") = count;
    ts.append_attribute("columns") = count;
    pugi::xml_node properties = ts.append_child("properties");
    std::vector<position_value> level_0;
    for (int32_t row = 0; row < row_count; ++row) {
        for (int32_t column = 0; column < column_count; ++column) {
            if (const int16_t v = values[value_index(0, column, row)]; v != 0) {
                level_0.push_back({column, row, v});
            }
        }
    }
    if (!level_0.empty()) {
        add_property(properties, level_0_property, position_lines(level_0));
    }
    add_property(properties, "mode", std::to_string(mode), "int");
    pugi::xml_node image = ts.append_child("image");
    image.append_attribute("source") = tiled_tileset_image_name;
    image.append_attribute("width") = count * cell_pixels;
    image.append_attribute("height") = cell_pixels;
    for (int32_t id = 0; id < count; ++id) {
        const std::string key = key_of_value(tile_values[static_cast<size_t>(id)]);
        pugi::xml_node tile = ts.append_child("tile");
        tile.append_attribute("id") = id;
        // Tiled shows a tile's type (its class) as its name.
        const int32_t value = tile_values[static_cast<size_t>(id)];
        const std::string name =
            value <= key_tiles ? key + " " + key_tile_names[static_cast<size_t>(value - 1)] : key;
        tile.append_attribute("type") = name.c_str();
        pugi::xml_node tile_properties = tile.append_child("properties");
        if (!drawable[static_cast<size_t>(id)]) {
            add_property(tile_properties, drawable_property, "false", "bool");
        }
        add_property(tile_properties, key_property, key);
    }
    return document_text(doc);
}

// Tiled's session of the project: every map opens zoomed so that the grid shows large, and the
// tileset view wraps its one row of tiles and shows them twice their size.
std::string session_text() {
    nlohmann::json states = nlohmann::json::object();
    for (int32_t level = 1; level <= 60; ++level) {
        states[tiled_map_name(level)] = {
            {"scale", map_zoom}, {"selectedLayer", 0}, {"viewCenter", {{"x", 128}, {"y", 96}}}};
    }
    states[tiled_tileset_name] = {
        {"dynamicWrapping", true}, {"scaleInDock", tileset_zoom}, {"scaleInEditor", tileset_zoom}};
    const nlohmann::json session = {{"activeFile", ""},
                                    {"expandedProjectPaths", nlohmann::json::array({"."})},
                                    {"fileStates", states},
                                    {"openFiles", nlohmann::json::array()},
                                    {"project", tiled_project_name},
                                    {"recentFiles", nlohmann::json::array()}};
    return session.dump(4) + "\n";
}

std::string map_text(int32_t level, const level_array& values, const std::vector<bool>& kept,
                     const std::array<int32_t, 64>& gid_of) {
    pugi::xml_document doc = new_document();
    pugi::xml_node map = doc.append_child("map");
    map.append_attribute("version") = "1.8";
    map.append_attribute("orientation") = "orthogonal";
    map.append_attribute("renderorder") = "right-down";
    map.append_attribute("width") = grid_columns;
    map.append_attribute("height") = grid_rows;
    map.append_attribute("tilewidth") = cell_pixels;
    map.append_attribute("tileheight") = cell_pixels;
    map.append_attribute("infinite") = 0;
    map.append_attribute("backgroundcolor") = "#000000";  // the editor's empty cell
    map.append_attribute("nextlayerid") = 2;
    map.append_attribute("nextobjectid") = 1;

    std::vector<position_value> hidden, undrawable;
    for (int32_t row = 0; row < row_count; ++row) {
        for (int32_t column = 0; column < column_count; ++column) {
            const int16_t v = values[value_index(level, column, row)];
            if (!is_shown(level, column, row) && v != 0) {
                hidden.push_back({column, row, v});
            } else if (is_shown(level, column, row) &&
                       kept[static_cast<size_t>((row - 1) * grid_columns + column - 1)]) {
                undrawable.push_back({column, row, v});
            }
        }
    }
    pugi::xml_node properties = map.append_child("properties");
    add_property(properties, exported_property, level_fingerprint(values, level));
    if (!hidden.empty()) {
        add_property(properties, hidden_property, position_lines(hidden));
    }
    if (!undrawable.empty()) {
        add_property(properties, undrawable_property, position_lines(undrawable));
    }
    pugi::xml_node tileset = map.append_child("tileset");
    tileset.append_attribute("firstgid") = 1;
    tileset.append_attribute("source") = tiled_tileset_name;

    pugi::xml_node layer = map.append_child("layer");
    layer.append_attribute("id") = 1;
    layer.append_attribute("name") = ("Level " + std::to_string(level)).c_str();
    layer.append_attribute("width") = grid_columns;
    layer.append_attribute("height") = grid_rows;
    pugi::xml_node data = layer.append_child("data");
    data.append_attribute("encoding") = "csv";
    // Tiled's own CSV layout: one line per row, a comma after every cell but the last.
    std::string csv = "\n";
    for (int32_t row = 1; row <= grid_rows; ++row) {
        for (int32_t column = 1; column <= grid_columns; ++column) {
            const bool empty = kept[static_cast<size_t>((row - 1) * grid_columns + column - 1)];
            csv += std::to_string(
                empty ? 0 : gid_of[static_cast<size_t>(values[value_index(level, column, row)])]);
            if (row < grid_rows || column < grid_columns) {
                csv += ',';
            }
        }
        csv += '\n';
    }
    data.text() = csv.c_str();
    return document_text(doc);
}

}  // namespace

// The project's 64 files. The tiles: A..P, then each other value the maps show, in rising order.
bool project_files(const export_request& request, const level_array& values,
                   const std::vector<std::vector<bool>>& kept, std::vector<project_file>& files) {
    std::vector<int32_t> tile_values;
    std::array<int32_t, 64> gid_of = {};
    std::array<bool, 64> used = {};
    for (int32_t level = 1; level <= 60; ++level) {
        for (int32_t i = 0; i < grid_cells; ++i) {
            const int16_t v =
                values[value_index(level, i % grid_columns + 1, i / grid_columns + 1)];
            if (v > key_tiles && editor_draws(v, request.mode)) {
                used[static_cast<size_t>(v)] = true;
            }
        }
    }
    for (int32_t v = 1; v < 64; ++v) {
        if (v <= key_tiles || used[static_cast<size_t>(v)]) {
            tile_values.push_back(v);
            gid_of[static_cast<size_t>(v)] = static_cast<int32_t>(tile_values.size());
        }
    }
    std::vector<bool> drawable;
    const picture sheet = draw_tile_sheet(request.mode, tile_values, drawable);
    std::vector<uint8_t> png;
    if (!encode_png(sheet, 1, png)) {
        report(cannot_write(request.output + "/" + tiled_tileset_image_name,
                            "the PNG encoder failed"));
        return false;
    }
    files.push_back({tiled_project_name, project_text});
    files.push_back({tiled_session_name, session_text()});
    files.push_back(
        {tiled_tileset_name, tileset_text(request.mode, values, tile_values, drawable)});
    files.push_back({tiled_tileset_image_name, std::string(png.begin(), png.end())});
    for (int32_t level = 1; level <= 60; ++level) {
        files.push_back({tiled_map_name(level),
                         map_text(level, values, kept[static_cast<size_t>(level)], gid_of)});
    }
    return true;
}

}  // namespace levels
