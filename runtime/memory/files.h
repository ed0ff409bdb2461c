// What the memory-image files and the handle tables share inside runtime/memory: an owned file
// descriptor, the steps that enter records into the handle tables, and the pieces of a save.
#pragma once

#include <cstdint>
#include <string>

#include <sys/types.h>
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

// ---- Pieces of a save ----

// Writes all `length` bytes; returns 0 or the errno of the failure.
int write_all(int fd, const uint8_t* from, size_t length);

// The directory part of a path ("." when it has none, "/" for a file at the root) and the part
// after the last "/".
std::string directory_of(const std::string& path);
std::string file_name_of(const std::string& path);

// Creates a new temporary file in `directory` with the given mode (less the umask), named by the
// one pattern of our temporaries; returns its descriptor (or -1 with errno set) and its path in
// `name`.
int create_temporary(const std::string& directory, mode_t mode, std::string& name);
// remove_abandoned_temporaries (memory.h) is the one removal of what killed writers left.

// Remembers that the file at `path` failed to load in this run, or forgets it after a load that
// worked.
void note_load_result(const char* path, bool loaded);
// Whether the file at `path` (any name that leads to it) failed to load in this run.
bool failed_to_load(const std::string& path);
// Copies the regular file `path` to `path`.bak, replacing an older backup. Returns 0 or the errno
// of the failure: EACCES, EPERM or EROFS when the directory does not allow it, ENOSPC or EDQUOT
// when there is no room for the copy.
int keep_backup(const std::string& path);
// Copies the regular file `path` to the first of `path`.damaged, `path`.damaged.1, ... that does
// not exist, and forgets that it failed to load; false when no copy could be made.
bool keep_damaged_copy(const std::string& path);
// Copies the regular file `path` to the first of `path`.changed, `path`.changed.1, ... that does
// not exist; false when no copy could be made.
bool keep_changed_copy(const std::string& path);

// The file at `path` as it is now: absent, or its identity, size and a hash of its bytes.
file_version read_version(const std::string& path);
// Whether two readings of a file are one version: the same bytes, or where one of them could not
// be read whole, the same identity, size and time.
bool same_version(const file_version& a, const file_version& b);

// Remembers the file at `path` as a save just wrote it.
void note_version_saved(const std::string& path, const uint8_t* header, size_t header_length,
                        const uint8_t* data, size_t length);
// Whether the file at `path` is there and is no longer what this run last loaded or saved there
// (false for a file the run has not seen).
bool changed_since_seen(const std::string& path);
