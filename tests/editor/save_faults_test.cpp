// Saving the levels with F3 when the save cannot go as planned: the file-size limit reached,
// another user's level file in a shared folder, a level file that failed to load, a directory
// where the level file was, the level file as a symbolic link, and the editor killed while it
// saves. The old file stays whole or the new one takes its place whole; a save that worked leaves
// no temporary file behind, and the next save removes what a killed one left.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/editor/editor_session.h"

namespace {

using namespace editor_test;
namespace fs = std::filesystem;

constexpr size_t level_file_bytes = 26969;
constexpr uid_t unprivileged = 65534;  // permission checks bind this user, unlike root

// The level file as the editor saves it after tile `tile` (1 = "A") was placed at (2, 2) of
// level 1.
bytes with_tile(bytes file, int16_t tile) {
    set_level_value(file, 1, 2, 2, tile);
    return file;
}

// Files the save leaves beside the level file while it writes.
std::vector<std::string> temporaries_in(const fs::path& directory) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".korel-save-", 0) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

bool box_says(const std::string& error_name) {
    for (const std::string& message : boxes.taken()) {
        if (message.find("\n" + error_name + "\n") != std::string::npos) {
            return true;
        }
    }
    return false;
}

class SaveFaults : public EditorSession {
   protected:
    // Starts the editor in mode 7, runs `before_save` once the level is shown, places tile A at
    // (2, 2), saves with F3 and waits until the editor is idle again.
    void save_once(const std::function<void()>& before_save = [] {}) {
        run([&] {
            ASSERT_TRUE(choose_mode("7"));
            before_save();
            type("A");
            press_special(special_key::f3);
            ASSERT_TRUE(settle());
        });
    }

