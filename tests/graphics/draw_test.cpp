// DRAW: the editor's cursor arrow, the moves and prefixes, rotation, scale and aspect, colours,
// the number syntax with its variable references, substrings, the fill, and the errors.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/memory/memory.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/support/allocation_count.h"

using Draw = GraphicsTest;

using namespace std::string_literals;

namespace {

// Relative moves only, so the shape can be drawn from any start. Followed from (0,0), the pen
// passes (6,0), (0,6) and (0,1) and stops at (8,8), not back at the start.
const char* const arrow = "r6g6u5r4d1l3d1r1d1l1r1u1f6e2h6d1f5d1h6d1f5";

// The arrow's pixels relative to its anchor: per row, the runs of columns.
pixel_set arrow_pixels(int32_t px, int32_t py) {
    struct run {
        int32_t row, from, to;
    };
    // Columns are inclusive, and a row may have more than one run: row 6 is column 0 plus columns
    // 5 to 9. The runs add up to 7+6+6+7+8+2+5+1+5+5+3+1 = 56 pixels, the count the test asserts.
    const run runs[] = {{0, 0, 6}, {1, 0, 5}, {2, 0, 5}, {3, 0, 6},  {4, 0, 7}, {5, 0, 1},
                        {5, 4, 8}, {6, 0, 0}, {6, 5, 9}, {7, 6, 10}, {8, 7, 9}, {9, 8, 8}};
    pixel_set result;
    for (const run& r : runs) {
        for (int32_t x = r.from; x <= r.to; ++x) {
            result.insert({px + x, py + r.row});
        }
    }
    return result;
}

// Both ends are included and `from` must not exceed `to`, or the set is empty. A move to the left
// is therefore written from its end to its start: 100 back to 90 is (y, 90, 100).
pixel_set row_pixels(int32_t y, int32_t from, int32_t to) {
    pixel_set result;
    for (int32_t x = from; x <= to; ++x) {
        result.insert({x, y});
    }
    return result;
}

pixel_set column_pixels(int32_t x, int32_t from, int32_t to) {
    pixel_set result;
    for (int32_t y = from; y <= to; ++y) {
        result.insert({x, y});
    }
    return result;
}

// `a` is a copy that becomes the result. A pixel in both sets counts once, so the corner of
// "r2;\tD2 " is not doubled: 3 + 3 pixels give 5.
pixel_set joined(pixel_set a, const pixel_set& b) {
    a.insert(b.begin(), b.end());
    return a;
}

}  // namespace

class ArrowInMode : public GraphicsTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ArrowInMode, the_editor_cursor_sets_exactly_its_56_pixels) {
    img_struct* page = use_screen(GetParam());
    // A background other than 0 shows that DRAW leaves the pixels around the arrow as they were,
    // not merely blank.
    fill_page(1);
    const float cell_x = 3;
    const float cell_y = 2;
    // Sets the pen to the arrow's anchor: 3 * 16 - 12 = 36 and 2 * 16 - 12 = 20. The dot this
    // leaves is itself one of the arrow's pixels, so it does not disturb the comparison.
    sub_pset(cell_x * 16 - 12, cell_y * 16 - 12, 15, PSET_COLOR);
    vxs* commands = vxs_new_txt(arrow);

    // Read after the command string has been made, so that only what sub_draw itself allocates is
    // counted.
    const uint64_t allocations = allocations_so_far();
    sub_draw(commands);
    EXPECT_EQ(allocations_so_far(), allocations);

    const pixel_set expected = arrow_pixels(36, 20);
    ASSERT_EQ(expected.size(), 56u);
    // Colour 15 is cut to the page's range: with the 2 bits per pixel of mode 1 it becomes 3,
    // which still differs from the background 1.
    const uint8_t colour = static_cast<uint8_t>(15 & page->pixel_mask);
    for (int32_t y = 0; y < page->height; ++y) {
        for (int32_t x = 0; x < page->width; ++x) {
            ASSERT_EQ(at(x, y), expected.count({x, y}) ? colour : 1) << x << "," << y;
        }
    }
    // The pen ends 8 right of and 8 below the anchor: 36 + 8 and 20 + 8.
    EXPECT_EQ(page->x, 44.0f);
    EXPECT_EQ(page->y, 28.0f);
    EXPECT_EQ(frame.new_error, 0);
}

INSTANTIATE_TEST_SUITE_P(Draw, ArrowInMode, ::testing::Values(1, 7));

