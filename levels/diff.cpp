// diff: the cells that differ between two level files, as the editor loads them.
#include <iostream>

#include "levels/commands.h"
#include "levels/level_file.h"

namespace levels {

// Compares two level files cell by cell and prints one line for each value that differs.
// command_diff checks the arguments, has load turn each path into a level_array, and derives the
// exit status from the number of differences. load reads the file, decides whether it counts as a
// level file and weighs its findings before it takes the values, so the comparison works on what
// the editor would hold in memory rather than on raw bytes.
const char* const diff_help =
    "Usage: korel-levels diff A B\n"
    "List the cells that differ between the level files A and B, one line each:\n"
    "  level 3, column 5, row 7: A -> .\n"
    "(tiles as their key letters A..P, \".\" for an empty cell, 17..63 as numbers, other\n"
    "values in brackets). Values the editor keeps but never shows (level 0, column 0,\n"
    "row 0) follow, marked \"(hidden)\". The files are compared as the editor loads them;\n"
    "where that differs from the bytes in the file (a length field other than 26962), a\n"
    "note on standard error says so.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help\n"
    "  --version    show the version\n"
    "\n"
    "Exit status: 0 when the levels are equal, 1 when they differ, 2 when a file cannot\n"
    "be compared (it cannot be opened, is not a level file, or the editor would stop\n"
    "loading it with an error) or for a usage error.\n";

namespace {

// The levels of `path` as the editor would hold them, or a reason they cannot be compared. What
// the editor shows differently from the file's bytes is noted.
bool load(const std::string& path, level_array& values) {
    const image_file image = read_image_file(path);
    if (!image.open_error.empty()) {
        report(cannot_open(path, image.open_error));
        return false;
    }
    if (!is_level_file(path, image)) {
        report(path + ": not a level file (a level file is named .lev, or its header announces " +
               std::to_string(level_data_bytes) + " bytes)");
        return false;
    }
    // The first finding that stops the editor ends the load, while one that changes the result is
    // only noted, and harmless ones pass in silence. A file whose length field is 100 with 100
    // data bytes is therefore compared, with a note: 50 values come from the file and the others
    // are zero.
    for (const finding& found : image_findings(image, level_load_address, level_data_bytes)) {
        if (found.kind == finding_kind::stops) {
            report(path + ": " + found.text);
            return false;
        }
        if (found.kind == finding_kind::changes) {
            report("note: " + path + ": " + found.text + "; compared as the editor loads it");
        }
    }
    // The `complete` flag is not consulted, because a missing header, an overflow and a file
    // shorter than its length field have already returned false above.
    values = levels_as_loaded(image).values;
    return true;
}

// Prints the cells that differ, those the editor shows level by level in reading order, then the
// hidden values. Returns how many differ.
int32_t list_differences(const level_array& a, const level_array& b) {
    int32_t differences = 0;
    for (const bool shown : {true, false}) {
        for (int32_t level = 0; level <= 60; ++level) {
            for (int32_t row = 0; row <= 12; ++row) {
                for (int32_t column = 0; column <= 16; ++column) {
                    const int32_t i = value_index(level, column, row);
                    if (is_shown(level, column, row) != shown || a[i] == b[i]) {
                        continue;
                    }
                    std::cout << cell_change(
                                     cell_place(level, column, row) + (shown ? "" : " (hidden)"),
                                     a[i], b[i])
                              << "\n";
                    ++differences;
                }
            }
        }
    }
    return differences;
}

}  // namespace

int command_diff(const arguments& args) {
    parsed_arguments parsed;
    if (!parse_arguments("diff", args, {}, parsed)) {
        return exit_usage;
    }
    const std::vector<std::string>& files = parsed.operands;
    if (files.size() != 2) {
        return usage_error("diff", "give two level files");
    }
    level_array a = {}, b = {};
    if (!load(files[0], a) || !load(files[1], b)) {
        return exit_usage;
    }
    return list_differences(a, b) == 0 ? exit_good : exit_problem;
}

}  // namespace levels
