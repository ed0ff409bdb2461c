// Writes the sample data next to the editor: the level file Korel.lev and the tile sheets
// Korel.c04 (4 colours) and Korel.e16 (16 colours), each only when it is missing.
//
// Usage: make-samples DIRECTORY
//
// All three are memory-image files: a 7-byte header (0xFD, segment, offset, length, each 16-bit
// little-endian) and then the bytes of the array they fill. A tile sheet holds 64 slots of 132
// bytes; slot k holds the packed 16x16 image drawn for cell value k.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// ---- Tiles ----

// One tile in 16 colours, one hex digit per pixel ('.' is black). Slots 1..16 are the tiles of the
// keys A to P; slot 13 is also what the eraser places, so it is the floor.
using tile_art = std::array<const char*, 16>;

// clang-format off
constexpr tile_art tiles[17] = {
    {},  // slot 0 is never drawn; it gets the spare pattern
    // 1 A: brick wall
    {"6666666766666667", "6666666766666667", "6666666766666667", "7777777777777777",
     "6667666666676666", "6667666666676666", "6667666666676666", "7777777777777777",
     "6666666766666667", "6666666766666667", "6666666766666667", "7777777777777777",
     "6667666666676666", "6667666666676666", "6667666666676666", "7777777777777777"},
    // 2 B: stone block
    {"FFFFFFFFFFFFFFF8", "F777777777777778", "F777777777777778", "F778777777777778",
     "F777777777787778", "F777777777777778", "F777777777777778", "F777777877777778",
     "F777777777777778", "F777777777777778", "F787777777777778", "F777777777777878",
     "F777777777777778", "F777777777777778", "F777777777777778", "8888888888888888"},
    // 3 C: blue gem
    {"................", "................", "....BBBBBBBB....", "...BFFBBBBBBB...",
     "..BFBBBBBBBBBB..", ".BBBBBBBBBBBBB9.", "9999999999999999", ".99B9999999B999.",
     "..99B99999B999..", "...99B999B999...", "....99B9B999....", ".....99B999.....",
     "......9999......", ".......99.......", "................", "................"},
    // 4 D: red gem
    {"................", ".......CC.......", "......CFCC......", ".....CFCCCC.....",
     "....CFCCCCCC....", "...CCCCCCCCC4...", "..CCCCCCCCCCC4..", ".CCCCCCCCCCCC44.",
     "..4CCCCCCCCC44..", "...4CCCCCCC44...", "....4CCCCC44....", ".....4CCC44.....",
     "......4C44......", ".......44.......", "................", "................"},
    // 5 E: wooden door
    {"...7777777777...", "..766666666667..", ".76666666666667.", ".76886666668867.",
     ".76666666666667.", ".76666666666667.", ".76666666666667.", ".766666666666E7.",
     ".76666666666EE7.", ".766666666666E7.", ".76886666668867.", ".76666666666667.",
     ".76666666666667.", ".76666666666667.", ".76666666666667.", ".77777777777777."},
    // 6 F: key
    {"................", "................", "...EEEE.........", "..E....E........",
     ".E......E.......", ".E......EEEEEEEE", ".E......EEEEEEEE", ".E......E...E.E.",
     "..E....E....E.E.", "...EEEE.....E.E.", "................", "................",
     "................", "................", "................", "................"},
    // 7 G: the player
    {"......EEEE......", ".....EEEEEE.....", ".....E1EE1E.....", ".....EEEEEE.....",
     "......ECCE......", ".......EE.......", "...AAAAAAAAAA...", "..AAAAAAAAAAAA..",
     "..EE.AAAAAA.EE..", "..EE.AAAAAA.EE..", ".....111111.....", ".....111111.....",
     ".....11..11.....", ".....11..11.....", "....666..666....", "....666..666...."},
    // 8 H: exit stairs
    {"8888888888888888", "8..............8", "8..............8", "8...........FFF8",
     "8...........7778", "8........FFF7778", "8........7777778", "8.....FFF7777778",
     "8.....7777777778", "8..FFF7777777778", "8..7777777777778", "FFF7777777777778",
     "7777777777777778", "7777777777777778", "7777777777777778", "8888888888888888"},
    // 9 I: water
    {"1111111111111111", "1111111111111111", "11BB111111BB1111", "1B11B1111B11B111",
     "B1111BBBB1111BBB", "1111111111111111", "1111111111111111", "1111111111111111",
     "111111BB111111BB", "11111B11B1111B11", "BBBBB1111BBBB111", "1111111111111111",
     "1111111111111111", "1111111111111111", "11BB111111BB1111", "BB11BBBBBB11BBBB"},
    // 10 J: boulder
    {"................", "................", "......8888......", "....88777788....",
     "...8777F77778...", "..877F7777777...", "..87F777777778..", ".87777777777778.",
     ".87777777777788.", ".87777777778788.", ".87777777777788.", "..877777777888..",
     "..888777778888..", "...8888888888...", ".....888888.....", "................"},
    // 11 K: gold coin
    {"................", "................", ".....EEEEEE.....", "....EEEEEEEE....",
     "...EE666666EE...", "..EE6EEEEEE6EE..", "..EE6E6666EEEE..", "..EE6E6EEEEEEE..",
     "..EE6E6EEEEEEE..", "..EE6E6666EEEE..", "..EE6EEEEEE6EE..", "...EE666666EE...",
     "....EEEEEEEE....", ".....EEEEEE.....", "................", "................"},
    // 12 L: monster
    {"................", ".....444444.....", "...4444444444...", "..444444444444..",
     ".44FF4444FF4444.", ".44F04444F04444.", ".44FF4444FF4444.", ".44444444444444.",
     ".44444444444444.", ".444F4F4F4F4444.", ".444FFFFFFF4444.", ".44444444444444.",
     ".44444444444444.", ".44.444..444.44.", ".4...44..44...4.", "................"},
    // 13 M: floor
    {"................", "................", "..8.............", "................",
     "..........8.....", "................", "................", "....8...........",
     "................", "................", ".............8..", "......8.........",
     "................", "................", "..........8.....", "................"},
    // 14 N: bush
    {"................", "......2222......", "....22AA2222....", "...2AA22222A2...",
     "..2A22222A22A22.", "..22222A222222..", ".22A2222222A2222", ".2222A22A222222.",
     "..222222222A22..", "...22A22222222..", "....22222222....", "......2662......",
     ".......66.......", ".......66.......", "......6666......", "................"},
    // 15 O: locked iron door
    {"...8888888888...", "..877777777778..", ".87777777777778.", ".87F77777777F78.",
     ".87777777777778.", ".87777777777778.", ".877777EE777778.", ".87777E88E77778.",
     ".87777E88E77778.", ".877777EE777778.", ".877777E7777778.", ".877777EE777778.",
     ".87F77777777F78.", ".87777777777778.", ".87777777777778.", ".88888888888888."},
    // 16 P: spikes
    {"................", "................", "................", "..F.....F.....F.",
     "..7.....7.....7.", ".F7F...F7F...F7F", ".777...777...777", ".777...777...777",
     "F7778.F7778.F777", "77778.77778.7777", "77778.77778.7777", "7777887777887777",
     "8888888888888888", "8888888888888888", "................", "................"},
};
// The spare slots: a grey question mark on dark grey, so a stray value shows as what it is.
constexpr tile_art spare = {
     "8888888888888888", "8888888888888888", "8888877777888888", "8888778887788888",
     "8888788888788888", "8888888888788888", "8888888887788888", "8888888877888888",
     "8888888878888888", "8888888878888888", "8888888888888888", "8888888878888888",
     "8888888878888888", "8888888888888888", "8888888888888888", "8888888888888888"};
