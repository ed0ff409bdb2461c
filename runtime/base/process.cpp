// The running process as the operating system sees it: the current directory.
#include <cerrno>
#include <string>

#include <unistd.h>

#include "runtime/base/platform.h"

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
