// The round trip a designer makes in Tiled's own window on a 1280 x 800 screen: the exported
// project opened, a map opened from the project list and shown whole at the session's zoom,
// cells painted with the stamp brush by mouse, one erased and the erase undone, a region
// bucket-filled, Ctrl+S, Save As JSON and one more cell saved there; the
// import then changes exactly those cells. Tiled runs under the test's own Xvfb with a small
// window manager, which gives its windows and dialogs the keyboard as a desktop does.
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/levels/levels_support.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/window_test.h"

// The X11 headers define macros (None, Bool, Status) that clash with the test framework's names,
// so they come last.
// clang-format off
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace {

using namespace levels_test;
using namespace x_session;
using test_support::wait_for;
namespace fs = std::filesystem;

// A designer's laptop screen: the maximized window's docks leave room for the whole map at the
// zoom the exported session opens maps at.
constexpr int screen_width = 1280;
constexpr int screen_height = 800;
// The zoom the exported session opens maps at, and the tileset view's.
// In percent.
constexpr int map_zoom = 100;
constexpr int tileset_zoom = 200;
constexpr int cell = 16 * map_zoom / 100;

// The client window (below the window manager's frames) whose title holds `part`.
Window find_client(Display* display, const std::string& part, std::chrono::milliseconds timeout) {
    return find_window_where(
        display,
        [&](Window w) { return window_utf8_title(display, w).find(part) != std::string::npos; },
        timeout, 2);
}

struct point {
    int x = 0;
    int y = 0;
};

// A click as a hand makes it: the pointer comes to rest, the button goes down and up a moment
// later (a press and release in the same instant can reach Tiled as a drag).
void click_at(Display* display, point at) {
    XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(40ms);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(40ms);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(40ms);
}

// Moves the pointer off the map, so that the brush's preview does not cover a cell.
void park_pointer(Display* display) {
    XTestFakeMotionEvent(display, -1, 2, screen_height - 2, CurrentTime);
    XSync(display, False);
}

void type_text(Display* display, const std::string& text) {
    for (const char c : text) {
        tap_key(display, c == '-' ? XK_minus : c == '.' ? XK_period : static_cast<KeySym>(c));
    }
}

// The pixels of tile `value` (1..16) of the exported tile sheet, at `zoom`, or black for an
// empty cell; the screen's pixel at x, y of it.
struct tile_sheet {
    png_picture sheet;
    uint32_t pixel(int32_t value, int x, int y) const {
        if (value == 0) {
            return 0;
        }
        const int sx = (value - 1) * 16 + x, sy = y;
        return sheet.pixels[static_cast<size_t>(sy * sheet.width + sx)] & 0xFFFFFFu;
    }
};

// Pixels of a tile, clear of the grid lines Tiled draws on cell borders.
constexpr std::array<point, 6> inside = {{{2, 2}, {8, 6}, {12, 10}, {4, 12}, {10, 2}, {14, 14}}};

class screen_image {
   public:
    explicit screen_image(Display* display)
        : pixels_(read_pixels(display, DefaultRootWindow(display))) {}
    bool ready() const { return pixels_.size() == size_t(screen_width) * screen_height; }
    uint32_t at(int x, int y) const {
        return pixels_[static_cast<size_t>(y) * screen_width + static_cast<size_t>(x)];
    }
    // Whether the screen shows tile `value` at `zoom` (in percent) with its top-left pixel at
    // `corner`.
    bool shows(const tile_sheet& tiles, int32_t value, int zoom, point corner) const {
        return std::all_of(inside.begin(), inside.end(), [&](point p) {
            return at(corner.x + p.x * zoom / 100, corner.y + p.y * zoom / 100) ==
                   tiles.pixel(value, p.x, p.y);
        });
    }

   private:
    std::vector<uint32_t> pixels_;
};

using level_cells = std::array<std::array<int32_t, 17>, 13>;  // [row][column], 1-based

// The sample files in a directory of the test's own, with a home for Tiled and the window
// manager, and the manager running on the test's server.
class TiledWindow : public WindowTest {
   protected:
    TiledWindow() : WindowTest(screen_width, screen_height) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        ASSERT_TRUE(scratch_.made());
        ASSERT_TRUE(test_support::write_samples(scratch_.path()))
            << "the sample-data tool is missing";
        fs::create_directories(at("home"));
        fs::permissions(at("home"), fs::perms::owner_all);
        manager_ = std::make_unique<launched_program>(
            "env", std::vector<std::string>{"HOME=" + at("home").string(), "openbox"},
            server().display_name(), "", at("openbox.log").string());
        ASSERT_TRUE(wait_for([&] { return window_manager_running(); }, 10s))
            << read_text(at("openbox.log"));
    }
    void TearDown() override {
        WindowTest::TearDown();
        manager_.reset();
    }

    std::filesystem::path at(const std::string& name) const { return scratch_.path() / name; }
    tool_run tool(const std::vector<std::string>& args) const {
        return run_tool(scratch_.path(), args);
    }

    // Whether a window manager has announced itself on the root window.
    bool window_manager_running() const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found =
            XGetWindowProperty(x(), DefaultRootWindow(x()),
                               XInternAtom(x(), "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            count == 1;
        if (data != nullptr) {
            XFree(data);
        }
        return found;
    }

    std::vector<std::string> tiled_environment() const {
        return {"HOME=" + at("home").string(), "XDG_CONFIG_HOME=" + at("home/.config").string(),
                "XDG_RUNTIME_DIR=" + at("home").string()};
    }

    // Whether every cell of `cells` shows its tile at the session's zoom, the map's top-left
    // pixel at `map`.
    static bool map_shows(const screen_image& screen, const tile_sheet& tiles,
                          const level_cells& cells, point map) {
        for (int row = 1; row <= 12; ++row) {
            for (int column = 1; column <= 16; ++column) {
                if (!screen.shows(tiles, cells[row][column], map_zoom,
                                  {map.x + (column - 1) * cell, map.y + (row - 1) * cell})) {
                    return false;
                }
            }
        }
        return true;
    }

    // The cells that do not show their tile, for a failure's message.
    static std::string cells_unlike(const screen_image& screen, const tile_sheet& tiles,
                                    const level_cells& cells, point map) {
        std::string unlike;
        for (int row = 1; row <= 12; ++row) {
            for (int column = 1; column <= 16; ++column) {
                if (!screen.shows(tiles, cells[row][column], map_zoom,
                                  {map.x + (column - 1) * cell, map.y + (row - 1) * cell})) {
                    unlike += " column " + std::to_string(column) + " row " + std::to_string(row) +
                              " (not " + levels::cell_spelling(cells[row][column]) + ")";
                }
            }
        }
        return unlike;
    }

    // Where the map's top-left pixel is on the screen.
    std::optional<point> find_map(const screen_image& screen, const tile_sheet& tiles,
                                  const level_cells& cells) const {
        for (int y = 0; y + 12 * cell <= screen_height; ++y) {
            for (int x = 0; x + 16 * cell <= screen_width; ++x) {
                if (map_shows(screen, tiles, cells, {x, y})) {
                    return point{x, y};
                }
            }
        }
        return std::nullopt;
    }

    // Where tile `value` is in the tileset view (its centre), outside the map.
    std::optional<point> find_tile(const screen_image& screen, const tile_sheet& tiles,
                                   int32_t value, point map) const {
        const int size = 16 * tileset_zoom / 100;
        for (int y = 0; y + size <= screen_height; ++y) {
            for (int x = 0; x + size <= screen_width; ++x) {
                const bool on_map = x + size > map.x && x < map.x + 16 * cell && y + size > map.y &&
                                    y < map.y + 12 * cell;
                if (!on_map && screen.shows(tiles, value, tileset_zoom, {x, y})) {
                    return point{x + size / 2, y + size / 2};
                }
            }
        }
        return std::nullopt;
    }

    const test_support::scratch_directory scratch_{"korel-tiled-window"};
    std::unique_ptr<launched_program> manager_;
};

// Fills the 4-connected region of equal cells around (column, row) with `value`, as Tiled's
// bucket does.
void bucket_fill(level_cells& cells, int32_t column, int32_t row, int32_t value) {
    const int32_t old = cells[row][column];
    if (old == value) {
        return;
    }
    std::vector<point> todo = {{column, row}};
    while (!todo.empty()) {
        const point p = todo.back();
        todo.pop_back();
        if (p.x < 1 || p.x > 16 || p.y < 1 || p.y > 12 || cells[p.y][p.x] != old) {
            continue;
        }
        cells[p.y][p.x] = value;
        todo.insert(todo.end(), {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}});
    }
}