struct move_case {
    int32_t mode = 0;
    std::string commands;
    pixel_set drawn;  // the pen starts at (100, 100)
    float end_x = 0;
    float end_y = 0;
};

class DrawMove : public GraphicsTest, public ::testing::WithParamInterface<move_case> {};

TEST_P(DrawMove, draws_its_segments_and_leaves_the_pen_at_the_end) {
    const move_case& c = GetParam();
    img_struct* page = use_screen(c.mode);
    // Places the pen. The fill after it wipes the dot but leaves the pen where it is, so lit()
    // holds only what DRAW itself set; in the other order the empty command string would show a
    // pixel.
    sub_pset(100, 100, 15, PSET_COLOR);
    fill_page(0);
    draw(c.commands);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(lit(), c.drawn);
    EXPECT_NEAR(page->x, c.end_x, 1e-4);
    EXPECT_NEAR(page->y, c.end_y, 1e-4);
}

// Some cases pin less obvious rules. A move of length 0 still sets the pen's pixel, while an empty
// string sets none. Blanks inside a number are skipped, so "R1 0" moves by 10. B moves without
// drawing, N returns to the start of the move, and a sign on the first M number makes the move
// relative. S counts in quarters, so S8 turns R5 into 10 pixels. In mode 1 the quarter turn makes
// 10 steps into 12 columns, 100 to 88, while mode 12 keeps 10.
INSTANTIATE_TEST_SUITE_P(
    Draw, DrawMove,
    ::testing::Values(
        // The aspect of the vectors cancels out for horizontal moves.
        move_case{1, "R6", row_pixels(100, 100, 106), 106, 100},
        move_case{7, "R6", row_pixels(100, 100, 106), 106, 100},
        move_case{1, "E2", {{100, 100}, {101, 99}, {102, 98}}, 102, 98},
        move_case{7, "E2", {{100, 100}, {101, 99}, {102, 98}}, 102, 98},
        move_case{7, "h1g1", {{100, 100}, {99, 99}, {98, 100}}, 98, 100},
        move_case{7, "U0", {{100, 100}}, 100, 100},
        move_case{7, "U-3", column_pixels(100, 100, 103), 100, 103},
        move_case{7, "R.5", {{100, 100}}, 100.5f, 100},
        move_case{7, "R1 0", row_pixels(100, 100, 110), 110, 100},
        move_case{7, "r2;\tD2 ", joined(row_pixels(100, 100, 102), column_pixels(102, 100, 102)),
                  102, 102},
        move_case{7, "BR5U5", column_pixels(105, 95, 100), 105, 95},
        move_case{7, "NR5D5", joined(row_pixels(100, 100, 105), column_pixels(100, 100, 105)), 100,
                  105},
        // Rotation: U turned by 90 degrees points left, widened by the aspect in mode 1.
        move_case{1, "TA90U10", row_pixels(100, 88, 100), 88, 100},
        move_case{12, "TA90U10", row_pixels(100, 90, 100), 90, 100},
        move_case{7, "A2R4", row_pixels(100, 96, 100), 96, 100},
        move_case{7, "S8R5", row_pixels(100, 100, 110), 110, 100},
        move_case{7, "S0R5", {{100, 100}}, 100, 100},
        move_case{7, "M 100 ,90", column_pixels(100, 90, 100), 100, 90},
        move_case{7, "M-2,+3", {{100, 100}, {99, 101}, {99, 102}, {98, 103}}, 98, 103},
        // Off the page the segment is clipped, and the pen still goes all the way.
        move_case{7, "BM315,50R10", row_pixels(50, 315, 319), 325, 50},
        move_case{7, "", {}, 100, 100}));

TEST_F(Draw, draw_keeps_angle_scale_and_colour_on_the_page) {
    img_struct* page = use_screen(7);
    sub_pset(100, 100, 15, PSET_COLOR);
    draw("C2S8TA180");
    // These are read from the page after DRAW has returned. S8 is stored as a factor, 8 / 4 = 2.0.
    EXPECT_EQ(page->pen_color, 2u);
    EXPECT_EQ(page->draw_step_scale, 2.0);
    EXPECT_EQ(page->draw_angle, 180.0);
    fill_page(0);
    draw("R5");  // turned to the left, doubled, in colour 2
    // 5 steps doubled are 10, and the half turn sends them left, from 100 to 90. The second string
    // sets neither, so both come from the first call.
    EXPECT_EQ(lit(), row_pixels(100, 90, 100));
    EXPECT_EQ(at(90, 100), 2);
    EXPECT_NEAR(page->x, 90, 1e-4);
}

