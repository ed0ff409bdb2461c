// The editor's data files as bytes: reading and writing them whole, where a level cell lies in the
// level file, and the colour of a tile pixel in a sprite file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace editor_test {

using bytes = std::vector<uint8_t>;

inline bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void write_file(const std::filesystem::path& path, const bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

// The file offset of cell (x, y) of level l: the level file keeps the 61 levels of one cell side
// by side, behind the 7-byte header.
inline size_t level_offset(int32_t l, int32_t x, int32_t y) {
    return 7 + 2 * static_cast<size_t>(l + 61 * x + 1037 * y);
}

inline int16_t level_value(const bytes& level_file, int32_t l, int32_t x, int32_t y) {
    const size_t at = level_offset(l, x, y);
    return static_cast<int16_t>(level_file[at] | (level_file[at + 1] << 8));
}

inline void set_level_value(bytes& level_file, int32_t l, int32_t x, int32_t y, int16_t value) {
    const size_t at = level_offset(l, x, y);
    level_file[at] = static_cast<uint8_t>(value & 0xFF);
    level_file[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// A level file whose every cell is empty.
inline bytes empty_level_file() {
    bytes file(7 + 26962, 0);
    const uint8_t header[7] = {0xFD, 0x60, 0x12, 0x00, 0x00, 0x52, 0x69};
    std::copy(std::begin(header), std::end(header), file.begin());
    return file;
}

// The colour of pixel (px, py) of the image in slot k of a sprite file (header included), in the
// packed layout of the mode: planar rows at 4 bits per pixel, 2-bit pixels otherwise.
inline uint8_t tile_pixel(const bytes& sheet, int32_t k, int32_t px, int32_t py,
                          bool sixteen_colours) {
    const uint8_t* block = sheet.data() + 7 + 132 * k + 4;
    if (sixteen_colours) {
        uint8_t colour = 0;
        for (int32_t plane = 0; plane < 4; ++plane) {
            const uint8_t byte = block[py * 8 + plane * 2 + px / 8];
            colour = static_cast<uint8_t>(colour | (((byte >> (7 - px % 8)) & 1) << plane));
        }
        return colour;
    }
    const uint8_t byte = block[py * 4 + px / 4];
    return static_cast<uint8_t>((byte >> (6 - 2 * (px % 4))) & 3);
}

// The colour cell (x, y) of level l shows at pixel (px, py) of the cell: black when empty.
inline uint8_t cell_pixel(const bytes& level_file, const bytes& sheet, int32_t l, int32_t x,
                          int32_t y, int32_t px, int32_t py, bool sixteen_colours) {
    const int16_t value = level_value(level_file, l, x, y);
    return value == 0 ? 0 : tile_pixel(sheet, value, px, py, sixteen_colours);
}

}  // namespace editor_test
