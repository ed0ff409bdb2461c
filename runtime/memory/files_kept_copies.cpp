// Copies of an old file that a save keeps before it writes: NAME.bak before a write in place,
// NAME.damaged (NAME.damaged.1, .2, ...) of a file that failed to load in this run, with the list
// of those files, and NAME.changed (.1, .2, ...) of a file that another program changed since this
// run last loaded or saved it, with what the run knows of each file's contents.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/base/host.h"
#include "runtime/base/platform.h"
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

// Copies the `size` bytes of `from` into the new file `to`, forced to disk: only the parts that
// hold data, so a file with holes keeps them (and a copy of a large sparse file takes no room and
// no time). Returns 0 or the errno of the failure.
int copy_contents(int from, int to, off_t size) {
    off_t data = 0;
    off_t end = 0;
    for (off_t at = 0; platform_next_data(from, at, size, data, end); at = end) {
        if (const int err = platform_copy_range(from, to, data, end - data); err != 0) {
            return err;
        }
    }
    if (::ftruncate(to, size) != 0) {
        return errno;
    }
    return host_in_use().make_durable(to, false);
}

// A whole copy of the regular file `path` in a new temporary beside it: its name in `temporary`,
// or the errno of the failure (EACCES, EPERM or EROFS when the directory does not let the user
// create a file there).
int copy_to_temporary(const std::string& path, std::string& temporary) {
    unique_fd from(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st = {};
    if (!from.valid() || ::fstat(from.get(), &st) != 0) {
        return errno;
    }
    if (!S_ISREG(st.st_mode)) {
        return EINVAL;
    }
    unique_fd to(create_temporary(directory_of(path), st.st_mode & 0777, temporary));
    if (!to.valid()) {
        return errno;
    }
    int err = copy_contents(from.get(), to.get(), st.st_size);
    if (!to.close_now() && err == 0) {
        err = errno;
    }
    if (err != 0) {
        ::unlink(temporary.c_str());
    }
    return err;
}

// Copies `path` to the first of `path` + `suffix`, + `suffix`.1, ... that does not exist.
bool keep_numbered_copy(const std::string& path, const char* suffix) {
    std::string temporary;
    if (copy_to_temporary(path, temporary) != 0) {
        return false;
    }
    for (int32_t n = 0; n < 10000; ++n) {
        const std::string name = path + suffix + (n == 0 ? "" : "." + std::to_string(n));
        const int err = platform_rename_without_replacing(temporary.c_str(), name.c_str());
        if (err == 0) {
            return true;
        }
        if (err != EEXIST) {
            break;
        }
    }
    ::unlink(temporary.c_str());
    return false;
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

int keep_backup(const std::string& path) {
    std::string temporary;
    if (const int err = copy_to_temporary(path, temporary); err != 0) {
        return err;
    }
    // Renamed over an older backup, never written through whatever has that name.
    if (::rename(temporary.c_str(), (path + ".bak").c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        return err;
    }
    return 0;
}

bool keep_damaged_copy(const std::string& path) {
    const std::string key = canonical_path(path.c_str());
    if (!keep_numbered_copy(path, ".damaged")) {
        return false;
    }
    std::vector<std::string>& failed = files.failed_loads;
    failed.erase(std::remove(failed.begin(), failed.end(), key), failed.end());
    return true;
}

bool keep_changed_copy(const std::string& path) {
    return keep_numbered_copy(path, ".changed");
}
