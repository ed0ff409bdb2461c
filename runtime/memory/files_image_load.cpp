// BLOAD: a memory-image file back into emulated memory. Only a regular file is read: opening never
// waits (a pipe with no writer would hold the program for good), and a pipe or device is refused
// like a file that is not a memory image. A file that fails to load, or that holds more than its
// header announces, is remembered, so that the save that first replaces it keeps the old one.
#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/base/error.h"
#include "runtime/memory/files.h"
#include "runtime/memory/memory.h"

namespace {

// Reads until `length` bytes have arrived or the file has no more; returns how many arrived.
size_t read_fully(int fd, uint8_t* to, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::read(fd, to + done, length - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace

void sub_bload(vxs* name, int32_t offset, int32_t passed) {
    if (error_pending()) {
        return;
    }
    uint32_t given_offset = 0;
    if (passed != 0) {
        if (offset < -65536 || offset > 65535) {
            error(overflow);
            return;
        }
        given_offset = static_cast<uint32_t>(offset) & 0xFFFF;
    }

    const char* path = nullptr;
    try {
        path = filepath_fix_directory(name);
    } catch (const std::bad_alloc&) {
        error(out_of_memory);
        return;
    }
    // Whatever the load makes of it, a later save compares the file with what is there now.
    note_version_seen(path);
    unique_fd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        error(file_not_found);
        return;
    }
    struct stat st = {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fd.close_now();
        error(bad_file_mode);
        return;
    }

    uint8_t header[7] = {};
    if (read_fully(fd.get(), header, sizeof header) != sizeof header || header[0] != 0xFD) {
        fd.close_now();
        note_load_result(path, false);
        error(bad_file_mode);
        return;
    }
    const uint32_t header_segment = header[1] | uint32_t{header[2]} << 8;
    const uint32_t header_offset = header[3] | uint32_t{header[4]} << 8;
    uint64_t length = header[5] | uint32_t{header[6]} << 8;
    if (length == 0) {
        // A length field of 0 stands for whatever follows the header, but only when that is a
        // whole segment or more; a shorter rest loads nothing.
        const int64_t rest = int64_t{st.st_size} - 7;
        length = rest < 65536 ? 0 : static_cast<uint64_t>(rest);
    }

    const uint64_t start = passed != 0
                               ? static_cast<uint64_t>(memory.defseg - memory.cmem) + given_offset
                               : uint64_t{header_segment} * 16 + header_offset;
    // The block must lie wholly inside emulated memory; a block that would run past its end is
    // refused before a byte moves.
    if (start + length > cmem_size) {
        fd.close_now();
        note_load_result(path, false);
        error(overflow);
        return;
    }

    const size_t arrived = read_fully(fd.get(), memory.cmem + start, length);
    fd.close_now();
    // A length field smaller than the data loads only what it announces, without an error; the
    // file still holds more than the run has, so a save keeps it first as a failed load.
    note_load_result(path, arrived == length && 7 + length >= uint64_t(st.st_size));
    if (arrived != length) {
        // What did arrive stays in memory.
        error(bad_file_mode);
    }
}
