// diff: the cells that differ between two level files, as the editor loads them.
#include <iostream>

#include "levels/commands.h"
#include "levels/level_file.h"

namespace levels {

const char* const diff_help =
    "Usage: korel-levels diff A B\n"
    "List the cells that differ between the level files A and B, one line each:\n"
    "  level 3, column 5, row 7: A -> .\n"
    "(tiles as their key letters A..P, \".\" for an empty cell, 17..63 as numbers, other\n"
    "values in brackets). Values the editor keeps but never shows (level 0, column 0,\n"
    "row 0) follow, marked \"(hidden)\". The files are compared as the editor loads them.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help\n"
    "\n"
    "Exit status: 0 when the levels are equal, 1 when they differ, 2 when a file cannot\n"
    "be loaded or for a usage error.\n";

namespace {

// The levels of `path` as the editor would hold them, or a reason it would not load them.
bool load(const std::string& path, level_array& values) {
    const image_file image = read_image_file(path);
    if (!image.open_error.empty()) {
        report(path + ": cannot open: " + image.open_error);
        return false;
    }
    if (!image.has_header) {
        report(path + ": not a memory-image file");
        return false;
    }
    const loaded_levels loaded = levels_as_loaded(image);
    if (!loaded.complete) {
        report(path + ": the file ends before the " + std::to_string(image.length) +
               " bytes its header promises");
        return false;
    }
    values = loaded.values;
    return true;
}

}  // namespace

int command_diff(const arguments& args) {
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a.size() > 1 && a[0] == '-' && a != "--") {
            return usage_error("diff", "unknown option '" + a + "'");
        }
        if (a != "--") {
            files.push_back(a);
        }
    }
    if (files.size() != 2) {
        return usage_error("diff", "give two level files");
    }
    level_array a = {}, b = {};
    if (!load(files[0], a) || !load(files[1], b)) {
        return exit_usage;
    }
    int32_t differences = 0;
    // The cells the editor shows, level by level in reading order, then the hidden values.
    for (const bool shown : {true, false}) {
        for (int32_t level = 0; level <= 60; ++level) {
            for (int32_t row = 0; row <= 12; ++row) {
                for (int32_t column = 0; column <= 16; ++column) {
                    const int32_t i = value_index(level, column, row);
                    if (is_shown(level, column, row) != shown || a[i] == b[i]) {
                        continue;
                    }
                    std::cout << "level " << level << ", column " << column << ", row " << row
                              << (shown ? "" : " (hidden)") << ": " << cell_spelling(a[i]) << " -> "
                              << cell_spelling(b[i]) << "\n";
                    ++differences;
                }
            }
        }
    }
    return differences == 0 ? exit_good : exit_problem;
}

}  // namespace levels
