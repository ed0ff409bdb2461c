// The Linux forms of the per-system pieces: the executable's path from /proc, a rename the
// kernel refuses when the name is taken, copies inside the kernel, and the holes of a file.
#include <cerrno>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "runtime/base/platform.h"

std::string platform_executable_path() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);  // the path may have been cut: try with more room
    }
}

int platform_rename_without_replacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system that cannot rename without replacing still links without replacing.
    if (::link(from, to) != 0) {
        return errno;
    }
    ::unlink(from);
    return 0;
}

int platform_copy_range(int from, int to, off_t offset, off_t length) {
    off_t in = offset;
    off_t out = offset;
    while (length > 0) {
        const ssize_t n = ::copy_file_range(from, &in, to, &out, static_cast<size_t>(length), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            break;  // copied through a buffer below
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return 0;  // the file became shorter while it was copied
        }
        length -= n;
    }
    return platform_copy_through_buffer(from, to, in, length);
}

bool platform_next_data(int fd, off_t at, off_t size, off_t& data, off_t& end) {
    data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) {
        return false;  // only a hole is left
    }
    if (data < 0) {
        data = at;  // no holes known here: the rest is data
    }
    end = ::lseek(fd, data, SEEK_HOLE);
    if (end < 0 || end > size) {
        end = size;
    }
    return data < size;
}
