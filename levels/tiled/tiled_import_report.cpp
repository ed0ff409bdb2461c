// The changes an import made, as the designer reads them: the cells the editor cannot edit named
// one by one, the rest counted by level.
#include "levels/tiled/tiled_import_report.h"

#include "levels/tiled/tiled_files.h"

namespace levels {

std::optional<level_array> levels_of_whole_file(const std::string& path) {
    const image_file file = read_image_file(path);
    // levels_from_data gets a bare pointer with no length, so the size of the block has to be
    // tested before the call. The length recorded for the file and the bytes actually held are two
    // separate conditions, and both must match.
    if (!file.open_error.empty() || !file.has_header || file.length != level_data_bytes ||
        file.block.size() != level_data_bytes) {
        return std::nullopt;
    }
    return levels_from_data(file.block.data());
}

// Walks both arrays by level, row and column and counts each value that differs, whether or not it
// also gets a note. The notes therefore come out in map order, and the total in the last line
// includes the cells they name.
std::vector<std::string> import_changes(const std::string& output,
                                        const std::optional<level_array>& before,
                                        const level_array& after,
                                        const std::array<std::string, 61>& map_paths,
                                        const std::string& tileset_path) {
    const std::string name = output == "-" ? "standard output" : output;
    if (!before) {
        return {"wrote " + name + " (there was no level file to compare with)"};
    }
    std::vector<std::string> lines;
    std::array<int32_t, 61> changed = {};
    for (int32_t level = 0; level <= 60; ++level) {
        for (int32_t row = 0; row < row_count; ++row) {
            for (int32_t column = 0; column < column_count; ++column) {
                const int32_t i = value_index(level, column, row);
                if ((*before)[i] == after[i]) {
                    continue;
                }
                ++changed[static_cast<size_t>(level)];
                const std::string change =
                    cell_spelling((*before)[i]) + " -> " + cell_spelling(after[i]);
                // Level 0 is tested first because its values come from a property of the tileset.
                // A change in its column 0 must be blamed on that file, not on a map path.
                if (level == 0) {
                    lines.push_back("note: " + tileset_path + ": " + cell_place(0, column, row) +
                                    ": " + change + " (property \"" + level_0_property +
                                    "\"; the editor never shows level 0)");
                } else if (column == 0 || row == 0) {
                    lines.push_back("note: " + map_paths[static_cast<size_t>(level)] + ": " +
                                    cell_place(level, column, row) + ": " + change +
                                    " (property \"" + hidden_property +
                                    "\"; the editor keeps column 0 and row 0 but never shows "
                                    "them)");
                } else if (column == 1 || column == 16 || row == 1 || row == 12) {
                    // Columns 1 to 16 and rows 1 to 12 are the cells a Tiled map has, so
                    // tiled_cell_place gives a real position here: column 1, row 5 is x 0, y 4. In
                    // the branch above it would give -1.
                    lines.push_back("note: " + map_paths[static_cast<size_t>(level)] + ": " +
                                    tiled_cell_place(level, column, row) + ": " + change +
                                    " (the outer ring, which the editor shows but does not "
                                    "edit)");
                }
            }
        }
    }
    int32_t cells = 0, levels = 0;
    std::string by_level;
    for (int32_t level = 0; level <= 60; ++level) {
        if (const int32_t n = changed[static_cast<size_t>(level)]; n > 0) {
            cells += n;
            ++levels;
            // Two changes in level 3 and one in level 7 build ": level 3 (2), level 7 (1)", so the
            // last line ends "3 cells changed in 2 levels: level 3 (2), level 7 (1)".
            by_level += (by_level.empty() ? ": level " : ", level ") + std::to_string(level) +
                        " (" + std::to_string(n) + ")";
        }
    }
    if (cells == 0) {
        lines.push_back("wrote " + name + ": no cell changed");
    } else {
        lines.push_back("wrote " + name + ": " + std::to_string(cells) +
                        (cells == 1 ? " cell" : " cells") + " changed in " +
                        std::to_string(levels) + (levels == 1 ? " level" : " levels") + by_level);
    }
    return lines;
}

}  // namespace levels
