// The README's pictures are what the editor shows now: the edit screen (level 1 of the sample data
// in 16 colours, just after the mode choice, at twice its size) and the legend of the sample tiles,
// each with its letter and name in the editor's own 8x8 font. A picture that is missing or differs
// is written beside the test binary (docs-current/), and the failure names the copy that brings
// the README up to date. The README itself starts with the designer: the two commands, then the
// edit screen on its first screen.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "levels/png_file.h"
#include "levels/tiles/png_read.h"
#include "tests/editor/editor_session.h"

namespace {

using namespace editor_test;

const std::filesystem::path source_root = KOREL_SOURCE_DIR;

// The sample tiles of keys A..P (slots 1..16) by the names the sample tool gives them.
constexpr const char* tile_names[16] = {
    "brick wall",  "stone block", "blue gem",         "red gem",
    "wooden door", "key",         "the player",       "exit stairs",
    "water",       "boulder",     "gold coin",        "monster",
    "floor",       "bush",        "locked iron door", "spikes"};

// The displayed page as 0xAARRGGBB pixels, through its palette as the window shows it.
levels::picture page_picture() {
    const img_struct& page = *screen.display_page;
    levels::picture p{static_cast<int32_t>(page.width), static_cast<int32_t>(page.height), {}};
    p.pixels.resize(static_cast<size_t>(p.width) * p.height);
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        p.pixels[i] = page.palette[page.data[i]];
    }
    return p;
}

// Two columns of eight rows: the tile as PUT draws it, its letter in white and its name in grey,
// on black, in mode 7's colours.
levels::picture tile_legend(const bytes& sheet) {
    const uint32_t* palette = screen.palette_256;
    levels::picture p{372, 8 * 20 + 4, {}};
    p.pixels.assign(static_cast<size_t>(p.width) * p.height, palette[0] | 0xFF000000u);
    const auto set = [&](int32_t x, int32_t y, uint8_t colour) {
        p.pixels[static_cast<size_t>(y) * p.width + x] = palette[colour] | 0xFF000000u;
    };
    const auto write = [&](int32_t x, int32_t y, const std::string& text, uint8_t colour) {
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t* glyph = font_glyph(8, static_cast<uint8_t>(text[i]));
            for (int32_t gy = 0; gy < 8; ++gy) {
                for (int32_t gx = 0; gx < 8; ++gx) {
                    if (glyph[gy * 8 + gx] != 0) {
                        set(x + 8 * static_cast<int32_t>(i) + gx, y + gy, colour);
                    }
                }
            }
        }
    };
    for (int32_t k = 1; k <= 16; ++k) {
        const int32_t x = 8 + 188 * ((k - 1) / 8);
        const int32_t y = 4 + 20 * ((k - 1) % 8);
        for (int32_t py = 0; py < 16; ++py) {
            for (int32_t px = 0; px < 16; ++px) {
                set(x + px, y + py, tile_pixel(sheet, k, px, py, true));
            }
        }
        write(x + 24, y + 4, std::string(1, static_cast<char>('A' + k - 1)), 15);
        write(x + 40, y + 4, tile_names[k - 1], 7);
    }
    return p;
}

// Whether docs/<name> shows `current` at twice its size; when not, the current picture goes to
// docs-current/<name> beside the test binary and `why` says how to take it.
bool picture_is_current(const std::string& name, const levels::picture& current, std::string& why) {
    levels::picture doubled{current.width * 2, current.height * 2, {}};
    doubled.pixels.resize(static_cast<size_t>(doubled.width) * doubled.height);
    for (int32_t y = 0; y < doubled.height; ++y) {
        for (int32_t x = 0; x < doubled.width; ++x) {
            doubled.pixels[static_cast<size_t>(y) * doubled.width + x] =
                current.pixels[static_cast<size_t>(y / 2) * current.width + x / 2];
        }
    }
    const bytes png = read_file(source_root / "docs" / name);
    levels::rgba_picture shown;
    bool size_refused = false;
    const std::string problem = levels::decode_png(
        png.data(), png.size(), [](uint32_t, uint32_t) { return true; }, shown, size_refused);
    bool same = problem.empty() && static_cast<int32_t>(shown.width) == doubled.width &&
                static_cast<int32_t>(shown.height) == doubled.height;
    for (size_t i = 0; same && i < doubled.pixels.size(); ++i) {
        const uint32_t rgb = (uint32_t{shown.pixels[4 * i]} << 16) |
                             (uint32_t{shown.pixels[4 * i + 1]} << 8) | shown.pixels[4 * i + 2];
        same = rgb == (doubled.pixels[i] & 0xFFFFFF) && shown.pixels[4 * i + 3] == 255;
    }
    if (same) {
        return true;
    }
    const std::filesystem::path out =
        std::filesystem::path(KOREL_EDITOR_PATH).parent_path() / "docs-current" / name;
    std::filesystem::create_directories(out.parent_path());
    bytes encoded;
    if (levels::encode_png(current, 2, encoded)) {
        write_file(out, encoded);
    }
    why = "docs/" + name + " is not what the editor shows now (" +
          (problem.empty() ? "other pixels" : problem) + "); the current picture: cp " +
          out.string() + " " + (source_root / "docs" / name).string();
    return false;
}

class ReadmePictures : public EditorSession {};

TEST_F(ReadmePictures, show_the_edit_screen_and_the_tile_legend_as_they_are_now) {
    levels::picture edit_screen;
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        edit_screen = page_picture();
    });
    ASSERT_EQ(edit_screen.width, 320);
    std::string why;
    EXPECT_TRUE(picture_is_current("edit-screen.png", edit_screen, why)) << why;
    EXPECT_TRUE(
        picture_is_current("tile-legend.png", tile_legend(read_file(file("Korel.e16"))), why))
        << why;
}

TEST(Readme, starts_with_the_two_commands_and_shows_the_editor_on_its_first_screen) {
    std::ifstream in(source_root / "README.md");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_GT(lines.size(), 30u);
    EXPECT_EQ(lines[3].rfind("scripts/run", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4].rfind("scripts/test", 0), 0u) << lines[4];
    std::string first_screen;
    for (size_t i = 0; i < 30; ++i) {
        first_screen += lines[i] + "\n";
    }
    EXPECT_NE(first_screen.find("](docs/edit-screen.png)"), std::string::npos);
    std::stringstream whole;
    for (const std::string& line : lines) {
        whole << line << "\n";
    }
    for (const char* part : {"](docs/tile-legend.png)", "](docs/developing.md)"}) {
        EXPECT_NE(whole.str().find(part), std::string::npos) << part;
    }
}

}  // namespace
