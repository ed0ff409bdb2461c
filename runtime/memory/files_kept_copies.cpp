// Copies of an old file that a save keeps before it writes: NAME.bak before a write in place, and
// NAME.damaged (NAME.damaged.1, .2, ...) of a file that failed to load in this run, with the list
// of those files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/memory/files.h"

namespace {

// The absolute path with every link resolved, or the empty string when the file is not there.
std::string canonical_path(const char* path) {
    char* real = ::realpath(path, nullptr);
    if (real == nullptr) {
        return {};
    }
    std::string result = real;
    std::free(real);
    return result;
}

// Copies every byte of `from` into the new file `to`, forced to disk; false on any failure.
bool copy_bytes(int from, int to) {
    uint8_t chunk[16384];
    for (;;) {
        const ssize_t n = ::read(from, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return ::fsync(to) == 0;
        }
        if (write_all(to, chunk, static_cast<size_t>(n)) != 0) {
            return false;
        }
    }
}

// A whole copy of the regular file `path` in a new temporary beside it; its name, or the empty
// string when the copy could not be made.
std::string copy_to_temporary(const std::string& path) {
    unique_fd from(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st = {};
    if (!from.valid() || ::fstat(from.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    std::string temporary;
    unique_fd to(create_temporary(directory_of(path), st.st_mode & 0777, temporary));
    if (!to.valid()) {
        return {};
    }
    if (!copy_bytes(from.get(), to.get()) || !to.close_now()) {
        ::unlink(temporary.c_str());
        return {};
    }
    return temporary;
}

// Gives the file `temporary` the name `name` unless a file already has it.
int link_without_replacing(const std::string& temporary, const std::string& name) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system that cannot rename without replacing still links without replacing.
    if (::link(temporary.c_str(), name.c_str()) != 0) {
        return errno;
    }
    ::unlink(temporary.c_str());
    return 0;
}

}  // namespace

void note_load_result(const char* path, bool loaded) {
    const std::string key = canonical_path(path);
    if (key.empty()) {
        return;
    }
    std::vector<std::string>& failed = files.failed_loads;
    const auto known = std::find(failed.begin(), failed.end(), key);
    if (loaded && known != failed.end()) {
        failed.erase(known);
    } else if (!loaded && known == failed.end()) {
        failed.push_back(key);
    }
}

bool failed_to_load(const std::string& path) {
    if (files.failed_loads.empty()) {
        return false;
    }
    const std::string key = canonical_path(path.c_str());
    const std::vector<std::string>& failed = files.failed_loads;
    return !key.empty() && std::find(failed.begin(), failed.end(), key) != failed.end();
}

bool keep_backup(const std::string& path) {
    const std::string temporary = copy_to_temporary(path);
    if (temporary.empty()) {
        return false;
    }
    // Renamed over an older backup, never written through whatever has that name.
    if (::rename(temporary.c_str(), (path + ".bak").c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool keep_damaged_copy(const std::string& path) {
    const std::string key = canonical_path(path.c_str());
    const std::string temporary = copy_to_temporary(path);
    if (temporary.empty()) {
        return false;
    }
    for (int32_t n = 0; n < 10000; ++n) {
        const std::string name = path + ".damaged" + (n == 0 ? "" : "." + std::to_string(n));
        const int err = link_without_replacing(temporary, name);
        if (err == 0) {
            std::vector<std::string>& failed = files.failed_loads;
            failed.erase(std::remove(failed.begin(), failed.end(), key), failed.end());
            return true;
        }
        if (err != EEXIST) {
            break;
        }
    }
    ::unlink(temporary.c_str());
    return false;
}