TEST_F(Draw, draw_error_stops_at_once_and_keeps_what_was_done) {
    img_struct* page = use_screen(7);
    sub_pset(100, 100, 15, PSET_COLOR);
    // Q is no command. What stands before it has taken effect; the R5 after it must leave no
    // pixel, or the lit row would not be the only one.
    draw("C2R5TA90Q R5");
    EXPECT_EQ(frame.new_error, 5);
    EXPECT_EQ(lit(), row_pixels(100, 100, 105));
    EXPECT_EQ(at(105, 100), 2);
    EXPECT_EQ(page->pen_color, 2u);
    EXPECT_EQ(page->draw_angle, 90.0);
    EXPECT_EQ(page->x, 100.0f);  // the last point moves only at the normal end
}

TEST_F(Draw, draw_refuses_malformed_commands_with_error_5) {
    // The strings with the s suffix hold zero bytes. Without it, the conversion from a plain
    // literal would stop at the first zero and a shorter command would be tested.
    const std::string refused[] = {
        "C2.5",
        "A4",
        "A-1",
        "R3.",
        "U-",
        "U+",
        "S-1",
        "M",
        "M ",
        "M5",
        "M5,",
        "M5;6",
        "T",
        "TB",
        "TA",
        "C",
        "S",
        "A",
        "Z",
        "P1",
        "P1,",
        "P1.5,2",
        "X",
        "X\x04\x00\x01"s,
        "R=",
        "R=\x07\x00\x02"s,
        "R1=\x02\x00\x02"s,
    };
    for (const std::string& commands : refused) {
        // A new runtime for each string: an error left pending by the one before would fail the
        // check in use_screen and could pass for the error of this one.
        runtime_init();
        img_struct* page = use_screen(7);
        sub_pset(100, 100, 15, PSET_COLOR);
        draw(commands);
        EXPECT_EQ(frame.new_error, 5) << commands;
        EXPECT_EQ(page->x, 100.0f) << commands;
    }
    runtime_init();  // the start-up text page
    draw("R1");
    EXPECT_EQ(frame.new_error, 5);
}

