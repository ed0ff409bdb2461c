// render: a level, or a contact sheet of all 60, as the editor's page shows it, as a PNG file.
#include <iostream>
#include <optional>
#include <tuple>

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
    "  --scale K       make every pixel K x K pixels, 1..16 (default 1); a picture of\n"
    "                  more than 64 million pixels is refused (the sheet goes up to 4)\n"
    "  -o, --output F  the PNG file to write ('-' for standard output, which must not\n"
    "                  be a terminal; the default when it is not one)\n"
    "  --force         replace a file that holds levels or tile images\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
    "\n"
    "The PNG is written as the editor saves its levels: a write that fails leaves the\n"
    "old file as it was. Nothing is written when the files cannot be loaded or a level\n"
    "to draw holds values or images the editor cannot draw ('korel-levels check' lists\n"
    "them); the exit status is then 1. Usage errors give 2.\n";

namespace {

// The contact sheet: ten levels to a row, each under a strip with its number.
constexpr int32_t sheet_columns = 10;
constexpr int32_t sheet_rows = 6;
constexpr int32_t sheet_gap = 8;
constexpr int32_t label_height = 12;
constexpr uint32_t sheet_background = 0xFF303030;
constexpr uint32_t label_colour = 0xFFFFFFFF;
// The largest picture drawn: the sheet at scale 4, one level at any scale.
constexpr int64_t max_picture_pixels = 64'000'000;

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
    parsed_arguments parsed;
    if (!parse_arguments("render", args,
                         {{"--mode", nullptr, true},
                          {"--level", nullptr, true},
                          {"--all", nullptr, false},
                          {"--scale", nullptr, true},
                          {"--output", "-o", true},
                          force_option},
                         parsed)) {
        return exit_usage;
    }
    const std::vector<std::string>& files = parsed.operands;
    std::optional<int32_t> mode;
    if (const auto m = parsed.value("--mode")) {
        int32_t value = 0;
        if (!parse_mode(*m, value)) {
            return usage_error("render", "--mode takes 1 or 7");
        }
        mode = value;
    }
    int32_t level = 1;
    if (const auto l = parsed.value("--level")) {
        const auto n = parse_number(*l, 1, 60);
        if (!n) {
            return usage_error("render", "--level takes a level number 1..60");
        }
        level = *n;
    }
    int32_t scale = 1;
    if (const auto k = parsed.value("--scale")) {
        const auto n = parse_number(*k, 1, 16);
        if (!n) {
            return usage_error("render", "--scale takes a whole number 1..16");
        }
        scale = *n;
    }
    const bool all = parsed.has("--all");
    const std::string output = output_or_standard(parsed);
    if (files.size() != 2) {
        return usage_error("render", "give a level file and a tile file");
    }
    if (mode_of_sprite_name(files[0]) && has_level_extension(files[1])) {
        return usage_error("render", "the level file comes first, then the tile file: render " +
                                         files[1] + " " + files[0] + " -o FILE.png");
    }
    if (all && parsed.has("--level")) {
        return usage_error("render", "--level and --all exclude each other");
    }
    if (!mode) {
        mode = mode_of_sprite_name(files[1]);
        if (!mode) {
            return usage_error("render", "cannot tell the mode from '" + files[1] +
                                             "' (not .c04 or .e16): give --mode 1 or 7");
        }
    }
    const int64_t width = all ? sheet_gap + sheet_columns * (grid_width + sheet_gap) : grid_width;
    const int64_t height =
        all ? sheet_gap + sheet_rows * (label_height + grid_height + sheet_gap) : grid_height;
    if (width * height * scale * scale > max_picture_pixels) {
        return usage_error("render", "--scale " + std::to_string(scale) + " makes a picture of " +
                                         std::to_string(width * scale) + " x " +
                                         std::to_string(height * scale) + " pixels; at most " +
                                         std::to_string(max_picture_pixels / 1000000) +
                                         " million pixels are drawn");
    }
    if (const int status = check_png_output("render", output, "OUT.png"); status != exit_good) {
        return status;
    }

    // Both files read as the editor reads them first, so that every command words a file it
    // cannot use alike, and a file that is no regular file is never handed to the load.
    for (const auto& [path, address, expected] :
         {std::tuple{files[1], sprite_load_address, uint64_t{sprite_data_bytes}},
          std::tuple{files[0], level_load_address, uint64_t{level_data_bytes}}}) {
        const image_file image = read_image_file(path);
        if (!image.open_error.empty()) {
            report(cannot_open(path, image.open_error));
            return exit_problem;
        }
        for (const finding& found : image_findings(image, address, expected)) {
            if (found.kind == finding_kind::stops) {
                report(path + ": " + found.text);
                report("nothing written: the editor cannot load this (see 'korel-levels check')");
                return exit_problem;
            }
            if (found.kind == finding_kind::changes) {
                report("note: " + path + ": " + found.text + "; drawn as the editor shows it");
            }
        }
    }
    if (const std::string problem = level_page_open(*mode, files[0], files[1]); !problem.empty()) {
        report(problem);
        return exit_problem;
    }
    const std::vector<std::string> problems =
        level_page_problems(all ? 1 : level, all ? 60 : level);
    for (const std::string& problem : problems) {
        report(problem);
    }
    if (!problems.empty()) {
        report("nothing written: the editor cannot draw this (see 'korel-levels check')");
        return exit_problem;
    }

    picture image;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    if (all) {
        image.pixels.assign(static_cast<size_t>(image.width) * image.height, sheet_background);
        for (int32_t l = 1; l <= 60; ++l) {
            const int32_t left = sheet_gap + ((l - 1) % sheet_columns) * (grid_width + sheet_gap);
            const int32_t top =
                sheet_gap + ((l - 1) / sheet_columns) * (label_height + grid_height + sheet_gap);
            label(image, left, top + 1, "Level " + std::to_string(l));
            paint(image, left, top + label_height, level_page_draw(l));
        }
    } else {
        image.pixels = level_page_draw(level);
    }
    std::vector<uint8_t> png;
    const bool encoded = encode_png(image, scale, png);
    return write_png_output(output, encoded, png);
}

}  // namespace levels
