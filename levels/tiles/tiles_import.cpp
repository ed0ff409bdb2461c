// import-tiles: a sheet picture (as export-tiles writes it, changed in any paint program) back
// into a tile file, every slot's block as the editor's GET writes it; a picture with a pixel the
// mode cannot show is refused, naming the first few, and nothing is written.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "levels/commands.h"
#include "levels/level_file.h"
#include "levels/tiles/png_read.h"
#include "levels/tiles/tile_art.h"
#include "runtime/screen/screen.h"

namespace levels {

// Turns a decoded sheet picture into a tile file in one pass, with the refusals placed ahead of
// the write. The command settles the request, reads the tile file about to be replaced and any
// named base, decodes the picture, then opens a tile page in the chosen mode with the base's bytes
// in it. Packing the sheet works on that page, which the runtime shares through sprites_data(), so
// the steps depend on their order: page first, then the palette check, packing, the remaining
// checks and the write. The helpers that check return false or nothing after reporting the reason
// themselves, and the command then only picks the exit status.
const char* const import_tiles_help =
    "Usage: korel-levels import-tiles SHEET.png [--mode 1|7] [--base SPRITES]\n"
    "                                 [--empty-slots] [--force-mode] [--quiet] -o SPRITES\n"
    "Turn a tile sheet picture, as 'korel-levels export-tiles' writes it (256 x 64 pixels,\n"
    "slot k at column k % 16, row k / 16), into the tile file SPRITES: each slot's 16 x 16\n"
    "image block made as the editor's own GET makes it, behind the header the editor's\n"
    "tile files have. The picture may be an indexed PNG or an RGB or RGBA one (what paint\n"
    "programs often save) whose every pixel is exactly one of the mode's colours. It is\n"
    "refused, and nothing is written, for a pixel of another colour or a transparent pixel\n"
    "(the first few are named with their slot, position, colour and the nearest colour of\n"
    "the mode), a picture of another size (a sheet exported with --scale among them) or a\n"
    "sheet that looks like the other mode's: a 16-colour sheet given for mode 1, or one\n"
    "in only mode 1's colours given for mode 7.\n"
    "\n"
    "A slot the picture leaves wholly transparent keeps its bytes from the base: the tile\n"
    "file SPRITES itself when it exists, or the one --base names. Export, change a few\n"
    "tiles, erase the others and import: only those change. Without a base, transparent\n"
    "slots are refused (they are named) unless --empty-slots makes them empty. The import\n"
    "says which tiles it changed against the file it replaces.\n"
    "\n"
    "Options:\n"
    "  --mode 1|7      the screen mode: 1 for 4 colours, 7 for 16 colours (default: from\n"
    "                  the extension of SPRITES or of --base, .c04 or .e16)\n"
    "  --base F        the tile file whose slots the transparent ones keep (default:\n"
    "                  SPRITES, when it holds a tile file)\n"
    "  --empty-slots   make the transparent slots empty when there is no base\n"
    "  --force-mode    take a sheet that looks like the other mode's in this mode\n"
    "  --quiet         no list of the changed tiles, only problems\n"
    "  -o, --output F  the tile file to write ('-' for standard output, which must not\n"
    "                  be a terminal)\n"
    "  --force         replace a file that holds levels\n"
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

using sprite_bytes = std::array<uint8_t, sprite_data_bytes>;

// Handed to decode_png as its size test, so a wrong size comes back through size_refused, apart
// from a broken file, and read_sheet can explain it.
bool sheet_size(uint32_t width, uint32_t height) {
    return width == art_width && height == art_height;
}

// The mask keeps a set top byte out of the text: 0xFF00AAAA gives "#00AAAA". With six digits, the
// hash sign and the closing zero, the text fills the 8 bytes exactly; an unmasked value could need
// more and be cut short.
std::string hex_colour(uint32_t rgb) {
    char text[8] = {};
    std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
    return text;
}

// The 8448 bytes of the base tile file as the editor loads it; nothing with the problem
// reported.
std::optional<sprite_bytes> read_base(const std::string& path) {
    image_file image;
    // The loader gets the closing message to report, so a caller that receives nullopt must stop
    // without a second report.
    if (!read_as_editor_loads(path, sprite_load_address, sprite_data_bytes,
                              "nothing written: the base tile file cannot be loaded", nullptr,
                              image)) {
        return std::nullopt;
    }
    return sprites_as_loaded(image);
}

// The sheet decoded, 256 x 64 pixels; false with the problem reported.
bool read_sheet(const std::string& path, rgba_picture& picture) {
    bytes png;
    // The file is read whole under the size bound before any decoding starts; read_whole_file has
    // the words "a tile sheet" for its own message, so nothing is added here.
    if (!read_whole_file(path, max_png_bytes, "a tile sheet", png)) {
        return false;
    }
    const std::string name = shown_name(path);
    bool size_refused = false;
    // A non-empty text means the picture could not be decoded. A refused size is not such a
    // problem: the text is then empty and the flag is set, which is why the flag needs its own
    // test below.
    if (const std::string problem =
            decode_png(png.data(), png.size(), sheet_size, picture, size_refused);
        !problem.empty()) {
        report(name + ": " + problem + "; nothing written");
        return false;
    }
    if (size_refused) {
        const uint32_t w = picture.width, h = picture.height;
        // Both sides must be whole multiples of the sheet's, by the same factor above 1. A 512 x
        // 128 picture gives 2 and 2 and is called a --scale 2 export; 512 x 64 gives 2 and 1 and
        // gets only the plain size message.
        const bool scaled = w % art_width == 0 && h % art_height == 0 && w / art_width > 1 &&
                            w / art_width == h / art_height;
        report(name + ": the picture is " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels, not 256 x 64" +
               (scaled ? " (a sheet exported with --scale " + std::to_string(w / art_width) +
                             ", which is for looking only: export it without --scale)"
                       : "") +
               "; nothing written");
        return false;
    }
    return true;
}

// What import-tiles was asked to do.
struct tiles_import {
    std::string picture;              // the sheet
    std::string output;               // SPRITES
    std::optional<std::string> base;  // --base
    // 0 stands for not yet decided; a successful parse leaves the mode from --mode or from a file
    // name here.
    int32_t mode = 0;
    bool empty_slots = false;  // transparent slots without a base become empty
    bool force_mode = false;   // a sheet that looks like the other mode's is taken
    bool quiet = false;
};

// Returns exit_good with the request filled, or the status the command must end with. Nothing is
// read or written as a tile file here, so a usage error comes before any file work.
int parse_tiles_import(const arguments& args, tiles_import& request) {
    parsed_arguments parsed;
    if (!parse_arguments("import-tiles", args,
                         {{"--mode", nullptr, true},
                          {"--base", nullptr, true},
                          {"--empty-slots", nullptr, false},
                          {"--force-mode", nullptr, false},
                          {"--quiet", nullptr, false},
                          {"--output", "-o", true},
                          force_option},
                         parsed)) {
        return exit_usage;
    }
    request.output = parsed.value("--output").value_or("");
    request.base = parsed.value("--base");
    request.empty_slots = parsed.has("--empty-slots");
    request.force_mode = parsed.has("--force-mode");
    request.quiet = parsed.has("--quiet");
    // An empty optional compares unequal to "-", so the dereference is reached only when --base
    // was given. Standard input can serve one reader, hence the claim made here.
    if (request.base == "-" && !take_standard_input("import-tiles", *request.base)) {
        return exit_usage;
    }
    if (parsed.operands.size() != 1) {
        return usage_error("import-tiles", "give one sheet picture (PNG)");
    }
    request.picture = parsed.operands[0];
    const std::string& path = request.picture;
    const std::string& output = request.output;
    // Catches swapped operands early: a tile file name where the picture belongs, or a PNG name as
    // the output. Without it, import-tiles old.c04 -o sheet.png would go on to treat the picture
    // as the tile file to replace.
    if (mode_of_sprite_name(path) || has_png_extension(output)) {
        return usage_error("import-tiles",
                           "'" + (mode_of_sprite_name(path) ? path : output) +
                               "' is in the wrong place: import-tiles reads the picture and "
                               "writes the tile file (import-tiles SHEET.png -o SPRITES); to "
                               "draw a tile file as a picture use export-tiles");
    }
    std::optional<int32_t> mode;
    if (const int status = mode_option("import-tiles", parsed, mode); status != exit_good) {
        return status;
    }
    // An explicit --mode wins, then the output's extension, then the base's. With -o new.dat
    // --base old.e16 the mode comes from the base; with -o new.c04 --base old.e16 it is the
    // output's.
    if (mode) {
        request.mode = *mode;
    } else if (const auto m = mode_of_sprite_name(output)) {
        request.mode = *m;
    } else if (const auto b = request.base ? mode_of_sprite_name(*request.base) : std::nullopt) {
        request.mode = *b;
    } else {
        return usage_error("import-tiles", "cannot tell the mode from '" + output +
                                               "' (not .c04 or .e16): give --mode 1 or 7");
    }
    return check_output("import-tiles", output, "SPRITES");
}

// The tile file the output replaces, when it holds one the editor loads: the base when none is
// named, and what the report of changes compares against.
std::optional<sprite_bytes> replaced_tiles(const std::string& output) {
    // Standard output has no earlier content to keep or compare with.
    if (output == "-") {
        return std::nullopt;
    }
    const image_file image = read_image_file(output);
    // Anything but tile content counts as no earlier file, without a report, because the user did
    // not name it as a base.
    if (kind_of_content(image) != data_kind::tiles) {
        return std::nullopt;
    }
    for (const finding& found : image_findings(image, sprite_load_address, sprite_data_bytes)) {
        // Only a finding that stops the load rules the file out; with lesser findings its slots
        // still count as they would be loaded.
        if (found.kind == finding_kind::stops) {
            return std::nullopt;
        }
    }
    return sprites_as_loaded(image);
}

// "A".."P" for the tiles, "slot K" for the other slots.
std::string slot_label(int32_t k) {
    // Slot 1 is "A" and slot 16 is "P"; slot 0 and those from 17 up show their number, so 17 is
    // "slot 17".
    return k >= 1 && k <= 16 ? std::string(1, static_cast<char>('A' + k - 1))
                             : "slot " + std::to_string(k);
}

std::string slot_list(const std::vector<int32_t>& slots) {
    std::string list;
    for (const int32_t k : slots) {
        list += (list.empty() ? "" : ", ") + slot_label(k);
    }
    return list;
}

std::string mode_hint(int32_t other) {
    return other == 7 ? "import it with --mode 7, or into a .e16 file"
                      : "import it with --mode 1, or into a .c04 file";
}

// A sheet whose palette is all mode 7's sixteen colours, given for mode 1; false with the
// refusal reported.
bool palette_fits_mode(const tiles_import& request, const rgba_picture& picture) {
    // Only an indexed picture has a palette to judge. This looks at the palette and not at the
    // pixels, so a mode 7 sheet is recognised even when its drawing happens to use just colours
    // that mode 1 has.
    if (request.mode != 1 || !picture.indexed || request.force_mode) {
        return true;
    }
    std::vector<uint32_t> opaque;
    for (size_t i = 0; i < picture.palette.size(); ++i) {
        // Fully transparent entries and repeated colours are left out, so that the count compared
        // below is of distinct visible colours.
        if (picture.palette_alpha[i] != 0 &&
            std::find(opaque.begin(), opaque.end(), picture.palette[i]) == opaque.end()) {
            opaque.push_back(picture.palette[i]);
        }
    }
    std::vector<uint32_t> sixteen;
    for (int32_t i = 0; i < 16; ++i) {
        // The mask drops the top byte, as the sheet's colours are compared as plain RGB.
        sixteen.push_back(screen.palette_256[i] & 0xFFFFFF);
    }
    // Equal counts and no foreign colour, with repeats already removed, mean the palette is the
    // whole set of sixteen. A palette of 4 colours, or one of 16 with a single foreign colour,
    // passes on to the pixel check.
    if (opaque.size() != sixteen.size() ||
        !std::all_of(opaque.begin(), opaque.end(), [&](uint32_t rgb) {
            return std::find(sixteen.begin(), sixteen.end(), rgb) != sixteen.end();
        })) {
        return true;
    }
    report(shown_name(request.picture) +
           ": this looks like a mode 7 sheet: its palette is mode 7's 16 colours, and mode 1 "
           "has 4 (" +
           mode_hint(7) + "; --force-mode takes it as mode 1); nothing written");
    return false;
}

// Every pixel one of the mode's colours, or its slot wholly transparent; false with the pixels
// that are not reported.
bool pixels_fit_mode(const tiles_import& request, const sheet_check& checked) {
    if (checked.offending == 0) {
        return true;
    }
    const std::string name = shown_name(request.picture);
    const std::vector<uint32_t> colours = mode_colours(request.mode);
    for (const offending_pixel& o : checked.named) {
        // The slot's corner in the whole picture, added to the position inside the slot so that a
        // paint program's coordinates can be used. Slot 18 is column 2, row 1: left 32, top 16, so
        // its pixel x 5, y 3 is at 37, 19.
        const int32_t left = (o.slot % art_columns) * tile_side;
        const int32_t top = (o.slot / art_columns) * tile_side;
        // Partial transparency counts as transparent here: alpha 128 is refused just as 0 is,
        // unless the whole slot is clear.
        const std::string found = o.alpha != 255
                                      ? "a transparent pixel (alpha " + std::to_string(o.alpha) +
                                            ") in a slot that is not wholly transparent"
                                      : "colour " + hex_colour(o.rgb) + " is not one of mode " +
                                            std::to_string(request.mode) + "'s colours";
        report(name + ": " + slot_name(o.slot) + ", x " + std::to_string(o.x) + ", y " +
               std::to_string(o.y) + " (picture " + std::to_string(left + o.x) + ", " +
               std::to_string(top + o.y) + "): " + found + "; the nearest is " +
               hex_colour(colours[o.nearest]) + " (colour " + std::to_string(o.nearest) + ")");
    }
    // The check counts all offending pixels but lists at most named_pixels of them: with 20 found
    // and 8 named, 12 more are mentioned.
    const int32_t more = checked.offending - static_cast<int32_t>(checked.named.size());
    if (more > 0) {
        report(name + ": " + std::to_string(more) + " more pixels like these");
    }
    report("nothing written: every pixel must be one of mode " + std::to_string(request.mode) +
           "'s " + std::to_string(colours.size()) + " colours, or its whole slot transparent");
    // A hint added to the refusal, for sheets the palette test could not recognise, such as an RGB
    // picture.
    if (request.mode == 1 && checked.only_sixteen) {
        report("the colours found are those of mode 7: this looks like a mode 7 sheet (" +
               mode_hint(7) + ")");
    }
    return false;
}

// A sheet for mode 7 drawn only in mode 1's colours, cyan or magenta among them, is a mode 1
// sheet given to the wrong file (every colour of mode 1 is one of mode 7's); false with the
// refusal reported.
bool colours_fit_mode(const tiles_import& request, const sheet_check& checked) {
    if (request.mode != 7 || request.force_mode) {
        return true;
    }
    // Mode 1's colours as the editor shows them (its page is not open in mode 7).
    const std::vector<uint32_t> sixteen = mode_colours(7),
                                four = {0x000000, 0x00AAAA, 0xAA00AA, 0xAAAAAA};
    // Bit c stands for colour c of mode 7, the same numbering as colours_used. The first mask
    // marks the colours mode 1 also has; the second only cyan and magenta, entries 1 and 2 of the
    // list. With cyan as colour 3 and magenta as 5, the second mask is 0x28.
    uint32_t mode_1_mask = 0, telling_mask = 0;
    for (size_t c = 0; c < sixteen.size(); ++c) {
        const auto at = std::find(four.begin(), four.end(), sixteen[c]);
        mode_1_mask |= at != four.end() ? 1u << c : 0;
        telling_mask |= at == four.begin() + 1 || at == four.begin() + 2 ? 1u << c : 0;
    }
    // One colour outside mode 1 proves a mode 7 sheet. A sheet in black and grey alone proves
    // nothing, as both modes draw with these, so it is let through; cyan or magenta must appear
    // before the sheet is refused.
    if ((checked.colours_used & ~mode_1_mask) != 0 || (checked.colours_used & telling_mask) == 0) {
        return true;
    }
    report(shown_name(request.picture) +
           ": this looks like a mode 1 sheet: every colour in it is one of mode 1's 4 (" +
           mode_hint(1) + "; --force-mode takes it as mode 7); nothing written");
    return false;
}

// Transparent slots keep the base's bytes; without a base they become empty only when asked.
// False with the slots reported.
bool transparent_slots_kept(const tiles_import& request, const sheet_check& checked,
                            bool has_base) {
    std::vector<int32_t> clear;
    for (int32_t k = 0; k < art_slots; ++k) {
        if (checked.transparent[k]) {
            clear.push_back(k);
        }
    }
    // With no base the slots would come out as zero bytes, so that needs either no transparent
    // slot at all or the user's word through --empty-slots.
    if (has_base || clear.empty() || request.empty_slots) {
        return true;
    }
    report(shown_name(request.picture) + ": " + std::to_string(clear.size()) +
           (clear.size() == 1 ? " slot is" : " slots are") + " wholly transparent (" +
           slot_list(clear) + ") and there is no tile file to keep " +
           (clear.size() == 1 ? "it" : "them") + " from (" + request.output +
           " is no tile file yet and no --base is given); nothing written (give --base SPRITES, or "
           "--empty-slots to make " +
           (clear.size() == 1 ? "it" : "them") + " empty)");
    return false;
}

// What the import changed against the tile file it replaced (or the base), or with neither how
// many slots it drew.
std::string changes_made(const tiles_import& request, const std::optional<sprite_bytes>& before,
                         const uint8_t* after) {
    const std::string name = request.output == "-" ? "standard output" : request.output;
    // With nothing to compare against, a slot counts as empty when all its bytes are zero, whether
    // the picture left it transparent or not.
    if (!before) {
        int32_t empty = 0;
        for (int32_t k = 0; k < art_slots; ++k) {
            const uint8_t* slot = after + k * slot_bytes;
            empty += std::all_of(slot, slot + slot_bytes, [](uint8_t b) { return b == 0; });
        }
        return "wrote " + name + ": " + std::to_string(art_slots - empty) + " slots drawn" +
               (empty > 0 ? ", " + std::to_string(empty) + " empty" : "");
    }
    std::vector<int32_t> changed;
    for (int32_t k = 0; k < art_slots; ++k) {
        // Compares whole slots byte by byte, so a slot redrawn to the same block is not listed,
        // while a difference anywhere in its bytes is.
        if (!std::equal(after + k * slot_bytes, after + (k + 1) * slot_bytes,
                        before->begin() + k * slot_bytes)) {
            changed.push_back(k);
        }
    }
    if (changed.empty()) {
        return "wrote " + name + ": no tile changed";
    }
    return "wrote " + name + ": " + std::to_string(changed.size()) +
           (changed.size() == 1 ? " tile changed: " : " tiles changed: ") + slot_list(changed);
}

}  // namespace

