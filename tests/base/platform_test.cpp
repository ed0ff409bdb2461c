// The per-system file pieces, in the form this build chose (the Linux build runs them also
// against the portable form, the browser's): a rename never replaces what has the name, a copy
// gives the same bytes whatever the holes, and the program finds its own path.
#include "runtime/base/platform.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

class Platform : public testing::Test {
   protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "korel-platform-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

TEST_F(Platform, a_rename_without_replacing_takes_a_free_name_and_leaves_a_taken_one_alone) {
    const fs::path from = dir_ / "new";
    const fs::path taken = dir_ / "taken";
    write_file(from, "new bytes");
    write_file(taken, "old bytes");

    EXPECT_EQ(platform_rename_without_replacing(from.c_str(), taken.c_str()), EEXIST);
    EXPECT_EQ(read_file(taken), "old bytes");
    EXPECT_EQ(read_file(from), "new bytes");

    // A dangling link has the name too.
    const fs::path dangling = dir_ / "dangling";
    fs::create_symlink(dir_ / "nowhere", dangling);
    EXPECT_EQ(platform_rename_without_replacing(from.c_str(), dangling.c_str()), EEXIST);
    EXPECT_TRUE(fs::is_symlink(dangling));

    const fs::path free_name = dir_ / "free";
    EXPECT_EQ(platform_rename_without_replacing(from.c_str(), free_name.c_str()), 0);
    EXPECT_EQ(read_file(free_name), "new bytes");
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(platform_rename_without_replacing(from.c_str(), (dir_ / "other").c_str()), ENOENT);
}

TEST_F(Platform, a_copy_of_the_data_parts_gives_the_same_bytes_holes_and_all) {
    // A file with a hole between two runs of data, and a source shorter than the copy asks.
    const fs::path source = dir_ / "source";
    const fs::path target = dir_ / "target";
    const std::string head(5000, 'a');
    const std::string tail(40000, 'z');
    const off_t tail_at = 1 << 20;
    const off_t size = tail_at + static_cast<off_t>(tail.size());
    {
        const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), tail_at),
                  static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    const int from = ::open(source.c_str(), O_RDONLY);
    const int to = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    off_t data = 0;
    off_t end = 0;
    int parts = 0;
    for (off_t at = 0; platform_next_data(from, at, size, data, end); at = end, ++parts) {
        ASSERT_LT(data, end);
        ASSERT_LE(end, size);
        ASSERT_EQ(platform_copy_range(from, to, data, end - data), 0);
    }
    EXPECT_GE(parts, 1);
    ASSERT_EQ(::ftruncate(to, size), 0);
    // Asked for more than is there, the copy takes what there is.
    EXPECT_EQ(platform_copy_range(from, to, size - 10, 1000), 0);
    ::close(from);
    ::close(to);
    EXPECT_EQ(read_file(target), read_file(source));
}

TEST(PlatformPath, the_program_finds_its_own_path) {
#if KOREL_PORTABLE_PLATFORM
    // Where the system does not tell, whoever starts the program does.
    ::unsetenv("KOREL_PROGRAM");
    errno = 0;
    EXPECT_EQ(platform_executable_path(), "");
    EXPECT_NE(errno, 0);
    ::setenv("KOREL_PROGRAM", "/korel/korel-editor", 1);
    EXPECT_EQ(platform_executable_path(), "/korel/korel-editor");
    ::unsetenv("KOREL_PROGRAM");
#else
    EXPECT_EQ(fs::path(platform_executable_path()), fs::canonical("/proc/self/exe"));
#endif
}

}  // namespace