// clang-format on

// Every row of every picture is 16 pixels.
constexpr bool well_formed(const tile_art& art) {
    for (const char* row : art) {
        if (std::char_traits<char>::length(row) != 16) {
            return false;
        }
    }
    return true;
}
constexpr bool all_well_formed() {
    for (int32_t k = 1; k <= 16; ++k) {
        if (!well_formed(tiles[k])) {
            return false;
        }
    }
    return well_formed(spare);
}
static_assert(all_well_formed(), "a tile row is not 16 pixels wide");

// The 4-colour sheet shows each of the 16 colours in the nearest of black, cyan, magenta and
// white: blues and greens cyan, reds and browns magenta, light grey, yellow and white white.
constexpr uint8_t four_colour_of[16] = {0, 1, 1, 1, 2, 2, 2, 3, 1, 1, 1, 1, 2, 2, 3, 3};

uint8_t colour_at(const tile_art& art, int32_t x, int32_t y) {
    const char c = art[static_cast<size_t>(y)][x];
    if (c >= '0' && c <= '9') {
        return static_cast<uint8_t>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<uint8_t>(c - 'A' + 10);
    }
    return 0;
}

constexpr int32_t slot_bytes = 132;
constexpr int32_t slots = 64;

// Packs a 16x16 tile as the 16-colour image block: width 16, height 16, then per row the four
// bit planes (colour bit 0 first) of two bytes each, leftmost pixel in bit 7.
void pack_16_colours(const tile_art& art, uint8_t* block) {
    block[0] = 16, block[1] = 0, block[2] = 16, block[3] = 0;
    uint8_t* out = block + 4;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t plane = 0; plane < 4; ++plane) {
            for (int32_t half = 0; half < 2; ++half) {
                uint8_t byte = 0;
                for (int32_t bit = 0; bit < 8; ++bit) {
                    if ((colour_at(art, half * 8 + bit, y) >> plane) & 1) {
                        byte = static_cast<uint8_t>(byte | (0x80 >> bit));
                    }
                }
                *out++ = byte;
            }
        }
    }
}

