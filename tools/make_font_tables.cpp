// Generator of runtime/screen/font_tables_generated.cpp: finds the 8x8 and 8x16 code-page-437
// character sets and the default 256-colour palette inside a VGA BIOS image by their content.
//
//   make-font-tables VGA_BIOS_IMAGE OUTPUT_CPP
//
// Run from the repository root as
//   build/tools/make-font-tables /usr/share/seabios/vgabios-stdvga.bin
//       runtime/screen/font_tables_generated.cpp
// The output is committed, so a normal build needs neither this tool nor the image.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

// Where the tables sit in the image this project was generated from; the search by content is
// what counts, these only confirm that the same tables were found.
constexpr size_t known_offset_8x8 = 37312;
constexpr size_t known_offset_8x16 = 29632;
constexpr size_t known_offset_palette = 28000;

constexpr size_t glyph_count = 256;
constexpr size_t palette_bytes = 256 * 3;

// Glyph "A" (65) of each set, one byte per row, bit 7 the leftmost pixel.
constexpr std::array<uint8_t, 8> glyph_a_8x8 = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
constexpr std::array<uint8_t, 16> glyph_a_8x16 = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                                  0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};

// The 16 standard colours as 6-bit DAC values, then the first three steps of the grey ramp.
constexpr std::array<uint8_t, 57> palette_start = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x2A, 0x00, 0x00, 0x2A, 0x2A, 0x2A, 0x00, 0x00,
    0x2A, 0x00, 0x2A, 0x2A, 0x15, 0x00, 0x2A, 0x2A, 0x2A, 0x15, 0x15, 0x15, 0x15, 0x15, 0x3F,
    0x15, 0x3F, 0x15, 0x15, 0x3F, 0x3F, 0x3F, 0x15, 0x15, 0x3F, 0x15, 0x3F, 0x3F, 0x3F, 0x15,
    0x3F, 0x3F, 0x3F, 0x00, 0x00, 0x00, 0x05, 0x05, 0x05, 0x08, 0x08, 0x08};

template <size_t N>
std::vector<size_t> occurrences(const bytes& image, const std::array<uint8_t, N>& pattern) {
    std::vector<size_t> found;
    for (size_t at = 0; at + N <= image.size(); ++at) {
        bool same = true;
        for (size_t i = 0; i < N && same; ++i) {
            same = image[at + i] == pattern[i];
        }
        if (same) {
            found.push_back(at);
        }
    }
    return found;
}

bool glyph_is(const bytes& image, size_t table, size_t height, size_t glyph, uint8_t every_row) {
    for (size_t r = 0; r < height; ++r) {
        if (image[table + glyph * height + r] != every_row) {
            return false;
        }
    }
    return true;
}

// A character set is the table around an "A" glyph in which glyph 0 and the space are blank and
// the full block (219) is solid; other byte runs that happen to look like an "A" fail these.
template <size_t N>
std::optional<size_t> find_charset(const bytes& image, const std::array<uint8_t, N>& glyph_a,
                                   const char* name) {
    const size_t height = N;
    std::vector<size_t> tables;
    for (size_t at : occurrences(image, glyph_a)) {
        if (at < 65 * height || at - 65 * height + glyph_count * height > image.size()) {
            continue;
        }
        const size_t table = at - 65 * height;
        if (glyph_is(image, table, height, 0, 0x00) && glyph_is(image, table, height, 32, 0x00) &&
            glyph_is(image, table, height, 219, 0xFF)) {
            tables.push_back(table);
        }
    }
    if (tables.size() != 1) {
        std::fprintf(stderr, "make-font-tables: %zu candidates for the %s character set\n",
                     tables.size(), name);
        return std::nullopt;
    }
    return tables[0];
}

// The palette starts with the standard colours and the grey ramp, holds 6-bit values only, runs
// the grey ramp 16..31 up to full white, and ends with eight black entries.
std::optional<size_t> find_palette(const bytes& image) {
    std::vector<size_t> tables;
    for (size_t at : occurrences(image, palette_start)) {
        if (at + palette_bytes > image.size()) {
            continue;
        }
        bool sound = true;
        for (size_t i = 0; i < palette_bytes && sound; ++i) {
            sound = image[at + i] <= 0x3F;
        }
        for (size_t e = 16; e < 32 && sound; ++e) {
            const uint8_t* rgb = &image[at + e * 3];
            sound = rgb[0] == rgb[1] && rgb[1] == rgb[2] && (e == 16 || rgb[0] > rgb[-3]);
        }
        sound = sound && image[at + 31 * 3] == 0x3F;
        for (size_t i = 248 * 3; i < palette_bytes && sound; ++i) {
            sound = image[at + i] == 0;
        }
        if (sound) {
            tables.push_back(at);
        }
    }
    if (tables.size() != 1) {
        std::fprintf(stderr, "make-font-tables: %zu candidates for the 256-colour palette\n",
                     tables.size());
        return std::nullopt;
    }
    return tables[0];
}

