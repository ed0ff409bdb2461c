// Saving keeps the file what it was: a file a new one can replace unchanged is replaced only once
// the new contents are wholly on disk, any other is written in place after a backup, a link leads
// to the file saved, and failed saves keep the old bytes.
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/frame/frame.h"
#include "runtime/memory/memory.h"
#include "runtime/strings/strings.h"
#include "tests/support/runtime_fixture.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

constexpr uid_t nobody = 65534;

bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const bytes& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
}

std::vector<std::string> directory_entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Runs `body` in a forked child and returns its exit status (the pending error it ended with),
// or -1 when it did not exit normally.
int in_child(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Makes the calling process an unprivileged user, so that file permissions bind it; returns
// false when that is not possible.
bool become_unprivileged() {
    if (::geteuid() != 0) {
        return true;
    }
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
}

}  // namespace

class SavingFiles : public RuntimeTest {
   protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        files_init();
        char pattern[] = "/tmp/korel-save-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        level = dir / "Korel.lev";
        // The old level file, and different contents in memory to save over it.
        old_contents.assign(26969, 0x11);
        old_contents[0] = 0xFD;
        write_file(level, old_contents);
        sub_defseg(0x1260, 1);
        std::memset(memory.cmem + 0x12600, 0x22, 26962);
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }

    void save() { sub_bsave(vxs_new_txt(level.c_str()), 0, 26962); }
    // Saves in a child process that has dropped to an unprivileged user; the pending error it
    // ended with, or 200 when it could not drop its privileges.
    int save_as_unprivileged() {
        return in_child([this] {
            if (!become_unprivileged()) {
                return 200;
            }
            save();
            return frame.new_error;
        });
    }
    // The cases with another user's files need root to set them up.
    static bool as_root() { return ::geteuid() == 0; }
    bool saved_new_contents() {
        const bytes file = read_file(level);
        return file.size() == 26969 && file[7] == 0x22 && file[26968] == 0x22;
    }

    fs::path dir;
    fs::path level;
    bytes old_contents;
};

TEST_F(SavingFiles, an_exceeded_file_size_limit_gives_57_and_keeps_the_old_file) {
    const int code = in_child([this] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        save();
        return frame.new_error;
    });
    // Running past the file-size limit is not a full disk.
    EXPECT_EQ(code, 57);
    EXPECT_EQ(read_file(level), old_contents);
    EXPECT_EQ(directory_entries(dir), std::vector<std::string>{"Korel.lev"});
}

TEST_F(SavingFiles, bsave_refuses_a_device_or_a_pipe_and_the_level_tool_writes_one_in_place) {
    // BSAVE keeps nothing in a device or a pipe: it refuses with 64 instead of a success.
    sub_bsave(vxs_new_txt("/dev/null"), 0, 16);
    EXPECT_EQ(frame.new_error, 64);
    frame.new_error = 0;
    fs::remove(level);
    fs::create_symlink("/dev/null", level);  // the level file's name leads to a device
    save();
    EXPECT_EQ(frame.new_error, 64);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(level)));
    frame.new_error = 0;
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    const std::string pipe_name = "/proc/self/fd/" + std::to_string(ends[1]);
    sub_bsave(vxs_new_txt(pipe_name.c_str()), 0, 16);
    EXPECT_EQ(frame.new_error, 64);
    frame.new_error = 0;

    // The level tool's outputs may be a device or a pipe (a shell hands one over).
    const uint8_t header[7] = {0xFD, 0, 0, 0, 0, 16, 0};
    EXPECT_EQ(save_file_bytes("/dev/full", header, 7, memory.cmem, 16), 61);
    struct stat st = {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(save_file_bytes(pipe_name.c_str(), header, 7, memory.cmem, 16), 0);
    ::close(ends[1]);
    uint8_t arrived[32] = {};
    EXPECT_EQ(::read(ends[0], arrived, sizeof arrived), 23) << "only the tool's bytes arrived";
    EXPECT_EQ(arrived[0], 0xFD);
    ::close(ends[0]);
}

