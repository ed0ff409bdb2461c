// The text form of the level file: how values are spelled, round trips through dump and load
// byte for byte, and malformed texts refused with their position and nothing written.
#include "levels/text_form.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/levels/levels_support.h"

namespace {

using namespace levels_test;
using levels::level_array;
using levels::value_index;

// The line of the text that holds row `row` of level `level`.
std::string row_line(const std::string& text, int32_t level, int32_t row) {
    // The line ends on both sides keep level 1 from matching level 10. The level must be present
    // in the text, as a failed search is not handled here.
    size_t at = text.find("\nlevel " + std::to_string(level) + "\n");
    // Moves from the line end before the heading to the one after it, just ahead of row 1.
    at = text.find('\n', at + 1);
    // Each step passes one row, so row 1 takes none and row 3 takes two.
    for (int32_t r = 1; r < row; ++r) {
        at = text.find('\n', at + 1);
    }
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(LevelText, spells_each_kind_of_value_and_lists_only_non_zero_hidden_values) {
    level_array values = {};
    // Both sides of each change of spelling: 0 is a dot, 1 to 16 are the letters A to P, 17 to 63
    // are plain numbers, and anything else stands in brackets, out to the limits of 16 bits.
    const int16_t row[16] = {0, 1, 13, 16, 17, 40, 63, 64, -1, -32768, 32767, 0, 0, 0, 0, 5};
    for (int32_t c = 1; c <= 16; ++c) {
        values[value_index(7, c, 3)] = row[c - 1];
    }
    // Cells count from 1 in all three directions, so index 0 in any of them is a place no row of
    // the text shows. One value goes into each kind.
    values[value_index(0, 4, 5)] = 12;     // level 0
    values[value_index(9, 0, 2)] = -7;     // column 0
    values[value_index(60, 16, 0)] = 300;  // row 0
    const std::string text = levels::levels_to_text(values);

    EXPECT_EQ(text.substr(0, text.find('\n')), "KOREL levels 1");
    EXPECT_EQ(row_line(text, 7, 3), ". A M P 17 40 63 [64] [-1] [-32768] [32767] . . . . E");
    EXPECT_EQ(row_line(text, 7, 2), ". . . . . . . . . . . . . . . .");
    // Compares through to the end of the text, so the hidden list must come last and hold nothing
    // beyond these three lines.
    EXPECT_EQ(text.substr(text.find("\nhidden\n")),
              "\nhidden\n"
              "level 0 column 4 row 5: 12\n"
              "level 9 column 0 row 2: -7\n"
              "level 60 column 16 row 0: 300\n");

    // Starts all zero, so the values can only have come from the text.
    level_array back = {};
    levels::text_problem problem;
    ASSERT_TRUE(levels::levels_from_text(text, back, problem)) << problem.message;
    EXPECT_EQ(back, values);
}

TEST_F(SampleFiles, dump_then_load_gives_the_same_file_byte_for_byte) {
    // The sample, and files whose every data byte is random: values of every kind, drawable or
    // not, in the levels and in the hidden places.
    std::vector<std::string> names = {"Korel.lev"};
    // A fixed seed gives the same files on every run, so a failure can be repeated.
    std::mt19937 random(20240601);
    for (int32_t i = 0; i < 3; ++i) {
        // The header has to be the real one; only the data after it is random.
        bytes file(levels::editor_level_header.begin(), levels::editor_level_header.end());
        for (int32_t b = 0; b < levels::level_data_bytes; ++b) {
            // Two random bytes make a value, and only 64 of the 65536 possible ones are drawable,
            // so nearly all of them take the bracketed form.
            file.push_back(static_cast<uint8_t>(random()));
        }
        names.push_back("random" + std::to_string(i) + ".lev");
        write_bytes(at(names.back()), file);
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const tool_run dump = tool({"dump", name});
        ASSERT_EQ(dump.status, 0) << dump.err;
        // Values that cannot be drawn are no reason for dump to complain.
        EXPECT_EQ(dump.err, "");
        write_text(at(name + ".txt"), dump.out);
        const tool_run load = tool({"load", name + ".txt", "-o", "back.lev"});
        ASSERT_EQ(load.status, 0) << load.err;
        EXPECT_EQ(read_bytes(at("back.lev")), read_bytes(at(name)));
    }
}

TEST(LevelText, refuses_malformed_text_at_the_line_and_column_of_the_fault) {
    level_array values = {};
    // A single letter in row 1 keeps every cell one character wide, which the offsets below rely
    // on.
    values[value_index(1, 1, 1)] = 1;
    const std::string good = levels::levels_to_text(values);
    // Lines of the good text: 1 names the form, 2..4 are comments, 5 is blank, 6 is "level 1",
    // 7..18 its rows, 19 blank, 20 "level 2", and so on, 14 lines to a level, 844 the last.
    const size_t level1_row3 = good.find("\nlevel 1\n") + 9 + 2 * 32;
    // Line and column count from 1. The offset above skips the 9 characters of the heading with
    // its line ends, then two rows of 32: 16 cells, 15 spaces and a line end. Cell c of a row
    // therefore starts at offset 2(c - 1), so the third is at offset 4, column 5.
    struct fault {
        const char* name;
        std::string text;
        int32_t line;
        int32_t column;
        const char* message;
    };
    const fault faults[] = {
        {"short row", std::string(good).erase(level1_row3 + 28, 2), 9, 30,
         "row 3 of level 1 has 15 cells, 16 expected"},
        {"long row", std::string(good).insert(level1_row3 + 31, " A"), 9, 33,
         "row 3 of level 1 has 17 cells, 16 expected"},
        {"unknown cell code", std::string(good).replace(level1_row3 + 4, 1, "Q"), 9, 5,
         "unknown cell code \"Q\""},
        {"small number", std::string(good).replace(level1_row3 + 4, 1, "5"), 9, 5,
         "unknown cell code \"5\" (5 is written E)"},
        {"lower-case tile letter", std::string(good).replace(level1_row3 + 4, 1, "c"), 9, 5,
         "unknown cell code \"c\" (tiles are capital letters: write C)"},
        {"drawable value in brackets", std::string(good).replace(level1_row3, 1, "[0]"), 9, 1,
         "the value 0 is written ."},
        {"value too large", std::string(good).replace(level1_row3, 1, "[40000]"), 9, 1,
         "the value 40000 is outside -32768..32767"},
        {"missing level",
         std::string(good).erase(good.find("level 2\n"),
                                 good.find("level 3\n") - good.find("level 2\n")),
         20, 7, "found level 3 where level 2 was expected (level 2 is missing)"},
        {"level twice", std::string(good).replace(good.find("level 3\n"), 7, "level 1"), 34, 7,
         "level 1 is given twice"},
        {"missing row", std::string(good).erase(level1_row3, 32), 19, 1,
         "level 1 has 11 rows, 12 expected"},
        {"text ends early", good.substr(0, good.find("level 60\n")), 832, 1,
         "the text ends before level 60 (levels 60..60 are missing)"},
        {"wrong first line", "KOREL levels 2" + good.substr(14), 1, 1,
         "not a level text: the first line must be \"KOREL levels 1\""},
        {"hidden cell of a level", good + "hidden\nlevel 4 column 2 row 3: 9\n", 846, 1,
         "level 4 column 2 row 3 is a cell of the level: write it in its rows"},
        {"hidden value twice",
         good + "hidden\nlevel 0 column 2 row 3: 9\nlevel 0 column 2 row 3: 8\n", 847, 1,
         "given twice (first on line 846)"},
    };
    for (const fault& f : faults) {
        SCOPED_TRACE(f.name);
        level_array out = {};
        out[0] = 99;
        levels::text_problem problem;
        EXPECT_FALSE(levels::levels_from_text(f.text, out, problem));
        EXPECT_EQ(problem.message, f.message);
        EXPECT_EQ(problem.line, f.line);
        EXPECT_EQ(problem.column, f.column);
        EXPECT_EQ(out[0], 99);  // nothing taken over from a refused text
    }
}

TEST(LevelText, accepts_comments_blank_lines_wider_spacing_and_crlf_line_ends) {
    level_array values = {};
    values[value_index(2, 3, 4)] = 7;
    std::string text = levels::levels_to_text(values);
    // The search resumes two characters on because the line end has moved to at + 1; starting
    // there would find it again and never finish.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.replace(at, 1, "\r\n");
    }
    // These lines end in a plain \n, so the text also mixes both kinds of line end.
    text.insert(text.find("level 5"), "# the fifth level\n\n");
    // The same three cells, now parted by three spaces and by a space, a tab and a space's absence
    // of meaning: only the gaps change, not the number of cells.
    text.replace(text.find(". . ."), 5, ".   .\t.");
    level_array back = {};
    levels::text_problem problem;
    ASSERT_TRUE(levels::levels_from_text(text, back, problem)) << problem.message;
    EXPECT_EQ(back, values);
}

TEST_F(SampleFiles, load_of_a_faulty_text_reports_its_position_and_writes_nothing) {
    const bytes original = read_bytes(at("Korel.lev"));
    std::string text = tool({"dump", "Korel.lev"}).out;
    text.replace(text.find("\nlevel 30\n") + 10, 1, "z");
    write_text(at("bad.txt"), text);

    // One target does not exist yet and the other does: the first must not appear, the second must
    // keep its bytes.
    for (const char* target : {"new.lev", "Korel.lev"}) {
        SCOPED_TRACE(target);
        const tool_run load = tool({"load", "bad.txt", "-o", target});
        EXPECT_EQ(load.status, 1);
        EXPECT_EQ(load.err,
                  "korel-levels: bad.txt:413:1: unknown cell code \"z\"\nkorel-levels: nothing "
                  "written\n");
    }
    EXPECT_FALSE(std::filesystem::exists(at("new.lev")));
    EXPECT_EQ(read_bytes(at("Korel.lev")), original);
    // Only the two files the tool was given and the samples: no half-written file beside them.
    int32_t entries = 0;
    // bad.txt and the samples Korel.lev, Korel.c04 and Korel.e16 make the four entries; a
    // temporary file left behind would be a fifth.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) {
        ++entries;
    }
    EXPECT_EQ(entries, 4);
}

}  // namespace
