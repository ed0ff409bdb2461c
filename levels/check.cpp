// check: what would keep the editor from loading or drawing a level or tile file.
#include <array>
#include <cstring>
#include <iostream>
#include <optional>

#include "levels/commands.h"
#include "levels/level_file.h"

namespace levels {

const char* const check_help =
    "Usage: korel-levels check [--mode 1|7] FILE...\n"
    "Report, for each level file (.lev) or tile file (.c04 for mode 1, .e16 for mode 7),\n"
    "what would keep the editor from loading it or drawing every level:\n"
    "  - a header that is not a memory-image header;\n"
    "  - a length field or a file size other than the editor's (26962 data bytes of\n"
    "    levels, 8448 of tiles);\n"
    "  - cells of levels 1..60 with values outside 0..63 (level, column, row);\n"
    "  - image slots that are not 16 x 16 blocks of the mode. A slot matters when a key\n"
    "    places it (1..16) or when a level file named in the same check uses it.\n"
    "\n"
    "Options:\n"
    "  --mode 1|7   treat files without a known extension as tile files of this mode\n"
    "  -h, --help   show this help\n"
    "\n"
    "Exit status: 0 when the editor would load and draw everything, 1 otherwise,\n"
    "2 for a usage error.\n";

namespace {

enum class file_kind { levels, sprites, unknown };

struct checked_file {
    std::string path;
    image_file image;
    file_kind kind = file_kind::unknown;
    int32_t mode = 0;
};

file_kind kind_of(const std::string& path, const image_file& image, std::optional<int32_t> mode,
                  int32_t& sprite_mode) {
    if (has_level_extension(path)) {
        return file_kind::levels;
    }
    if (const auto m = mode_of_sprite_name(path)) {
        sprite_mode = *m;
        return file_kind::sprites;
    }
    if (mode) {
        sprite_mode = *mode;
        return file_kind::sprites;
    }
    if (image.has_header && image.length == level_data_bytes) {
        return file_kind::levels;
    }
    return file_kind::unknown;
}

// The header, the length field and the size. Returns the number of problems printed.
int32_t check_image(const checked_file& f, uint32_t expected_length) {
    const image_file& image = f.image;
    const std::string& p = f.path;
    if (image.content.size() < header_bytes) {
        std::cout << p << ": too short for a memory-image header (" << image.content.size()
                  << " bytes)\n";
        return 1;
    }
    if (!image.has_header) {
        char first[8] = {};
        std::snprintf(first, sizeof first, "%02X", image.content[0]);
        std::cout << p << ": not a memory-image header: the first byte is " << first
                  << ", not FD\n";
        return 1;
    }
    int32_t problems = 0;
    if (image.length != expected_length) {
        std::cout << p << ": the length field says " << image.length
                  << " bytes, the editor expects " << expected_length << "\n";
        ++problems;
    }
    if (image.data_present < image.length) {
        std::cout << p << ": the file holds " << image.data_present
                  << " data bytes, fewer than its length field's " << image.length
                  << " (the editor stops with \"Bad file mode\")\n";
        ++problems;
    } else if (image.data_present > image.length) {
        std::cout << p << ": " << image.data_present - image.length
                  << " bytes after the block are never read\n";
        ++problems;
    }
    return problems;
}

int32_t check_levels(const checked_file& f, const level_array& values) {
    int32_t problems = 0;
    for (int32_t level = 1; level <= 60; ++level) {
        for (int32_t row = 1; row <= 12; ++row) {
            for (int32_t column = 1; column <= 16; ++column) {
                const int16_t v = values[value_index(level, column, row)];
                if (!is_drawable(v)) {
                    std::cout << f.path << ": level " << level << ", column " << column << ", row "
                              << row << ": value " << v << " cannot be drawn (0..63)\n";
                    ++problems;
                }
            }
        }
    }
    return problems;
}

// The tile array as the editor holds it after loading: the block's bytes, the rest zero.
std::array<uint8_t, sprite_data_bytes> sprites_as_loaded(const image_file& image) {
    std::array<uint8_t, sprite_data_bytes> data = {};
    if (image.has_header) {
        const size_t arrived = std::min<size_t>(image.length, image.data_present);
        std::memcpy(data.data(), image.content.data() + header_bytes,
                    std::min<size_t>(arrived, sprite_data_bytes));
    }
    return data;
}

int32_t check_sprites(const checked_file& f, const std::array<bool, 64>& used) {
    const auto data = sprites_as_loaded(f.image);
    int32_t problems = 0;
    for (int32_t k = 1; k < 64; ++k) {
        const uint8_t* slot = data.data() + slot_bytes * k;
        if (slot_fits_mode(slot, f.mode)) {
            continue;
        }
        const bool matters = k <= 16 || used[k];
        std::cout << f.path << ": " << (matters ? "" : "note: ") << "slot " << k
                  << " does not fit mode " << f.mode << ": it "
                  << describe_slot_header(slot, f.mode)
                  << (matters ? "" : " (no level checked here uses it)") << "\n";
        problems += matters ? 1 : 0;
    }
    return problems;
}

}  // namespace

int command_check(const arguments& args) {
    std::optional<int32_t> mode;
    std::vector<checked_file> files;
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!options_done && a == "--") {
            options_done = true;
        } else if (!options_done && a == "--mode") {
            int32_t m = 0;
            if (i + 1 == args.size() || !parse_mode(args[i + 1], m)) {
                return usage_error("check", "--mode takes 1 or 7");
            }
            mode = m;
            ++i;
        } else if (!options_done && a.size() > 1 && a[0] == '-') {
            return usage_error("check", "unknown option '" + a + "'");
        } else {
            files.push_back({a, {}, file_kind::unknown, 0});
        }
    }
    if (files.empty()) {
        return usage_error("check", "no file given");
    }

    // The level files first: the values they use decide which tile slots matter.
    std::array<bool, 64> used = {};
    std::vector<level_array> loaded(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        checked_file& f = files[i];
        f.image = read_image_file(f.path);
        f.kind = kind_of(f.path, f.image, mode, f.mode);
        if (f.kind == file_kind::levels && f.image.open_error.empty()) {
            loaded[i] = levels_as_loaded(f.image).values;
            for (int32_t level = 1; level <= 60; ++level) {
                for (int32_t column = 1; column <= 16; ++column) {
                    for (int32_t row = 1; row <= 12; ++row) {
                        const int16_t v = loaded[i][value_index(level, column, row)];
                        if (v >= 1 && v <= 63) {
                            used[v] = true;
                        }
                    }
                }
            }
        }
    }

    int32_t total = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const checked_file& f = files[i];
        int32_t problems = 0;
        if (!f.image.open_error.empty()) {
            std::cout << f.path << ": cannot open: " << f.image.open_error << "\n";
            problems = 1;
        } else if (f.kind == file_kind::unknown) {
            std::cout << f.path
                      << ": cannot tell a level file from a tile file (name it .lev, .c04 or "
                         ".e16, or give --mode for a tile file)\n";
            problems = 1;
        } else if (f.kind == file_kind::levels) {
            problems = check_image(f, level_data_bytes);
            if (f.image.has_header) {
                problems += check_levels(f, loaded[i]);
            }
        } else {
            problems = check_image(f, sprite_data_bytes);
            if (f.image.has_header) {
                problems += check_sprites(f, used);
            }
        }
        if (problems == 0) {
            std::cout << f.path << ": ok ("
                      << (f.kind == file_kind::levels ? std::string("60 levels")
                                                      : "tiles for mode " + std::to_string(f.mode))
                      << ")\n";
        }
        total += problems;
    }
    return total == 0 ? exit_good : exit_problem;
}

}  // namespace levels