// A file system of 64 KiB of its own (a private mount, so nothing outlives the child): the level
// file has a second link, so it is written in place, and the disk has no room for the backup.
TEST_F(SavingFiles, no_room_for_the_backup_means_no_write_in_place_and_disk_full) {
    if (!as_root()) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const int code = in_child([this] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("korel-test", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return 200;
        }
        write_file(level, old_contents);
        if (::link(level.c_str(), (dir / "second-name").c_str()) != 0) {
            return 201;
        }
        // Fill the rest of the disk.
        const int filler = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::vector<uint8_t> block(4096, 0x33);
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        save();
        const bool kept = read_file(level) == old_contents;
        const bool no_backup = !fs::exists(dir / "Korel.lev.bak");
        return kept && no_backup ? frame.new_error : 202;
    });
    if (code == 200) {
        GTEST_SKIP() << "this system does not let the test mount a file system";
    }
    EXPECT_EQ(code, 61) << "202: the file was written without a backup";
}

// A damaged file of 1 GiB that holds 28 KiB of data and holes: its kept copy has the same bytes
// and the same holes, so it takes no room and no time.
TEST_F(SavingFiles, the_damaged_copy_of_a_sparse_file_keeps_its_holes) {
    {
        bytes data(28 * 1024, 0x44);
        data[0] = 0x00;  // no header: the load fails
        write_file(level, data);
    }
    ASSERT_EQ(::truncate(level.c_str(), off_t{1} << 30), 0);
    {
        const int fd = ::open(level.c_str(), O_WRONLY);
        const uint8_t tail[5] = {1, 2, 3, 4, 5};
        ASSERT_EQ(::pwrite(fd, tail, sizeof tail, (off_t{1} << 29)), 5);
        ::close(fd);
    }
    sub_bload(vxs_new_txt(level.c_str()), 0, 0);
    ASSERT_EQ(frame.new_error, 54);
    frame.new_error = 0;
    save();
    ASSERT_EQ(frame.new_error, 0);
    const fs::path kept = dir / "Korel.lev.damaged";
    struct stat st = {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, off_t{1} << 30);
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the holes were filled in";
    const int fd = ::open(kept.c_str(), O_RDONLY);
    uint8_t head[2] = {}, tail[5] = {}, hole[4] = {9, 9, 9, 9};
    EXPECT_EQ(::pread(fd, head, 2, 0), 2);
    EXPECT_EQ(::pread(fd, tail, 5, off_t{1} << 29), 5);
    EXPECT_EQ(::pread(fd, hole, 4, off_t{1} << 28), 4);
    ::close(fd);
    EXPECT_EQ(head[0], 0x00);
    EXPECT_EQ(head[1], 0x44);
    EXPECT_EQ(tail[4], 5);
    EXPECT_EQ(hole[0] | hole[1] | hole[2] | hole[3], 0);
}

// A file that another program changed after this run loaded or saved it is kept as NAME.changed
// (.1, ...) before the save replaces it; a file that is as the run left it is kept nowhere.
TEST_F(SavingFiles, a_file_changed_by_another_program_since_it_was_loaded_is_kept_first) {
    // A header that announces all the bytes that follow: the load works.
    const uint8_t header[7] = {0xFD, 0x60, 0x12, 0x00, 0x00, 0x52, 0x69};
    std::copy(header, header + 7, old_contents.begin());
    write_file(level, old_contents);
    sub_bload(vxs_new_txt(level.c_str()), 0, 0);
    ASSERT_EQ(frame.new_error, 0);
    std::memset(memory.cmem + 0x12600, 0x22, 26962);
    save();
    save();  // nothing changed in between
    EXPECT_EQ(directory_entries(dir), std::vector<std::string>{"Korel.lev"});

    bytes outside = old_contents;
    outside[100] = 0x55;
    write_file(level, outside);
    save();
    ASSERT_EQ(frame.new_error, 0);
    EXPECT_TRUE(saved_new_contents());
    EXPECT_EQ(read_file(dir / "Korel.lev.changed"), outside);
    // The same contents written again by another program count as no change.
    const bytes saved = read_file(level);
    fs::remove(level);
    write_file(level, saved);
    save();
    // A second outside change goes to the next name.
    write_file(level, old_contents);
    save();
    EXPECT_EQ(read_file(dir / "Korel.lev.changed.1"), old_contents);
    EXPECT_FALSE(fs::exists(dir / "Korel.lev.changed.2"));
}