TEST_F(TiledWindow, cells_painted_erased_undone_filled_and_saved_in_tiled_import_exactly) {
    ASSERT_EQ(tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "project"}).status, 0);
    const bytes original = read_bytes(at("Korel.lev"));
    const levels::level_array values = levels::levels_from_data(original.data() + 7);
    level_cells cells = {};
    for (int32_t row = 1; row <= 12; ++row) {
        for (int32_t column = 1; column <= 16; ++column) {
            cells[row][column] = values[levels::value_index(3, column, row)];
        }
    }
    const tile_sheet tiles{read_png(at("project/korel-tiles.png"))};
    ASSERT_EQ(tiles.sheet.width, 16 * 16);

    Display* display = x();
    std::vector<std::string> arguments = tiled_environment();
    arguments.insert(arguments.end(), {"tiled", "korel.tiled-project"});
    launched_program tiled("env", arguments, server().display_name(), at("project").string(),
                           at("tiled.log").string());

    // The project opens; its window is maximized as a designer would.
    const Window main = find_client(display, "(korel)", 30s);
    ASSERT_NE(main, None) << read_text(at("tiled.log"));
    XEvent maximize{};
    maximize.xclient.type = ClientMessage;
    maximize.xclient.window = main;
    maximize.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    maximize.xclient.format = 32;
    maximize.xclient.data.l[0] = 1;
    maximize.xclient.data.l[1] =
        static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    maximize.xclient.data.l[2] =
        static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &maximize);
    ASSERT_TRUE(wait_for([&] { return size_of(display, main).width > screen_width - 100; }, 10s));

    // A map opened from the project list: the folder's row clicked, the map's name typed
    // (the list finds it), Enter.
    const position window = position_of(display, main);
    click_at(display, {window.x + 57, window.y + 53});
    type_text(display, "level-03.tmx");
    tap_key(display, XK_Return);
    ASSERT_NE(find_client(display, "level-03.tmx", 20s), None);

    // The map shows at the session's zoom, and the tileset view beside it.
    park_pointer(display);
    std::optional<point> map;
    ASSERT_TRUE(wait_for(
        [&] {
            const screen_image screen(display);
            map = screen.ready() ? find_map(screen, tiles, cells) : std::nullopt;
            return map.has_value();
        },
        20s))
        << "level 3 is nowhere on the screen at " << map_zoom << " %";
    const screen_image first(display);
    std::array<point, 17> tile_at = {};
    for (const int32_t value : {1, 6, 9, 11}) {
        const std::optional<point> p = find_tile(first, tiles, value, *map);
        ASSERT_TRUE(p.has_value()) << "tile " << value << " is not in the tileset view";
        tile_at[static_cast<size_t>(value)] = *p;
    }
    const auto cell_centre = [&](int32_t column, int32_t row) {
        return point{map->x + (column - 1) * cell + cell / 2, map->y + (row - 1) * cell + cell / 2};
    };
    // Waits until the screen shows the cells as `cells` says; names the cells that differ.
    const auto shown = [&]() -> ::testing::AssertionResult {
        park_pointer(display);
        if (wait_for(
                [&] {
                    const screen_image screen(display);
                    return screen.ready() && map_shows(screen, tiles, cells, *map);
                },
                10s)) {
            return ::testing::AssertionSuccess();
        }
        const screen_image screen(display);
        return ::testing::AssertionFailure()
               << "the map shows" << cells_unlike(screen, tiles, cells, *map);
    };

    // The stamp brush: F and A painted.
    click_at(display, tile_at[6]);
    tap_key(display, XK_b);
    click_at(display, cell_centre(5, 5));
    cells[5][5] = 6;
    click_at(display, tile_at[1]);
    click_at(display, cell_centre(6, 5));
    cells[5][6] = 1;
    ASSERT_TRUE(shown());
    // The eraser, and the erase undone.
    const int32_t before_erase = cells[5][7];
    tap_key(display, XK_e);
    click_at(display, cell_centre(7, 5));
    cells[5][7] = 0;
    ASSERT_TRUE(shown());
    tap_key(display, XK_z, {XK_Control_L});
    cells[5][7] = before_erase;
    ASSERT_TRUE(shown());
    // The bucket: the region around column 9, row 9 filled with water (I).
    click_at(display, tile_at[9]);
    tap_key(display, XK_f);
    click_at(display, cell_centre(9, 9));
    bucket_fill(cells, 9, 9, 9);
    ASSERT_TRUE(shown());

    // Ctrl+S writes the map where export put it.
    const std::string exported = read_text(at("project/level-03.tmx"));
    tap_key(display, XK_s, {XK_Control_L});
    ASSERT_TRUE(wait_for([&] { return read_text(at("project/level-03.tmx")) != exported; }, 10s));
    const level_cells saved_as_xml = cells;

    // Save As, "JSON map files": the file name follows the type chosen.
    tap_key(display, XK_s, {XK_Control_L, XK_Alt_L});
    const Window dialog = find_client(display, "Save File As", 10s);
    ASSERT_NE(dialog, None);
    const position d = position_of(display, dialog);
    const window_size ds = size_of(display, dialog);
    click_at(display, {d.x + 315, d.y + ds.height - 24});
    tap_key(display, XK_Down);
    tap_key(display, XK_Return);
    click_at(display, {d.x + ds.width - 51, d.y + ds.height - 55});
    ASSERT_NE(find_client(display, "level-03.tmj", 10s), None);
    ASSERT_TRUE(wait_for([&] { return fs::exists(at("project/level-03.tmj")); }, 10s));

    // One more cell (K), and Ctrl+S now saves the JSON map.
    const std::string json = read_text(at("project/level-03.tmj"));
    ASSERT_EQ(json.substr(0, 1), "{");
    click_at(display, tile_at[11]);
    tap_key(display, XK_b);
    click_at(display, cell_centre(12, 3));
    cells[3][12] = 11;
    ASSERT_TRUE(shown());
    tap_key(display, XK_s, {XK_Control_L});
    ASSERT_TRUE(wait_for([&] { return read_text(at("project/level-03.tmj")) != json; }, 10s));

    // The import sees both maps and takes the newer; every other cell is as it was.
    tool_run r = tool({"import-tiled", "project", "-o", "back.lev"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("level 3 has 2 maps, project/level-03.tmj and project/level-03.tmx"),
              std::string::npos)
        << r.err;
    r = tool({"import-tiled", "project", "-o", "back.lev", "--prefer-newer"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto expected_file = [&](const level_cells& level_3) {
        bytes expected = original;
        for (int32_t row = 1; row <= 12; ++row) {
            for (int32_t column = 1; column <= 16; ++column) {
                set_value(expected, 3, column, row, static_cast<int16_t>(level_3[row][column]));
            }
        }
        return expected;
    };
    EXPECT_EQ(read_bytes(at("back.lev")), expected_file(cells));
    // The XML map holds what Ctrl+S saved before Save As.
    fs::remove(at("project/level-03.tmj"));
    r = tool({"import-tiled", "project", "-o", "xml.lev"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(at("xml.lev")), expected_file(saved_as_xml));
}

}  // namespace
