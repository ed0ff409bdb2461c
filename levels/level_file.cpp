// Reading the editor's memory-image files and the level array inside them.
#include "levels/level_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace levels {

level_array levels_from_data(const uint8_t* data) {
    level_array values = {};
    for (int32_t i = 0; i < level_values; ++i) {
        values[i] = static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    return values;
}

void levels_to_data(const level_array& values, uint8_t* data) {
    for (int32_t i = 0; i < level_values; ++i) {
        const auto v = static_cast<uint16_t>(values[i]);
        data[2 * i] = static_cast<uint8_t>(v & 0xFF);
        data[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
}

std::string cell_spelling(int32_t value) {
    if (value == 0) {
        return ".";
    }
    if (value >= 1 && value <= 16) {
        return std::string(1, static_cast<char>('A' + value - 1));
    }
    if (value >= 17 && value <= 63) {
        return std::to_string(value);
    }
    return "[" + std::to_string(value) + "]";
}

image_file read_image_file(const std::string& path) {
    image_file file;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        file.open_error = std::strerror(errno != 0 ? errno : ENOENT);
        return file;
    }
    file.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        file.open_error = "read error";
        return file;
    }
    const bytes& c = file.content;
    file.has_header = c.size() >= header_bytes && c[0] == 0xFD;
    if (file.has_header) {
        file.segment = c[1] | (c[2] << 8);
        file.offset = c[3] | (c[4] << 8);
        file.length = c[5] | (c[6] << 8);
        if (file.length == 0) {
            file.length = 65536;
        }
        file.data_present = c.size() - header_bytes;
    }
    return file;
}

loaded_levels levels_as_loaded(const image_file& file) {
    loaded_levels loaded;
    uint8_t data[level_data_bytes] = {};
    const size_t arrived = std::min<size_t>(file.length, file.data_present);
    std::memcpy(data, file.content.data() + header_bytes,
                std::min<size_t>(arrived, level_data_bytes));
    loaded.values = levels_from_data(data);
    loaded.complete = file.has_header && file.data_present >= file.length;
    return loaded;
}

namespace {

// Width field and height of a 16x16 block: the width field counts bits per row at 2 bits per
// pixel and pixels at 4.
uint16_t expected_width_field(int32_t mode) {
    return mode == 1 ? 32 : 16;
}

}  // namespace

bool slot_fits_mode(const uint8_t* slot, int32_t mode) {
    const uint16_t width_field = static_cast<uint16_t>(slot[0] | (slot[1] << 8));
    const uint16_t height = static_cast<uint16_t>(slot[2] | (slot[3] << 8));
    return width_field == expected_width_field(mode) && height == 16;
}

std::string describe_slot_header(const uint8_t* slot, int32_t mode) {
    const uint16_t width_field = static_cast<uint16_t>(slot[0] | (slot[1] << 8));
    const uint16_t height = static_cast<uint16_t>(slot[2] | (slot[3] << 8));
    if (width_field == 0 && height == 0) {
        return "holds no image (header 0 x 0)";
    }
    std::string width = std::to_string(width_field);
    if (mode == 1) {
        width = width_field % 2 != 0 ? "width field " + std::to_string(width_field) + " (odd)"
                                     : std::to_string(width_field / 2);
    }
    return "holds an image of " + width + " x " + std::to_string(height) + ", not 16 x 16";
}

namespace {

std::string lower_extension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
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
    if (text.empty() || text.size() > 12) {
        return std::nullopt;
    }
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
    if (value < low || value > high) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

}  // namespace levels
