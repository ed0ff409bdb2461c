// Two writers of one level file: the level tool writes it while the editor has it open, or the
// file is replaced, linked, truncated or rewritten behind the editor's back. F3 adds the editor's
// own edits to the version on disk (a cell changed on both sides keeps the editor's value, and
// the other version is kept as Korel.lev.changed), keeps a file that no longer loads as
// Korel.lev.damaged, and never replaces a version it has not seen; F3 racing the tool loses
// neither's version.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/editor/editor_session.h"

extern char** environ;

namespace {

using namespace editor_test;
namespace fs = std::filesystem;

const std::string levels_tool = std::string("'") + KOREL_LEVELS_PATH + "'";

// A tile letter of 1..16 that differs from `value`.
char letter_other_than(int16_t value) {
    return value == 1 ? 'B' : 'A';
}
int16_t value_of_letter(char letter) {
    return static_cast<int16_t>(letter - 'A' + 1);
}

std::string text_of(const fs::path& path) {
    const bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

// Whether process `pid` has become the level tool (its start has ended).
bool runs_the_tool(pid_t pid) {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return !error && exe == fs::path(KOREL_LEVELS_PATH);
}

class TwoWriters : public EditorSession {
   protected:
    // The level tool writes `levels` to Korel.lev as a designer would (its text form through
    // `load -o`); returns what it said on standard error.
    std::string tool_writes(const bytes& levels) {
        write_file(file("outside.lev"), levels);
        const std::string command = levels_tool + " dump outside.lev > outside.txt && " +
                                    levels_tool + " load outside.txt -o Korel.lev 2> load.err";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return text_of(file("load.err"));
    }
};

// The tool writes 55 cells of level 7 while the editor has the file; the editor edits level 3
// and saves: both are in the file, nothing is kept, and level 7 shows what the tool wrote.
TEST_F(TwoWriters, f3_adds_its_edits_to_the_levels_the_tool_wrote_meanwhile) {
    const bytes before = read_file(file("Korel.lev"));
    bytes outside = before;
    for (int32_t x = 2; x <= 12; ++x) {
        for (int32_t y = 2; y <= 6; ++y) {
            set_level_value(outside, 7, x, y, level_value(before, 7, x, y) == 14 ? 15 : 14);
        }
    }
    const char letter = letter_other_than(level_value(before, 3, 2, 2));
    const bytes sheet = read_file(file("Korel.e16"));
    std::string warning;
    bytes saved;
    int32_t unlike = -1;
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        warning = tool_writes(outside);
        press_special(special_key::f1);
        press_special(special_key::f1);
        type(letter);
        press_special(special_key::f3);
        ASSERT_TRUE(settle());
        saved = read_file(file("Korel.lev"));
        // A second F3 with nothing changed on either side keeps nothing.
        press_special(special_key::f3);
        for (int32_t i = 0; i < 4; ++i) {
            press_special(special_key::f1);
        }
        ASSERT_TRUE(settle());
        unlike = cells_unlike_the_level(saved, sheet, 7, true, 2, 2);
    });
    EXPECT_EQ(warning,
              "korel-levels: Korel.lev: the editor has this file open; its next F3 adds its own "
              "edits to your version (a cell it changed too keeps the editor's value, and your "
              "version is then kept as Korel.lev.changed)\n");
    bytes expected = outside;
    set_level_value(expected, 3, 2, 2, value_of_letter(letter));
    EXPECT_TRUE(saved == expected);
    EXPECT_EQ(unlike, 0) << "level 7 as the tool wrote it";
    EXPECT_TRUE(read_file(file("Korel.lev")) == expected);
    EXPECT_FALSE(fs::exists(file("Korel.lev.changed")));
    EXPECT_FALSE(fs::exists(file("Korel.lev.unsaved")));
}

