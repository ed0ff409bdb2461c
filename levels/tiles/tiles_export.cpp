// export-tiles: a tile file as an indexed PNG of its 64 slots, in exactly the mode's colours, for
// drawing in any paint program; import-tiles reads it back.
#include <optional>

#include "levels/commands.h"
#include "levels/level_file.h"
#include "levels/png_file.h"
#include "levels/tiles/tile_art.h"

namespace levels {

// Takes export-tiles from its arguments to a written PNG. `command_export_tiles` parses the
// request, loads the tile file into the runtime's SPRITES array, draws the slots into one indexed
// picture, then encodes and writes it. A usage error or a file that cannot be loaded ends the
// command before anything is drawn. `draw_sheet` reads the slots from the runtime, not from its
// argument, so it depends on `open_tile_page` having succeeded with the same request.
const char* const export_tiles_help =
    "Usage: korel-levels export-tiles SPRITES [--mode 1|7] [--scale K] [--force]\n"
    "                                 [-o SHEET.png]\n"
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
    "                  be a terminal; the default when it is not one)\n"
    "  --force         replace a file that holds levels or tile images\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
    "\n"
    "SPRITES may be '-' for standard input (then give --mode). The PNG is written as the\n"
    "editor saves its levels: a write that fails leaves the old file as it was.\n"
    "\n"
    "Exit status: 0 on success, 1 when the file cannot be read or the PNG written, 2 for a\n"
    "usage error.\n";

namespace {

// What export-tiles was asked to draw.
struct tiles_export {
    std::string sprites;
    std::string output;
    // 0 stands for not yet known; parsing either replaces it or ends with a usage error.
    int32_t mode = 0;
    int32_t scale = 1;
};

// Fills `request` step by step and returns `exit_good` or the status to exit with. After a failure
// the request may be half filled and must not be used.
int parse_tiles_export(const arguments& args, tiles_export& request) {
    parsed_arguments parsed;
    if (!parse_arguments("export-tiles", args,
                         {{"--mode", nullptr, true},
                          {"--scale", nullptr, true},
                          {"--output", "-o", true},
                          force_option},
                         parsed)) {
        return exit_usage;
    }
    // Settled before the operand is examined, because the test for a picture given as input looks
    // at the output name too.
    request.output = output_or_standard(parsed);
    if (parsed.operands.size() != 1) {
        return usage_error("export-tiles", "give one tile file");
    }
    request.sprites = parsed.operands[0];
    const std::string& path = request.sprites;
    // Catches the two commands being mixed up: "sheet.png -o tiles.c04" and a lone "sheet.png" are
    // refused here, while "a.png -o b.png" goes on to the mode checks.
    if (has_png_extension(path) &&
        (mode_of_sprite_name(request.output) || !parsed.has("--output"))) {
        return usage_error("export-tiles", "'" + path +
                                               "' is a picture: export-tiles reads a tile file "
                                               "and writes the PNG (export-tiles SPRITES -o "
                                               "SHEET.png); to read a picture use import-tiles");
    }
    std::optional<int32_t> mode;
    if (const int status = mode_option("export-tiles", parsed, mode); status != exit_good) {
        return status;
    }
    // The assignment inside the condition is intended: the file name is consulted only when --mode
    // gave nothing, so the option wins over the extension.
    if (!mode && !(mode = mode_of_sprite_name(path))) {
        return usage_error("export-tiles", "cannot tell the mode from '" + path +
                                               "' (not .c04 or .e16): give --mode 1 or 7");
    }
    request.mode = *mode;
    if (const int status = scale_option("export-tiles", parsed, request.scale);
        status != exit_good) {
        return status;
    }
    // Comes last, so the output is examined only when the rest of the request is valid, and its
    // status becomes the result of the parsing.
    return check_png_output("export-tiles", request.output, "SHEET.png");
}

// The tile file read as the editor loads it, on a page of its mode; false with the problem
// reported.
bool open_tile_page(const tiles_export& request) {
    image_file image;
    if (!read_as_editor_loads(
            request.sprites, sprite_load_address, sprite_data_bytes,
            "nothing written: the editor cannot load this (see 'korel-levels check')",
            "drawn as the editor loads it", image)) {
        return false;
    }
    // This array has the full size of SPRITES however short the file was, which `tile_page_open`
    // needs because it copies that fixed number of bytes.
    const auto sprites = sprites_as_loaded(image);
    if (const std::string problem = tile_page_open(request.mode, sprites.data());
        !problem.empty()) {
        report(problem);
        return false;
    }
    return true;
}

// Every slot as the editor draws it, in the mode's colours; a slot that holds no image of the
// mode transparent, through one more palette entry, and noted.
indexed_picture draw_sheet(const tiles_export& request) {
    indexed_picture sheet;
    sheet.width = art_width;
    sheet.height = art_height;
    sheet.palette = mode_colours(request.mode);
    // The index just past the mode's colours: 4 in mode 1, 16 in mode 7. If every slot can be
    // drawn, no pixel uses it and the palette has no such entry.
    sheet.first_transparent = sheet.palette.size();
    const auto transparent = static_cast<uint8_t>(sheet.palette.size());
    // The whole sheet starts transparent, so a slot that cannot be drawn is simply skipped below.
    sheet.indices.assign(static_cast<size_t>(art_width) * art_height, transparent);
    std::vector<int32_t> empty_slots;
    for (int32_t k = 0; k < art_slots; ++k) {
        const std::optional<tile_pixels> pixels = draw_slot(k, request.mode);
        if (!pixels) {
            empty_slots.push_back(k);
            continue;
        }
        // Slot 18, for example, is at column 2, row 1: left is 32, top is 16, and its first pixel
        // is at index 16 * 256 + 32 = 4128.
        const int32_t left = (k % art_columns) * tile_side, top = (k / art_columns) * tile_side;
        for (int32_t y = 0; y < tile_side; ++y) {
            for (int32_t x = 0; x < tile_side; ++x) {
                sheet.indices[static_cast<size_t>(top + y) * art_width + left + x] =
                    (*pixels)[y * tile_side + x];
            }
        }
    }
    if (!empty_slots.empty()) {
        // Nothing was added to the palette since `transparent` was taken from its size, so this
        // entry lands exactly at that index. Its colour is not one of the mode's own entries, even
        // where the mode also has black.
        sheet.palette.push_back(0x000000);
        std::string list;
        for (const int32_t k : empty_slots) {
            // Slots 3 and 17 give "3, 17"; the wording below follows whether there is one slot or
            // several.
            list += (list.empty() ? "" : ", ") + std::to_string(k);
        }
        const bool one = empty_slots.size() == 1;
        report("note: " + shown_name(request.sprites) + (one ? ": slot " : ": slots ") + list +
               (one ? " holds" : " hold") + " no 16 x 16 image of mode " +
               std::to_string(request.mode) + "; left transparent (import-tiles keeps " +
               (one ? "its" : "their") + " bytes from the file it replaces or from --base, or " +
               "makes " + (one ? "it" : "them") + " empty with --empty-slots)");
    }
    return sheet;
}

}  // namespace

int command_export_tiles(const arguments& args) {
    tiles_export request;
    if (const int status = parse_tiles_export(args, request); status != exit_good) {
        return status;
    }
    if (!open_tile_page(request)) {
        return exit_problem;
    }
    std::vector<uint8_t> png;
    const bool encoded = encode_indexed_png(draw_sheet(request), request.scale, png);
    // A failed encoding is not handled here: the flag is passed on, and the writer's result is the
    // exit status.
    return write_png_output(request.output, encoded, png);
}

}  // namespace levels