TEST_F(Draw, draw_numbers_can_name_variables_of_the_default_data_segment) {
    struct reference {
        uint8_t type;
        std::vector<uint8_t> bytes;
        int32_t moved;  // by R
    };
    const float single = 3.0f;
    const double twice = 4.0;
    // 5 as an 80-bit extended value, as it lies in memory whatever the processor.
    const std::vector<uint8_t> extended_bytes = {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x01, 0x40};
    std::vector<uint8_t> single_bytes(4), double_bytes(8);
    std::memcpy(single_bytes.data(), &single, 4);
    std::memcpy(double_bytes.data(), &twice, 8);
    // The first field is the type byte that follows '=' in the command. The unsigned integer types
    // are the signed ones plus 128, and the same byte 0xFE moves by -2 as type 1 but by 254 as
    // type 129.
    const reference references[] = {
        {1, {0xFE}, -2},            // signed 8-bit
        {129, {0xFE}, 254},         // unsigned 8-bit
        {2, {0xFD, 0xFF}, -3},      // signed 16-bit
        {130, {0x07, 0x00}, 7},     // unsigned 16-bit
        {20, {0x06, 0, 0, 0}, 6},   // signed 32-bit
        {148, {0x09, 0, 0, 0}, 9},  // unsigned 32-bit
        {5, {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -8},
        {133, {0x0B, 0, 0, 0, 0, 0, 0, 0}, 11},
        {4, single_bytes, 3},
        {8, double_bytes, 4},
        {6, extended_bytes, 5},
    };
    for (const reference& r : references) {
        runtime_init();
        img_struct* page = use_screen(13);  // 320 wide, room for every move
        // Starting at 30 keeps both extremes on the page: 30 - 8 = 22 and 30 + 254 = 284, below
        // the width of 320.
        sub_pset(30, 10, 15, PSET_COLOR);
        std::memcpy(memory.dblock + 0x1234, r.bytes.data(), r.bytes.size());
        // The offset 0x1234 goes low byte first. The array has no terminating zero, so its size
        // must be passed along when the string is built.
        const char commands[] = {'R', '=', static_cast<char>(r.type), 0x34, 0x12};
        draw(std::string(commands, sizeof commands));
        EXPECT_EQ(frame.new_error, 0) << int(r.type);
        EXPECT_NEAR(page->x, 30 + r.moved, 1e-4) << int(r.type);
    }
}

TEST_F(Draw, draw_runs_substrings_of_the_default_data_segment) {
    img_struct* page = use_screen(7);
    sub_pset(100, 100, 15, PSET_COLOR);
    // The string record: length, then the offset of its bytes.
    const uint8_t record[] = {2, 0, 0x10, 0x03};
    std::memcpy(memory.dblock + 0x300, record, sizeof record);
    std::memcpy(memory.dblock + 0x310, "R4", 2);
    // The literal is split before D2 because a hex escape takes in every hex digit that follows:
    // "\x03D2" would be read as one escape. The reference is a type byte 3 and the record's offset
    // 0x0300, low byte first.
    draw(
        "X\x03\x00\x03"
        "D2X\x03\x00\x03"s);
    EXPECT_EQ(frame.new_error, 0);
    // R4 runs twice, with D2 between: 100 to 104 at y 100, down to y 102, then 104 to 108.
    EXPECT_EQ(lit(), joined(joined(row_pixels(100, 100, 104), column_pixels(104, 100, 102)),
                            row_pixels(102, 104, 108)));
    EXPECT_EQ(page->x, 108.0f);

    // A string that runs itself nests until the stack is full.
    const uint8_t self[] = {4, 0, 0x20, 0x03};
    // The record at 0x400 describes 4 bytes at 0x320, and those bytes are a reference to the
    // record at 0x400 again, which closes the loop.
    std::memcpy(memory.dblock + 0x400, self, sizeof self);
    std::memcpy(memory.dblock + 0x320, "X\x03\x00\x04", 4);
    draw("X\x03\x00\x04"s);
    EXPECT_EQ(frame.new_error, 6);
}

TEST_F(Draw, draw_returns_from_a_substring_to_a_place_far_into_a_long_string) {
    img_struct* page = use_screen(7);
    sub_pset(100, 100, 15, PSET_COLOR);
    const uint8_t record[] = {2, 0, 0x10, 0x03};
    std::memcpy(memory.dblock + 0x300, record, sizeof record);
    std::memcpy(memory.dblock + 0x310, "R4", 2);
    // The reference lies past 65536 bytes of blanks; DRAW must come back right after it.
    draw(std::string(70000, ' ') +
         "X\x03\x00\x03"
         "D2"s);
    EXPECT_EQ(frame.new_error, 0);
    // R4 ran exactly once and D2 after it. A return place kept in 16 bits would be 70004 - 65536 =
    // 4468, back among the blanks, and the substring would run again.
    EXPECT_EQ(page->x, 104.0f);
    EXPECT_EQ(page->y, 102.0f);
}

TEST_F(Draw, draw_fills_up_to_the_border_and_then_draws_in_the_fill_colour) {
    use_screen(7);
    sub_line(10, 10, 30, 20, 2, LINE_KIND_BOX, 0, LINE_FIRST_POINT | LINE_COLOR);
    // A wall of the fill colour inside does not stop the fill; only the border does.
    sub_line(20, 11, 20, 19, 4, LINE_KIND_LINE, 0, LINE_FIRST_POINT | LINE_COLOR);
    // The fill starts at the pen, here left of the wall, so the right half is reached only by
    // passing through it. The dot of colour 15 is no border either and is filled over.
    sub_pset(15, 15, 15, PSET_COLOR);
    draw("P4,2BM0,0R3");
    EXPECT_EQ(frame.new_error, 0);
    // The checked area reaches one pixel beyond the box on every side, so a fill that leaks
    // through the border or a corner is seen.
    for (int32_t y = 9; y <= 21; ++y) {
        for (int32_t x = 9; x <= 31; ++x) {
            const bool border = (x == 10 || x == 30) ? (y >= 10 && y <= 20)
                                                     : (y == 10 || y == 20) && x > 10 && x < 30;
            const bool inside = x > 10 && x < 30 && y > 10 && y < 20;
            EXPECT_EQ(at(x, y), border ? 2 : inside ? 4 : 0) << x << "," << y;
        }
    }
    // No C command was given: R3 takes its colour 4 from P4,2 and sets columns 0 to 3.
    for (int32_t x = 0; x <= 3; ++x) {
        EXPECT_EQ(at(x, 0), 4);
    }
}
