// The editor's body on the headless frame: the start screen, the mode choice and loading, the
// cursor, placing and erasing tiles, changing levels, saving, quitting and the load errors.
#include "tests/editor/editor_session.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace editor_test;

// Presses a special key `times` times, each once the editor has taken the one before (the key
// buffer holds only 15 keys).
void press_repeatedly(int32_t key, int32_t times) {
    for (int32_t i = 0; i < times; ++i) {
        // An assertion that fails here only leaves this helper, so the calling test goes on. An
        // empty buffer means that the last key was taken, not that its work is done: callers still
        // need settle() before they check.
        ASSERT_TRUE(wait_for(key_buffer_empty));
        press_special(key);
    }
}

class Editor : public EditorSession {};

}  // namespace

TEST_F(Editor, start_screen_shows_the_frame_the_title_and_the_mode_prompt) {
    run([] {
        // The script starts beside the program, so the page may not be drawn yet; every check has
        // to follow a wait.
        ASSERT_TRUE(wait_for([] { return text_cells(17, 20, 4) == " 7 -"; }));
        ASSERT_TRUE(settle());
        EXPECT_EQ(text_cells(1, 1, 2) + text_cells(1, 80, 1), "\xC9\xCD\xBB");
        EXPECT_EQ(text_cells(25, 1, 1) + text_cells(25, 80, 1), "\xC8\xBC");
        EXPECT_EQ(text_cells(6, 30, 12), "  K O R E L ");
        EXPECT_EQ(text_cells(9, 30, 13), " Leveleditor ");
        EXPECT_EQ(text_cells(14, 15, 26), "Bitte Grafikmodus w\x84hlen: ");
        EXPECT_EQ(text_cells(16, 20, 32), " 1 - CGA (Color Graphic Adapter)");
        EXPECT_EQ(text_cells(17, 20, 35), " 7 - EGA (Enhanced Graphic Adapter)");
        // The typed number echoes after the prompt.
        type("7");
        // The prompt's 26 characters fill columns 15 to 40, so the echo lands in column 41.
        ASSERT_TRUE(wait_for([] { return text_cells(14, 41, 1) == "7"; }));
    });
}

TEST_F(Editor, each_mode_loads_its_tiles_and_shows_level_1_with_the_legend_and_the_cursor) {
    struct mode_case {
        const char* typed;
        uint16_t mode;
        const char* sheet;
    };
    // "7.0" must choose the same mode as "7": the input counts as a number, not as text.
    for (const mode_case& m : {mode_case{"7", 7, "Korel.e16"}, mode_case{"1", 1, "Korel.c04"},
                               mode_case{"7.0", 7, "Korel.e16"}}) {
        SCOPED_TRACE(m.typed);
        // The framework has already called SetUp once. TearDown goes first so that the old working
        // directory is restored; SetUp alone would record the scratch directory as the one to
        // return to. The framework's own TearDown then matches the last round.
        TearDown();
        SetUp();
        const bytes levels = read_file(file("Korel.lev"));
        const bytes sheet = read_file(file(m.sheet));
        const bool sixteen = m.mode == 7;
        run([&] {
            ASSERT_TRUE(choose_mode(m.typed));
            EXPECT_EQ(screen.display_page->mode, m.mode);
            // Zero means that 191 of the 192 cells match the files pixel by pixel; the cell under
            // the cursor is not compared.
            EXPECT_EQ(cells_unlike_the_level(levels, sheet, 1, sixteen, 2, 2), 0);
            // The cursor's anchor in colour 15 (3 in four colours) four pixels into cell (2, 2).
            const img_struct& page = *screen.display_page;
            EXPECT_EQ(page.data[20 * page.width + 20], sixteen ? 15 : 3);
            // Text column 33 starts at pixel (33 - 1) * 8 = 256, just right of the sixteen cells
            // of 16 pixels.
            EXPECT_TRUE(shows_text(1, 33, "   F1   "));
            // The literal is in two pieces because a hex escape takes in every hex digit after it:
            // the "c" of "chster" would become part of \x84.
            EXPECT_TRUE(shows_text(2, 33,
                                   "n\x84"
                                   "chster"));
            EXPECT_TRUE(shows_text(14, 33, "  Quit  "));
            EXPECT_TRUE(shows_text(17, 33, " Level: "));
            EXPECT_TRUE(shows_text(18, 33, "   1 "));
        });
        EXPECT_EQ(editor.K, 11.0f);
        EXPECT_TRUE(boxes.taken().empty());
    }
}

