// dump: a level file as text on standard output.
#include <cstdio>

#include "levels/commands.h"
#include "levels/level_file.h"
#include "levels/text_form.h"

namespace levels {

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
    if (output == "-") {
        return exit_good;
    }
    if (const int status = check_output("dump", output, "TEXT"); status != exit_good) {
        return status;
    }
    if (has_level_extension(output)) {
        return usage_error("dump", "'" + output +
                                       "' is named as a level file: dump writes the text "
                                       "(dump LEVELS -o TEXT); 'korel-levels load TEXT -o " +
                                       output + "' writes a level file");
    }
    return exit_good;
}

}  // namespace

int command_dump(const arguments& args) {
    std::string path, output;
    if (const int status = parse_dump(args, path, output); status != exit_good) {
        return status;
    }
    image_file image;
    if (!read_whole_level_file(path, "load", image)) {
        return exit_problem;
    }
    const std::string text = levels_to_text(levels_from_data(image.block.data()));
    return write_file_output(output, nullptr, 0, reinterpret_cast<const uint8_t*>(text.data()),
                             text.size());
}

}  // namespace levels
