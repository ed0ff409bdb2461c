// PUT: the actions, the key colour, clipping at the page edges, the coordinate mapping and the
// errors that leave the page as it was.
#include <cstdint>
#include <vector>

#include "tests/graphics/images_test_fixture.h"

using ImagePut = ImageTest;

namespace {

// A hand-made block: header, then `data_bytes` bytes of 0xFF.
bytes block(uint16_t width_field, uint16_t height, size_t data_bytes) {
    // The length is independent of the two header fields, so a case can pair a header with too few
    // bytes: block(16, 16, 127) is one short of the 4 planes x 2 bytes x 16 rows = 128 that its
    // header asks for at 4 bits per pixel.
    bytes b(4 + data_bytes, 0xFF);
    // Both header fields are stored low byte first, so a width field of 16 becomes the bytes 16,
    // 0.
    b[0] = static_cast<uint8_t>(width_field);
    b[1] = static_cast<uint8_t>(width_field >> 8);
    b[2] = static_cast<uint8_t>(height);
    b[3] = static_cast<uint8_t>(height >> 8);
    return b;
}

// Copies the output page with each pixel widened to 32 bits, so two snapshots compare directly at
// every depth and a later PUT cannot alter an earlier one.
std::vector<uint32_t> page_pixels() {
    const img_struct* page = screen.write_page;
    const int64_t n = static_cast<int64_t>(page->width) * page->height;
    // Below 32 bits the page keeps one byte per pixel, even at 1, 2 or 4 bits; the packing exists
    // in the image blocks, not here.
    if (page->bytes_per_pixel == 4) {
        const auto* p = reinterpret_cast<const uint32_t*>(page->data);
        return {p, p + n};
    }
    return {page->data, page->data + n};
}

}  // namespace

struct action_case {
    int32_t bits = 0;
    int32_t action = 0;
    uint32_t destination = 0;
    uint32_t pixel = 0;
    uint32_t expected = 0;
};

class PutAction : public ImageTest, public ::testing::WithParamInterface<action_case> {};

TEST_P(PutAction, combines_the_image_pixel_with_the_page) {
    const action_case& c = GetParam();
    use_depth(c.bits);
    set(0, 0, c.pixel);
    // One pixel needs at most 8 bytes: the 4-byte header plus four one-byte plane rows at 4 bits,
    // or plus one 4-byte pixel at 32 bits.
    bytes image = grab(0, 0, 0, 0, 8);
    set(5, 5, c.destination);
    sub_graphics_put(5, 5, view_of(image), c.action, 0, 0);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(get(5, 5), c.expected);
    // Nothing was drawn at the right-hand neighbour, so a non-zero value here would mean that PUT
    // ran past the one-pixel width.
    EXPECT_EQ(get(6, 5), 0u);
}

// With 12 = 1100 and 10 = 1010, XOR gives 0110 = 6, AND 1000 = 8 and OR 1110 = 14. PRESET ignores
// the destination and inverts the image pixel within the page's bits, so 1 becomes 14 at 4 bits, 2
// at 2 bits and 254 at 8 bits; at 32 bits the top byte is inverted too. An unknown action must
// leave the page pixel at 12 without raising an error.
INSTANTIATE_TEST_SUITE_P(
    Images, PutAction,
    ::testing::Values(
        action_case{4, PUT_ACTION_XOR, 12, 10, 6}, action_case{4, PUT_ACTION_PSET, 12, 10, 10},
        action_case{4, PUT_ACTION_PRESET, 12, 1, 14}, action_case{4, PUT_ACTION_AND, 12, 10, 8},
        action_case{4, PUT_ACTION_OR, 12, 10, 14}, action_case{4, PUT_ACTION_XOR_ALSO, 12, 10, 6},
        action_case{4, 6, 12, 10, 12},   // no such action
        action_case{4, -1, 12, 10, 12},  // no such action
        action_case{2, PUT_ACTION_PRESET, 0, 1, 2}, action_case{1, PUT_ACTION_PRESET, 1, 0, 1},
        action_case{1, PUT_ACTION_PRESET, 1, 1, 0}, action_case{8, PUT_ACTION_PRESET, 0, 1, 254},
        action_case{32, PUT_ACTION_PRESET, 0, 0x00FF00FF, 0xFF00FF00},
        action_case{32, PUT_ACTION_XOR, 0xFF000000, 0xFF123456, 0x00123456}));