// A cell both changed: the editor's value stays, the tool's version is kept under the next free
// .changed name (the one the warning gave), and the level shown is drawn again with the tool's
// other cell.
TEST_F(TwoWriters, a_cell_changed_on_both_sides_keeps_the_editors_value_and_the_other_version) {
    const bytes before = read_file(file("Korel.lev"));
    const char letter = letter_other_than(level_value(before, 1, 2, 2));
    bytes outside = before;
    set_level_value(outside, 1, 2, 2, level_value(before, 1, 2, 2) == 16 ? 15 : 16);
    set_level_value(outside, 1, 5, 5, level_value(before, 1, 5, 5) == 16 ? 15 : 16);
    write_file(file("Korel.lev.changed"), bytes{1, 2, 3});  // kept by an earlier run
    const bytes sheet = read_file(file("Korel.e16"));
    std::string warning;
    bytes saved;
    int32_t unlike = -1;
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        warning = tool_writes(outside);
        type(letter);
        press_special(special_key::f3);
        ASSERT_TRUE(settle());
        saved = read_file(file("Korel.lev"));
        unlike = cells_unlike_the_level(saved, sheet, 1, true, 2, 2);
    });
    EXPECT_NE(warning.find("your version is then kept as Korel.lev.changed.1)"), std::string::npos)
        << warning;
    bytes expected = outside;
    set_level_value(expected, 1, 2, 2, value_of_letter(letter));
    EXPECT_TRUE(saved == expected);
    EXPECT_EQ(read_file(file("Korel.lev.changed.1")), outside);
    EXPECT_EQ(read_file(file("Korel.lev.changed")), (bytes{1, 2, 3}));
    EXPECT_EQ(unlike, 0) << "level 1 drawn again with the tool's cell";
}

// The tool writes twice while the editor has unsaved edits: its first version took the place of
// the file the editor loaded, and the second write is told all the same that the editor's next
// F3 adds its edits.
TEST_F(TwoWriters, every_write_of_the_tool_while_the_editor_has_unsaved_edits_is_told_so) {
    const bytes before = read_file(file("Korel.lev"));
    bytes first = before, second = before;
    set_level_value(first, 7, 3, 3, level_value(before, 7, 3, 3) == 14 ? 15 : 14);
    set_level_value(second, 7, 4, 4, level_value(before, 7, 4, 4) == 14 ? 15 : 14);
    std::string warnings[2];
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        type(letter_other_than(level_value(before, 1, 2, 2)));
        ASSERT_TRUE(settle());
        warnings[0] = tool_writes(first);
        warnings[1] = tool_writes(second);
    });
    for (const std::string& warning : warnings) {
        EXPECT_NE(warning.find("Korel.lev: the editor has this file open; its next F3 adds its "
                               "own edits to your version"),
                  std::string::npos)
            << warning;
    }
}

