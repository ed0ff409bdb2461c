// The plain POSIX forms of the per-system pieces, for a system that has neither /proc nor the
// kernel's rename without replacing, copies or hole lookups (a browser's file system among
// them).
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/base/platform.h"

std::string platform_executable_path() {
    const char* path = std::getenv("KOREL_PROGRAM");
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return {};
    }
    return path;
}

namespace {

// Such a system has no way to rename without replacing in one step: the look and the rename are
// one step for this process, and the editor is the only program on its files there (the page
// lets one editor at a time use them).
std::mutex renames;

}  // namespace

int platform_rename_without_replacing(const char* from, const char* to) {
    const std::lock_guard lock(renames);
    struct stat st = {};
    if (::lstat(to, &st) == 0) {
        return EEXIST;
    }
    if (errno != ENOENT) {
        return errno;
    }
    if (::lstat(from, &st) != 0) {
        return errno;
    }
    return ::rename(from, to) == 0 ? 0 : errno;
}

int platform_copy_range(int from, int to, off_t offset, off_t length) {
    return platform_copy_through_buffer(from, to, offset, length);
}

bool platform_next_data(int, off_t at, off_t size, off_t& data, off_t& end) {
    data = at;
    end = size;
    return at < size;
}
