// A project's folder as its readers see it: the maps found by name, the tilesets read once and
// only from inside the folder, and one map read into a level as the import takes it.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>

#include "levels/tiled/tiled_files.h"

namespace levels {

// If the folder cannot be resolved, `real_directory_` stays empty and `load` refuses every tileset
// it can resolve. The buffer comes from `realpath` itself and has to be freed.
project_tilesets::project_tilesets(std::string directory) : directory_(std::move(directory)) {
    char* real = ::realpath(directory_.c_str(), nullptr);
    if (real != nullptr) {
        real_directory_ = real;
        std::free(real);
    }
}

// Returns a problem or "". `tiles` is left alone when the path cannot be resolved or lies outside
// the folder, and is set even when reading failed, so look at the returned text first. It points
// into `read_` and must not outlive this object.
std::string project_tilesets::load(const std::string& source, const tileset_tiles*& tiles) {
    const std::string path =
        !source.empty() && source[0] == '/' ? source : directory_ + "/" + source;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return "cannot open: " + std::string(std::strerror(errno));
    }
    const std::string real = resolved;
    std::free(resolved);
    // Both paths are resolved first, so ".." and symbolic links cannot hide where a file lies. The
    // added slash keeps a neighbour out: "/a/maps2/x.tsx" does not begin with "/a/maps/".
    if (real_directory_.empty() ||
        real.compare(0, real_directory_.size() + 1, real_directory_ + "/") != 0) {
        return "lies outside the project's folder (at " + real + ")";
    }
    // The resolved path is the key, so two spellings of one file share an entry. A failed read is
    // kept as well and gives the same problem again without another read.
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

namespace {

// Whether the JSON file `path` is a map (Tiled's JSON extension is also that of other files).
bool json_file_is_map(const std::string& path) {
    std::string text;
    return read_small_file(path, text).empty() && is_json_map(text);
}

// Reads one property's "column X row Y: V" lines into `values` where `take` says so.
template <typename Allowed, typename Take>
void add_positions(const char* name, const std::string& text, int32_t level, const Allowed& allowed,
                   const std::string& allowed_text, const Take& take, level_array& values,
                   std::vector<std::string>& problems) {
    std::vector<position_value> entries;
    // The whole text is parsed before the first value is written, so a bad line leaves `values` as
    // it was.
    if (const std::string problem = read_position_lines(text, allowed, allowed_text, entries);
        !problem.empty()) {
        problems.push_back("property \"" + std::string(name) + "\", " + problem);
        return;
    }
    for (const position_value& e : entries) {
        if (take(e)) {
            values[value_index(level, e.column, e.row)] = e.value;
        }
    }
}

}  // namespace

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
    // `readdir` promises no order; sorting makes the lists the same on every run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::optional<map_format> format = map_format_of(name);
        // Hidden files are no designer's maps (editors and Tiled keep their own there).
        if (!format || name[0] == '.') {
            continue;
        }
        // A name that gives a level is taken without opening the file, and several files may land
        // on one level. Only a .json name without a level has its content looked at before it
        // counts as a stray.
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

// An empty list means success. Problems found before the cells are copied leave `values`
// untouched, but a bad property is found after that, when the level has already been partly
// written.
std::vector<std::string> read_map_level(const std::string& path, int32_t level,
                                        const tileset_loader& load, level_array& values,
                                        std::string& exported) {
    std::string text;
    if (const std::string problem = read_small_file(path, text); !problem.empty()) {
        return {problem};
    }
    map_format format = map_format::xml;
    if (const std::string problem =
            text_format(text, map_format_of(path).value_or(map_format::xml), format);
        !problem.empty()) {
        return {problem};
    }
    level_map map;
    std::vector<std::string> problems = read_level_map(text, format, level, load, map);
    if (!problems.empty()) {
        return problems;
    }
    // Cells run row by row, while grid columns and rows count from 1: with 16 columns, i = 17 is
    // column 2, row 2.
    for (int32_t i = 0; i < grid_cells; ++i) {
        values[value_index(level, i % grid_columns + 1, i / grid_columns + 1)] =
            map.cells[static_cast<size_t>(i)];
    }
    add_positions(
        hidden_property, map.hidden, level,
        [](int32_t column, int32_t row) { return column == 0 || row == 0; },
        "outside the grid (column 0 or row 0)", [](const position_value&) { return true; }, values,
        problems);
    // The export writes these cells as 0 in the layer. The kept value returns only where the cell
    // is still empty, so a tile drawn there since then wins.
    add_positions(
        undrawable_property, map.undrawable, level,
        [](int32_t column, int32_t row) { return column >= 1 && row >= 1; }, "a cell of the grid",
        [&](const position_value& e) {
            return map.cell_empty[static_cast<size_t>((e.row - 1) * grid_columns + e.column - 1)];
        },
        values, problems);
    exported = map.exported;
    return problems;
}

// Row 0 and column 0 are included, so a change in a hidden value changes the result too. The
// export stores this text in each map, so another cell or byte order would no longer match maps
// already written.
std::string level_fingerprint(const level_array& values, int32_t level) {
    // FNV-1a over the level's values, low byte first.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int32_t row = 0; row < row_count; ++row) {
        for (int32_t column = 0; column < column_count; ++column) {
            const auto v = static_cast<uint16_t>(values[value_index(level, column, row)]);
            // Shifts split the value the same way on every machine: 258 gives the bytes 2 and 1.
            for (const uint8_t byte :
                 {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)}) {
                hash = (hash ^ byte) * 0x100000001b3ull;
            }
        }
    }
    char text[24] = {};
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace levels
