// BSAVE: a block of emulated memory into a memory-image file. The new contents are written to a
// fresh file in the target's directory, forced to disk and only then renamed over the old file,
// so a save that fails half-way leaves the old file exactly as it was.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/frame/frame.h"
#include "runtime/memory/files.h"
#include "runtime/memory/memory.h"

namespace {

// A failed write is "Disk full" when the file system ran out of room or quota, else "Device I/O
// error".
int32_t write_failure_code(int err) {
    return err == ENOSPC || err == EDQUOT ? 61 : 57;
}

// Writes all `length` bytes; returns 0 or the errno of the failure.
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

int write_image(int fd, const uint8_t* header, size_t header_length, const uint8_t* data,
                size_t length) {
    const int err = write_all(fd, header, header_length);
    return err != 0 ? err : write_all(fd, data, length);
}

// A device or pipe cannot be replaced by a file; it is written where it is, as before.
int32_t save_in_place(const char* path, const uint8_t* header, size_t header_length,
                      const uint8_t* data, size_t length) {
    unique_fd fd(::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        return 64;
    }
    const int err = write_image(fd.get(), header, header_length, data, length);
    if (err != 0) {
        return write_failure_code(err);
    }
    return fd.close_now() ? 0 : write_failure_code(errno);
}

// A name for the new file beside the target that no other file has; the caller creates it with
// O_EXCL and asks again when another file took the name in between.
std::string temporary_name(const std::string& directory, uint32_t attempt) {
    static uint64_t counter = 0;
    const uint64_t ticks =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const uint64_t mix =
        (ticks ^ (uint64_t(::getpid()) << 32)) + ++counter * 0x9E3779B97F4A7C15u + attempt;
    char suffix[32] = {};
    std::snprintf(suffix, sizeof suffix, "/.bsave-%012llx",
                  static_cast<unsigned long long>(mix & 0xFFFFFFFFFFFFull));
    return directory + suffix;
}

}  // namespace

int32_t save_file_bytes(const char* path, const uint8_t* header, size_t header_length,
                        const uint8_t* data, size_t length) {
    std::string target = path;
    struct stat old = {};
    const bool exists = ::stat(path, &old) == 0;
    if (!exists && errno != ENOENT) {
        return 64;
    }
    if (exists) {
        if (S_ISDIR(old.st_mode)) {
            return 64;
        }
        if (!S_ISREG(old.st_mode)) {
            return save_in_place(path, header, header_length, data, length);
        }
        // Renaming over a file that may not be written would bypass its permissions.
        if (!unique_fd(::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)).valid()) {
            return 64;
        }
        // Through a symbolic link the file it leads to is replaced, and the link stays.
        if (char* real = ::realpath(path, nullptr)) {
            target = real;
            std::free(real);
        }
    }

    const size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : target.substr(0, slash);
    if (target.size() == (slash == std::string::npos ? 0 : slash + 1)) {
        return 64;  // no file name after the directory
    }

    std::string temporary;
    unique_fd fd;
    for (uint32_t attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
        temporary = temporary_name(directory, attempt);
        // A new file gets the usual mode less the umask; a replacement the old file's mode.
        fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                        exists ? 0600 : 0666));
        if (!fd.valid() && errno != EEXIST) {
            return 64;
        }
    }
    if (!fd.valid()) {
        return 64;
    }

    int32_t code = 0;
    if (exists) {
        // The owner is kept where the process may set it; the mode always is (after the owner,
        // since changing the owner clears the set-id bits).
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
                // Only a privileged process may give a file away; the file stays ours.
            }
        }
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0) {
            code = 57;
        }
    }
    if (code == 0) {
        const int err = write_image(fd.get(), header, header_length, data, length);
        if (err != 0) {
            code = write_failure_code(err);
        } else if (::fsync(fd.get()) != 0) {
            code = write_failure_code(errno);
        }
    }
    if (!fd.close_now() && code == 0) {
        code = write_failure_code(errno);
    }
    if (code == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        code = errno == ENOSPC || errno == EDQUOT ? 61 : errno == EIO ? 57 : 64;
    }
    if (code != 0) {
        ::unlink(temporary.c_str());
        return code;
    }

    // The rename itself lasts only once the directory has reached the disk.
    unique_fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
    return 0;
}

void sub_bsave(vxs* name, int32_t offset, int32_t length) {
    if (frame.new_error != 0) {
        return;
    }
    if (offset < -65536 || offset > 65535 || length < -65536 || length > 65536) {
        error(6);
        return;
    }
    const uint32_t block_offset = static_cast<uint32_t>(offset) & 0xFFFF;
    const uint32_t block_length = length == 65536 ? 65536 : static_cast<uint32_t>(length) & 0xFFFF;

    const size_t segment_start = static_cast<size_t>(memory.defseg - memory.cmem);
    const size_t start = segment_start + block_offset;
    // The block must lie wholly inside emulated memory; otherwise nothing is written at all.
    if (start + block_length > cmem_size) {
        error(6);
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
                               block_length);
    } catch (const std::bad_alloc&) {
        code = 7;
    }
    if (code != 0) {
        error(code);
    }
}
