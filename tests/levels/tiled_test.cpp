// export-tiled and import-tiled against the real Tiled tools: tmxrasterizer draws the exported
// maps as render does, maps re-saved and edited by Tiled itself come back as the same file or as
// exactly the edited cells, and faulty maps are refused without writing anything.
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <zlib.h>

#include "tests/levels/levels_support.h"

namespace {

using namespace levels_test;
namespace fs = std::filesystem;

// Formats that Tiled's script host adds to its command line: the map named by the target
// without its ".new" is read by Tiled's own reader, changed as a user would change it in the
// map's properties or with the stamp brush, and written by Tiled's own writer.
constexpr const char* tiled_extension = R"(
function resave(format) {
    return function(map, fileName) {
        var copy = tiled.mapFormat("tmx").read(fileName.replace(/\.new$/, ""));
        if (format !== null)
            copy.layerDataFormat = format;
        return tiled.mapFormat("tmx").write(copy, fileName);
    };
}
tiled.registerMapFormat("korel-base64", {name: "base64", extension: "new",
                                         write: resave(TileMap.Base64)});
tiled.registerMapFormat("korel-zlib", {name: "zlib", extension: "new",
                                       write: resave(TileMap.Base64Zlib)});
tiled.registerMapFormat("korel-gzip", {name: "gzip", extension: "new",
                                       write: resave(TileMap.Base64Gzip)});
// Four cells painted (one of them erased, one on the outer ring), one region of 4 x 2 cells filled with water (I);
// written as Tiled's XML or as its JSON.
function paint(format) {
    return function(map, fileName) {
        var copy = tiled.mapFormat("tmx").read(fileName.replace(/\.new$/, ""));
        var tiles = copy.tilesets[0];
        var edit = copy.layerAt(0).edit();
        edit.setTile(1, 1, tiles.tile(5));
        edit.setTile(4, 6, tiles.tile(0));
        edit.setTile(14, 10, null);
        edit.setTile(0, 5, tiles.tile(1));
        for (var x = 2; x < 6; ++x)
            for (var y = 3; y < 5; ++y)
                edit.setTile(x, y, tiles.tile(8));
        edit.apply();
        return tiled.mapFormat(format).write(copy, fileName);
    };
}
tiled.registerMapFormat("korel-paint", {name: "paint", extension: "new", write: paint("tmx")});
tiled.registerMapFormat("korel-paint-json", {name: "paint as JSON", extension: "new",
                                             write: paint("json")});
)";

// A Tiled program (tiled, tmxrasterizer) without a display, with a home of its own that holds
// the extension above.
int run_tiled(const fs::path& home, const std::string& arguments) {
    // Tiled's script host loads scripts from tiled/extensions under the configuration folder, and
    // the command below points XDG_CONFIG_HOME at this home's .config. The two paths must stay in
    // step, or the korel-* formats are unknown to Tiled.
    const fs::path extensions = home / ".config" / "tiled" / "extensions";
    // The script is written only when it is absent, so the first call in a home pays for it.
    // create_directories also makes `home` itself, which has to exist before the shell can open
    // tiled.log in it.
    if (!fs::exists(extensions / "korel.js")) {
        fs::create_directories(extensions);
        write_text(extensions / "korel.js", tiled_extension);
    }
    // `arguments` goes into the shell line as it stands, because it holds a program name and
    // options as well as paths; callers put their paths through quoted() themselves. Each run
    // overwrites tiled.log, so the log a failing check prints is that of the last run.
    const std::string command = "env QT_QPA_PLATFORM=offscreen HOME=" + quoted(home.string()) +
                                " XDG_CONFIG_HOME=" + quoted((home / ".config").string()) +
                                " XDG_RUNTIME_DIR=" + quoted(home.string()) + " " + arguments +
                                " >" + quoted((home / "tiled.log").string()) + " 2>&1 </dev/null";
    const int raw = std::system(command.c_str());
    // A program ended by a signal has no exit code and gives -1, as does a shell that could not be
    // started, so callers need only compare with 0.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Re-saves `map` with one of the formats above, in place or as `as`.
bool resave_with_tiled(const fs::path& home, const fs::path& map, const std::string& format,
                       const fs::path& as = {}) {
    // The ending has to be ".new": the script's formats are registered for that extension and
    // strip it to find the map to read. For level-05.tmx the target is level-05.tmx.new, and the
    // script reads level-05.tmx again. With the built-in "tmx" format the name is just a place to
    // write beside the source.
    const fs::path target = map.string() + ".new";
    // Both the exit code and the file are checked, so that an export which reports success without
    // writing anything also counts as failed. The rename below then has a file to move.
    if (run_tiled(home, "tiled --export-map " + format + " " + quoted(map.string()) + " " +
                            quoted(target.string())) != 0 ||
        !fs::exists(target)) {
        return false;
    }
    // The map is replaced only once Tiled has written the whole new one. When `as` is given, the
    // source map stays where it is, and the caller must remove it if one level may not have two
    // maps.
    fs::rename(target, as.empty() ? map : as);
    return true;
}

// A PNG as 0xAARRGGBB; tmxrasterizer leaves empty cells transparent.
png_picture read_png_with_alpha(const fs::path& path) {
    // On either failure below this picture is returned with no pixels; no error is raised here,
    // and the caller has to look at the size.
    png_picture picture;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return picture;
    }
    // The format must be set between the two read calls: PNG_IMAGE_SIZE works out the buffer from
    // it, and finish_read converts to it. With this one each pixel is four bytes, in the order
    // alpha, red, green, blue.
    image.format = PNG_FORMAT_ARGB;
    std::vector<uint8_t> argb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, argb.data(), 0, nullptr)) {
        return picture;
    }
    picture.width = static_cast<int32_t>(image.width);
    picture.height = static_cast<int32_t>(image.height);
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    // Putting the bytes together with shifts gives the same number on any byte order: FF 10 20 30
    // becomes 0xFF102030.
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = uint32_t(argb[4 * i]) << 24 | uint32_t(argb[4 * i + 1]) << 16 |
                            uint32_t(argb[4 * i + 2]) << 8 | argb[4 * i + 3];
    }
    return picture;
}

// Plain base64 with padding and without line breaks, used to put a compressed layer into a map.
// Empty data gives an empty string.
std::string base64(const std::vector<uint8_t>& data) {
    constexpr const char* digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        // Three bytes make 24 bits; bytes past the end count as zero. The single byte FF gives n =
        // 0xFF0000, whose digits are 63 and 48, that is "/w", and the two missing bytes become
        // "==".
        const uint32_t n = uint32_t(data[i]) << 16 |
                           (i + 1 < data.size() ? uint32_t(data[i + 1]) << 8 : 0) |
                           (i + 2 < data.size() ? data[i + 2] : 0);
        // No mask is needed here, since n is below 2^24 and n >> 18 is therefore at most 63.
        out += digits[n >> 18];
        out += digits[(n >> 12) & 63];
        out += i + 1 < data.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? digits[n & 63] : '=';
    }
    return out;
}

// Replaces the first `from` in the file at `path` with `to`.
void replace_in(const fs::path& path, const std::string& from, const std::string& to) {
    // The file is read and written as a whole, so it must be a text small enough to hold in
    // memory.
    std::string text = read_text(path);
    const size_t at = text.find(from);
    // A text that is not found fails the test; otherwise a fault that was never planted would go
    // on as an intact map. The ASSERT leaves only this function, with the file unchanged, and the
    // caller carries on.
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    write_text(path, text.replace(at, from.size(), to));
}

