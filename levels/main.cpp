// korel-levels: checks, draws, converts to text and compares the editor's level files.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "levels/commands.h"

namespace {

constexpr const char* tool_help =
    "Usage: korel-levels COMMAND [ARGUMENTS]\n"
    "Check, draw, convert and compare the KOREL editor's level and tile files.\n"
    "\n"
    "Commands:\n"
    "  check FILE...                 report what would keep the editor from loading or\n"
    "                                drawing each level or tile file\n"
    "  render LEVELS SPRITES -o PNG  draw a level (or all 60) as the editor shows it\n"
    "  dump LEVELS                   write the levels as text on standard output\n"
    "  load TEXT -o LEVELS           turn such a text back into a level file\n"
    "  diff A B                      list the cells that differ between two level files\n"
    "  export-tiled LEVELS SPRITES -o DIR\n"
    "                                write the levels and tiles as a Tiled project\n"
    "  import-tiled DIR -o LEVELS    read the project's maps back into a level file\n"
    "\n"
    "Run 'korel-levels COMMAND --help' for the options of a command.\n"
    "Exit status: 0 all good (or equal), 1 a problem (or a difference), 2 a usage error.\n";

struct command {
    const char* name;
    int (*run)(const levels::arguments&);
    const char* help;
};

const command commands[] = {
    {"check", levels::command_check, levels::check_help},
    {"render", levels::command_render, levels::render_help},
    {"dump", levels::command_dump, levels::dump_help},
    {"load", levels::command_load, levels::load_help},
    {"diff", levels::command_diff, levels::diff_help},
    {"export-tiled", levels::command_export_tiled, levels::export_tiled_help},
    {"import-tiled", levels::command_import_tiled, levels::import_tiled_help},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "korel-levels: no command given\n"
                  << "Try 'korel-levels --help' for more information.\n";
        return levels::exit_usage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        if (name == "help" && argc > 2) {
            for (const command& c : commands) {
                if (argv[2] == std::string(c.name)) {
                    std::cout << c.help;
                    return levels::exit_good;
                }
            }
        }
        std::cout << tool_help;
        return levels::exit_good;
    }
    for (const command& c : commands) {
        if (name == c.name) {
            const levels::arguments args(argv + 2, argv + argc);
            if (levels::asks_for_help(args)) {
                std::cout << c.help;
                return levels::exit_good;
            }
            return c.run(args);
        }
    }
    std::cerr << "korel-levels: unknown command '" << name << "'\n"
              << "Try 'korel-levels --help' for more information.\n";
    return levels::exit_usage;
}
