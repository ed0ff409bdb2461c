// export-tiled's parts: its request, the project's files, and what it checks of the folder it
// writes to (a new or empty folder, or a project whose maps hold no work that the level file
// lacks, or are kept when replaced).
#pragma once

#include <string>
#include <vector>

#include "levels/tiled/tiled_files.h"

namespace levels {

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

// What the editor does with a cell value in `mode`: draws it, or stops with an error. (Needs the
// tile file open on the page.)
bool editor_draws(int32_t value, int32_t mode);
// The project's 64 files for the levels: the tile sheet and tileset (A..P, then each other value
// the maps show), the project, its session and the 60 maps; the cells of `kept` (by level) left
// empty with their values in a property. False (reported) when the sheet cannot be encoded.
bool project_files(const export_request& request, const level_array& values,
                   const std::vector<std::vector<bool>>& kept, std::vector<project_file>& files);

// A map of the target that the export would replace while it holds work not in the level file.
struct edited_map {
    std::string name;
    std::string text;
    std::string cells;  // "12 cells differ", or why the map cannot be read
};

// Whether the project may be written to `request.output`: a new folder, an empty one, or a
// project whose files may be replaced (with --force, and without unimported work unless told);
// a folder of other things only when asked. Reports why not; `edited` gets the maps to keep.
bool check_target(const export_request& request, const level_array& values,
                  const std::vector<project_file>& files, std::vector<edited_map>& edited);
// Keeps the edited maps about to be replaced in a new folder DIR.replaced-maps (.1, .2, ...)
// beside the project, and says so. False (reported) when they cannot be kept.
bool keep_edited_maps(const std::string& output, const std::vector<edited_map>& edited);
// Notes the maps saved under another format that stay beside the new ones.
void report_other_maps(const std::string& output);

}  // namespace levels
