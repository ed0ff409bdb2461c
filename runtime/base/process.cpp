// The running process as the operating system sees it: the executable's path and the current
// directory.
#include <cerrno>
#include <string>

#include <unistd.h>

#include "runtime/base/platform.h"

std::string platform_executable_path() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);  // the path may have been cut: try with more room
    }
}

std::string platform_current_directory() {
    std::string directory(256, '\0');
    for (;;) {
        if (getcwd(directory.data(), directory.size()) != nullptr) {
            directory.resize(directory.find('\0'));
            return directory;
        }
        if (errno != ERANGE) {
            return {};
        }
        directory.resize(directory.size() * 2);
    }
}

bool platform_change_directory(const std::string& directory) {
    return chdir(directory.c_str()) == 0;
}
