// import-tiled: the 60 level maps of a Tiled project (as export-tiled wrote them, or as Tiled
// saved them since) back into a level file, saved only when every map and cell is sound.
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "levels/commands.h"
#include "levels/tiled_files.h"

namespace levels {

// Gathers 60 level maps and one tileset file into a single in-memory array of values and writes it
// out as a level file. For each level the cells of the map go in first, then the values its two
// properties list; level 0 comes last, from the tileset. Problems of every step land in one list,
// and only an empty list lets the array be turned into bytes and written. Within a level the order
// counts: a value kept for an undrawable cell must overwrite the 0 that the empty cell has just
// stored.
const char* const import_tiled_help =
    "Usage: korel-levels import-tiled DIR -o LEVELS\n"
    "Read the maps level-01.tmx ... level-60.tmx of a project that 'korel-levels\n"
    "export-tiled' wrote into DIR, as they are now (saved by Tiled with any tile layer\n"
    "format but zstd), and write the level file LEVELS with the header the editor\n"
    "writes. Each map must be 16 x 12 cells of 16 x 16 pixels with one tile layer; each\n"
    "cell empty or a tile with a \"key\" property, neither flipped nor rotated. The\n"
    "properties \"hidden\" of the maps and \"level 0\" of korel-tiles.tsx give back the\n"
    "values the maps do not show; a cell listed in a map's \"undrawable\" property gets\n"
    "its value back while it is empty (paint a tile over it to replace it).\n"
    "\n"
    "The level file is written as the editor saves: into a new file beside it that\n"
    "replaces the old one only when it is complete. When any map has a problem, every\n"
    "problem is listed and nothing is written.\n"
    "\n"
    "Options:\n"
    "  -o, --output F  the level file to write ('-' for standard output, which must not\n"
    "                  be a terminal)\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 on success, 1 for a faulty map or a failed write, 2 for a usage error.\n";

namespace {

// A tileset named by a map lies beside the map unless its name is absolute.
tileset_loader loader_beside(const std::string& directory) {
    // The directory is captured by value, since the returned loader outlives this call and its
    // argument.
    return [directory](const std::string& source, std::string& text) {
        // In the directory "maps" the source "korel-tiles.tsx" becomes "maps/korel-tiles.tsx";
        // "/x/t.tsx" is used unchanged.
        const std::string path =
            !source.empty() && source[0] == '/' ? source : directory + "/" + source;
        return read_small_file(path, text);
    };
}

}  // namespace

int command_import_tiled(const arguments& args) {
    std::string directory, output;
    if (const int status = parse_level_file_command(
            "import-tiled", args, "give the project's directory", directory, output);
        status != exit_good) {
        return status;
    }

    struct stat st = {};
    // stat follows links, so a link to the project's folder will do. Checking here gives one
    // message for a wrong path instead of one for each map.
    if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        report(directory + ": not a directory (give the folder export-tiled wrote)");
        return exit_problem;
    }
    // Starts at zero, and that matters: the properties list only values that are not zero, so a
    // position nobody names must already hold 0.
    level_array values = {};
    std::vector<std::string> problems;
    // Stores the lines of one property in `values`. `allowed` refuses a position with a message,
    // while `take` silently passes over an entry that is valid but not wanted. A faulty line drops
    // the whole property, as nothing is stored until all its lines are read.
    const auto add_positions = [&](const std::string& where, const std::string& name,
                                   const std::string& text, int32_t level, const auto& allowed,
                                   const std::string& allowed_text, const auto& take) {
        std::vector<position_value> entries;
        if (const std::string problem = read_position_lines(text, allowed, allowed_text, entries);
            !problem.empty()) {
            problems.push_back(where + ": property \"" + name + "\", " + problem);
            return;
        }
        for (const position_value& e : entries) {
            if (take(e)) {
                values[value_index(level, e.column, e.row)] = e.value;
            }
        }
    };

    for (int32_t level = 1; level <= 60; ++level) {
        const std::string path = directory + "/" + tiled_map_name(level);
        std::string text;
        if (const std::string problem = read_small_file(path, text); !problem.empty()) {
            problems.push_back(path + ": " + problem);
            // Goes on with the next map, so that one run lists the problems of all of them.
            continue;
        }
        level_map map;
        const std::vector<std::string> found = read_level_map(text, loader_beside(directory), map);
        for (const std::string& problem : found) {
            problems.push_back(path + ": " + problem);
        }
        // The properties of a faulty map are not looked at; their problems show once its cells are
        // sound.
        if (!found.empty()) {
            continue;
        }
        for (int32_t i = 0; i < grid_cells; ++i) {
            // Cell 17 goes to column 2, row 2. The + 1 keeps column 0 and row 0 free for the
            // "hidden" values.
            values[value_index(level, i % grid_columns + 1, i / grid_columns + 1)] =
                map.cells[static_cast<size_t>(i)];
        }
        add_positions(
            path, hidden_property, map.hidden, level,
            [](int32_t column, int32_t row) { return column == 0 || row == 0; },
            "outside the grid (column 0 or row 0)", [](const position_value&) { return true; });
        add_positions(
            path, undrawable_property, map.undrawable, level,
            [](int32_t column, int32_t row) { return column >= 1 && row >= 1; },
            "a cell of the grid",
            [&](const position_value& e) {
                // Column 3, row 2 is cell 18. When a tile was painted there, the entry is ignored
                // without a message and the tile's value stays.
                return map
                    .cell_empty[static_cast<size_t>((e.row - 1) * grid_columns + e.column - 1)];
            });
    }
    const std::string tileset_path = directory + "/" + tiled_tileset_name;
    std::string tileset, level_0;
    std::string problem = read_small_file(tileset_path, tileset);
    if (problem.empty()) {
        problem = read_tileset_property(tileset, level_0_property, level_0);
    }
    if (!problem.empty()) {
        problems.push_back(tileset_path + ": " + problem + " (it keeps level 0)");
    } else {
        // Level 0 has no map, so the property may name any position. The text for refused
        // positions is empty because none is refused.
        add_positions(
            tileset_path, level_0_property, level_0, 0, [](int32_t, int32_t) { return true; }, "",
            [](const position_value&) { return true; });
    }
    if (!problems.empty()) {
        for (const std::string& p : problems) {
            report(p);
        }
        report("nothing written");
        return exit_problem;
    }

    // Sized before the call, since levels_to_data is given only a pointer and no length.
    std::vector<uint8_t> data(level_data_bytes);
    levels_to_data(values, data.data());
    if (const std::string failure = write_output(output, editor_level_header.data(), header_bytes,
                                                 data.data(), data.size());
        !failure.empty()) {
        report(failure);
        return exit_problem;
    }
    return exit_good;
}

}  // namespace levels
