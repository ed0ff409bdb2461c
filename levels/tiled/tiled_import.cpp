// import-tiled: the 60 level maps of a Tiled project (as export-tiled wrote them, or as Tiled
// saved them since, in its XML or its JSON) back into a level file, saved only when every map and
// cell is sound; then what changed against the file it replaces.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "levels/commands.h"
#include "levels/tiled/tiled_files.h"
#include "levels/tiled/tiled_import_report.h"

namespace levels {

const char* const import_tiled_help =
    "Usage: korel-levels import-tiled DIR -o LEVELS [--prefer-newer] [--quiet]\n"
    "Read the level maps of a project that 'korel-levels export-tiled' wrote into DIR, as\n"
    "they are now, and write the level file LEVELS with the header the editor writes.\n"
    "Each level has one map, level-NN.tmx or (saved as Tiled's JSON) level-NN.tmj, NN\n"
    "from 01 to 60, saved by Tiled with any tile layer format but zstd. Each map must be\n"
    "16 x 12 cells of 16 x 16 pixels with one tile layer; each cell empty or a tile with\n"
    "a \"key\" property, neither flipped nor rotated. The properties \"hidden\" of the\n"
    "maps and \"level 0\" of korel-tiles.tsx give back the values the maps do not show; a\n"
    "cell listed in a map's \"undrawable\" property gets its value back while it is empty\n"
    "(paint a tile over it to replace it).\n"
    "\n"
    "A map under any other name in DIR, or two maps for one level, is refused. Cells are\n"
    "named as the editor counts them and as Tiled shows them: \"level 7, column 4, row 4\n"
    "(Tiled x 3, y 3)\". When LEVELS is a level file already, the cells that change are\n"
    "counted by level, and each change the editor itself cannot make (the outer ring of\n"
    "the grid, column 0 and row 0, level 0) is listed.\n"
    "\n"
    "The level file is written as the editor saves: into a new file beside it that\n"
    "replaces the old one only when it is complete. When any map has a problem, every\n"
    "problem is listed and nothing is written.\n"
    "\n"
    "Options:\n"
    "  -o, --output F    the level file to write ('-' for standard output, which must\n"
    "                    not be a terminal)\n"
    "  --prefer-newer    of two maps for one level, take the one saved last\n"
    "  --quiet           no summary and no list of changes, only problems\n"
    "  --force           replace a file that holds tile images\n"
    "  -h, --help        show this help\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 on success, 1 for a faulty map or a failed write, 2 for a usage error.\n";

namespace {

// The tilesets of one import, each read once however many maps name it, and only from inside
// the project's folder (after links): a map cannot point the import at files elsewhere.
class tileset_cache {
   public:
    explicit tileset_cache(std::string directory) : directory_(std::move(directory)) {
        char* real = ::realpath(directory_.c_str(), nullptr);
        if (real != nullptr) {
            real_directory_ = real;
            std::free(real);
        }
    }

    std::string load(const std::string& source, const tileset_tiles*& tiles) {
        const std::string path =
            !source.empty() && source[0] == '/' ? source : directory_ + "/" + source;
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            return "cannot open: " + std::string(std::strerror(errno));
        }
        const std::string real = resolved;
        std::free(resolved);
        if (real_directory_.empty() ||
            real.compare(0, real_directory_.size() + 1, real_directory_ + "/") != 0) {
            return "lies outside the project's folder (at " + real +
                   "); keep the tileset in the folder export-tiled wrote";
        }
        auto found = read_.find(real);
        if (found == read_.end()) {
            entry e;
            std::string text;
            e.problem = read_small_file(real, text);
            if (e.problem.empty()) {
                e.problem = read_tileset(text, e.tiles);
            }
            found = read_.emplace(real, std::move(e)).first;
        }
        tiles = &found->second.tiles;
        return found->second.problem;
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

// The maps found in the project's folder: for each level the names that claim it, and every
// other map by name.
struct project_maps {
    std::array<std::vector<std::string>, 61> of_level;
    std::vector<std::string> strays;
    bool any = false;
};

// Whether the JSON file `path` is a map (Tiled's JSON extension is also that of other files).
bool json_file_is_map(const std::string& path) {
    std::string text;
    return read_small_file(path, text).empty() && is_json_map(text);
}

std::string list_maps(const std::string& directory, project_maps& maps) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return std::strerror(errno);
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::optional<map_format> format = map_format_of(name);
        // Hidden files are no designer's maps (editors and Tiled keep their own there).
        if (!format || name[0] == '.') {
            continue;
        }
        if (const int32_t level = level_of_map_name(name); level != 0) {
            maps.of_level[static_cast<size_t>(level)].push_back(name);
            maps.any = true;
        } else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0 &&
                   !json_file_is_map(directory + "/" + name)) {
            continue;
        } else {
            maps.strays.push_back(name);
        }
    }
    return "";
}

