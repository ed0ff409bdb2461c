// load: a level text back into a level file, written as the editor saves (a new file that
// replaces the old one only once it is complete).
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "levels/commands.h"
#include "levels/level_file.h"
#include "levels/text_form.h"
#include "runtime/frame/frame.h"
#include "runtime/memory/memory.h"
#include "runtime/strings/strings.h"

namespace levels {

const char* const load_help =
    "Usage: korel-levels load TEXT -o LEVELS\n"
    "Turn a level text (as 'korel-levels dump' writes it; '-' reads standard input) into\n"
    "the level file LEVELS, with the header the editor writes. The file is written as the\n"
    "editor saves: into a new file beside it that replaces the old one only when it is\n"
    "complete. A text with a problem is refused with its line and column, and nothing is\n"
    "written.\n"
    "\n"
    "Options:\n"
    "  -o, --output F  the level file to write\n"
    "  -h, --help      show this help\n"
    "\n"
    "Exit status: 0 on success, 1 for a faulty text or a failed write, 2 for a usage error.\n";

namespace {

// BSAVE of the level array from its own segment, as the editor's save key does.
std::string save_levels(const level_array& values, const std::string& path) {
    runtime_init();
    place_editor_arrays();
    levels_to_data(values, reinterpret_cast<uint8_t*>(__ARRAY_INTEGER_LEVELS->data_start));
    sub_defseg(array_varseg(__ARRAY_INTEGER_LEVELS), 1);
    const uint32_t mark = strings.vxs_tmp_list_nexti;
    sub_bsave(vxs_new_txt(path.c_str()), 0, level_data_bytes);
    vxs_release_temps(mark, 0);
    sub_defseg(0, 0);
    if (frame.new_error != 0) {
        const int32_t code = frame.new_error;
        return "cannot write " + path + ": " + name_of(code) + " (error " + std::to_string(code) +
               ")";
    }
    return "";
}

}  // namespace

int command_load(const arguments& args) {
    std::vector<std::string> files;
    std::string output;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" || a == "--output") {
            if (i + 1 == args.size()) {
                return usage_error("load", a + " takes a file name");
            }
            output = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("load", "unknown option '" + a + "'");
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 1) {
        return usage_error("load", "give one text file");
    }
    if (output.empty()) {
        return usage_error("load", "no output file given (-o LEVELS)");
    }
    const std::string& path = files[0];
    std::string text;
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            report(path + ": cannot open: " + std::strerror(errno));
            return exit_problem;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    level_array values = {};
    text_problem problem;
    if (!levels_from_text(text, values, problem)) {
        std::cerr << (path == "-" ? "<stdin>" : path) << ":" << problem.line << ":"
                  << problem.column << ": " << problem.message << "\n"
                  << "korel-levels: nothing written\n";
        return exit_problem;
    }
    if (const std::string failure = save_levels(values, output); !failure.empty()) {
        report(failure);
        return exit_problem;
    }
    return exit_good;
}

}  // namespace levels
