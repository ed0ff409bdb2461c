// KEY n, text: function-key strings, user-defined keys, their errors, and the function-key line.
#include <string>

#include <gtest/gtest.h>

#include "runtime/screen/screen.h"
#include "tests/input/keyboard_support.h"

using FunctionKeyStrings = EditorKeysTest;
using KeyAssign = RuntimeTest;

namespace {

TEST_F(FunctionKeyStrings, a_rejected_key_assignment_raises_5_and_keeps_what_was_there) {
    // The first text is 16 bytes, one more than a function-key string may hold. The other texts
    // would fit, but their key numbers are refused.
    const struct {
        int32_t n;
        const char* text;
    } rejected[] = {{1, "0123456789ABCDEF"}, {0, "x"}, {11, "x"}, {14, "x"}, {32, "x"}};
    for (const auto& r : rejected) {
        SCOPED_TRACE(r.n);
        // Clearing the error in each pass makes the 5 below belong to this assignment and not to
        // the one before.
        frame.new_error = 0;
        key_assign(r.n, vxs_new_txt(r.text));
        EXPECT_EQ(frame.new_error, 5);
    }
    frame.new_error = 0;
    type_key(special(special_key::f1));
    // F1 still types CHR$(1), the string from the fixture, so the refused 16-byte text did not
    // replace or clear it.
    EXPECT_EQ(buffer_entries(), std::vector<buffer_entry>({{1, 0}}));

    // Fifteen bytes fit, and are typed in order; an empty string gives F1 back its own entry.
    sub__keyclear(1, 1);
    key_assign(1, vxs_new_txt("0123456789ABCDE"));
    EXPECT_EQ(frame.new_error, 0);
    type_key(special(special_key::f1));
    EXPECT_EQ(take_string(func_input(15, 0, 0)), "0123456789ABCDE");
    key_assign(1, vxs_new_txt(""));
    type_key(special(special_key::f1));
    // Without a string F1 is an extended key again: character 0 followed by its scan code, 59.
    EXPECT_EQ(buffer_entries(), std::vector<buffer_entry>({{0, 59}}));
}

TEST_F(KeyAssign, a_user_key_takes_its_scan_code_and_flags) {
    // The last byte is the scan code and the bytes before it are flags that combine: 0x08 | 0x04 =
    // 0x0c.
    key_assign(20, vxs_new_txt("\x08\x04\x2c"));
    EXPECT_EQ(keyboard.onkey[20].user_scan, 0x2c);
    EXPECT_EQ(keyboard.onkey[20].user_flags, 0x0c);
    key_assign(20, vxs_new_txt(""));
    EXPECT_EQ(keyboard.onkey[20].user_scan, 0);
    EXPECT_EQ(frame.new_error, 0);
}

// The bottom row of the 80x25 text page as characters.
std::string bottom_row() {
    img_struct& page = *screen.display_page;
    std::string row;
    for (int32_t x = 0; x < page.width; ++x) {
        // A text cell takes two bytes with the character first. On the 80x25 page the bottom row
        // starts at (24 * 80 + 0) * 2 = 3840.
        row += char(page.data[(size_t(page.height - 1) * page.width + x) * 2]);
    }
    return row;
}

TEST_F(FunctionKeyStrings, the_function_key_line_shows_the_strings_and_leaves_the_cursor) {
    ASSERT_NE(screen.display_page, nullptr);
    img_struct& page = *screen.display_page;
    ASSERT_TRUE(page.text);
    const std::string blank(page.width, ' ');
    EXPECT_EQ(bottom_row(), blank) << "the editor's assignments draw nothing";
    key_assign(2, vxs_new_txt("AB\rC"));
    key_assign(30, vxs_new_txt("XY"));
    page.cursor_x = 5;
    page.cursor_y = 3;
    key_on();
    std::string row = bottom_row();
    EXPECT_EQ(row.substr(0, 6), std::string("1\x01    "));
    // A field is six cells wide, so key 2 starts at cell 6. The carriage return in its string is
    // drawn as character 0x1b. The literal is split because C is a hex digit and would otherwise
    // join the escape.
    EXPECT_EQ(row.substr(6, 6), std::string("2AB\x1b"
                                            "C "));
    // Key number 30 is labelled 11 and takes the eleventh field, at 10 * 6 = 60.
    EXPECT_EQ(row.substr(60, 6), std::string("11XY  "));
    EXPECT_EQ(page.cursor_x, 5);
    EXPECT_EQ(page.cursor_y, 3);
    key_off();
    EXPECT_EQ(bottom_row(), blank);
}

TEST_F(FunctionKeyStrings, key_list_prints_one_key_a_line) {
    key_assign(1, vxs_new_txt("RUN"));
    key_list();
    img_struct& page = *screen.write_page;
    auto row_text = [&page](int32_t row, int32_t length) {
        std::string text;
        for (int32_t x = 0; x < length; ++x) {
            text += char(page.data[(size_t(row) * page.width + x) * 2]);
        }
        return text;
    };
    EXPECT_EQ(row_text(0, 6), "F1 RUN");
    // Row n - 1 lists key n, so F2 is on row 1 with the CHR$(2) given by the fixture. F11 has row
    // 10 and no string.
    EXPECT_EQ(row_text(1, 4), "F2 \x02");
    EXPECT_EQ(row_text(10, 4), "F11 ");
}

}  // namespace
