// render: a level, or a contact sheet of all 60, as the editor's page shows it, as a PNG file.
#include <optional>

#include "levels/commands.h"
#include "levels/level_file.h"
#include "levels/page_render.h"
#include "levels/png_file.h"
#include "runtime/screen/screen.h"

namespace levels {

// Turns a command line into one PNG. The arguments are parsed into a request, whose picture size
// is settled before either file is opened; both files are then checked and loaded into the page,
// the wanted levels are tested for being drawable, and only after that is the picture painted,
// encoded and written. The steps share the request and the page that level_page_open sets up, so
// the page must be open before problems are looked up or a level is drawn. Usage errors return
// early with their own status, while load and drawing problems return exit_problem.
const char* const render_help =
    "Usage: korel-levels render LEVELS SPRITES [--mode 1|7] [--level N | --all]\n"
    "                           [--scale K] [--force] [-o OUT.png]\n"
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
// Columns times rows must stay 60, because draw_levels places levels 1..60 by these columns while
// size_picture makes room for just this many rows.
constexpr int32_t sheet_rows = 6;
constexpr int32_t sheet_gap = 8;
// Holds the 8 pixel rows of a character, drawn one pixel down, and leaves 3 rows free above the
// level.
constexpr int32_t label_height = 12;
constexpr uint32_t sheet_background = 0xFF303030;
constexpr uint32_t label_colour = 0xFFFFFFFF;
// The largest picture drawn: the sheet at scale 4, one level at any scale.
constexpr int64_t max_picture_pixels = 64'000'000;

// Copies one level's pixels, stored row after row, to the place whose top left corner is given.
// Nothing is clipped, so the caller must leave grid_width by grid_height pixels free there.
void paint(picture& to, int32_t left, int32_t top, const std::vector<uint32_t>& grid) {
    for (int32_t y = 0; y < grid_height; ++y) {
        for (int32_t x = 0; x < grid_width; ++x) {
            // The cast comes before the multiplication, so the index is worked out in size_t and
            // not in 32 bits.
            to.pixels[static_cast<size_t>(top + y) * to.width + left + x] =
                grid[static_cast<size_t>(y) * grid_width + x];
        }
    }
}

// Text in the built-in 8 x 8 character set.
void label(picture& to, int32_t left, int32_t top, const std::string& text) {
    // Each character moves 8 pixels right, so the longest label, "Level 60", takes 64 pixels.
    // There is no clipping or wrapping here either.
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = font_glyph(8, static_cast<uint8_t>(text[i]));
        for (int32_t r = 0; r < 8; ++r) {
            for (int32_t c = 0; c < 8; ++c) {
                // Zero bytes of the glyph are skipped, which leaves the sheet's background showing
                // around the strokes.
                if (glyph[r * 8 + c] != 0) {
                    to.pixels[static_cast<size_t>(top + r) * to.width + left +
                              static_cast<int32_t>(i) * 8 + c] = label_colour;
                }
            }
        }
    }
}

// What render was asked to draw.
struct render_request {
    std::string levels;
    std::string sprites;
    std::string output;
    // Empty until parse_render takes it from --mode or the tile file's name; open_level_page
    // dereferences it without a test.
    std::optional<int32_t> mode;
    int32_t level = 1;
    bool all = false;
    int32_t scale = 1;
    // 64 bits wide, so that the product with the squared scale in size_picture is not worked out
    // in 32 bits.
    int64_t width = 0;  // the picture before scaling
    int64_t height = 0;
};

// The picture's size before scaling; a usage error when the scale makes it too large.
int size_picture(render_request& request) {
    // A gap stands before the first column and after each one: 8 + 10 * (256 + 8) = 2648 pixels.
    // The height follows the same pattern with the label strip added: 8 + 6 * (12 + 192 + 8) =
    // 1280.
    request.width = request.all ? sheet_gap + sheet_columns * (grid_width + sheet_gap) : grid_width;
    request.height = request.all ? sheet_gap + sheet_rows * (label_height + grid_height + sheet_gap)
                                 : grid_height;
    const int64_t scale = request.scale;
    // The scale counts twice, once for each direction. The sheet has 2648 * 1280 = 3389440 pixels,
    // so scale 4 gives 54231040 and passes, while scale 5 gives 84736000 and is refused.
    if (request.width * request.height * scale * scale <= max_picture_pixels) {
        return exit_good;
    }
    return usage_error("render", "--scale " + std::to_string(scale) + " makes a picture of " +
                                     std::to_string(request.width * scale) + " x " +
                                     std::to_string(request.height * scale) + " pixels; at most " +
                                     std::to_string(max_picture_pixels / 1000000) +
                                     " million pixels are drawn");
}

