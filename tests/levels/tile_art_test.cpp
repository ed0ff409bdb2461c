// export-tiles and import-tiles: the sheet picture in exactly the mode's colours, round trips of
// the sample sheets and of one the editor's GET wrote, pictures changed with ImageMagick and
// GIMP (saved as RGB, RGBA and indexed) imported to exactly those pixels and drawn by render,
// pictures that are refused with the pixels named, and the transparent slots --base keeps.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "levels/tiles/png_read.h"
#include "runtime/frame/frame.h"
#include "runtime/graphics/graphics.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"
#include "tests/levels/levels_support.h"

namespace {

using levels_test::bytes;
using levels_test::read_bytes;
using levels_test::tool_run;
using levels_test::write_bytes;

// The colours as the editor shows them, written out: mode 1's default palette and the 16
// standard colours of mode 7.
const std::vector<uint32_t> mode_1_colours = {0x000000, 0x00AAAA, 0xAA00AA, 0xAAAAAA};
const std::vector<uint32_t> mode_7_colours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

const char* const imagemagick = "/usr/bin/convert";

levels::rgba_picture decoded(const std::filesystem::path& path) {
    const bytes png = read_bytes(path);
    levels::rgba_picture picture;
    bool refused = false;
    EXPECT_EQ(
        levels::decode_png(
            png.data(), png.size(), [](uint32_t, uint32_t) { return true; }, picture, refused),
        "");
    return picture;
}

uint32_t rgb_at(const levels::rgba_picture& p, uint32_t x, uint32_t y) {
    const uint8_t* at = p.pixels.data() + (size_t{y} * p.width + x) * 4;
    return (uint32_t(at[0]) << 16) | (uint32_t(at[1]) << 8) | at[2];
}

bool run_shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class TileArt : public levels_test::SampleFiles {
   protected:
    void SetUp() override {
        SampleFiles::SetUp();
        if (!std::filesystem::exists(imagemagick)) {
            GTEST_SKIP() << "ImageMagick is not installed";
        }
    }
    bool convert(const std::string& arguments) const {
        return run_shell("cd " + levels_test::quoted(dir.string()) + " && " + imagemagick + " " +
                         arguments);
    }
};

TEST_F(TileArt, the_sheet_is_indexed_in_the_modes_colours_and_imports_back_byte_for_byte) {
    for (const auto& [sheet, colours, bits] : {std::tuple{"Korel.c04", &mode_1_colours, 2},
                                               std::tuple{"Korel.e16", &mode_7_colours, 4}}) {
        SCOPED_TRACE(sheet);
        const tool_run e = tool({"export-tiles", sheet, "-o", "sheet.png"});
        ASSERT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(e.err, "");
        const levels::rgba_picture p = decoded(at("sheet.png"));
        EXPECT_EQ(p.width, 256u);
        EXPECT_EQ(p.height, 64u);
        EXPECT_TRUE(p.indexed);
        EXPECT_EQ(p.palette, *colours);
        const bytes png = read_bytes(at("sheet.png"));
        EXPECT_EQ(png[24], bits);  // the bit depth in the header
        const std::string copy = std::string("back") + sheet;
        const tool_run i = tool({"import-tiles", "sheet.png", "-o", copy});
        ASSERT_EQ(i.status, 0) << i.err;
        EXPECT_EQ(read_bytes(at(copy)), read_bytes(at(sheet)));
    }
    // The sample wall (tile A) in mode 7, row 0 from its left: brown up to a light grey mortar.
    const levels::rgba_picture p = decoded(at("sheet.png"));
    EXPECT_EQ(rgb_at(p, 16, 0), 0xAA5500u);
    EXPECT_EQ(rgb_at(p, 16 + 7, 0), 0xAAAAAAu);

    // An empty slot (all zero, as a failed load leaves it) is drawn transparent through one more
    // palette entry, and comes back empty.
    bytes empty = read_bytes(at("Korel.e16"));
    std::fill(empty.begin() + 7 + 132 * 40, empty.begin() + 7 + 132 * 41, 0);
    write_bytes(at("empty.e16"), empty);
    const tool_run e = tool({"export-tiles", "empty.e16", "-o", "empty.png"});
    ASSERT_EQ(e.status, 0);
    EXPECT_EQ(e.err,
              "korel-levels: note: empty.e16: slot 40 holds no 16 x 16 image of mode 7; left "
              "transparent (import-tiles keeps its bytes from the file it replaces or from "
              "--base, or makes it empty with --empty-slots)\n");
    const levels::rgba_picture t = decoded(at("empty.png"));
    EXPECT_EQ(t.palette.size(), 17u);
    EXPECT_EQ(t.palette_alpha.back(), 0);
    EXPECT_EQ(t.pixels[(2 * 16 * 256 + 8 * 16) * 4 + 3], 0);  // slot 40's corner
    ASSERT_EQ(tool({"import-tiles", "empty.png", "--empty-slots", "-o", "clear.e16"}).status, 0);
    EXPECT_EQ(read_bytes(at("clear.e16")), empty);
}

// A sheet whose every byte the editor's own GET wrote: lines in every colour drawn on the page,
// each 16 x 16 cell taken with GET into its slot, the array saved with BSAVE.
TEST_F(TileArt, a_sheet_the_editors_get_wrote_comes_back_byte_for_byte) {
    for (const int32_t mode : {1, 7}) {
        SCOPED_TRACE(mode);
        runtime_init();
        vxg_screen(mode, 0, 0, 0, 0, 1);
        place_editor_arrays();
        const int32_t colours = mode == 1 ? 4 : 16;
        for (int32_t i = 0; i < 400; ++i) {
            sub_line(float((i * 37) % 256), float((i * 11) % 64), float((i * 53) % 256),
                     float((i * 29) % 64), uint32_t(i % colours), 0, 0xFFFF, LINE_COLOR);
        }
        const uint64_t sprites = uint64_t(__ARRAY_SINGLE_SPRITES->data_start);
        for (int32_t k = 0; k < 64; ++k) {
            byte_element_struct view;
            byte_element(sprites + 132 * k, 8448 - 132 * k, &view);
            const float x = float(16 * (k % 16)), y = float(16 * (k / 16));
            sub_graphics_get(x, y, x + 15, y + 15, &view, 0, 0);
        }
        const std::string name = mode == 1 ? "drawn.c04" : "drawn.e16";
        sub_defseg(array_varseg(__ARRAY_SINGLE_SPRITES), 1);
        sub_bsave(vxs_new_txt(at(name).c_str()), 0, 8448);
        ASSERT_FALSE(error_pending());
        const bytes drawn = read_bytes(at(name));
        ASSERT_EQ(drawn.size(), 8455u);

        ASSERT_EQ(tool({"export-tiles", name, "-o", "drawn.png"}).status, 0);
        // The picture is the page the blocks were taken from.
        const levels::rgba_picture p = decoded(at("drawn.png"));
        int32_t unlike = 0;
        for (uint32_t y = 0; y < 64; ++y) {
            for (uint32_t x = 0; x < 256; ++x) {
                const uint8_t index = screen.write_page->data[y * 320 + x];
                unlike += rgb_at(p, x, y) != (screen.write_page->palette[index] & 0xFFFFFF);
            }
        }
        EXPECT_EQ(unlike, 0);
        const tool_run i = tool({"import-tiles", "drawn.png", "-o", "again" + name});
        ASSERT_EQ(i.status, 0) << i.err;
        EXPECT_EQ(read_bytes(at("again" + name)), drawn);
    }
}

// Two changes: one pixel of tile A drawn in light red, and a tile of another PNG pasted over
// slot 20. Every way ImageMagick saves the picture (RGB, RGBA, 16-bit RGB, interlaced, 8-bit and
// 4-bit indexed) imports to the same file, which holds those pixels and no other change, and
// render draws them.
TEST_F(TileArt, a_picture_changed_with_imagemagick_imports_to_exactly_those_pixels) {
    ASSERT_EQ(tool({"export-tiles", "Korel.e16", "-o", "sheet.png"}).status, 0);
    ASSERT_TRUE(
        convert("-size 16x16 xc:'#5555FF' -fill '#FFFF55' -draw 'rectangle 4,4 11,11' "
                "tile.png"));
    ASSERT_TRUE(
        convert("sheet.png -fill '#FF5555' -draw 'point 20,5' tile.png -geometry +64+16 "
                "-composite changed.png"));
    struct saved {
        const char* prefix;
        const char* extra;
    };
    bytes first;
    for (const saved& s : {saved{"PNG24:", ""}, saved{"PNG32:", ""}, saved{"PNG8:", ""},
                           saved{"PNG48:", ""}, saved{"PNG24:", "-interlace PNG"},
                           saved{"", "-define png:bit-depth=4 -define png:color-type=3"}}) {
        const std::string name = std::string("as") + (s.prefix[0] ? s.prefix : "4bit") +
                                 (s.extra[0] == '-' && s.prefix[0] ? "-interlaced" : "") + ".png";
        SCOPED_TRACE(name);
        ASSERT_TRUE(convert(std::string("changed.png ") + s.extra + " '" + s.prefix + name + "'"));
        const tool_run i = tool({"import-tiles", name, "-o", "new.e16"});
        ASSERT_EQ(i.status, 0) << i.err;
        if (first.empty()) {
            first = read_bytes(at("new.e16"));
        }
        EXPECT_EQ(read_bytes(at("new.e16")), first);
    }
    ASSERT_EQ(tool({"export-tiles", "new.e16", "-o", "again.png"}).status, 0);
    const levels::rgba_picture before = decoded(at("sheet.png"));
    const levels::rgba_picture after = decoded(at("again.png"));
    int32_t changed = 0;
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            const bool pasted = x >= 64 && x < 80 && y >= 16 && y < 32;
            const uint32_t expected =
                x == 20 && y == 5 ? 0xFF5555
                : pasted          ? (x >= 68 && x < 76 && y >= 20 && y < 28 ? 0xFFFF55 : 0x5555FF)
                                  : rgb_at(before, x, y);
            changed += rgb_at(after, x, y) != rgb_at(before, x, y);
            EXPECT_EQ(rgb_at(after, x, y), expected) << x << ", " << y;
        }
    }
    EXPECT_EQ(changed, 1 + 256);

    // Level 1 with slot 20 at column 3, row 2: render draws both changes where the level uses
    // the tiles.
    bytes levels = read_bytes(at("Korel.lev"));
    levels_test::set_value(levels, 1, 3, 2, 20);
    write_bytes(at("twenty.lev"), levels);
    ASSERT_EQ(tool({"render", "twenty.lev", "new.e16", "-o", "level.png"}).status, 0);
    const levels_test::png_picture level = levels_test::read_png(at("level.png"));
    EXPECT_EQ(level.pixels[16 * 256 + 32] & 0xFFFFFF, 0x5555FFu);
    EXPECT_EQ(level.pixels[(16 + 4) * 256 + 32 + 4] & 0xFFFFFF, 0xFFFF55u);
    // Column 1, row 1 of the sample level 1 is a wall (tile A).
    ASSERT_EQ(levels[7 + 2 * levels::value_index(1, 1, 1)], 1);
    EXPECT_EQ(level.pixels[5 * 256 + 4] & 0xFFFFFF, 0xFF5555u);
}

