// The writers' lock: an exclusive flock on the directory of the file a save writes, so that two
// programs saving one file check and replace it one after the other. The lock is on the directory
// and not on the file, because a save replaces the file by rename: a lock on the old file would
// not hold the new one.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/memory/files.h"
#include "runtime/memory/memory.h"

namespace {

constexpr auto lock_wait_limit = std::chrono::seconds(5);

// A directory this thread holds locked, with how many locks of it are alive. A second lock of a
// held directory must not open it again: flock would wait for the thread's own lock.
struct held_directory {
    uint64_t device = 0;
    uint64_t inode = 0;
    int fd = -1;  // -1 when the lock was not had (the save went on without it)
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
    // A save holds the lock for a moment. One held far longer (a stopped program, or another user
    // who holds the folder on purpose) must not stop every save for good: past the limit the save
    // goes on without it, still comparing the file with the version it last saw.
    const auto give_up = std::chrono::steady_clock::now() + lock_wait_limit;
    auto pause = std::chrono::microseconds(100);
    int locked_fd = fd;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        // A file system without locks, or a holder past the limit: unserialised. The folder still
        // counts as held here, so a save inside this one does not wait all over again.
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() > give_up) {
            ::close(fd);
            locked_fd = -1;
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    size_t slot = 0;
    while (slot < held.size() && held[slot].depth > 0) {
        ++slot;
    }
    if (slot == held.size()) {
        held.emplace_back();
    }
    held[slot] = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), locked_fd, 1};
    slot_ = static_cast<int32_t>(slot);
}

writers_lock::~writers_lock() {
    if (slot_ < 0) {
        return;
    }
    held_directory& h = held[static_cast<size_t>(slot_)];
    if (--h.depth == 0 && h.fd >= 0) {
        ::close(h.fd);  // closing the last descriptor of the lock releases it
        h.fd = -1;
    }
}