// The time a file was last written, in nanoseconds; -1 when it cannot be told.
int64_t written_at(const std::string& path) {
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

int command_import_tiled(const arguments& args) {
    parsed_arguments parsed;
    if (!parse_arguments("import-tiled", args,
                         {{"--output", "-o", true},
                          {"--prefer-newer", nullptr, false},
                          {"--quiet", nullptr, false},
                          force_option},
                         parsed)) {
        return exit_usage;
    }
    if (parsed.operands.size() != 1) {
        return usage_error("import-tiled", "give the project's directory");
    }
    const std::string directory = parsed.operands[0];
    const std::string output = parsed.value("--output").value_or("");
    if (const int status = check_output("import-tiled", output, "LEVELS"); status != exit_good) {
        return status;
    }
    const bool prefer_newer = parsed.has("--prefer-newer"), quiet = parsed.has("--quiet");

    struct stat st = {};
    if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        report(directory + ": not a directory (give the folder export-tiled wrote)");
        return exit_problem;
    }
    project_maps maps;
    if (const std::string problem = list_maps(directory, maps); !problem.empty()) {
        report(cannot_open(directory, problem));
        return exit_problem;
    }
    if (!maps.any) {
        report(directory +
               ": holds no level maps (level-01.tmx ... level-60.tmx); not a project that "
               "export-tiled wrote");
        return exit_problem;
    }

    level_array values = {};
    std::vector<std::string> problems, notes;
    for (const std::string& name : maps.strays) {
        problems.push_back(directory + "/" + name +
                           ": a map that is no level's; import-tiled reads level-01 ... level-60 "
                           "(.tmx or .tmj) only (save it as level-NN in this folder to import "
                           "it, or move it away)");
    }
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

    tileset_cache tilesets(directory);
    const tileset_loader load = [&](const std::string& source, const tileset_tiles*& tiles) {
        return tilesets.load(source, tiles);
    };
    std::array<std::string, 61> map_paths;
    // Each tileset problem: where it is in `problems`, and how many more maps have it.
    std::map<std::string, std::pair<size_t, int32_t>> tileset_problems;
    for (int32_t level = 1; level <= 60; ++level) {
        std::vector<std::string>& names = maps.of_level[static_cast<size_t>(level)];
        if (names.empty()) {
            problems.push_back(directory + "/" + tiled_map_name(level) +
                               ": cannot open: No such file or directory");
            continue;
        }
        std::string& path = map_paths[static_cast<size_t>(level)];
        path = directory + "/" + names[0];
        if (names.size() > 1) {
            std::string list;
            for (size_t i = 0; i < names.size(); ++i) {
                list += (i == 0                  ? ""
                         : i + 1 == names.size() ? " and "
                                                 : ", ") +
                        directory + "/" + names[i];
            }
            if (!prefer_newer) {
                problems.push_back("level " + std::to_string(level) + " has " +
                                   std::to_string(names.size()) + " maps, " + list +
                                   "; remove all but one, or give --prefer-newer to take the "
                                   "one saved last");
                continue;
            }
            for (const std::string& name : names) {
                if (written_at(directory + "/" + name) > written_at(path)) {
                    path = directory + "/" + name;
                }
            }
            notes.push_back("level " + std::to_string(level) + ": took " + path +
                            ", the newest of " + list);
        }
        std::string text;
        if (const std::string problem = read_small_file(path, text); !problem.empty()) {
            problems.push_back(path + ": " + problem);
            continue;
        }
        level_map map;
        // The text says which format it is: Tiled saves in the format of the chosen file type,
        // whatever the name's extension.
        const size_t first = text.find_first_not_of(" \t\r\n");
        const map_format format =
            first != std::string::npos && text[first] == '{' ? map_format::json : map_format::xml;
        const std::vector<std::string> found = read_level_map(text, format, level, load, map);
        // A tileset that many maps name is one problem, told once.
        if (found.size() == 1 && found[0].rfind("tileset ", 0) == 0) {
            auto [seen, first] = tileset_problems.try_emplace(found[0], problems.size(), 0);
            if (!first) {
                ++seen->second.second;
                continue;
            }
        }
        for (const std::string& problem : found) {
            problems.push_back(path + ": " + problem);
        }
        if (!found.empty()) {
            continue;
        }
        for (int32_t i = 0; i < grid_cells; ++i) {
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
                return map
                    .cell_empty[static_cast<size_t>((e.row - 1) * grid_columns + e.column - 1)];
            });
    }
    for (const auto& [problem, place] : tileset_problems) {
        if (place.second > 0) {
            problems[place.first] += " (and " + std::to_string(place.second) + " more " +
                                     (place.second == 1 ? "map names" : "maps name") + " it)";
        }
    }
    const std::string tileset_path = directory + "/" + tiled_tileset_name;
    const tileset_tiles* tileset = nullptr;
    if (const std::string problem = load(tiled_tileset_name, tileset); !problem.empty()) {
        problems.push_back(tileset_path + ": " + problem + " (it keeps level 0)");
    } else {
        add_positions(
            tileset_path, level_0_property, tileset->level_0, 0,
            [](int32_t, int32_t) { return true; }, "", [](const position_value&) { return true; });
    }
    if (!problems.empty()) {
        for (const std::string& p : problems) {
            report(p);
        }
        report("nothing written");
        return exit_problem;
    }

    // What the file had before, to tell what changed; read before it is replaced.
    const std::optional<level_array> before =
        output == "-" ? std::nullopt : levels_of_whole_file(output);
    std::vector<uint8_t> data(level_data_bytes);
    levels_to_data(values, data.data());
    if (const std::string failure = write_output(output, editor_level_header.data(), header_bytes,
                                                 data.data(), data.size());
        !failure.empty()) {
        report(failure);
        return exit_problem;
    }
    if (!quiet) {
        for (const std::string& note : notes) {
            report("note: " + note);
        }
        for (const std::string& line :
             import_changes(output, before, values, map_paths, tileset_path)) {
            report(line);
        }
    }
    return exit_good;
}

}  // namespace levels
