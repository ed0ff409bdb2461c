// BSAVE: a block of emulated memory into a memory-image file, saved so that the file stays what
// it was, and only into a regular file. A file that a new one can replace unchanged is replaced by
// rename once every byte of the new one is on disk, so a save that fails half-way leaves it whole;
// any other file (one with a second link, another user's, one in a directory the user may not
// write) is written in place, after a copy of the old one is kept as NAME.bak where the directory
// allows.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/base/error.h"
#include "runtime/base/host.h"
#include "runtime/memory/files.h"
#include "runtime/memory/memory.h"

namespace {

// A failed write is "Disk full" when the file system ran out of room or quota, else "Device I/O
// error".
int32_t write_failure_code(int err) {
    return err == ENOSPC || err == EDQUOT ? disk_full : device_io_error;
}

struct image_bytes {
    const uint8_t* header = nullptr;
    size_t header_length = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
};

int write_image(int fd, const image_bytes& image) {
    const int err = write_all(fd, image.header, image.header_length);
    return err != 0 ? err : write_all(fd, image.data, image.length);
}

// Writes the whole image to the new file at `fd`, forces it to disk and closes it; returns 0 or
// the error code of the failure.
int32_t write_temporary(unique_fd& fd, const image_bytes& image) {
    int32_t code = 0;
    if (const int err = write_image(fd.get(), image); err != 0) {
        code = write_failure_code(err);
    } else if (const int err = host_in_use().make_durable(fd.get(), false); err != 0) {
        code = write_failure_code(err);
    }
    if (!fd.close_now() && code == 0) {
        code = write_failure_code(errno);
    }
    return code;
}

int32_t rename_failure_code(int err) {
    return err == ENOSPC || err == EDQUOT ? disk_full
           : err == EIO                   ? device_io_error
                                          : bad_file_name;
}

// Where a save of `path` that is not there writes: through every symbolic link to the name it
// leads to, which need not exist yet. False (errno set) when the name cannot be followed.
struct save_target {
    std::string path;
    bool exists = false;
    struct stat st = {};
};
bool follow_links(const char* path, save_target& target) {
    target.path = path;
    for (int32_t hops = 0;; ++hops) {
        if (::lstat(target.path.c_str(), &target.st) != 0) {
            target.exists = false;
            return errno == ENOENT;
        }
        if (!S_ISLNK(target.st.st_mode)) {
            target.exists = true;
            return true;
        }
        if (hops == 40) {
            errno = ELOOP;
            return false;
        }
        std::string link(static_cast<size_t>(target.st.st_size) + 256, '\0');
        const ssize_t n = ::readlink(target.path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) == link.size()) {
            return false;
        }
        link.resize(static_cast<size_t>(n));
        const bool relative =
            !link.empty() && link[0] != '/' && target.path.find('/') != target.path.npos;
        target.path = relative ? directory_of(target.path) + "/" + link : link;
    }
}

// The file a save of `path` writes. One that is there is reached as opening it would reach it
// (also through the system's links to open files); a regular file by its full path with every
// link resolved, since its replacement is made beside it. A link to a name not there yet leads
// to that name.
bool find_target(const char* path, save_target& target) {
    if (::stat(path, &target.st) != 0) {
        return errno == ENOENT && follow_links(path, target);
    }
    target.exists = true;
    target.path = path;
    if (S_ISREG(target.st.st_mode)) {
        char* real = ::realpath(path, nullptr);
        if (real == nullptr) {
            return false;
        }
        target.path = real;
        std::free(real);
    }
    return true;
}

// A writer that waited for the writers' lock past its limit may have replaced the file while
// this save wrote its new one: a version there other than the one this save replaces (`replaced`;
// none for a new file) is kept as NAME.changed before the rename takes its place. False when it
// could not be kept.
bool keep_version_written_meanwhile(const std::string& path, const file_version& replaced) {
    const file_version now = read_version(path);
    return !now.exists || same_version(now, replaced) || keep_changed_copy(path);
}