TEST_F(Editor, the_cursor_moves_with_8_2_4_6_inside_the_editable_ring_and_leaves_no_trace) {
    const bytes levels = read_file(file("Korel.lev"));
    const bytes sheet = read_file(file("Korel.e16"));
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        struct step {
            std::string keys;
            float x, y;
        };
        // Each step starts where the one before ended, so their order matters. The long runs
        // overshoot on purpose: thirteen steps right from 3 would give 16 but stop at 15, and ten
        // down from 4 would give 14 but stop at 11. No run exceeds the 15 keys that the buffer
        // holds.
        const step steps[] = {
            {"8", 2, 2},   {"4", 2, 2},
            {"6", 3, 2},   {"6666666666666", 15, 2},
            {"22", 15, 4}, {"2222222222", 15, 11},
            {"4", 14, 11}, {"8", 14, 10},
        };
        for (const step& s : steps) {
            type(s.keys);
            // The editor changes X and Y on another thread; they are read only once it has used up
            // the keys and waits for the next.
            ASSERT_TRUE(settle());
            EXPECT_EQ(editor.X, s.x) << s.keys;
            EXPECT_EQ(editor.Y, s.y) << s.keys;
        }
        // Arrow keys and F11 give CHR$(0) and do nothing; neither do Q and digits without a role.
        press_special(special_key::up);
        press_special(special_key::f11);
        type("Q95");
        ASSERT_TRUE(settle());
        EXPECT_EQ(editor.X, 14.0f);
        EXPECT_EQ(editor.Y, 10.0f);
        // Only the cursor's present cell is left out, so a cell it passed through and did not
        // restore would be counted.
        EXPECT_EQ(cells_unlike_the_level(levels, sheet, 1, true, 14, 10), 0);
    });
    EXPECT_TRUE(boxes.taken().empty());
}

TEST_F(Editor, f1_and_f2_step_between_levels_and_stop_at_1_and_60) {
    const bytes levels = read_file(file("Korel.lev"));
    const bytes sheet = read_file(file("Korel.e16"));
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        press_special(special_key::f2);  // nothing below level 1
        // Moves the cursor off its start cell, so that the next level change can be seen to put it
        // back at (2, 2).
        type("66");
        ASSERT_TRUE(settle());
        EXPECT_EQ(editor.LEVELNR, 1.0f);
        EXPECT_EQ(editor.X, 4.0f);

        press_special(special_key::f1);
        ASSERT_TRUE(settle());
        EXPECT_EQ(editor.LEVELNR, 2.0f);
        EXPECT_EQ(editor.X, 2.0f);
        EXPECT_EQ(editor.Y, 2.0f);
        EXPECT_EQ(cells_unlike_the_level(levels, sheet, 2, true, 2, 2), 0);
        EXPECT_TRUE(shows_text(18, 33, "   2 "));

        // From level 2, 58 presses reach level 60; the last two must change nothing.
        press_repeatedly(special_key::f1, 60);
        ASSERT_TRUE(settle());
        EXPECT_EQ(editor.LEVELNR, 60.0f);
        EXPECT_TRUE(shows_text(18, 33, "   60 "));
        press_special(special_key::f2);
        ASSERT_TRUE(settle());
        EXPECT_EQ(cells_unlike_the_level(levels, sheet, 59, true, 2, 2), 0);
        // From 10 down to 9 the old last digit's cell is overwritten by the trailing space.
        press_repeatedly(special_key::f2, 49);
        // 49 steps down from level 59 lead to level 10.
        ASSERT_TRUE(settle());
        EXPECT_EQ(editor.LEVELNR, 10.0f);
        press_special(special_key::f2);
        ASSERT_TRUE(settle());
        EXPECT_TRUE(shows_text(18, 33, "   9  "));
    });
}

TEST_F(Editor, f3_saves_placed_and_erased_tiles_at_their_offsets_and_nothing_else) {
    const bytes before = read_file(file("Korel.lev"));
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        type("a");   // tile 1 at (2, 2): lower case places the same tile
        type("6 ");  // erase (3, 2): tile 13
        type("6P");  // tile 16 at (4, 2)
        press_special(special_key::f3);
        ASSERT_TRUE(settle());
    });
    const bytes after = read_file(file("Korel.lev"));
    // 7 header bytes and 61 * 17 * 13 = 13481 values of two bytes each: 7 + 26962 = 26969.
    ASSERT_EQ(after.size(), 26969u);
    bytes expected = before;
    const auto put = [&](int32_t x, int32_t y, uint8_t value) {
        // The level index runs fastest, then x (stride 61), then y (stride 61 * 17 = 1037). For
        // level 1 at (2, 2): 1 + 122 + 2074 = 2197, and 7 + 2 * 2197 = 4401. The low byte comes
        // first.
        const size_t at = 7 + 2 * static_cast<size_t>(1 + 61 * x + 1037 * y);
        expected[at] = value;
        expected[at + 1] = 0;
    };
    put(2, 2, 1);  // offsets 4401 and 4402
    put(3, 2, 13);
    put(4, 2, 16);
    EXPECT_EQ(after[4401], 1);
    EXPECT_EQ(after[4402], 0);
    EXPECT_TRUE(after == expected);
}

