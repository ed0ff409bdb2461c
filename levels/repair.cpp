// repair: a sound level file from one whose header is damaged but whose levels are all there,
// or, with --salvage, from one cut short: every cell it still holds, the rest the floor tile.
#include <algorithm>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "levels/commands.h"
#include "levels/level_file.h"

namespace levels {

const char* const repair_help =
    "Usage: korel-levels repair DAMAGED [--salvage] -o LEVELS\n"
    "Write the level file LEVELS from DAMAGED, a level file whose 7-byte header is damaged\n"
    "(a wrong first byte or length field, as 'korel-levels check' reports) but whose 26962\n"
    "bytes of levels after the header are all there: LEVELS gets the header the editor\n"
    "writes (FD 60 12 00 00 52 69) and those 26962 bytes unchanged. A file that holds fewer\n"
    "is refused, saying how many bytes are missing, and nothing is written, unless\n"
    "--salvage is given. Bytes after the levels are left out, with a note. LEVELS is\n"
    "written as the editor saves, so a write that fails leaves the old file as it was; it\n"
    "may be DAMAGED itself.\n"
    "\n"
    "A file cut short keeps the 61 levels of each cell side by side, row after row, so a\n"
    "cut loses the last rows of every level. --salvage writes every cell the file still\n"
    "holds, makes each cell it no longer holds the floor tile M, and lists the rows (and\n"
    "the part of a row) it filled.\n"
    "\n"
    "Options:\n"
    "  --salvage       take a file cut short: its cells, the missing ones floor\n"
    "  -o, --output F  the level file to write ('-' for standard output, which must not\n"
    "                  be a terminal)\n"
    "  --force         replace a file that holds tile images\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 when the file was written, 1 when it cannot be repaired or written,\n"
    "2 for a usage error.\n";

namespace {

// The floor tile, which the editor's designers lay where nothing else stands.
constexpr int16_t floor_value = 'M' - 'A' + 1;

// Gives two capital hex digits per byte with single spaces between them and none at the ends.
std::string hex_bytes(const uint8_t* from, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        char b[4] = {};
        std::snprintf(b, sizeof b, "%02X", from[i]);
        text += (i == 0 ? "" : " ") + std::string(b);
    }
    return text;
}

// What repair was asked to do.
struct repair_request {
    std::string path;
    std::string output;
    bool salvage = false;
};

int parse_repair(const arguments& args, repair_request& request) {
    parsed_arguments parsed;
    if (!parse_arguments("repair", args,
                         {{"--output", "-o", true}, {"--salvage", nullptr, false}, force_option},
                         parsed)) {
        return exit_usage;
    }
    if (parsed.operands.size() != 1) {
        return usage_error("repair", "give one damaged level file");
    }
    request.path = parsed.operands[0];
    request.output = parsed.value("--output").value_or("");
    request.salvage = parsed.has("--salvage");
    return check_output("repair", request.output, "LEVELS");
}

// The file's bytes, up to a whole level file's, and its size; false with the problem reported.
// The header's fields cannot be trusted, so the levels are taken from where the editor writes
// them: right after the 7 header bytes.
bool read_damaged(const std::string& path, bytes& content, uint64_t& size) {
    std::string error;
    const int fd = open_regular_file(path, error);
    if (fd < 0) {
        report(cannot_open(path, error));
        return false;
    }
    struct stat st = {};
    ::fstat(fd, &st);
    size = static_cast<uint64_t>(st.st_size);
    const bool read = read_up_to(fd, header_bytes + level_data_bytes, content, error);
    ::close(fd);
    if (!read) {
        report(path + ": cannot read: " + error);
    }
    return read;
}

// "rows 9..12", "row 12"; "columns 5..16", "column 16"; "levels 23..60", "level 60".
std::string range(const char* one, const char* many, int32_t first, int32_t last) {
    return first == last
               ? std::string(one) + " " + std::to_string(last)
               : std::string(many) + " " + std::to_string(first) + ".." + std::to_string(last);
}

// The shown cells from value `first` on, which a file cut there no longer holds, as lines:
// "rows 9..12 of every level", "row 8, columns 5..16 of every level", "row 8, column 4 of
// levels 23..60".
std::vector<std::string> filled_rows(int32_t first) {
    const int32_t row = first / (level_count * column_count);
    const int32_t column = first / level_count % column_count;
    const int32_t level = first % level_count;
    // The first column of the cut row that lost every shown level.
    const int32_t whole_from = std::max(1, level <= 1 ? column : column + 1);
    if (row == 0 || whole_from == 1) {
        return {range("row", "rows", std::max(1, row), 12) + " of every level"};
    }
    std::vector<std::string> lines;
    if (row < 12) {
        lines.push_back(range("row", "rows", row + 1, 12) + " of every level");
    }
    if (whole_from <= 16) {
        lines.push_back("row " + std::to_string(row) + ", " +
                        range("column", "columns", whole_from, 16) + " of every level");
    }
    if (level > 1 && column >= 1) {
        lines.push_back("row " + std::to_string(row) + ", column " + std::to_string(column) +
                        " of " + range("level", "levels", level, 60));
    }
    return lines;
}

// The levels of a file cut short: the values it holds, the missing shown cells floor, the
// missing values the editor never shows 0. Reports what was filled.
void salvage_levels(const std::string& path, const bytes& content, bytes& data) {
    const size_t data_present = content.size() > header_bytes ? content.size() - header_bytes : 0;
    // A value of which only its first byte arrived is lost with the rest.
    const auto held = static_cast<int32_t>(data_present / 2);
    level_array values = {};
    const level_array arrived = levels_from_data(data.data());
    for (int32_t i = 0; i < level_values; ++i) {
        const int32_t level = i % level_count, column = i / level_count % column_count,
                      row = i / (level_count * column_count);
        values[i] = i < held ? arrived[i] : is_shown(level, column, row) ? floor_value : 0;
    }
    levels_to_data(values, data.data());
    std::string list;
    for (const std::string& line : filled_rows(held)) {
        list += (list.empty() ? "" : "; ") + line;
    }
    report("note: " + path + ": holds " + std::to_string(data_present) + " of the " +
           std::to_string(level_data_bytes) + " bytes of levels; the cells it no longer holds " +
           "are floor (M): " + list);
}

// A file without all its levels is refused, saying how many bytes are missing, unless it is
// to be salvaged and holds some; false with the refusal reported.
bool salvageable(const repair_request& request, const bytes& content) {
    const size_t data = content.size() > header_bytes ? content.size() - header_bytes : 0;
    if (request.salvage && data > 0) {
        return true;
    }
    report(
        request.path + ": cannot repair: the file holds " + std::to_string(content.size()) +
        " bytes, " + std::to_string(data) + " of them after the header; the " +
        std::to_string(level_data_bytes) + " bytes of levels need " +
        std::to_string(header_bytes + level_data_bytes) + " (" +
        std::to_string(header_bytes + level_data_bytes - content.size()) +
        " bytes are missing); nothing written" +
        (data > 0 ? " (--salvage keeps the cells that are there and makes the rest floor)" : ""));
    return false;
}

}  // namespace

int command_repair(const arguments& args) {
    repair_request request;
    if (const int status = parse_repair(args, request); status != exit_good) {
        return status;
    }
    bytes content;
    uint64_t size = 0;
    if (!read_damaged(request.path, content, size)) {
        return exit_problem;
    }
    const bool whole = content.size() >= header_bytes + level_data_bytes;
    if (!whole && !salvageable(request, content)) {
        return exit_problem;
    }

    bytes data(level_data_bytes, 0);
    if (content.size() > header_bytes) {
        std::copy(content.begin() + header_bytes, content.end(), data.begin());
    }
    if (!whole) {
        salvage_levels(request.path, content, data);
    }
    const std::string& path = request.path;
    if (!std::equal(editor_level_header.begin(), editor_level_header.end(), content.begin())) {
        report("note: " + path + ": the header " + hex_bytes(content.data(), header_bytes) +
               " becomes " + hex_bytes(editor_level_header.data(), header_bytes));
    }
    if (size > content.size()) {
        report("note: " + path + ": the " + std::to_string(size - content.size()) +
               " bytes after the levels are left out");
    }
    return write_file_output(request.output, editor_level_header.data(), header_bytes, data.data(),
                             level_data_bytes);
}

}  // namespace levels
