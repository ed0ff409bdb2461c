// What the subcommands share: help detection, usage errors and problem reports.
#include <iostream>

#include "levels/commands.h"

namespace levels {

bool asks_for_help(const arguments& args) {
    for (const std::string& a : args) {
        if (a == "--") {
            return false;
        }
        if (a == "--help" || a == "-h") {
            return true;
        }
    }
    return false;
}

int usage_error(const std::string& command, const std::string& message) {
    std::cerr << "korel-levels " << command << ": " << message << "\n"
              << "Try 'korel-levels " << command << " --help' for more information.\n";
    return exit_usage;
}

void report(const std::string& message) {
    std::cerr << "korel-levels: " << message << "\n";
}

bool parse_mode(const std::string& text, int32_t& mode) {
    if (text == "1" || text == "7") {
        mode = text[0] - '0';
        return true;
    }
    return false;
}

}  // namespace levels
