// The copy of a part of a file through a buffer of this process, the one form every system has.
#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <unistd.h>

#include "runtime/base/platform.h"

int platform_copy_through_buffer(int from, int to, off_t offset, off_t length) {
    uint8_t chunk[16384];
    off_t at = offset;
    while (length > 0) {
        const ssize_t n = ::pread(from, chunk, std::min<off_t>(length, sizeof chunk), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : 0;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, chunk + done, static_cast<size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                return w < 0 ? errno : EIO;
            }
            done += w;
        }
        at += n;
        length -= n;
    }
    return 0;
}
