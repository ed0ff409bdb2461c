// Saving replaces a file only once the new contents are wholly on disk: failed saves keep the old
// file byte for byte, and a replaced file keeps its permissions and owner.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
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
        level = (dir / "Korel.lev").string();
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
    bool saved_new_contents() {
        const bytes file = read_file(level);
        return file.size() == 26969 && file[7] == 0x22 && file[26968] == 0x22;
    }

    fs::path dir;
    std::string level;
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

TEST_F(SavingFiles, a_full_device_gives_61_and_stays_a_device) {
    // A device cannot be replaced by a file, so it is written where it is.
    sub_bsave(vxs_new_txt("/dev/full"), 0, 16);
    EXPECT_EQ(frame.new_error, 61);
    struct stat st = {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(SavingFiles, a_file_the_program_may_not_replace_gives_64_and_is_kept) {
    struct denied_case {
        const char* what;
        fs::perms directory;
        fs::perms file;
    };
    const denied_case cases[] = {
        {"read-only directory", fs::perms(0555), fs::perms(0666)},
        {"read-only file", fs::perms(0777), fs::perms(0444)},
    };
    for (const denied_case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::permissions(dir, c.directory);
        fs::permissions(level, c.file);
        const int code = in_child([this] {
            if (!become_unprivileged()) {
                return 200;
            }
            save();
            return frame.new_error;
        });
        ASSERT_NE(code, 200) << "cannot drop privileges";
        EXPECT_EQ(code, 64);
        EXPECT_EQ(read_file(level), old_contents);
        EXPECT_EQ(directory_entries(dir), std::vector<std::string>{"Korel.lev"});
    }
}

TEST_F(SavingFiles, a_replaced_file_keeps_its_permissions_and_owner) {
    for (const fs::perms mode : {fs::perms(0640), fs::perms(0604), fs::perms(0600)}) {
        SCOPED_TRACE(testing::Message() << std::oct << int(mode));
        fs::permissions(level, mode);
        write_file(level, old_contents);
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
