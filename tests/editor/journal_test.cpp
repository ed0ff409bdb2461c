// The journal of unsaved edits as the editor writes it: one line a changed cell from the first
// edit on, ended by a save that worked, begun anew by the next edit; a journal an earlier run
// left is kept under the next number; the level file is held while the editor runs.
#include "editor/journal.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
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

// The journal and the level tool's diff spell one change as one line: the journal's lines of a
// run are the diff of the level file before and after its F3.
TEST_F(Journal, its_lines_are_the_diff_of_the_levels_it_saved) {
    bytes start = read_file(file("Korel.lev"));
    set_level_value(start, 1, 2, 2, 16);
    set_level_value(start, 1, 3, 2, 16);
    set_level_value(start, 2, 2, 2, 16);
    write_file(file("Korel.lev"), start);
    write_file(file("before.lev"), start);
    std::vector<std::string> journaled;
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        type("A6B");
        press_special(special_key::f1);
        type(" ");
        ASSERT_TRUE(settle());
        journaled = lines_of(file("Korel.lev.unsaved"));
        press_special(special_key::f3);
        ASSERT_TRUE(settle());
    });
    const std::string command =
        std::string("'") + KOREL_LEVELS_PATH + "' diff before.lev Korel.lev > diff.out";
    ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
    ASSERT_EQ(journaled.size(), 4u);
    EXPECT_EQ(lines_of(file("diff.out")),
              std::vector<std::string>(journaled.begin() + 1, journaled.end()));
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

namespace {

// The journal is whole or the editor says it is not: a second editor in the folder, a full disk
// and a folder that takes no journal.
class JournalFaults : public EditorSession {
   protected:
    // The letter that changes cell (2, 2) of level 1 from `value`, and the one after it.
    static const char* alternation(int16_t value) { return value == 1 ? "BA" : "AB"; }

    static size_t count_of(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    }
    static std::string text_of(const fs::path& path) {
        const bytes content = read_file(path);
        return std::string(content.begin(), content.end());
    }
};

// The first editor, a process of its own, keeps its journal open while the second edits.
TEST_F(JournalFaults, a_second_editor_in_the_folder_journals_under_the_first_free_number) {
    const int16_t was = value_of(read_file(file("Korel.lev")), 1, 2, 2);
    const std::string letter(1, alternation(was)[0]);
    int ready[2] = {-1, -1}, done[2] = {-1, -1};
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        run([&] {
            if (!choose_mode("7")) {
                _exit(3);
            }
            type(letter);
            settle();
            char go = 0;
            if (write(ready[1], "r", 1) != 1 || read(done[0], &go, 1) != 1) {
                _exit(2);
            }
        });
        _exit(0);
    }
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1);
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        type("6" + letter);
        ASSERT_TRUE(settle());
    });
    ASSERT_EQ(write(done[1], "d", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const int fd : {ready[0], ready[1], done[0], done[1]}) {
        close(fd);
    }
    const std::string old_value = cell_spelling(was);
    const std::vector<std::string> first = lines_of(file("Korel.lev.unsaved"));
    const std::vector<std::string> second = lines_of(file("Korel.lev.unsaved.1"));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1], "level 1, column 2, row 2: " + old_value + " -> " + letter);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0],
              "# KOREL unsaved edits of Korel.lev; korel-levels recover Korel.lev "
              "Korel.lev.unsaved.1 -o Korel.lev applies them");
    EXPECT_EQ(second[1].rfind("level 1, column 3, row 2: ", 0), 0u) << second[1];
}

