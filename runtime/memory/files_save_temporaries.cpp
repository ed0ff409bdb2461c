// The new files a save writes beside its target before they take a name of their own: one name
// pattern, ".korel-save-PID-XXXXXXXXXXXX" (the writer's process id and twelve hex digits), and the
// removal of those that a save or an export killed half-way left behind.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/memory/files.h"

namespace {

constexpr char temporary_prefix[] = ".korel-save-";
constexpr size_t temporary_prefix_length = sizeof temporary_prefix - 1;
constexpr size_t temporary_hex_digits = 12;
// A temporary whose writer still runs but that has not changed for this long is abandoned too.
constexpr time_t abandoned_after_s = 60;

// The writer's process id when `name` follows the pattern exactly, else 0.
pid_t writer_of(const char* name) {
    if (std::strncmp(name, temporary_prefix, temporary_prefix_length) != 0) {
        return 0;
    }
    const char* p = name + temporary_prefix_length;
    long long pid = 0;
    int32_t digits = 0;
    if (*p == '0') {
        return 0;
    }
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 10) {
            return 0;
        }
        pid = pid * 10 + (*p - '0');
    }
    if (digits == 0 || pid > 0x7FFFFFFF || *p++ != '-') {
        return 0;
    }
    for (size_t i = 0; i < temporary_hex_digits; ++i, ++p) {
        if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'))) {
            return 0;
        }
    }
    return *p == '\0' ? static_cast<pid_t>(pid) : 0;
}

bool process_runs(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// An export's folder of new files (or, after it swapped them in, of the old ones): every file in
// it goes, then the folder. A folder inside it is something the export was moving out of the
// project when it was killed; it and the export's folder stay for the user to find.
void remove_abandoned_folder(int dir_fd, const char* name) {
    const int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        struct stat st = {};
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
            ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
            continue;
        }
        ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(folder);
    ::unlinkat(dir_fd, name, AT_REMOVEDIR);
}

}  // namespace

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int create_temporary(const std::string& directory, mode_t mode, std::string& name) {
    static uint64_t counter = 0;
    for (uint32_t attempt = 0; attempt < 100; ++attempt) {
        const uint64_t ticks =
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const uint64_t mix = ticks + ++counter * 0x9E3779B97F4A7C15u + attempt;
        char file[64] = {};
        std::snprintf(file, sizeof file, "/%s%ld-%012llx", temporary_prefix,
                      static_cast<long>(::getpid()),
                      static_cast<unsigned long long>(mix & 0xFFFFFFFFFFFFull));
        name = directory + file;
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

void remove_abandoned_temporaries(const std::string& directory) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return;
    }
    const int dir_fd = ::dirfd(dir);
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t writer = writer_of(entry->d_name);
        if (writer == 0) {
            continue;
        }
        // Only a plain file or a folder of this user: never a link or another user's file.
        struct stat st = {};
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) || st.st_uid != ::geteuid()) {
            continue;
        }
        const bool writer_gone = writer != ::getpid() && !process_runs(writer);
        if (!writer_gone && now - st.st_mtime <= abandoned_after_s) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            remove_abandoned_folder(dir_fd, entry->d_name);
        } else {
            ::unlinkat(dir_fd, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}
