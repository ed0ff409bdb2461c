// Writing the project's files so that nothing can be turned against the user: every file is
// written into a new folder beside the project's, then moved into place, each replacing whatever
// held its name (a link planted there is replaced, never followed); when anything fails, the
// project's folder is left as it was.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "levels/commands.h"
#include "levels/tiled/tiled_files.h"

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

// Removes the temporary folder and what is left in it (only names of our own making).
void remove_temporary_folder(const std::string& folder, const std::vector<project_file>& files) {
    for (const project_file& f : files) {
        ::unlink((folder + "/" + f.name).c_str());
        ::unlink((folder + "/old-" + f.name).c_str());
    }
    ::rmdir(folder.c_str());
}

}  // namespace

std::string write_project(const std::string& directory, const std::vector<project_file>& files) {
    const std::string target = without_trailing_slashes(directory);
    std::string folder;
    if (const std::string problem = make_temporary_folder(parent_of(target), folder);
        !problem.empty()) {
        return cannot_write(target, "cannot make a new folder beside it: " + problem);
    }
    for (const project_file& f : files) {
        if (const std::string problem = write_new_file(folder + "/" + f.name, f.content);
            !problem.empty()) {
            remove_temporary_folder(folder, files);
            return cannot_write(target + "/" + f.name, problem);
        }
    }
    struct stat st = {};
    if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT) {
        // A new project: the finished folder takes its name at once.
        if (::rename(folder.c_str(), target.c_str()) != 0) {
            const int error = errno;
            remove_temporary_folder(folder, files);
            return cannot_write(target, std::strerror(error));
        }
        sync_folder(parent_of(target));
        return "";
    }

    // Into an existing folder: each old file is kept as a second name in the temporary folder
    // until every new one is in place, so that a failure can put them all back.
    std::vector<const project_file*> placed, kept;
    std::string failure;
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
        remove_temporary_folder(folder, files);
        return failure;
    }
    sync_folder(target);
    remove_temporary_folder(folder, files);
    return "";
}

}  // namespace levels
