// export-tiled: the level file and a tile sheet as a Tiled project. The command in its steps:
// the arguments, the levels read and their undrawable cells found, the project's files made
// (tiled_project_files.cpp), the target checked (tiled_export_target.cpp), then the project
// written in one swap (tiled_project_writer.cpp).
#include "levels/tiled/tiled_export.h"

#include <cstdio>

#include "levels/commands.h"
#include "levels/page_render.h"

namespace levels {

// Writes a level file and its tiles out as a directory of Tiled files. Arguments become a request,
// the level file is accepted only when whole, and its values are read once the drawing page is
// open. Cells that cannot be drawn either stop the export or are marked, and the marks go with the
// values into the making of the project's files in memory. The target is then checked against
// those files, edited maps are kept aside, and the project is written last, so a failure in an
// earlier step ends the command before the project is written.
const char* const export_tiled_help =
    "Usage: korel-levels export-tiled LEVELS SPRITES [--mode 1|7] [--keep-undrawable]\n"
    "                                 [--force [--replace-edited-maps]]\n"
    "                                 [--allow-other-files] -o DIR\n"
    "Write the levels and tiles as a Tiled project into the directory DIR (made when it\n"
    "is missing): korel-tiles.png with the tiles A..P and each other value the levels\n"
    "use, as the editor draws them in the mode of SPRITES, the tileset korel-tiles.tsx\n"
    "over it (each tile named by its key and, for A..P, the sample set's name, and\n"
    "carrying its key, A..P or 17..63, as the property \"key\"), level-01.tmx ...\n"
    "level-60.tmx with one tile layer of 16 x 12 cells each, korel.tiled-project, which\n"
    "opens the folder, and korel.tiled-session, which opens each map at 100 %.\n"
    "The values the maps do not show (level 0, column 0 and row 0) are kept in the\n"
    "properties \"level 0\" of the tileset and \"hidden\" of each map.\n"
    "'korel-levels import-tiled DIR -o LEVELS' reads the maps back.\n"
    "\n"
    "Options:\n"
    "  --mode 1|7         the screen mode: 1 for 4 colours, 7 for 16 colours (default:\n"
    "                     from the tile file's extension, .c04 or .e16)\n"
    "  --keep-undrawable  leave cells the editor cannot draw empty and keep their values\n"
    "                     in the map property \"undrawable\" (default: refuse them)\n"
    "  --force            replace the project's files when DIR already holds them\n"
    "  --replace-edited-maps\n"
    "                     with --force, replace maps that hold work saved in Tiled and\n"
    "                     not yet imported (cells that differ from LEVELS), keeping\n"
    "                     them in DIR.replaced-maps (.1, .2, ...) beside DIR\n"
    "  --allow-other-files\n"
    "                     write into a folder that holds other files and no project\n"
    "  -o, --output DIR   the directory to write\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "\n"
    "A map that Tiled saved since the export and whose cells differ from LEVELS is\n"
    "work not yet imported: the export names each such map with its count of\n"
    "differing cells and writes nothing (import it first, or give\n"
    "--replace-edited-maps).\n"
    "\n"
    "The files are written into a new folder beside DIR, which then takes DIR's place\n"
    "in one step with DIR's other files in it, so that an export stopped at any moment\n"
    "leaves the old project or the new one; a link under a project file's name is\n"
    "replaced, not followed; when anything fails, DIR is left as it was.\n"
    "\n"
    "Exit status: 0 on success, 1 when the files cannot be exported or written (DIR is\n"
    "left as it was then), 2 for a usage error.\n";

namespace {

// Returns exit_good only with every field of the request set; otherwise the first usage error is
// reported and its status returned. Nothing is read from disk here to judge the arguments, apart
// from what the shared helpers do.
int read_request(const arguments& args, export_request& request) {
    parsed_arguments parsed;
    if (!parse_arguments("export-tiled", args,
                         {{"--mode", nullptr, true},
                          {"--output", "-o", true},
                          {"--keep-undrawable", nullptr, false},
                          {"--force", nullptr, false},
                          {"--replace-edited-maps", nullptr, false},
                          {"--allow-other-files", nullptr, false}},
                         parsed)) {
        return exit_usage;
    }
    // A missing --output becomes an empty path, which is refused below together with one given as
    // empty.
    request.output = parsed.value("--output").value_or("");
    request.keep_undrawable = parsed.has("--keep-undrawable");
    request.force = parsed.has("--force");
    request.replace_edited = parsed.has("--replace-edited-maps");
    request.allow_other_files = parsed.has("--allow-other-files");
    // Kept apart from the request until the end, so that "not given" can be told from a mode and
    // the tile file's name is asked only then.
    std::optional<int32_t> mode;
    if (const std::optional<std::string> m = parsed.value("--mode")) {
        int32_t n = 0;
        if (!parse_mode(*m, n)) {
            return usage_error("export-tiled", "--mode takes 1 or 7");
        }
        mode = n;
    }
    if (parsed.operands.size() != 2) {
        return usage_error("export-tiled", "give a level file and a tile file");
    }
    request.levels_path = parsed.operands[0];
    request.sprites_path = parsed.operands[1];
    if (request.output.empty()) {
        return usage_error("export-tiled", "no output directory given (-o DIR)");
    }
    if (request.output == "-") {
        return usage_error("export-tiled", "the project is a directory; -o - is not possible");
    }
    // Replacing edited maps is an addition to --force, so on its own it is a usage error and not
    // silently ignored.
    if (request.replace_edited && !request.force) {
        return usage_error("export-tiled", "--replace-edited-maps goes with --force");
    }
    // Comes after the operand count is checked, because it needs the tile file's path.
    if (!mode) {
        mode = mode_of_sprite_name(request.sprites_path);
        if (!mode) {
            return usage_error("export-tiled", "cannot tell the mode from '" +
                                                   request.sprites_path +
                                                   "' (not .c04 or .e16): give --mode 1 or 7");
        }
    }
    request.mode = *mode;
    return exit_good;
}

// Only whole level files, so that import-tiled gives back the same file; the page that draws
// the tiles opened with them.
bool read_levels(const export_request& request, level_array& values) {
    const std::string& path = request.levels_path;
    const image_file image = read_image_file(path);
    if (!image.open_error.empty()) {
        report(cannot_open(path, image.open_error));
        return false;
    }
    // The length the header states, the data present and the block read must all equal the full
    // size. A file that is cut short, or whose header states another length, fails at least one of
    // them.
    if (!image.has_header || image.length != level_data_bytes ||
        image.data_present != level_data_bytes || image.block.size() != level_data_bytes) {
        report(path +
               ": not a whole level file (a memory-image header and 26962 data bytes); "
               "'korel-levels check " +
               path + "' tells more");
        return false;
    }
    // A different load address does not stop the export, since the values are taken from the block
    // itself. It is only noted, because the address will not survive the way back through
    // import-tiled.
    if (image.segment != 0x1260 || image.offset != 0) {
        char place[16] = {};
        std::snprintf(place, sizeof place, "%04X:%04X", image.segment, image.offset);
        report("note: the header of " + path + " names " + place +
               "; 'import-tiled' writes the editor's header (1260:0000)");
    }
    // Opened only after the level file has passed the checks above. The page stays open after this
    // function, and find_undrawable relies on it.
    if (const std::string problem = level_page_open(request.mode, path, request.sprites_path);
        !problem.empty()) {
        report(problem);
        return false;
    }
    // Set only on success, so a caller that gets false finds its values unchanged.
    values = levels_from_data(image.block.data());
    return true;
}

// The cells the editor cannot draw (by level): refused, or kept in a property and left empty.
bool find_undrawable(const export_request& request, const level_array& values,
                     std::vector<std::vector<bool>>& kept) {
    // There are 61 rows so that a level's number is its index; row 0 stays all false.
    kept.assign(61, std::vector<bool>(grid_cells, false));
    bool refused = false;
    for (int32_t level = 1; level <= 60; ++level) {
        // Asked for one level at a time, with tiled_cell_place handed over to word where a cell
        // is.
        for (const std::string& problem : level_page_problems(level, level, tiled_cell_place)) {
            // With --keep-undrawable the problems are passed over without a report, and the marks
            // set below carry the information on.
            if (!request.keep_undrawable) {
                report(request.levels_path + ": " + problem);
                refused = true;
            }
        }
        for (int32_t i = 0; i < grid_cells; ++i) {
            // The cell index counts from 0 along the rows, but columns and rows count from 1, as
            // column 0 and row 0 are values the maps do not show. With 16 columns, cell 17 is
            // column 2, row 2.
            const int32_t column = i % grid_columns + 1, row = i / grid_columns + 1;
            // Set for every shown cell whichever option was given, from the cell's value and the
            // mode alone.
            kept[static_cast<size_t>(level)][static_cast<size_t>(i)] =
                !editor_draws(values[value_index(level, column, row)], request.mode);
        }
    }
    // Reported once after the loop, so all undrawable cells of all 60 levels are listed before the
    // refusal.
    if (refused) {
        report(
            "nothing written: the editor cannot draw these cells (give --keep-undrawable to "
            "keep their values in a map property)");
    }
    return !refused;
}

}  // namespace

int command_export_tiled(const arguments& args) {
    export_request request;
    if (const int status = read_request(args, request); status != exit_good) {
        return status;
    }
    level_array values = {};
    std::vector<std::vector<bool>> kept;
    std::vector<project_file> files;
    std::vector<edited_map> edited;
    // Each step uses what the ones before it filled in, and the first false ends the chain. The
    // list of edited maps passes from check_target to keep_edited_maps, which runs last so that
    // maps are set aside only when everything else is ready for the write.
    if (!read_levels(request, values) || !find_undrawable(request, values, kept) ||
        !project_files(request, values, kept, files) ||
        !check_target(request, values, files, edited) ||
        !keep_edited_maps(request.output, edited)) {
        return exit_problem;
    }
    // An empty string means success; any other text is the failure to report.
    if (const std::string failure = write_project(request.output, files); !failure.empty()) {
        report(failure);
        report("nothing written: " + request.output + " is as it was");
        return exit_problem;
    }
    // Runs only after a successful write and has no influence on the exit status.
    report_other_maps(request.output);
    return exit_good;
}

}  // namespace levels
