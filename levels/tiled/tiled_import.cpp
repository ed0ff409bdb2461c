// import-tiled: the 60 level maps of a Tiled project (as export-tiled wrote them, or as Tiled
// saved them since, in its XML or its JSON) back into a level file, saved only when every map and
// cell is sound; then what changed against the file it replaces.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "levels/commands.h"
#include "levels/tiled/tiled_files.h"
#include "levels/tiled/tiled_import_report.h"

namespace levels {

// Turns a folder of level maps into one level file, all or nothing. After the arguments are parsed
// and the folder's maps listed, one path is chosen for each level, the chosen maps are read, and
// level 0 is taken from the tileset. These steps share one import_result and add to its problem
// list instead of stopping at the first fault, so a single run reports the faults of many maps.
// The order matters, since reading needs the chosen paths and saving needs a complete set of
// values. Only an empty problem list leads on to the save, which loads the old file's levels first
// so that it can tell what changed.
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
    "the grid, column 0 and row 0, level 0) is listed; when no cell changed, one line\n"
    "says when the maps read were last saved (a map saved in another folder is not\n"
    "read).\n"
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

// Filled by read_request and only read after that. An output of "-" means standard output, in
// which case there is no earlier file to compare with.
struct import_request {
    std::string directory;
    std::string output;
    bool prefer_newer = false;
    bool quiet = false;
};

// What the maps give: the levels, the map each level came from, notes and problems.
struct import_result {
    // Starts as all zeros, so a level 0 position that the tileset's property does not list stays
    // 0.
    level_array values = {};
    // Indexed by level number, so slot 0 stays unused. An empty path means that no map was settled
    // on for the level, and choose_maps has then added a problem for it.
    std::array<std::string, 61> map_paths;
    std::vector<std::string> notes;
    // One entry here is enough to stop the save, while notes are shown only after a successful
    // write.
    std::vector<std::string> problems;
};

// Returns exit_good when the request can be carried out, otherwise the status that the command
// should exit with.
int read_request(const arguments& args, import_request& request) {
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
    request.directory = parsed.operands[0];
    // A missing -o becomes an empty string here, so judging the output is left to check_output
    // below.
    request.output = parsed.value("--output").value_or("");
    request.prefer_newer = parsed.has("--prefer-newer");
    request.quiet = parsed.has("--quiet");
    return check_output("import-tiled", request.output, "LEVELS");
}

// The time a file was last written, in nanoseconds; -1 when it cannot be told.
int64_t written_at(const std::string& path) {
    // The -1 for a failed stat sorts before any time since 1970, so in choose_maps a file whose
    // time cannot be told never displaces one whose time is known.
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Reports its own reason and returns false when there is nothing to work on. These faults concern
// the whole folder, so they end the command at once instead of joining the problem list.
bool find_maps(const import_request& request, project_maps& maps) {
    struct stat st = {};
    if (::stat(request.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        report(request.directory + ": not a directory (give the folder export-tiled wrote)");
        return false;
    }
    if (const std::string problem = list_maps(request.directory, maps); !problem.empty()) {
        report(cannot_open(request.directory, problem));
        return false;
    }
    // Without this check an empty folder would give sixty "cannot open" lines, one for each level,
    // instead of one line that names the likely mistake.
    if (!maps.any) {
        report(request.directory +
               ": holds no level maps (level-01.tmx ... level-60.tmx); not a project that "
               "export-tiled wrote");
        return false;
    }
    return true;
}

// The one map of each level (the newest of several when asked), or the problem.
void choose_maps(const import_request& request, project_maps& maps, import_result& result) {
    const std::string& directory = request.directory;
    for (const std::string& name : maps.strays) {
        // A stray counts as a problem and not as a note, so one leftover copy stops the import
        // even when all sixty levels have their maps.
        result.problems.push_back(
            directory + "/" + name +
            ": a map that is no level's; import-tiled reads level-01 ... level-60 (.tmx or .tmj) "
            "only (save it as level-NN in this folder to import it, or move it away)");
    }
    for (int32_t level = 1; level <= 60; ++level) {
        const std::vector<std::string>& names = maps.of_level[static_cast<size_t>(level)];
        if (names.empty()) {
            result.problems.push_back(directory + "/" + tiled_map_name(level) +
                                      ": cannot open: No such file or directory");
            continue;
        }
        // A reference into map_paths, so the assignments below settle the level's map directly.
        // The first name serves as the choice until a newer one is found.
        std::string& path = result.map_paths[static_cast<size_t>(level)];
        path = directory + "/" + names[0];
        if (names.size() == 1) {
            continue;
        }
        // Joins the paths for the messages: two names give "a and b", three give "a, b and c".
        std::string list;
        for (size_t i = 0; i < names.size(); ++i) {
            list += (i == 0                  ? ""
                     : i + 1 == names.size() ? " and "
                                             : ", ") +
                    directory + "/" + names[i];
        }
        if (!request.prefer_newer) {
            result.problems.push_back("level " + std::to_string(level) + " has " +
                                      std::to_string(names.size()) + " maps, " + list +
                                      "; remove all but one, or give --prefer-newer to take the "
                                      "one saved last");
            // Clearing the path makes read_maps skip this level, so neither of the competing maps
            // is read and the level adds no further problems.
            path.clear();
            continue;
        }
        for (const std::string& name : names) {
            // The comparison is strict, so on equal times the earlier name in the list stays. With
            // level-07.tmj and level-07.tmx saved at the same instant, the .tmj is taken.
            if (written_at(directory + "/" + name) > written_at(path)) {
                path = directory + "/" + name;
            }
        }
        result.notes.push_back("level " + std::to_string(level) + ": took " + path +
                               ", the newest of " + list);
    }
}

// Every chosen map into the levels; a tileset problem that many maps share is told once.
void read_maps(project_tilesets& tilesets, import_result& result) {
    // Keyed by the problem's text; the pair holds the index in result.problems where it was first
    // reported and the number of further maps that met it.
    std::map<std::string, std::pair<size_t, int32_t>> tileset_problems;
    for (int32_t level = 1; level <= 60; ++level) {
        const std::string& path = result.map_paths[static_cast<size_t>(level)];
        if (path.empty()) {
            continue;
        }
        std::string exported;
        const std::vector<std::string> found =
            read_map_level(path, level, tilesets.loader(), result.values, exported);
        // Only a map whose sole problem concerns its tileset is merged with others; cell problems
        // belong to one map and are always listed under its path.
        if (found.size() == 1 && found[0].rfind("tileset ", 0) == 0) {
            // The current size is the index that the push_back below will give this problem, so it
            // has to be taken before that push. The first map with the problem falls through to be
            // reported with its path; later ones are only counted.
            auto [seen, first] = tileset_problems.try_emplace(found[0], result.problems.size(), 0);
            if (!first) {
                ++seen->second.second;
                continue;
            }
        }
        for (const std::string& problem : found) {
            result.problems.push_back(path + ": " + problem);
        }
    }
    // The count is complete only after the last map, so the suffix is added here. If all 60 maps
    // fail on the same tileset, the first is listed and 59 counted, giving "(and 59 more maps name
    // it)". The stored indexes still hold because problems are only appended.
    for (const auto& [problem, place] : tileset_problems) {
        if (place.second > 0) {
            result.problems[place.first] += " (and " + std::to_string(place.second) + " more " +
                                            (place.second == 1 ? "map names" : "maps name") +
                                            " it)";
        }
    }
}

// Level 0, which no map shows, from the tileset's property.
void read_level_0(const std::string& tileset_path, project_tilesets& tilesets,
                  import_result& result) {
    const tileset_tiles* tileset = nullptr;
    // Calls load directly and not through loader(), whose added advice about where to save a map
    // would not fit a tileset looked up by its fixed name.
    if (const std::string problem = tilesets.load(tiled_tileset_name, tileset); !problem.empty()) {
        result.problems.push_back(tileset_path + ": " + problem + " (it keeps level 0)");
        return;
    }
    std::vector<position_value> entries;
    // The lambda accepts every position, because all of level 0 may be named, its column 0 and row
    // 0 included.
    if (const std::string problem = read_position_lines(
            tileset->level_0, [](int32_t, int32_t) { return true; }, "", entries);
        !problem.empty()) {
        result.problems.push_back(tileset_path + ": property \"" + level_0_property + "\", " +
                                  problem);
        return;
    }
    for (const position_value& e : entries) {
        result.values[value_index(0, e.column, e.row)] = e.value;
    }
}

// When the maps read are the ones the designer saved: the time of the oldest (normally that of
// the export), and every map saved later than it.
std::string maps_read_line(const std::string& directory, const import_result& result) {
    // Drops the fraction of a second and formats in the local time zone, to match what the
    // designer sees on the clock. The text is 19 characters, well within the buffer.
    const auto clock = [](int64_t ns) {
        const time_t s = static_cast<time_t>(ns / 1000000000);
        std::tm local = {};
        ::localtime_r(&s, &local);
        char text[32] = {};
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        return std::string(text);
    };
    // Stays negative until a map's time is known; after that only a known, earlier time replaces
    // it, so a -1 cannot become the oldest.
    int64_t oldest = -1;
    for (int32_t level = 1; level <= 60; ++level) {
        const int64_t at = written_at(result.map_paths[static_cast<size_t>(level)]);
        oldest = oldest < 0 || (at >= 0 && at < oldest) ? at : oldest;
    }
    std::string later;
    int32_t with_oldest = 0;
    for (int32_t level = 1; level <= 60; ++level) {
        const std::string& path = result.map_paths[static_cast<size_t>(level)];
        // Within two seconds of the oldest: written by the same export.
        if (const int64_t at = written_at(path); at - oldest > 2000000000) {
            // Only the file name is shown, as the folder opens the line. With the oldest at
            // 10:00:00, a map saved at 10:00:02 exactly is still counted with it, and one saved at
            // 10:00:03 is listed here.
            later += ", " + path.substr(path.rfind('/') + 1) + " at " + clock(at);
        } else {
            ++with_oldest;
        }
    }
    return "read the 60 maps in " + directory + ": " + std::to_string(with_oldest) +
           " last saved at " + clock(oldest) + later +
           " (a map saved in Tiled under another folder is not among them)";
}

// Expects a result without problems: all sixty paths are then set, which the count in
// maps_read_line relies on.
int save_and_report(const import_request& request, const import_result& result,
                    const std::string& tileset_path) {
    // What the file had before, to tell what changed; read before it is replaced.
    const std::optional<level_array> before =
        request.output == "-" ? std::nullopt : levels_of_whole_file(request.output);
    std::vector<uint8_t> data(level_data_bytes);
    levels_to_data(result.values, data.data());
    if (const std::string failure = write_output(request.output, editor_level_header.data(),
                                                 header_bytes, data.data(), data.size());
        !failure.empty()) {
        report(failure);
        return exit_problem;
    }
    // Quiet drops the notes, the changes and the closing line, but a failed write has already been
    // reported above.
    if (request.quiet) {
        return exit_good;
    }
    for (const std::string& note : result.notes) {
        report("note: " + note);
    }
    for (const std::string& line :
         import_changes(request.output, before, result.values, result.map_paths, tileset_path)) {
        report(line);
    }
    // The test of before comes first because it is empty for standard output, and an empty
    // optional must not be dereferenced.
    if (before && *before == result.values) {
        report(maps_read_line(request.directory, result));
    }
    return exit_good;
}

}  // namespace

int command_import_tiled(const arguments& args) {
    import_request request;
    if (const int status = read_request(args, request); status != exit_good) {
        return status;
    }
    project_maps maps;
    if (!find_maps(request, maps)) {
        return exit_problem;
    }
    import_result result;
    // Shared by the maps and by level 0, so korel-tiles.tsx is read once for both.
    project_tilesets tilesets(request.directory);
    const std::string tileset_path = request.directory + "/" + tiled_tileset_name;
    choose_maps(request, maps, result);
    read_maps(tilesets, result);
    read_level_0(tileset_path, tilesets, result);
    // The values may be only partly filled when there are problems, so nothing may be saved before
    // this point.
    if (!result.problems.empty()) {
        for (const std::string& p : result.problems) {
            report(p);
        }
        report("nothing written");
        return exit_problem;
    }
    return save_and_report(request, result, tileset_path);
}

}  // namespace levels
