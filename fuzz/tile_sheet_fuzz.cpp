// import-tiles on any file given as the sheet picture, in both modes, with and without a base
// tile file: it never faults, and what it writes is always a whole tile file whose every slot
// the picture did not leave transparent is a 16 x 16 block of the mode, which export-tiles draws
// back to the pixels it came from.
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "levels/commands.h"
#include "levels/level_file.h"
#include "levels/tiles/png_read.h"
#include "levels/tiles/tile_art.h"

namespace {

std::string directory;
std::string input_path;   // the picture under test
std::string base_path;    // a base tile file of every slot 0xA5
std::string output_path;  // the tile file written
std::string export_path;  // the picture exported from it again

bool write_file(const std::string& path, const uint8_t* bytes, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool whole = ::write(fd, bytes, size) == ssize_t(size);
    ::close(fd);
    return whole;
}

std::vector<uint8_t> read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return bytes;
}

// Sizes the decoder is asked to decode on its own: small enough that a hostile header cannot
// make the fuzzer run out of memory.
bool any_size(uint32_t width, uint32_t height) {
    return width <= 1024 && height <= 1024;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    directory = fuzz_scratch_directory("sheet");
    input_path = directory + "/input.png";
    base_path = directory + "/base.e16";
    output_path = directory + "/output.e16";
    export_path = directory + "/again.png";
    std::vector<uint8_t> base(levels::header_bytes + levels::sprite_data_bytes, 0xA5);
    std::memcpy(base.data(), levels::editor_sprite_header.data(), levels::header_bytes);
    if (!write_file(base_path, base.data(), base.size())) {
        std::abort();
    }
    // The commands' reports are not what is checked here.
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace levels;
    // The first byte chooses the mode and the base; the rest is the picture.
    if (size < 1) {
        return 0;
    }
    const bool mode_1 = (data[0] & 1) != 0;
    const bool with_base = (data[0] & 2) != 0;
    if (!write_file(input_path, data + 1, size - 1)) {
        std::abort();
    }
    // The decoder alone, on other sizes than a sheet's too.
    rgba_picture any;
    bool refused = false;
    if (decode_png(data + 1, size - 1, any_size, any, refused).empty() && !refused) {
        FUZZ_CHECK(any.pixels.size() == size_t{any.width} * any.height * 4);
    }

    ::unlink(output_path.c_str());
    std::vector<std::string> args = {input_path, "--mode",       mode_1 ? "1" : "7",
                                     "--quiet",  "--force-mode", "--empty-slots",
                                     "-o",       output_path};
    if (with_base) {
        args.insert(args.end(), {"--base", base_path});
    }
    if (command_import_tiles(args) != exit_good) {
        FUZZ_CHECK(::access(output_path.c_str(), F_OK) != 0);
        return 0;
    }
    const std::vector<uint8_t> written = read_file(output_path);
    FUZZ_CHECK(written.size() == header_bytes + sprite_data_bytes);
    FUZZ_CHECK(std::memcmp(written.data(), editor_sprite_header.data(), header_bytes) == 0);

    // Exported again, the opaque slots are the picture's pixels.
    FUZZ_CHECK(command_export_tiles(
                   {output_path, "--mode", mode_1 ? "1" : "7", "-o", export_path}) == exit_good);
    const std::vector<uint8_t> again = read_file(export_path);
    rgba_picture first, second;
    FUZZ_CHECK(decode_png(data + 1, size - 1, any_size, first, refused).empty());
    FUZZ_CHECK(decode_png(again.data(), again.size(), any_size, second, refused).empty());
    for (int32_t k = 0; k < art_slots; ++k) {
        const int32_t left = (k % art_columns) * tile_side, top = (k / art_columns) * tile_side;
        bool opaque = false;
        for (int32_t i = 0; i < tile_side * tile_side; ++i) {
            const size_t at =
                (size_t(top + i / tile_side) * art_width + left + i % tile_side) * 4 + 3;
            opaque = opaque || first.pixels[at] != 0;
        }
        for (int32_t i = 0; opaque && i < tile_side * tile_side; ++i) {
            const size_t at = (size_t(top + i / tile_side) * art_width + left + i % tile_side) * 4;
            FUZZ_CHECK(std::memcmp(first.pixels.data() + at, second.pixels.data() + at, 4) == 0);
        }
    }
    return 0;
}
