// Writing and reading the text form of the level array. The reader goes line by line: the first
// line names the form, then come the levels 1..60 in order, each a "level N" line and twelve
// rows of sixteen cells, then optionally "hidden" and one line per non-zero hidden value. Blank
// lines and lines starting with "#" are skipped anywhere.
#include "levels/text_form.h"

#include <cstddef>
#include <vector>

namespace levels {

// Converts the level array to text and back, keeping the cells a level shows and the hidden values
// apart. Writing goes through the array twice, first for the grids and then for the non-zero
// hidden values. Reading cuts the text into lines and feeds them in order to a text_reader, whose
// level_, row_ and in_hidden_ decide what the next line may be; finish must follow the last line
// to catch a text that stops early. The reader collects into its own zeroed array, so hidden
// values left out of the text read as 0, and the caller's array changes only on success.
std::string levels_to_text(const level_array& values) {
    std::string out;
    out.reserve(64 * 1024);
    out += text_form_first_line;
    out +=
        "\n# 60 levels of 16 x 12 cells: . empty, A..P tiles 1..16, 17..63 as numbers,\n"
        "# [n] for values the editor cannot draw. \"hidden\" lists the values of level 0 and\n"
        "# of column 0 and row 0 that are not zero.\n";
    for (int32_t level = 1; level <= 60; ++level) {
        out += "\nlevel " + std::to_string(level) + "\n";
        for (int32_t row = 1; row <= 12; ++row) {
            for (int32_t column = 1; column <= 16; ++column) {
                if (column > 1) {
                    out += ' ';
                }
                out += cell_spelling(values[value_index(level, column, row)]);
            }
            out += '\n';
        }
    }
    // The heading is held back until the first non-zero hidden value turns up, so a text without
    // such values has no section.
    bool section = false;
    // Counting from 0 visits 61 * 17 * 13 = 13481 values of two bytes, which are the 26962 bytes
    // of the array.
    for (int32_t level = 0; level <= 60; ++level) {
        for (int32_t column = 0; column <= 16; ++column) {
            for (int32_t row = 0; row <= 12; ++row) {
                const int16_t v = values[value_index(level, column, row)];
                // Shown cells are skipped even when they cannot be drawn, since the grid has
                // already written them as [n]; the reader refuses them in this section.
                if (is_shown(level, column, row) || v == 0) {
                    continue;
                }
                if (!section) {
                    out += "\nhidden\n";
                    section = true;
                }
                out += "level " + std::to_string(level) + " column " + std::to_string(column) +
                       " row " + std::to_string(row) + ": " + std::to_string(v) + "\n";
            }
        }
    }
    return out;
}

namespace {

// One word of a line with the 1-based column where it starts.
struct word {
    std::string text;
    int32_t column = 0;
};

// Runs of blanks count as one separator and no empty word is ever produced, so callers may read
// the first character of any word. Columns count bytes, a tab being one: "A  ." gives "A" at 1 and
// "." at 4.
std::vector<word> split_words(const std::string& line) {
    std::vector<word> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        // Reached when the line ends in blanks; without it an empty word would be added.
        if (i == line.size()) {
            break;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        words.push_back({line.substr(start, i - start), static_cast<int32_t>(start + 1)});
    }
    return words;
}

// A readable form of a word for messages: printable ASCII as it is, other bytes as \xNN.
std::string shown(const std::string& text) {
    std::string out;
    // Only the first 24 bytes are shown, which keeps a message short when the input is not text at
    // all.
    for (const char ch : text.substr(0, 24)) {
        // Plain char may be negative for bytes from 0x80 up, which would spoil both the comparison
        // and the index into hex.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return text.size() > 24 ? out + "..." : out;
}

std::string cells_text(size_t count) {
    return std::to_string(count) + (count == 1 ? " cell" : " cells");
}

// The value of one cell word, or a message saying why it is none.
bool cell_value(const std::string& w, int32_t& value, std::string& message) {
    // The forms are tried from the plainest on: a dot, one capital letter, two digits, brackets.
    // Whatever fits none of them reaches the end, where the message gains a hint if the meaning
    // can be told. The value counts only when true is returned.
    if (w == ".") {
        value = 0;
        return true;
    }
    if (w.size() == 1 && w[0] >= 'A' && w[0] <= 'P') {
        value = w[0] - 'A' + 1;
        return true;
    }
    if (w.size() == 2 && w[0] >= '1' && w[0] <= '6' && w[1] >= '0' && w[1] <= '9') {
        // Two digits can also make 10..16 or 64..69; these fall through to the error, where "12"
        // gets the hint that 12 is written L.
        value = (w[0] - '0') * 10 + (w[1] - '0');
        if (value >= 17 && value <= 63) {
            return true;
        }
    }
    if (w.size() >= 3 && w.front() == '[' && w.back() == ']') {
        const std::string inner = w.substr(1, w.size() - 2);
        if (const auto n = parse_number(inner, -32768, 32767)) {
            // Brackets are kept for values that cannot be drawn; a drawable one is refused with
            // its proper spelling.
            if (is_drawable(*n)) {
                message = "the value " + std::to_string(*n) + " is written " + cell_spelling(*n);
                return false;
            }
            value = *n;
            return true;
        }
        // The second, wider parse only picks the message: "[40000]" is a number out of range,
        // while "[x]" goes on to the unknown code.
        if (parse_number(inner, INT32_MIN, INT32_MAX)) {
            message = "the value " + inner + " is outside -32768..32767";
            return false;
        }
    }
    message = "unknown cell code \"" + shown(w) + "\"";
    if (w.size() == 1 && w[0] >= 'a' && w[0] <= 'p') {
        message += " (tiles are capital letters: write " +
                   std::string(1, static_cast<char>(w[0] - 'a' + 'A')) + ")";
        return false;
    }
    // A number in the wrong form still gets help: "5" is answered with E.
    if (const auto n = parse_number(w, -32768, 32767)) {
        message += is_drawable(*n)
                       ? " (" + std::to_string(*n) + " is written " + cell_spelling(*n) + ")"
                       : " (write it [" + std::to_string(*n) + "])";
    }
    return false;
}

// The reader's state between lines.
class text_reader {
   public:
    explicit text_reader(text_problem& problem) : problem_(problem) {}

    bool line(int32_t number, const std::string& text) {
        line_ = number;
        // The first line is compared whole, before blank lines and comments are skipped, so
        // nothing may come before it and even a trailing space makes it fail.
        if (!seen_first_) {
            seen_first_ = true;
            if (text != text_form_first_line) {
                return fail(1, std::string("not a level text: the first line must be \"") +
                                   text_form_first_line + "\"");
            }
            return true;
        }
        const std::vector<word> words = split_words(text);
        // The test for no words must come first, as words[0] is read next. Comments are known by
        // their first word, so they may be indented and may stand between the rows of a level.
        if (words.empty() || words[0].text[0] == '#') {
            return true;
        }
        // There is no way back from the hidden section: a later "level 5" is read as a malformed
        // hidden value.
        if (in_hidden_) {
            return hidden_entry(words);
        }
        // A heading in the middle of a level is caught here, or it would be reported as a row with
        // too few cells. row_ is the row still to come, so row_ - 1 have been read.
        if (row_ >= 1 && row_ <= 12) {
            if (words[0].text == "level" || words[0].text == "hidden") {
                return fail(1, "level " + std::to_string(level_) + " has " +
                                   std::to_string(row_ - 1) + (row_ == 2 ? " row" : " rows") +
                                   ", 12 expected");
            }
            return cells(words, text);
        }
        return block_start(words);
    }

    // The text ended after line `last`.
    bool finish(int32_t last) {
        // The problem is placed on the line after the last one, where the missing text should have
        // begun.
        line_ = last + 1;
        // Must come before the test of level_, which already counts a level whose rows are
        // incomplete: a level 60 cut short would pass that test.
        if (row_ >= 1 && row_ <= 12) {
            return fail(1, "the text ends in level " + std::to_string(level_) + " after " +
                               std::to_string(row_ - 1) + " of its 12 rows");
        }
        if (level_ < 60) {
            return fail(1, "the text ends before level " + std::to_string(level_ + 1) +
                               " (levels " + std::to_string(level_ + 1) + "..60 are missing)");
        }
        return true;
    }

   private:
    bool fail(int32_t column, const std::string& message) {
        // Returns false so that callers can report and leave in one statement; the problem goes
        // straight into the caller's object.
        problem_ = {line_, column, message};
        return false;
    }

    bool block_start(const std::vector<word>& words) {
        // After level 60 this is 61, which is why the branches below also test expected <= 60:
        // "level 61" must reach the last message and not open a block.
        const int32_t expected = level_ + 1;
        if (words[0].text == "level" && words.size() == 2) {
            const auto n = parse_number(words[1].text, 0, 100000);
            if (n && *n == expected && expected <= 60) {
                level_ = expected;
                row_ = 1;
                return true;
            }
            if (n && *n > expected && expected <= 60) {
                return fail(words[1].column, "found level " + std::to_string(*n) + " where level " +
                                                 std::to_string(expected) +
                                                 " was expected (level " +
                                                 std::to_string(expected) + " is missing)");
            }
            // Levels are accepted only in order, so any lower number from 1 up has been read
            // already. "level 0" fits no branch and gets the message about the hidden section.
            if (n && *n >= 1 && *n < expected) {
                return fail(words[1].column, "level " + std::to_string(*n) + " is given twice");
            }
            return fail(words[1].column,
                        "there are only levels 1..60; hidden values of level 0 "
                        "go in the \"hidden\" section");
        }
        if (words[0].text == "hidden" && words.size() == 1) {
            if (level_ < 60) {
                return fail(1, "\"hidden\" comes after level 60; level " +
                                   std::to_string(expected) + " is missing");
            }
            in_hidden_ = true;
            return true;
        }
        // A thirteenth row also lands here, because row_ is back at 0 after the twelfth; hence the
        // hint about 12 rows.
        if (level_ < 60) {
            return fail(words[0].column, "expected \"level " + std::to_string(expected) +
                                             "\", found \"" + shown(words[0].text) + "\"" +
                                             (level_ >= 1 ? " (a level has 12 rows)" : ""));
        }
        return fail(words[0].column,
                    "expected \"hidden\" or the end of the text after level 60, "
                    "found \"" +
                        shown(words[0].text) + "\"");
    }

    bool cells(const std::vector<word>& words, const std::string& text) {
        if (words.size() < 16) {
            // Too few cells are reported just past the end of the line, where the next one would
            // go; too many are reported at the seventeenth.
            return fail(static_cast<int32_t>(text.size()) + 1,
                        "row " + std::to_string(row_) + " of level " + std::to_string(level_) +
                            " has " + cells_text(words.size()) + ", 16 expected");
        }
        if (words.size() > 16) {
            return fail(words[16].column, "row " + std::to_string(row_) + " of level " +
                                              std::to_string(level_) + " has " +
                                              cells_text(words.size()) + ", 16 expected");
        }
        for (int32_t column = 1; column <= 16; ++column) {
            const word& w = words[column - 1];
            int32_t value = 0;
            std::string message;
            if (!cell_value(w.text, value, message)) {
                return fail(w.column, message);
            }
            // The cast loses nothing, as cell_value gives only values of 16 bits.
            parsed_[value_index(level_, column, row_)] = static_cast<int16_t>(value);
        }
        // After row 12 the reader is between blocks again, while level_ keeps its number so that
        // the next heading can be checked against it.
        row_ = row_ == 12 ? 0 : row_ + 1;
        return true;
    }

    // "level L column X row Y: V"
    bool hidden_entry(const std::vector<word>& words) {
        // The word count is tested first because the other tests index the words. The colon must
        // be attached to the row: "row 5 : 12" makes eight words and is refused.
        const bool shape = words.size() == 7 && words[0].text == "level" &&
                           words[2].text == "column" && words[4].text == "row" &&
                           words[5].text.size() >= 2 && words[5].text.back() == ':';
        if (!shape) {
            return fail(words[0].column,
                        "expected a hidden value like \"level 0 column 3 row 5: 12\"");
        }
        const auto level = parse_number(words[1].text, 0, 60);
        if (!level) {
            return fail(words[1].column, "the level must be 0..60");
        }
        const auto column = parse_number(words[3].text, 0, 16);
        if (!column) {
            return fail(words[3].column, "the column must be 0..16");
        }
        const std::string row_text = words[5].text.substr(0, words[5].text.size() - 1);
        const auto row = parse_number(row_text, 0, 12);
        if (!row) {
            return fail(words[5].column, "the row must be 0..12");
        }
        // Accepting such a cell would silently replace what its row in the grid has given.
        if (is_shown(*level, *column, *row)) {
            return fail(words[0].column, "level " + words[1].text + " column " + words[3].text +
                                             " row " + row_text +
                                             " is a cell of the level: write it in its rows");
        }
        const auto value = parse_number(words[6].text, -32768, 32767);
        if (!value) {
            return fail(words[6].column, "the value must be a number in -32768..32767");
        }
        const int32_t i = value_index(*level, *column, *row);
        // Line numbers start at 1, so 0 means not given yet. The stored value could not tell this,
        // since a hidden value may be written as 0.
        if (hidden_line_[i] != 0) {
            return fail(words[0].column,
                        "given twice (first on line " + std::to_string(hidden_line_[i]) + ")");
        }
        hidden_line_[i] = line_;
        parsed_[i] = static_cast<int16_t>(*value);
        return true;
    }

   public:
    // Complete only after finish has returned true; after a failure it holds the cells read so
    // far.
    level_array parsed_ = {};

   private:
    text_problem& problem_;
    std::vector<int32_t> hidden_line_ = std::vector<int32_t>(level_values, 0);
    int32_t line_ = 0;
    bool seen_first_ = false;
    int32_t level_ = 0;  // the last level begun
    int32_t row_ = 0;    // the next row of that level, 1..12; 0 between blocks
    bool in_hidden_ = false;
};

}  // namespace

bool levels_from_text(const std::string& text, level_array& values, text_problem& problem) {
    text_reader reader(problem);
    int32_t number = 0;
    size_t start = 0;
    // A newline at the very end starts no further line, so it does not raise the line count.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // Lines ending in CR LF are accepted; a carriage return left in place would make the first
        // line differ and stick to the last word of others.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        ++number;
        if (!reader.line(number, line)) {
            return false;
        }
        start = end + 1;
    }
    // Only a text of no bytes gets here with 0, as a lone newline already counts as a line and
    // fails in the reader.
    if (number == 0) {
        problem = {1, 1, "the text is empty"};
        return false;
    }
    if (!reader.finish(number)) {
        return false;
    }
    values = reader.parsed_;
    return true;
}

}  // namespace levels
