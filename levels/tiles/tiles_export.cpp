// export-tiles: a tile file as an indexed PNG of its 64 slots, in exactly the mode's colours, for
// drawing in any paint program; import-tiles reads it back.
#include <optional>

#include "levels/commands.h"
#include "levels/level_file.h"
#include "levels/png_file.h"
#include "levels/tiles/tile_art.h"

namespace levels {

const char* const export_tiles_help =
    "Usage: korel-levels export-tiles SPRITES [--mode 1|7] [--scale K] -o SHEET.png\n"
    "Draw the 64 image slots of the tile file SPRITES as the editor draws them, 16 to a\n"
    "row (256 x 64 pixels: slot k at column k % 16, row k / 16, so tile A is slot 1 and\n"
    "tile P slot 16), as an indexed PNG whose palette is exactly the mode's colours: the\n"
    "4 of mode 1 or the 16 of mode 7. A slot that holds no 16 x 16 image of the mode is\n"
    "left transparent (the palette then has one more, transparent, entry). Change the\n"
    "tiles in any paint program and bring them back with 'korel-levels import-tiles'.\n"
    "\n"
    "Options:\n"
    "  --mode 1|7      the screen mode: 1 for 4 colours, 7 for 16 colours (default: from\n"
    "                  the tile file's extension, .c04 or .e16)\n"
    "  --scale K       make every pixel K x K pixels, 1..16 (default 1), for looking\n"
    "                  only: import-tiles takes the sheet at its own size\n"
    "  -o, --output F  the PNG file to write ('-' for standard output, which must not\n"
    "                  be a terminal)\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
    "\n"
    "SPRITES may be '-' for standard input (then give --mode). The PNG is written as the\n"
    "editor saves its levels: a write that fails leaves the old file as it was.\n"
    "\n"
    "Exit status: 0 on success, 1 when the file cannot be read or the PNG written, 2 for a\n"
    "usage error.\n";

int command_export_tiles(const arguments& args) {
    parsed_arguments parsed;
    if (!parse_arguments(
            "export-tiles", args,
            {{"--mode", nullptr, true}, {"--scale", nullptr, true}, {"--output", "-o", true}},
            parsed)) {
        return exit_usage;
    }
    const std::string output = parsed.value("--output").value_or("");
    if (parsed.operands.size() != 1) {
        return usage_error("export-tiles", "give one tile file");
    }
    const std::string& path = parsed.operands[0];
    if (has_png_extension(path) && (mode_of_sprite_name(output) || output.empty())) {
        return usage_error("export-tiles", "'" + path +
                                               "' is a picture: export-tiles reads a tile file "
                                               "and writes the PNG (export-tiles SPRITES -o "
                                               "SHEET.png); to read a picture use import-tiles");
    }
    int32_t mode = 0;
    if (const auto m = parsed.value("--mode")) {
        if (!parse_mode(*m, mode)) {
            return usage_error("export-tiles", "--mode takes 1 or 7");
        }
    } else if (const auto m = mode_of_sprite_name(path)) {
        mode = *m;
    } else {
        return usage_error("export-tiles", "cannot tell the mode from '" + path +
                                               "' (not .c04 or .e16): give --mode 1 or 7");
    }
    int32_t scale = 1;
    if (const auto k = parsed.value("--scale")) {
        const auto n = parse_number(*k, 1, 16);
        if (!n) {
            return usage_error("export-tiles", "--scale takes a whole number 1..16");
        }
        scale = *n;
    }
    if (const int status = check_png_output("export-tiles", output, "SHEET.png");
        status != exit_good) {
        return status;
    }

    const image_file image = read_image_file(path);
    const std::string name = shown_name(path);
    if (!image.open_error.empty()) {
        report(cannot_open(name, image.open_error));
        return exit_problem;
    }
    for (const finding& found : image_findings(image, sprite_load_address, sprite_data_bytes)) {
        if (found.kind == finding_kind::stops) {
            report(name + ": " + found.text);
            report("nothing written: the editor cannot load this (see 'korel-levels check')");
            return exit_problem;
        }
        if (found.kind == finding_kind::changes) {
            report("note: " + name + ": " + found.text + "; drawn as the editor loads it");
        }
    }
    const auto sprites = sprites_as_loaded(image);
    if (const std::string problem = tile_page_open(mode, sprites.data()); !problem.empty()) {
        report(problem);
        return exit_problem;
    }

    indexed_picture sheet;
    sheet.width = art_width;
    sheet.height = art_height;
    sheet.palette = mode_colours(mode);
    sheet.first_transparent = sheet.palette.size();
    const auto transparent = static_cast<uint8_t>(sheet.palette.size());
    sheet.indices.assign(static_cast<size_t>(art_width) * art_height, transparent);
    std::vector<int32_t> empty_slots;
    for (int32_t k = 0; k < art_slots; ++k) {
        const std::optional<tile_pixels> pixels = draw_slot(k, mode);
        if (!pixels) {
            empty_slots.push_back(k);
            continue;
        }
        const int32_t left = (k % art_columns) * tile_side, top = (k / art_columns) * tile_side;
        for (int32_t y = 0; y < tile_side; ++y) {
            for (int32_t x = 0; x < tile_side; ++x) {
                sheet.indices[static_cast<size_t>(top + y) * art_width + left + x] =
                    (*pixels)[y * tile_side + x];
            }
        }
    }
    if (!empty_slots.empty()) {
        sheet.palette.push_back(0x000000);
        std::string list;
        for (const int32_t k : empty_slots) {
            list += (list.empty() ? "" : ", ") + std::to_string(k);
        }
        const bool one = empty_slots.size() == 1;
        report("note: " + name + (one ? ": slot " : ": slots ") + list +
               (one ? " holds" : " hold") + " no 16 x 16 image of mode " + std::to_string(mode) +
               "; left transparent (import-tiles writes " + (one ? "it" : "them") +
               " empty, or keeps the bytes of --base)");
    }
    std::vector<uint8_t> png;
    const bool encoded = encode_indexed_png(sheet, scale, png);
    return write_png_output(output, encoded, png);
}

}  // namespace levels