// Replaces the layer data of a map.
void replace_layer(const fs::path& path, const std::string& data_element) {
    std::string text = read_text(path);
    // The span runs from the start of the opening tag to the end of the closing one, whose 7
    // characters are added below. The new element therefore brings its own tags and attributes,
    // such as another encoding. Only the first layer of a map is reached.
    const size_t from = text.find("<data"), to = text.find("</data>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    write_text(path, text.replace(from, to + 7 - from, data_element));
}

// The tests named after this class run the export and import alone and need no Tiled program.
// Those that do go by the alias TiledPrograms: GoogleTest takes the suite name from the word in
// TEST_F, so one class gives two suites that can be chosen apart.
class TiledBridge : public SampleFiles {
   protected:
    // The sample levels with values the editor keeps but never shows, two cells it cannot draw
    // (level 3, column 5, row 7 and level 60, column 16, row 12) and two that show images beyond
    // the keys (40 and 17).
    void write_awkward_levels(const std::string& name) {
        bytes lev = read_bytes(at("Korel.lev"));
        // set_value takes level, column, row and value. Level 0, column 0 and row 0 are the places
        // the editor never shows; the four values here lie in them, from the smallest 16-bit
        // number to one far above any tile, so a lost or clipped value shows up in a comparison of
        // files.
        set_value(lev, 0, 0, 0, -32768);
        set_value(lev, 0, 7, 9, 12);
        set_value(lev, 4, 0, 3, 999);
        set_value(lev, 4, 5, 0, -2);
        // 99 and -1 lie outside 0..63, the range that can be drawn. An export of this file
        // therefore needs --keep-undrawable.
        set_value(lev, 3, 5, 7, 99);
        set_value(lev, 60, 16, 12, -1);
        // 40 and 17 can be drawn but lie beyond A..P, the values 1..16, so the exported tileset
        // has to grow by a tile for each.
        set_value(lev, 2, 3, 3, 40);
        set_value(lev, 59, 8, 8, 17);
        write_bytes(at(name), lev);
    }
    // The home lies inside the test's folder, so run_tiled installs the script once and finds it
    // again on its later calls in the same test.
    fs::path home() const { return dir / "home"; }
};
// The tests that run Tiled's own programs (CTest label `tiled`).
using TiledPrograms = TiledBridge;

// For each sheet the sample levels are exported and all 60 maps drawn twice, once by Tiled's tool
// and once by `render`, and compared pixel by pixel. A fault in the tileset picture, in the tile
// numbers or in the map's size shows up as a count above 0.
TEST_F(TiledPrograms, tmxrasterizer_draws_every_exported_level_as_render_does_in_both_modes) {
    write_awkward_levels("awkward.lev");
    // Tiled's picture of level `level` against render's, both at `scale`: the number of pixels
    // that differ, or -1 when a picture is missing.
    const auto unlike = [&](const std::string& levels, const char* sheet, int32_t level,
                            int32_t scale, const std::string& options) {
        char map[32] = {};
        std::snprintf(map, sizeof map, "project/level-%02d.tmx", level);
        // The exit code is only expected, not asserted, because ASSERT cannot be used in a lambda
        // that returns a value. A failed run goes on to the comparison.
        EXPECT_EQ(run_tiled(home(), "tmxrasterizer --scale " + std::to_string(scale) + " " +
                                        options + " " + quoted(at(map).string()) + " " +
                                        quoted(at("tiled.png").string())),
                  0)
            << read_text(home() / "tiled.log");
        EXPECT_EQ(tool({"render", levels, sheet, "--level", std::to_string(level), "--scale",
                        std::to_string(scale), "-o", "render.png"})
                      .status,
                  0);
        const png_picture tiled = read_png_with_alpha(at("tiled.png"));
        const png_picture render = read_png(at("render.png"));
        // A level is 16 x 12 cells of 16 pixels, so 256 x 192 at scale 1 and 512 x 384 at scale 2.
        // The pixel counts have to agree before the loop below indexes both pictures with one
        // number.
        if (tiled.width != 256 * scale || tiled.height != 192 * scale ||
            render.pixels.size() != tiled.pixels.size()) {
            return -1;
        }
        int32_t count = 0;
        for (size_t i = 0; i < render.pixels.size(); ++i) {
            // An empty cell is transparent, over the map's black background.
            const uint32_t p = tiled.pixels[i];
            const uint32_t seen = (p >> 24) == 0 ? 0xFF000000u : p;
            // A pixel that is half transparent counts as different whatever its colour, since
            // neither a tile nor an empty cell should give one. A fully transparent one has been
            // turned into opaque black above and is compared as that.
            count += (p >> 24) != 0 && (p >> 24) != 0xFF ? 1 : seen != render.pixels[i];
        }
        return count;
    };
    for (const char* sheet : {"Korel.c04", "Korel.e16"}) {
        SCOPED_TRACE(sheet);
        // The second sheet is exported over the project the first one left, hence --force. The
        // maps in it are as exported, so no --replace-edited-maps is needed.
        tool_run r = tool({"export-tiled", "Korel.lev", sheet, "-o", "project", "--force"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Level 0 has no map of its own; the maps are numbered 1 to 60.
        for (int32_t level = 1; level <= 60; ++level) {
            SCOPED_TRACE(level);
            EXPECT_EQ(unlike("Korel.lev", sheet, level, 1, ""), 0);
        }
        // The picture of the walk-through: at twice the size only without smoothing.
        EXPECT_EQ(unlike("Korel.lev", sheet, 7, 2, "--no-smoothing"), 0);
        // The counter-check: with smoothing left on, the enlarged picture must differ. If it did
        // not, the 0 above would say nothing about the option.
        EXPECT_GT(unlike("Korel.lev", sheet, 7, 2, ""), 0);

        // Levels that show images beyond the keys, drawn from the tiles after P.
        r = tool({"export-tiled", "awkward.lev", sheet, "--keep-undrawable", "-o", "project",
                  "--force"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Level 2 holds the 40 and level 59 the 17 that write_awkward_levels sets, the two values
        // drawn from tiles added after the keys.
        EXPECT_EQ(unlike("awkward.lev", sheet, 2, 1, ""), 0);
        EXPECT_EQ(unlike("awkward.lev", sheet, 59, 1, ""), 0);
    }
}

// Every awkward value has to survive the round trip through Tiled, those kept in map properties as
// well as those in the layer, whichever way the layer data is written.
TEST_F(TiledPrograms, maps_resaved_by_tiled_in_every_layer_format_import_to_the_same_file) {
    write_awkward_levels("awkward.lev");
    tool_run r =
        tool({"export-tiled", "awkward.lev", "Korel.e16", "--keep-undrawable", "--output=project"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A successful export prints nothing on either stream.
    EXPECT_EQ(r.out + r.err, "");

    // Unchanged, and re-saved by Tiled: CSV as exported, base64 plain, zlib and gzip in turn.
    r = tool({"import-tiled", "project", "-o", "plain.lev"});
    // The untouched project is imported first, so that a fault in export or import is told apart
    // from one that Tiled's re-saving brings in.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(at("plain.lev")), read_bytes(at("awkward.lev")));
    // Each format is paired with text that must appear in the file it writes, as proof that Tiled
    // really changed the encoding. The plain base64 entry includes the closing bracket, so a
    // compression attribute after the encoding would not match.
    const std::array<std::pair<const char*, const char*>, 4> formats = {{
        {"tmx", "encoding=\"csv\""},
        {"korel-base64", "encoding=\"base64\">"},
        {"korel-zlib", "compression=\"zlib\""},
        {"korel-gzip", "compression=\"gzip\""},
    }};
    for (int32_t level = 1; level <= 60; ++level) {
        char map[32] = {};
        std::snprintf(map, sizeof map, "project/level-%02d.tmx", level);
        // The remainder deals the formats out evenly, 15 maps each: level 1 is base64, 2 zlib, 3
        // gzip, 4 CSV and so on up to level 60, which is CSV. One project thus mixes all four.
        const auto& [format, written] = formats[static_cast<size_t>(level % 4)];
        // An ASSERT, because a map Tiled failed to save would stay as exported and still import
        // correctly.
        ASSERT_TRUE(resave_with_tiled(home(), at(map), format))
            << map << ": " << read_text(home() / "tiled.log");
        ASSERT_NE(read_text(at(map)).find(written), std::string::npos) << map;
    }
    r = tool({"import-tiled", "project", "-o", "resaved.lev"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The comparison is of whole files, so it also covers level 0, column 0 and row 0, which no
    // map shows as cells.
    EXPECT_EQ(read_bytes(at("resaved.lev")), read_bytes(at("awkward.lev")));

    // Standard output, when it is not a terminal, takes the same bytes.
    r = tool({"import-tiled", "project", "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const bytes original = read_bytes(at("awkward.lev"));
    // The string is built from the byte range, since the level data may contain zero bytes that
    // would end a C string early.
    EXPECT_EQ(r.out, std::string(original.begin(), original.end()));

    // Maps Tiled saved again without a change hold no work: an export of other levels replaces
    // them without a word.
    r = tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "project", "--force"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// The expected diff is worked out here from the file's own old values and the list of painted
// cells, then compared with what import and `diff` report. The list has to match the paint
// function of the Tiled script above: a change to one needs the same change in the other.
TEST_F(TiledPrograms, a_map_painted_in_tiled_imports_to_exactly_the_painted_cells_in_xml_or_json) {
    write_awkward_levels("awkward.lev");
    // The cells the script paints, in the order diff lists them; the kept value 99 at column 5,
    // row 7 is painted over with A.
    const levels::level_array before =
        levels::levels_from_data(read_bytes(at("awkward.lev")).data() + 7);
    // Tiled counts cells and tiles from 0, the level file columns, rows and values from 1.
    // setTile(1, 1, tile(5)) is therefore column 2, row 2, value 6; the null tile is value 0; and
    // x 0, y 5 with tile 1 is column 1, row 6, value 2, which is B.
    std::vector<std::pair<std::pair<int32_t, int32_t>, int32_t>> painted = {
        {{2, 2}, 6}, {{5, 7}, 1}, {{15, 11}, 0}, {{1, 6}, 2}};
    // The script's x 2..5 and y 3..4 are columns 3..6 and rows 4..5 here, and its tile 8 is value
    // 9. With the four single cells that makes 12 painted cells.
    for (int32_t column = 3; column <= 6; ++column) {
        for (int32_t row = 4; row <= 5; ++row) {
            painted.push_back({{column, row}, 9});
        }
    }
    // Row first, then column, the order in which `diff` prints: column 1 of row 6 comes before
    // column 5 of row 7.
    std::sort(painted.begin(), painted.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first.second, a.first.first) < std::pair(b.first.second, b.first.first);
    });
    std::string expected;
    int32_t changed = 0;
    for (const auto& [place, value] : painted) {
        const int16_t old = before[levels::value_index(3, place.first, place.second)];
        // A cell that already held the painted value is no change and is not listed, so `changed`
        // may be less than the number of painted cells.
        if (old != value) {
            ++changed;
            expected += "level 3, column " + std::to_string(place.first) + ", row " +
                        std::to_string(place.second) + ": " + levels::cell_spelling(old) + " -> " +
                        levels::cell_spelling(value) + "\n";
        }
    }
    // Makes sure the list really holds the case of an undrawable value painted over, whose old
    // value the export keeps in a property and not in the layer.
    ASSERT_NE(expected.find("[99] -> A"), std::string::npos);
    // The note gives both ways of counting, column 1, row 6 and x 0, y 5, so that the cell can be
    // found in the editor and in Tiled.
    const std::string ring = "level 3, column 1, row 6 (Tiled x 0, y 5): " +
                             levels::cell_spelling(before[levels::value_index(3, 1, 6)]) +
                             " -> B (the outer ring, which the editor shows but does not edit)";

    for (const char* format : {"korel-paint", "korel-paint-json"}) {
        SCOPED_TRACE(format);
        // Each format starts from a fresh export; the map painted in the first pass would
        // otherwise still be there.
        fs::remove_all(at("project"));
        ASSERT_EQ(
            tool({"export-tiled", "awkward.lev", "Korel.c04", "--keep-undrawable", "-o", "project"})
                .status,
            0);
        // Saved as JSON, the map becomes level-03.tmj and the XML one goes.
        const bool json = std::string(format) == "korel-paint-json";
        const fs::path map = at(json ? "project/level-03.tmj" : "project/level-03.tmx");
        // The source is the .tmx in both cases. Only the name of the result differs, so in the
        // JSON case the XML map is still present afterwards.
        ASSERT_TRUE(resave_with_tiled(home(), at("project/level-03.tmx"), format, map))
            << read_text(home() / "tiled.log");
        if (json) {
            // Shows that Tiled wrote JSON and not XML under the .tmj name; the import goes by the
            // text, so a wrong format would otherwise pass unnoticed.
            ASSERT_EQ(read_text(map).substr(0, 1), "{");
            // The import refuses a level that has two maps, so the XML one must go.
            fs::remove(at("project/level-03.tmx"));
        }
        // Only the XML map lies under a name that the export itself would write, level-03.tmx.
        if (!json) {
            // The painted map is work not yet imported: a new export over it refuses.
            const tool_run refused = tool({"export-tiled", "awkward.lev", "Korel.c04",
                                           "--keep-undrawable", "-o", "project", "--force"});
            // --force alone does not get past painted maps. The message counts the cells against
            // the level file being exported, hence the same `changed`.
            EXPECT_EQ(refused.status, 1);
            EXPECT_NE(refused.err.find("korel-levels: project/level-03.tmx: " +
                                       std::to_string(changed) + " cells differ from awkward.lev"),
                      std::string::npos)
                << refused.err;
        }
        // The import counts its changes against the file it replaces, so that file has to hold the
        // old levels first. The second format finds the painted file of the first and must
        // overwrite it.
        fs::copy_file(at("awkward.lev"), at("painted.lev"), fs::copy_options::overwrite_existing);
        tool_run r = tool({"import-tiled", "project", "-o", "painted.lev"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The whole of the error output is compared: one note for the ring cell and one summary.
        // Any further line would fail the test.
        EXPECT_EQ(r.err,
                  "korel-levels: note: " + map.filename().string().insert(0, "project/") + ": " +
                      ring + "\nkorel-levels: wrote painted.lev: " + std::to_string(changed) +
                      " cells changed in 1 level: level 3 (" + std::to_string(changed) + ")\n");
        const tool_run d = tool({"diff", "awkward.lev", "painted.lev"});
        // `diff` exits with 1 when the files differ, which is the right result here.
        EXPECT_EQ(d.status, 1);
        EXPECT_EQ(d.out, expected);

        // Again onto the same file: nothing changes, and --quiet says nothing at all.
        r = tool({"import-tiled", "project", "-o", "painted.lev"});
        // rfind with position 0 can match only at the start, so this tests for a prefix. The rest
        // of the line tells when the maps were saved and changes from run to run.
        EXPECT_EQ(r.err.rfind("korel-levels: wrote painted.lev: no cell changed\n"
                              "korel-levels: read the 60 maps in project: ",
                              0),
                  0u)
            << r.err;
        r = tool({"import-tiled", "project", "-o", "painted.lev", "--quiet"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
}

// Each entry of the table damages its own copy of one good project. The import must then fail with
// the message given there, and leave the output file as it was.
TEST_F(TiledBridge, faulty_maps_are_refused_with_file_and_fault_and_nothing_is_written) {
    ASSERT_EQ(tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "good"}).status, 0);
    // 64 MiB of zeros shrink to about 65 KB, as zlib packs by at most about 1000 to 1. An honest
    // layer unpacks to 192 cells of 4 bytes, 768 bytes, so a reader that unpacks first and
    // measures later would take in all 64 MiB.
    std::vector<uint8_t> zeros(64 << 20, 0), packed(compressBound(zeros.size()));
    // compress2 takes the size of the buffer in this variable and leaves the size it used, to
    // which the buffer is then cut.
    uLongf packed_size = packed.size();
    ASSERT_EQ(compress2(packed.data(), &packed_size, zeros.data(), zeros.size(), 9), Z_OK);
    packed.resize(packed_size);
    const std::string bomb = base64(packed);

    // One damaged project: `name` appears in the trace when the case fails, `make` does the damage
    // in the folder it is given, and `report` is the message that must follow the program's name.
    // A report that breaks off in an open bracket leaves the parser's own wording free.
    struct fault {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string report;
    };
    const fault faults[] = {
        {"a map of the wrong size",
         [](const fs::path& p) {
             // "tilewidth" is part of the search text because the layer element carries the same
             // width and height; with it only the map element matches. The layer keeps its 16
             // columns.
             replace_in(p / "level-05.tmx", "width=\"16\" height=\"12\" tilewidth",
                        "width=\"17\" height=\"12\" tilewidth");
         },
         "p/level-05.tmx: is 17 x 12 cells of 16 x 16 pixels; a level is 16 x 12 cells of 16 x "
         "16 pixels\n"},
        {"an extra layer",
         [](const fs::path& p) {
             // An object layer holds no tiles but counts as a layer all the same, so the map has
             // two.
             replace_in(p / "level-06.tmx", "</map>", "<objectgroup id=\"2\" name=\"x\"/></map>");
         },
         "p/level-06.tmx: has 2 layers; a level map has exactly one tile layer (merge or delete "
         "the others)\n"},
        {"an unknown tile and a flipped one",
         [](const fs::path& p) {
             // Two faults in one map, and both must be reported. 2147483649 is 2^31 + 1: Tiled
             // keeps flips in the top bits of a tile number, so this is tile 1 with a flip bit
             // set. 65 has no such bit and is simply a number the tileset does not have.
             replace_in(p / "level-01.tmx", "\n1,1,1,", "\n65,2147483649,1,");
         },
         "p/level-01.tmx: level 1, column 1, row 1 (Tiled x 0, y 0): tile 65 is not a KOREL "
         "tile (it has no key)\n"
         "korel-levels: p/level-01.tmx: level 1, column 2, row 1 (Tiled x 1, y 0): the tile is "
         "flipped or rotated; the editor draws tiles only as they are\n"},
        {"a truncated map",
         [](const fs::path& p) {
             // Half of the text still starts as a proper map, so the fault is met only while
             // parsing.
             const std::string text = read_text(p / "level-07.tmx");
             write_text(p / "level-07.tmx", text.substr(0, text.size() / 2));
         },
         "p/level-07.tmx: not a complete XML file ("},
        {"a zip bomb in a layer",
         [&](const fs::path& p) {
             // The size limit must take hold while unpacking; the report names the 768 bytes
             // allowed, not the size the data would have reached.
             replace_layer(p / "level-08.tmx",
                           "<data encoding=\"base64\" compression=\"zlib\">" + bomb + "</data>");
         },
         "p/level-08.tmx: the compressed layer unpacks to more than the 768 bytes of 192 "
         "cells\n"},
        {"a layer one cell short",
         [](const fs::path& p) { replace_in(p / "level-09.tmx", ",1\n</data>", "\n</data>"); },
         "p/level-09.tmx: the layer holds 191 cells, not 192\n"},
        {"a zstd layer",
         [](const fs::path& p) {
             replace_layer(p / "level-10.tmx",
                           "<data encoding=\"base64\" compression=\"zstd\">AAAA</data>");
         },
         "p/level-10.tmx: the layer's compression \"zstd\" is not supported"},
        {"a hidden value inside the grid",
         [](const fs::path& p) {
             // The "hidden" property may only speak of column 0 or row 0. Column 3, row 4 is also
             // a cell of the layer, and the map would give that one place two values.
             replace_in(p / "level-11.tmx", "<properties>",
                        "<properties><property name=\"hidden\" value=\"column 3 row 4: 5\"/>");
         },
         "p/level-11.tmx: property \"hidden\", line 1: column 3 row 4 is not outside the grid "
         "(column 0 or row 0)\n"},
        {"a tile the tileset marks as not drawable",
         [](const fs::path& p) {
             // The fault is planted in the tileset but shows in the first map that uses the tile:
             // level 1 begins with A, so the report names its first cell.
             replace_in(p / "korel-tiles.tsx", "<property name=\"key\" value=\"A\"",
                        "<property name=\"drawable\" type=\"bool\" value=\"false\"/>"
                        "<property name=\"key\" value=\"A\"");
         },
         "p/level-01.tmx: level 1, column 1, row 1 (Tiled x 0, y 0): tile A has no image the "
         "editor can draw\n"},
        {"a map that is a FIFO",
         [](const fs::path& p) {
             // Opening a FIFO to read waits until someone opens it to write, so an import that did
             // not look at the file type first would hang here and not fail.
             fs::remove(p / "level-12.tmx");
             ASSERT_EQ(mkfifo((p / "level-12.tmx").c_str(), 0600), 0);
         },
         "p/level-12.tmx: cannot open: it is a FIFO, not a regular file\n"},
        {"a missing map", [](const fs::path& p) { fs::remove(p / "level-60.tmx"); },
         "p/level-60.tmx: cannot open: No such file or directory\n"},
        {"a missing tileset", [](const fs::path& p) { fs::remove(p / "korel-tiles.tsx"); },
         "p/level-01.tmx: tileset korel-tiles.tsx: cannot open: No such file or directory; save "
         "the map from the project's folder, or copy korel-tiles.tsx beside it (and 59 more maps "
         "name it)\nkorel-levels: p/korel-tiles.tsx: cannot open: No such file or directory (it "
         "keeps level 0)\n"},
        {"a tile layer inside a group",
         [](const fs::path& p) {
             // The layer itself stays intact and is only moved one step down, which makes the
             // group the map's one layer at the top.
             replace_in(p / "level-13.tmx", "<layer ", "<group id=\"5\" name=\"walls\"><layer ");
             replace_in(p / "level-13.tmx", "</layer>", "</layer></group>");
         },
         "p/level-13.tmx: keeps its tile layer \"Level 13\" inside the group layer \"walls\"; a "
         "level map has its one tile layer at the top (move the layer out of the group and delete "
         "the group)\n"},
        {"tile numbers starting at 0",
         [](const fs::path& p) {
             // In a layer the number 0 stands for an empty cell, so a tileset that began at 0
             // would give its first tile the same number.
             replace_in(p / "level-14.tmx", "firstgid=\"1\"", "firstgid=\"0\"");
         },
         "p/level-14.tmx: tileset korel-tiles.tsx: has the first tile number (firstgid) \"0\"; "
         "tile numbers start at 1\n"},
        {"a tileset outside the project",
         [&](const fs::path& p) {
             // Three ways to lead out of the project: a relative path, an absolute one, and a link
             // that lies inside the folder under an innocent name. All three are reported in one
             // run, each under its own map.
             fs::copy_file(p / "korel-tiles.tsx", at("elsewhere.tsx"),
                           fs::copy_options::overwrite_existing);
             replace_in(p / "level-15.tmx", "source=\"korel-tiles.tsx\"",
                        "source=\"../elsewhere.tsx\"");
             replace_in(p / "level-16.tmx", "source=\"korel-tiles.tsx\"",
                        "source=\"" + at("elsewhere.tsx").string() + "\"");
             // The link's own path lies inside the project, so only following it to its end shows
             // where the tileset is. The reports give that resolved path, which is why the
             // expected text uses canonical().
             fs::create_symlink(at("elsewhere.tsx"), p / "linked.tsx");
             replace_in(p / "level-17.tmx", "source=\"korel-tiles.tsx\"", "source=\"linked.tsx\"");
         },
         "p/level-15.tmx: tileset ../elsewhere.tsx: lies outside the project's folder (at " +
             fs::canonical(at("")).string() +
             "/elsewhere.tsx); save the map from the project's folder, or copy korel-tiles.tsx "
             "beside "
             "it\n"
             "korel-levels: p/level-16.tmx: tileset " +
             at("elsewhere.tsx").string() + ": lies outside the project's folder (at " +
             fs::canonical(at("")).string() +
             "/elsewhere.tsx); save the map from the project's folder, or copy korel-tiles.tsx "
             "beside "
             "it\n"
             "korel-levels: p/level-17.tmx: tileset linked.tsx: lies outside the project's "
             "folder (at " +
             fs::canonical(at("")).string() +
             "/elsewhere.tsx); save the map from the project's folder, or copy korel-tiles.tsx "
             "beside "
             "it\n"},
        {"a map naming its tileset a thousand times",
         [](const fs::path& p) {
             // The 1000 entries added come before the layer, beside the one already there, which
             // makes the 1001 of the report. Their first numbers are 1, 65, 129 and so on, 64
             // apart, and all name the same file, so each would load if the number were not
             // limited.
             std::string many;
             for (int32_t i = 0; i < 1000; ++i) {
                 many += "<tileset firstgid=\"" + std::to_string(1 + 64 * i) +
                         "\" source=\"korel-tiles.tsx\"/>";
             }
             replace_in(p / "level-18.tmx", "<layer ", many + "<layer ");
         },
         "p/level-18.tmx: names 1001 tilesets; a level map uses korel-tiles.tsx (at most 16 "
         "tilesets are read)\n"},
        {"a map that is no level's",
         [](const fs::path& p) { fs::copy_file(p / "level-19.tmx", p / "level-19 copy.tmx"); },
         "p/level-19 copy.tmx: a map that is no level's; import-tiled reads level-01 ... "
         "level-60 (.tmx or .tmj) only (save it as level-NN in this folder to import it, or move "
         "it away)\n"},
        {"two maps for one level",
         [](const fs::path& p) { fs::copy_file(p / "level-20.tmx", p / "level-20.tmj"); },
         "level 20 has 2 maps, p/level-20.tmj and p/level-20.tmx; remove all but one, or give "
         "--prefer-newer to take the one saved last\n"},
        {"a JSON map in UTF-16",
         [](const fs::path& p) {
             // The XML map goes first; otherwise the two-maps fault would be reported for this
             // level.
             fs::remove(p / "level-22.tmx");
             // FF FE is the byte-order mark of little-endian UTF-16. Each ASCII character then
             // becomes itself followed by a zero byte.
             std::string utf16 = "\xFF\xFE";
             for (const char c : std::string("{\"type\": \"map\"}")) {
                 // The braces append both characters; a string literal "\0" would append nothing.
                 utf16 += {c, '\0'};
             }
             write_text(p / "level-22.tmj", utf16);
         },
         "p/level-22.tmj: is JSON in UTF-16; Tiled reads JSON only in UTF-8 (save it again from "
         "Tiled)\n"},
        {"a JSON map with an array at the top",
         [](const fs::path& p) {
             fs::remove(p / "level-23.tmx");
             // The UTF-8 byte-order mark is accepted and skipped, so the report must be about the
             // array behind it and not about the mark.
             write_text(p / "level-23.tmj", "\xEF\xBB\xBF[{\"type\": \"map\"}]");
         },
         "p/level-23.tmj: is JSON with an array at the top; Tiled's maps and tilesets are one "
         "JSON object\n"},
        {"a JSON map that is damaged",
         [](const fs::path& p) {
             fs::remove(p / "level-21.tmx");
             // The text ends after a comma, with the object still open. Only the start of the
             // report is compared, as the bracket holds the parser's detail.
             write_text(p / "level-21.tmj", "{\"type\": \"map\", \"width\": 16,");
         },
         "p/level-21.tmj: not a complete JSON file ("},
    };
    // A few bytes that make no level file stand in the output before each run. If they are
    // unchanged afterwards, the import neither emptied nor replaced it.
    const bytes kept = {0xFD, 1, 2, 3};
    for (const fault& f : faults) {
        SCOPED_TRACE(f.name);
        // Every case gets a new copy, so the damage of one cannot reach the next.
        fs::remove_all(at("p"));
        fs::copy(at("good"), at("p"));
        f.make(at("p"));
        write_bytes(at("out.lev"), kept);
        const tool_run r = tool({"import-tiled", "p", "-o", "out.lev"});
        EXPECT_EQ(r.status, 1);
        // A search, not a full comparison, because a fault may cause further lines beside the one
        // expected.
        EXPECT_NE(r.err.find("korel-levels: " + f.report), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("korel-levels: nothing written\n"), std::string::npos);
        EXPECT_EQ(read_bytes(at("out.lev")), kept);
    }
}

// Each refusal is checked together with what it must leave alone: no folder made, no map replaced.
// In between, a forced export is imported again to show that it is complete.
TEST_F(TiledBridge, export_refuses_cells_it_cannot_draw_and_files_it_would_replace) {
    write_awkward_levels("awkward.lev");
    tool_run r = tool({"export-tiled", "awkward.lev", "Korel.e16", "-o", "project"});
    EXPECT_EQ(r.status, 1);
    // Both cells are reported in one run, not just the first, with the option that lets the export
    // go ahead.
    EXPECT_EQ(r.err,
              "korel-levels: awkward.lev: level 3, column 5, row 7 (Tiled x 4, y 6): value 99 "
              "cannot be drawn (0..63)\n"
              "korel-levels: awkward.lev: level 60, column 16, row 12 (Tiled x 15, y 11): value -1 "
              "cannot be drawn (0..63)\n"
              "korel-levels: nothing written: the editor cannot draw these cells (give "
              "--keep-undrawable to keep their values in a map property)\n");
    // The cells are checked before the folder is made, so a refused export leaves no empty
    // project.
    EXPECT_FALSE(fs::exists(at("project")));

    r = tool({"export-tiled", "awkward.lev", "Korel.e16", "--keep-undrawable", "-o", "project"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string level_3 = read_text(at("project/level-03.tmx"));
    EXPECT_NE(level_3.find("<property name=\"undrawable\" value=\"column 5 row 7: 99\""),
              std::string::npos);
    // Even a project nobody has touched is not replaced without --force. The 64 files are the 60
    // maps, the tileset, its picture, the project file and the session file.
    r = tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "project"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "korel-levels: project already holds korel.tiled-project and 63 more of the "
              "project's files; nothing written (give --force to replace them)\n");
    // The property with the kept 99 comes from the first export, so the refused one has not
    // written this map.
    EXPECT_NE(read_text(at("project/level-03.tmx")).find("column 5 row 7: 99"), std::string::npos);
    EXPECT_EQ(tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "project", "--force"}).status,
              0);
    EXPECT_EQ(tool({"import-tiled", "project", "-o", "back.lev"}).status, 0);
    // back.lev did not exist before, so every byte of it has to come from the project, level 0 and
    // the hidden cells included.
    EXPECT_EQ(read_bytes(at("back.lev")), read_bytes(at("Korel.lev")));

    bytes short_file = read_bytes(at("Korel.lev"));
    // Cut to 1000 bytes, the file has its beginning but not all its levels; it must be refused as
    // a whole and not exported in part.
    short_file.resize(1000);
    write_bytes(at("short.lev"), short_file);
    r = tool({"export-tiled", "short.lev", "Korel.e16", "-o", "other"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("short.lev: not a whole level file"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("other")));
}

// Tiles past the keys are numbered by their place in the row and not by value, so the layer
// numbers depend on which values the levels use. What ties a tile to its value is its "key"
// property, which the second half of the test relies on.
TEST_F(TiledBridge, the_tileset_holds_the_keys_and_the_values_the_levels_use_in_one_row) {
    write_awkward_levels("awkward.lev");
    ASSERT_EQ(
        tool({"export-tiled", "awkward.lev", "Korel.e16", "--keep-undrawable", "-o", "project"})
            .status,
        0);
    // A..P, then 17 and 40; 99 and -1 are kept in map properties, not tiles.
    const std::string tileset = read_text(at("project/korel-tiles.tsx"));
    // 16 keys and two further values make 18 tiles in a single row, 18 x 16 = 288 pixels wide.
    EXPECT_NE(tileset.find("tilecount=\"18\" columns=\"18\""), std::string::npos);
    EXPECT_NE(tileset.find("<image source=\"korel-tiles.png\" width=\"288\" height=\"16\""),
              std::string::npos);
    EXPECT_NE(tileset.find("<tile id=\"0\" type=\"A brick wall\">"), std::string::npos);
    EXPECT_NE(tileset.find("<tile id=\"12\" type=\"M floor\">"), std::string::npos);
    EXPECT_NE(tileset.find("<tile id=\"15\" type=\"P spikes\">"), std::string::npos);
    // Tile 16 is value 17, and tile 17 is value 40. For A..P the tile is the value less one, but
    // after them that rule no longer holds.
    EXPECT_NE(tileset.find("<tile id=\"17\" type=\"40\">\n  <properties>\n   <property "
                           "name=\"key\" value=\"40\""),
              std::string::npos);
    EXPECT_EQ(tileset.find("<tile id=\"18\""), std::string::npos);
    const png_picture sheet = read_png(at("project/korel-tiles.png"));
    EXPECT_EQ(sheet.width, 288);
    EXPECT_EQ(sheet.height, 16);
    // A layer number is the tile's id plus the tileset's first number, 1: value 40 is tile 17 and
    // is written as 18.
    EXPECT_NE(read_text(at("project/level-02.tmx")).find(",18,"), std::string::npos);

    // The session opens every map at its own size.
    const std::string session = read_text(at("project/korel.tiled-session"));
    EXPECT_NE(session.find("\"level-60.tmx\": {\n            \"scale\": 1,"), std::string::npos)
        << session;

    // A project exported before, with a tile for every value 1..63 and a black one for the
    // empty cell, still imports: the keys say what each tile is.
    std::string old =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tileset version=\"1.8\" "
        "name=\"KOREL tiles\" tilewidth=\"16\" tileheight=\"16\" "
        "tilecount=\"64\" columns=\"16\">";
    // The properties are taken over from the new tileset because level 0 is kept in them; without
    // them the import could not give back the same file. 13 is the length of "</properties>".
    old += tileset.substr(tileset.find("<properties>"),
                          tileset.find("</properties>") + 13 - tileset.find("<properties>"));
    old += "<image source=\"korel-tiles.png\" width=\"256\" height=\"64\"/>";
    // Tile 0 has key A, tile 1 key B, and so on to tile 62 for value 63. The last tile, 63, has
    // the key "." for the empty cell.
    for (int32_t id = 0; id < 64; ++id) {
        old += "<tile id=\"" + std::to_string(id) +
               "\"><properties><property name=\"key\" value=\"" +
               (id == 63 ? std::string(".") : levels::cell_spelling(id + 1)) +
               "\"/></properties></tile>";
    }
    write_text(at("project/korel-tiles.tsx"), old + "</tileset>\n");
    // In the older numbering value 40 is tile 39, so its layer number is 40 and not 18. The 17 in
    // level 59 needs no such change: it is tile 16 in both tilesets.
    replace_in(at("project/level-02.tmx"), ",18,", ",40,");
    // 64 is the number of the black "." tile. It must come back as value 0, the same as a cell
    // without a tile, which is what the expected file has for level 1, column 1, row 1.
    replace_in(at("project/level-01.tmx"), "\n1,", "\n64,");
    bytes expected = read_bytes(at("awkward.lev"));
    set_value(expected, 1, 1, 1, 0);
    const tool_run r = tool({"import-tiled", "project", "-o", "old.lev"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(at("old.lev")), expected);
}

// Values that are never shown live in text properties, where a user can still change them: those
// of a level in its map, level 0 in the tileset. The import takes such edits but reports each in a
// note.
TEST_F(TiledBridge, edits_to_values_the_editor_never_shows_are_imported_and_listed) {
    write_awkward_levels("awkward.lev");
    ASSERT_EQ(
        tool({"export-tiled", "awkward.lev", "Korel.e16", "--keep-undrawable", "-o", "project"})
            .status,
        0);
    replace_in(at("project/level-04.tmx"), "column 0 row 3: 999", "column 0 row 3: 5");
    replace_in(at("project/korel-tiles.tsx"), "column 7 row 9: 12", "column 7 row 9: 13");
    // The old levels must stand in the output first, since the notes give the old value and the
    // summary counts against this file.
    fs::copy_file(at("awkward.lev"), at("out.lev"));
    const tool_run r = tool({"import-tiled", "project", "-o", "out.lev"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 12 -> 13 reads L -> M and 999 -> 5 reads [999] -> E: values with a key are shown by it,
    // others as a number in brackets.
    EXPECT_EQ(r.err,
              "korel-levels: note: project/korel-tiles.tsx: level 0, column 7, row 9: L -> M "
              "(property \"level 0\"; the editor never shows level 0)\n"
              "korel-levels: note: project/level-04.tmx: level 4, column 0, row 3: [999] -> E "
              "(property \"hidden\"; the editor keeps column 0 and row 0 but never shows them)\n"
              "korel-levels: wrote out.lev: 2 cells changed in 2 levels: level 0 (1), level 4 "
              "(1)\n");
}

// First a link under an output name, then a folder that cannot be replaced. The first export has
// to succeed without writing through the link, the second has to fail and put back everything.
TEST_F(TiledBridge, export_replaces_planted_links_and_a_failed_export_leaves_the_folder_as_it_was) {
    ASSERT_EQ(tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "project"}).status, 0);
    // A link planted under an output name is replaced; what it leads to stays untouched.
    write_text(at("victim"), "precious");
    fs::remove(at("project/level-05.tmx"));
    // Writing to this name in the ordinary way would follow the link and overwrite the victim
    // file; the export has to put a new file in the link's place.
    fs::create_symlink(at("victim"), at("project/level-05.tmx"));
    ASSERT_EQ(tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "project", "--force"}).status,
              0);
    EXPECT_EQ(read_text(at("victim")), "precious");
    EXPECT_FALSE(fs::is_symlink(at("project/level-05.tmx")));
    EXPECT_NE(read_text(at("project/level-05.tmx")).find("<map "), std::string::npos);
    // A map saved as JSON since stays, and the export says that the import will refuse it.
    write_text(at("project/level-06.tmj"), "{}");
    tool_run r = tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "project", "--force"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "korel-levels: note: project/level-06.tmj is still there; import-tiled refuses two "
              "maps for level 6 (remove it)\n");
    fs::remove(at("project/level-06.tmj"));

    // An output name held by a folder: the export fails and every old file is back.
    write_text(at("project/level-01.tmx"), "edited in Tiled");
    fs::remove(at("project/level-40.tmx"));
    // The folder has an entry in it because an empty one could simply be removed.
    fs::create_directories(at("project/level-40.tmx/inside"));
    // The state just before the failing export, by name and content. The folder under level-40.tmx
    // is left out, since only regular files can be read as text.
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(at("project"))) {
        if (entry.is_regular_file()) {
            before[entry.path().filename()] = read_text(entry.path());
        }
    }
    write_awkward_levels("awkward.lev");
    // The levels exported here differ from those in the project, so a map left over from the
    // failed export would show. Both options are given because level-01.tmx now holds no readable
    // map, which would otherwise stop the export before it wrote anything.
    r = tool({"export-tiled", "awkward.lev", "Korel.e16", "--keep-undrawable", "-o", "project",
              "--force", "--replace-edited-maps"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("korel-levels: project/level-40.tmx: cannot write: "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("korel-levels: nothing written: project is as it was\n"),
              std::string::npos);
    std::map<std::string, std::string> after;
    for (const auto& entry : fs::directory_iterator(at("project"))) {
        if (entry.is_regular_file()) {
            after[entry.path().filename()] = read_text(entry.path());
        }
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(after["level-01.tmx"], "edited in Tiled");
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Nothing whose name starts with ".korel-save-" may remain beside the project, even when
        // the export failed.
        EXPECT_EQ(entry.path().filename().string().rfind(".korel-save-", 0), std::string::npos)
            << entry.path();
    }
}

TEST_F(TiledBridge, a_map_is_read_in_the_format_its_text_is_in_whatever_its_extension) {
    // Tiled writes the format of the file type chosen in its dialog under the name typed.
    ASSERT_EQ(tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "project"}).status, 0);
    // Here XML lies under the JSON name; the next map is the other way round. Both must be read by
    // what they contain.
    fs::rename(at("project/level-04.tmx"), at("project/level-04.tmj"));
    // A JSON map behind a UTF-8 byte-order mark, as some editors save it, under the XML name.
    const std::string xml = read_text(at("project/level-05.tmx"));
    // The 6 characters of the search text are skipped to reach the first number.
    const size_t csv = xml.find("\"csv\">") + 6;
    // The CSV text is a list of numbers with commas between them and none at the end, and line
    // breaks do not matter in JSON, so it can go into the "data" array unchanged.
    const std::string gids = xml.substr(csv, xml.find("</data>") - csv);
    write_text(at("project/level-05.tmx"),
               "\xEF\xBB\xBF{\"type\": \"map\", \"orientation\": \"orthogonal\", \"infinite\": "
               "false, \"width\": 16, \"height\": 12, \"tilewidth\": 16, \"tileheight\": 16, "
               "\"tilesets\": [{\"firstgid\": 1, \"source\": \"korel-tiles.tsx\"}], \"layers\": "
               "[{\"type\": \"tilelayer\", \"name\": \"Level 5\", \"width\": 16, \"height\": 12, "
               "\"data\": [" +
                   gids + "]}]}");
    const tool_run r = tool({"import-tiled", "project", "-o", "back.lev"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(at("back.lev")), read_bytes(at("Korel.lev")));
}

// A folder without a single level map gets one message about the folder, not sixty about missing
// files.
TEST_F(TiledBridge, a_folder_that_is_no_exported_project_gets_one_line) {
    fs::create_directories(at("photos"));
    write_text(at("photos/notes.json"), "{\"type\": \"notes\"}");
    const tool_run r = tool({"import-tiled", "photos", "-o", "out.lev"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "korel-levels: photos: holds no level maps (level-01.tmx ... level-60.tmx); not a "
              "project that export-tiled wrote\n");
    EXPECT_FALSE(fs::exists(at("out.lev")));
}

// Every entry of a folder: a file by its bytes, a link by where it leads, a folder by its entries.
std::map<std::string, std::string> folder_state(const fs::path& folder) {
    // The map sorts by path, so two folders compare equal whatever order the directory lists its
    // entries in.
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        // The link test has to come first: is_directory and read_text follow links and would
        // report the thing a link leads to.
        state[name] = entry.is_symlink()     ? "-> " + fs::read_symlink(entry.path()).string()
                      : entry.is_directory() ? "folder"
                                             : read_text(entry.path());
    }
    return state;
}

// The export is run under strace, which kills it at a later system call on each pass. After every
// kill the project folder has to equal one of the two complete states recorded beforehand, the
// designer's own files included.
TEST_F(TiledBridge, an_export_killed_at_any_step_leaves_the_old_project_or_the_new_one_whole) {
    // The old project, with a file and a link of the designer's beside its maps.
    ASSERT_EQ(tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "old"}).status, 0);
    write_text(at("old/notes.txt"), "ideas for level 9");
    fs::create_symlink("notes.txt", at("old/notes-link"));
    bytes painted = read_bytes(at("Korel.lev"));
    // Two maps change, moved into place at different steps.
    set_value(painted, 9, 4, 4, 11);
    set_value(painted, 50, 4, 4, 11);
    write_bytes(at("painted.lev"), painted);
    const std::vector<std::string> export_new = {"export-tiled", "painted.lev", "Korel.e16",
                                                 "-o",           "project",     "--force"};
    // Without copy_symlinks the link would be followed and copied as an ordinary file, and the
    // states could never match.
    fs::copy(at("old"), at("project"),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // One undisturbed export shows what the finished folder looks like.
    ASSERT_EQ(tool(export_new).status, 0);
    const auto old_state = folder_state(at("old")), new_state = folder_state(at("project"));
    // If the two states were equal, the check after each kill could not fail.
    ASSERT_NE(old_state, new_state);
    // An ASSERT, since at() below throws when the entry is missing.
    ASSERT_EQ(new_state.count("notes-link"), 1u) << new_state.size();
    EXPECT_EQ(new_state.at("notes-link"), "-> notes.txt");

    // A kill before each step that changes a folder, until the export runs through.
    const std::string steps =
        "mkdir,rename,renameat,renameat2,link,linkat,symlink,symlinkat,unlink,unlinkat,rmdir,"
        "chmod,fchmodat,chown,fchownat";
    int32_t kills = 0;
    // The loop has no upper limit. It ends when the export runs to its end without being killed,
    // or at the first ASSERT that fails.
    for (int32_t step = 1;; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        fs::remove_all(at("project"));
        fs::copy(at("old"), at("project"),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // -f includes child processes, and strace's own output is thrown away. `when` rises with
        // each pass, so the kill moves from the beginning of the export towards its end.
        std::vector<std::string> args = {
            "-f",
            "-o",
            "/dev/null",
            "-e",
            "trace=" + steps,
            "-e",
            "inject=" + steps + ":signal=KILL:when=" + std::to_string(step),
            KOREL_LEVELS_PATH};
        args.insert(args.end(), export_new.begin(), export_new.end());
        // The leak checker of a sanitizer build cannot run under a tracer.
        std::string command = "cd " + quoted(dir.string()) +
                              " && ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" exec strace";
        for (const std::string& a : args) {
            command += " " + quoted(a);
        }
        // With exec, strace takes the shell's place, and strace ends itself with the signal that
        // ended its program. The status then shows SIGKILL itself and not the exit code 137 that a
        // shell would make of it.
        const int raw = std::system((command + " >/dev/null 2>&1").c_str());
        const auto state = folder_state(at("project"));
        // A mixture of old and new maps is the fault looked for. Two changed maps, levels 9 and
        // 50, let a half-finished replacement be seen.
        EXPECT_TRUE(state == old_state || state == new_state);
        if (WIFEXITED(raw) && WEXITSTATUS(raw) == 0) {
            EXPECT_EQ(state, new_state);
            break;
        }
        // The kill ends the export as the signal does; any other end is a fault.
        ASSERT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL) << "status " << raw;
        ++kills;
    }
    // More kills than the project has files. A run in which the injection did nothing would end at
    // step 1 with no kills at all and must not pass.
    EXPECT_GT(kills, 64);
    // The next output in the folder removes what the killed exports left beside the project.
    ASSERT_EQ(tool({"dump", "Korel.lev", "-o", "levels.txt"}).status, 0);
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().rfind(".korel-save-", 0), std::string::npos)
            << entry.path();
    }
}

// The export compares the maps in the folder with the level file before replacing them. The test
// goes through the refusal, the replacement with a copy kept, and the case where the work has been
// imported in the meantime.
TEST_F(TiledBridge, maps_with_work_not_yet_imported_are_named_and_kept_when_replaced) {
    ASSERT_EQ(tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "project"}).status, 0);
    // A map painted since (two cells), one that cannot be read, and a level file edited in the
    // editor since: its map is as exported, so it holds no work of its own.
    std::string level_7 = read_text(at("project/level-07.tmx"));
    // The position after the line break, at the first number of the layer.
    const size_t csv = level_7.find("\"csv\">\n") + 7;
    // Two characters on, past the first cell and its comma, five characters are three cells with
    // one digit each. Columns 2, 3 and 4 of the first row become 9, the three cells the message
    // counts.
    level_7.replace(csv + 2, 5, "9,9,9");
    write_text(at("project/level-07.tmx"), level_7);
    write_text(at("project/level-08.tmx"), "<map");
    bytes edited = read_bytes(at("Korel.lev"));
    set_value(edited, 20, 5, 5, 3);
    write_bytes(at("Korel.lev"), edited);

    // Without an option and with --force the answer must be the same: --force lets the project's
    // files be replaced, not unimported work.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--force"}}) {
        std::vector<std::string> args = {"export-tiled", "Korel.lev", "Korel.e16", "-o", "project"};
        args.insert(args.end(), extra.begin(), extra.end());
        const tool_run r = tool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "korel-levels: project/level-07.tmx: 3 cells differ from Korel.lev: work saved "
                  "in Tiled and not yet imported\n"
                  "korel-levels: project/level-08.tmx: cannot be read (not a complete XML file "
                  "(Error parsing start element tag at byte 3)) from Korel.lev: work saved in "
                  "Tiled and not yet imported\n"
                  "korel-levels: nothing written: import the maps first ('korel-levels "
                  "import-tiled project -o Korel.lev'), or give --force --replace-edited-maps to "
                  "replace them (they are kept beside project)\n");
        // Checked after both runs, as a refusal must not have touched the painted map.
        EXPECT_EQ(read_text(at("project/level-07.tmx")), level_7);
    }
    // The name the export would use for the kept maps is already taken, so it has to go on to ".1"
    // and leave the existing folder alone.
    fs::create_directories(at("project.replaced-maps"));
    const tool_run r = tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "project", "--force",
                             "--replace-edited-maps"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "korel-levels: kept the replaced maps level-07.tmx, level-08.tmx in "
              "project.replaced-maps.1\n");
    // The kept files are byte for byte what the user left, the unreadable one too.
    EXPECT_EQ(read_text(at("project.replaced-maps.1/level-07.tmx")), level_7);
    EXPECT_EQ(read_text(at("project.replaced-maps.1/level-08.tmx")), "<map");
    EXPECT_EQ(tool({"import-tiled", "project", "-o", "back.lev"}).status, 0);
    // Equal to the edited level file: the new maps carry the change in level 20 and nothing of the
    // replaced work in level 7.
    EXPECT_EQ(read_bytes(at("back.lev")), edited);
    // A map whose work was imported since holds nothing the level file lacks.
    level_7 = read_text(at("project/level-07.tmx"));
    // The same three cells as before: 7 characters of search text and 2 for the first cell make 9.
    level_7.replace(level_7.find("\"csv\">\n") + 9, 5, "9,9,9");
    write_text(at("project/level-07.tmx"), level_7);
    ASSERT_EQ(tool({"import-tiled", "project", "-o", "Korel.lev"}).status, 0);
    // After the import the map and the level file agree again, so --force is enough and no message
    // is printed.
    EXPECT_EQ(tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "project", "--force"}).err, "");
}

// The refusal protects a folder such as the user's home from 64 files written among its own. An
// empty folder is accepted, and the option allows the rest.
TEST_F(TiledBridge, a_folder_of_other_files_is_refused_as_a_project_unless_asked) {
    fs::create_directories(at("home/.config"));
    write_text(at("home/letter.txt"), "dear designer");
    fs::create_directories(at("empty"));
    tool_run r = tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "home"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "korel-levels: home holds other files and no exported project; nothing written "
              "(give -o a new or empty folder, or --allow-other-files to write the project's 64 "
              "files among them)\n");
    // Still just the letter and the .config folder, so nothing was written.
    EXPECT_EQ(folder_state(at("home")).size(), 2u);
    // The parent of the working directory, as `-o ..` names it, is such a folder too.
    r = run_tool(at("empty"), {"export-tiled", "../Korel.lev", "../Korel.e16", "-o", ".."});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("korel-levels: .. holds other files and no exported project"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "empty"}).status, 0);
    r = tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "home", "--allow-other-files"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_text(at("home/letter.txt")), "dear designer");
    EXPECT_TRUE(fs::is_directory(at("home/.config")));
    // The 64 files of the project and the two entries that were there before.
    EXPECT_EQ(folder_state(at("home")).size(), 66u);
}