// The complete new file replaces the old one by rename: written to a temporary beside it, given
// the old file's owner, group and mode, forced to disk and renamed over it. `replaced` tells
// whether it took the old file's place; when it is false nothing has changed and the caller
// writes in place.
int32_t replace_by_rename(const save_target& target, const image_bytes& image,
                          const file_version& old_version, bool& replaced) {
    replaced = false;
    const std::string directory = directory_of(target.path);
    std::string temporary;
    unique_fd fd(create_temporary(directory, 0600, temporary));
    if (!fd.valid()) {
        return 0;  // the directory does not let the user create a file
    }
    const struct stat& old = target.st;
    struct stat made = {};
    const bool kept = (old.st_uid == ::geteuid() && old.st_gid == ::getegid()
                           ? true
                           : ::fchown(fd.get(), old.st_uid, old.st_gid) == 0) &&
                      ::fchmod(fd.get(), old.st_mode & 07777) == 0 &&
                      ::fstat(fd.get(), &made) == 0 && made.st_uid == old.st_uid &&
                      made.st_gid == old.st_gid && (made.st_mode & 07777) == (old.st_mode & 07777);
    if (!kept) {
        // Only a privileged user may give a file away, and the kernel drops a set-group bit it
        // may not keep: the new file would not be the old one's like.
        fd.close_now();
        ::unlink(temporary.c_str());
        return 0;
    }
    int32_t code = write_temporary(fd, image);
    if (code == 0 && !keep_version_written_meanwhile(target.path, old_version)) {
        code = bad_file_name;
    }
    if (code == 0 && ::rename(temporary.c_str(), target.path.c_str()) != 0) {
        // A sticky directory lets only the file's owner rename over it: write in place.
        if (errno == EPERM || errno == EACCES) {
            ::unlink(temporary.c_str());
            return 0;
        }
        code = rename_failure_code(errno);
    }
    if (code != 0) {
        ::unlink(temporary.c_str());
        return code;
    }
    replaced = true;
    // The rename itself lasts only once the directory has reached the disk, and where the host
    // keeps the files in a store of its own, once they are written back there after the rename
    // (the write-back before it still held the temporary, not the new file under its name). A
    // failure then is a failure of the save: the new file is in place, yet may not last. A file
    // system that cannot force a directory says EINVAL, which leaves nothing to report.
    unique_fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        if (const int err = host_in_use().make_durable(dir.get(), false);
            err != 0 && err != EINVAL) {
            return write_failure_code(err);
        }
    }
    return 0;
}

// A new file appears whole or not at all: written to a temporary and renamed to its name.
int32_t create_new(const save_target& target, const image_bytes& image) {
    std::string temporary;
    unique_fd fd(create_temporary(directory_of(target.path), 0666, temporary));
    if (!fd.valid()) {
        return bad_file_name;
    }
    int32_t code = write_temporary(fd, image);
    if (code == 0 && !keep_version_written_meanwhile(target.path, file_version{})) {
        code = bad_file_name;
    }
    if (code == 0 && ::rename(temporary.c_str(), target.path.c_str()) != 0) {
        code = rename_failure_code(errno);
    }
    if (code != 0) {
        ::unlink(temporary.c_str());
    }
    return code;
}

// Open, truncate, write, flush: the file keeps its identity, its links and its owner. `fd` is
// open for writing.
int32_t write_in_place(unique_fd& fd, bool regular, const image_bytes& image) {
    if (regular && ::ftruncate(fd.get(), 0) != 0) {
        return write_failure_code(errno);
    }
    if (const int err = write_image(fd.get(), image); err != 0) {
        return write_failure_code(err);
    }
    // A device or pipe has nothing to flush.
    if (const int err = host_in_use().make_durable(fd.get(), false); err != 0 && regular) {
        return write_failure_code(err);
    }
    return fd.close_now() ? 0 : write_failure_code(errno);
}

}  // namespace

