// Drawing levels as the editor's page shows them: the runtime started without a window, the
// screen mode of the sprite file, the files loaded as the editor loads them, and the editor's own
// level routine on the page, read back through the mode's palette.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace levels {

// The grid of 16 x 12 cells of 16 x 16 pixels.
inline constexpr int32_t grid_width = 256;
inline constexpr int32_t grid_height = 192;

// Starts the runtime in `mode` (1 or 7) and loads both files. Returns an empty string or the
// reason the editor would stop ("cannot load FILE: File not found").
std::string level_page_open(int32_t mode, const std::string& levels_path,
                            const std::string& sprites_path);

// Why the editor could not draw levels `first`..`last` with the files loaded: each cell with a
// value outside 0..63, and each image slot used there that is not a 16 x 16 block of the mode
// (once, with the number of cells that use it); empty when they draw cleanly. `place` words a
// cell's place ("level 3, column 5, row 7" when not given).
std::vector<std::string> level_page_problems(
    int32_t first, int32_t last,
    const std::function<std::string(int32_t level, int32_t column, int32_t row)>& place = nullptr);

// Draws `level` with the editor's routine and returns the grid's pixels as 0xAARRGGBB, top row
// first. Call only for a level without problems.
std::vector<uint32_t> level_page_draw(int32_t level);

}  // namespace levels