// Each case is set up by root and saved by an unprivileged user, whom permissions bind.
TEST_F(SavingFiles, a_file_the_program_may_not_replace_gives_64_and_is_kept) {
    ASSERT_TRUE(as_root());
    fs::permissions(dir, fs::perms(0777));
    fs::permissions(level, fs::perms(0444));
    ASSERT_EQ(::chown(level.c_str(), nobody, nobody), 0);
    EXPECT_EQ(save_as_unprivileged(), 64);
    EXPECT_EQ(read_file(level), old_contents);
    EXPECT_EQ(directory_entries(dir), std::vector<std::string>{"Korel.lev"});
}

TEST_F(SavingFiles, a_file_a_new_one_cannot_replace_unchanged_is_written_in_place_after_a_backup) {
    ASSERT_TRUE(as_root());
    struct in_place_case {
        const char* what;
        std::function<void()> set_up;
        bool backup;  // whether the directory lets the user keep NAME.bak
    };
    const in_place_case cases[] = {
        {"the user's file in a directory the user may not write",
         [this] {
             fs::permissions(dir, fs::perms(0755));
             ASSERT_EQ(::chown(level.c_str(), nobody, nobody), 0);
         },
         false},
        {"another user's writable file in a sticky directory",
         [this] {
             fs::permissions(dir, fs::perms(01777));
             fs::permissions(level, fs::perms(0666));
         },
         true},
        {"another user's writable file in a directory the user may write",
         [this] {
             fs::permissions(dir, fs::perms(0777));
             fs::permissions(level, fs::perms(0666));
         },
         true},
        {"a file with a second link",
         [this] {
             ASSERT_EQ(::chown(dir.c_str(), nobody, nobody), 0);
             ASSERT_EQ(::chown(level.c_str(), nobody, nobody), 0);
             fs::create_hard_link(level, dir / "second.lev");
         },
         true},
    };
    for (const in_place_case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directory(dir);
        write_file(level, old_contents);
        c.set_up();
        struct stat before = {};
        ASSERT_EQ(::stat(level.c_str(), &before), 0);

        EXPECT_EQ(save_as_unprivileged(), 0);
        struct stat after = {};
        ASSERT_EQ(::stat(level.c_str(), &after), 0);
        EXPECT_TRUE(saved_new_contents());
        // The same file, with its owner, its mode and every name it has.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        if (before.st_nlink == 2) {
            EXPECT_EQ(read_file(dir / "second.lev"), read_file(level));
        }
        EXPECT_EQ(read_file(level.string() + ".bak"), c.backup ? old_contents : bytes{});
        EXPECT_EQ(directory_entries(dir).size(), 1u + (c.backup ? 1 : 0) + before.st_nlink - 1);
    }
}

TEST_F(SavingFiles, a_write_in_place_that_fails_leaves_the_old_bytes_in_the_backup) {
    ASSERT_TRUE(as_root());
    // Another user's file: the save must write it in place. The new contents pass the file-size
    // limit of the saving process; the old ones and their copy stay below it.
    fs::permissions(dir, fs::perms(0777));
    old_contents.resize(1000);
    write_file(level, old_contents);
    fs::permissions(level, fs::perms(0666));
    const int code = in_child([this] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {5000, 5000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || !become_unprivileged()) {
            return 200;
        }
        save();
        return frame.new_error;
    });
    EXPECT_EQ(code, 57);
    EXPECT_EQ(read_file(level.string() + ".bak"), old_contents);
}

