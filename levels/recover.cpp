// recover: the level file with the edits of an editor's journal of unsaved edits applied.
#include <set>
#include <sstream>

#include <unistd.h>

#include "editor/journal.h"
#include "levels/commands.h"
#include "levels/level_file.h"

namespace levels {

const char* const recover_help =
    "Usage: korel-levels recover LEVELS [JOURNAL] -o OUT\n"
    "Write OUT: the level file LEVELS with the edits of JOURNAL applied. The editor keeps\n"
    "every edit it has not saved in LEVELS.unsaved beside the level file (the default\n"
    "JOURNAL), one line a changed cell:\n"
    "  level 3, column 5, row 7: M -> A\n"
    "A journal an earlier run left is kept as LEVELS.unsaved.1, .2, ... Each line is applied\n"
    "in order, and only to the cell value it was made against: when a cell holds another\n"
    "value than the line's old one, LEVELS is not the file the journal was made against,\n"
    "and nothing is written. OUT is written as the editor saves; it may be LEVELS itself.\n"
    "\n"
    "Options:\n"
    "  -o, --output F  the level file to write ('-' for standard output, which must not\n"
    "                  be a terminal)\n"
    "  --force         replace a file that holds tile images\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 when OUT was written, 1 when the journal does not fit LEVELS or a file\n"
    "cannot be read or written, 2 for a usage error.\n";

namespace {

// A cell as the journal spells it; nothing for any other word.
std::optional<int32_t> parse_cell(const std::string& word) {
    if (word == ".") {
        return 0;
    }
    if (word.size() == 1 && word[0] >= 'A' && word[0] <= 'P') {
        return word[0] - 'A' + 1;
    }
    if (word.size() > 2 && word.front() == '[' && word.back() == ']') {
        const std::string inner = word.substr(1, word.size() - 2);
        const bool negative = !inner.empty() && inner[0] == '-';
        const auto magnitude = parse_number(negative ? inner.substr(1) : inner, 0, 32768);
        if (!magnitude || (!negative && *magnitude > 32767)) {
            return std::nullopt;
        }
        const int32_t value = negative ? -*magnitude : *magnitude;
        return value >= 0 && value <= 63 ? std::nullopt : std::optional<int32_t>(value);
    }
    const auto value = parse_number(word, 17, 63);
    return value && cell_spelling(*value) == word ? value : std::nullopt;
}

struct journal_entry {
    int32_t level = 0;
    int32_t column = 0;
    int32_t row = 0;
    int32_t old_value = 0;
    int32_t new_value = 0;
};

// One line "level L, column X, row Y: OLD -> NEW"; false for anything else.
bool parse_entry(const std::string& line, journal_entry& entry) {
    std::istringstream in(line);
    std::string level_word, level, column_word, column, row_word, row, old_word, arrow, new_word,
        rest;
    in >> level_word >> level >> column_word >> column >> row_word >> row >> old_word >> arrow >>
        new_word;
    if (!in || (in >> rest) || level_word != "level" || column_word != "column" ||
        row_word != "row" || arrow != "->" || level.empty() || level.back() != ',' ||
        column.empty() || column.back() != ',' || row.empty() || row.back() != ':') {
        return false;
    }
    const auto l = parse_number(level.substr(0, level.size() - 1), 0, level_count - 1);
    const auto c = parse_number(column.substr(0, column.size() - 1), 0, column_count - 1);
    const auto r = parse_number(row.substr(0, row.size() - 1), 0, row_count - 1);
    const auto o = parse_cell(old_word);
    const auto n = parse_cell(new_word);
    if (!l || !c || !r || !o || !n) {
        return false;
    }
    entry = {*l, *c, *r, *o, *n};
    return journal_line(*l, *c, *r, *o, *n) == line;
}

bool read_text(const std::string& path, std::string& text, std::string& error) {
    const int fd = open_regular_file(path, error);
    if (fd < 0) {
        return false;
    }
    bytes content;
    const bool read = read_up_to(fd, 64 << 20, content, error);
    ::close(fd);
    text.assign(content.begin(), content.end());
    return read;
}

}  // namespace

int command_recover(const arguments& args) {
    parsed_arguments parsed;
    if (!parse_arguments("recover", args, {{"--output", "-o", true}, force_option}, parsed)) {
        return exit_usage;
    }
    const std::vector<std::string>& operands = parsed.operands;
    if (operands.empty() || operands.size() > 2) {
        return usage_error("recover",
                           "give the level file and, when it is not LEVELS.unsaved, "
                           "the journal");
    }
    const std::string output = parsed.value("--output").value_or("");
    if (const int status = check_output("recover", output, "OUT"); status != exit_good) {
        return status;
    }
    const std::string& path = operands[0];
    const std::string journal = operands.size() == 2 ? operands[1] : journal_name_of(path);

    const image_file image = read_image_file(path);
    if (!image.open_error.empty()) {
        report(cannot_open(path, image.open_error));
        return exit_problem;
    }
    // The journal was made against the levels as the editor had them after its load.
    level_array values = levels_as_loaded(image).values;

    std::string text, error;
    if (!read_text(journal, text, error)) {
        report(cannot_open(journal, error));
        return exit_problem;
    }
    if (text.rfind(journal_first_line_start, 0) != 0) {
        report(journal + ": not a journal of unsaved edits (its first line is not \"" +
               std::string(journal_first_line_start) + "...\")");
        return exit_problem;
    }
    int32_t applied = 0;
    std::set<int32_t> levels_edited;
    std::istringstream lines(text);
    int32_t number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        journal_entry e;
        if (!parse_entry(line, e)) {
            if (lines.eof() && text.back() != '\n') {
                // The last line was cut short as it was written: the edits before it stand.
                report("note: " + journal + ":" + std::to_string(number) +
                       ": the last line is incomplete and left out");
                break;
            }
            report(journal + ":" + std::to_string(number) + ": not a journal line: " + line);
            return exit_problem;
        }
        int16_t& cell = values[value_index(e.level, e.column, e.row)];
        if (cell != e.old_value) {
            report(journal + ":" + std::to_string(number) + ": level " + std::to_string(e.level) +
                   ", column " + std::to_string(e.column) + ", row " + std::to_string(e.row) +
                   " holds " + cell_spelling(cell) + " in " + path +
                   ", where the journal expects " + cell_spelling(e.old_value) +
                   ": the journal was made against another version of the level file; nothing "
                   "was written");
            return exit_problem;
        }
        cell = static_cast<int16_t>(e.new_value);
        ++applied;
        levels_edited.insert(e.level);
    }

    bytes data(level_data_bytes);
    levels_to_data(values, data.data());
    if (const std::string failure =
            write_output(output, editor_level_header.data(), editor_level_header.size(),
                         data.data(), data.size());
        !failure.empty()) {
        report(failure);
        return exit_problem;
    }
    std::string which;
    for (const int32_t level : levels_edited) {
        which += (which.empty() ? "" : ", ") + std::to_string(level);
    }
    report("applied " + std::to_string(applied) + " edit" + (applied == 1 ? "" : "s") +
           (which.empty()
                ? ""
                : " (level" + std::string(levels_edited.size() == 1 ? " " : "s ") + which + ")"));
    return exit_good;
}

}  // namespace levels