TEST_F(TileArt, a_picture_changed_with_gimp_in_batch_mode_imports_to_exactly_that_pixel) {
    if (!run_shell("command -v gimp")) {
        GTEST_SKIP() << "GIMP is not installed";
    }
    ASSERT_EQ(tool({"export-tiles", "Korel.e16", "-o", "sheet.png"}).status, 0);
    // Opened, made RGB, one pixel of tile B set to yellow, exported as PNG.
    const std::string script =
        "(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"sheet.png\" \"sheet.png\"))))"
        " (gimp-image-convert-rgb image)"
        " (let ((drawable (car (gimp-image-get-active-drawable image))))"
        "  (gimp-drawable-set-pixel drawable 40 7 3 #(255 255 85))"
        "  (file-png-save RUN-NONINTERACTIVE image drawable \"gimp.png\" \"gimp.png\""
        "   0 9 0 0 0 0 0))"
        " (gimp-quit 0))";
    ASSERT_TRUE(run_shell("cd " + levels_test::quoted(dir.string()) +
                          " && HOME=" + levels_test::quoted(dir.string()) + " gimp -i -d -f -b " +
                          levels_test::quoted(script)));
    const tool_run i = tool({"import-tiles", "gimp.png", "-o", "new.e16"});
    ASSERT_EQ(i.status, 0) << i.err;
    ASSERT_EQ(tool({"export-tiles", "new.e16", "-o", "again.png"}).status, 0);
    const levels::rgba_picture before = decoded(at("sheet.png"));
    const levels::rgba_picture after = decoded(at("again.png"));
    int32_t changed = 0;
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            changed += rgb_at(after, x, y) != rgb_at(before, x, y);
        }
    }
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(rgb_at(after, 40, 7), 0xFFFF55u);
}

