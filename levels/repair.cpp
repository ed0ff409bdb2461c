// repair: a sound level file from one whose header is damaged but whose levels are all there.
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "levels/commands.h"
#include "levels/level_file.h"

namespace levels {

const char* const repair_help =
    "Usage: korel-levels repair DAMAGED -o LEVELS\n"
    "Write the level file LEVELS from DAMAGED, a level file whose 7-byte header is damaged\n"
    "(a wrong first byte or length field, as 'korel-levels check' reports) but whose 26962\n"
    "bytes of levels after the header are all there: LEVELS gets the header the editor\n"
    "writes (FD 60 12 00 00 52 69) and those 26962 bytes unchanged. A file that holds fewer\n"
    "is refused, saying how many bytes are missing, and nothing is written. Bytes after\n"
    "the levels are left out, with a note. LEVELS is written as the editor saves, so a\n"
    "write that fails leaves the old file as it was; it may be DAMAGED itself.\n"
    "\n"
    "Options:\n"
    "  -o, --output F  the level file to write ('-' for standard output, which must not\n"
    "                  be a terminal)\n"
    "  --force         replace a file that holds tile images\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 when the file was written, 1 when it cannot be repaired or written,\n"
    "2 for a usage error.\n";

namespace {

std::string hex_bytes(const uint8_t* from, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        char b[4] = {};
        std::snprintf(b, sizeof b, "%02X", from[i]);
        text += (i == 0 ? "" : " ") + std::string(b);
    }
    return text;
}

}  // namespace

int command_repair(const arguments& args) {
    std::string path, output;
    if (const int status =
            parse_level_file_command("repair", args, "give one damaged level file", path, output);
        status != exit_good) {
        return status;
    }
    std::string error;
    const int fd = open_regular_file(path, error);
    if (fd < 0) {
        report(cannot_open(path, error));
        return exit_problem;
    }
    struct stat st = {};
    ::fstat(fd, &st);
    // The header's fields cannot be trusted, so the levels are taken from where the editor
    // writes them: right after the 7 header bytes.
    bytes content;
    const bool read = read_up_to(fd, header_bytes + level_data_bytes, content, error);
    ::close(fd);
    if (!read) {
        report(path + ": cannot read: " + error);
        return exit_problem;
    }
    if (content.size() < header_bytes + level_data_bytes) {
        const size_t data = content.size() > header_bytes ? content.size() - header_bytes : 0;
        report(path + ": cannot repair: the file holds " + std::to_string(content.size()) +
               " bytes, " + std::to_string(data) + " of them after the header; the " +
               std::to_string(level_data_bytes) + " bytes of levels need " +
               std::to_string(header_bytes + level_data_bytes) + " (" +
               std::to_string(header_bytes + level_data_bytes - content.size()) +
               " bytes are missing); nothing written");
        return exit_problem;
    }
    if (!std::equal(editor_level_header.begin(), editor_level_header.end(), content.begin())) {
        report("note: " + path + ": the header " + hex_bytes(content.data(), header_bytes) +
               " becomes " + hex_bytes(editor_level_header.data(), header_bytes));
    }
    if (static_cast<uint64_t>(st.st_size) > content.size()) {
        report("note: " + path + ": the " +
               std::to_string(static_cast<uint64_t>(st.st_size) - content.size()) +
               " bytes after the levels are left out");
    }
    if (const std::string failure = write_output(output, editor_level_header.data(), header_bytes,
                                                 content.data() + header_bytes, level_data_bytes);
        !failure.empty()) {
        report(failure);
        return exit_problem;
    }
    return exit_good;
}

}  // namespace levels