void report_offset(const char* name, size_t found, size_t known) {
    if (found == known) {
        std::printf("%s at byte %zu, as expected\n", name, found);
    } else {
        std::printf("%s at byte %zu (expected %zu in the reference image)\n", name, found, known);
    }
}

// Eight glyph rows to a line, the glyph number beside its first row; ROW expands each row to its
// eight pixel bytes.
void write_charset(std::ostream& out, const char* name, const bytes& image, size_t table,
                   size_t height) {
    out << "extern const uint8_t " << name << "[256 * " << height << " * 8] = {\n";
    char row[16];
    for (size_t g = 0; g < glyph_count; ++g) {
        for (size_t r = 0; r < height; ++r) {
            const unsigned bits = image[table + g * height + r];
            std::snprintf(row, sizeof row, " ROW(0x%02X),", bits);
            out << (r % 8 == 0 ? "   " : "") << row;
            if (r % 8 == 7) {
                out << (r == 7 ? "  // " + std::to_string(g) : std::string()) << "\n";
            }
        }
    }
    out << "};\n";
}

void write_palette(std::ostream& out, const bytes& image, size_t table) {
    out << "extern const uint32_t palette_256_rgb[256] = {\n";
    char entry[16];
    for (size_t e = 0; e < 256; ++e) {
        uint32_t rgb = 0;
        for (size_t c = 0; c < 3; ++c) {
            const double six_bit = image[table + e * 3 + c];
            rgb = rgb << 8 | static_cast<uint32_t>(std::lround(six_bit * 255.0 / 63.0));
        }
        std::snprintf(entry, sizeof entry, "0x%06X,", static_cast<unsigned>(rgb));
        out << (e % 8 == 0 ? "   " : "") << ' ' << entry << (e % 8 == 7 ? "\n" : "");
    }
    out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-font-tables VGA_BIOS_IMAGE OUTPUT_CPP\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make-font-tables: cannot read %s\n", argv[1]);
        return 1;
    }
    const bytes image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    const auto table_8x8 = find_charset(image, glyph_a_8x8, "8x8");
    const auto table_8x16 = find_charset(image, glyph_a_8x16, "8x16");
    const auto palette = find_palette(image);
    if (!table_8x8 || !table_8x16 || !palette) {
        return 1;
    }
    report_offset("8x8 character set", *table_8x8, known_offset_8x8);
    report_offset("8x16 character set", *table_8x16, known_offset_8x16);
    report_offset("256-colour palette", *palette, known_offset_palette);

    std::ostringstream out;
    out << "// Generated by make-font-tables (tools/make_font_tables.cpp); do not edit. From the\n"
           "// repository root:\n"
           "//   build/tools/make-font-tables /usr/share/seabios/vgabios-stdvga.bin\n"
           "//       runtime/screen/font_tables_generated.cpp\n"
           "// The code-page-437 character sets, one byte per pixel, and the default 256-colour\n"
           "// palette as 0xRRGGBB.\n\n"
           "#include \"runtime/screen/font_tables.h\"\n\n"
           "// clang-format off\n"
           "// One glyph row, bit 7 the leftmost pixel, as eight pixels of 0 or 255.\n"
           "#define ROW(b) \\\n"
           "    ((b) & 0x80 ? 255 : 0), ((b) & 0x40 ? 255 : 0), ((b) & 0x20 ? 255 : 0), \\\n"
           "    ((b) & 0x10 ? 255 : 0), ((b) & 0x08 ? 255 : 0), ((b) & 0x04 ? 255 : 0), \\\n"
           "    ((b) & 0x02 ? 255 : 0), ((b) & 0x01 ? 255 : 0)\n\n";
    write_charset(out, "charset8x8", image, *table_8x8, 8);
    out << "\n";
    write_charset(out, "charset8x16", image, *table_8x16, 16);
    out << "\n";
    write_palette(out, image, *palette);
    out << "// clang-format on\n\n#undef ROW\n";

    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    file.close();
    if (!file) {
        std::fprintf(stderr, "make-font-tables: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