TEST_F(SavingFiles, the_users_own_file_is_replaced_whole_and_a_dangling_link_gets_its_target) {
    ASSERT_TRUE(as_root());
    ASSERT_EQ(::chown(dir.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(level.c_str(), nobody, nobody), 0);
    fs::permissions(level, fs::perms(0640));
    struct stat before = {};
    ASSERT_EQ(::stat(level.c_str(), &before), 0);
    EXPECT_EQ(save_as_unprivileged(), 0);
    struct stat after = {};
    ASSERT_EQ(::stat(level.c_str(), &after), 0);
    EXPECT_TRUE(saved_new_contents());
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's place
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, nobody);
    EXPECT_EQ(directory_entries(dir), std::vector<std::string>{"Korel.lev"});

    // A link whose file is not there yet: the file is made where the link leads.
    fs::remove(level);
    fs::create_directory(dir / "store");
    ASSERT_EQ(::chown((dir / "store").c_str(), nobody, nobody), 0);
    fs::create_symlink("store/levels.lev", level);
    EXPECT_EQ(save_as_unprivileged(), 0);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(level)));
    EXPECT_TRUE(fs::is_regular_file(dir / "store" / "levels.lev"));
    EXPECT_TRUE(saved_new_contents());
    EXPECT_EQ(directory_entries(dir / "store"), std::vector<std::string>{"levels.lev"});
}

TEST_F(SavingFiles, a_replaced_file_keeps_its_permissions_and_owner) {
    for (const fs::perms mode : {fs::perms(0640), fs::perms(0604), fs::perms(0600)}) {
        SCOPED_TRACE(testing::Message() << std::oct << int(mode));
        fs::permissions(level, mode);
        save();
        ASSERT_EQ(frame.new_error, 0);
        EXPECT_TRUE(saved_new_contents());
        EXPECT_EQ(fs::status(level).permissions(), mode);
        EXPECT_EQ(directory_entries(dir), std::vector<std::string>{"Korel.lev"});
    }
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(level.c_str(), nobody, nobody), 0);
        save();
        struct stat st = {};
        ASSERT_EQ(::stat(level.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, nobody);
        EXPECT_EQ(st.st_gid, gid_t(nobody));
    }
}

TEST_F(SavingFiles, a_new_file_takes_the_usual_mode_and_a_link_leads_to_the_file_replaced) {
    const mode_t previous = ::umask(022);
    const std::string fresh = (dir / "fresh.bin").string();
    sub_bsave(vxs_new_txt(fresh.c_str()), 0, 16);
    ::umask(previous);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0644));

    const fs::path link = dir / "link.lev";
    fs::create_symlink("Korel.lev", link);
    sub_bsave(vxs_new_txt(link.c_str()), 0, 26962);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(saved_new_contents());
}

