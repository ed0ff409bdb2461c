// Views of variables, the packed image layout GET writes in every colour depth, GET's corners,
// its errors, and what GET and PUT of a tile cost.
#include <cstdint>
#include <vector>

#include "editor/editor.h"
#include "runtime/memory/memory.h"
#include "tests/graphics/images_test_fixture.h"
#include "tests/support/allocation_count.h"

using ImageGet = ImageTest;
using VariableViews = RuntimeTest;

// ---- Views ----

TEST_F(VariableViews, byte_element_stores_a_negative_length_as_0_in_either_record) {
    for (const auto& [given, kept] : {std::pair{5, 5}, {0, 0}, {-3, 0}, {INT32_MIN, 0}}) {
        byte_element_struct own;
        EXPECT_EQ(byte_element(0x1234, given, &own), &own);
        EXPECT_EQ(own.address, 0x1234u);
        EXPECT_EQ(own.length, kept);

        // Called without a record, byte_element takes one from the static heap: the record must
        // start exactly where the heap pointer stood, and the pointer must move past it.
        uint8_t* heap_before = memory.mem_static_pointer;
        byte_element_struct* from_heap = byte_element(0x5678, given);
        // This is an ASSERT because the checks below read through the pointer.
        ASSERT_EQ(reinterpret_cast<uint8_t*>(from_heap), heap_before);
        EXPECT_GT(memory.mem_static_pointer, heap_before);
        EXPECT_EQ(from_heap->address, 0x5678u);
        EXPECT_EQ(from_heap->length, kept);
    }
}

TEST_F(VariableViews, array_views_cover_the_array_or_its_tail_and_nothing_when_not_allocated) {
    place_editor_arrays();
    byte_element_struct view;
    const array_descriptor* defspr = __ARRAY_SINGLE_DEFSPR;
    byte_element_array(defspr, 1, 4, &view);
    EXPECT_EQ(view.address, static_cast<uint64_t>(defspr->data_start));
    EXPECT_EQ(view.length, 132);

    const array_descriptor* sprites = __ARRAY_SINGLE_SPRITES;
    for (const int32_t k : {0, 1, 13, 63}) {
        // Each step of k moves 132 bytes on, and the 8448 bytes hold 64 such steps. For k = 13 the
        // view starts 1716 bytes in and has 6732 left; for k = 63 exactly 132 remain.
        byte_element_array_tail(sprites, 2, 4, array_element_number_of(sprites, 0.0f, k), &view);
        EXPECT_EQ(view.address, static_cast<uint64_t>(sprites->data_start + 132 * k));
        EXPECT_EQ(view.length, 8448 - 132 * k);
    }

    // A declared array that has no data yet.
    alignas(8) uint8_t record[array_descriptor_bytes(2)] = {};
    // The descriptor lives in a zeroed, 8-byte aligned buffer sized for two dimensions. Only the
    // declared flag is set, so both kinds of view must report length 0.
    auto* unallocated = reinterpret_cast<array_descriptor*>(record);
    unallocated->flags = ARRAY_DECLARED;
    byte_element_array(unallocated, 2, 4, &view);
    EXPECT_EQ(view.length, 0);
    byte_element_array_tail(unallocated, 2, 4, 0, &view);
    EXPECT_EQ(view.length, 0);
}

// ---- The packed layout ----

struct row_case {
    // `image` is both the expected result and the measure for the view's size, so it must hold the
    // complete block, header included.
    int32_t bits = 0;
    std::vector<uint32_t> pixels;  // one row, from x = 3 on row 2
    bytes image;                   // header and data
};

class ImageRow : public ImageTest, public ::testing::WithParamInterface<row_case> {};

TEST_P(ImageRow, get_packs_one_row_into_the_depths_layout) {
    const row_case& c = GetParam();
    use_depth(c.bits);
    for (size_t i = 0; i < c.pixels.size(); ++i) {
        set(3 + static_cast<int32_t>(i), 2, c.pixels[i]);
    }
    // The view is one byte longer than the block, so a write past the end shows up in its last
    // byte.
    bytes view(c.image.size() + 1, untouched);
    // The corners are inclusive, hence the - 1: nine pixels run from x = 3 to x = 11.
    sub_graphics_get(3, 2, 3 + static_cast<float>(c.pixels.size()) - 1, 2, view_of(view), 0, 0);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(bytes(view.begin(), view.end() - 1), c.image);
    EXPECT_EQ(view.back(), untouched);
}

