// The journal of unsaved edits as the editor writes it: one line a changed cell from the first
// edit on, ended by a save that worked, begun anew by the next edit; a journal an earlier run
// left is kept under the next number; the level file is held while the editor runs.
#include "editor/journal.h"

#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/editor/editor_session.h"

namespace {

using namespace editor_test;
namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& path) {
    const bytes content = read_file(path);
    std::vector<std::string> lines;
    std::string line;
    for (const uint8_t c : content) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    return lines;
}

int16_t value_of(const bytes& file, int32_t level, int32_t column, int32_t row) {
    const size_t i = 7 + 2 * (static_cast<size_t>(level) + 61 * column + 61 * 17 * row);
    return static_cast<int16_t>(file[i] | file[i + 1] << 8);
}

class Journal : public EditorSession {};

TEST_F(Journal, each_changed_cell_is_a_line_until_f3_and_the_next_edit_begins_anew) {
    const bytes before = read_file(file("Korel.lev"));
    // Cells that hold none of the tiles placed on them, so that every edit is a change.
    bytes start = before;
    set_level_value(start, 1, 2, 2, 16);
    set_level_value(start, 1, 3, 2, 16);
    set_level_value(start, 2, 2, 2, 16);
    write_file(file("Korel.lev"), start);
    const std::string journal_file = "Korel.lev.unsaved";
    std::vector<std::string> seen, after_save;
    bool held = false, gone_after_save = false;
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        held = level_file_held_by_editor("Korel.lev");
        // A twice (the second is no change), B to the right, then level 2 erased at (2, 2).
        type("AA6B");
        press_special(special_key::f1);
        type(" ");
        ASSERT_TRUE(settle());
        seen = lines_of(file(journal_file.c_str()));
        press_special(special_key::f3);
        ASSERT_TRUE(settle());
        gone_after_save = !fs::exists(file(journal_file.c_str()));
        type("C");
        ASSERT_TRUE(settle());
        after_save = lines_of(file(journal_file.c_str()));
    });
    EXPECT_TRUE(held) << "the editor holds its level file";
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0],
              "# KOREL unsaved edits of Korel.lev; korel-levels recover Korel.lev "
              "Korel.lev.unsaved -o Korel.lev applies them");
    EXPECT_EQ(seen[1], "level 1, column 2, row 2: P -> A");
    EXPECT_EQ(seen[2], "level 1, column 3, row 2: P -> B");
    EXPECT_EQ(seen[3], "level 2, column 2, row 2: P -> M");
    EXPECT_TRUE(gone_after_save);
    ASSERT_EQ(after_save.size(), 2u);
    EXPECT_EQ(after_save[1], "level 2, column 2, row 2: M -> C");
}

TEST_F(Journal, a_journal_left_by_an_earlier_run_is_kept_under_the_next_free_number) {
    write_file(file("Korel.lev.unsaved"), bytes{'o', 'l', 'd'});
    write_file(file("Korel.lev.unsaved.1"), bytes{'o', 'l', 'd', 'e', 'r'});
    const int16_t was = value_of(read_file(file("Korel.lev")), 1, 2, 2);
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        type(was == 1 ? "B" : "A");
        ASSERT_TRUE(settle());
    });
    EXPECT_EQ(read_file(file("Korel.lev.unsaved.1")), (bytes{'o', 'l', 'd', 'e', 'r'}));
    EXPECT_EQ(read_file(file("Korel.lev.unsaved.2")), (bytes{'o', 'l', 'd'}));
    const std::vector<std::string> lines = lines_of(file("Korel.lev.unsaved"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("level 1, column 2, row 2: ", 0), 0u) << lines[1];
}

}  // namespace

namespace {

// Two editors on one level file, each a process of its own, each pressing F3 in turn: the first
// saves an edit, the second adds its own to that, the first adds another to both. The file holds
// every edit of either and nothing is kept aside.
TEST_F(Journal, two_editors_on_one_file_lose_no_edit_of_either) {
    bytes start = read_file(file("Korel.lev"));
    for (const int32_t x : {2, 3, 4}) {
        set_level_value(start, 1, x, 2, 0);
    }
    write_file(file("Korel.lev"), start);
    // The first editor's turns wait for a byte on `go`, and each ends with a byte on `done`.
    int go[2] = {-1, -1}, done[2] = {-1, -1};
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        char c = 0;
        run([&] {
            if (!choose_mode("7") || write(done[1], "l", 1) != 1 || read(go[0], &c, 1) != 1) {
                _exit(2);
            }
            type("P");
            press_special(special_key::f3);
            if (!settle() || write(done[1], "s", 1) != 1 || read(go[0], &c, 1) != 1) {
                _exit(3);
            }
            type("66A");
            press_special(special_key::f3);
            settle();
        });
        _exit(0);
    }
    char c = 0;
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        ASSERT_EQ(read(done[0], &c, 1), 1);  // both have loaded the file
        ASSERT_EQ(write(go[1], "g", 1), 1);
        ASSERT_EQ(read(done[0], &c, 1), 1);  // the first has saved
        type("6O");
        press_special(special_key::f3);
        ASSERT_TRUE(settle());
        ASSERT_EQ(write(go[1], "g", 1), 1);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    });
    for (const int fd : {go[0], go[1], done[0], done[1]}) {
        close(fd);
    }
    bytes expected = start;
    set_level_value(expected, 1, 2, 2, 16);
    set_level_value(expected, 1, 3, 2, 15);
    set_level_value(expected, 1, 4, 2, 1);
    EXPECT_TRUE(read_file(file("Korel.lev")) == expected);
    EXPECT_FALSE(fs::exists(file("Korel.lev.changed")));
}

}  // namespace