// Packs a 16x16 tile as the 4-colour image block: width field 32 (the row in bits), height 16,
// then per row four bytes of four pixels, leftmost pixel in bits 7-6.
void pack_4_colours(const tile_art& art, uint8_t* block) {
    block[0] = 32, block[1] = 0, block[2] = 16, block[3] = 0;
    uint8_t* out = block + 4;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t quarter = 0; quarter < 4; ++quarter) {
            uint8_t byte = 0;
            for (int32_t p = 0; p < 4; ++p) {
                const uint8_t c = four_colour_of[colour_at(art, quarter * 4 + p, y)];
                byte = static_cast<uint8_t>(byte | (c << (6 - 2 * p)));
            }
            *out++ = byte;
        }
    }
}

std::vector<uint8_t> sprite_sheet(bool sixteen_colours) {
    std::vector<uint8_t> data(static_cast<size_t>(slots * slot_bytes), 0);
    for (int32_t k = 0; k < slots; ++k) {
        const tile_art& art = k >= 1 && k <= 16 ? tiles[k] : spare;
        uint8_t* block = data.data() + k * slot_bytes;
        if (sixteen_colours) {
            pack_16_colours(art, block);
        } else {
            pack_4_colours(art, block);
        }
    }
    return data;
}

// ---- Levels ----

// Cell values: the tile numbers of the keys A to P.
constexpr int16_t WALL = 1, STONE = 2, BLUE_GEM = 3, RED_GEM = 4, DOOR = 5, KEY = 6, PLAYER = 7,
                  EXIT = 8, WATER = 9, BOULDER = 10, COIN = 11, MONSTER = 12, FLOOR = 13, BUSH = 14,
                  IRON_DOOR = 15, SPIKES = 16;

// The level file keeps the 61 levels of one cell side by side: (l, x, y) is value
// l + 61x + 1037y.
constexpr int32_t level_count = 61, columns = 17, rows = 13;
constexpr int32_t level_values = level_count * columns * rows;

struct level_grid {
    int16_t cell[columns][rows] = {};
};

// A small deterministic generator, so every run writes the same levels.
struct generator {
    uint32_t state = 1;
    int32_t below(int32_t n) {
        state = state * 1103515245u + 12345u;
        return static_cast<int32_t>((state >> 16) % static_cast<uint32_t>(n));
    }
};

// Puts `value` on a free floor cell of the editable inside (columns 2..15, rows 2..11).
void scatter(level_grid& g, generator& r, int16_t value, int32_t count) {
    for (int32_t placed = 0, tries = 0; placed < count && tries < 500; ++tries) {
        const int32_t x = 2 + r.below(14);
        const int32_t y = 2 + r.below(10);
        if (g.cell[x][y] == FLOOR) {
            g.cell[x][y] = value;
            ++placed;
        }
    }
}

