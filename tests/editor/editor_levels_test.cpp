// The level view and the level file on the headless frame: an empty level's box edges beside the
// grid, a save refused by a read-only directory and repeated once it is writable, and saved levels
// shown again after a restart.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/editor/editor_session.h"

namespace {

using namespace editor_test;

class EditorLevels : public EditorSession {};

uint8_t page_pixel(int32_t x, int32_t y) {
    const img_struct& page = *screen.display_page;
    return page.data[y * page.width + x];
}

// While alive, the directory takes no new file: its mode is r-x for everyone and, for root, which
// writes into any directory, the effective user is an unprivileged one (its capabilities go with
// it). Both are undone when it goes, also when a check fails half-way.
class read_only_directory {
   public:
    explicit read_only_directory(const std::filesystem::path& directory)
        : directory_(directory), dropped_(::geteuid() == 0) {
        ::chmod(directory_.c_str(), 0555);
        if (dropped_ && ::seteuid(65534) != 0) {
            dropped_ = false;
        }
    }
    ~read_only_directory() {
        if (dropped_ && ::seteuid(0) != 0) {
            ADD_FAILURE() << "the effective user could not be restored";
        }
        ::chmod(directory_.c_str(), 0755);
    }
    read_only_directory(const read_only_directory&) = delete;
    read_only_directory& operator=(const read_only_directory&) = delete;

    // Whether a new file truly cannot be made there, while the existing file may be written.
    bool refuses_new_files(const std::filesystem::path& existing) const {
        const std::string probe = (directory_ / "probe").string();
        const int made = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (made >= 0) {
            ::close(made);
            ::unlink(probe.c_str());
            return false;
        }
        const int writable = ::open(existing.c_str(), O_WRONLY);
        if (writable < 0) {
            return false;
        }
        ::close(writable);
        return true;
    }

   private:
    std::filesystem::path directory_;
    bool dropped_ = false;
};

}  // namespace

TEST_F(EditorLevels, an_empty_level_blackens_the_pixel_column_and_row_just_outside_the_grid) {
    write_file(file("Korel.lev"), empty_level_file());
    run([] {
        ASSERT_TRUE(choose_mode("7"));
        // Every 17x17 box is black, so is column 256 from row 0 to 192 and row 192 from column 0
        // to 256; only the cursor's cell (2, 2) shows anything.
        int32_t lit = 0;
        for (int32_t y = 0; y <= 192; ++y) {
            for (int32_t x = 0; x <= 256; ++x) {
                const bool cursor_cell = x >= 16 && x < 32 && y >= 16 && y < 32;
                lit += !cursor_cell && page_pixel(x, y) != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(lit, 0);
        // The legend starts at pixel column 256: the first pixel column of "n" (row 2) and "v"
        // (row 6) is cut away, the rest of each glyph stays.
        for (const auto& [row, c] : {std::pair{2, 'n'}, std::pair{6, 'v'}}) {
            SCOPED_TRACE(std::string(1, c));
            const uint8_t* glyph = font_glyph(8, static_cast<uint8_t>(c));
            bool first_column_drawn = false;
            for (int32_t r = 0; r < 8; ++r) {
                const int32_t y = (row - 1) * 8 + r;
                first_column_drawn = first_column_drawn || glyph[r * 8] != 0;
                EXPECT_EQ(page_pixel(256, y), 0);
                for (int32_t p = 1; p < 8; ++p) {
                    EXPECT_EQ(page_pixel(256 + p, y) != 0, glyph[r * 8 + p] != 0);
                }
            }
            EXPECT_TRUE(first_column_drawn);
        }
    });
    EXPECT_TRUE(boxes.taken().empty());
}

TEST_F(EditorLevels, a_read_only_directory_with_a_writable_level_file_saves_it_in_place) {
    const bytes before = read_file(file("Korel.lev"));
    // Only the directory refuses: the level file itself may be written by anyone.
    std::filesystem::permissions(file("Korel.lev"), std::filesystem::perms(0666));
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        type("a");
        ASSERT_TRUE(settle());
        const read_only_directory locked(directory());
        ASSERT_TRUE(locked.refuses_new_files(file("Korel.lev")));
        press_special(special_key::f3);
        ASSERT_TRUE(settle());
    });
    EXPECT_TRUE(boxes.taken().empty());
    bytes expected = before;
    set_level_value(expected, 1, 2, 2, 1);
    EXPECT_TRUE(read_file(file("Korel.lev")) == expected);
    // No backup and no temporary: the directory takes no new file. The journal of unsaved edits,
    // made before the directory refused new files, cannot be removed either: it keeps no edit.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory()),
                            std::filesystem::directory_iterator()),
              4);
    const bytes journal = read_file(file("Korel.lev.unsaved"));
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 1) << "only its first line";
}

TEST_F(EditorLevels, levels_saved_with_f3_are_shown_after_a_restart) {
    const bytes before = read_file(file("Korel.lev"));
    const bytes sheet = read_file(file("Korel.e16"));
    struct edit {
        int32_t l, x, y;
        int16_t tile;
    };
    // Away from the cursor's start cell, which the cursor covers after the restart.
    const edit edits[] = {{1, 3, 2, 1}, {1, 3, 3, 16}, {2, 4, 2, 3}};
    for (const edit& e : edits) {
        ASSERT_NE(level_value(before, e.l, e.x, e.y), e.tile);
    }
    run([] {
        ASSERT_TRUE(choose_mode("7"));
        type("6a2p");
        press_special(special_key::f1);
        type("66c");
        press_special(special_key::f3);
        ASSERT_TRUE(settle());
    });
    const bytes saved = read_file(file("Korel.lev"));
    for (const edit& e : edits) {
        EXPECT_EQ(level_value(saved, e.l, e.x, e.y), e.tile);
    }

    restart_runtime();
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        EXPECT_EQ(cells_unlike_the_level(saved, sheet, 1, true, 2, 2), 0);
        press_special(special_key::f1);
        ASSERT_TRUE(settle());
        EXPECT_EQ(cells_unlike_the_level(saved, sheet, 2, true, 2, 2), 0);
    });
    EXPECT_TRUE(boxes.taken().empty());
}