TEST_F(SavingFiles,
       a_file_that_failed_to_load_is_kept_as_damaged_before_the_first_save_replaces_it) {
    // A damaged header: the load fails, and the levels it leaves in memory are saved over it.
    old_contents[0] = 0xFE;
    write_file(level, old_contents);
    write_file(dir / "Korel.lev.damaged", bytes{1, 2, 3});  // from an earlier run
    const auto load = [this] {
        sub_bload(vxs_new_txt(level.c_str()), 0, 1);
        const int32_t code = frame.new_error;
        frame.new_error = 0;
        return code;
    };
    ASSERT_EQ(load(), 54);
    save();
    ASSERT_EQ(frame.new_error, 0);
    EXPECT_TRUE(saved_new_contents());
    EXPECT_EQ(read_file(dir / "Korel.lev.damaged"), (bytes{1, 2, 3}));
    EXPECT_EQ(read_file(dir / "Korel.lev.damaged.1"), old_contents);
    // Once kept, later saves replace the file as usual; a load that works leaves nothing to keep.
    std::memset(memory.cmem + 0x12600, 0x33, 26962);
    save();
    ASSERT_EQ(load(), 0);
    save();
    EXPECT_EQ(directory_entries(dir).size(), 3u);

    // Through a link, the file it leads to is the one that failed and is kept beside it.
    fs::create_directory(dir / "store");
    write_file(dir / "store" / "levels.lev", old_contents);
    fs::create_symlink("store/levels.lev", dir / "link.lev");
    sub_bload(vxs_new_txt((dir / "link.lev").c_str()), 0, 1);
    ASSERT_EQ(frame.new_error, 54);
    frame.new_error = 0;
    sub_bsave(vxs_new_txt((dir / "link.lev").c_str()), 0, 26962);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(read_file(dir / "store" / "levels.lev.damaged"), old_contents);
}

TEST_F(SavingFiles, a_save_removes_only_our_abandoned_temporaries) {
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string gone_pid = std::to_string(gone);
    const std::string running_pid = std::to_string(::getppid());
    struct temporary_case {
        std::string name;
        bool old;  // last changed two minutes ago
        bool removed;
    };
    const temporary_case cases[] = {
        {".korel-save-" + gone_pid + "-0123456789ab", false, true},
        {".korel-save-" + running_pid + "-0123456789ab", true, true},
        {".korel-save-" + running_pid + "-00000000cafe", false, false},
        // Not our pattern, however close.
        {".korel-save-" + gone_pid + "-0123456789AB", true, false},
        {".korel-save-" + gone_pid + "-0123456789a", true, false},
        {".korel-save-" + gone_pid + "-0123456789abc", true, false},
        {".korel-save-0" + gone_pid + "-0123456789ab", true, false},
        {".korel-save--0123456789ab", true, false},
        {"korel-save-" + gone_pid + "-0123456789ab", true, false},
        {".bsave-0123456789ab", true, false},
        {"notes.txt", true, false},
    };
    for (const temporary_case& c : cases) {
        write_file(dir / c.name, bytes{7});
        if (c.old) {
            const timespec times[2] = {{std::time(nullptr) - 120, 0},
                                       {std::time(nullptr) - 120, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (dir / c.name).c_str(), times, 0), 0);
        }
    }
    // A link with our pattern is no temporary of ours. A folder is one an export left: it goes
    // with its files, unless its writer still runs or it holds a folder (something the export
    // was moving out of a project), which then stays for the user to find.
    const std::string link = ".korel-save-" + gone_pid + "-aaaaaaaaaaaa";
    const std::string folder = ".korel-save-" + gone_pid + "-bbbbbbbbbbbb";
    const std::string running_folder = ".korel-save-" + running_pid + "-bbbbbbbbbbbb";
    const std::string holding_folder = ".korel-save-" + gone_pid + "-cccccccccccc";
    fs::create_symlink("notes.txt", dir / link);
    for (const std::string& f : {folder, running_folder, holding_folder}) {
        fs::create_directory(dir / f);
        write_file(dir / f / "level-01.tmx", bytes{7});
        fs::create_symlink("../notes.txt", dir / f / "notes-link");
    }
    fs::create_directory(dir / holding_folder / "extensions");

    save();
    ASSERT_EQ(frame.new_error, 0);
    for (const temporary_case& c : cases) {
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    }
    EXPECT_EQ(read_file(dir / "notes.txt"), bytes{7});
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / link)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / folder)));
    EXPECT_TRUE(fs::exists(dir / running_folder / "level-01.tmx"));
    EXPECT_TRUE(fs::is_directory(dir / holding_folder / "extensions"));
}