// Whatever took the level file's place after the load, F3 saves nothing over content it has not
// seen: it adds its edit to a version that loads, and keeps one that does not.
TEST_F(TwoWriters, f3_merges_or_keeps_whatever_took_the_level_files_place) {
    struct planted {
        const char* what;
        std::function<void(const TwoWriters&, const bytes& outside)> plant;
        bool loads;            // the planted content is a level file: the edit is added to it
        const char* saved_at;  // where the levels end up
    };
    const auto replace_by_rename = [](const TwoWriters& t, const bytes& content) {
        write_file(t.file("new.lev"), content);
        fs::rename(t.file("new.lev"), t.file("Korel.lev"));
    };
    const std::vector<planted> cases = {
        {"a symbolic link planted over it",
         [](const TwoWriters& t, const bytes& outside) {
             fs::create_directory(t.file("store"));
             write_file(t.file("store") / "other.lev", outside);
             fs::remove(t.file("Korel.lev"));
             fs::create_symlink("store/other.lev", t.file("Korel.lev"));
         },
         true, "store/other.lev"},
        {"another file renamed over it", replace_by_rename, true, "Korel.lev"},
        {"rewritten in place",
         [](const TwoWriters& t, const bytes& outside) {
             FILE* f = std::fopen(t.file("Korel.lev").c_str(), "r+b");
             ASSERT_NE(f, nullptr);
             ASSERT_EQ(std::fwrite(outside.data(), 1, outside.size(), f), outside.size());
             std::fclose(f);
         },
         true, "Korel.lev"},
        {"truncated",
         [](const TwoWriters& t, const bytes&) { fs::resize_file(t.file("Korel.lev"), 1000); },
         false, "Korel.lev"},
        {"emptied",
         [](const TwoWriters& t, const bytes&) { fs::resize_file(t.file("Korel.lev"), 0); }, false,
         "Korel.lev"},
        {"grown past its levels",
         [&](const TwoWriters& t, const bytes& outside) {
             bytes longer = outside;
             longer.push_back(0x1A);
             replace_by_rename(t, longer);
         },
         false, "Korel.lev"},
        {"a text renamed over it",
         [&](const TwoWriters& t, const bytes&) {
             replace_by_rename(t, bytes{'l', 'e', 'v', 'e', 'l', 's', '\n'});
         },
         false, "Korel.lev"},
    };
    for (const planted& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const bytes before = read_file(file("Korel.lev"));
        const char letter = letter_other_than(level_value(before, 1, 2, 2));
        bytes outside = before;
        set_level_value(outside, 1, 5, 5, level_value(before, 1, 5, 5) == 16 ? 15 : 16);
        bytes planted_content;
        run([&] {
            ASSERT_TRUE(choose_mode("7"));
            type(letter);
            ASSERT_TRUE(settle());
            c.plant(*this, outside);
            planted_content = read_file(file(c.saved_at));
            press_special(special_key::f3);
            ASSERT_TRUE(settle());
        });
        EXPECT_TRUE(boxes.taken().empty());
        bytes expected = c.loads ? outside : before;
        set_level_value(expected, 1, 2, 2, value_of_letter(letter));
        EXPECT_TRUE(read_file(file(c.saved_at)) == expected);
        const std::string kept = std::string(c.saved_at) + (c.loads ? ".changed" : ".damaged");
        if (c.loads) {
            EXPECT_FALSE(fs::exists(file(kept.c_str())));
        } else {
            EXPECT_EQ(read_file(file(kept.c_str())), planted_content);
        }
        if (std::string(c.saved_at) != "Korel.lev") {
            EXPECT_TRUE(fs::is_symlink(file("Korel.lev")));
        }
    }
}

// A level file with bytes past its levels loads them without a box but not whole: unchanged
// since, the first F3 still keeps it as Korel.lev.damaged before it writes.
TEST_F(TwoWriters, an_unchanged_file_with_bytes_past_its_levels_is_kept_before_f3) {
    bytes longer = read_file(file("Korel.lev"));
    const char letter = letter_other_than(level_value(longer, 1, 2, 2));
    longer.push_back(0x1A);
    write_file(file("Korel.lev"), longer);
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        type(letter);
        press_special(special_key::f3);
        ASSERT_TRUE(settle());
    });
    EXPECT_TRUE(boxes.taken().empty());
    EXPECT_EQ(read_file(file("Korel.lev.damaged")), longer);
    bytes expected(longer.begin(), longer.end() - 1);
    set_level_value(expected, 1, 2, 2, value_of_letter(letter));
    EXPECT_TRUE(read_file(file("Korel.lev")) == expected);
}

// Another program holds the writers' lock on the folder and never lets go: F3 waits for it a
// while, then saves all the same.
TEST_F(TwoWriters, a_lock_held_for_good_by_another_program_delays_f3_but_does_not_stop_it) {
    const bytes before = read_file(file("Korel.lev"));
    const char letter = letter_other_than(level_value(before, 1, 2, 2));
    const int folder = open(directory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    bytes expected = before;
    set_level_value(expected, 1, 2, 2, value_of_letter(letter));
    bool saved = false;
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        type(letter);
        press_special(special_key::f3);
        saved = wait_for([&] { return read_file(file("Korel.lev")) == expected; },
                         std::chrono::seconds(60));
        ASSERT_TRUE(settle());
    });
    close(folder);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(boxes.taken().empty());
}