// Level n: a walled border, one to three inner walls with passages (one of them behind a door
// whose key lies somewhere), a pond or bushes, gems, coins, boulders, spikes and monsters, the
// player and the exit. The generator is seeded with n, so levels 1..60 all differ.
level_grid make_level(int32_t n) {
    level_grid g;
    generator r{static_cast<uint32_t>(n) * 7919u + 17u};
    for (int32_t x = 1; x <= 16; ++x) {
        for (int32_t y = 1; y <= 12; ++y) {
            const bool border = x == 1 || x == 16 || y == 1 || y == 12;
            g.cell[x][y] = border ? (r.below(7) == 0 ? STONE : WALL) : FLOOR;
        }
    }
    const int16_t inner = n % 3 == 0 ? STONE : WALL;
    const int32_t walls = 1 + n % 3;
    for (int32_t w = 0; w < walls; ++w) {
        if ((w + n) % 2 == 0) {
            const int32_t x = 4 + r.below(10);
            const int32_t gap = 2 + r.below(10);
            for (int32_t y = 2; y <= 11; ++y) {
                g.cell[x][y] = y == gap ? (w == 0 ? (n % 2 ? DOOR : IRON_DOOR) : FLOOR) : inner;
            }
        } else {
            const int32_t y = 4 + r.below(6);
            const int32_t gap = 2 + r.below(14);
            for (int32_t x = 2; x <= 15; ++x) {
                g.cell[x][y] = x == gap ? FLOOR : inner;
            }
        }
    }
    if (n % 4 == 1) {
        const int32_t x0 = 3 + r.below(9), y0 = 3 + r.below(6);
        for (int32_t x = x0; x < x0 + 3; ++x) {
            for (int32_t y = y0; y < y0 + 2; ++y) {
                if (g.cell[x][y] == FLOOR) {
                    g.cell[x][y] = WATER;
                }
            }
        }
    } else {
        scatter(g, r, BUSH, 2 + n % 4);
    }
    scatter(g, r, KEY, 1);
    scatter(g, r, BLUE_GEM, 3 + n % 5);
    scatter(g, r, RED_GEM, 1 + n % 3);
    scatter(g, r, COIN, 2 + n % 4);
    scatter(g, r, BOULDER, 2 + n % 6);
    scatter(g, r, SPIKES, n / 12);
    scatter(g, r, MONSTER, 1 + n / 10);
    scatter(g, r, PLAYER, 1);
    scatter(g, r, EXIT, 1);
    return g;
}

std::vector<uint8_t> level_file_data() {
    std::vector<uint8_t> data(static_cast<size_t>(level_values) * 2, 0);
    for (int32_t l = 1; l <= 60; ++l) {
        const level_grid g = make_level(l);
        for (int32_t x = 0; x < columns; ++x) {
            for (int32_t y = 0; y < rows; ++y) {
                const size_t at = 2 * static_cast<size_t>(l + 61 * x + 1037 * y);
                const auto value = static_cast<uint16_t>(g.cell[x][y]);
                data[at] = static_cast<uint8_t>(value & 0xFF);
                data[at + 1] = static_cast<uint8_t>(value >> 8);
            }
        }
    }
    return data;
}

// ---- Files ----

// Writes a memory-image file unless `path` exists already. Returns false on failure.
bool write_image_file(const std::string& path, uint16_t segment, const std::vector<uint8_t>& data) {
    std::FILE* existing = std::fopen(path.c_str(), "rb");
    if (existing != nullptr) {
        std::fclose(existing);
        std::printf("%s exists, left as it is\n", path.c_str());
        return true;
    }
    // "x": never over a file that appeared meanwhile.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    const auto length = static_cast<uint16_t>(data.size());
    const uint8_t header[7] = {
        0xFD, static_cast<uint8_t>(segment & 0xFF), static_cast<uint8_t>(segment >> 8), 0,
        0,    static_cast<uint8_t>(length & 0xFF),  static_cast<uint8_t>(length >> 8)};
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
              std::fwrite(data.data(), 1, data.size(), file) == data.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::perror(path.c_str());
        std::remove(path.c_str());
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argc > 0 ? argv[0] : "make-samples");
        return 2;
    }
    const std::string directory = std::string(argv[1]) + "/";
    // The segments are those of the arrays the files fill: SPRITES at 0x1050, LEVELS at 0x1260.
    bool ok = write_image_file(directory + "Korel.lev", 0x1260, level_file_data());
    ok = write_image_file(directory + "Korel.c04", 0x1050, sprite_sheet(false)) && ok;
    ok = write_image_file(directory + "Korel.e16", 0x1050, sprite_sheet(true)) && ok;
    return ok ? 0 : 1;
}
