// The sample data: the three memory-image files, their headers and lengths, the designed tiles
// as PUT draws them in each mode, the levels, and that existing files are left alone.
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/graphics/graphics.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "tests/editor/editor_session.h"

namespace {

using namespace editor_test;

class SampleData : public EditorTest {
   protected:
    void SetUp() override {
        EditorTest::SetUp();
        scratch_ = std::make_unique<test_support::scratch_directory>("korel-samples");
        ASSERT_TRUE(scratch_->made());
        directory_ = scratch_->path();
    }
    // The scratch directory goes before the base fixture is torn down, the reverse of the order in
    // SetUp.
    void TearDown() override {
        scratch_.reset();
        EditorTest::TearDown();
    }
    std::unique_ptr<test_support::scratch_directory> scratch_;
    std::filesystem::path directory_;
};

// The level index runs fastest, then the column, then the row: a column step is 61 values and a
// row step 61 * 17 = 1037. Level 1, column 2, row 2 is value 1 + 122 + 2074 = 2197, so its low
// byte lies at 7 + 4394 = 4401. Nothing checks the range; the caller keeps l to 60, x to 16 and y
// to 12, whose value ends exactly at the end of a 26969-byte file.
int16_t value_at(const bytes& level_file, int32_t l, int32_t x, int32_t y) {
    const size_t at = 7 + 2 * static_cast<size_t>(l + 61 * x + 1037 * y);
    return static_cast<int16_t>(level_file[at] | (level_file[at + 1] << 8));
}

}  // namespace

TEST_F(SampleData, writes_three_memory_images_of_the_arrays) {
    ASSERT_TRUE(write_samples(directory_));
    const bytes levels = read_file(directory_ / "Korel.lev");
    // 61 levels of 17 columns and 13 rows at 2 bytes a value make 26962 bytes behind the 7-byte
    // header.
    ASSERT_EQ(levels.size(), 7u + 26962u);
    // The last two header bytes are the data length, low byte first: 0x6952 = 26962.
    EXPECT_EQ(bytes(levels.begin(), levels.begin() + 7),
              (bytes{0xFD, 0x60, 0x12, 0x00, 0x00, 0x52, 0x69}));
    for (const char* name : {"Korel.c04", "Korel.e16"}) {
        const bytes sheet = read_file(directory_ / name);
        // 64 slots of 132 bytes make 8448.
        ASSERT_EQ(sheet.size(), 7u + 8448u) << name;
        EXPECT_EQ(sheet[0], 0xFD) << name;
        EXPECT_EQ(sheet[5] | (sheet[6] << 8), 8448) << name;
    }
}

TEST_F(SampleData, leaves_existing_files_as_they_are) {
    // Three bytes are no valid level file, so a rewrite of any kind would show.
    write_file(directory_ / "Korel.lev", bytes{1, 2, 3});
    ASSERT_TRUE(write_samples(directory_));
    EXPECT_EQ(read_file(directory_ / "Korel.lev"), (bytes{1, 2, 3}));
    EXPECT_EQ(read_file(directory_ / "Korel.e16").size(), 8455u);  // the missing ones appear
}

TEST_F(SampleData, levels_1_to_60_are_walled_hold_tiles_of_the_keys_and_all_differ) {
    ASSERT_TRUE(write_samples(directory_));
    const bytes levels = read_file(directory_ / "Korel.lev");
    // Equal levels collapse into one entry, so 60 entries at the end prove that no two levels
    // match.
    std::set<std::vector<int16_t>> distinct;
    for (int32_t l = 1; l <= 60; ++l) {
        std::vector<int16_t> cells;
        int32_t players = 0, exits = 0;
        // Index 0 of levels, columns and rows is left out; the walls stand at columns 1 and 16 and
        // rows 1 and 12.
        for (int32_t x = 1; x <= 16; ++x) {
            for (int32_t y = 1; y <= 12; ++y) {
                const int16_t v = value_at(levels, l, x, y);
                cells.push_back(v);
                // An empty cell holds 0 and fails here too.
                ASSERT_GE(v, 1) << "level " << l;
                ASSERT_LE(v, 16) << "level " << l;
                if (x == 1 || x == 16 || y == 1 || y == 12) {
                    EXPECT_TRUE(v == 1 || v == 2) << "level " << l << " border " << x << "," << y;
                }
                players += v == 7;
                exits += v == 8;
            }
        }
        EXPECT_EQ(players, 1) << "level " << l;
        EXPECT_EQ(exits, 1) << "level " << l;
        distinct.insert(cells);
    }
    EXPECT_EQ(distinct.size(), 60u);
}

// Each slot, PUT in its mode, draws without error, reads back unchanged with GET, and shows the
// colours designed for it at a few telling pixels.
TEST_F(SampleData, every_slot_puts_in_its_mode_as_designed) {
    ASSERT_TRUE(write_samples(directory_));
    struct probe {
        int32_t slot, x, y;
        uint8_t colour16, colour4;
    };
    const probe probes[] = {
        {1, 0, 0, 6, 2},    // wall: brown brick
        {1, 0, 3, 7, 3},    // grey mortar
        {3, 8, 6, 9, 1},    // blue gem
        {4, 8, 7, 12, 2},   // red gem
        {6, 3, 2, 14, 3},   // yellow key ring
        {7, 7, 0, 14, 3},   // the player's face
        {9, 0, 0, 1, 1},    // water
        {13, 0, 0, 0, 0},   // the floor is dark
        {13, 2, 2, 8, 1},   // with a few specks
        {16, 2, 3, 15, 3},  // spike tips
        {40, 0, 0, 8, 1},   // a spare slot
    };
    for (const auto& [mode, name] : {std::pair{7, "Korel.e16"}, std::pair{1, "Korel.c04"}}) {
        SCOPED_TRACE(name);
        runtime_init();
        vxg_screen(mode, 0, 0, 0, 0, 1);
        const bytes sheet = read_file(directory_ / name);
        // A 16x16 image is a 4-byte size header plus 128 bytes at 4 bits a pixel, or 64 bytes at 2
        // bits. The slots lie 132 bytes apart in both files, so in mode 1 only the first 68 bytes
        // of a slot are compared.
        const size_t block_bytes = mode == 7 ? 132 : 68;
        uint8_t slot_block[132] = {};
        uint8_t read_back[132] = {};
        byte_element_struct view;
        byte_element_struct back;
        for (int32_t k = 0; k < 64; ++k) {
            std::memcpy(slot_block, sheet.data() + 7 + 132 * k, 132);
            // PSET overwrites what the slot before left on the screen, so nothing needs clearing
            // between slots.
            sub_graphics_put(0, 0, byte_element(reinterpret_cast<uint64_t>(slot_block), 132, &view),
                             PUT_ACTION_PSET, 0, 0);
            // Both corners are inclusive, so this takes 16 by 16 pixels.
            sub_graphics_get(0, 0, 15, 15,
                             byte_element(reinterpret_cast<uint64_t>(read_back), 132, &back), 0, 0);
            ASSERT_EQ(frame.new_error, 0) << "slot " << k;
            EXPECT_EQ(std::memcmp(read_back, slot_block, block_bytes), 0) << "slot " << k;
            // The tile still lies at the screen's origin, so a probe's tile coordinates are also
            // its screen coordinates.
            for (const probe& p : probes) {
                if (p.slot == k) {
                    EXPECT_EQ(point(p.x, p.y), mode == 7 ? p.colour16 : p.colour4)
                        << "slot " << k << " at " << p.x << "," << p.y;
                }
            }
        }
    }
}
