// What the memory-image files and the handle tables share inside runtime/memory: an owned file
// descriptor and the steps that enter records into the handle tables.
#pragma once

#include <cstdint>

#include <unistd.h>

#include "runtime/memory/memory.h"

// An operating-system file descriptor that is closed on every way out of the scope that opened
// it. `close_now` closes it early and reports whether closing succeeded (a late write error of
// the file system shows up there). Not copyable.
class unique_fd {
   public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    // Takes `fd` in place of the descriptor held so far, which is closed.
    void reset(int fd) {
        close_now();
        fd_ = fd;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    bool close_now() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

   private:
    int fd_ = -1;
};

// A fresh record in the handle table, a released index first; returns its index. The record is
// open, has the next serial number and no file number.
int32_t gfs_new();
// Lets `file_number` (1 or more) refer to the record at `handle`, growing the file-number table
// as far as needed.
void gfs_fileno_use(int32_t file_number, int32_t handle);
// Closes one special handle of the network facility; a handle that is not listed is ignored.
void special_handle_close(int32_t handle);
