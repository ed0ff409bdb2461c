// The file-number and handle tables and CLOSE, with real descriptors behind the disk files.
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "runtime/frame/frame.h"
#include "runtime/memory/files.h"
#include "runtime/memory/memory.h"
#include "tests/support/runtime_fixture.h"

namespace {

bool descriptor_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

}  // namespace

class FileHandles : public RuntimeTest {
   protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        files_init();
    }
    void TearDown() override { files_init(); }

    // A disk file open under `file_number`; returns its handle index.
    int32_t open_disk_file(int32_t file_number) {
        const int32_t handle = gfs_new();
        files.gfs_file[size_t(handle)].fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        files.gfs_file[size_t(handle)].buffer.assign(512, 0);
        gfs_fileno_use(file_number, handle);
        return handle;
    }
    int fd_of(int32_t handle) const { return files.gfs_file[size_t(handle)].fd; }
};

TEST_F(FileHandles, close_with_nothing_open_does_nothing) {
    sub_close(0, 0);
    sub_close(3, 1);
    gfs_close(0);
    gfs_close(-1);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_TRUE(files.gfs_file.empty());
    EXPECT_TRUE(files.gfs_freed.empty());
}

TEST_F(FileHandles, close_without_a_number_closes_every_file_and_frees_every_number) {
    const int32_t a = open_disk_file(1);
    const int32_t b = open_disk_file(7);
    const int fd_a = fd_of(a);
    const int fd_b = fd_of(b);
    files.special_handles = {4, 9};
    files.vwatch = 9;

    sub_close(0, 0);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_FALSE(descriptor_open(fd_a));
    EXPECT_FALSE(descriptor_open(fd_b));
    EXPECT_EQ(files.gfs_fileno[1], -1);
    EXPECT_EQ(files.gfs_fileno[7], -1);
    for (const int32_t h : {a, b}) {
        EXPECT_EQ(files.gfs_file[size_t(h)].open, 0);
        EXPECT_EQ(files.gfs_file[size_t(h)].fileno, 0);
        EXPECT_TRUE(files.gfs_file[size_t(h)].buffer.empty());
    }
    // The watch connection survives.
    EXPECT_EQ(files.special_handles, std::vector<int32_t>{9});

    // Released records are reused before the table grows, with a new serial number each.
    const uint64_t last_id = files.gfs_file[size_t(b)].id;
    EXPECT_EQ(gfs_new(), b);
    EXPECT_EQ(gfs_new(), a);
    EXPECT_EQ(gfs_new(), 2);
    EXPECT_GT(files.gfs_file[size_t(a)].id, last_id);
}

TEST_F(FileHandles, close_with_a_number_closes_only_that_file_or_special_handle) {
    const int32_t a = open_disk_file(1);
    const int32_t b = open_disk_file(2);
    files.special_handles = {4, 5};

    sub_close(2, 1);
    sub_close(9, 1);   // a number beyond the table
    sub_close(-5, 1);  // special handle 5
    sub_close(-8, 1);  // no such special handle
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_TRUE(descriptor_open(fd_of(a)));
    EXPECT_EQ(files.gfs_fileno[1], a);
    EXPECT_EQ(files.gfs_fileno[2], -1);
    EXPECT_EQ(files.gfs_file[size_t(b)].fd, -1);
    EXPECT_EQ(files.special_handles, std::vector<int32_t>{4});
}

TEST_F(FileHandles, the_screen_device_is_closed_without_a_descriptor_and_released_once) {
    const int32_t screen = gfs_new();
    files.gfs_file[size_t(screen)].scrn = 1;
    files.gfs_file[size_t(screen)].fd = 0;  // must not be closed: it is no disk file
    gfs_fileno_use(3, screen);

    gfs_close(screen);
    gfs_close(screen);
    EXPECT_TRUE(descriptor_open(0));
    EXPECT_EQ(files.gfs_fileno[3], -1);
    EXPECT_EQ(files.gfs_freed, std::vector<int32_t>{screen});
}

TEST_F(FileHandles, close_does_nothing_while_an_error_is_pending) {
    const int32_t a = open_disk_file(1);
    frame.new_error = 5;
    sub_close(0, 0);
    EXPECT_TRUE(descriptor_open(fd_of(a)));
    EXPECT_EQ(files.gfs_fileno[1], a);

    // The end of a run closes them all the same.
    const int fd = fd_of(a);
    gfs_close_all_files();
    EXPECT_FALSE(descriptor_open(fd));
}
