// Writing the project's files so that nothing can be turned against the user and no kill leaves
// half a project: every file is written into a new folder beside the project's, which then takes
// the project's place in one step (the old project's other files kept in it). A link planted
// under a file's name is replaced, never followed; when anything fails, the project's folder is
// left as it was.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "levels/commands.h"
#include "levels/tiled/tiled_files.h"
#include "runtime/memory/memory.h"

namespace levels {

namespace {

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A new empty folder in `parent`, named as every temporary of ours is: ".korel-save-PID-" and
// twelve hex digits.
std::string make_temporary_folder(const std::string& parent, std::string& folder) {
    static uint64_t counter = 0;
    for (uint32_t attempt = 0; attempt < 100; ++attempt) {
        const uint64_t ticks =
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const uint64_t mix = ticks + ++counter * 0x9E3779B97F4A7C15u + attempt;
        char name[64] = {};
        std::snprintf(name, sizeof name, "/.korel-save-%ld-%012llx", static_cast<long>(::getpid()),
                      static_cast<unsigned long long>(mix & 0xFFFFFFFFFFFFull));
        folder = parent + name;
        if (::mkdir(folder.c_str(), 0777) == 0) {
            return "";
        }
        if (errno != EEXIST) {
            return std::strerror(errno);
        }
    }
    return std::strerror(EEXIST);
}

std::string write_new_file(const std::string& path, const std::string& content) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        return std::strerror(errno);
    }
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t w = ::write(fd, content.data() + done, content.size() - done);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            const int error = w < 0 ? errno : EIO;
            ::close(fd);
            return std::strerror(error);
        }
        done += static_cast<size_t>(w);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return std::strerror(error);
    }
    return ::close(fd) == 0 ? "" : std::strerror(errno);
}

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Removes a folder of our own making and the files in it; what it cannot remove (a folder
// inside) stays, and so does the folder then.
void remove_own_folder(const std::string& folder) {
    if (DIR* dir = ::opendir(folder.c_str())) {
        const int fd = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            struct stat st = {};
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISDIR(st.st_mode)) {
                ::unlinkat(fd, entry->d_name, 0);
            }
        }
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}

bool is_project_file(const std::vector<project_file>& files, const std::string& name) {
    return std::any_of(files.begin(), files.end(),
                       [&](const project_file& f) { return f.name == name; });
}

// Gives the new project in `folder` every other entry of the old one at `target`, so that the
// swap keeps them: a file by a second link, a symbolic link as a copy of the link. A folder (or
// anything else that cannot have a second name) is listed in `later`, to be moved after the
// swap. Returns an empty string or the message.
std::string carry_other_entries(const std::string& target, const std::string& folder,
                                const std::vector<project_file>& files,
                                std::vector<std::string>& later, bool& holds_project_files) {
    DIR* dir = ::opendir(target.c_str());
    if (dir == nullptr) {
        return cannot_open(target, std::strerror(errno));
    }
    std::string failure;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string from = target + "/" + name, to = folder + "/" + name;
        struct stat st = {};
        if (name == "." || name == ".." || ::lstat(from.c_str(), &st) != 0) {
            continue;
        }
        if (is_project_file(files, name)) {
            holds_project_files = true;
            // A folder under a file's name is no file to replace: the designer put it there.
            if (S_ISDIR(st.st_mode)) {
                failure = cannot_write(from, std::strerror(EISDIR));
                break;
            }
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            std::string link(static_cast<size_t>(st.st_size) + 1, '\0');
            const ssize_t n = ::readlink(from.c_str(), link.data(), link.size());
            if (n < 0 || static_cast<size_t>(n) >= link.size() ||
                ::symlink(link.substr(0, static_cast<size_t>(n)).c_str(), to.c_str()) != 0) {
                failure = cannot_write(
                    to, "cannot keep the link " + from + ": " + std::strerror(n < 0 ? errno : EIO));
                break;
            }
        } else if (!S_ISREG(st.st_mode) || ::link(from.c_str(), to.c_str()) != 0) {
            later.push_back(name);
        }
    }
    ::closedir(dir);
    return failure;
}