// At 1 bit the first eight pixels read 10110001 = 0xB1 and the ninth alone gives 0x80. At 2 bits
// 1, 2, 3, 0 packs to 01101100 = 0x6C. At 4 bits, colour bit 0 is set in the pixels 1 and 15 of
// the first eight, giving 0x88, and in the ninth pixel 3, giving 0x80. The width field is in bits
// up to 8 bits per pixel (5 x 2 = 10, 3 x 8 = 24) but in pixels at 32, where each pixel is stored
// low byte first.
INSTANTIATE_TEST_SUITE_P(
    Images, ImageRow,
    ::testing::Values(
        // Leftmost pixel in bit 7; any non-zero pixel sets its bit.
        row_case{1, {1, 0, 1, 1, 0, 0, 0, 1, 1}, {9, 0, 1, 0, 0xB1, 0x80}},
        // Five pixels: four in the first byte, the fifth in bits 7-6 of the second.
        row_case{2, {1, 2, 3, 0, 3}, {10, 0, 1, 0, 0x6C, 0xC0}},
        // Four plane rows of two bytes, colour bit 0 first.
        row_case{4,
                 {1, 2, 4, 8, 15, 0, 0, 0, 3},
                 {9, 0, 1, 0, 0x88, 0x80, 0x48, 0x80, 0x28, 0x00, 0x18, 0x00}},
        row_case{8, {1, 200, 255}, {24, 0, 1, 0, 1, 200, 255}},
        row_case{32,
                 {0x11223344, 0xFF00FF00},
                 {2, 0, 1, 0, 0x44, 0x33, 0x22, 0x11, 0x00, 0xFF, 0x00, 0xFF}}),
    [](const auto& info) { return "bits_" + std::to_string(info.param.bits); });

class ImageDepth : public ImageTest, public ::testing::WithParamInterface<int32_t> {};