// Fills the request and returns exit_good, or returns the status of the first usage error met. The
// order matters: the size needs --all and --scale, and the mode may need the second operand.
int parse_render(const arguments& args, render_request& request) {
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
    if (const int status = mode_option("render", parsed, request.mode); status != exit_good) {
        return status;
    }
    if (const auto l = parsed.value("--level")) {
        const auto n = parse_number(*l, 1, 60);
        if (!n) {
            return usage_error("render", "--level takes a level number 1..60");
        }
        request.level = *n;
    }
    if (const int status = scale_option("render", parsed, request.scale); status != exit_good) {
        return status;
    }
    request.all = parsed.has("--all");
    request.output = output_or_standard(parsed);
    const std::vector<std::string>& files = parsed.operands;
    if (files.size() != 2) {
        return usage_error("render", "give a level file and a tile file");
    }
    request.levels = files[0];
    request.sprites = files[1];
    // Both names must look swapped before this is reported. It is tested ahead of the mode, since
    // a swapped pair without --mode would otherwise be told that the mode cannot be read from the
    // level file's name.
    if (mode_of_sprite_name(files[0]) && has_level_extension(files[1])) {
        return usage_error("render", "the level file comes first, then the tile file: render " +
                                         files[1] + " " + files[0] + " -o FILE.png");
    }
    // The request alone cannot show this clash, because its level is 1 both by default and after
    // --level 1, so the parsed options are asked.
    if (request.all && parsed.has("--level")) {
        return usage_error("render", "--level and --all exclude each other");
    }
    // An explicit --mode wins; the tile file's extension counts only when none was given.
    if (!request.mode) {
        request.mode = mode_of_sprite_name(files[1]);
        if (!request.mode) {
            return usage_error("render", "cannot tell the mode from '" + files[1] +
                                             "' (not .c04 or .e16): give --mode 1 or 7");
        }
    }
    if (const int status = size_picture(request); status != exit_good) {
        return status;
    }
    // Checked last, so a mistake in the other arguments is reported before anything about the
    // output.
    return check_png_output("render", request.output, "OUT.png");
}

// Both files read as the editor reads them first, so that every command words a file it cannot
// use alike, and a file that is no regular file is never handed to the load; then the page.
// False with the problem reported.
bool open_level_page(const render_request& request) {
    const char* refusal = "nothing written: the editor cannot load this (see 'korel-levels check')";
    image_file image;
    // The tile file is read first, and a refusal there stops before the level file is read. The
    // image only serves these checks: the second read reuses it, and the page is opened from the
    // paths.
    if (!read_as_editor_loads(request.sprites, sprite_load_address, sprite_data_bytes, refusal,
                              "drawn as the editor shows it", image) ||
        !read_as_editor_loads(request.levels, level_load_address, level_data_bytes, refusal,
                              "drawn as the editor shows it", image)) {
        return false;
    }
    if (const std::string problem = level_page_open(*request.mode, request.levels, request.sprites);
        !problem.empty()) {
        report(problem);
        return false;
    }
    return true;
}

// The levels to draw, all drawable; false with what the editor cannot draw reported.
bool levels_drawable(const render_request& request) {
    // A single level is asked for as a range of one, so a sheet is refused for a problem in any of
    // its 60 levels, but a single picture only for its own.
    const std::vector<std::string> problems =
        level_page_problems(request.all ? 1 : request.level, request.all ? 60 : request.level);
    // Every problem is listed before the refusal, so one run shows them all.
    for (const std::string& problem : problems) {
        report(problem);
    }
    if (!problems.empty()) {
        report("nothing written: the editor cannot draw this (see 'korel-levels check')");
        return false;
    }
    return true;
}

// One level, or the sheet of all 60 under their numbers.
picture draw_levels(const render_request& request) {
    picture image;
    image.width = static_cast<int32_t>(request.width);
    image.height = static_cast<int32_t>(request.height);
    // A single level fills the whole picture, so its pixels become the picture's without being
    // painted into place.
    if (!request.all) {
        image.pixels = level_page_draw(request.level);
        return image;
    }
    // The fill also gives the gaps and label strips their colour, since the loop paints only
    // characters and levels over it.
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, sheet_background);
    for (int32_t l = 1; l <= 60; ++l) {
        // Counting from 0 gives the column as remainder and the row as quotient: level 23 is
        // column 2, row 2, so left = 8 + 2 * 264 = 536 and top = 8 + 2 * 212 = 432.
        const int32_t left = sheet_gap + ((l - 1) % sheet_columns) * (grid_width + sheet_gap);
        const int32_t top =
            sheet_gap + ((l - 1) / sheet_columns) * (label_height + grid_height + sheet_gap);
        label(image, left, top + 1, "Level " + std::to_string(l));
        paint(image, left, top + label_height, level_page_draw(l));
    }
    return image;
}

}  // namespace

// Returns the status of the first step that fails, so the output is not touched until the
// arguments, the files and the levels have all passed.
int command_render(const arguments& args) {
    render_request request;
    if (const int status = parse_render(args, request); status != exit_good) {
        return status;
    }
    if (!open_level_page(request) || !levels_drawable(request)) {
        return exit_problem;
    }
    std::vector<uint8_t> png;
    // The picture is drawn unscaled and the encoder is given the scale. Its result goes on to
    // write_png_output together with the bytes, and that call decides the exit status.
    const bool encoded = encode_png(draw_levels(request), request.scale, png);
    return write_png_output(request.output, encoded, png);
}

}  // namespace levels
