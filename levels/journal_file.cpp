// Reading the editor's journal of unsaved edits, and marking it applied.
#include "levels/journal_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/journal.h"
#include "levels/commands.h"
#include "runtime/base/platform.h"

namespace levels {

namespace {

// A cell as the journal spells it; nothing for any other word.
std::optional<int32_t> parse_cell(const std::string& word) {
    if (word == ".") {
        return 0;
    }
    if (word.size() == 1 && word[0] >= 'A' && word[0] <= 'P') {
        // 'A' gives 1 and 'P' gives 16, which leaves 0 to the "." above.
        return word[0] - 'A' + 1;
    }
    if (word.size() > 2 && word.front() == '[' && word.back() == ']') {
        const std::string inner = word.substr(1, word.size() - 2);
        const bool negative = !inner.empty() && inner[0] == '-';
        // The sign is taken off first so that the magnitude can be bounded. 32768 is let through
        // for the negative side only: [-32768] is a cell value, [32768] is not.
        const auto magnitude = parse_number(negative ? inner.substr(1) : inner, 0, 32768);
        if (!magnitude || (!negative && *magnitude > 32767)) {
            return std::nullopt;
        }
        const int32_t value = negative ? -*magnitude : *magnitude;
        // Values 0..63 have a spelling without brackets, so [5] is refused while [64] and [-1]
        // pass.
        return value >= 0 && value <= 63 ? std::nullopt : std::optional<int32_t>(value);
    }
    const auto value = parse_number(word, 17, 63);
    // parse_number also takes 017 and +17 as 17; comparing with cell_spelling keeps one spelling
    // for each value.
    return value && cell_spelling(*value) == word ? value : std::nullopt;
}

// One line "level L, column C, row R: OLD -> NEW", spelled exactly as the editor writes it.
bool parse_edit(const std::string& line, journal_edit& edit) {
    std::istringstream in(line);
    std::string level_word, level, column_word, column, row_word, row, old_word, arrow, new_word,
        rest;
    in >> level_word >> level >> column_word >> column >> row_word >> row >> old_word >> arrow >>
        new_word;
    // Nine words must be there and no tenth. Reading the ninth up to the end of the line sets only
    // eofbit, so `!in` stays false for a good line. The empty() tests come before back(), which is
    // undefined on an empty string.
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
    // `edit` is filled before the last check, so it counts only when true is returned. Its line
    // number stays 0 until read_journal sets it.
    edit = {*l, *c, *r, *o, *n, 0};
    // Writing the line anew and comparing catches what the stream and parse_number forgive, such
    // as doubled blanks or "level 03,".
    return journal_line(*l, *c, *r, *o, *n) == line;
}

// Whether `line` is the start of a line the editor writes, cut short where its write stopped:
// "level L, column C, row R: OLD -> NEW" up to some byte. Anything else at the end (zeros where
// a disk lost the last writes, or other bytes) is not a cut line but a part that cannot be read.
bool starts_a_journal_line(const std::string& line) {
    // The lambdas share `at`, and each takes its part of the line from there. Once the line is
    // used up, every later part matches without moving: "level 3, col" ends inside ", column " and
    // the rest counts as met. Only the shape is tested, not the ranges, since a number may itself
    // be cut: "-> 1" can be the start of "-> 17".
    size_t at = 0;
    const auto literal = [&](const char* text) {
        for (; *text != '\0'; ++text, ++at) {
            if (at == line.size()) {
                return true;
            }
            if (line[at] != *text) {
                return false;
            }
        }
        return true;
    };
    const auto digits = [&] {
        const size_t from = at;
        // Five digits are enough for 32768. A sixth is left for the next part, which fails on it.
        while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - from < 5) {
            ++at;
        }
        return at > from || at == line.size();
    };
    // ".", A..P, 17..63 or "[n]".
    const auto spelling = [&] {
        if (at == line.size()) {
            return true;
        }
        const char c = line[at];
        if (c == '.' || (c >= 'A' && c <= 'P')) {
            ++at;
            return true;
        }
        if (c == '[') {
            ++at;
            if (at < line.size() && line[at] == '-') {
                ++at;
            }
            return digits() && literal("]");
        }
        return digits();
    };
    return literal("level ") && digits() && literal(", column ") && digits() && literal(", row ") &&
           digits() && literal(": ") && spelling() && literal(" -> ") && spelling() &&
           at == line.size();
}

// A line for a message: printable ASCII as it is, other bytes as \xNN, at most 80 of them.
std::string shown_line(const std::string& line) {
    std::string out;
    for (const char ch : line.substr(0, 80)) {
        // Where char is signed, a byte such as E9 would reach %02X as a negative int and print as
        // FFFFFFE9, which does not fit in `hex`.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return line.size() > 80 ? out + "..." : out;
}

// Keeps the slash, so a file name can be appended directly: "saves/x" gives "saves/", and a bare
// name gives "".
std::string directory_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

// Callers must look at `problem` first: when it is set, `edits` is empty, which alone would look
// like a journal without edits.
journal_text read_journal(const std::string& path) {
    journal_text journal;
    std::string error;
    const int fd = open_regular_file(path, error);
    if (fd < 0) {
        journal.problem = cannot_open(path, error);
        return journal;
    }
    bytes content;
    // One byte more than the bound is asked for, so a file that just fits can be told from a
    // larger one without reading the rest.
    const bool read = read_up_to(fd, journal_bound_bytes + 1, content, error);
    ::close(fd);
    if (!read) {
        journal.problem = cannot_open(path, error);
        return journal;
    }
    if (content.size() > journal_bound_bytes) {
        journal.problem = path + ": larger than " + std::to_string(journal_bound_bytes >> 20) +
                          " MiB, more than any journal of the editor; it is not read";
        return journal;
    }
    const std::string text(content.begin(), content.end());
    const std::string start = journal_first_line_start;
    // rfind from position 0 can match only at the very start, so this is a prefix test; an empty
    // file fails it.
    if (text.rfind(start, 0) != 0) {
        journal.problem =
            path + ": not a journal of unsaved edits (its first line is not \"" + start + "...\")";
        return journal;
    }
    size_t at = 0;
    // Blank lines and comments are counted too, so `number` is the line a text editor would show.
    for (int32_t number = 1; at < text.size(); ++number) {
        const size_t end = text.find('\n', at);
        const bool whole = end != std::string::npos;
        std::string line = text.substr(at, whole ? end - at : std::string::npos);
        at = whole ? end + 1 : text.size();
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (number == 1) {
            // The name ends where the recover hint begins; without the hint it is the rest of the
            // line.
            const size_t named = line.find("; korel-levels recover ");
            journal.level_name =
                line.substr(start.size(),
                            named == std::string::npos ? std::string::npos : named - start.size());
            continue;
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        journal_edit edit;
        // A last line without a line end is still an edit if it parses in full; only one that does
        // not is tried as a cut line.
        if (parse_edit(line, edit)) {
            edit.line = number;
            journal.edits.push_back(edit);
        } else if (!whole && starts_a_journal_line(line)) {
            journal.cut_line = number;  // the editor stopped while writing it
        } else {
            journal.problem =
                path + ":" + std::to_string(number) + ": not a journal line: " + shown_line(line);
            // The edits already read are dropped as well, so that no caller applies half a
            // journal.
            journal.edits.clear();
            return journal;
        }
    }
    return journal;
}

bool journal_belongs_to(const std::string& journal_path, const journal_text& journal,
                        const std::string& level_path) {
    if (journal.level_name.empty()) {
        return false;
    }
    const std::string named = journal.level_name[0] == '/'
                                  ? journal.level_name
                                  : directory_of(journal_path) + journal.level_name;
    struct stat a = {}, b = {};
    if (::stat(named.c_str(), &a) != 0 || ::stat(level_path.c_str(), &b) != 0) {
        return false;
    }
    // Device and inode are compared rather than names, so "./a.lev" and a link to the same file
    // match. Both files must exist for that.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool edits_all_in(const std::vector<journal_edit>& edits, const level_array& values) {
    // Only the last new value of a cell counts: after A -> B and B -> C the cell must hold C. With
    // no edits the answer is true.
    std::map<int32_t, int32_t> last;
    for (const journal_edit& e : edits) {
        last[value_index(e.level, e.column, e.row)] = e.new_value;
    }
    for (const auto& [index, value] : last) {
        if (values[static_cast<size_t>(index)] != value) {
            return false;
        }
    }
    return true;
}

const journal_edit* edit_against_another_version(const std::vector<journal_edit>& edits,
                                                 level_array values, int32_t& held) {
    // `values` is the function's own copy, changed as the edits are walked. For a cell holding 1,
    // the edits 1 -> 2 and 2 -> 3 pass, while 1 -> 2 and 1 -> 3 return the second with `held` 2.
    // The pointer leads into `edits` and is good only while that vector is unchanged; `held` is
    // set only with it.
    for (const journal_edit& e : edits) {
        int16_t& cell = values[static_cast<size_t>(value_index(e.level, e.column, e.row))];
        if (cell != e.old_value) {
            held = cell;
            return &e;
        }
        cell = static_cast<int16_t>(e.new_value);
    }
    return nullptr;
}

bool has_applied_name(const std::string& journal_path) {
    const size_t at = journal_path.rfind(".applied");
    // A slash after the match means that ".applied" belongs to a directory's name, not to the
    // file's.
    if (at == std::string::npos || journal_path.find('/', at) != std::string::npos) {
        return false;
    }
    const std::string rest = journal_path.substr(at + 8);
    // The range is that of the numbers mark_applied gives out, so the two must change together.
    return rest.empty() || (rest[0] == '.' && parse_number(rest.substr(1), 1, 9999));
}

std::string mark_applied(const std::string& journal_path, std::string& error) {
    for (int32_t n = 0; n < 10000; ++n) {
        const std::string name =
            journal_path + ".applied" + (n == 0 ? "" : "." + std::to_string(n));
        const int err = platform_rename_without_replacing(journal_path.c_str(), name.c_str());
        if (err == 0) {
            return name;
        }
        // Only a taken name is a reason to try the next number; any other error ends the search
        // and is reported.
        if (err != EEXIST) {
            error = std::strerror(err);
            return "";
        }
    }
    error = "every name up to .applied.9999 is taken";
    return "";
}

}  // namespace levels
