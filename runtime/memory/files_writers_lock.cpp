// The writers' lock: an exclusive flock on the directory of the file a save writes, so that two
// programs saving one file check and replace it one after the other. The lock is on the directory
// and not on the file, because a save replaces the file by rename: a lock on the old file would
// not hold the new one.
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/memory/files.h"
#include "runtime/memory/memory.h"

namespace {

// A directory this thread holds locked, with how many locks of it are alive. A second lock of a
// held directory must not open it again: flock would wait for the thread's own lock.
struct held_directory {
    uint64_t device = 0;
    uint64_t inode = 0;
    int fd = -1;
    int32_t depth = 0;
};
thread_local std::vector<held_directory> held;

}  // namespace

writers_lock::writers_lock(const char* path) {
    const std::string target = save_target_path(path);
    struct stat st = {};
    // A device or a pipe is written where it is, maybe for long (a reader that is slow to take
    // the bytes): it holds no other writer of its folder up.
    if (target.empty() || (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
        return;
    }
    const int fd = ::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    for (size_t i = 0; i < held.size(); ++i) {
        if (held[i].depth > 0 && held[i].device == st.st_dev && held[i].inode == st.st_ino) {
            ::close(fd);
            ++held[i].depth;
            slot_ = static_cast<int32_t>(i);
            return;
        }
    }
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        ::close(fd);  // a file system without locks: the save goes on unserialised
        return;
    }
    size_t slot = 0;
    while (slot < held.size() && held[slot].depth > 0) {
        ++slot;
    }
    if (slot == held.size()) {
        held.emplace_back();
    }
    held[slot] = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), fd, 1};
    slot_ = static_cast<int32_t>(slot);
}

writers_lock::~writers_lock() {
    if (slot_ < 0) {
        return;
    }
    held_directory& h = held[static_cast<size_t>(slot_)];
    if (--h.depth == 0) {
        ::close(h.fd);  // closing the last descriptor of the lock releases it
        h.fd = -1;
    }
}