// When nothing changed, the likely question is whether the right maps were read, so the import
// lists their save times: one time for the many maps that share it, and by name each map that
// differs.
TEST_F(TiledBridge,
       an_import_that_changed_nothing_says_which_maps_it_read_and_when_each_was_saved) {
    ASSERT_EQ(tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "project"}).status, 0);
    // The export an hour ago, level 7 saved again in Tiled five minutes after it.
    const auto local = [](int hour, int minute) {
        std::tm t = {};
        t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 1, t.tm_hour = hour, t.tm_min = minute;
        t.tm_isdst = -1;
        return std::mktime(&t);
    };
    for (int32_t level = 1; level <= 60; ++level) {
        // utimes takes the access time first and then the modification time; the second is the one
        // that counts as saved, and both are set alike.
        const timeval times[2] = {{local(10, level == 7 ? 5 : 0), 0},
                                  {local(10, level == 7 ? 5 : 0), 0}};
        char name[32] = {};
        std::snprintf(name, sizeof name, "project/level-%02d.tmx", static_cast<int>(level));
        ASSERT_EQ(::utimes(at(name).c_str(), times), 0);
    }
    // The output is a copy of the exported levels, so the import finds no cell to change and
    // prints the list of maps.
    fs::copy_file(at("Korel.lev"), at("same.lev"));
    const tool_run r = tool({"import-tiled", "project", "-o", "same.lev"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "korel-levels: wrote same.lev: no cell changed\n"
              "korel-levels: read the 60 maps in project: 59 last saved at 2026-12-01 10:00:00, "
              "level-07.tmx at 2026-12-01 10:05:00 (a map saved in Tiled under another folder is "
              "not among them)\n");
}

}  // namespace
