// What an import changed in the level file it replaces: a count of changed cells per level, and
// each change the editor itself could not have made, with its place in the map.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "levels/level_file.h"

namespace levels {

// The levels of `path` when it is a whole level file (a header and 26,962 bytes of levels);
// nothing for a missing, short or other file.
std::optional<level_array> levels_of_whole_file(const std::string& path);

// The lines that tell what the import changed in `output`: first each changed value on the outer
// ring of the grid, in column 0 or row 0, or in level 0 (from the map at `map_paths[level]` or
// the tileset), then the count of changed cells by level. Without `before`, one line saying
// there was nothing to compare with.
std::vector<std::string> import_changes(const std::string& output,
                                        const std::optional<level_array>& before,
                                        const level_array& after,
                                        const std::array<std::string, 61>& map_paths,
                                        const std::string& tileset_path);

}  // namespace levels