TEST_F(ImagePut, put_with_xor_twice_restores_the_page) {
    use_depth(4);
    paint_pattern();
    // 32 x 16 pixels at 4 bits: each of the 16 rows has 4 planes of 4 bytes, after the 4-byte
    // header.
    bytes image = grab(40, 40, 71, 55, 4 + 16 * 4 * 4);
    const std::vector<uint32_t> before = page_pixels();
    sub_graphics_put(100, 50, view_of(image), PUT_ACTION_XOR, 0, 0);
    // Without this check a PUT that draws nothing would also pass the final comparison.
    EXPECT_NE(page_pixels(), before);
    sub_graphics_put(100, 50, view_of(image), PUT_ACTION_XOR, 0, 0);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(page_pixels(), before);
}

// `key` and `flags` go to PUT unchanged; `row` is the four page pixels expected once the image has
// been drawn over a row of 9s.
struct key_case {
    int32_t flags = 0;
    uint32_t key = 0;
    std::vector<uint32_t> row;  // what the page holds afterwards
};

class PutKey : public ImageTest, public ::testing::WithParamInterface<key_case> {};

TEST_P(PutKey, leaves_out_pixels_of_the_key_colour_when_any_further_flag_is_set) {
    const key_case& c = GetParam();
    use_depth(4);
    // The backdrop value 9 does not occur in the image, so a 9 in the result marks a pixel that
    // was left out.
    const uint32_t image_row[] = {0, 5, 0, 7};
    for (int32_t i = 0; i < 4; ++i) {
        set(i, 0, image_row[i]);
        set(i, 1, 9);
    }
    bytes image = grab(0, 0, 3, 0, 8);
    sub_graphics_put(0, 1, view_of(image), PUT_ACTION_PSET, c.key, c.flags);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ((std::vector<uint32_t>{get(0, 1), get(1, 1), get(2, 1), get(3, 1)}), c.row);
}

// With flags 0 the key is ignored and the image's zeros overwrite the 9s. Flag 8 alone is enough
// to switch the key on, here dropping the 5. In the last case 0x10 AND 15 is 0, so the zeros are
// left out.
INSTANTIATE_TEST_SUITE_P(Images, PutKey,
                         ::testing::Values(key_case{0, 0, {0, 5, 0, 7}},
                                           key_case{PUT_KEY_COLOR, 0, {9, 5, 9, 7}},
                                           key_case{8, 5, {0, 9, 0, 7}},
                                           // The key is reduced to the page's 16 colours.
                                           key_case{PUT_KEY_COLOR | PUT_CLIP, 0x10, {9, 5, 9, 7}}));

struct clip_case {
    int32_t x = 0;
    int32_t y = 0;
};

class PutClip : public ImageTest, public ::testing::WithParamInterface<clip_case> {};

TEST_P(PutClip, draws_only_the_part_on_the_page) {
    const clip_case& c = GetParam();
    use_depth(4);
    paint_pattern();
    // The tile at (16, 16): image pixel (i, j) is pattern(16 + i, 16 + j).
    bytes tile = grab(16, 16, 31, 31, 132);
    // With the page cleared, every pixel outside the visible part of the tile must read 0.
    paint(0);
    sub_graphics_put(static_cast<float>(c.x), static_cast<float>(c.y), view_of(tile),
                     PUT_ACTION_PSET, 0, PUT_CLIP);
    EXPECT_EQ(frame.new_error, 0);
    int32_t wrong = 0;
    int32_t drawn = 0;
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            // Converts the page position back to image coordinates: with the tile at x = 310, page
            // column 312 is image column 2 and must hold pattern(18, 16 + j).
            const int32_t i = x - c.x;
            const int32_t j = y - c.y;
            const bool inside = i >= 0 && i < 16 && j >= 0 && j < 16;
            drawn += inside;
            wrong += get(x, y) != (inside ? pattern(16 + i, 16 + j) : 0u);
        }
    }
    EXPECT_EQ(wrong, 0);
    // Visible columns times visible rows, worked out apart from the loop: (310, 0) gives 10 x 16 =
    // 160, (-6, -3) gives 10 x 13 = 130, and (400, 0) gives 0 because the outer max stops the
    // negative width.
    EXPECT_EQ(drawn, std::max(0, std::min(16, 320 - c.x) - std::max(0, -c.x)) *
                         std::max(0, std::min(16, 200 - c.y) - std::max(0, -c.y)));
}

INSTANTIATE_TEST_SUITE_P(Images, PutClip,
                         ::testing::Values(clip_case{310, 0},  // the leftmost 10 columns
                                           clip_case{-6, -3}, clip_case{312, 195},
                                           clip_case{400, 0}));  // nothing at all

struct put_error_case {
    const char* what = "";
    int32_t bits = 0;
    bytes image;
    float x = 0;
    float y = 0;
    int32_t flags = 0;
};

class PutError : public ImageTest, public ::testing::WithParamInterface<put_error_case> {};

