// load: a level text back into a level file, written as the editor saves (the old file stays as
// it was when the write fails).
#include "levels/commands.h"
#include "levels/level_file.h"
#include "levels/text_form.h"

namespace levels {

const char* const load_help =
    "Usage: korel-levels load TEXT [--force] -o LEVELS\n"
    "Turn a level text (as 'korel-levels dump' writes it; '-' reads standard input) into\n"
    "the level file LEVELS, with the header the editor writes. The file is written as the\n"
    "editor saves it, so that a write that fails leaves the old file as it was. A text\n"
    "with a problem is refused with its line and column, and nothing is written.\n"
    "\n"
    "Options:\n"
    "  -o, --output F  the level file to write ('-' for standard output, which must not\n"
    "                  be a terminal)\n"
    "  --force         replace a file that holds tile images\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 on success, 1 for a text that cannot be read or has a problem, or a\n"
    "failed write, 2 for a usage error.\n";

namespace {

// A level text is some 30 KB; anything past this bound is no level text.
constexpr size_t max_text_bytes = 16 * 1024 * 1024;

int parse_load(const arguments& args, std::string& path, std::string& output) {
    if (const int status =
            parse_level_file_command("load", args, "give one text file", path, output);
        status != exit_good) {
        return status;
    }
    if (has_level_extension(path) && !has_level_extension(output) && output != "-") {
        return usage_error("load", "'" + path +
                                       "' is a level file: load reads a level text and writes "
                                       "the level file (load TEXT -o LEVELS); 'korel-levels dump " +
                                       path + " -o " + output + "' goes the other way");
    }
    return exit_good;
}

// The levels a text holds; false with its problem reported at its line and column.
bool levels_of_text(const std::string& path, level_array& values) {
    bytes content;
    if (!read_whole_file(path, max_text_bytes, "a level text", content)) {
        return false;
    }
    text_problem problem;
    if (!levels_from_text(std::string(content.begin(), content.end()), values, problem)) {
        report(shown_name(path) + ":" + std::to_string(problem.line) + ":" +
               std::to_string(problem.column) + ": " + problem.message);
        report("nothing written");
        return false;
    }
    return true;
}

}  // namespace

int command_load(const arguments& args) {
    std::string path, output;
    if (const int status = parse_load(args, path, output); status != exit_good) {
        return status;
    }
    level_array values = {};
    if (!levels_of_text(path, values)) {
        return exit_problem;
    }
    uint8_t data[level_data_bytes] = {};
    levels_to_data(values, data);
    return write_file_output(output, editor_level_header.data(), header_bytes, data,
                             level_data_bytes);
}

}  // namespace levels
