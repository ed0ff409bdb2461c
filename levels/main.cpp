// korel-levels: checks, draws, converts to text, compares and repairs the editor's level files.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "levels/commands.h"

namespace {

// Routes the command line to one subcommand. Requests about the tool as a whole are answered in
// main itself; otherwise the first argument is looked up in a table that pairs each command name
// with its function and help text, and the remaining arguments go to that function. A command's
// help and version requests are answered from here too, before its function is called. The general
// help text is separate from the table, so a new command needs an entry in both.
constexpr const char* tool_help =
    "Usage: korel-levels COMMAND [ARGUMENTS]\n"
    "Check, draw, convert, compare and repair the KOREL editor's level and tile files.\n"
    "\n"
    "Commands:\n"
    "  check FILE...                 report what would keep the editor from loading or\n"
    "                                drawing each level or tile file\n"
    "  render LEVELS SPRITES -o PNG  draw a level (or all 60) as the editor shows it\n"
    "  dump LEVELS                   write the levels as text on standard output\n"
    "  load TEXT -o LEVELS           turn such a text back into a level file\n"
    "  diff A B                      list the cells that differ between two level files\n"
    "  repair DAMAGED -o LEVELS      write a sound level file from one whose header is\n"
    "                                damaged but whose levels are all there (or, with\n"
    "                                --salvage, from one cut short)\n"
    "  export-tiled LEVELS SPRITES -o DIR\n"
    "                                write the levels and tiles as a Tiled project\n"
    "  import-tiled DIR -o LEVELS    read the project's maps back into a level file\n"
    "  export-tiles SPRITES -o PNG   draw the 64 tile images as a sheet picture in\n"
    "                                exactly the mode's colours\n"
    "  import-tiles PNG -o SPRITES   turn such a picture, changed in any paint program,\n"
    "                                back into a tile file\n"
    "  recover LEVELS [JOURNAL] -o OUT\n"
    "                                apply the edits the editor did not save (its journal\n"
    "                                LEVELS.unsaved) to the level file\n"
    "\n"
    "Every command takes -h or --help and --version. An option's value follows it\n"
    "(--scale 2) or an equals sign (--scale=2); '-o -' writes standard output, which\n"
    "must not be a terminal; a command that writes a picture or text writes it there\n"
    "when -o is missing and standard output is no terminal. Messages go to standard\n"
    "error, after \"korel-levels: \".\n"
    "Run 'korel-levels COMMAND --help' for the options of a command.\n"
    "\n"
    "Exit status: 0 all good (or equal), 1 a problem (or a difference), 2 a usage error\n"
    "(and, for diff, a file that cannot be compared).\n";

// One row of the dispatch table. What run returns becomes the process's exit status, and help is
// printed exactly as stored, so the text has to bring its own final newline.
struct command {
    const char* name;
    int (*run)(const levels::arguments&);
    const char* help;
};

// Searched from top to bottom for an exact, case-sensitive name, both for running a command and
// for "help NAME".
const command commands[] = {
    {"check", levels::command_check, levels::check_help},
    {"render", levels::command_render, levels::render_help},
    {"dump", levels::command_dump, levels::dump_help},
    {"load", levels::command_load, levels::load_help},
    {"diff", levels::command_diff, levels::diff_help},
    {"repair", levels::command_repair, levels::repair_help},
    {"export-tiled", levels::command_export_tiled, levels::export_tiled_help},
    {"import-tiled", levels::command_import_tiled, levels::import_tiled_help},
    {"recover", levels::command_recover, levels::recover_help},
    {"export-tiles", levels::command_export_tiles, levels::export_tiles_help},
    {"import-tiles", levels::command_import_tiles, levels::import_tiles_help},
};

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes a write fail with a message instead of ending the tool.
    std::signal(SIGXFSZ, SIG_IGN);
    // Has to come before argv[1] is read: without arguments that entry is a null pointer, from
    // which no std::string may be built.
    if (argc < 2) {
        levels::report("no command given");
        levels::report("try 'korel-levels --help' for more information");
        return levels::exit_usage;
    }
    const std::string name = argv[1];
    if (name == "--version") {
        std::cout << levels::tool_version << "\n";
        return levels::exit_good;
    }
    if (name == "--help" || name == "-h" || name == "help") {
        // "help load" prints the help of load. "help" with a name that is not in the table falls
        // through to the general text and still exits with success, and "--help load" ignores the
        // second word.
        if (name == "help" && argc > 2) {
            for (const command& c : commands) {
                // The conversion to std::string makes this compare characters; two plain char
                // pointers would be compared by address.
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
            // Drops the program name and the command name: "korel-levels load a.txt -o b.lev"
            // passes on "a.txt", "-o", "b.lev". With the command alone the range is empty.
            const levels::arguments args(argv + 2, argv + argc);
            // Asked before run, so that help works without the operands the command would
            // otherwise insist on. It is also asked before the version, so help wins when both are
            // given.
            if (levels::asks_for_help(args)) {
                std::cout << c.help;
                return levels::exit_good;
            }
            if (levels::asks_for_version(args)) {
                std::cout << levels::tool_version << "\n";
                return levels::exit_good;
            }
            return c.run(args);
        }
    }
    // Reached only when no table entry matched, since a match returns from inside the loop.
    levels::report("unknown command '" + name + "'");
    levels::report("try 'korel-levels --help' for more information");
    return levels::exit_usage;
}
