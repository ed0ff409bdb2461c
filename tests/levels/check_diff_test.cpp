// check and diff on good and damaged files: their reports and exit codes, and the help and usage
// conventions of the tool.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/levels/levels_support.h"

namespace {

using namespace levels_test;

// Runs the korel-levels tool on good, damaged and missing files and compares its exit status and
// its text with expected values. The damaged files are made by reading a sample into memory,
// changing a few bytes and writing the result under another name, so the samples stay intact for
// the cases that follow. Check puts its findings on standard output and gives 1 when one of them
// counts as a fault; diff gives 0 for equal levels, 1 for differences and 2 when a file cannot be
// loaded. Misuse gives 2 with the complaint on standard error.
class CheckAndDiff : public SampleFiles {};

TEST_F(CheckAndDiff, check_reports_each_damage_and_fails_only_on_what_the_editor_cannot_do) {
    const bytes lev = read_bytes(at("Korel.lev"));
    const bytes e16 = read_bytes(at("Korel.e16"));
    const auto write_without_slot_40 = [&] {
        bytes f = e16;
        // The images start after the 7-byte header and a slot takes 132 bytes, so slot 40 is bytes
        // 5287 to 5418. Zeroing them clears the slot's size along with its pixels, which is why
        // the reports say 0 x 0.
        std::fill(f.begin() + 7 + 132 * 40, f.begin() + 7 + 132 * 41, 0);
        write_bytes(at("a.e16"), f);
    };
    struct damage {
        const char* name;
        std::function<void()> make;  // writes the files the case checks
        std::vector<std::string> files;
        int status;
        std::string report;
    };
    const damage cases[] = {
        {"the samples",
         [] {},
         {"Korel.lev", "Korel.c04", "Korel.e16"},
         0,
         "Korel.lev: ok (60 levels)\nKorel.c04: ok (tiles for mode 1)\n"
         "Korel.e16: ok (tiles for mode 7)\n"},
        {"cells outside 0..63 in levels 1..60",
         [&] {
             bytes f = lev;
             // 64 and -1 lie just outside the range on either side. Level 60, column 16, row 12 is
             // the far corner of the block: 61 levels of 17 columns and 13 rows make 13481 values
             // of two bytes, the 26962 bytes named in the reports.
             set_value(f, 3, 5, 7, 64);
             set_value(f, 60, 16, 12, -1);
             set_value(f, 0, 5, 7, 999);  // level 0 is never drawn
             set_value(f, 4, 0, 3, 999);  // nor is column 0
             write_bytes(at("a.lev"), f);
         },
         {"a.lev"},
         1,
         "a.lev: level 3, column 5, row 7: value 64 cannot be drawn (0..63)\n"
         "a.lev: level 60, column 16, row 12: value -1 cannot be drawn (0..63)\n"},
        {"not a memory-image header",
         [&] {
             bytes f = lev;
             // The levels behind the spoilt byte are complete, so the report adds the repair hint.
             // The case that is cut short gets no such hint, because 100 bytes of its levels are
             // gone.
             f[0] = 0x3C;
             write_bytes(at("a.lev"), f);
         },
         {"a.lev"},
         1,
         "a.lev: not a memory-image header: the first byte is 3C, not FD (the editor stops with "
         "\"Bad file mode\")\n"
         "a.lev: the 26962 bytes of levels after the header are all there: 'korel-levels repair "
         "a.lev -o FILE' writes them as a sound level file\n"},
        {"too short for a header",
         [&] { write_bytes(at("a.lev"), bytes(lev.begin(), lev.begin() + 5)); },
         {"a.lev"},
         1,
         "a.lev: too short for a memory-image header (5 bytes; the editor stops with \"Bad file "
         "mode\")\n"},
        {"cut short",
         [&] { write_bytes(at("a.lev"), bytes(lev.begin(), lev.end() - 100)); },
         {"a.lev"},
         1,
         "a.lev: the file holds 26862 data bytes, fewer than its length field's 26962 (the "
         "editor stops with \"Bad file mode\")\n"},
        {"a smaller length field",
         [&] {
             bytes f = lev;
             // The length is stored low byte first and 26962 is 0x6952, so both bytes have to
             // change: with f[6] left at 0x69 the field would say 26980, not 100. The 26862 bytes
             // reported as never read are 26962 - 100.
             f[5] = 100;
             f[6] = 0;
             write_bytes(at("a.lev"), f);
         },
         {"a.lev"},
         1,
         "a.lev: the length field says 100 bytes, the editor expects 26962\n"
         "a.lev: 26862 bytes after the block are never read\n"
         "a.lev: the 26962 bytes of levels after the header are all there: 'korel-levels repair "
         "a.lev -o FILE' writes them as a sound level file\n"},
        {"a tile slot of the wrong size",
         [&] {
             bytes f = e16;
             // A slot begins with the width of its image, so this turns 16 into 32 and leaves the
             // height and the pixels as they were.
             f[7 + 132 * 5] = 32;
             write_bytes(at("a.e16"), f);
         },
         {"a.e16"},
         1,
         "a.e16: slot 5 does not fit mode 7: it holds an image of 32 x 16, not 16 x 16; PUT draws "
         "it where it fits on the screen, but not as one tile\n"},
        {"an empty spare slot that no level uses",
         [&] { write_without_slot_40(); },
         {"a.e16", "Korel.lev"},
         0,
         "a.e16: note: slot 40 does not fit mode 7: it holds no image (header 0 x 0); PUT refuses "
         "it: an image of no pixels (no level checked here uses it)\na.e16: ok (tiles for mode "
         "7)\nKorel.lev: ok (60 levels)\n"},
        {"the same slot used by a level",
         [&] {
             write_without_slot_40();
             bytes f = lev;
             // One cell that draws slot 40 turns the note of the case before into a fault. 40 is
             // within 0..63, so the level file is still ok and the status 1 comes from the tile
             // file, whose verdict depends on a level file named after it.
             set_value(f, 2, 3, 3, 40);
             write_bytes(at("a.lev"), f);
         },
         {"a.e16", "a.lev"},
         1,
         "a.e16: slot 40 does not fit mode 7: it holds no image (header 0 x 0); PUT refuses it: an "
         "image of no pixels\n"
         "a.lev: ok (60 levels)\n"},
        {"a file of no known kind",
         [&] { write_bytes(at("levels.bin"), e16); },
         {"levels.bin"},
         1,
         "levels.bin: cannot tell a level file from a tile file (name it .lev, .c04 or .e16, or "
         "give --mode for a tile file)\n"},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.name);
        // The cases share one directory and reuse the names a.lev and a.e16, so the files must be
        // made just before the run that reads them.
        d.make();
        std::vector<std::string> args = {"check"};
        args.insert(args.end(), d.files.begin(), d.files.end());
        const tool_run r = tool(args);
        EXPECT_EQ(r.status, d.status);
        EXPECT_EQ(r.out, d.report);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CheckAndDiff, check_of_tiles_drawn_in_the_other_mode_lists_every_slot) {
    // The name decides the mode: these images pass as mode 7 under .e16, but under .c04 they are
    // measured for mode 1, where the same header reads as 8 pixels wide instead of 16.
    std::filesystem::copy_file(at("Korel.e16"), at("wrong.c04"));
    const tool_run r = tool({"check", "wrong.c04"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.out.substr(0, r.out.find('\n')),
        "wrong.c04: slot 1 does not fit mode 1: it holds an image of 8 x 16, not 16 x 16; PUT "
        "draws it where it fits on the screen, but not as one tile");
    // With slot 1 on the first line, 63 lines is what slots 1 to 63 give at one line a slot. A
    // closing "ok" line or a line for slot 0 would change the count.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 63);
}

TEST_F(CheckAndDiff, diff_lists_changed_cells_as_tile_letters_and_sets_the_status) {
    bytes changed = read_bytes(at("Korel.lev"));
    const bytes original = changed;
    // The new values cover the spellings of a cell: 0 is a dot, 7 the letter G, 40 a plain number
    // and -2 a number in brackets. A line appears where a value differs, so the sample must not
    // already hold these values in these cells.
    set_value(changed, 1, 2, 2, 0);
    set_value(changed, 1, 16, 12, 40);
    set_value(changed, 59, 5, 3, -2);
    set_value(changed, 0, 1, 1, 7);
    write_bytes(at("changed.lev"), changed);
    // Bytes after the block are not loaded, so they make no difference.
    bytes longer = original;
    longer.push_back(0x55);
    write_bytes(at("longer.lev"), longer);
    bytes broken = original;
    broken[0] = 0;
    write_bytes(at("broken.lev"), broken);

    // Spells a cell of the unchanged sample, so the left side of an expected line follows the file
    // instead of being written out here. The index counts two-byte values, hence the doubling, the
    // 7 bytes of header and the low byte first.
    const auto cell = [&](int32_t l, int32_t x, int32_t y) {
        return levels::cell_spelling(original[7 + 2 * levels::value_index(l, x, y)] |
                                     (original[8 + 2 * levels::value_index(l, x, y)] << 8));
    };
    const tool_run d = tool({"diff", "Korel.lev", "changed.lev"});
    EXPECT_EQ(d.status, 1);
    // Level 0 comes after level 59 despite its lower number, and is marked as hidden. Its old
    // value is expected to be 0, spelled as a dot.
    EXPECT_EQ(d.out, "level 1, column 2, row 2: " + cell(1, 2, 2) + " -> .\n" +
                         "level 1, column 16, row 12: " + cell(1, 16, 12) + " -> 40\n" +
                         "level 59, column 5, row 3: " + cell(59, 5, 3) + " -> [-2]\n" +
                         "level 0, column 1, row 1 (hidden): . -> G\n");

    struct pair_case {
        const char* a;
        const char* b;
        int status;
        const char* out;
        const char* err;
    };
    // Status 2 keeps a file that cannot be loaded apart from a real difference, which gives 1. The
    // failing file is the second operand in one case and the first in the other.
    for (const pair_case& p : {
             pair_case{"Korel.lev", "Korel.lev", 0, "", ""},
             pair_case{"Korel.lev", "longer.lev", 0, "", ""},
             pair_case{"Korel.lev", "broken.lev", 2, "",
                       "korel-levels: broken.lev: not a memory-image header: the first byte is "
                       "00, not FD (the editor stops with \"Bad file mode\")\n"},
             pair_case{"gone.lev", "Korel.lev", 2, "",
                       "korel-levels: gone.lev: cannot open: No such file or directory\n"},
         }) {
        SCOPED_TRACE(std::string(p.a) + " " + p.b);
        const tool_run r = tool({"diff", p.a, p.b});
        EXPECT_EQ(r.status, p.status);
        EXPECT_EQ(r.out, p.out);
        EXPECT_EQ(r.err, p.err);
    }
}

TEST_F(CheckAndDiff, help_goes_to_standard_output_and_usage_errors_give_status_2) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"help", "diff"},
                                               {"check", "--help"},
                                               {"render", "-h"},
                                               {"dump", "--help"},
                                               {"load", "--help"},
                                               {"diff", "--help"}}) {
        SCOPED_TRACE(args[0]);
        const tool_run r = tool(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, 19), "Usage: korel-levels");
        EXPECT_EQ(r.err, "");
    }
    struct misuse {
        std::vector<std::string> args;
        const char* first_line;
    };
    // The values sit where a check could slip: no arguments at all, a mode other than 1 and 7, and
    // level 61, one past the last. The test itself writes neither tiles.bin nor a.txt, so the
    // complaint about the arguments has to come before one about a missing file.
    for (const misuse& m : {
             misuse{{}, "korel-levels: no command given"},
             misuse{{"frobnicate"}, "korel-levels: unknown command 'frobnicate'"},
             misuse{{"check"}, "korel-levels: check: no file given"},
             misuse{{"check", "--mode", "3", "Korel.e16"},
                    "korel-levels: check: --mode takes 1 or 7"},
             misuse{{"render", "Korel.lev", "tiles.bin", "-o", "x.png"},
                    "korel-levels: render: cannot tell the mode from 'tiles.bin' (not .c04 or "
                    ".e16): give --mode 1 or 7"},
             misuse{{"render", "Korel.lev", "Korel.e16", "--level", "61", "-o", "x.png"},
                    "korel-levels: render: --level takes a level number 1..60"},
             misuse{{"load", "a.txt"}, "korel-levels: load: no output file given (-o LEVELS)"},
             misuse{{"diff", "Korel.lev"}, "korel-levels: diff: give two level files"},
         }) {
        SCOPED_TRACE(m.first_line);
        const tool_run r = tool(m.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Text after the first line is left unchecked. If there is no line break, find gives npos
        // and the whole text is compared.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), m.first_line);
    }
}

}  // namespace
