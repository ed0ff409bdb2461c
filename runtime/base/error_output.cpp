// Writing to standard error without ever waiting: a message that must go out on the way to the
// end of the process (a lost display, a box that could not be shown) must not hold the process up
// when nobody reads the other end of a pipe.
#include <algorithm>
#include <cerrno>

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include "runtime/base/platform.h"

void platform_write_error_output(const char* text, size_t length) {
    size_t done = 0;
    while (done < length) {
        pollfd ready = {STDERR_FILENO, POLLOUT, 0};
        const int n = ::poll(&ready, 1, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != 1 || (ready.revents & POLLOUT) == 0) {
            return;  // full, closed or gone: what does not fit is dropped
        }
        // Room for one pipe buffer's worth is what a pipe that says it is writable takes at once.
        const size_t step = std::min<size_t>(length - done, PIPE_BUF);
        const ssize_t written = ::write(STDERR_FILENO, text + done, step);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        done += static_cast<size_t>(written);
    }
}