TEST_F(TileArt,
       a_picture_the_mode_cannot_show_is_refused_naming_its_pixels_and_nothing_is_written) {
    ASSERT_EQ(tool({"export-tiles", "Korel.e16", "-o", "sheet.png"}).status, 0);
    ASSERT_EQ(tool({"export-tiles", "Korel.e16", "--scale", "2", "-o", "big.png"}).status, 0);
    ASSERT_TRUE(
        convert("sheet.png -fill '#123456' -draw 'point 20,5' -draw 'point 300,0' "
                "PNG24:odd.png"));
    ASSERT_TRUE(
        convert("sheet.png -alpha set -region 1x1+33+2 -channel A -evaluate set 50% "
                "+channel +region PNG32:half.png"));
    ASSERT_TRUE(convert("sheet.png -crop 128x64+0+0 +repage small.png"));
    ASSERT_EQ(tool({"export-tiles", "Korel.c04", "-o", "four.png"}).status, 0);
    write_bytes(at("text.png"), bytes{'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'});
    struct refusal {
        const char* picture;
        const char* output;
        const char* message;
    };
    for (const refusal& r : {
             refusal{"odd.png", "out.e16",
                     "korel-levels: odd.png: tile A (slot 1), x 4, y 5 (picture 20, 5): colour "
                     "#123456 is not one of mode 7's colours; the nearest is #555555 (colour 8)\n"
                     "korel-levels: nothing written: every pixel must be one of mode 7's 16 "
                     "colours, or its whole slot transparent\n"},
             refusal{"half.png", "out.e16",
                     "korel-levels: half.png: tile B (slot 2), x 1, y 2 (picture 33, 2): a "
                     "transparent pixel (alpha 128) in a slot that is not wholly transparent; "},
             refusal{"small.png", "out.e16",
                     "korel-levels: small.png: the picture is 128 x 64 pixels, not 256 x 64; "
                     "nothing written\n"},
             refusal{"big.png", "out.e16",
                     "korel-levels: big.png: the picture is 512 x 128 pixels, not 256 x 64 (a "
                     "sheet exported with --scale 2, which is for looking only: export it "
                     "without --scale); nothing written\n"},
             refusal{"sheet.png", "out.c04",
                     "korel-levels: sheet.png: this looks like a mode 7 sheet: its palette is "
                     "mode 7's 16 colours, and mode 1 has 4 (import it with --mode 7, or into a "
                     ".e16 file; --force-mode takes it as mode 1); nothing written\n"},
             refusal{"four.png", "out.e16",
                     "korel-levels: four.png: this looks like a mode 1 sheet: every colour in it "
                     "is one of mode 1's 4 (import it with --mode 1, or into a .c04 file; "
                     "--force-mode takes it as mode 7); nothing written\n"},
             refusal{"text.png", "out.e16",
                     "korel-levels: text.png: not a PNG file; nothing written\n"},
         }) {
        SCOPED_TRACE(r.picture);
        const bytes old = {1, 2, 3};
        write_bytes(at(r.output), old);
        const tool_run i = tool({"import-tiles", r.picture, "-o", r.output});
        EXPECT_EQ(i.status, 1);
        EXPECT_EQ(i.err.substr(0, std::string(r.message).size()), r.message) << i.err;
        EXPECT_EQ(read_bytes(at(r.output)), old);
    }
    // Taken anyway when asked: mode 1's colours are all mode 7's too.
    const tool_run forced = tool({"import-tiles", "four.png", "--force-mode", "-o", "four.e16"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.err, "korel-levels: wrote four.e16: 64 slots drawn\n");
}

// Export, erase every tile but two, change those, import over the tile file: only those two
// slots differ, and the import names them. --base picks another file to keep the slots from;
// without any base the transparent slots are refused, or made empty when asked.
TEST_F(TileArt, slots_left_transparent_keep_the_bytes_of_the_file_replaced_or_the_base) {
    ASSERT_EQ(tool({"export-tiles", "Korel.c04", "-o", "sheet.png"}).status, 0);
    ASSERT_TRUE(
        convert("sheet.png -crop 16x16+16+0 +repage -fill '#00AAAA' -draw 'point 0,0' "
                "a.png"));
    ASSERT_TRUE(
        convert("-size 256x64 xc:none a.png -geometry +16+0 -composite a.png -geometry "
                "+48+32 -composite PNG32:two.png"));
    const bytes base = read_bytes(at("Korel.c04"));
    const auto differing_slots = [&](const bytes& changed) {
        std::vector<int32_t> slots;
        for (int32_t k = 0; k < 64 && changed.size() == base.size(); ++k) {
            if (!std::equal(changed.begin() + 7 + 132 * k, changed.begin() + 7 + 132 * (k + 1),
                            base.begin() + 7 + 132 * k)) {
                slots.push_back(k);
            }
        }
        return slots;
    };
    const tool_run over = tool({"import-tiles", "two.png", "-o", "Korel.c04"});
    ASSERT_EQ(over.status, 0) << over.err;
    EXPECT_EQ(over.err, "korel-levels: wrote Korel.c04: 2 tiles changed: A, slot 35\n");
    const bytes changed = read_bytes(at("Korel.c04"));
    EXPECT_EQ(differing_slots(changed), (std::vector<int32_t>{1, 35}));
    // Slots 1 and 35 hold the same changed tile: tile A with its corner cyan.
    EXPECT_TRUE(std::equal(changed.begin() + 7 + 132, changed.begin() + 7 + 264,
                           changed.begin() + 7 + 132 * 35));
    const tool_run again = tool({"import-tiles", "two.png", "-o", "Korel.c04"});
    EXPECT_EQ(again.err, "korel-levels: wrote Korel.c04: no tile changed\n");

    // --base over a file of other tiles: the slots come from the base, the report from the file
    // replaced.
    levels_test::write_bytes(at("base.c04"), base);
    const tool_run based =
        tool({"import-tiles", "two.png", "--base", "base.c04", "--quiet", "-o", "Korel.c04"});
    ASSERT_EQ(based.status, 0) << based.err;
    EXPECT_EQ(based.err, "");
    EXPECT_EQ(read_bytes(at("Korel.c04")), changed);

    const tool_run refused = tool({"import-tiles", "two.png", "-o", "alone.c04"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind("korel-levels: two.png: 62 slots are wholly transparent (slot 0, "
                                "B, C, D, ",
                                0),
              0u)
        << refused.err;
    EXPECT_NE(refused.err.find(", slot 34, slot 36, "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(", slot 63) and there is no tile file to keep them "
                               "from (alone.c04 is no tile file yet and no --base is given); "
                               "nothing "
                               "written (give --base SPRITES, or --empty-slots to make them "
                               "empty)\n"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(at("alone.c04")));

    const tool_run emptied = tool({"import-tiles", "two.png", "--empty-slots", "-o", "alone.c04"});
    ASSERT_EQ(emptied.status, 0) << emptied.err;
    EXPECT_EQ(emptied.err, "korel-levels: wrote alone.c04: 2 slots drawn, 62 empty\n");
    const bytes alone = read_bytes(at("alone.c04"));
    EXPECT_TRUE(
        std::all_of(alone.begin() + 7, alone.begin() + 7 + 132, [](uint8_t b) { return b == 0; }));
    const tool_run c = tool({"check", "alone.c04"});
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.out.find("alone.c04: slot 3 does not fit mode 1: it holds no image (header 0 x "
                         "0); PUT refuses it: an image of no pixels\n"),
              std::string::npos);
}

}  // namespace