TEST_F(Editor, saving_without_edits_writes_the_same_levels_under_the_standard_header) {
    bytes original = read_file(file("Korel.lev"));
    // A header with another segment: the load goes to LEVELS all the same.
    original[1] = 0x34, original[2] = 0x12;
    write_file(file("Korel.lev"), original);
    run([] {
        ASSERT_TRUE(choose_mode("1"));
        press_special(special_key::f3);
        ASSERT_TRUE(settle());
    });
    const bytes saved = read_file(file("Korel.lev"));
    ASSERT_EQ(saved.size(), 26969u);
    // After the marker byte come three little-endian words: segment 0x1260 in place of the 0x1234
    // put in above, offset 0, and length 0x6952 = 26962, the data without the header.
    EXPECT_EQ(bytes(saved.begin(), saved.begin() + 7),
              (bytes{0xFD, 0x60, 0x12, 0x00, 0x00, 0x52, 0x69}));
    EXPECT_TRUE(std::equal(saved.begin() + 7, saved.end(), original.begin() + 7));
}

TEST_F(Editor, f8_and_backspace_quit_to_the_end_prompt_without_writing) {
    for (const bool backspace : {false, true}) {
        SCOPED_TRACE(backspace ? "Backspace" : "F8");
        TearDown();
        SetUp();
        const bytes before = read_file(file("Korel.lev"));
        const int32_t code = run([&] {
            ASSERT_TRUE(choose_mode("7"));
            // These edits stay unsaved, so an unchanged file afterwards shows that quitting wrote
            // nothing.
            type("AB");
            if (backspace) {
                type(8);
            } else {
                press_special(special_key::f8);
            }
            // The END prompt waits for a key.
            if (wait_for(
                    [] { return screen.display_page->text && text_cells(25, 1, 5) == "Press"; },
                    2s)) {
                // If the prompt does not appear within two seconds, no key is typed; the script
                // still returns and run() requests the exit, so the test does not hang here.
                type(" ");
            }
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(screen.display_page->text, 1);
        EXPECT_EQ(screen.display_page->width, 80);
        EXPECT_EQ(text_cells(25, 1, 25), "Press any key to continue");
        EXPECT_EQ(text_cells(1, 1, 2), "  ");  // the start screen is gone
        EXPECT_TRUE(read_file(file("Korel.lev")) == before);
    }
}

TEST_F(Editor, a_mode_other_than_1_or_7_is_refused_in_yellow_and_touches_no_file) {
    // The empty string means Enter alone, and "1.5" must not be rounded to a valid mode.
    for (const char* typed : {"5", "0", "1.5", "-7", ""}) {
        SCOPED_TRACE(typed);
        TearDown();
        SetUp();
        std::filesystem::remove(file("Korel.lev"));
        run([&] {
            // choose_mode() does not fit here: it waits for the graphics page, which a refused
            // mode never shows.
            ASSERT_TRUE(wait_for([] { return text_cells(14, 15, 5) == "Bitte"; }));
            type(typed);
            type(13);
            ASSERT_TRUE(wait_for([] { return text_cells(21, 25, 5) == "Unzul"; }));
        });
        EXPECT_EQ(text_cells(21, 25, 24), "Unzul\x84ssiger Grafikmodus");
        EXPECT_EQ(text_attribute(21, 25), 14);
        EXPECT_EQ(screen.display_page->mode, 0);
        EXPECT_TRUE(boxes.taken().empty());  // the missing level file was never read
    }
}

TEST_F(Editor, load_and_drawing_errors_show_their_code_at_their_line) {
    struct error_case {
        const char* name;
        std::function<void(EditorSession&)> damage;
        std::string first_box;
    };
    const error_case cases[] = {
        {"no sprite file", [](EditorSession& s) { std::filesystem::remove(s.file("Korel.e16")); },
         box_text(42, "File not found")},
        {"no level file", [](EditorSession& s) { std::filesystem::remove(s.file("Korel.lev")); },
         box_text(44, "File not found")},
        {"not a memory image",
         [](EditorSession& s) {
             bytes b = read_file(s.file("Korel.lev"));
             b[0] = 0x00;
             write_file(s.file("Korel.lev"), b);
         },
         box_text(44, "Bad file mode")},
        {"a truncated level file",
         [](EditorSession& s) {
             bytes b = read_file(s.file("Korel.lev"));
             // The header survives, but its length promises far more than the 93 data bytes left.
             b.resize(100);
             write_file(s.file("Korel.lev"), b);
         },
         box_text(44, "Bad file mode")},
        {"a cell value of 70",
         [](EditorSession& s) {
             bytes b = read_file(s.file("Korel.lev"));
             // The low byte of level 1's cell (5, 5): 7 + 2 * (1 + 305 + 5185) = 10989. The file
             // still loads; the value fails only when the cell is drawn.
             b[7 + 2 * (1 + 61 * 5 + 1037 * 5)] = 70;
             write_file(s.file("Korel.lev"), b);
         },
         box_text(216, "Subscript out of range")},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The damage has to follow SetUp, which writes the sample files afresh.
        c.damage(*this);
        // The error boxes are answered Yes, so the editor carries on and is still expected to
        // reach the graphics page.
        run([] { ASSERT_TRUE(choose_mode("7")); });
        const std::vector<std::string> shown = boxes.taken();
        // front() on an empty vector is undefined, so this check must stop the test first. Only
        // the first box is compared, because carrying on after an error may bring up more.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), c.first_box);
    }
}