int command_import_tiles(const arguments& args) {
    tiles_import request;
    if (const int status = parse_tiles_import(args, request); status != exit_good) {
        return status;
    }
    // Asked before any input is read, so an output holding another kind of data is refused first.
    if (const std::string refused =
            other_kind_refusal(request.output, data_kind::tiles, "tile images");
        !refused.empty()) {
        report(refused);
        return exit_problem;
    }

    // The slots the picture leaves transparent keep the base's bytes: --base, else the file
    // replaced.
    const std::optional<sprite_bytes> replaced = replaced_tiles(request.output);
    std::optional<sprite_bytes> base = replaced;
    // A named base takes the place of the replaced file as the source of kept slots, while
    // replaced stays untouched for the report. If it cannot be loaded the import ends rather than
    // falling back on the old output.
    if (request.base && !(base = read_base(*request.base))) {
        return exit_problem;
    }
    rgba_picture picture;
    if (!read_sheet(request.picture, picture)) {
        return exit_problem;
    }
    // The runtime gives the mode's colours.
    const sprite_bytes none = {};
    // Puts the base's bytes, or zeros without one, on the page before packing. Nothing later
    // copies base bytes in, so this is where a transparent slot's content comes from. It must also
    // come before the checks, which take the mode's colours from the runtime.
    if (const std::string problem = tile_page_open(request.mode, (base ? *base : none).data());
        !problem.empty()) {
        report(problem);
        return exit_problem;
    }
    if (!palette_fits_mode(request, picture)) {
        return exit_problem;
    }
    // Packs before the verdict is known, which costs nothing on disk: a refusal leaves the blocks
    // in memory and the file as it was.
    const sheet_check checked = pack_sheet(picture, request.mode, named_pixels);
    // Stops at the first refusal, so one cause is reported at a time; foreign pixels come first,
    // since the later questions matter only for a sheet whose pixels fit.
    if (!pixels_fit_mode(request, checked) || !colours_fit_mode(request, checked) ||
        !transparent_slots_kept(request, checked, base.has_value())) {
        return exit_problem;
    }

    if (const int status = write_file_output(request.output, editor_sprite_header.data(),
                                             header_bytes, sprites_data(), sprite_data_bytes);
        status != exit_good) {
        return status;
    }
    if (!request.quiet) {
        // The file replaced is preferred for the comparison even when --base supplied the kept
        // slots, so the list shows what changed in the output itself. For a new output the named
        // base serves instead.
        report(changes_made(request, replaced ? replaced : base, sprites_data()));
    }
    return exit_good;
}

}  // namespace levels