// The level tool is held up inside its save for longer than the writers' lock is waited for, as
// on a slow disk (strace delays the flush of its new file by 8 seconds): F3 waits its 5 seconds
// and saves without the lock, and the tool, when it goes on, keeps the version F3 saved
// meanwhile before its new file takes the place.
TEST_F(TwoWriters, a_writer_held_up_past_the_locks_wait_keeps_the_version_saved_meanwhile) {
    if (std::system("strace -V > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is missing (scripts/setup.sh installs it)";
    }
    const bytes before = read_file(file("Korel.lev"));
    const char letter = letter_other_than(level_value(before, 1, 2, 2));
    bytes outside = before;
    set_level_value(outside, 7, 3, 3, level_value(before, 7, 3, 3) == 14 ? 15 : 14);
    write_file(file("outside.lev"), outside);
    ASSERT_EQ(std::system((levels_tool + " dump outside.lev > outside.txt").c_str()), 0);
    bytes with_edit = before;
    set_level_value(with_edit, 1, 2, 2, value_of_letter(letter));
    const auto temporary_there = [&] {
        for (const auto& entry : fs::directory_iterator(directory())) {
            if (entry.path().filename().string().rfind(".korel-save-", 0) == 0) {
                return true;
            }
        }
        return false;
    };
    int status = -1;
    bool f3_saved = false;
    run([&] {
        ASSERT_TRUE(choose_mode("7"));
        type(letter);
        ASSERT_TRUE(settle());
        // The leak checker of a sanitizer build cannot run under a tracer.
        const char* const asan = std::getenv("ASAN_OPTIONS");
        const std::string no_leak_check =
            "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        const char* const argv[] = {"strace",
                                    "-E",
                                    no_leak_check.c_str(),
                                    "-f",
                                    "-o",
                                    "/dev/null",
                                    "-e",
                                    "trace=fsync",
                                    "-e",
                                    "inject=fsync:delay_enter=8000000:when=1",
                                    KOREL_LEVELS_PATH,
                                    "load",
                                    "outside.txt",
                                    "-o",
                                    "Korel.lev",
                                    nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t tool = 0;
        ASSERT_EQ(posix_spawnp(&tool, "strace", &quiet, nullptr, const_cast<char**>(argv), environ),
                  0);
        posix_spawn_file_actions_destroy(&quiet);
        // The tool holds the lock from before it makes its new file until after it is in place.
        ASSERT_TRUE(wait_for(temporary_there));
        press_special(special_key::f3);
        f3_saved = wait_for([&] { return read_file(file("Korel.lev")) == with_edit; },
                            std::chrono::seconds(60));
        ASSERT_TRUE(settle());
        waitpid(tool, &status, 0);
    });
    ASSERT_TRUE(f3_saved);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(read_file(file("Korel.lev")) == outside);
    EXPECT_TRUE(read_file(file("Korel.lev.changed")) == with_edit) << "F3's version is lost";
}

// One editor in each of ten folders makes 50 edits, each on a level of its own, and presses F3
// for each while the level tool's `load -o` writes a version of its own into the same file,
// started just before (even pairs: the key follows once the tool runs) or just after (odd
// pairs) the key. After each pair the file is
// the tool's version, with the editor's edit on top when its F3 came last: no version is lost.
TEST_F(TwoWriters, f3_racing_the_tool_loses_neither_version) {
    constexpr int32_t folders = 10, pairs = 50;
    const bytes original = read_file(file("Korel.lev"));
    // The tool's versions: the levels as they came, with a mark of the pair in level 60.
    std::vector<bytes> versions;
    for (int32_t i = 0; i < pairs; ++i) {
        bytes v = original;
        set_level_value(v, 60, 16, 12, static_cast<int16_t>(i + 1));
        write_file(file("version.lev"), v);
        const std::string text = file(("version" + std::to_string(i) + ".txt").c_str());
        ASSERT_EQ(std::system((levels_tool + " dump version.lev > '" + text + "'").c_str()), 0);
        versions.push_back(v);
    }
    std::vector<pid_t> editors;
    for (int32_t d = 0; d < folders; ++d) {
        const fs::path folder = file(("folder" + std::to_string(d)).c_str());
        fs::create_directory(folder);
        ASSERT_TRUE(write_samples(folder));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid != 0) {
            editors.push_back(pid);
            continue;
        }
        // The editor of this folder; what went wrong goes to race.txt.
        fs::current_path(folder);
        std::string wrong;
        int32_t merged = 0;
        run([&] {
            if (!choose_mode("7")) {
                _exit(2);
            }
            for (int32_t i = 0; i < pairs; ++i) {
                const int32_t level = i + 2;
                const char letter = letter_other_than(level_value(original, level, 2, 2));
                press_special(special_key::f1);
                type(letter);
                if (!settle()) {
                    _exit(3);
                }
                const std::string text =
                    directory().string() + "/version" + std::to_string(i) + ".txt";
                char* const argv[] = {
                    const_cast<char*>(KOREL_LEVELS_PATH), const_cast<char*>("load"),
                    const_cast<char*>(text.c_str()),      const_cast<char*>("-o"),
                    const_cast<char*>("Korel.lev"),       nullptr};
                posix_spawn_file_actions_t quiet;
                posix_spawn_file_actions_init(&quiet);
                posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
                pid_t tool = 0;
                if (i % 2 == 0) {
                    // The key follows once the tool runs, so the two meet in its short write.
                    posix_spawn(&tool, argv[0], &quiet, nullptr, argv, environ);
                    wait_for([&] { return runs_the_tool(tool); });
                    press_special(special_key::f3);
                } else {
                    press_special(special_key::f3);
                    posix_spawn(&tool, argv[0], &quiet, nullptr, argv, environ);
                }
                posix_spawn_file_actions_destroy(&quiet);
                int status = 0;
                if (!settle() || waitpid(tool, &status, 0) != tool || status != 0) {
                    _exit(4);
                }
                bytes with_edit = versions[i];
                set_level_value(with_edit, level, 2, 2, value_of_letter(letter));
                const bytes now = read_file("Korel.lev");
                merged += now == with_edit ? 1 : 0;
                if (now != with_edit && now != versions[i]) {
                    wrong += "pair " + std::to_string(i) + ": neither the tool's version nor " +
                             "it with the editor's edit\n";
                }
                if (fs::exists("Korel.lev.changed") || fs::exists("Korel.lev.damaged")) {
                    wrong += "pair " + std::to_string(i) + ": a copy was kept\n";
                    fs::remove("Korel.lev.changed");
                    fs::remove("Korel.lev.damaged");
                }
            }
        });
        write_file("race.txt", bytes(wrong.begin(), wrong.end()));
        write_file("merged.txt", bytes{static_cast<uint8_t>(merged)});
        _exit(0);
    }
    int32_t merged = 0;
    for (int32_t d = 0; d < folders; ++d) {
        SCOPED_TRACE(d);
        int status = 0;
        ASSERT_EQ(waitpid(editors[static_cast<size_t>(d)], &status, 0), editors[d]);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no level shown, 3: edit, 4: F3 or the tool";
        const fs::path folder = file(("folder" + std::to_string(d)).c_str());
        EXPECT_EQ(text_of(folder / "race.txt"), "");
        merged += read_file(folder / "merged.txt").at(0);
    }
    std::printf("%d of %d F3s came after the tool's write and merged\n", merged, folders * pairs);
}

}  // namespace