// A file system of its own, filled while the editor edits: the journal ends on a whole prefix of
// the edits, takes no line when room comes back, and the editor says so once.
TEST_F(JournalFaults, a_full_disk_ends_the_journal_on_a_prefix_and_the_editor_says_so_once) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
        GTEST_SKIP() << "no mount namespace of its own here: " << std::strerror(errno);
    }
    const fs::path disk = file("disk");
    fs::create_directory(disk);
    ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    ASSERT_TRUE(write_samples(disk));
    fs::current_path(disk);
    const int16_t was = value_of(read_file(disk / "Korel.lev"), 1, 2, 2);
    const char* letters = alternation(was);
    // Every letter typed in turn changes the cell: the journal of them all, were there room.
    std::string all = std::string(journal_first_line_start) +
                      "Korel.lev; korel-levels recover Korel.lev Korel.lev.unsaved -o Korel.lev "
                      "applies them\n";
    int32_t typed = 0;
    int16_t value = was;
    const auto edit = [&](int32_t count) {
        for (int32_t i = 0; i < count; ++i, ++typed) {
            const char letter = letters[typed % 2];
            all += journal_line(1, 2, 2, value, letter - 'A' + 1) + "\n";
            value = static_cast<int16_t>(letter - 'A' + 1);
            type(std::string(1, letter));
            if (i % 8 == 7) {
                settle();
            }
        }
        return settle();
    };
    const int saved_stderr = dup(2);
    const int said = open(file("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(said, 0);
    dup2(said, 2);
    std::string at_full, after_room;
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        ASSERT_TRUE(edit(1));
        {
            std::ofstream filler(disk / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), block.size())) {
            }
        }
        std::ofstream(disk / "filler", std::ios::binary | std::ios::app).put('x');
        ASSERT_TRUE(edit(300));
        at_full = text_of(disk / "Korel.lev.unsaved");
        fs::remove(disk / "filler");
        ASSERT_TRUE(edit(20));
        after_room = text_of(disk / "Korel.lev.unsaved");
    });
    dup2(saved_stderr, 2);
    close(saved_stderr);
    close(said);
    fs::current_path(directory());
    umount2(disk.c_str(), MNT_DETACH);
    EXPECT_EQ(after_room, at_full) << "no line after the failed write";
    EXPECT_LT(at_full.size(), all.size());
    EXPECT_EQ(all.compare(0, at_full.size(), at_full), 0) << "a whole prefix of the edits";
    const std::string message = text_of(file("stderr.txt"));
    EXPECT_EQ(count_of(message, "are no longer journaled"), 1u) << message;
    EXPECT_EQ(count_of(message,
                       "Korel.lev.unsaved: cannot write the journal of unsaved edits "
                       "(No space left on device)"),
              1u)
        << message;
}

// The folder is made read-only after the load, before the first edit, for an editor that runs
// as an ordinary user (a child that gives up root).
TEST_F(JournalFaults, a_folder_that_takes_no_journal_is_said_once) {
    const uid_t user = 65534;
    for (const auto& entry : fs::directory_iterator(directory())) {
        ASSERT_EQ(chown(entry.path().c_str(), user, user), 0);
    }
    ASSERT_EQ(chown(directory().c_str(), user, user), 0);
    const int16_t was = value_of(read_file(file("Korel.lev")), 1, 2, 2);
    const std::string letters = alternation(was);
    int said[2] = {-1, -1};
    ASSERT_EQ(pipe(said), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(said[0]);
        dup2(said[1], 2);
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) {
            _exit(4);
        }
        run([&] {
            if (!choose_mode("7") || chmod(directory().c_str(), 0555) != 0) {
                _exit(3);
            }
            type(letters + letters);
            settle();
        });
        _exit(0);
    }
    close(said[1]);
    std::string message;
    char chunk[512];
    for (ssize_t n; (n = read(said[0], chunk, sizeof chunk)) > 0;) {
        message.append(chunk, static_cast<size_t>(n));
    }
    close(said[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    chmod(directory().c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(message,
              "korel-editor: Korel.lev.unsaved: cannot create the journal of unsaved edits "
              "(Permission denied); the edits to Korel.lev are no longer journaled until F3 "
              "saves them\n");
    EXPECT_FALSE(fs::exists(file("Korel.lev.unsaved")));
}

}  // namespace
