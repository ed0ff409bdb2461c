// dump: a level file as text on standard output.
#include <cstdio>

#include "levels/commands.h"
#include "levels/level_file.h"
#include "levels/text_form.h"

namespace levels {

// Turns one level file into its text form and writes it out. The command line is settled first,
// then the file is read and held to the exact size of a level file, and the text is built only
// from values that passed, so a refused input never reaches the output. Failures in the arguments
// return the status parse_dump chose, a refused level file returns exit_problem, and otherwise the
// result of write_file_output is the exit status.
const char* const dump_help =
    "Usage: korel-levels dump LEVELS [-o TEXT]\n"
    "Write the level file LEVELS as text, on standard output or into TEXT: one block of\n"
    "12 rows of 16 cells per level 1..60, then the values the editor neither shows nor\n"
    "changes. The form is described in docs/level-text-format.md; 'korel-levels load' turns it "
    "back\n"
    "into the same file, byte for byte.\n"
    "\n"
    "Only whole level files are dumped: a memory-image header with the length 26962 and\n"
    "26962 data bytes after it ('korel-levels check' tells what is wrong with another).\n"
    "\n"
    "LEVELS may be '-' for standard input.\n"
    "\n"
    "Options:\n"
    "  -o, --output F  the text file to write ('-' for standard output, the default); it\n"
    "                  is written as the editor saves, so a write that fails leaves the\n"
    "                  old file as it was\n"
    "  --force         replace a file that holds levels or tile images\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when the file cannot be dumped, 2 for a usage error.\n";

namespace {

// Fills `path` and `output` for command_dump. They count only when exit_good is returned; any
// other value is the status to exit with.
int parse_dump(const arguments& args, std::string& path, std::string& output) {
    parsed_arguments parsed;
    if (!parse_arguments("dump", args, {{"--output", "-o", true}, force_option}, parsed)) {
        return exit_usage;
    }
    if (parsed.operands.size() != 1) {
        return usage_error("dump", "give one level file");
    }
    path = parsed.operands[0];
    output = parsed.value("--output").value_or("-");
    // Standard output names no file, so the two checks on the output's name below do not apply to
    // it.
    if (output == "-") {
        return exit_good;
    }
    if (const int status = check_output("dump", output, "TEXT"); status != exit_good) {
        return status;
    }
    // The extension is compared without regard to ASCII case, so OUT.LEV is refused like out.lev.
    if (has_level_extension(output)) {
        return usage_error("dump", "'" + output +
                                       "' is named as a level file: dump writes the text "
                                       "(dump LEVELS -o TEXT); 'korel-levels load TEXT -o " +
                                       output + "' writes a level file");
    }
    return exit_good;
}

// The levels of a whole level file; false with the problem reported.
bool levels_of_file(const std::string& path, level_array& values) {
    const image_file image = read_image_file(path);
    if (!image.open_error.empty()) {
        report(cannot_open(path, image.open_error));
        return false;
    }
    // levels_from_data takes no length and reads the full level size, so a shorter block must stop
    // here. The length is tested too: a length field of 0 before 26962 bytes leaves length at 0
    // and is refused.
    if (!image.has_header || image.length != level_data_bytes ||
        image.data_present != level_data_bytes || image.block.size() != level_data_bytes) {
        report(path +
               ": not a whole level file (a memory-image header and 26962 data bytes); "
               "'korel-levels check " +
               path + "' tells more");
        return false;
    }
    // Another load address is only worth a note: levels_to_text gets the values alone, so the text
    // cannot carry the address.
    if (image.segment != 0x1260 || image.offset != 0) {
        char place[16] = {};
        std::snprintf(place, sizeof place, "%04X:%04X", image.segment, image.offset);
        report("note: the header of " + path + " names " + place +
               "; 'load' writes the editor's header (1260:0000)");
    }
    values = levels_from_data(image.block.data());
    return true;
}

}  // namespace

int command_dump(const arguments& args) {
    std::string path, output;
    if (const int status = parse_dump(args, path, output); status != exit_good) {
        return status;
    }
    level_array values = {};
    if (!levels_of_file(path, values)) {
        return exit_problem;
    }
    const std::string text = levels_to_text(values);
    return write_file_output(output, nullptr, 0, reinterpret_cast<const uint8_t*>(text.data()),
                             text.size());
}

}  // namespace levels