// The old way, for a file system that cannot swap two folders: each new file moved into place,
// each old one kept as a second name in `folder` until every new one is in, so that a failure
// can put them all back.
std::string move_files_into_place(const std::string& target, const std::string& folder,
                                  const std::vector<project_file>& files) {
    std::vector<const project_file*> placed, kept;
    std::string failure;
    struct stat st = {};
    for (const project_file& f : files) {
        const std::string place = target + "/" + f.name, old = folder + "/old-" + f.name;
        if (::lstat(place.c_str(), &st) == 0) {
            if (::linkat(AT_FDCWD, place.c_str(), AT_FDCWD, old.c_str(), 0) != 0) {
                failure = cannot_write(place, std::string("cannot keep the old file while the "
                                                          "new one is moved in: ") +
                                                  std::strerror(errno));
                break;
            }
            kept.push_back(&f);
        }
        if (::rename((folder + "/" + f.name).c_str(), place.c_str()) != 0) {
            failure = cannot_write(place, std::strerror(errno));
            break;
        }
        placed.push_back(&f);
    }
    if (!failure.empty()) {
        for (const project_file* f : placed) {
            ::unlink((target + "/" + f->name).c_str());
        }
        for (const project_file* f : kept) {
            ::rename((folder + "/old-" + f->name).c_str(), (target + "/" + f->name).c_str());
        }
    }
    return failure;
}

// Swaps the folders `a` and `b` in one step; false with errno set when the file system cannot.
bool swap_folders(const std::string& a, const std::string& b) {
#ifdef RENAME_EXCHANGE
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
    errno = EINVAL;
    return false;
#endif
}

// Into an existing project: the new folder takes the old one's other entries and its mode, then
// the two folders swap in one step, so that a kill at any moment leaves the old project or the
// new one, never a mix. Only a folder inside the project is moved across after the swap.
std::string replace_project(const std::string& target, const std::string& real_target,
                            const std::string& folder, const std::vector<project_file>& files) {
    struct stat st = {};
    if (::stat(target.c_str(), &st) != 0) {
        return cannot_open(target, std::strerror(errno));
    }
    std::vector<std::string> later;
    bool holds_project_files = false;
    if (const std::string failure =
            carry_other_entries(target, folder, files, later, holds_project_files);
        !failure.empty()) {
        return failure;
    }
    // A folder of other things the designer asked to write into (a home folder, say) is not
    // swapped: its folders and whatever is mounted there stay where they are.
    if (!holds_project_files && !later.empty()) {
        return move_files_into_place(target, folder, files);
    }
    ::chmod(folder.c_str(), st.st_mode & 07777);
    if (::geteuid() == 0) {
        (void)::chown(folder.c_str(), st.st_uid, st.st_gid);
    }
    if (!swap_folders(folder, real_target)) {
        if (errno != EINVAL && errno != ENOSYS && errno != EXDEV && errno != EBUSY) {
            return cannot_write(target, std::strerror(errno));
        }
        return move_files_into_place(target, folder, files);
    }
    // `folder` now holds the old project.
    for (const std::string& name : later) {
        if (::rename((folder + "/" + name).c_str(), (target + "/" + name).c_str()) != 0) {
            report("note: " + folder + "/" + name + " could not be moved back into " + target +
                   " (" + std::strerror(errno) + "); move it there");
        }
    }
    return "";
}

}  // namespace

std::string write_project(const std::string& directory, const std::vector<project_file>& files) {
    const std::string target = without_trailing_slashes(directory);
    // An existing folder is swapped by its real path, so that the new one is made beside it
    // (beside the folder `..` names, not inside it) and a link to the folder keeps leading to
    // the project; messages use the name given.
    std::string real_target = target;
    if (char* real = ::realpath(target.c_str(), nullptr)) {
        real_target = real;
        std::free(real);
    }
    const std::string parent = parent_of(real_target);
    remove_abandoned_temporaries(parent);
    std::string folder;
    if (const std::string problem = make_temporary_folder(parent, folder); !problem.empty()) {
        return cannot_write(target, "cannot make a new folder beside it: " + problem);
    }
    for (const project_file& f : files) {
        if (const std::string problem = write_new_file(folder + "/" + f.name, f.content);
            !problem.empty()) {
            remove_own_folder(folder);
            return cannot_write(target + "/" + f.name, problem);
        }
    }
    sync_folder(folder);
    struct stat st = {};
    if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT) {
        // A new project: the finished folder takes its name at once.
        if (::rename(folder.c_str(), target.c_str()) != 0) {
            const int error = errno;
            remove_own_folder(folder);
            return cannot_write(target, std::strerror(error));
        }
        sync_folder(parent);
        return "";
    }
    const std::string failure = replace_project(target, real_target, folder, files);
    sync_folder(parent);
    sync_folder(target);
    remove_own_folder(folder);
    return failure;
}

}  // namespace levels