    // Runs `child` in a forked process and returns its exit status; the child never returns.
    static int in_child(const std::function<int()>& child) {
        const pid_t pid = fork();
        if (pid == 0) {
            _exit(child());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
};

}  // namespace

TEST_F(SaveFaults, the_file_size_limit_raises_an_error_and_keeps_the_old_file) {
    const bytes before = read_file(file("Korel.lev"));
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // The limit binds every user; the frame ignores the signal the kernel sends for it, so the
    // write fails instead of the editor ending.
    const rlimit small{10000, old_limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    save_once();
    setrlimit(RLIMIT_FSIZE, &old_limit);

    EXPECT_TRUE(box_says("Device I/O error"));
    EXPECT_EQ(read_file(file("Korel.lev")), before);
    EXPECT_TRUE(temporaries_in(directory()).empty());
    // The editor goes on after the error: a second save without the limit works.
    restart_runtime();
    save_once();
    EXPECT_EQ(read_file(file("Korel.lev")), with_tile(before, 1));
}

TEST_F(SaveFaults, another_users_level_file_in_a_sticky_directory_is_saved_in_place) {
    const bytes before = read_file(file("Korel.lev"));
    // A shared folder: anyone may add files, only their owners may rename or remove them. The
    // level file belongs to root and anyone may write it.
    ASSERT_EQ(chmod(directory().c_str(), 01777), 0);
    ASSERT_EQ(chmod(file("Korel.lev").c_str(), 0666), 0);
    const int status = in_child([&] {
        if (setgroups(0, nullptr) != 0 || setgid(unprivileged) != 0 || setuid(unprivileged) != 0) {
            return 2;
        }
        save_once();
        return boxes.taken().empty() ? 0 : 3;
    });
    chmod(directory().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not drop privileges, 3: an error box";
    EXPECT_EQ(read_file(file("Korel.lev")), with_tile(before, 1));
    struct stat st = {};
    ASSERT_EQ(stat(file("Korel.lev").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(read_file(file("Korel.lev.bak")), before);
    EXPECT_TRUE(temporaries_in(directory()).empty());
}

TEST_F(SaveFaults, continuing_after_a_damaged_level_file_keeps_it_before_f3_replaces_it) {
    bytes damaged = read_file(file("Korel.lev"));
    damaged[0] = 0x00;  // no longer a memory-image header; the levels behind it are intact
    write_file(file("Korel.lev"), damaged);
    save_once();
    // The box said "Bad file mode" and was answered Yes; the editor saved its empty levels.
    EXPECT_TRUE(box_says("Bad file mode"));
    EXPECT_EQ(read_file(file("Korel.lev")), with_tile(empty_level_file(), 1));
    EXPECT_EQ(read_file(file("Korel.lev.damaged")), damaged);
}

// A length field smaller than the levels that follow it loads only what it announces, without a
// box (0 announces nothing when less than a segment follows); the first F3 keeps the whole old
// file as Korel.lev.damaged before it writes the few levels the editor has.
TEST_F(SaveFaults, a_length_field_smaller_than_the_data_keeps_the_file_before_f3) {
    const bytes intact = read_file(file("Korel.lev"));
    for (const uint16_t length : {uint16_t{0}, uint16_t{100}}) {
        SCOPED_TRACE(length);
        if (fs::exists(file("Korel.lev.damaged"))) {
            TearDown();
            SetUp();
        }
        bytes short_field = intact;
        short_field[5] = static_cast<uint8_t>(length);
        short_field[6] = static_cast<uint8_t>(length >> 8);
        write_file(file("Korel.lev"), short_field);
        save_once();
        EXPECT_TRUE(boxes.taken().empty());
        EXPECT_EQ(read_file(file("Korel.lev.damaged")), short_field);
        EXPECT_EQ(read_file(file("Korel.lev")).size(), level_file_bytes);
    }
}

TEST_F(SaveFaults, a_directory_in_place_of_the_level_file_is_an_error_and_stays) {
    save_once([this] {
        // The levels are loaded; now the file is taken away and a directory takes its name.
        fs::rename(file("Korel.lev"), file("levels.old"));
        fs::create_directory(file("Korel.lev"));
        fs::path inside = file("Korel.lev") / "note";
        write_file(inside, bytes{1, 2, 3});
    });
    EXPECT_TRUE(box_says("Bad file name"));
    EXPECT_TRUE(fs::is_directory(file("Korel.lev")));
    EXPECT_EQ(read_file(file("Korel.lev") / "note"), (bytes{1, 2, 3}));
    EXPECT_TRUE(temporaries_in(directory()).empty());
}

TEST_F(SaveFaults, through_a_symbolic_link_the_target_is_replaced_and_the_link_stays) {
    const bytes before = read_file(file("Korel.lev"));
    fs::create_directory(file("store"));
    fs::rename(file("Korel.lev"), file("store") / "levels.lev");
    fs::create_symlink("store/levels.lev", file("Korel.lev"));
    save_once();

    EXPECT_TRUE(boxes.taken().empty());
    ASSERT_TRUE(fs::is_symlink(file("Korel.lev")));
    EXPECT_EQ(fs::read_symlink(file("Korel.lev")), fs::path("store/levels.lev"));
    EXPECT_EQ(read_file(file("store") / "levels.lev"), with_tile(before, 1));
    EXPECT_TRUE(temporaries_in(directory()).empty());
    EXPECT_TRUE(temporaries_in(file("store")).empty());
}

// The editor in a traced child: it places tile A and saves, and is killed just before the k-th
// system call of its program thread counted from the save's first opening of a file for writing,
// for k from 0 on, so that the kill lands before every step of the save in turn and then after it.
TEST_F(SaveFaults, a_kill_at_any_moment_of_saving_leaves_the_old_or_the_new_file_whole) {
    const bytes original = read_file(file("Korel.lev"));
    const bytes with_a = with_tile(original, 1);
    bool old_seen = false;
    bool new_seen = false;
    bool left_behind = false;
    write_file(file("notes.txt"), bytes{4, 5, 6});  // not ours: no save touches it
    for (int32_t k = 0; k < 80; ++k) {
        SCOPED_TRACE(k);
        write_file(file("Korel.lev"), original);
        const pid_t pid = fork();
        if (pid == 0) {
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            raise(SIGSTOP);
            run([] {
                if (!choose_mode("7")) {
                    _exit(2);
                }
                type("A");
                press_special(special_key::f3);
                settle();
            });
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ptrace(PTRACE_SETOPTIONS, pid, nullptr,
               PTRACE_O_TRACECLONE | PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
        ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
        pid_t saver = 0;  // the thread that opened a file for writing
        int32_t calls = 0;
        bool killed = false;
        for (;;) {
            const pid_t t = waitpid(-1, &status, __WALL);
            if (t < 0) {
                break;  // every thread of the child has ended
            }
            if (!WIFSTOPPED(status)) {
                continue;
            }
            int deliver = 0;
            const int sig = WSTOPSIG(status);
            if (sig == (SIGTRAP | 0x80)) {
                __ptrace_syscall_info info{};
                ptrace(PTRACE_GET_SYSCALL_INFO, t, reinterpret_cast<void*>(sizeof info), &info);
                if (info.op == PTRACE_SYSCALL_INFO_ENTRY && !killed) {
                    // The save's first file opened for writing; the journal of unsaved edits,
                    // which the edit opened before, appends.
                    if (saver == 0 && info.entry.nr == SYS_openat &&
                        (info.entry.args[2] & O_ACCMODE) == O_WRONLY &&
                        (info.entry.args[2] & O_APPEND) == 0) {
                        saver = t;
                    }
                    if (saver == t && calls++ == k) {
                        kill(pid, SIGKILL);
                        killed = true;
                    }
                }
            } else if (sig != SIGTRAP && sig != SIGSTOP) {
                deliver = sig;  // the child's own signals go on to it
            }
            ptrace(PTRACE_SYSCALL, t, nullptr, reinterpret_cast<void*>(intptr_t{deliver}));
        }
        ASSERT_NE(saver, 0) << "the child never saved";

        const bytes now = read_file(file("Korel.lev"));
        EXPECT_EQ(now.size(), level_file_bytes);
        EXPECT_TRUE(now == original || now == with_a);
        old_seen = old_seen || now == original;
        new_seen = new_seen || now == with_a;
        // A save cut short may leave its new file; the next save, in the next child, removes it
        // since its writer is gone.
        left_behind = left_behind || !temporaries_in(directory()).empty();
        if (!killed) {
            break;  // the editor ran to its end: every step of the save has been cut once
        }
    }
    EXPECT_TRUE(old_seen);
    EXPECT_TRUE(new_seen);
    EXPECT_TRUE(left_behind);
    EXPECT_TRUE(temporaries_in(directory()).empty());
    EXPECT_EQ(read_file(file("notes.txt")), (bytes{4, 5, 6}));
}
