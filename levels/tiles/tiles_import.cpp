// import-tiles: a sheet picture (as export-tiles writes it, changed in any paint program) back
// into a tile file, every slot's block as the editor's GET writes it; a picture with a pixel the
// mode cannot show is refused, naming the first few, and nothing is written.
#include <algorithm>
#include <cstdio>
#include <optional>

#include <unistd.h>

#include "levels/commands.h"
#include "levels/level_file.h"
#include "levels/tiles/png_read.h"
#include "levels/tiles/tile_art.h"
#include "runtime/screen/screen.h"

namespace levels {

const char* const import_tiles_help =
    "Usage: korel-levels import-tiles SHEET.png [--mode 1|7] [--base SPRITES] -o SPRITES\n"
    "Turn a tile sheet picture, as 'korel-levels export-tiles' writes it (256 x 64 pixels,\n"
    "slot k at column k % 16, row k / 16), into the tile file SPRITES: each slot's 16 x 16\n"
    "image block made as the editor's own GET makes it, behind the header the editor's\n"
    "tile files have. The picture may be an indexed PNG or an RGB or RGBA one (what paint\n"
    "programs often save) whose every pixel is exactly one of the mode's colours. It is\n"
    "refused, and nothing is written, for a pixel of another colour or a transparent pixel\n"
    "(the first few are named with their slot, position, colour and the nearest colour of\n"
    "the mode), a picture of another size (a sheet exported with --scale among them) or a\n"
    "16-colour sheet given for mode 1.\n"
    "\n"
    "A slot the picture leaves wholly transparent keeps its bytes from --base, or becomes\n"
    "an empty slot without it: export, change a few tiles, erase the others and import\n"
    "with --base to change only those.\n"
    "\n"
    "Options:\n"
    "  --mode 1|7      the screen mode: 1 for 4 colours, 7 for 16 colours (default: from\n"
    "                  the extension of SPRITES or of --base, .c04 or .e16)\n"
    "  --base F        the tile file whose slots the transparent ones keep\n"
    "  -o, --output F  the tile file to write ('-' for standard output, which must not\n"
    "                  be a terminal)\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
    "\n"
    "SHEET.png or the base may be '-' for standard input (then give --mode). SPRITES is\n"
    "written as the editor saves its levels: a write that fails leaves the old file as it\n"
    "was.\n"
    "\n"
    "Exit status: 0 when the file was written, 1 when the picture is refused or a file\n"
    "cannot be read or written, 2 for a usage error.\n";

namespace {

// A sheet is some kilobytes; a file past this bound is no sheet.
constexpr size_t max_png_bytes = 16 * 1024 * 1024;
// How many offending pixels are named.
constexpr size_t named_pixels = 8;

bool sheet_size(uint32_t width, uint32_t height) {
    return width == art_width && height == art_height;
}

std::string hex_colour(uint32_t rgb) {
    char text[8] = {};
    std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
    return text;
}

// The picture's bytes, from a file or standard input; false with the problem reported.
bool read_picture(const std::string& path, bytes& png) {
    std::string error;
    const int fd = open_regular_file(path, error);
    if (fd < 0) {
        report(cannot_open(shown_name(path), error));
        return false;
    }
    const bool read = read_up_to(fd, max_png_bytes + 1, png, error);
    ::close(fd);
    if (!read) {
        report(shown_name(path) + ": cannot read: " + error);
        return false;
    }
    if (png.size() > max_png_bytes) {
        report(shown_name(path) + ": too large for a tile sheet (more than 16 MiB)");
        return false;
    }
    return true;
}

// The 8448 bytes of the base tile file as the editor loads it; false with the problem reported.
bool read_base(const std::string& path, std::array<uint8_t, sprite_data_bytes>& data) {
    const image_file image = read_image_file(path);
    if (!image.open_error.empty()) {
        report(cannot_open(shown_name(path), image.open_error));
        return false;
    }
    for (const finding& found : image_findings(image, sprite_load_address, sprite_data_bytes)) {
        if (found.kind == finding_kind::stops) {
            report(shown_name(path) + ": " + found.text);
            report("nothing written: the base tile file cannot be loaded");
            return false;
        }
    }
    data = sprites_as_loaded(image);
    return true;
}

}  // namespace

int command_import_tiles(const arguments& args) {
    parsed_arguments parsed;
    if (!parse_arguments(
            "import-tiles", args,
            {{"--mode", nullptr, true}, {"--base", nullptr, true}, {"--output", "-o", true}},
            parsed)) {
        return exit_usage;
    }
    const std::string output = parsed.value("--output").value_or("");
    std::optional<std::string> base = parsed.value("--base");
    if (base == "-" && !take_standard_input("import-tiles", *base)) {
        return exit_usage;
    }
    if (parsed.operands.size() != 1) {
        return usage_error("import-tiles", "give one sheet picture (PNG)");
    }
    const std::string& path = parsed.operands[0];
    if (mode_of_sprite_name(path) || has_png_extension(output)) {
        return usage_error("import-tiles",
                           "'" + (mode_of_sprite_name(path) ? path : output) +
                               "' is in the wrong place: import-tiles reads the picture and "
                               "writes the tile file (import-tiles SHEET.png -o SPRITES); to "
                               "draw a tile file as a picture use export-tiles");
    }
    int32_t mode = 0;
    if (const auto m = parsed.value("--mode")) {
        if (!parse_mode(*m, mode)) {
            return usage_error("import-tiles", "--mode takes 1 or 7");
        }
    } else if (const auto m = mode_of_sprite_name(output)) {
        mode = *m;
    } else if (const auto b = base ? mode_of_sprite_name(*base) : std::nullopt) {
        mode = *b;
    } else {
        return usage_error("import-tiles", "cannot tell the mode from '" + output +
                                               "' (not .c04 or .e16): give --mode 1 or 7");
    }
    if (const int status = check_output("import-tiles", output, "SPRITES"); status != exit_good) {
        return status;
    }

    std::array<uint8_t, sprite_data_bytes> data = {};
    if (base && !read_base(*base, data)) {
        return exit_problem;
    }
    bytes png;
    if (!read_picture(path, png)) {
        return exit_problem;
    }
    const std::string name = shown_name(path);
    rgba_picture picture;
    bool size_refused = false;
    if (const std::string problem =
            decode_png(png.data(), png.size(), sheet_size, picture, size_refused);
        !problem.empty()) {
        report(name + ": " + problem + "; nothing written");
        return exit_problem;
    }
    if (size_refused) {
        const uint32_t w = picture.width, h = picture.height;
        const bool scaled = w % art_width == 0 && h % art_height == 0 && w / art_width > 1 &&
                            w / art_width == h / art_height;
        report(name + ": the picture is " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels, not 256 x 64" +
               (scaled ? " (a sheet exported with --scale " + std::to_string(w / art_width) +
                             ", which is for looking only: export it without --scale)"
                       : "") +
               "; nothing written");
        return exit_problem;
    }
    if (const std::string problem = tile_page_open(mode, data.data()); !problem.empty()) {
        report(problem);
        return exit_problem;
    }
    const std::vector<uint32_t> colours = mode_colours(mode);
    // A picture in the 16 colours of mode 7 given for mode 1: its palette, or the colours of the
    // pixels that mode 1 cannot show, are all 16-colour ones.
    std::vector<uint32_t> sixteen;
    for (int32_t i = 0; i < 16; ++i) {
        sixteen.push_back(screen.palette_256[i] & 0xFFFFFF);
    }
    const auto is_sixteen = [&](uint32_t rgb) {
        return std::find(sixteen.begin(), sixteen.end(), rgb) != sixteen.end();
    };
    const std::string sixteen_hint =
        "a 16-colour sheet is imported with --mode 7, or to a .e16 file";
    if (mode == 1 && picture.indexed) {
        std::vector<uint32_t> opaque;
        for (size_t i = 0; i < picture.palette.size(); ++i) {
            if (picture.palette_alpha[i] != 0 &&
                std::find(opaque.begin(), opaque.end(), picture.palette[i]) == opaque.end()) {
                opaque.push_back(picture.palette[i]);
            }
        }
        if (opaque.size() == sixteen.size() &&
            std::all_of(opaque.begin(), opaque.end(), is_sixteen)) {
            report(name + ": a picture in the 16 colours of mode 7, but mode 1 has 4 (" +
                   sixteen_hint + "); nothing written");
            return exit_problem;
        }
    }
    const sheet_check checked = pack_sheet(picture, mode, named_pixels);
    for (const offending_pixel& o : checked.named) {
        const int32_t left = (o.slot % art_columns) * tile_side;
        const int32_t top = (o.slot / art_columns) * tile_side;
        const std::string found = o.alpha != 255
                                      ? "a transparent pixel (alpha " + std::to_string(o.alpha) +
                                            ") in a slot that is not wholly transparent"
                                      : "colour " + hex_colour(o.rgb) + " is not one of mode " +
                                            std::to_string(mode) + "'s colours";
        report(name + ": " + slot_name(o.slot) + ", x " + std::to_string(o.x) + ", y " +
               std::to_string(o.y) + " (picture " + std::to_string(left + o.x) + ", " +
               std::to_string(top + o.y) + "): " + found + "; the nearest is " +
               hex_colour(colours[o.nearest]) + " (colour " + std::to_string(o.nearest) + ")");
    }
    if (checked.offending > 0) {
        const int32_t more = checked.offending - static_cast<int32_t>(checked.named.size());
        if (more > 0) {
            report(name + ": " + std::to_string(more) + " more pixels like these");
        }
        report("nothing written: every pixel must be one of mode " + std::to_string(mode) + "'s " +
               std::to_string(colours.size()) + " colours, or its whole slot transparent");
        if (mode == 1 && checked.only_sixteen) {
            report("the colours found are those of mode 7: " + sixteen_hint);
        }
        return exit_problem;
    }
    if (const std::string failure = write_output(output, editor_sprite_header.data(), header_bytes,
                                                 sprites_data(), sprite_data_bytes);
        !failure.empty()) {
        report(failure);
        return exit_problem;
    }
    return exit_good;
}

}  // namespace levels