TEST_P(PutError, is_error_5_and_draws_nothing) {
    const put_error_case& c = GetParam();
    use_depth(c.bits);
    paint_pattern();
    const std::vector<uint32_t> before = page_pixels();
    // The parameter is const and view_of needs a mutable vector, so PUT gets a copy; comparing it
    // with the original afterwards shows that PUT did not write to its source.
    bytes image = c.image;
    sub_graphics_put(c.x, c.y, view_of(image), PUT_ACTION_PSET, 0, c.flags);
    EXPECT_EQ(frame.new_error, 5) << c.what;
    EXPECT_EQ(page_pixels(), before) << c.what;
    EXPECT_EQ(image, c.image) << c.what;
}

// The width field counts bits at 2 and 8 bits per pixel, so 31 and 12 are not whole pixels. A
// 16-pixel tile at x = 310 would reach column 325 of 320, and at y = 190 row 205 of 200. PUT_CLIP
// does not excuse a short view: the block must be complete even if only part of it is drawn.
INSTANTIATE_TEST_SUITE_P(
    Images, PutError,
    ::testing::Values(put_error_case{"odd width field at 2 bits", 2, block(31, 16, 200), 0, 0, 0},
                      put_error_case{"width field 12 at 8 bits", 8, block(12, 1, 10), 0, 0, 0},
                      put_error_case{"past the right edge", 4, block(16, 16, 128), 310, 0, 0},
                      put_error_case{"past the bottom edge", 4, block(16, 16, 128), 0, 190, 0},
                      put_error_case{"left of the page", 4, block(16, 16, 128), -1, 0, 0},
                      put_error_case{"a 3-byte view", 4, bytes{16, 0, 16}, 0, 0, 0},
                      put_error_case{"a view one byte short", 4, block(16, 16, 127), 0, 0, 0},
                      put_error_case{"one byte short, clipped", 4, block(16, 16, 127), 0, 0,
                                     PUT_CLIP},
                      // A zeroed block, as a failed sprite load leaves it.
                      put_error_case{"an empty image", 4, bytes(132, 0), 16, 16, 0}));

// No screen mode is selected first, so the fresh runtime is still on its text page.
TEST_F(ImagePut, put_on_a_text_page_is_error_5) {
    bytes image = block(1, 1, 1);
    sub_graphics_put(0, 0, view_of(image), PUT_ACTION_PSET, 0, 0);
    EXPECT_EQ(frame.new_error, 5);
}

TEST_F(ImagePut, put_places_the_image_through_the_mapping_but_not_inside_the_viewport) {
    img_struct* page = use_depth(4);
    paint_pattern();
    bytes tile = grab(16, 16, 31, 31, 132);
    paint(0);

    // STEP moves the last point by the position; a plain PUT leaves it alone.
    sub_pset(4, 5, 0, PSET_COLOR);
    // The last point (4, 5) plus (10, 20) gives (14, 25), which becomes both the image's top-left
    // corner and the new last point; the far corner is then (29, 40).
    sub_graphics_put(10, 20, view_of(tile), PUT_ACTION_PSET, 0, PUT_STEP);
    EXPECT_EQ(page->x, 14.0f);
    EXPECT_EQ(page->y, 25.0f);
    EXPECT_EQ(get(14, 25), pattern(16, 16));
    EXPECT_EQ(get(29, 40), pattern(31, 31));
    sub_graphics_put(100, 100, view_of(tile), PUT_ACTION_PSET, 0, 0);
    EXPECT_EQ(page->x, 14.0f);
    EXPECT_EQ(get(100, 100), pattern(16, 16));

    // A viewport moves the origin but does not cut the image.
    paint(0);
    // The viewport is only 6 x 6 pixels, from (50, 60) to (55, 65), so a 16 x 16 tile cut to it
    // would lose most of its pixels.
    page->clipping_or_scaling = 1;
    page->view_offset_x = 50;
    page->view_offset_y = 60;
    page->view_x1 = 50;
    page->view_y1 = 60;
    page->view_x2 = 55;
    page->view_y2 = 65;
    // 2.5 goes to 2 and 3.5 to 4, so with the offsets the tile starts at (52, 64) and ends at (67,
    // 79).
    sub_graphics_put(2.5f, 3.5f, view_of(tile), PUT_ACTION_PSET, 0, 0);  // halves to even
    EXPECT_EQ(frame.new_error, 0);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            const bool inside = x >= 52 && x < 68 && y >= 64 && y < 80;
            // Subtracting 36 and 48 maps the tile's corner (52, 64) back to (16, 16), where it was
            // grabbed.
            wrong += get(x, y) != (inside ? pattern(x - 36, y - 48) : 0u);
        }
    }
    EXPECT_EQ(wrong, 0);
}
