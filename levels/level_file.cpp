// Reading the editor's memory-image files as its BLOAD does, what they mean to the editor, and
// the level array inside them.
#include "levels/level_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/journal.h"
#include "runtime/memory/memory.h"

namespace levels {

// Reads memory-image files and works out what the editor would make of them. read_image_file takes
// the header apart and reads the block; from its result bload_error tells whether the load would
// succeed, image_findings puts that into words, and levels_as_loaded builds the level array.
// Values are 16-bit signed, low byte first, and the two conversion functions expect a buffer of
// two bytes for each value, without checking it. The kind of a file is judged by its extension,
// its length field or its size. The helpers for tile slots and numbers work on their own.
level_array levels_from_data(const uint8_t* data) {
    level_array values = {};
    for (int32_t i = 0; i < level_values; ++i) {
        values[i] = static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    return values;
}

void levels_to_data(const level_array& values, uint8_t* data) {
    for (int32_t i = 0; i < level_values; ++i) {
        // Going through unsigned keeps the bit pattern of negative values: -2 becomes FFFE and is
        // stored as FE FF, which levels_from_data turns back into -2.
        const auto v = static_cast<uint16_t>(values[i]);
        data[2 * i] = static_cast<uint8_t>(v & 0xFF);
        data[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
}

// The caller owns the descriptor returned and must close it; -1 comes with `error` set and nothing
// left open.
int open_regular_file(const std::string& path, std::string& error) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before the type check below
    // could refuse it. O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    // The open descriptor is examined, not the path, so the file checked is the one that will be
    // read even if the name changes hands.
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode)    ? "it is a directory, not a regular file"
                : S_ISFIFO(st.st_mode) ? "it is a FIFO, not a regular file"
                : S_ISSOCK(st.st_mode) ? "it is a socket, not a regular file"
                                       : "it is a device, not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

// Appends to `to`. Reaching the end of the file early still returns true, so callers must compare
// the size they got with the size they need.
bool read_up_to(int fd, size_t length, bytes& to, std::string& error) {
    // The buffer grows with what arrives, so a large bound costs nothing for a small file.
    constexpr size_t step = 64 * 1024;
    size_t done = 0;
    while (done < length) {
        const size_t at = to.size();
        const size_t want = std::min(length - done, step);
        to.resize(at + want);
        const ssize_t n = ::read(fd, to.data() + at, want);
        // The buffer is cut back to what arrived; a failed read counts as 0, so a retry after
        // EINTR starts at the same place.
        to.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// `open_error` is also set when a read fails after the file was opened, so it has to be tested
// before the other fields are used.
image_file read_image_file(const std::string& path) {
    image_file file;
    // A command that writes the file it read keeps a version another writer saved meanwhile.
    note_version_seen(path);
    const int fd = open_regular_file(path, file.open_error);
    if (fd < 0) {
        return file;
    }
    struct stat st = {};
    ::fstat(fd, &st);
    file.size = static_cast<uint64_t>(st.st_size);
    bytes header;
    if (!read_up_to(fd, header_bytes, header, file.open_error)) {
        ::close(fd);
        return file;
    }
    std::copy(header.begin(), header.end(), file.header.begin());
    // The size is tested first, so header[0] is not touched when the file is empty.
    file.has_header = header.size() == header_bytes && header[0] == 0xFD;
    if (file.has_header) {
        // The fields are stored low byte first: the bytes 60 12 give the segment 1260.
        file.segment = header[1] | (header[2] << 8);
        file.offset = header[3] | (header[4] << 8);
        file.length_field = header[5] | (header[6] << 8);
        file.data_present = file.size - header_bytes;
        file.length = file.length_field;
        // A 16-bit field cannot express 65536 or more, so 0 with that many bytes behind it means
        // all of them. With fewer, 100 say, the length stays 0 and nothing is loaded.
        if (file.length == 0 && file.data_present >= 65536) {
            file.length = file.data_present;
        }
        // A block longer than emulated memory is never loaded, so its bytes are not read either.
        if (!read_up_to(fd, std::min<uint64_t>(file.length, cmem_size), file.block,
                        file.open_error)) {
            // Part of a block is of no use after a read error, so it is dropped.
            file.block.clear();
        }
    }
    ::close(fd);
    return file;
}

// Returns the error the editor would stop with, 54 for "Bad file mode" or 6 for "Overflow", and 0
// when the load succeeds.
int32_t bload_error(const image_file& file, uint64_t address) {
    if (!file.has_header) {
        return 54;
    }
    // This has to come before the test of the block: read_image_file reads no more than cmem_size
    // bytes, so an oversized block would look short and give 54 instead. A block may end exactly
    // at cmem_size.
    if (address + file.length > cmem_size) {
        return 6;
    }
    return file.block.size() < file.length ? 54 : 0;
}

// An empty result means that the file loads as expected. The order of the tests matters, because
// each early return spares the later ones a file they would describe wrongly.
std::vector<finding> image_findings(const image_file& file, uint64_t address, uint64_t expected) {
    std::vector<finding> found;
    const auto stops = [&](const std::string& text) {
        found.push_back({finding_kind::stops, text});
    };
    // A short file has no header either, so it must be caught before the next test, which speaks
    // of a first byte that may not exist.
    if (file.size < header_bytes) {
        stops("too short for a memory-image header (" + std::to_string(file.size) +
              (file.size == 1 ? " byte" : " bytes") + "; the editor stops with \"Bad file mode\")");
        return found;
    }
    if (!file.has_header) {
        char first[8] = {};
        std::snprintf(first, sizeof first, "%02X", file.header[0]);
        stops(std::string("not a memory-image header: the first byte is ") + first +
              ", not FD (the editor stops with \"Bad file mode\")");
        return found;
    }
    const std::string expects = ", the editor expects " + std::to_string(expected);
    // Returning here also keeps the bytes behind the header from being reported below as harmless
    // extra ones.
    if (file.length_field == 0 && file.length == 0) {
        found.push_back({finding_kind::changes,
                         "the length field is 0 and only " + std::to_string(file.data_present) +
                             " bytes follow (fewer than 65536): the editor loads nothing from this "
                             "file" +
                             (expected == level_data_bytes ? ", every level is empty" : "")});
        return found;
    }
    if (bload_error(file, address) == 6) {
        stops("the length field is 0, so the editor would load all " + std::to_string(file.length) +
              " bytes that follow, more than emulated memory holds behind the array (the editor "
              "stops with \"Overflow\")");
        return found;
    }
    // This finding does not end the list: a length field of 30000 with 100 bytes behind it gives
    // this change first and then the stop below.
    if (file.length != expected) {
        found.push_back(
            {finding_kind::changes,
             file.length_field == 0
                 ? "the length field is 0, so the editor loads all " + std::to_string(file.length) +
                       " bytes that follow" + expects
                 : "the length field says " + std::to_string(file.length) + " bytes" + expects});
    }
    if (file.data_present < file.length) {
        stops("the file holds " + std::to_string(file.data_present) +
              " data bytes, fewer than its length field's " + std::to_string(file.length) +
              " (the editor stops with \"Bad file mode\")");
    } else if (file.data_present > file.length) {
        found.push_back({finding_kind::harmless, std::to_string(file.data_present - file.length) +
                                                     " bytes after the block are never read"});
    }
    return found;
}

bool is_level_file(const std::string& path, const image_file& file) {
    // The extension decides before the content, so a damaged .lev file still counts as a level
    // file and its faults can be reported as such.
    if (has_level_extension(path)) {
        return true;
    }
    // The optional is tested for having a value, so either tile extension rules out a level file
    // whatever the header says.
    return !mode_of_sprite_name(path) && file.has_header && file.length_field == level_data_bytes;
}

namespace {

data_kind kind_of_length(uint64_t data_bytes) {
    return data_bytes == level_data_bytes    ? data_kind::levels
           : data_bytes == sprite_data_bytes ? data_kind::tiles
                                             : data_kind::other;
}

}  // namespace

data_kind kind_of_content(const image_file& file) {
    if (!file.open_error.empty()) {
        return data_kind::other;
    }
    // The length field goes first; the size is the fallback, so a file with a damaged header but
    // 26962 bytes behind it is still taken for levels.
    if (file.has_header && kind_of_length(file.length_field) != data_kind::other) {
        return kind_of_length(file.length_field);
    }
    return file.size > header_bytes ? kind_of_length(file.size - header_bytes) : data_kind::other;
}

// Judges as kind_of_content does but reads only the header. A file that cannot be opened or read
// is `other` too, so that answer does not prove that the file holds something else.
data_kind kind_of_file(const std::string& path) {
    std::string error;
    const int fd = open_regular_file(path, error);
    if (fd < 0) {
        return data_kind::other;
    }
    struct stat st = {};
    bytes header;
    const bool read = ::fstat(fd, &st) == 0 && read_up_to(fd, header_bytes, header, error);
    ::close(fd);
    if (!read) {
        return data_kind::other;
    }
    const data_kind announced = kind_of_header(header.data(), header.size());
    const auto size = static_cast<uint64_t>(st.st_size);
    return announced != data_kind::other ? announced
           : size > header_bytes         ? kind_of_length(size - header_bytes)
                                         : data_kind::other;
}

data_kind kind_of_header(const uint8_t* header, size_t length) {
    if (header == nullptr || length != header_bytes || header[0] != 0xFD) {
        return data_kind::other;
    }
    return kind_of_length(header[5] | (uint32_t{header[6]} << 8));
}

const char* data_kind_name(data_kind kind, const char* other) {
    return kind == data_kind::levels  ? "a level file"
           : kind == data_kind::tiles ? "a tile file"
                                      : other;
}

loaded_levels levels_as_loaded(const image_file& file) {
    loaded_levels loaded;
    const int32_t error = bload_error(file, level_load_address);
    // After an overflow nothing is loaded and the values stay as loaded_levels starts them. A
    // block that is merely short still delivers the bytes it has, with `complete` false.
    if (error != 6 && file.has_header) {
        // The zero fill makes every cell beyond the bytes that arrived empty; a block longer than
        // the array is cut to its size.
        uint8_t data[level_data_bytes] = {};
        const size_t arrived = std::min<size_t>(file.block.size(), level_data_bytes);
        // data() of an empty vector may be null, which memcpy must not be given even for a length
        // of 0.
        if (arrived > 0) {
            std::memcpy(data, file.block.data(), arrived);
        }
        loaded.values = levels_from_data(data);
    }
    loaded.complete = error == 0;
    return loaded;
}

namespace {

// Width field and height of a 16x16 block: the width field counts bits per row at 2 bits per
// pixel and pixels at 4.
uint16_t expected_width_field(int32_t mode) {
    return mode == 1 ? 32 : 16;
}

}  // namespace

// `slot` must hold at least four bytes: width field, then height, both low byte first. In mode 1
// the bytes 20 00 10 00 fit; in the other modes it is 10 00 10 00.
bool slot_fits_mode(const uint8_t* slot, int32_t mode) {
    const uint16_t width_field = static_cast<uint16_t>(slot[0] | (slot[1] << 8));
    const uint16_t height = static_cast<uint16_t>(slot[2] | (slot[3] << 8));
    return width_field == expected_width_field(mode) && height == 16;
}

// Meant for a slot that slot_fits_mode refused, since the text ends in "not 16 x 16" whatever the
// header holds.
std::string describe_slot_header(const uint8_t* slot, int32_t mode) {
    const uint16_t width_field = static_cast<uint16_t>(slot[0] | (slot[1] << 8));
    const uint16_t height = static_cast<uint16_t>(slot[2] | (slot[3] << 8));
    if (width_field == 0 && height == 0) {
        return "holds no image (header 0 x 0)";
    }
    std::string width = std::to_string(width_field);
    if (mode == 1) {
        // Mode 1 counts two per pixel, so a field of 40 is shown as 20. An odd field is no whole
        // number of pixels and is shown raw.
        width = width_field % 2 != 0 ? "width field " + std::to_string(width_field) + " (odd)"
                                     : std::to_string(width_field / 2);
    }
    return "holds an image of " + width + " x " + std::to_string(height) + ", not 16 x 16";
}

namespace {

std::string lower_extension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "old.lev/readme" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ext;
}

}  // namespace

// Goes by the name alone, without opening the file.
std::optional<int32_t> mode_of_sprite_name(const std::string& path) {
    const std::string ext = lower_extension(path);
    if (ext == "c04") {
        return 1;
    }
    if (ext == "e16") {
        return 7;
    }
    return std::nullopt;
}

bool has_level_extension(const std::string& path) {
    return lower_extension(path) == "lev";
}

std::optional<int32_t> parse_number(const std::string& text, int32_t low, int32_t high) {
    // Twelve characters at most keep the sum below far inside int64_t, so the loop needs no
    // overflow check.
    if (text.empty() || text.size() > 12) {
        return std::nullopt;
    }
    // A plus sign and leading zeros are accepted, so callers that need one exact spelling must
    // compare it themselves, as the journal parser does.
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    if (text[0] == '-') {
        value = -value;
    }
    // The range is tested while the value is still 64 bits wide; narrowed first, 4294967297 would
    // turn into 1 and could pass.
    if (value < low || value > high) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

}  // namespace levels