// Saves a patterned rectangle, clears the page and puts the block back at the same place, so a
// disagreement between GET and PUT about the layout shows as wrong pixels.
TEST_P(ImageDepth, put_with_pset_restores_what_get_saved_and_nothing_else) {
    use_depth(GetParam());
    paint_pattern();
    // 13 x 6 pixels: rows end in part-filled bytes at every packed depth.
    const bytes image = grab(5, 7, 17, 12, 13 * 6 * 4 + 4);
    paint(0);
    // `image` stays const as the reference, and PUT reads from a copy; the comparison below shows
    // that PUT leaves its source as it was.
    bytes view = image;
    sub_graphics_put(5, 7, view_of(view), PUT_ACTION_PSET, 0, 0);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(view, image);
    const img_struct* page = screen.write_page;
    int32_t wrong = 0;
    for (int32_t y = 0; y < page->height; ++y) {
        for (int32_t x = 0; x < page->width; ++x) {
            const bool inside = x >= 5 && x <= 17 && y >= 7 && y <= 12;
            // Both sides are checked: the 13 x 6 rectangle must hold the pattern again, and every
            // other pixel must still be 0.
            wrong += get(x, y) != (inside ? pattern(x, y) : 0u);
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Images, ImageDepth, ::testing::Values(1, 2, 4, 8, 32),
                         [](const auto& info) { return "bits_" + std::to_string(info.param); });

// ---- The editor's tiles ----

struct tile_case {
    // `size` is the exact block for 16 x 16 pixels: 4 + 16 rows x 4 bytes = 68 in mode 1, and 4 +
    // 16 rows x 4 planes x 2 bytes = 132 in mode 7.
    int32_t mode = 0;
    size_t size = 0;
    bytes start;  // header and the first row
};

class EditorTile : public ImageTest, public ::testing::WithParamInterface<tile_case> {};

TEST_P(EditorTile, the_cell_under_the_cursor_takes_exactly_its_block) {
    const tile_case& c = GetParam();
    use_screen(c.mode);
    // Only the cell's top row is painted. The mask makes it 0, 1, 2, 3 repeated in mode 1 and 0 to
    // 15 in mode 7; the rows below stay 0.
    for (int32_t i = 0; i < 16; ++i) {
        set(16 + i, 16, static_cast<uint32_t>(i) & screen.write_page->pixel_mask);
    }

    // With one byte too few GET must fail before it writes anything, header included.
    bytes too_small(c.size - 1, untouched);
    sub_graphics_get(16, 16, 31, 31, view_of(too_small), 0, 0);
    EXPECT_EQ(frame.new_error, 5);
    EXPECT_EQ(too_small, bytes(c.size - 1, untouched));
    // GET does nothing while an error is pending, so the error has to be cleared before the next
    // call.
    clear_error();

    // DEFSPR is 132 bytes: a mode 1 block leaves the rest of it as it was.
    bytes defspr(132, untouched);
    sub_graphics_get(16, 16, 31, 31, view_of(defspr), 0, 0);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(bytes(defspr.begin(), defspr.begin() + c.start.size()), c.start);
    // The block's last byte belongs to an unpainted row and becomes 0, which proves that GET wrote
    // right to the end.
    EXPECT_NE(defspr[c.size - 1], untouched);
    // In mode 1 this checks the 64 bytes after the block; in mode 7 the block fills all 132 bytes
    // and both sides are empty.
    EXPECT_EQ(bytes(defspr.begin() + c.size, defspr.end()), bytes(132 - c.size, untouched));
}

// The width field is 32 in mode 1, for 16 pixels of 2 bits, and 16 in mode 7. The pixels 0, 1, 2,
// 3 pack to 00011011 = 0x1B. In mode 7 colour bit 0 alternates along the row, giving 0x55, while
// bit 3 is set only in pixels 8 to 15, giving 0x00, 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Images, EditorTile,
    ::testing::Values(
        // Pixels 0, 1, 2, 3, 0, ... four to a byte.
        tile_case{1, 68, {0x20, 0, 0x10, 0, 0x1B, 0x1B, 0x1B, 0x1B}},
        // Pixels 0..15: plane rows of two bytes for colour bits 0, 1, 2 and 3.
        tile_case{7, 132, {0x10, 0, 0x10, 0, 0x55, 0x55, 0x33, 0x33, 0x0F, 0x0F, 0x00, 0xFF}}),
    [](const auto& info) { return "mode_" + std::to_string(info.param.mode); });

TEST_F(ImageGet, get_and_put_of_a_tile_obtain_no_memory) {
    for (const int32_t mode : {1, 7}) {
        use_screen(mode);
        paint_pattern();
        bytes defspr(132, 0);
        byte_element_struct* view = view_of(defspr);
        // The count is taken after the vector and its view exist, so it covers just the two calls.
        const uint64_t before = allocations_so_far();
        sub_graphics_get(16, 16, 31, 31, view, 0, 0);
        sub_graphics_put(32, 16, view, PUT_ACTION_PSET, 0, 0);
        EXPECT_EQ(allocations_so_far(), before);
        EXPECT_EQ(frame.new_error, 0);
    }
}

// ---- GET's corners ----

TEST_F(ImageGet, get_takes_the_corners_in_either_order_and_leaves_the_last_point_at_the_second) {
    img_struct* page = use_depth(4);
    paint_pattern();
    const bytes forward = grab(16, 16, 31, 31, 132);
    const bytes reversed = grab(31, 31, 16, 16, 132);
    EXPECT_EQ(reversed, forward);
    // The last point is the second corner as the caller gave it, not the larger one: the reversed
    // GET ended at (16, 16).
    EXPECT_EQ(page->x, 16.0f);
    EXPECT_EQ(page->y, 16.0f);

    // STEP: the first corner from the last point, the second from the first.
    sub_pset(10, 10, 1, PSET_COLOR);
    set(10, 10, pattern(10, 10));
    bytes stepped(132, untouched);
    // From the last point (10, 10) the first corner is (12, 13), and from there the second is (16,
    // 17). The block is therefore 5 x 5 pixels, the same as the direct GET below takes.
    sub_graphics_get(2, 3, 4, 4, view_of(stepped), 0, GET_STEP_FIRST | GET_STEP_SECOND);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(page->x, 16.0f);
    EXPECT_EQ(page->y, 17.0f);
    const bytes direct = grab(12, 13, 16, 17, 132);
    EXPECT_EQ(stepped, direct);
    EXPECT_EQ(bytes(stepped.begin(), stepped.begin() + 4), (bytes{5, 0, 5, 0}));
}

TEST_F(ImageGet, get_past_the_page_needs_flag_4_and_fills_the_pixels_off_it) {
    img_struct* page = use_depth(8);
    paint_pattern();
    // Columns 0 to 320 are 321 pixels, one more than the page has, at one byte each after the
    // header.
    bytes row(4 + 321, untouched);
    sub_graphics_get(0, 0, 320, 0, view_of(row), 0x1AB, 0);
    EXPECT_EQ(frame.new_error, 5);
    EXPECT_EQ(row, bytes(4 + 321, untouched));
    // The last point moves to the second corner even though GET failed.
    EXPECT_EQ(page->x, 320.0f);
    clear_error();

    sub_graphics_get(0, 0, 320, 0, view_of(row), 0x1AB, GET_OFF_PAGE);
    EXPECT_EQ(frame.new_error, 0);
    // 8 x 321 = 2568 = 0x0A08, stored low byte first.
    EXPECT_EQ(bytes(row.begin(), row.begin() + 4), (bytes{0x08, 0x0A, 1, 0}));  // 8 x 321
    EXPECT_EQ(row[4], pattern(0, 0));
    EXPECT_EQ(row[4 + 319], pattern(319, 0));
    EXPECT_EQ(row[4 + 320], 0xAB);  // the fill colour within the page's 256 colours

    // Off the top-left corner on a 16-colour page.
    use_depth(4);
    set(0, 0, 0);
    bytes corner(4 + 8, untouched);
    // Only (0, 0) of this 2 x 2 rectangle lies on the page. The fill colour 0x1F is reduced to 15,
    // so the other three pixels set all four colour bits. The block takes 2 rows x 4 planes x 1
    // byte after the header.
    sub_graphics_get(-1, -1, 0, 0, view_of(corner), 0x1F, GET_OFF_PAGE);
    EXPECT_EQ(frame.new_error, 0);
    // Pixels 15 15 / 15 0: every plane row holds 11 and 10.
    EXPECT_EQ(corner, (bytes{2, 0, 2, 0, 0xC0, 0xC0, 0xC0, 0xC0, 0x80, 0x80, 0x80, 0x80}));
}

// `view_bytes` is the size of the whole view, header included, and `what` names the case in a
// failure message.
struct get_error_case {
    const char* what = "";
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t flags = 0;
    size_t view_bytes = 0;
};

class GetError : public ImageTest, public ::testing::WithParamInterface<get_error_case> {};

TEST_P(GetError, is_error_5_and_writes_nothing) {
    const get_error_case& c = GetParam();
    use_depth(1);  // 640 x 200, 1 bit per pixel
    paint_pattern();
    bytes view(c.view_bytes, untouched);
    sub_graphics_get(c.x1, c.y1, c.x2, c.y2, view_of(view), 1, c.flags);
    EXPECT_EQ(frame.new_error, 5) << c.what;
    EXPECT_EQ(view, bytes(c.view_bytes, untouched)) << c.what;
}

// Column 640 and row 200 are the first ones off this page. The rectangle (0, 0)-(8, 1) is 9 pixels
// wide, so it needs 2 bytes for each of 2 rows plus the header, 8 in all, and gets 7. The last
// case is 65536 pixels wide, one more than 16 bits can hold, although its 8192 data bytes would
// fit.
INSTANTIATE_TEST_SUITE_P(
    Images, GetError,
    ::testing::Values(get_error_case{"right of the page", 630, 0, 640, 0, 0, 100},
                      get_error_case{"below the page", 0, 195, 0, 200, 0, 100},
                      get_error_case{"left of the page", -1, 0, 5, 0, 0, 100},
                      get_error_case{"one byte short", 0, 0, 8, 1, 0, 4 + 2 * 2 - 1},
                      get_error_case{"no bytes", 0, 0, 0, 0, 0, 0},
                      // Wider than the 16-bit width field can say, even with room in the view.
                      get_error_case{"width past the header", 0, 0, 65535, 0, GET_OFF_PAGE,
                                     4 + 8192}));

// The fresh runtime starts on a text page, and no use_depth call changes that here.
TEST_F(ImageGet, get_from_a_text_page_is_error_5) {
    bytes view(132, untouched);
    sub_graphics_get(0, 0, 1, 1, view_of(view), 0, 0);
    EXPECT_EQ(frame.new_error, 5);
    EXPECT_EQ(view, bytes(132, untouched));
}

TEST_F(ImageGet, get_and_put_do_nothing_while_an_error_is_pending) {
    img_struct* page = use_depth(4);
    paint_pattern();
    bytes view = grab(0, 0, 15, 15, 132);
    paint(3);
    // The error is raised after the setup because grab itself needs GET to work. It must still be
    // 9 afterwards, not replaced by an error from either call.
    error(9);
    bytes defspr(132, untouched);
    sub_graphics_get(0, 0, 15, 15, view_of(defspr), 0, GET_STEP_FIRST);
    sub_graphics_put(0, 0, view_of(view), PUT_ACTION_PSET, 0, PUT_STEP);
    EXPECT_EQ(frame.new_error, 9);
    EXPECT_EQ(defspr, bytes(132, untouched));
    // The page was painted with 3 throughout. The saved block contains zeros, such as pattern(3,
    // 0) = 16 AND 15, and starts with pattern(0, 0) = 1, so a PUT that did draw would fail both
    // this count and the next check.
    EXPECT_EQ(lit().size(), 320u * 200u);
    EXPECT_EQ(get(0, 0), 3u);
    EXPECT_EQ(page->x, 15.0f);  // from the successful GET before the error
}
