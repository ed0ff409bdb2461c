// render: a level, or a contact sheet of all 60, as the editor's page shows it, as a PNG file.
#include <iostream>
#include <optional>

#include "levels/commands.h"
#include "levels/level_file.h"
#include "levels/page_render.h"
#include "levels/png_file.h"
#include "runtime/screen/screen.h"

namespace levels {

const char* const render_help =
    "Usage: korel-levels render LEVELS SPRITES [--mode 1|7] [--level N | --all]\n"
    "                           [--scale K] -o OUT.png\n"
    "Draw a level exactly as the editor's page shows it: the 16 x 12 grid of 16 x 16\n"
    "pixel cells with the black boxes of empty cells, without the cursor and the keys\n"
    "beside the grid (256 x 192 pixels before scaling). With --all, draw a sheet of all\n"
    "60 levels, ten to a row, each labelled with its number.\n"
    "\n"
    "Options:\n"
    "  --mode 1|7      the screen mode: 1 for 4 colours, 7 for 16 colours (default: from\n"
    "                  the tile file's extension, .c04 or .e16)\n"
    "  --level N       the level to draw, 1..60 (default 1)\n"
    "  --all           draw all 60 levels on one sheet\n"
    "  --scale K       make every pixel K x K pixels, 1..16 (default 1)\n"
    "  -o, --output F  the PNG file to write\n"
    "  -h, --help      show this help\n"
    "\n"
    "Nothing is written when the files cannot be loaded or a level to draw holds values\n"
    "or images the editor cannot draw ('korel-levels check' lists them); the exit status\n"
    "is then 1. Usage errors give 2.\n";

namespace {

// The contact sheet: ten levels to a row, each under a strip with its number.
constexpr int32_t sheet_columns = 10;
constexpr int32_t sheet_rows = 6;
constexpr int32_t sheet_gap = 8;
constexpr int32_t label_height = 12;
constexpr uint32_t sheet_background = 0xFF303030;
constexpr uint32_t label_colour = 0xFFFFFFFF;

void paint(picture& to, int32_t left, int32_t top, const std::vector<uint32_t>& grid) {
    for (int32_t y = 0; y < grid_height; ++y) {
        for (int32_t x = 0; x < grid_width; ++x) {
            to.pixels[static_cast<size_t>(top + y) * to.width + left + x] =
                grid[static_cast<size_t>(y) * grid_width + x];
        }
    }
}

// Text in the built-in 8 x 8 character set.
void label(picture& to, int32_t left, int32_t top, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = font_glyph(8, static_cast<uint8_t>(text[i]));
        for (int32_t r = 0; r < 8; ++r) {
            for (int32_t c = 0; c < 8; ++c) {
                if (glyph[r * 8 + c] != 0) {
                    to.pixels[static_cast<size_t>(top + r) * to.width + left +
                              static_cast<int32_t>(i) * 8 + c] = label_colour;
                }
            }
        }
    }
}

}  // namespace

int command_render(const arguments& args) {
    std::vector<std::string> files;
    std::optional<int32_t> mode;
    int32_t level = 1;
    bool all = false, level_given = false;
    int32_t scale = 1;
    std::string output;
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (options_done || a.empty() || a[0] != '-' || a == "-") {
            files.push_back(a);
        } else if (a == "--") {
            options_done = true;
        } else if (a == "--mode") {
            int32_t m = 0;
            if (!has_value || !parse_mode(args[++i], m)) {
                return usage_error("render", "--mode takes 1 or 7");
            }
            mode = m;
        } else if (a == "--level") {
            const auto n = has_value ? parse_number(args[++i], 1, 60) : std::nullopt;
            if (!n) {
                return usage_error("render", "--level takes a level number 1..60");
            }
            level = *n;
            level_given = true;
        } else if (a == "--all") {
            all = true;
        } else if (a == "--scale") {
            const auto n = has_value ? parse_number(args[++i], 1, 16) : std::nullopt;
            if (!n) {
                return usage_error("render", "--scale takes a whole number 1..16");
            }
            scale = *n;
        } else if (a == "-o" || a == "--output") {
            if (!has_value) {
                return usage_error("render", a + " takes a file name");
            }
            output = args[++i];
        } else {
            return usage_error("render", "unknown option '" + a + "'");
        }
    }
    if (files.size() != 2) {
        return usage_error("render", "give a level file and a tile file");
    }
    if (all && level_given) {
        return usage_error("render", "--level and --all exclude each other");
    }
    if (output.empty()) {
        return usage_error("render", "no output file given (-o OUT.png)");
    }
    if (!mode) {
        mode = mode_of_sprite_name(files[1]);
        if (!mode) {
            return usage_error("render", "cannot tell the mode from '" + files[1] +
                                             "' (not .c04 or .e16): give --mode 1 or 7");
        }
    }

    if (const std::string problem = level_page_open(*mode, files[0], files[1]); !problem.empty()) {
        report(problem);
        return exit_problem;
    }
    const int32_t first = all ? 1 : level, last = all ? 60 : level;
    bool drawable = true;
    for (int32_t l = first; l <= last; ++l) {
        for (const std::string& problem : level_page_problems(l)) {
            report(problem);
            drawable = false;
        }
    }
    if (!drawable) {
        report("nothing written: the editor cannot draw this (see 'korel-levels check')");
        return exit_problem;
    }

    picture image;
    if (all) {
        image.width = sheet_gap + sheet_columns * (grid_width + sheet_gap);
        image.height = sheet_gap + sheet_rows * (label_height + grid_height + sheet_gap);
        image.pixels.assign(static_cast<size_t>(image.width) * image.height, sheet_background);
        for (int32_t l = 1; l <= 60; ++l) {
            const int32_t left = sheet_gap + ((l - 1) % sheet_columns) * (grid_width + sheet_gap);
            const int32_t top =
                sheet_gap + ((l - 1) / sheet_columns) * (label_height + grid_height + sheet_gap);
            label(image, left, top + 1, "Level " + std::to_string(l));
            paint(image, left, top + label_height, level_page_draw(l));
        }
    } else {
        image.width = grid_width;
        image.height = grid_height;
        image.pixels = level_page_draw(level);
    }
    if (const std::string problem = write_png(output, scale == 1 ? image : scaled(image, scale));
        !problem.empty()) {
        report(problem);
        return exit_problem;
    }
    return exit_good;
}

}  // namespace levels
