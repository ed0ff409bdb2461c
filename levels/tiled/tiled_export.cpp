// export-tiled: the level file and a tile sheet as a Tiled project: the tiles drawn by the
// editor's own level routine into one PNG with a tileset over it, one map per level, and the
// values the maps do not show kept in properties where import-tiled finds them again.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <dirent.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sys/stat.h>

#include "editor/editor.h"
#include "levels/commands.h"
#include "levels/page_render.h"
#include "levels/png_file.h"
#include "levels/tiled/tiled_files.h"
#include "runtime/memory/memory.h"

namespace levels {

const char* const export_tiled_help =
    "Usage: korel-levels export-tiled LEVELS SPRITES [--mode 1|7] [--keep-undrawable]\n"
    "                                 [--force [--replace-edited-maps]]\n"
    "                                 [--allow-other-files] -o DIR\n"
    "Write the levels and tiles as a Tiled project into the directory DIR (made when it\n"
    "is missing): korel-tiles.png with the tiles A..P and each other value the levels\n"
    "use, as the editor draws them in the mode of SPRITES, the tileset korel-tiles.tsx\n"
    "over it (each tile named by its key and, for A..P, the sample set's name, and\n"
    "carrying its key, A..P or 17..63, as the property \"key\"), level-01.tmx ...\n"
    "level-60.tmx with one tile layer of 16 x 12 cells each, korel.tiled-project, which\n"
    "opens the folder, and korel.tiled-session, which opens each map at 100 %.\n"
    "The values the maps do not show (level 0, column 0 and row 0) are kept in the\n"
    "properties \"level 0\" of the tileset and \"hidden\" of each map.\n"
    "'korel-levels import-tiled DIR -o LEVELS' reads the maps back.\n"
    "\n"
    "Options:\n"
    "  --mode 1|7         the screen mode: 1 for 4 colours, 7 for 16 colours (default:\n"
    "                     from the tile file's extension, .c04 or .e16)\n"
    "  --keep-undrawable  leave cells the editor cannot draw empty and keep their values\n"
    "                     in the map property \"undrawable\" (default: refuse them)\n"
    "  --force            replace the project's files when DIR already holds them\n"
    "  --replace-edited-maps\n"
    "                     with --force, replace maps that hold work saved in Tiled and\n"
    "                     not yet imported (cells that differ from LEVELS), keeping\n"
    "                     them in DIR.replaced-maps (.1, .2, ...) beside DIR\n"
    "  --allow-other-files\n"
    "                     write into a folder that holds other files and no project\n"
    "  -o, --output DIR   the directory to write\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "\n"
    "A map that Tiled saved since the export and whose cells differ from LEVELS is\n"
    "work not yet imported: the export names each such map with its count of\n"
    "differing cells and writes nothing (import it first, or give\n"
    "--replace-edited-maps).\n"
    "\n"
    "The files are written into a new folder beside DIR, which then takes DIR's place\n"
    "in one step with DIR's other files in it, so that an export stopped at any moment\n"
    "leaves the old project or the new one; a link under a project file's name is\n"
    "replaced, not followed; when anything fails, DIR is left as it was.\n"
    "\n"
    "Exit status: 0 on success, 1 when the files cannot be exported or written (DIR is\n"
    "left as it was then), 2 for a usage error.\n";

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

const uint8_t* sprite_slot(int32_t k) {
    return reinterpret_cast<const uint8_t*>(__ARRAY_SINGLE_SPRITES->data_start) + slot_bytes * k;
}

// What the editor does with a cell value: draws it, or stops with an error.
bool editor_draws(int32_t value, int32_t mode) {
    return value == 0 || (is_drawable(value) && slot_fits_mode(sprite_slot(value), mode));
}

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

struct export_request {
    std::string levels_path;
    std::string sprites_path;
    std::string output;
    int32_t mode = 0;
    bool keep_undrawable = false;
    bool force = false;
    bool replace_edited = false;
    bool allow_other_files = false;
};

int read_request(const arguments& args, export_request& request) {
    parsed_arguments parsed;
    if (!parse_arguments("export-tiled", args,
                         {{"--mode", nullptr, true},
                          {"--output", "-o", true},
                          {"--keep-undrawable", nullptr, false},
                          {"--force", nullptr, false},
                          {"--replace-edited-maps", nullptr, false},
                          {"--allow-other-files", nullptr, false}},
                         parsed)) {
        return exit_usage;
    }
    request.output = parsed.value("--output").value_or("");
    request.keep_undrawable = parsed.has("--keep-undrawable");
    request.force = parsed.has("--force");
    request.replace_edited = parsed.has("--replace-edited-maps");
    request.allow_other_files = parsed.has("--allow-other-files");
    std::optional<int32_t> mode;
    if (const std::optional<std::string> m = parsed.value("--mode")) {
        int32_t n = 0;
        if (!parse_mode(*m, n)) {
            return usage_error("export-tiled", "--mode takes 1 or 7");
        }
        mode = n;
    }
    if (parsed.operands.size() != 2) {
        return usage_error("export-tiled", "give a level file and a tile file");
    }
    request.levels_path = parsed.operands[0];
    request.sprites_path = parsed.operands[1];
    if (request.output.empty()) {
        return usage_error("export-tiled", "no output directory given (-o DIR)");
    }
    if (request.output == "-") {
        return usage_error("export-tiled", "the project is a directory; -o - is not possible");
    }
    if (request.replace_edited && !request.force) {
        return usage_error("export-tiled", "--replace-edited-maps goes with --force");
    }
    if (!mode) {
        mode = mode_of_sprite_name(request.sprites_path);
        if (!mode) {
            return usage_error("export-tiled", "cannot tell the mode from '" +
                                                   request.sprites_path +
                                                   "' (not .c04 or .e16): give --mode 1 or 7");
        }
    }
    request.mode = *mode;
    return exit_good;
}

// Only whole level files, so that import-tiled gives back the same file; the page that draws
// the tiles opened with them.
bool read_levels(const export_request& request, level_array& values) {
    const std::string& path = request.levels_path;
    const image_file image = read_image_file(path);
    if (!image.open_error.empty()) {
        report(cannot_open(path, image.open_error));
        return false;
    }
    if (!image.has_header || image.length != level_data_bytes ||
        image.data_present != level_data_bytes || image.block.size() != level_data_bytes) {
        report(path +
               ": not a whole level file (a memory-image header and 26962 data bytes); "
               "'korel-levels check " +
               path + "' tells more");
        return false;
    }
    if (image.segment != 0x1260 || image.offset != 0) {
        char place[16] = {};
        std::snprintf(place, sizeof place, "%04X:%04X", image.segment, image.offset);
        report("note: the header of " + path + " names " + place +
               "; 'import-tiled' writes the editor's header (1260:0000)");
    }
    if (const std::string problem = level_page_open(request.mode, path, request.sprites_path);
        !problem.empty()) {
        report(problem);
        return false;
    }
    values = levels_from_data(image.block.data());
    return true;
}

// The cells the editor cannot draw (by level): refused, or kept in a property and left empty.
bool find_undrawable(const export_request& request, const level_array& values,
                     std::vector<std::vector<bool>>& kept) {
    kept.assign(61, std::vector<bool>(grid_cells, false));
    bool refused = false;
    for (int32_t level = 1; level <= 60; ++level) {
        for (const std::string& problem : level_page_problems(level, level, tiled_cell_place)) {
            if (!request.keep_undrawable) {
                report(request.levels_path + ": " + problem);
                refused = true;
            }
        }
        for (int32_t i = 0; i < grid_cells; ++i) {
            const int32_t column = i % grid_columns + 1, row = i / grid_columns + 1;
            kept[static_cast<size_t>(level)][static_cast<size_t>(i)] =
                !editor_draws(values[value_index(level, column, row)], request.mode);
        }
    }
    if (refused) {
        report(
            "nothing written: the editor cannot draw these cells (give --keep-undrawable to "
            "keep their values in a map property)");
    }
    return !refused;
}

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

// A map of the target that the export would replace while it holds work not in the level file.
struct edited_map {
    std::string name;
    std::string text;
    std::string cells;  // "12 cells differ", or why the map cannot be read
};

// The maps of an existing project that hold work saved in Tiled and not yet imported: cells
// that differ from the level file, in a map that is no longer as the export wrote it.
std::vector<edited_map> find_edited_maps(const std::string& directory, const level_array& values) {
    std::vector<edited_map> edited;
    project_tilesets tilesets(directory);
    for (int32_t level = 1; level <= 60; ++level) {
        const std::string name = tiled_map_name(level), path = directory + "/" + name;
        struct stat st = {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        level_array in_map = {};
        std::string exported;
        const std::vector<std::string> problems =
            read_map_level(path, level, tilesets.loader(), in_map, exported);
        int32_t differ = 0;
        for (int32_t row = 0; row < row_count; ++row) {
            for (int32_t column = 0; column < column_count; ++column) {
                const int32_t i = value_index(level, column, row);
                differ += in_map[i] != values[i] ? 1 : 0;
            }
        }
        std::string cells;
        if (!problems.empty()) {
            cells = "cannot be read (" + problems[0] + ")";
        } else if (differ > 0 && exported != level_fingerprint(in_map, level)) {
            cells = std::to_string(differ) + (differ == 1 ? " cell differs" : " cells differ");
        } else {
            continue;
        }
        edited.push_back({name, "", cells});
        read_small_file(path, edited.back().text);
    }
    return edited;
}

// Whether the project may be written to `output`: a new folder, an empty one, or a project
// whose files may be replaced (with --force, and without unimported work unless told).
bool check_target(const export_request& request, const level_array& values,
                  const std::vector<project_file>& files, std::vector<edited_map>& edited) {
    const std::string& output = request.output;
    struct stat st = {};
    if (::stat(output.c_str(), &st) != 0) {
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        report(output + " is not a directory");
        return false;
    }
    std::string first;
    int32_t ours = 0, others = 0;
    if (DIR* dir = ::opendir(output.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || name.rfind(".korel-save-", 0) == 0) {
                continue;
            }
            const bool project_file_name =
                level_of_map_name(name) != 0 ||
                std::any_of(files.begin(), files.end(),
                            [&](const project_file& f) { return f.name == name; });
            ours += project_file_name ? 1 : 0;
            others += project_file_name ? 0 : 1;
        }
        ::closedir(dir);
    }
    for (const project_file& f : files) {
        if (first.empty() && ::lstat((output + "/" + f.name).c_str(), &st) == 0) {
            first = f.name;
        }
    }
    if (ours == 0 && others > 0 && !request.allow_other_files) {
        report(output +
               " holds other files and no exported project; nothing written (give -o a new "
               "or empty folder, or --allow-other-files to write the project's " +
               std::to_string(files.size()) + " files among them)");
        return false;
    }
    edited = find_edited_maps(output, values);
    if (!edited.empty() && !request.replace_edited) {
        for (const edited_map& m : edited) {
            report(output + "/" + m.name + ": " + m.cells + " from " + request.levels_path +
                   ": work saved in Tiled and not yet imported");
        }
        report("nothing written: import the maps first ('korel-levels import-tiled " + output +
               " -o " + request.levels_path +
               "'), or give --force --replace-edited-maps to replace them (they are kept beside " +
               output + ")");
        return false;
    }
    if (ours > 0 && !request.force) {
        report(
            output + " already holds " + first +
            (ours > 1 ? " and " + std::to_string(ours - 1) + " more of the project's files" : "") +
            "; nothing written (give --force to replace them)");
        return false;
    }
    return true;
}

// The edited maps about to be replaced, kept in a new folder DIR.replaced-maps (.1, .2, ...).
bool keep_edited_maps(const std::string& output, const std::vector<edited_map>& edited) {
    if (edited.empty()) {
        return true;
    }
    std::string base = output;
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    base += ".replaced-maps";
    std::string folder = base;
    for (int32_t n = 1; ::mkdir(folder.c_str(), 0777) != 0; ++n) {
        if (errno != EEXIST || n > 999) {
            report(cannot_write(folder, std::strerror(errno)) +
                   "; nothing written (the edited maps could not be kept)");
            return false;
        }
        folder = base + "." + std::to_string(n);
    }
    std::string names;
    for (const edited_map& m : edited) {
        const std::string path = folder + "/" + m.name;
        FILE* out = std::fopen(path.c_str(), "wbx");
        const bool written =
            out != nullptr && std::fwrite(m.text.data(), 1, m.text.size(), out) == m.text.size();
        if (out == nullptr || std::fclose(out) != 0 || !written) {
            report(cannot_write(path, std::strerror(errno)) +
                   "; nothing written (the edited maps could not be kept)");
            return false;
        }
        names += (names.empty() ? "" : ", ") + m.name;
    }
    report("kept the replaced maps " + names + " in " + folder);
    return true;
}

// Maps saved under another format stay; import-tiled would refuse two maps for a level.
void report_other_maps(const std::string& output) {
    struct stat st = {};
    for (int32_t level = 1; level <= 60; ++level) {
        const std::string base = output + "/" + tiled_map_name(level);
        for (const char* other : {".tmj", ".json"}) {
            const std::string path = base.substr(0, base.size() - 4) + other;
            if (::lstat(path.c_str(), &st) == 0) {
                report("note: " + path +
                       " is still there; import-tiled refuses two maps for level " +
                       std::to_string(level) + " (remove it)");
            }
        }
    }
}

}  // namespace

int command_export_tiled(const arguments& args) {
    export_request request;
    if (const int status = read_request(args, request); status != exit_good) {
        return status;
    }
    level_array values = {};
    std::vector<std::vector<bool>> kept;
    std::vector<project_file> files;
    std::vector<edited_map> edited;
    if (!read_levels(request, values) || !find_undrawable(request, values, kept) ||
        !project_files(request, values, kept, files) ||
        !check_target(request, values, files, edited) ||
        !keep_edited_maps(request.output, edited)) {
        return exit_problem;
    }
    if (const std::string failure = write_project(request.output, files); !failure.empty()) {
        report(failure);
        report("nothing written: " + request.output + " is as it was");
        return exit_problem;
    }
    report_other_maps(request.output);
    return exit_good;
}

}  // namespace levels