int write_all(int fd, const uint8_t* from, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, from + done, length - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

namespace {

// The in-place write goes ahead only after the old file is kept as NAME.bak, or when the directory
// does not let the user make the copy at all; any other failure to keep it (no room) writes
// nothing, so a write that then fails half-way never destroys the only copy.
int32_t backup_failure_code(int err) {
    if (err == 0 || err == EACCES || err == EPERM || err == EROFS) {
        return 0;
    }
    return write_failure_code(err);
}

// The save of a regular file that is there: the old versions kept as they must be, then the new
// file in its place.
int32_t save_regular(save_target& target, unique_fd& fd, const image_bytes& image) {
    remove_abandoned_temporaries(directory_of(target.path));
    // Continuing after a load that failed must not wipe a file whose contents may be intact.
    if (failed_to_load(target.path) && !keep_damaged_copy(target.path)) {
        return bad_file_name;
    }
    // Nor may a save wipe what another program wrote there since this run last saw the file.
    if (changed_since_seen(target.path) && !keep_changed_copy(target.path)) {
        return bad_file_name;
    }
    if (target.st.st_nlink == 1) {
        bool replaced = false;
        const int32_t code = replace_by_rename(target, image, read_version(target.path), replaced);
        if (code != 0 || replaced) {
            return code;
        }
    }
    int kept = keep_backup(target.path);
    // A kernel file system such as /proc takes no new names beside a file that is there, and
    // says ENOENT: the directory does not let the user make the copy.
    kept = kept == ENOENT && ::access(target.path.c_str(), F_OK) == 0 ? EACCES : kept;
    if (const int32_t code = backup_failure_code(kept); code != 0) {
        return code;
    }
    return write_in_place(fd, true, image);
}

}  // namespace

std::string save_target_path(const char* path) {
    save_target target;
    return find_target(path, target) ? target.path : std::string();
}

int32_t save_file_bytes(const char* path, const uint8_t* header, size_t header_length,
                        const uint8_t* data, size_t length, save_to to) {
    const image_bytes image{header, header_length, data, length};
    // Another writer of this folder waits until the check of the old file and its replacement
    // are done, so that neither replaces a version it has not seen.
    const writers_lock lock(path);
    save_target target;
    if (!find_target(path, target) || file_name_of(target.path).empty()) {
        return bad_file_name;
    }
    int32_t code = 0;
    if (!target.exists) {
        remove_abandoned_temporaries(directory_of(target.path));
        code = create_new(target, image);
    } else if (S_ISDIR(target.st.st_mode) ||
               (to == save_to::regular_file && !S_ISREG(target.st.st_mode))) {
        return bad_file_name;
    } else {
        // The file must be one the user may write, as when it is opened to be truncated. Opening
        // never waits for the other end of a pipe.
        unique_fd fd(::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!fd.valid() || ::fstat(fd.get(), &target.st) != 0) {
            return bad_file_name;
        }
        if (!S_ISREG(target.st.st_mode)) {
            const int flags = ::fcntl(fd.get(), F_GETFL);
            if (to == save_to::regular_file || flags < 0 ||
                ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
                return bad_file_name;
            }
            return write_in_place(fd, false, image);
        }
        code = save_regular(target, fd, image);
    }
    if (code == 0) {
        note_version_saved(target.path, header, header_length, data, length);
    }
    return code;
}

void sub_bsave(vxs* name, int32_t offset, int32_t length) {
    if (error_pending()) {
        return;
    }
    if (offset < -65536 || offset > 65535 || length < -65536 || length > 65536) {
        error(overflow);
        return;
    }
    const uint32_t block_offset = static_cast<uint32_t>(offset) & 0xFFFF;
    const uint32_t block_length = length == 65536 ? 65536 : static_cast<uint32_t>(length) & 0xFFFF;

    const size_t segment_start = static_cast<size_t>(memory.defseg - memory.cmem);
    const size_t start = segment_start + block_offset;
    // The block must lie wholly inside emulated memory; otherwise nothing is written at all.
    if (start + block_length > cmem_size) {
        error(overflow);
        return;
    }

    const uint32_t segment = static_cast<uint32_t>(segment_start / 16);
    const uint32_t length_field = block_length & 0xFFFF;  // 65,536 is written as 0
    const uint8_t header[7] = {
        0xFD,
        static_cast<uint8_t>(segment),
        static_cast<uint8_t>(segment >> 8),
        static_cast<uint8_t>(block_offset),
        static_cast<uint8_t>(block_offset >> 8),
        static_cast<uint8_t>(length_field),
        static_cast<uint8_t>(length_field >> 8),
    };

    int32_t code = 0;
    try {
        code = save_file_bytes(filepath_fix_directory(name), header, 7, memory.cmem + start,
                               block_length, save_to::regular_file);
    } catch (const std::bad_alloc&) {
        code = out_of_memory;
    }
    if (code != 0) {
        error(code);
    }
}
