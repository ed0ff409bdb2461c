// The level tool's command-line parser on any argument list (the input's zero bytes part the
// arguments; the first byte picks the command whose options are parsed). A list it takes gives
// only the command's own options, a flag never with a value, every operand an argument as given
// (or standard input's copy for "-"), and after a leading "--" every argument an operand; a list
// it refuses gets one usage message naming the command.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "levels/commands.h"

namespace {

struct command_options {
    const char* command;
    std::initializer_list<levels::option_spec> options;
};
// The option sets the commands take, from none to several with values and flags.
const command_options commands[] = {
    {"diff", {}},
    {"load", {{"--output", "-o", true}}},
    {"check", {{"--mode", nullptr, true}}},
    {"render",
     {{"--output", "-o", true},
      {"--level", nullptr, true},
      {"--all", nullptr, false},
      {"--scale", nullptr, true},
      {"--mode", nullptr, true}}},
    {"import-tiled",
     {{"--output", "-o", true}, {"--prefer-newer", nullptr, false}, {"--quiet", nullptr, false}}},
};

std::ostringstream said;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // "-" reads standard input: it is empty here, and never a terminal that would wait.
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::dup2(nothing, STDIN_FILENO);
    std::cerr.rdbuf(said.rdbuf());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const command_options& c = commands[data[0] % std::size(commands)];
    levels::arguments args;
    std::string word;
    for (size_t i = 1; i < size && args.size() < 16; ++i) {
        if (data[i] == 0) {
            args.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    args.push_back(word);

    said.str("");
    levels::parsed_arguments parsed;
    const bool taken = levels::parse_arguments(c.command, args, c.options, parsed);
    const std::string message = said.str();
    if (!taken) {
        FUZZ_CHECK(message.rfind("korel-levels: " + std::string(c.command) + ": ", 0) == 0);
        return 0;
    }
    FUZZ_CHECK(message.empty());
    FUZZ_CHECK(parsed.operands.size() + parsed.options.size() <= args.size());
    for (const auto& [name, value] : parsed.options) {
        const levels::option_spec* known = nullptr;
        for (const levels::option_spec& o : c.options) {
            if (name == o.name) {
                known = &o;
            }
        }
        FUZZ_CHECK(known != nullptr);
        FUZZ_CHECK(known->takes_value || value.empty());
    }
    // Operands keep their order: each is the next argument that is one (or, for "-", the copy
    // of standard input that stands for it).
    size_t next = 0;
    bool after_end = false;
    for (const std::string& operand : parsed.operands) {
        while (next < args.size() && args[next] != operand && !(args[next] == "-" && !after_end)) {
            after_end = after_end || args[next] == "--";
            ++next;
        }
        FUZZ_CHECK(next < args.size());
        ++next;
    }
    // After a first "--" every argument is an operand ("--" later on may be an option's value).
    if (args.front() == "--") {
        FUZZ_CHECK(parsed.options.empty());
        FUZZ_CHECK(parsed.operands.size() == args.size() - 1);
        FUZZ_CHECK(std::equal(args.begin() + 1, args.end(), parsed.operands.begin()));
    }
    return 0;
}
